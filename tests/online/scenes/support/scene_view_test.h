// The base of the tests of one scene view over the manager's frame at
// 1920 x 1080: the game tables reset around each test with the profile
// kept, the scripted steps, the player's record, a manager opened with the
// scene's record on top, the questions asked and the texts drawn, and the
// view opened and closed as the manager's RunView does it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/view/view_event.h"
#include "online/client/online_client.h"
#include "online/client/online_user_record.h"
#include "online/scenes/online_main_manager.h"
#include "platform/message_queue.h"
#include "platform/window_layer_internal.h"
#include "tests/online/scenes/support/card_tables.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/text_recorder.h"
#include "ui/widgets/message_window.h"

namespace orvex::test {

class SceneViewTest : public OnlineSceneTest, protected CardTables {
 protected:
  // The fixture imports its tables and fills the record after this. A
  // scene below (>= 0) goes on the ring first.
  void SetUpScene(int32_t scene, int32_t below = -1) {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<uint8_t> profile(g_game_data.m_net_user.data(), g_game_data.m_net_user.data() + CNetUser::kRecordBytes);
    ResetGameData();
    std::memcpy(g_game_data.m_net_user.data(), profile.data(), profile.size());
    record_ = {};
    previous_ = online::GetOrvexNet().m_user;
    online::GetOrvexNet().m_user = &record_;
    m_ = std::make_unique<online::COnlineMainManager>();
    m_->Create(online::OnlineManagerCreateParams(h_->allocator()));
    m_->Open();
    if (below >= 0) m_->PushScene(online::SceneRecord(below));
    m_->PushScene(online::SceneRecord(scene));
    platform::PlatformMessage drained;
    while (platform::layer::TakePostedMessage(&drained)) {}
    SetMessageWindowTapForTesting([this](const char* kind, const char* text) {
      if (std::string(kind) == "ask") asked_.emplace_back(text != nullptr ? text : "");
    });
    ResetDoubles();
  }
  void TearDown() override {
    SetMessageWindowTapForTesting(nullptr);
    if (m_ != nullptr) m_->Close();
    m_.reset();
    online::GetOrvexNet().m_user = previous_;
    OnlineSceneTest::TearDown();
    ResetGameData();
  }

  template <class View>
  void Open(View& view, int32_t mode) {
    view.SetMode(mode);
    Open(view);
  }
  void Open(online::COnlineBaseView& view) {
    view.Bind(h_->allocator(), m_.get(), m_->ring().Top());
    m_->m_p_current_view = &view;
    view.Open();
  }
  void Close(online::COnlineBaseView& view) {
    view.Close();
    m_->m_p_current_view = nullptr;
  }
  static void Click(CView* target, int32_t id) {
    ViewEvent e;
    e.m_type = kViewEventClick;
    e.m_id = id;
    target->OnEvent(e);
  }
  std::string LastText(const COrvexSurface* target) const {
    std::string out;
    for (const DrawnText& t : texts_.texts()) {
      if (t.target == target) out = t.text;
    }
    return out;
  }

  ScriptedOnlineSteps steps_;
  online::OnlineUserRecord record_{};
  online::OnlineUserRecord* previous_ = nullptr;
  std::unique_ptr<online::COnlineMainManager> m_;
  std::vector<std::string> asked_;
  TextRecorder texts_;
};

}  // namespace orvex::test
