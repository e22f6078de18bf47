// The kernel table's census: occupancy and member counts from the index
// rules, the member tables against the rules, the registry's refusals, and
// the program's table with its fallbacks.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/kernels/families.h"
#include "graphics/kernels/portable_unscaled/portable_unscaled.h"
#include "graphics/kernels/registry.h"
#include "graphics/surface/kernel_table.h"
#include "tests/graphics/kernels/portable_bilinear_members.h"
#include "tests/graphics/kernels/portable_nearest_members.h"
#include "tests/graphics/kernels/portable_unscaled_members.h"
#include "tests/graphics/kernels/sse2_scaled_members.h"
#include "tests/graphics/kernels/sse2_unscaled_blend_members.h"
#include "tests/graphics/kernels/sse2_unscaled_opaque_members.h"

namespace {

using graphics_test::DepthState;
using graphics_test::MemberRow;

// FullRegistry registers by walking this list, so a family left out here would leave the expected
// total of 1190 members short.
constexpr KernelFamily kFamilies[] = {KernelFamily::kPortableUnscaled,  KernelFamily::kSse2UnscaledOpaque,
                                      KernelFamily::kSse2UnscaledBlend, KernelFamily::kPortableBilinear,
                                      KernelFamily::kPortableNearest,   KernelFamily::kSse2Scaled};

// An entry is a table index the family owns; a member is a distinct routine, named by its
// canonical index. Several indices can lead to one member, so the sums over the six rows below
// differ: 1920 entries, but 1190 members.
struct FamilyShape {
  KernelFamily family;
  int entries;
  int members;
};

// The table's shape family by family.
constexpr FamilyShape kShapes[] = {
    {KernelFamily::kPortableUnscaled, 512, 252},  {KernelFamily::kSse2UnscaledOpaque, 96, 42},
    {KernelFamily::kSse2UnscaledBlend, 160, 140}, {KernelFamily::kPortableBilinear, 320, 196},
    {KernelFamily::kPortableNearest, 320, 196},   {KernelFamily::kSse2Scaled, 512, 364},
};

// No test here calls it; the registry and the table only need a non-null address to tell a filled
// entry from an empty one.
void Stub(COrvexSurface&) {}

// Every canonical member of every family as one stub.
KernelRegistry FullRegistry() {
  KernelRegistry r;
  for (KernelFamily f : kFamilies) {
    std::vector<KernelMember> members;
    for (uint32_t i = 0; i < kKernelTableSize; ++i) {
      // A canonical index names a member, and OwnerOf picks the single family that may register
      // it, so each member enters the registry under one family only.
      if (IsCanonical(i) && OwnerOf(i) == f) members.push_back({static_cast<uint16_t>(i), &Stub});
    }
    r.Register(f, members);
  }
  return r;
}

int CountNonNull(const KernelTableData& t) {
  int n = 0;
  for (const KernelEntry& e : t.entries) n += e.fn != nullptr ? 1 : 0;
  return n;
}

// Distinct (family, member) pairs a table reaches: identical code may share
// one address, so addresses are not counted.
std::set<std::pair<KernelFamily, uint16_t>> DistinctMembers(const KernelTableData& t) {
  // A fallback entry carries the family and member of the portable routine it borrows, so it adds
  // no pair of its own.
  std::set<std::pair<KernelFamily, uint16_t>> s;
  for (const KernelEntry& e : t.entries) {
    if (e.fn != nullptr) s.insert({e.family, e.member});
  }
  return s;
}

TEST(BlitCensus, IndexRulesGiveTheTableShape) {
  int occupied = 0;
  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    // The low four bits hold the operator and the bits from 10 up the geometry, which leaves 64
    // combinations of bits 4 to 9. Geometry 0 fills 12 operators, 12 * 64 = 768 entries; the other
    // two geometries lose operators 5, 9 and 11 and fill 9 * 64 = 576 each. Together that is 1920
    // of 3072.
    const uint32_t op = i & 15;
    const uint32_t geometry = i >> 10;
    const bool expected = op < 12 && !(geometry != 0 && (op == 5 || op == 9 || op == 11));
    EXPECT_EQ(Occupied(i), expected) << std::hex << i;
    occupied += Occupied(i) ? 1 : 0;
  }
  EXPECT_EQ(occupied, 1920);
  EXPECT_EQ(static_cast<int>(kKernelTableSize) - occupied, 1152);
  // The first index past the end must count as unoccupied, so the rule also has to hold for
  // indices outside the table.
  EXPECT_FALSE(Occupied(kKernelTableSize));

  int members = 0;
  for (const FamilyShape& s : kShapes) {
    EXPECT_EQ(FamilyEntryCount(s.family), s.entries) << KernelFamilyName(s.family);
    EXPECT_EQ(FamilyMemberCount(s.family), s.members) << KernelFamilyName(s.family);
    members += FamilyMemberCount(s.family);
    std::printf("rules: %-20s %3d entries, %3d members\n", KernelFamilyName(s.family), FamilyEntryCount(s.family),
                FamilyMemberCount(s.family));
  }
  EXPECT_EQ(members, 1190);
  std::printf("rules: %d non-null and %d null entries, %d members\n", occupied,
              static_cast<int>(kKernelTableSize) - occupied, members);
}

struct MemberTable {
  KernelFamily family;
  std::span<const MemberRow> rows;
  size_t members;
  size_t entries;
};

const MemberTable kMemberTables[] = {
    {KernelFamily::kPortableUnscaled, graphics_test::kPortableUnscaledMembers, 252, 512},
    {KernelFamily::kPortableBilinear, graphics_test::kPortableBilinearMembers, 196, 320},
    {KernelFamily::kPortableNearest, graphics_test::kPortableNearestMembers, 196, 320},
    {KernelFamily::kSse2UnscaledOpaque, graphics_test::kSse2UnscaledOpaqueMembers, 42, 96},
    {KernelFamily::kSse2UnscaledBlend, graphics_test::kSse2UnscaledBlendMembers, 140, 160},
    {KernelFamily::kSse2Scaled, graphics_test::kSse2ScaledMembers, 364, 512},
};

TEST(BlitCensus, MemberTablesMatchTheIndexRules) {
  for (const MemberTable& table : kMemberTables) {
    SCOPED_TRACE(KernelFamilyName(table.family));
    std::set<uint32_t> listed;
    std::set<uint32_t> members;
    std::map<std::tuple<int, int, int>, int> group_sizes;  // (geometry, group, handling) -> members
    for (const MemberRow& row : table.rows) {
      // The single depth state is split into the three flags of the key; kTestConst, for example,
      // gives test and constant without write. A state named in none of the three lists leaves the
      // flags clear.
      const bool test = row.depth == DepthState::kTest || row.depth == DepthState::kTestWrite ||
                        row.depth == DepthState::kTestConst || row.depth == DepthState::kTestWriteConst;
      const bool write = row.depth == DepthState::kWrite || row.depth == DepthState::kTestWrite ||
                         row.depth == DepthState::kWriteConst || row.depth == DepthState::kTestWriteConst;
      const bool constant = row.depth == DepthState::kTestConst || row.depth == DepthState::kWriteConst ||
                            row.depth == DepthState::kTestWriteConst;
      KernelKey key;
      key.group = row.group;
      key.handling = row.handling;
      key.opacity = row.opacity;
      key.tint = row.tint;
      key.test = test;
      key.write = write;
      key.constant = constant;
      key.sse2 = row.sse2;
      key.geometry = row.geometry;
      SCOPED_TRACE(testing::Message() << "member 0x" << std::hex << row.member);
      EXPECT_EQ(key.Encode(), row.member);
      EXPECT_TRUE(IsCanonical(row.member));
      EXPECT_EQ(OwnerOf(row.member), table.family);
      EXPECT_TRUE(members.insert(row.member).second) << "listed twice";
      ++group_sizes[{row.geometry, row.group, row.handling}];
      // Only the first count values of indices are read. Each must resolve to this row's member,
      // and listed catches an index claimed twice, within a row or by two rows.
      for (int k = 0; k < row.count; ++k) {
        const uint16_t index = row.indices[static_cast<size_t>(k)];
        EXPECT_EQ(MemberOf(index), row.member) << "index 0x" << std::hex << index;
        EXPECT_EQ(OwnerOf(index), table.family) << "index 0x" << std::hex << index;
        EXPECT_TRUE(listed.insert(index).second) << "index 0x" << std::hex << index << " listed twice";
      }
    }
    EXPECT_EQ(members.size(), table.members);
    EXPECT_EQ(listed.size(), table.entries);
    // Every entry the rules give the family is listed.
    for (uint32_t i = 0; i < kKernelTableSize; ++i) {
      // Works the other way round from the rows: an index the rules assign to the family but no
      // row mentions fails here. It also relies on OwnerOf giving an unoccupied index none of the
      // listed families.
      if (OwnerOf(i) == table.family) {
        EXPECT_EQ(listed.count(i), 1u) << std::hex << i;
      }
    }
    // Opaque copy and alpha test ignore the opacity: 14 members each; the
    // blends have 28 (per geometry).
    for (const auto& [key, n] : group_sizes) {
      // The three depth flags allow eight combinations, and constant without test or write is not
      // canonical, which leaves seven. With the tint that makes 14 members, and with the opacity
      // as well 28.
      const auto [geometry, group, handling] = key;
      EXPECT_EQ(n, handling < kAlphaBlend ? 14 : 28)
          << "geometry " << geometry << " group " << group << " handling " << handling;
    }
  }
}

TEST(BlitCensus, ProgramTable) {
  const KernelTableData& t = KernelTable();
  EXPECT_EQ(t.registration_errors, 0);
  EXPECT_EQ(t.registered[static_cast<size_t>(KernelFamily::kPortableUnscaled)], 252);
  EXPECT_EQ(t.registered[static_cast<size_t>(KernelFamily::kPortableBilinear)], 196);
  EXPECT_EQ(t.registered[static_cast<size_t>(KernelFamily::kPortableNearest)], 196);
  EXPECT_EQ(t.registered[static_cast<size_t>(KernelFamily::kSse2UnscaledOpaque)], 42);
  EXPECT_EQ(t.registered[static_cast<size_t>(KernelFamily::kSse2UnscaledBlend)], 140);
#if defined(__SSE2__)
  EXPECT_EQ(t.registered[static_cast<size_t>(KernelFamily::kSse2Scaled)], 364);
#endif

  // The registered members of the listed families are exactly the listed ones.
  for (const MemberTable& table : kMemberTables) {
    if (t.registered[static_cast<size_t>(table.family)] == 0) continue;  // a family built without SSE2
    std::set<uint16_t> listed, registered;
    for (const MemberRow& row : table.rows) listed.insert(row.member);
    for (const KernelEntry& e : t.entries) {
      // Fallback entries are filed under the portable family, so an SSE2 family collects only what
      // it registered itself.
      if (e.fn != nullptr && e.family == table.family) registered.insert(e.member);
    }
    EXPECT_EQ(registered, listed) << KernelFamilyName(table.family);
  }

  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    const KernelEntry& e = t.entries[i];
    SCOPED_TRACE(testing::Message() << "index 0x" << std::hex << i);
    if (!Occupied(i)) {
      EXPECT_EQ(e.fn, nullptr);
      continue;
    }
    const KernelFamily owner = OwnerOf(i);
    const bool owner_registered = t.registered[static_cast<size_t>(owner)] != 0;
    // Only an SSE2 family can be replaced when absent, because a portable member exists for the
    // same operation; an index owned by an absent portable family stays empty.
    const bool sse2_owner = owner == KernelFamily::kSse2UnscaledOpaque || owner == KernelFamily::kSse2UnscaledBlend ||
                            owner == KernelFamily::kSse2Scaled;
    if (owner_registered) {
      // A family registers all its members or none.
      EXPECT_NE(e.fn, nullptr);
      EXPECT_EQ(e.family, owner);
      EXPECT_EQ(e.member, MemberOf(i));
      EXPECT_FALSE(e.fallback);
      if (sse2_owner) {
        // Clearing the SSE2 bit gives the portable counterpart, for example 0x202 becomes 0x002.
        // Equal pointers would mean that the SSE2 entry runs the portable routine.
        EXPECT_NE(e.fn, t.entries[i & ~kIndexSse2].fn);
      }
    } else if (sse2_owner) {
      // Operators 0, 2, 4, 6, 8 and 10 with bit 9 run their portable member.
      const uint32_t portable = PortableFallbackOf(i);
      EXPECT_TRUE(e.fallback);
      EXPECT_EQ(e.family, OwnerOf(portable));
      EXPECT_EQ(e.member, portable);
      EXPECT_EQ(e.fn, t.entries[portable].fn);
      EXPECT_NE(e.fn, nullptr);
    } else {
      EXPECT_EQ(e.fn, nullptr);
    }
  }
  EXPECT_EQ(CountNonNull(t), 1920);
  int registered_members = 0;
  for (int n : t.registered) registered_members += n;
  // Equal counts mean that each registered member is reached through at least one entry and that
  // fallbacks bring in none that was not registered.
  EXPECT_EQ(static_cast<int>(DistinctMembers(t).size()), registered_members);
  int fallbacks = 0;
  for (const KernelEntry& e : t.entries) fallbacks += e.fallback ? 1 : 0;
#if defined(__SSE2__)
  // Every family is built in: every occupied entry holds its owner's member.
  EXPECT_EQ(registered_members, 1190);
  EXPECT_EQ(fallbacks, 0);
#endif

  std::printf("program table: %d non-null, %d null entries\n", CountNonNull(t),
              static_cast<int>(kKernelTableSize) - CountNonNull(t));
  std::printf("program table: %d members registered, %d distinct, %d fallback entries\n", registered_members,
              static_cast<int>(DistinctMembers(t).size()), fallbacks);
  for (const FamilyShape& s : kShapes) {
    const int registered = t.registered[static_cast<size_t>(s.family)];
    int fallback = 0, empty = 0;
    for (uint32_t i = 0; i < kKernelTableSize; ++i) {
      // Goes by owner and not by e.family, because a fallback entry names the portable family and
      // would be counted there.
      if (OwnerOf(i) != s.family) continue;
      fallback += t.entries[i].fallback ? 1 : 0;
      empty += t.entries[i].fn == nullptr ? 1 : 0;
    }
    std::printf("%s: %d/%d registered, %d entries", KernelFamilyName(s.family), registered, s.members, s.entries);
    if (registered < s.members) std::printf(" (missing: %d use portable members, %d draw nothing)", fallback, empty);
    std::printf("\n");
  }
}

TEST(BlitCensus, EveryFamilyPresent) {
  // Stubs fill every member, so the full shape is checked on builds without SSE2 too.
  const KernelRegistry r = FullRegistry();
  EXPECT_EQ(r.TotalRegistered(), 1190);
  EXPECT_EQ(r.ErrorCount(), 0);
  std::vector<std::string> lines;
  const KernelTableData t = BuildKernelTable(r, [&](const char* text) { lines.emplace_back(text); });
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(CountNonNull(t), 1920);
  const auto distinct = DistinctMembers(t);
  EXPECT_EQ(distinct.size(), 1190u);
  for (const FamilyShape& s : kShapes) {
    int entries = 0, members = 0;
    for (const KernelEntry& e : t.entries) entries += (e.fn != nullptr && e.family == s.family) ? 1 : 0;
    for (const auto& [family, member] : distinct) members += family == s.family ? 1 : 0;
    EXPECT_EQ(entries, s.entries) << KernelFamilyName(s.family);
    EXPECT_EQ(members, s.members) << KernelFamilyName(s.family);
  }
  for (const KernelEntry& e : t.entries) EXPECT_FALSE(e.fallback);
}

// Ten members of the SSE2 blend family that count their calls.
std::array<int, 10> g_stub_calls{};
// A plain function pointer carries no state, so the counter's number is a template argument and
// each N gets a function of its own.
template <int N>
void CountingStub(COrvexSurface&) {
  ++g_stub_calls[N];
}

template <size_t... N>
std::array<BlitKernel, 10> CountingStubs(std::index_sequence<N...>) {
  // The pack expands to one address per index. The sequence must have exactly ten: more would not
  // compile, and fewer would leave null entries at the end.
  return {&CountingStub<static_cast<int>(N)>...};
}

TEST(BlitCensus, PartialSse2FamilyTakesOnlyItsEntries) {
  KernelRegistry r;
  // The portable family has to be registered, otherwise the 130 absent blend members would have
  // nothing to fall back on.
  RegisterPortableUnscaled(r);
  std::vector<uint32_t> blend_members;
  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    if (IsCanonical(i) && OwnerOf(i) == KernelFamily::kSse2UnscaledBlend) blend_members.push_back(i);
  }
  ASSERT_EQ(blend_members.size(), 140u);
  const auto stubs = CountingStubs(std::make_index_sequence<10>{});
  std::vector<KernelMember> part;
  // Takes every eighth member, list positions 0 to 72 of 140, so the ten are spread out instead of
  // forming one run.
  for (size_t k = 0; k < 10; ++k) part.push_back({static_cast<uint16_t>(blend_members[k * 8]), stubs[k]});
  EXPECT_EQ(r.Register(KernelFamily::kSse2UnscaledBlend, part), 10);

  std::vector<std::string> lines;
  const KernelTableData t = BuildKernelTable(r, [&](const char* text) { lines.emplace_back(text); });
  int mentions = 0;
  for (const std::string& line : lines) {
    // 140 - 10 = 130. Families that were not registered can add lines of their own, so only this
    // text is counted, and it must occur once.
    if (line.find("SSE2 unscaled blend: 130 of 140 members missing") != std::string::npos) ++mentions;
  }
  EXPECT_EQ(mentions, 1);

  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    if (OwnerOf(i) != KernelFamily::kSse2UnscaledBlend) continue;
    const KernelEntry& e = t.entries[i];
    SCOPED_TRACE(testing::Message() << "index 0x" << std::hex << i);
    size_t stub = 10;
    for (size_t k = 0; k < 10; ++k) {
      // Compares with MemberOf(i), so an alias finds the same stub as its canonical index. The
      // value 10 stays as the mark for a member left out.
      if (part[k].index == MemberOf(i)) stub = k;
    }
    if (stub == 10) {
      EXPECT_TRUE(e.fallback);
      EXPECT_EQ(e.family, KernelFamily::kPortableUnscaled);
      continue;
    }
    EXPECT_FALSE(e.fallback);
    EXPECT_EQ(e.family, KernelFamily::kSse2UnscaledBlend);
    // The counters are never reset and aliases call the same stub again, so the check uses the
    // difference around a single call.
    const std::array<int, 10> before = g_stub_calls;
    COrvexSurface unused;
    e.fn(unused);
    for (size_t k = 0; k < 10; ++k) EXPECT_EQ(g_stub_calls[k] - before[k], k == stub ? 1 : 0);
  }
}

TEST(BlitCensus, RegistryRefusesBadMembers) {
  struct Case {
    const char* what;
    KernelFamily family;
    uint16_t index;
    BlitKernel fn;
    // Text that the error message must contain; it tells the refusals apart, since Register
    // returns 0 for each of them.
    const char* reason;
  };
  // A canonical index carries no bit that makes no difference: 0x010 sets opacity on a copy that
  // ignores it, and 0x102 sets constant without a depth test or write. 0x405 is operator 5 with
  // geometry 1, an unoccupied index, and 0xC00 is 3072, one past the last entry.
  const Case cases[] = {
      {"opacity bit on an opaque copy", KernelFamily::kPortableUnscaled, 0x010, &Stub, "not a canonical"},
      {"constant bit without test or write", KernelFamily::kPortableUnscaled, 0x102, &Stub, "not a canonical"},
      {"SSE2 bit on alpha test", KernelFamily::kSse2UnscaledOpaque, 0x201, &Stub, "not a canonical"},
      {"operator 12", KernelFamily::kPortableUnscaled, 0x00C, &Stub, "not a canonical"},
      {"scaled alpha-test add", KernelFamily::kPortableBilinear, 0x405, &Stub, "not a canonical"},
      {"beyond the table", KernelFamily::kSse2Scaled, 0xC00, &Stub, "not a canonical"},
      {"SSE2 blend member under the portable family", KernelFamily::kPortableUnscaled, 0x202, &Stub, "another family"},
      {"portable member under an SSE2 family", KernelFamily::kSse2UnscaledBlend, 0x002, &Stub, "another family"},
      {"null routine", KernelFamily::kPortableUnscaled, 0x002, nullptr, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh registry for each case, so the single error and the zero total belong to that case.
    KernelRegistry r;
    const KernelMember m{c.index, c.fn};
    EXPECT_EQ(r.Register(c.family, {&m, 1}), 0);
    ASSERT_EQ(r.ErrorCount(), 1);
    EXPECT_NE(r.Errors()[0].find(c.reason), std::string::npos) << r.Errors()[0];
    EXPECT_EQ(r.TotalRegistered(), 0);
  }

  KernelRegistry r;
  const KernelMember m{0x002, &Stub};
  EXPECT_EQ(r.Register(KernelFamily::kPortableUnscaled, {&m, 1}), 1);
  // The second attempt is refused and the first stays in force: the count remains 1 and Find still
  // returns the stub.
  EXPECT_EQ(r.Register(KernelFamily::kPortableUnscaled, {&m, 1}), 0);
  ASSERT_EQ(r.ErrorCount(), 1);
  EXPECT_NE(r.Errors()[0].find("already registered"), std::string::npos);
  EXPECT_EQ(r.RegisteredCount(KernelFamily::kPortableUnscaled), 1);
  EXPECT_EQ(r.Find(KernelFamily::kPortableUnscaled, 0x002), &Stub);
  // Aliases are not looked up: only canonical indices name members.
  EXPECT_EQ(r.Find(KernelFamily::kPortableUnscaled, 0x102), nullptr);

  // Refusals reach the log when the table is built.
  std::vector<std::string> lines;
  BuildKernelTable(r, [&](const char* text) { lines.emplace_back(text); });
  int refusals = 0;
  // The registry also lacks most members, and lines about that may be logged too. Only lines with
  // "refused" count, and the one repeated registration makes one.
  for (const std::string& line : lines) refusals += line.find("refused") != std::string::npos ? 1 : 0;
  EXPECT_EQ(refusals, 1);
}

// With every family built in, nothing is missing and building the table
// logs nothing. (A missing family's single line is covered by
// PartialSse2FamilyTakesOnlyItsEntries.)
TEST(BlitCensus, MissingFamiliesAreLoggedOncePerFamily) {
  KernelRegistry r;
  RegisterAllFamilies(r);
#if defined(__SSE2__)
  EXPECT_EQ(r.TotalRegistered(), 1190);
  EXPECT_EQ(r.ErrorCount(), 0);
  std::vector<std::string> lines;
  const KernelTableData t = BuildKernelTable(r, [&](const char* text) { lines.emplace_back(text); });
  // Reports each unexpected line as its own failure, so its text shows up in the test output; the
  // emptiness check alone would not show it.
  for (const std::string& line : lines) ADD_FAILURE() << line;
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(DistinctMembers(t).size(), 1190u);
#else
  // 252 unscaled members plus 196 bilinear and 196 nearest ones, the portable families: 644.
  EXPECT_EQ(r.TotalRegistered(), 252 + 392);
#endif
}

}  // namespace
