// The strip scene: one picture strip of the online scenes over the sample
// data (deck, ranking or parts).
#pragma once

#include <memory>
#include <string>

#include "tools/widget_demo/scenes/scenes.h"

class CImageListBase;

namespace widget_scenes {

// The strips the scene shows, by --strip name.
bool IsStripSceneKind(const std::string& kind);
// The strip and the install folder whose sample data the scene loads (as
// the list scene does); "deck" unless set.
void SetStripSceneKind(const std::string& kind, const std::string& install);
std::unique_ptr<Scene> OpenStripScene(int w, int h, EventSink sink);
// The scene's strip; null for another scene.
CImageListBase* StripSceneStrip(Scene* scene);

}  // namespace widget_scenes
