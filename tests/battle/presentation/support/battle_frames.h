// The start of the battle presentation's frame tests: the UI harness at the
// battle's 1280 x 720 on the sample tree, and for tests over a battle the
// install session with the sample siege on map 46 loaded. Members go in
// reverse: the session before the harness it runs over.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "battle/headless/runner.h"
#include "battle/setup.h"
#include "tests/support/ui_harness.h"
#include "tools/battle_headless/install_session.h"

namespace battle::test {

class BattleFrames {
 public:
  static constexpr int kW = 1280, kH = 720;

  // The harness at 1280 x 720; `frame_ms` the clock's step a frame (0: the
  // harness's own).
  ::testing::AssertionResult StartHarness(uint32_t frame_ms = 100) {
    orvex::test::UiHarness::Options options;
    options.width = kW;
    options.height = kH;
    if (frame_ms != 0) options.frame_ms = frame_ms;
    std::string error;
    if (!harness.Start(options, &error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
  }
  // The harness, then the session `name` over the sample tree and the
  // sample siege's script and setup.
  ::testing::AssertionResult StartSiege(const char* name, uint32_t frame_ms = 100) {
    if (auto started = StartHarness(frame_ms); !started) return started;
    session = std::make_unique<battle_tools::InstallSession>(name);
    if (!session->Start(orvex::test::UiHarness::SampleInstallDir(), /*over_runtime=*/true))
      return ::testing::AssertionFailure() << "no install session";
    if (!battle_tools::LoadScript(session->SampleBattleFolder() + "/siege46.bscript", *session, &script, &setup))
      return ::testing::AssertionFailure() << "no siege46 script";
    return ::testing::AssertionSuccess();
  }

  orvex::test::UiHarness harness;
  std::unique_ptr<battle_tools::InstallSession> session;
  headless::Script script;
  BtlSetup setup;
};

}  // namespace battle::test
