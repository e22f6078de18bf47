// The deck editor, the collection with the customisation and the card draw
// through orvex-scenes headless, driven by the checked-in scripts of
// tools/scenes/scripts/, against a local service of this test: the printed
// lines, the shots, the scenes of the trace, and what the service kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/png.h"
#include "tests/online/scenes/support/scenes_run.h"
#include "tests/online/support/service_instance.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {
namespace {

// The deck's six slots in the editor's shots (1280 x 720): the cards and
// their stat panels, without the summary line above.
constexpr int kSlotsX = 133, kSlotsY = 205, kSlotsW = 1005, kSlotsH = 350;
constexpr int kSlotW = 169;

struct ScenesRun {
  std::vector<std::string> lines;
  std::string all;
  int exit = -1;
};

// One orvex-scenes run against `service` with a checked-in script.
ScenesRun RunScript(const ServiceInstance& service, const TempTree& tree, const std::string& name,
                    std::vector<std::string> args, const std::string& script, const std::string& out) {
  const std::string address = service.host() + ":" + std::to_string(service.port());
  // 48 ms frames: a third of the frames drawn for the same script. The
  // checks read the shots, the trace's scenes and the service's state, and
  // the pages' fades, balloons and reveals run on the run's clock, so they
  // reach the same state by each step as in 16 ms frames.
  std::vector<std::string> all{"--service", address, "--login", "test1/pass1", "--config",   tree.Path("c-" + name),
                               "--script",  script,  "--out",   out,           "--frame-ms", "48"};
  all.insert(all.end(), args.begin(), args.end());
  const std::string trace = tree.Path(name + ".trace");
  // The shots are compared pixel for pixel across the run. Nothing clears
  // the back buffer between frames, and the SSE2 blend draws an opaque
  // pixel as R - (D < R ? 1 : 0), so an unchanged slot would keep one unit
  // of whatever was drawn under it before (the text list); the portable
  // kernels draw opaque pixels exactly.
  ChildProcess child(ORVEX_SCENES, all,
                     {"ORVEX_UI_TRACE=" + trace, "ORVEX_UI_TRACE_FRAMES=1", "ORVEX_PORTABLE_KERNELS=1"});
  ScenesRun run;
  if (!child.started()) return run;
  run.lines = LinesUntilEnd(child, trace);
  for (const std::string& l : run.lines) run.all += l + "|";
  run.exit = child.Wait(20000);
  return run;
}

std::vector<int> TracedScenes(const std::string& trace) {
  std::vector<int> scenes;
  for (const std::string& l : FileLines(trace)) {
    int id = -1;
    if (std::sscanf(l.c_str(), "scene %d ", &id) == 1) scenes.push_back(id);
  }
  return scenes;
}

std::vector<uint32_t> Slot(const std::string& path, int slot) {
  return ShotRect(path, kSlotsX + kSlotW * slot, kSlotsY, kSlotW - 1, kSlotsH);
}

// The list member `name` of the service's state answer for test1, as
// text without its brackets; "none: ..." when the answer has none.
std::string StateList(const ServiceInstance& service, const std::string& name) {
  const std::string state = service.Control(R"({"op": "state", "user": "test1"})");
  const size_t key = state.find("\"" + name + "\":");
  const size_t open = key == std::string::npos ? key : state.find('[', key);
  const size_t close = open == std::string::npos ? open : state.find(']', open);
  if (close == std::string::npos) return "none: " + state;
  return state.substr(open + 1, close - open - 1);
}

std::string DeckOf(const ServiceInstance& service) { return StateList(service, "deck"); }

int CardCountOf(const ServiceInstance& service) {
  const std::string cards = StateList(service, "cards");
  if (cards.rfind("none", 0) == 0) return -1;
  int n = cards.empty() ? 0 : 1;
  for (char c : cards) n += c == ',' ? 1 : 0;
  return n;
}

// The number of logged calls of one service method.
int CallsOf(const ServiceInstance& service, const std::string& method) {
  const std::string log = service.Control(R"({"op": "log"})");
  int n = 0;
  for (size_t at = log.find(method); at != std::string::npos; at = log.find(method, at + 1)) n += 1;
  return n;
}

// One owned card as the service keeps it: its serial (the record's first
// eight bytes, as hex), its experience and its officer.
struct StoredCard {
  std::string serial;
  int32_t experience = 0;
  int master = -1;
};

// test1's owned cards in the service's state answer, in its order.
std::vector<StoredCard> StoredCards(const ServiceInstance& service) {
  std::vector<StoredCard> cards;
  const std::string list = StateList(service, "cards");
  for (size_t open = list.find('"'); open != std::string::npos; open = list.find('"', open)) {
    const size_t close = list.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string hex = list.substr(open + 1, close - open - 1);
    open = close + 1;
    if (hex.size() != 48) continue;
    const auto byte = [&hex](size_t i) { return static_cast<uint32_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16)); };
    cards.push_back({hex.substr(0, 16),
                     static_cast<int32_t>(byte(12) | byte(13) << 8 | byte(14) << 16 | byte(15) << 24),
                     static_cast<int>(byte(16) | byte(17) << 8)});
  }
  return cards;
}

const StoredCard* CardOfSerial(const std::vector<StoredCard>& cards, const std::string& serial) {
  for (const StoredCard& c : cards) {
    if (c.serial == serial) return &c;
  }
  return nullptr;
}

void ExpectShots(const std::string& out, const std::vector<const char*>& shots) {
  for (const char* shot : shots) EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + shot)) << shot;
}

// One service for the suite: starting it (Python over the sample tree)
// costs seconds a case, so each case resets it instead (every user and
// record reseeded, sessions, knobs and the log cleared), and finds the
// service as a fresh one would be.
class DeckScenesHeadless : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    suite_tree_ = new TempTree();
    service_ = new ServiceInstance(suite_tree_->Path("state"));
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
    delete suite_tree_;
    suite_tree_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(service_ != nullptr && service_->ok());
    ASSERT_FALSE(service_->Control(R"({"op": "reset"})").empty());
  }

  static TempTree* suite_tree_;
  static ServiceInstance* service_;
};

TempTree* DeckScenesHeadless::suite_tree_ = nullptr;
ServiceInstance* DeckScenesHeadless::service_ = nullptr;

// deck_edit.txt: slot 2 changes twice (over the limit, then under it), OK
// asks 6192 and saves; the service keeps the deck with only slot 2 changed,
// and a second run on the same service opens the editor with that deck.
TEST_F(DeckScenesHeadless, DeckEditSavesTheDeckTheServiceKeeps) {
  TempTree tree;
  const ServiceInstance& service = *service_;
  const std::string before = DeckOf(service);
  const std::string out = tree.Path("deck");
  const ScenesRun run = RunScript(service, tree, "deck", {"--start-mode", "0"}, ScriptPath("deck_edit.txt"), out);
  EXPECT_TRUE(Has(run.lines, "script done")) << run.all;
  EXPECT_TRUE(Has(run.lines, "exit code 3")) << run.all;
  EXPECT_EQ(run.exit, 0);
  ExpectShots(out, {"01-deck.png", "02-balloon.png", "03-picker.png", "04-cost-rows.png", "05-cost8.png", "06-list.png",
                    "07-over-limit.png", "08-under-limit.png", "09-question.png", "10-home.png"});
  EXPECT_EQ(TracedScenes(tree.Path("deck.trace")), (std::vector<int>{1, 7, 1}));
  EXPECT_EQ(CallsOf(service, "editUserDeck"), 1);

  // Slot 2 changed on screen, the other five did not.
  for (int slot = 0; slot < 6; ++slot) {
    const auto open = Slot(out + "/01-deck.png", slot);
    const auto saved = Slot(out + "/08-under-limit.png", slot);
    ASSERT_FALSE(open.empty());
    if (slot == 2) {
      EXPECT_NE(open, saved) << "slot 2 kept its card";
      EXPECT_NE(Slot(out + "/07-over-limit.png", 2), saved) << "both picks took the same card";
    } else {
      EXPECT_EQ(open, saved) << "slot " << slot << " changed";
    }
  }
  // The service kept a changed deck.
  const std::string after = DeckOf(service);
  EXPECT_NE(after, before);
  EXPECT_EQ(after.rfind("none", 0), std::string::npos) << after;

  // A second run on the same service finds the saved deck in the editor.
  const std::string script = tree.WriteFile("open_deck.txt",
                                            "wait-modal CNetCertifyDialog 1200\n"
                                            "click-ctl 4097\n"
                                            "expect-scene 1 1200\n"
                                            "wait-modal CMesWin 1200\n"
                                            "wait 300\n"
                                            "click 300 650\n"
                                            "wait-modal online::COnlineMainManager 1200\n"
                                            "wait 500\n"
                                            "click-ctl 1\n"
                                            "expect-scene 7 1200\n"
                                            "wait-modal CMesWin 1200\n"
                                            "wait 300\n"
                                            "click 640 600\n"
                                            "wait 1000\n"
                                            "move 1000 120\n"
                                            "wait 500\n"
                                            "shot 01-deck.png\n"
                                            "click-ctl 65537\n"
                                            "expect-scene 1 1200\n"
                                            "wait 500\n"
                                            "click-ctl 65536\n"
                                            "wait-modal CYNWindow 600\n"
                                            "click-ctl 256\n"
                                            "wait-modal CMesWin 1200\n"
                                            "wait 300\n"
                                            "click 640 600\n");
  const std::string again = tree.Path("again");
  const ScenesRun second = RunScript(service, tree, "again", {"--start-mode", "0"}, script, again);
  EXPECT_TRUE(Has(second.lines, "script done")) << second.all;
  EXPECT_TRUE(Has(second.lines, "exit code 3")) << second.all;
  for (int slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(Slot(again + "/01-deck.png", slot), Slot(out + "/08-under-limit.png", slot))
        << "slot " << slot << " after a reload";
  }
  EXPECT_EQ(CallsOf(service, "editUserDeck"), 1) << "leaving the editor with Cancel saved";
  EXPECT_EQ(DeckOf(service), after);
}

// compose.txt: a base below its level cap and one material from the two
// list loops, the prediction in the columns, the two questions' はい and
// the animation: a reinforcement keeps the base's serial with more
// experience and drops the material. On screen the material column is
// empty again afterwards while the base stays chosen. Then a fusion of
// officer 0's card with officer 10's, the recipe's pair: the offer, 6193
// and 6195, the flash and the reveal; the service drops both cards and
// adds one of another officer, and both columns are empty again, as the
// scene opened. No other card changes.
TEST_F(DeckScenesHeadless, ComposeScriptReinforcesTheBaseThenFuses) {
  TempTree tree;
  const ServiceInstance& service = *service_;
  const std::vector<StoredCard> before = StoredCards(service);
  ASSERT_FALSE(before.empty());
  const std::string out = tree.Path("compose");
  // Each composition answers 1.5 s late: the shots after it follow the
  // animation, however long the answer took.
  ASSERT_FALSE(
      service.Control(R"({"op":"set","knob":"delay","method":"orvex.composeUserCard","value":1500,"count":null})")
          .empty());
  const ScenesRun run = RunScript(service, tree, "compose", {"--start-mode", "0"}, ScriptPath("compose.txt"), out);
  EXPECT_TRUE(Has(run.lines, "script done")) << run.all;
  EXPECT_TRUE(Has(run.lines, "exit code 0")) << run.all;
  EXPECT_EQ(run.exit, 0);
  ExpectShots(out, {"01-compose.png", "02-base-list.png", "03-base.png", "04-material-list.png", "05-prediction.png",
                    "06-question.png", "07-reinforce.png", "08-reinforce-end.png", "09-after.png",
                    "10-fusion-material-list.png", "11-fusion-offer.png", "12-fusion-question.png",
                    "13-fusion-flash.png", "14-fusion-reveal.png", "15-fusion-after.png"});
  const std::string trace = tree.Path("compose.trace");
  EXPECT_EQ(TracedScenes(trace), (std::vector<int>{1, 13, 1}));
  int lists = 0, questions = 0, steps = 0;
  for (const std::string& l : FileLines(trace)) {
    lists += l == "modal 2 CNetUserCardListBase" ? 1 : 0;
    questions += l == "modal 2 CYNWindow" ? 1 : 0;
    steps += l == "call RunComposeUserCard 1" ? 1 : 0;
  }
  EXPECT_EQ(lists, 4);
  EXPECT_EQ(questions, 4);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(CallsOf(service, "composeUserCard"), 2);

  const std::vector<StoredCard> after = StoredCards(service);
  EXPECT_EQ(after.size() + 2, before.size());
  std::vector<int> gone_masters;
  int risen = 0;
  for (const StoredCard& was : before) {
    const StoredCard* now = CardOfSerial(after, was.serial);
    if (now == nullptr) {
      gone_masters.push_back(was.master);
      continue;
    }
    EXPECT_EQ(now->master, was.master) << was.serial;
    EXPECT_GE(now->experience, was.experience) << was.serial;
    risen += now->experience > was.experience ? 1 : 0;
  }
  ASSERT_EQ(gone_masters.size(), 3u);
  EXPECT_NE(std::find(gone_masters.begin(), gone_masters.end(), 0), gone_masters.end());
  EXPECT_NE(std::find(gone_masters.begin(), gone_masters.end(), 10), gone_masters.end());
  EXPECT_EQ(risen, 1);
  int made = 0;
  for (const StoredCard& now : after) {
    if (CardOfSerial(before, now.serial) != nullptr) continue;
    made += 1;
    EXPECT_NE(now.master, 0);
    EXPECT_NE(now.master, 10);
  }
  EXPECT_EQ(made, 1);
  // The columns: the material filled with the prediction, empty again
  // after the reinforcement; both filled for the fusion's offer, both empty
  // after it as when the scene opened.
  const auto base = [&out](const char* shot) { return ShotRect(out + "/" + shot, 100, 204, 346, 300); };
  const auto material = [&out](const char* shot) { return ShotRect(out + "/" + shot, 784, 204, 346, 300); };
  EXPECT_NE(material("03-base.png"), material("05-prediction.png"));
  EXPECT_EQ(material("03-base.png"), material("09-after.png"));
  EXPECT_NE(material("01-compose.png"), material("11-fusion-offer.png"));
  EXPECT_NE(base("01-compose.png"), base("11-fusion-offer.png"));
  EXPECT_EQ(material("01-compose.png"), material("15-fusion-after.png"));
  EXPECT_EQ(base("01-compose.png"), base("15-fusion-after.png"));
}

// collection_customize.txt: the collection's page and a card's details,
// then the customisation's three tabs after another background was chosen;
// OK sends the choice once.
TEST_F(DeckScenesHeadless, CollectionAndCustomizeScript) {
  TempTree tree;
  const ServiceInstance& service = *service_;
  const std::string out = tree.Path("cc");
  const ScenesRun run =
      RunScript(service, tree, "cc", {"--start-mode", "0"}, ScriptPath("collection_customize.txt"), out);
  EXPECT_TRUE(Has(run.lines, "script done")) << run.all;
  EXPECT_TRUE(Has(run.lines, "exit code 3")) << run.all;
  EXPECT_EQ(run.exit, 0);
  ExpectShots(out, {"01-home.png", "02-collection.png", "03-details.png", "04-collection-back.png", "05-customize.png",
                    "06-background.png", "07-avatars.png", "08-plates.png", "09-home.png"});
  EXPECT_EQ(TracedScenes(tree.Path("cc.trace")), (std::vector<int>{1, 18, 1, 4, 1}));
  // The details cover the page.
  EXPECT_NE(ShotRect(out + "/02-collection.png", 150, 250, 980, 290),
            ShotRect(out + "/03-details.png", 150, 250, 980, 290));
  // The chosen background is marked in the strip; the tabs differ.
  EXPECT_NE(ShotRect(out + "/05-customize.png", 430, 260, 320, 262),
            ShotRect(out + "/06-background.png", 430, 260, 320, 262));
  EXPECT_NE(ShotRect(out + "/06-background.png", 430, 260, 320, 262),
            ShotRect(out + "/07-avatars.png", 430, 260, 320, 262));
  EXPECT_NE(ShotRect(out + "/07-avatars.png", 430, 260, 320, 262),
            ShotRect(out + "/08-plates.png", 430, 260, 320, 262));
  EXPECT_EQ(CallsOf(service, "changeUserCustomize"), 1);
}

// card_draw.txt after a won battle, the service's draw_card knob at 12:
// the offers, 6187, the reveal's frames, then the match menu; the service
// spent the item once and the player owns one card more.
TEST_F(DeckScenesHeadless, CardDrawScriptSpendsAndReveals) {
  TempTree tree;
  const ServiceInstance& service = *service_;
  ASSERT_FALSE(service.Control(R"({"op":"set","knob":"draw_card","method":null,"value":12,"count":null})").empty());
  // The spend answers 3 s late: the reveal's shots still follow the reveal.
  ASSERT_FALSE(
      service.Control(R"({"op":"set","knob":"delay","method":"orvex.spendItem","value":3000,"count":null})").empty());
  const int cards = CardCountOf(service);
  const std::string fixtures = std::string(ORVEX_SOURCE_DIR) + "/tools/scenes/fixtures/";
  const std::string out = tree.Path("draw");
  const ScenesRun run =
      RunScript(service, tree, "draw",
                {"--start-mode", "1", "--battle-result", fixtures + "win.btl", "--end-result", fixtures + "win.end"},
                ScriptPath("card_draw.txt"), out);
  EXPECT_TRUE(Has(run.lines, "script done")) << run.all;
  EXPECT_TRUE(Has(run.lines, "exit code 2")) << run.all;
  EXPECT_EQ(run.exit, 0);
  ExpectShots(out, {"01-offers.png", "02-question.png", "03-reveal-f20.png", "04-reveal-f85.png", "05-reveal-f200.png",
                    "06-match-menu.png"});
  EXPECT_EQ(TracedScenes(tree.Path("draw.trace")), (std::vector<int>{36, 39, 37, 34}));
  EXPECT_EQ(CallsOf(service, "spendItem"), 1);
  EXPECT_EQ(CardCountOf(service), cards + 1);
  // The reveal moves: the banner's frame, the card's, then the card held.
  const auto f20 = ShotRect(out + "/03-reveal-f20.png", 200, 200, 880, 420);
  const auto f85 = ShotRect(out + "/04-reveal-f85.png", 200, 200, 880, 420);
  EXPECT_NE(f20, f85);
  EXPECT_NE(f85, ShotRect(out + "/01-offers.png", 200, 200, 880, 420));
}

}  // namespace
}  // namespace orvex::test
