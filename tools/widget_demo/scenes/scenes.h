// The widget gallery's scenes, shared by orvex-widget-demo, the golden
// frames and the benchmarks so that all three draw the same frame. A scene
// builds its views into one window over the whole screen and opens it on
// the running display manager; its window prints every view event that
// reaches it and cancels the running modal loop on Escape or a right click
// on its background.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CHelpDlg;
class CWindow;
namespace hvgl {
class IMemoryAllocator;
}
struct ViewEvent;

namespace widget_scenes {

using EventSink = std::function<void(const ViewEvent&)>;

class Scene {
 public:
  virtual ~Scene() = default;
  virtual CWindow* window() = 0;
  // The line a scene prints when its loop ends; empty for most.
  virtual std::string result_line() const { return {}; }
  // Whether the screen now stays as it is until input comes. A headless run
  // counts its frames from the first frame held, so a scene that plays
  // something first (the message scene's dimming and paging) is written
  // where it waits for the player.
  virtual bool Held() const { return true; }
  // Whether a scripted --out run shows the scene's dialog as it ends: the
  // PNG is then written in the frame whose input ends the dialog's loop,
  // before the dialog closes, while this answers true.
  virtual bool ShowsDialogEnd() const { return false; }
};

// Null for an unknown name. The display manager and the image-part atlas
// must be up (graphics_bringup); the scene loads the image groups it draws
// from and releases them when it goes.
std::unique_ptr<Scene> OpenScene(const std::string& name, int screen_w, int screen_h, EventSink sink);
const std::vector<std::string>& SceneNames();
// The frame style (0..5) of the dialog scene's dialog; 0 by default.
void SetDialogFrameStyle(int style);
// The topic the help scene opens the help browser at; 40 by default.
void SetHelpSceneTopic(int32_t topic);
// Loads the install folder's message files (the help pages among them) into
// a message manager over the allocator, unless one is up; true when this
// call made it (DestroyMessageManager ends it).
bool StartSceneMessages(hvgl::IMemoryAllocator* allocator);
// The help scene's browser; null for another scene.
CHelpDlg* HelpSceneBrowser(Scene* scene);

// The certify scene's presets (UTF-8; empty: none).
void SetCertifyScenePresets(const std::string& id_utf8, const std::string& password_utf8);
// The notice scene's pages (CP932); empty: the two sample pages.
void SetNoticeSceneTexts(std::vector<std::string> texts);
// The details scene's kind ("card", "usercard" or "pages") and the card
// master's id (card, pages) or the owned card's index (usercard) it opens on.
void SetDetailsSceneOptions(const std::string& kind, int32_t card, int32_t index);
// A CP932 file's pages: separated by lines "^p".
std::vector<std::string> SplitNoticePages(const std::string& cp932);

// The message scene (message_scene.cpp): it runs its story from the first
// frame and ends the loop with the question's answer.
std::unique_ptr<Scene> OpenMessageScene(int screen_w, int screen_h, EventSink sink);

// "event type=T id=0xID x=X y=Y"
std::string FormatEvent(const ViewEvent& event);

}  // namespace widget_scenes
