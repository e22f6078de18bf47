// The five benchmark messages of tools/msgc/sample/tour-bench.msg on the
// global message manager, with the sample scenario's officers, forces and
// districts in the game data and the program's column tables as field
// tables. Shared by the allocation test and messages_bench.
//
//   BenchmarkMessages world;            // needs ORVEX_MSGC_SAMPLE_DIR
//   if (!world.ok()) ... world.error()
//   MessageRequest r;
//   world.Prepare(BenchmarkMessages::kFields, &r);
//   world.Matches(BenchmarkMessages::kFields, GetMessageText(&r))
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/messages/message_manager.h"
#include "foundation/hvgl/memory_pools.h"
#include "tools/gamedata/sample_content.h"
#include "tools/msgc/msgc.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/officer_columns.h"
#include "tests/support/tree_paths.h"

namespace orvex::bench {

class BenchmarkMessages {
 public:
  enum Case { kPlain, kFields, kBranchy, kCallHeavy, kWorst, kCaseCount };
  static constexpr int32_t kIds[kCaseCount] = {60900, 60901, 60902, 60903, 60904};
  static constexpr const char* kNames[kCaseCount] = {"plain", "fields", "branchy", "call-heavy", "worst"};

  BenchmarkMessages() {
    pool_memory_.reset(new unsigned char[kPoolSize + 64]);
    auto* aligned =
        reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(pool_memory_.get()) + 63) & ~uintptr_t{63});
    g_memory_pool15.Initialize(aligned, kPoolSize, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                               kMemoryPoolBucketCount);
    LoadGameData();
    if (!error_.empty()) return;
    std::ifstream in(std::string(ORVEX_MSGC_SAMPLE_DIR) + "/tour-bench.msg", std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (source.empty()) {
      error_ = "cannot read tour-bench.msg";
      return;
    }
    const msgc::CompileOutput out = msgc::Compile({{"tour-bench.msg", source}});
    for (const msgc::Diagnostic& d : out.errors) error_ += d.ToString() + "\n";
    if (!out.ok) return;
    file_ = out.files.at(12);
    for (const msgc::MessageInfo& m : out.messages) {
      for (int c = 0; c < kCaseCount; ++c) {
        if (static_cast<int32_t>(m.id) != kIds[c]) continue;
        for (const msgc::Directive& d : m.directives) {
          if (d.keyword == "args") args_[c] = d.text;
          if (d.keyword == "expect") expected_[c] = msgc::UnescapeExpectation(d.text);
        }
      }
    }
    for (int c = 0; c < kCaseCount; ++c) ParseArgs(c);
    if (!error_.empty()) return;
    DestroyMessageManager();
    auto* manager = new COrvexMessageManager();
    g_message_manager = manager;
    manager->set_allocator(&g_memory_pool15);
    if (!manager->AttachUnpackedFile(12, file_.data(), static_cast<uint32_t>(file_.size()), "tour-bench") ||
        !manager->FinishInit()) {
      error_ = "the manager does not take the compiled file";
      return;
    }
    SetMessageFieldTables({OfficerColumnTable, ArmyColumnTable, SecretPlanColumnTable, TechnologyColumnTable});
    for (int c = 0; c < kCaseCount; ++c) {
      MessageRequest request;
      Prepare(static_cast<Case>(c), &request);
      const std::string text = msgc::RenderText(GetMessageText(&request));
      if (text != expected_[c]) {
        error_ += std::string(kNames[c]) + ": got \"" + text + "\", expected \"" + expected_[c] + "\"\n";
      }
    }
  }
  ~BenchmarkMessages() {
    DestroyMessageManager();
    g_memory_pool15.Detach();
  }
  BenchmarkMessages(const BenchmarkMessages&) = delete;
  BenchmarkMessages& operator=(const BenchmarkMessages&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The expected text as `msgc run` prints it (UTF-8, escapes as <ESC[1x>).
  const std::string& Expected(Case c) const { return expected_[c]; }
  bool Matches(Case c, std::string_view text) const { return msgc::RenderText(text) == expected_[c]; }

  // The request of a case with the arguments of its `;! args` line
  // ("person0=20 num0=3": officers by id, numbers).
  void Prepare(Case c, MessageRequest* request) const {
    PrepareMessageRequest(request, kIds[c]);
    Bind(c, request);
  }
  // Binds a case's arguments without clearing anything first: a few stores
  // (the manager's own request is cleared after every run).
  void Bind(Case c, MessageRequest* request) const {
    for (const Arg& a : parsed_[c]) {
      if (a.person) {
        SetMessageObjectArg(request, 0, a.slot, a.person);
      } else {
        SetMessageNumberArgAt(request, a.slot, a.number);
      }
    }
  }
  // The manager's own request set for a case, for GetText.
  void PrepareOwn(Case c) const { Bind(c, g_message_manager->own_request()); }

 private:
  static constexpr int kPoolSize = kMemoryPoolSizes[14];

  // Officers, forces and districts of the sample scenario, as loading it
  // would place them.
  void LoadGameData() {
    g_game_data.ResetToConstructedState();
    const gamedata_tools::ScenarioWriter scenario = gamedata_tools::SampleScenario();
    const std::string* persons = scenario.Block(146);
    const std::string* forces = scenario.Block(135);
    const std::string* districts = scenario.Block(133);
    if (!persons || persons->size() != CPersonElement::kCapacity * size_t{CPersonElement::kRecordBytes} || !forces ||
        forces->size() != CForceElement::kArrayBytes || !districts ||
        districts->size() != CDistrictElement::kCapacity * size_t{CDistrictElement::kRecordBytes}) {
      error_ = "the sample scenario's tables have other sizes";
      return;
    }
    std::memcpy(g_game_data.m_person.records(), persons->data(), persons->size());
    std::memcpy(g_game_data.m_force.records(), forces->data(), forces->size());
    std::memcpy(g_game_data.m_district.records(), districts->data(), districts->size());
    g_game_data.LinkAll();
  }

  struct Arg {
    int slot;
    CObject* person;  // null: a number
    int32_t number;
  };
  void ParseArgs(int c) {
    std::istringstream in(args_[c]);
    std::string word;
    while (in >> word) {
      const size_t eq = word.find('=');
      const int slot = eq != std::string::npos && eq > 0 ? word[eq - 1] - '0' : -1;
      const std::string kind = eq != std::string::npos && eq > 0 ? word.substr(0, eq - 1) : "";
      const int value = eq != std::string::npos ? std::atoi(word.c_str() + eq + 1) : 0;
      if (slot < 0 || slot > 8 || (kind != "person" && kind != "num")) {
        error_ += std::string(kNames[c]) + ": argument " + word + " is not personN=id or numN=value\n";
      } else if (kind == "person") {
        parsed_[c].push_back({slot, GetPerson(value), 0});
      } else {
        parsed_[c].push_back({slot, nullptr, value});
      }
    }
  }

  std::unique_ptr<unsigned char[]> pool_memory_;
  std::vector<Arg> parsed_[kCaseCount];
  std::string file_;
  std::string args_[kCaseCount];
  std::string expected_[kCaseCount];
  std::string error_;
};

}  // namespace orvex::bench
