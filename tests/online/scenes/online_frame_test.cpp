// The manager's frame and the scene view base over the UI harness at
// 1920 x 1080: first scenes and music per start mode, the frame operations
// the scenes call, the view's layout, the base OK/Cancel/extra and a view
// of an aborted manager.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "online/scenes/online_base_view.h"
#include "online/scenes/online_main_manager.h"
#include "tests/support/ui/harness_test.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

using online::COnlineBaseView;
using online::COnlineMainManager;

// Each test gets its own manager, created but not yet opened, so a test can still choose when to
// call Open or leave it unopened.
class OnlineFrame : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A fatal failure in the base's SetUp returns only from that function, so it is tested here
    // before h_ is used.
    if (HasFatalFailure()) return;
    m_ = std::make_unique<COnlineMainManager>();
    m_->Create(online::OnlineManagerCreateParams(h_->allocator()));
  }
  void TearDown() override {
    // The pointer is still null when SetUp stopped early. Otherwise the manager is closed before
    // it is freed.
    if (m_ != nullptr) m_->Close();
    m_.reset();
  }
  std::unique_ptr<COnlineMainManager> m_;
};

// All three bits must be set together: a button that is visible and enabled but not clickable is
// not usable, and neither is a null one.
bool Usable(const CView* b) {
  const uint32_t need = kViewVisible | kViewEnabled | kButtonClickable;
  return b != nullptr && (b->m_flags & need) == need;
}

TEST_F(OnlineFrame, FirstSceneAndMusicPerStartMode) {
  struct Row {
    int32_t mode;
    int32_t top, below;
    const char* music;
  };
  // Only the mode after another battle starts with two scenes, 34 on top and 1 below it; the other
  // rows expect 0 below.
  const Row rows[] = {{online::ONLINE_START_FIRST, 1, 0, "PlayBgm 1"},
                      {online::ONLINE_START_AFTER_P2P_BATTLE, 36, 0, "PlayBgm 23"},
                      {online::ONLINE_START_AFTER_OTHER_BATTLE, 34, 1, "PlayBgm 22"},
                      {online::ONLINE_START_AFTER_TUTORIAL, 1, 0, "PlayBgm 1"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    // The music check compares the whole list of PlayBgm calls, so calls left by the row before
    // would make it fail.
    ResetDoubles();
    // Each row opens a manager of its own, while the fixture's m_ stays unopened, and closes it
    // before the next row.
    COnlineMainManager m;
    m.Create(online::OnlineManagerCreateParams(h_->allocator()));
    m.SetStartMode(r.mode);
    m.Open();
    EXPECT_EQ(m.ring().Top().scene(), r.top);
    EXPECT_EQ(m.ring().Below().scene(), r.below);
    EXPECT_EQ(DoubleCallsStartingWith({"PlayBgm"}), (std::vector<std::string>{r.music}));
    // The frame stays hidden until a scene shows it.
    EXPECT_FALSE(m.m_p_top_bar->m_flags & kSpriteVisible);
    EXPECT_FALSE(m.m_p_ok->m_flags & kViewVisible);
    EXPECT_EQ(h_->display()->m_p_modal_root, &m);
    m.Close();
  }
}

// Bottom bar of the 1024 x 464 content at (780, 770).
TEST_F(OnlineFrame, ButtonsTitleAndHelpForTheScenes) {
  m_->Open();
  online::SetOnlineButtons(m_.get(), 0, -1);
  online::ShowOnlineFrame(m_.get(), true);
  EXPECT_TRUE(Usable(m_->m_p_ok));
  // A lone button sits in the middle, at 780 + 142 = 922. Two buttons sit at 107 and 177, 35 to
  // either side of that same 142.
  EXPECT_EQ((IntPoint{m_->m_p_ok->m_x, m_->m_p_ok->m_y}), (IntPoint{780 + 142, 777}));
  EXPECT_FALSE(Usable(m_->m_p_cancel));
  EXPECT_FALSE(Usable(m_->m_p_extra));
  EXPECT_EQ(m_->m_dialog_flags & (kStartupOkButton | kStartupCancelButton | kStartupExtraButton), kStartupOkButton);

  online::SetOnlineButtons(m_.get(), 1, 2);
  online::ShowOnlineCommandBar(m_.get(), true);
  EXPECT_TRUE(Usable(m_->m_p_ok));
  EXPECT_TRUE(Usable(m_->m_p_cancel));
  EXPECT_EQ(m_->m_p_ok->m_x, 780 + 107);
  EXPECT_EQ(m_->m_p_cancel->m_x, 780 + 177);
  // A type without images disables the button (type 7 of OK, 4 of Cancel).
  online::SetOnlineButtons(m_.get(), 7, 4);
  online::ShowOnlineCommandBar(m_.get(), true);
  EXPECT_FALSE(Usable(m_->m_p_ok));
  EXPECT_FALSE(Usable(m_->m_p_cancel));

  online::SetOnlineTitle(m_.get(), 3);
  EXPECT_TRUE(m_->m_p_top_bar->m_flags & kSpriteVisible);
  // Title 3 has just shown the top bar, so this proves that title 18 hides it again.
  online::SetOnlineTitle(m_.get(), 18);
  EXPECT_FALSE(m_->m_p_top_bar->m_flags & kSpriteVisible);

  // The help button needs both its flag and a call to show it.
  online::SetOnlineHelpButton(m_.get(), false);
  online::ShowOnlineHelpButton(m_.get(), true);
  EXPECT_FALSE(m_->m_p_help->m_flags & kViewVisible) << "the flag is off";
  online::SetOnlineHelpButton(m_.get(), true);
  online::ShowOnlineHelpButton(m_.get(), true);
  EXPECT_TRUE(Usable(m_->m_p_help));
  // Hiding the frame hides the help button too, although its flag is still on.
  online::ShowOnlineFrame(m_.get(), false);
  EXPECT_FALSE(m_->m_p_help->m_flags & kViewVisible);
  EXPECT_FALSE(m_->m_p_ok->m_flags & kViewVisible);
  EXPECT_FALSE(m_->m_p_bottom_bar->m_flags & kSpriteVisible);
}

// Counts how often the view is told that it has opened.
class CountingView : public COnlineBaseView {
 public:
  void OnOpened() override { ++opened; }
  int opened = 0;
};

TEST_F(OnlineFrame, ViewIsCentredOnItsPanel) {
  m_->Open();
  CountingView v;
  // The topic is set before Bind, and the check after Bind finds it in the manager.
  v.SetHelpTopic(44);
  v.Bind(h_->allocator(), m_.get(), online::SceneRecord(online::ONLINE_SCENE_HOME, 1002));
  EXPECT_EQ(m_->m_help_topic, 44) << "the frame's help button opens the view's topic";
  EXPECT_EQ(v.m_record.user(), 1002);
  v.Layout({800, 400}, true);
  // Centred in the 1024 x 464 content: (1024 - 800) / 2 = 112 and (464 - 400) / 2 = 32.
  EXPECT_EQ((IntRect{v.m_x, v.m_y, v.m_w, v.m_h}), (IntRect{112, 32, 800, 400}));
  EXPECT_EQ(v.m_p_parent, m_->m_p_content);
  EXPECT_EQ(v.m_z, m_->m_z + 1);
  ASSERT_NE(v.m_p_panel, nullptr);
  EXPECT_EQ(v.m_p_panel->m_width, online::kOnlinePanelWidth) << "the screen is wider than the panel";
  EXPECT_EQ(v.m_p_panel->m_height, 400);
  v.ReleaseGraphics();
  EXPECT_EQ(v.m_p_panel, nullptr);
}

// A view of an aborted manager opens and closes without a modal loop and
// never shows the frame.
TEST_F(OnlineFrame, AbortedManagerSkipsTheModalLoop) {
  m_->Open();
  CountingView v;
  v.Bind(h_->allocator(), m_.get(), online::SceneRecord(online::ONLINE_SCENE_HOME));
  v.Layout({1024, 464}, false);
  // The abort is set before Run, so the view meets it while opening; OnOpened must still be called
  // once.
  m_->SetAbort();
  const int frames = h_->frames();
  v.Run();
  EXPECT_EQ(v.opened, 1);
  EXPECT_EQ(h_->frames(), frames) << "no frame was pumped";
  EXPECT_FALSE(m_->m_p_ok->m_flags & kViewVisible);
  // The view is a local and is destroyed before the manager, so a child link left behind would
  // dangle.
  EXPECT_NE(m_->m_p_content->m_p_first_child, &v) << "detached again";
}

// After the base OK, Cancel or extra, none of the four frame buttons is
// clickable until a scene makes them so again.
TEST_F(OnlineFrame, BaseHandlersLockTheFrameButtons) {
  m_->Open();
  CountingView v;
  v.Bind(h_->allocator(), m_.get(), online::SceneRecord(online::ONLINE_SCENE_HOME));
  // Run is not called here, so the current view is set by hand for the manager's handlers.
  m_->m_p_current_view = &v;
  using Handler = void (COnlineMainManager::*)();
  struct Row {
    Handler handler;
    int modal_result, modal_cancel;
  };
  // OK gives result 0, Cancel leaves the result at -1 and raises the cancel flag, and extra
  // changes neither.
  for (const Row& r : {Row{&COnlineMainManager::OnOk, 0, 0}, Row{&COnlineMainManager::OnCancel, -1, 1},
                       Row{&COnlineMainManager::OnExtra, -1, 0}}) {
    // The previous handler locked the buttons, so each pass makes them usable again; otherwise the
    // check below could pass without the handler doing anything.
    online::SetOnlineButtons(m_.get(), 0, 0);
    online::SetOnlineHelpButton(m_.get(), true);
    online::ShowOnlineFrame(m_.get(), true);
    m_->m_p_help->SetClickable(true);
    g_modalResult = -1;
    g_modalCancel = 0;
    (m_.get()->*r.handler)();
    EXPECT_EQ(g_modalResult, r.modal_result);
    EXPECT_EQ(g_modalCancel, r.modal_cancel);
    for (CButton* b : {static_cast<CButton*>(m_->m_p_ok), static_cast<CButton*>(m_->m_p_cancel),
                       static_cast<CButton*>(m_->m_p_extra), static_cast<CButton*>(m_->m_p_help)}) {
      EXPECT_EQ(b->m_flags & kButtonClickable, 0u);
    }
  }
  // Cancel played sound 3 twice (the base's and the manager's).
  EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect 3"}).size(), 2u);
  // The modal state is global, so it is put back for whatever runs next.
  g_modalResult = -1;
  g_modalCancel = 0;
  // The view goes out of scope before TearDown closes the manager, which must not keep a pointer
  // to it.
  m_->m_p_current_view = nullptr;
}

}  // namespace
}  // namespace orvex::test
