// Function sets: the writer's encoding, loading resources into the pool
// (round trip of the sample sets, pool accounting, malformed resources)
// and the manager over an archive.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/ai/function_sets.h"
#include "battle/world.h"
#include "foundation/err_log.h"
#include "tests/battle/ai/fake_symbol_world.h"
#include "tests/data/resources/resource_test_support.h"
#include "tools/battle/ai/function_set_writer.h"

namespace battle::ai {
namespace {

using battle_tools::EncodeExpression;
using battle_tools::FunctionSetWriter;

// Checks function sets from text to value: the writer turns expressions into 32-bit codes, a set
// loads those bytes into nodes of a shared pool, and evaluation runs them against the fake battle.
// The fixture owns the arena, the pool and the loaded sets, and captures error log lines for
// comparison. Tests that load through it use one pool for several sets, so node counts add up
// within a test. Broken input is built from raw codes without padding, because the text encoder
// refuses to produce it.
std::string Bytes(const std::vector<uint32_t>& codes) {
  FunctionSetWriter w;
  w.AddRaw(codes);
  return w.Bytes(false);
}

const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class BattleAiFunctionSets : public orvex::test::ResourceTest {
 protected:
  void SetUp() override {
    orvex::test::ResourceTest::SetUp();
    ASSERT_EQ(1, CreateSymbolPool(&pool_, arena_.allocator()));
    SetErrLogTapForTesting([this](const char* text) { log_.push_back(text); });
  }
  // The log tap goes first because its lambda captures this fixture. The sets go before the pool,
  // since their roots link to nodes inside it.
  void TearDown() override {
    SetErrLogTapForTesting({});
    sets_.clear();
    ReleaseSymbolPool(&pool_);
    orvex::test::ResourceTest::TearDown();
  }
  CBtlAlgoFunctionSet& Load(const std::string& bytes, int* result, int32_t index = 0) {
    // Each set is held through its own pointer, so a reference returned earlier stays valid when a
    // later load makes the vector grow.
    auto& set = sets_.emplace_back(std::make_unique<CBtlAlgoFunctionSet>(index));
    *result = set->LoadBytes(arena_.allocator(), &pool_, Data(bytes), bytes.size());
    // Every root gets u0 as object 0 and u1 as object 1, so (strength 0) reads 1500 and (strength
    // 1) reads 800. The roots are written whatever the load returned, so they must have been
    // allocated even when the pool ran out.
    for (int32_t n = 0; n < kFunctionSetExpressions; ++n) {
      set->root(n)->object[0] = &battle_.u0;
      set->root(n)->object[1] = &battle_.u1;
      set->root(n)->position[0] = battle_.u0.leader;
      set->root(n)->position[1] = battle_.u1.leader;
    }
    return *set;
  }

  HeadlessArena arena_{16u << 20};
  SymbolPool pool_;
  std::vector<std::unique_ptr<CBtlAlgoFunctionSet>> sets_;
  std::vector<std::string> log_;
  test::FakeBattle battle_;
};

TEST_F(BattleAiFunctionSets, WriterEncodesPrefixNotation) {
  struct Case {
    const char* text;
    std::vector<uint32_t> codes;
  };
  // Operators carry the bit 0x40000000 and primitives 0x20000000, while a literal stands as its
  // own 32 bits: -2147483647 becomes 0x80000001. Even empty text yields the closing 0x40000015.
  const Case good[] = {
      {"(add 2 3)", {0x40000001, 2, 3, 0x40000015}},
      {"", {0x40000015}},
      {"  7 ", {7, 0x40000015}},
      {"(if (gt (strength 0) 0x100) (distance) -2147483647)",
       {0x40000006, 0x4000000D, 0x20000007, 0, 0x100, 0x20000001, 0x80000001, 0x40000015}},
      {"(novalue)", {0x40000014, 0x40000015}},
  };
  for (const Case& c : good) {
    std::vector<uint32_t> codes;
    std::string error;
    EXPECT_TRUE(EncodeExpression(c.text, &codes, &error)) << c.text << ": " << error;
    EXPECT_EQ(c.codes, codes) << c.text;
  }
  struct Bad {
    const char* text;
    const char* message;
  };
  // Some numbers fit 32 bits but would be misread when loaded. 0x20000000 looks like a primitive,
  // -1 is 0xFFFFFFFF and has both marker bits set, and 0x80000000 alone evaluates to kNoValue.
  const Bad bad[] = {
      {"(plus 2 3)", "unknown name 'plus'"},
      {"(add 2)", "'add' lacks operands"},
      {"(add 2 3 4)", "'add' has too many operands"},
      {"(add 2 3", "'add' has too many operands or no ')'"},
      {"0x80000000", "cannot be stored"},
      {"(sub 0 -1)", "cannot be stored"},
      {"0x20000000", "cannot be stored"},
      {"4294967296", "does not fit 32 bits"},
      {"(end)", "end operator"},
      {"2 3", "unexpected text"},
      {"(2 3)", "unknown name '2'"},
      {"abc", "neither a number"},
  };
  for (const Bad& b : bad) {
    // Starts with one code already present, so a partial append before the error would be noticed.
    std::vector<uint32_t> codes = {9};
    std::string error;
    EXPECT_FALSE(EncodeExpression(b.text, &codes, &error)) << b.text;
    EXPECT_NE(std::string::npos, error.find(b.message)) << b.text << ": " << error;
    EXPECT_EQ(std::vector<uint32_t>{9}, codes) << "nothing appended for " << b.text;
  }
  // A set is padded to 85 expressions with end codes; raw codes stand as given.
  FunctionSetWriter w;
  ASSERT_TRUE(w.Add("(add 2 3)"));
  // Raw codes do not count as an expression, even though they are written. The padded size is
  // therefore 4 codes for the add, 2 raw ones and 84 end codes: 90 codes, or 360 bytes.
  w.AddRaw({0x40000001, 2});
  EXPECT_EQ(1, w.expressions());
  EXPECT_EQ((4 + 2 + 84) * 4u, w.Bytes().size());
  EXPECT_EQ(6 * 4u, w.Bytes(false).size());
  // Codes are stored with the low byte first. The explicit length 4 is needed because the string
  // contains zero bytes.
  EXPECT_EQ(std::string("\x01\x00\x00\x40", 4), w.Bytes().substr(0, 4));
}

TEST_F(BattleAiFunctionSets, RoundTripOfWrittenExpressions) {
  struct Row {
    const char* text;
    int32_t value;
  };
  // With u0 at 1500 troops the third row gives 1500 - 1000 = 500. The fourth scales u1's 800 of
  // 1000 to 255: 800 * 255 / 1000 = 204.
  const Row rows[] = {{"(add 2 3)", 5},
                      {"", 0},
                      {"(if (gt (strength 0) 1000) (sub (strength 0) 1000) 0)", 500},
                      {"(scale255 (strength 1) (full-strength 1))", 204},
                      {"(novalue)", kNoValue},
                      {"(units-near 0 0 (map-units 40))", 1}};
  FunctionSetWriter w;
  for (const Row& r : rows) ASSERT_TRUE(w.Add(r.text)) << r.text;
  int result = 0;
  CBtlAlgoFunctionSet& set = Load(w.Bytes(), &result);
  ASSERT_EQ(1, result);
  for (size_t n = 0; n < std::size(rows); ++n) {
    EXPECT_EQ(rows[n].value, set.Evaluate(static_cast<int32_t>(n), &battle_.world)) << rows[n].text;
  }
  for (int32_t n = static_cast<int32_t>(std::size(rows)); n < kFunctionSetExpressions; ++n) {
    EXPECT_EQ(0, set.Evaluate(n, &battle_.world)) << "padding expression " << n;
  }
  // Valid indices run from 0 to 84. Outside them the answer is kNoValue, not the 0 of an empty
  // expression.
  EXPECT_EQ(kNoValue, set.Evaluate(85, &battle_.world));
  EXPECT_EQ(kNoValue, set.Evaluate(-1, &battle_.world));
  EXPECT_TRUE(log_.empty());
}

TEST_F(BattleAiFunctionSets, SampleSetsLoadWellFormedIntoOnePool) {
  // Collected across the sets but compared right after set 0, so that set alone must use as many
  // distinct operators and primitives as the tables list.
  std::set<uint32_t> operators, primitives;
  int32_t codes = 0;
  for (int s = 0; s < 3; ++s) {
    const std::string bytes = battle_tools::BuildSampleFunctionSet(s);
    ASSERT_FALSE(bytes.empty()) << "set " << s;
    ASSERT_EQ(0u, bytes.size() % 4);
    codes += static_cast<int32_t>(bytes.size() / 4);
    int result = 0;
    CBtlAlgoFunctionSet& set = Load(bytes, &result, s);
    ASSERT_EQ(1, result);
    for (int32_t n = 0; n < kFunctionSetExpressions; ++n) {
      const CBtlSymbolRoot* root = set.root(n);
      EXPECT_EQ(CBtlSymbolRoot::Form::kWellFormed, root->form) << "set " << s << " expression " << n;
      for (const CSymbolNode* p = root->next; p != nullptr; p = p->next) {
        if (IsOperatorCode(p->code)) operators.insert(SymbolIndex(p->code));
        if (IsPrimitiveCode(p->code)) primitives.insert(SymbolIndex(p->code));
      }
      // The value is ignored here; the call only makes each sample expression run through
      // evaluation.
      set.Evaluate(n, &battle_.world);
    }
    if (s == 0) {
      EXPECT_EQ(kSymbolOperators.size(), operators.size());
      EXPECT_EQ(kSymbolPrimitives.size(), primitives.size());
      EXPECT_EQ(5, set.Evaluate(0, &battle_.world));
      EXPECT_EQ(255, set.Evaluate(18, &battle_.world));
      EXPECT_EQ(1500, set.Evaluate(28, &battle_.world));
    }
    if (s == 2) {
      // At one code per expression there is room for nothing but the end codes, hence 0
      // everywhere.
      EXPECT_EQ(kFunctionSetExpressions * 4u, bytes.size());
      for (int32_t n = 0; n < kFunctionSetExpressions; ++n) EXPECT_EQ(0, set.Evaluate(n, &battle_.world));
    }
  }
  // Every code of the three resources, end codes included, took one node.
  EXPECT_EQ(codes, pool_.in_use);
  EXPECT_LT(codes, kSymbolPoolNodes);
  EXPECT_TRUE(log_.empty());
}

TEST_F(BattleAiFunctionSets, MalformedResourcesEndDefined) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int32_t> values;  // of expressions 0, 1, 2, ...
    const char* log;
  };
  // Eight codes, 32 bytes. Dropping the last byte leaves seven whole codes, so the second
  // expression loses its end code and gives kNoValue, although its operands 4 and 5 are complete.
  const std::string two = Bytes({0x40000001, 2, 3, kEndCode, 0x40000001, 4, 5, kEndCode});
  // An expression cut off midway becomes kNoValue, while those never reached stay empty and give
  // 0. The literal 0x80000000 still works as an operand, giving INT32_MIN + 1, but on its own
  // cannot be told from kNoValue.
  const Case cases[] = {
      {"truncated in an expression",
       Bytes({0x40000001, 2, 3, kEndCode, 0x40000001, 4}),
       {5, kNoValue, 0, 0},
       "ai: function set 0 truncated at expression 1\n"},
      {"truncated between expressions", two, {5, 9, 0}, "ai: function set 0 truncated at expression 2\n"},
      {"a code cut in its bytes",
       two.substr(0, two.size() - 1),
       {5, kNoValue, 0},
       "ai: function set 0 truncated at expression 1\n"},
      {"a literal 0x80000000",
       Bytes({0x40000001, 0x80000000, 1, kEndCode, 0x80000000, kEndCode}),
       {INT32_MIN + 1, kNoValue},
       ""},
      {"an operator lacking operands", Bytes({0x40000001, 2, kEndCode, 7, kEndCode}), {kNoValue, 7, 0}, ""},
      {"unknown codes", Bytes({0x40000016, kEndCode, 0x20000015, kEndCode}), {kNoValue, kNoValue}, ""},
      {"empty", std::string(), {0, 0}, "ai: function set 0 truncated at expression 0\n"},
  };
  for (const Case& c : cases) {
    // Cleared for each case because two of them expect the same line, and an earlier match would
    // hide a missing one.
    log_.clear();
    int result = 0;
    CBtlAlgoFunctionSet& set = Load(c.bytes, &result);
    EXPECT_EQ(1, result) << c.what;
    for (size_t n = 0; n < c.values.size(); ++n) {
      EXPECT_EQ(c.values[n], set.Evaluate(static_cast<int32_t>(n), &battle_.world)) << c.what << " #" << n;
    }
    const std::string expected = c.log;
    // An empty expected text means the log is not checked, not that it must be silent: those short
    // resources also end before expression 85.
    bool found = expected.empty();
    for (const std::string& line : log_) found = found || line == expected;
    EXPECT_TRUE(found) << c.what;
  }
  // A deep chain: ill-formed without recursing through it.
  std::vector<uint32_t> deep(6000, 0x4000000A);
  deep.push_back(0);
  deep.push_back(kEndCode);
  deep.push_back(3);
  deep.push_back(kEndCode);
  int result = 0;
  CBtlAlgoFunctionSet& set = Load(Bytes(deep), &result);
  EXPECT_EQ(1, result);
  EXPECT_EQ(kNoValue, set.Evaluate(0, &battle_.world));
  // The expression after the broken chain still loads, so the reader picks up again behind its end
  // code.
  EXPECT_EQ(3, set.Evaluate(1, &battle_.world));
}

TEST_F(BattleAiFunctionSets, AnExhaustedPoolFailsThatSetOnly) {
  // Set 0 fits; set 1 needs more than is left; set 2 (a missing resource)
  // still loads its empty expressions.
  std::vector<uint32_t> big(5000, 0x4000000A);
  big.push_back(0);
  big.push_back(kEndCode);
  int r0 = 0, r1 = 0;
  CBtlAlgoFunctionSet& first = Load(Bytes({0x40000001, 2, 3, kEndCode}), &r0, 0);
  const int32_t used = pool_.in_use;
  // Only the four codes present took nodes; the 84 expressions without codes took none.
  EXPECT_EQ(4, used);
  // The first big set takes 5002 nodes and still fits. The second, of the same size, does not.
  Load(Bytes(big), &r1, 1);
  EXPECT_EQ(1, r0);
  EXPECT_EQ(1, r1);
  int r2 = 0;
  CBtlAlgoFunctionSet& overflow = Load(Bytes(big), &r2, 1);
  EXPECT_EQ(0, r2);
  // The failed set keeps the nodes it had already taken, so the pool stays full afterwards.
  EXPECT_EQ(kSymbolPoolNodes, pool_.in_use);
  EXPECT_EQ("ai: symbol pool full\n", log_.back());
  EXPECT_EQ(5, first.Evaluate(0, &battle_.world));
  int32_t cut = 0;
  for (int32_t n = 0; n < kFunctionSetExpressions; ++n) {
    if (overflow.root(n)->form == CBtlSymbolRoot::Form::kIllFormed) ++cut;
  }
  // At most the one expression being read when the nodes ran out may be marked ill-formed.
  EXPECT_LE(cut, 1);
  CBtlAlgoFunctionSet missing(2);
  // Succeeds with a full pool because a resource without codes needs no nodes.
  EXPECT_EQ(1, missing.LoadBytes(arena_.allocator(), &pool_, nullptr, 0));
  EXPECT_EQ(0, missing.Evaluate(84, &battle_.world));
}

TEST_F(BattleAiFunctionSets, ManagerLoadsResources35To37) {
  FunctionSetWriter w;
  ASSERT_TRUE(w.Add("(mul 6 7)"));
  ReleaseResourceArchivesForTesting();
  WriteArchives({{35, battle_tools::BuildSampleFunctionSet(0)}, {36, w.Bytes()}});  // 37 missing
  ASSERT_EQ(1, OpenResourceArchives());
  CBtlAlgoFunctionSetManager manager;
  // A null allocator is refused before any node is taken, or the exact count below would be off.
  EXPECT_EQ(0, manager.Load(nullptr, &pool_));
  EXPECT_EQ(1, manager.Load(arena_.allocator(), &pool_));
  ASSERT_NE(nullptr, manager.GetSet(0));
  ASSERT_NE(nullptr, manager.GetSet(2));
  EXPECT_EQ(nullptr, manager.GetSet(3));
  EXPECT_EQ(nullptr, manager.GetSet(-1));
  // The world may be null here because these expressions ask nothing of it.
  EXPECT_EQ(5, manager.GetSet(0)->Evaluate(0, nullptr));
  EXPECT_EQ(42, manager.GetSet(1)->Evaluate(0, nullptr));
  EXPECT_EQ(0, manager.GetSet(2)->Evaluate(0, nullptr));
  // Set 1 adds 4 codes for (mul 6 7) and 84 padding end codes, each taking a node; the missing
  // resource adds none.
  EXPECT_EQ(static_cast<int32_t>(battle_tools::BuildSampleFunctionSet(0).size() / 4 + 4 + 84), pool_.in_use);
  bool missing_logged = false;
  // The archive may list the absent id as an empty resource.
  for (const std::string& line : log_) {
    missing_logged = missing_logged || line == "ai: function set 2: resource 37 missing\n" ||
                     line == "ai: function set 2 truncated at expression 0\n";
  }
  EXPECT_TRUE(missing_logged) << ::testing::PrintToString(log_);
}

TEST_F(BattleAiFunctionSets, FailedAllocationsAreLoggedAndSafe) {
  // An allocator that refuses everything: no pool, no sets, no crash.
  hvgl::CMemoryAllocator refusing;
  SymbolPool pool;
  EXPECT_EQ(0, CreateSymbolPool(&pool, &refusing));
  CBtlAlgoFunctionSetManager manager;
  // Load reports 1 even though no set could be allocated, so a caller has to check GetSet for
  // null.
  EXPECT_EQ(1, manager.Load(&refusing, &pool));
  EXPECT_EQ(nullptr, manager.GetSet(0));
  CBtlAlgoFunctionSet set(1);
  EXPECT_EQ(0, set.LoadBytes(&refusing, &pool, nullptr, 0));
  // Without roots every index gives kNoValue, unlike the case below, where roots exist and the
  // unread expression gives 0 instead of 7.
  EXPECT_EQ(kNoValue, set.Evaluate(0, nullptr));
  // Roots but no pool: the set stays empty.
  const std::string bytes = Bytes({7, kEndCode});
  EXPECT_EQ(0, set.LoadBytes(arena_.allocator(), &pool, Data(bytes), bytes.size()));
  EXPECT_EQ(0, set.Evaluate(0, nullptr));
}

}  // namespace
}  // namespace battle::ai
