// The list scene: one selection flow over the sample game data.
#pragma once

#include <memory>
#include <string>

#include "tools/widget_demo/scenes/scenes.h"

namespace widget_scenes {

// The flows the scene runs, by --flow name.
bool IsListSceneFlow(const std::string& name);
// The flow and the install folder whose sample scenario, messages and
// service blobs (<install>/../service/) the scene loads; "tactics" unless set.
void SetListSceneFlow(const std::string& name, const std::string& install);
std::unique_ptr<Scene> OpenListScene(int w, int h, EventSink sink);
// What the scene loads before its flow: the tuning constants and scenario 0
// of the runtime's install tree, the service blobs of <install>/../service/
// and officers 0..99 revealed; false when the scenario does not load.
bool LoadListSceneData(const std::string& install);
// The screen point of visible row `row` of the list that holds the modal
// input root; false when no list does.
bool ListSceneRowPoint(int row, int* x, int* y);

}  // namespace widget_scenes
