// The message scene: sample officer 0 speaks a three-page text at preset 0
// with his name plate, event picture 30 fades in beside him, and a question
// asked through the yes/no window is answered in a notice; the scene prints
// "answer: N" and ends the gallery's loop with the answer. The message
// window gets its parts here, as start-up gives them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/gamedata/game_data.h"
#include "data/gamedata/message_service.h"
#include "foundation/file_wait.h"
#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "graphics/widgets/small_helpers.h"
#include "platform/sj.h"
#include "tools/msgc/msgc_game.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/notice_window.h"

// The scenario loader (through the game-data session) reports a bad file
// through the message service; the widget layer's definition is the one
// meant here. This reference makes the linker take it from the widget
// library, which it reads before the game data.
extern void (*const g_scene_message_service)(const char*, const void*, int, int);
void (*const g_scene_message_service)(const char*, const void*, int, int) = &ShowMessageAndWait;

namespace widget_scenes {
namespace {

constexpr uint32_t kBackground = 0xFF30404C;

constexpr int32_t kWindowId = 0x7800;

// Three pages: each paragraph fills at most the panel's three lines.
const char* const kSpeech =
    "ようこそ、ここは対戦の広間である。これより三つの頁に分けて話をしよう。"_sj
    "まず一つ目、頁ごとに止まるので押して進める。\n"_sj
    "二つ目、話し手の顔は枠の後ろに立ち、名札がその名を示す。"_sj
    "速さの設定によっては頁が自ら進むこともある。\n"_sj
    "三つ目、問いには右の小窓で答えること。はいか、いいえか。"_sj
    "答えは知らせの窓で確かめられる。以上である。"_sj;

// Runs the story from the scene window's first tick, inside the running
// loop's frame pump.
class MessageSceneWindow : public CWindow {
 public:
  explicit MessageSceneWindow(EventSink sink) : sink_(std::move(sink)) {}
  void Tick(float seconds) override {
    CWindow::Tick(seconds);
    if (started_) return;
    started_ = true;
    RunStory();
  }
  int OnEvent(const ViewEvent& e) override {
    if (sink_) sink_(e);
    return CWindow::OnEvent(e);
  }
  void ReleasePicture() {
    if (picture_.m_p_screen != nullptr) HideEventPicture(&picture_);
  }

 private:
  // A quit taken while the story runs (a headless run's last frame, the
  // window closed) ends the waits at once; the story then stops where it is
  // instead of asking on.
  void RunStory() {
    const CPerson* officer = GetPerson(0);
    g_mesWin.Open(kMessageWindowZ);
    g_mesWin.ShowPersonText(1, kSpeech, 0, officer, 0, -1);
    if (CallFramePumpHook() != 0) return;
    ShowEventPicture(&picture_, 30);
    if (CallFramePumpHook() != 0) return;
    const int answer = g_mesWin.Ask("この絵を残しますか。"_sj);
    g_mesWin.Close();
    std::printf("answer: %d\n", answer);
    std::fflush(stdout);
    ShowNotice(nullptr, answer != 0 ? "残します。"_sj : "残しません。"_sj);
    ReleasePicture();
    g_modalResult = answer;
  }

  EventSink sink_;
  bool started_ = false;
  COrvexSprite picture_;
};

class MessageScene final : public Scene {
 public:
  MessageScene(int w, int h, EventSink sink) : window_(std::move(sink)) {
    allocator_ = g_p_display_manager->m_p_allocator;
    const char* install = std::getenv("ORVEX_INSTALL_DIR");
    std::string error;
    std::string folder = install != nullptr ? install : "";
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (!game_.Load(folder, &error)) std::fprintf(stderr, "message scene: %s\n", error.c_str());
    CMesWin::CreateParts(allocator_);
    window_.Setup(allocator_, kWindowId, {0, 0, w, h}, MakeZKey(0x100, 0), nullptr);
    window_.m_flags |= kViewCheckedOrCatchAll;
    background_ = NewWindowSurface(allocator_, {w, h});
    if (background_ != nullptr) {
      background_->FillRect({0, 0, w, h}, kBackground);
      window_.SetSpriteSource(background_, {0, 0, w, h});
    }
    window_.Open();
  }
  ~MessageScene() override {
    window_.ReleasePicture();
    if (g_mesWin.IsShownOpen()) g_mesWin.Close();
    window_.Close();
    window_.ReleaseGraphics();
    g_mesWin.ReleaseSprite();
    DeleteSurface(background_);
  }
  CWindow* window() override { return &window_; }
  // Held while the message window waits for the player on a page with the
  // screen fully dimmed.
  bool Held() const override {
    const COrvexSpriteScreen* screen = g_p_display_manager->TopmostScreen();
    if (screen == nullptr || !(g_mesWin.m_flags & kViewCheckedOrCatchAll)) return false;
    const COrvexScreenEffect& dim = screen->m_effects[kMessageDimEffect];
    return dim.m_nesting != 0 && dim.m_amount == dim.m_to;
  }

 private:
  msgc::GameDataSession game_;
  MessageSceneWindow window_;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  COrvexSurface* background_ = nullptr;
};

}  // namespace

std::unique_ptr<Scene> OpenMessageScene(int screen_w, int screen_h, EventSink sink) {
  return std::make_unique<MessageScene>(screen_w, screen_h, std::move(sink));
}

}  // namespace widget_scenes
