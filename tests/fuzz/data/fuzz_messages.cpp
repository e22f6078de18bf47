// Message loader, interpreter, line wrapping, collation and the message
// compiler on arbitrary bytes. The first byte picks the mode:
//   0  a message file image (Lw2), loaded beside a valid file
//   1  an unpacked message file attached directly
//   2  a text to wrap (capacity from the next byte) and to collate
//   3  message source for the compiler
// Modes 0 and 1 run every message with fixture records bound (officers,
// forces, an army with its units, a secret plan, a technology, an item),
// numbers and strings set, the program's column tables as field tables and
// the biography hook connected to the manager of the run.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/record_fields.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_text.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/lw2_file.h"
#include "foundation/sjis_string.h"
#include "platform/locale_compare.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/gamedata/record_builders.h"
#include "tools/msgc/msgc.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/officer_columns.h"

namespace {

// Message sources are UTF-8 text.
inline const char* Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A valid file 0 whose messages call into the fuzzed file 1 and back.
const std::string kValidSource =
    std::string(
        "@0\nA{call 5000}B{= num0 + num1}{= str0}\n"
        "@1\n{if num0 > 2}x{$}y{$}{select num1}p{$}q{$}\n"
        "@2\n{call 5001}{call 5002}{jump 5003}\n") +
    Utf8(u8"@3\nｶﾞｷﾞ{kata}ﾊﾟ\n") +
    // Fields of every kind, the biography row (a nested request) and
    // predicates over the fixture's family.
    "@4\n{= person0.0}{= person8.68}{= person7.68}{= army0.0}{= army1.1}{= plan0.0}{= tech0.0}"
    "{= person1.x(num0)}{= person2.x(num8)}{call 5004}"
    "{if pred6(person0, person2) && pred22(person3, person0) || pred10(person5, person6)}a{$}b{$}\n"
    "@15000\n{= person0.0}{call 5005}\n"
    "@15837\n{= num0}{= person0.68}\n";

std::map<int, std::string> CompileOrDie(const std::string& source) {
  const msgc::CompileOutput out = msgc::Compile({{"fixture.msg", source}});
  if (!out.ok) std::abort();
  return out.files;
}

struct Pool {
  Pool() : bytes(new unsigned char[kSize + 64]) {
    auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(bytes.get()) + 63) & ~uintptr_t{63});
    g_memory_pool15.Initialize(aligned, kSize, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                               kMemoryPoolBucketCount);
  }
  static constexpr int kSize = kMemoryPoolSizes[14];
  std::unique_ptr<unsigned char[]> bytes;
};

void CheckText(const char* text) {
  const size_t n = std::strlen(text);
  if (n > 2046) std::abort();
  // No lead byte without its trail byte at the end.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < n) i += IsSjisLeadByte(p[i]) ? 2 : 1;
  if (i != n) std::abort();
}

// The records every fuzzed message may print: officers of three
// generations, sworn brothers, likes and dislikes, an edited officer and
// ids from the upper biography ranges; two forces; an army with two units;
// a secret plan; a technology; an item; a city and a district.
struct Fixture {
  Fixture() {
    using namespace gamedata_tools;
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    gamedata::header::StartYear::Set(g_game_data.header(), 300);
    auto officer = [](int id, const char* family, const char* given) {
      return PersonBuilder::Blank(id)
          .FamilyName(family)
          .GivenName(given)
          .Reading("\x82\xA0\x82\xA2")
          .BirthYear(250 + id % 40)
          .BaseLeadership(40 + id % 50)
          .BaseWar(30 + id % 60)
          .BaseIntelligence(50)
          .BasePolitics(60)
          .Rank(id % 80)
          .Status(3)
          .Affinity(id * 37 % 150)
          .Lineage(id)
          .District(0)
          .Location(0)
          .Tactic(id % 69)
          .Heika(id % 5)
          .SkillFlag(id % 20, 1)
          .SpeechTone(id % 17);
    };
    Put(g_game_data.m_person, 0, officer(0, "\x90\xC2", "\x88\xEA").Spouse(0, 1).Liked(0, 5).Disliked(0, 6).Rank(0));
    Put(g_game_data.m_person, 1, officer(1, "\x90\xC2", "\x89\xD4").Sex(1).Spouse(0, 0));
    Put(g_game_data.m_person, 2, officer(2, "\x90\xC2", "\x93\xF1").Father(0).Mother(1));
    Put(g_game_data.m_person, 3, officer(3, "\x90\xC2", "\x8E\x4F").Father(2));
    Put(g_game_data.m_person, 4, officer(4, "\x90\xC2", "\x8E\x6C").Father(0).Mother(1).Injury(1));
    Put(g_game_data.m_person, 5, officer(5, "\x90\xD4", "\x8C\xDC").SwornGroup(5).District(1));
    Put(g_game_data.m_person, 6, officer(6, "\x90\xD4", "\x98\x5A").SwornGroup(5).Status(6).District(-1));
    Put(g_game_data.m_person, 950, officer(950, "\x89\xA9", "\x8E\xB5"));
    Put(g_game_data.m_person, 1005, officer(1005, "\x94\x92", "\x94\xAA"));
    Put(g_game_data.m_person, 1300, officer(1300, "\x8D\x95", "\x8B\xE3").Status(6));
    Put(g_game_data.m_person_biography, 5, BiographyBuilder().Body("\x93\x60\x8B\x4C"));
    Put(g_game_data.m_force, 0, ForceBuilder().OwnIndex(0).Ruler(0).PlayerFlag(1).Relation(1, 40).SecretPlan(0, 0));
    Put(g_game_data.m_force, 1, ForceBuilder().OwnIndex(1).Ruler(5).Kind(3).Relation(0, 60));
    Put(g_game_data.m_district, 0, DistrictBuilder().Id(0).Force(0).Leader(0));
    Put(g_game_data.m_district, 1, DistrictBuilder().Id(1).Force(1).Leader(5));
    Put(g_game_data.m_city, 0, CityBuilder().Id(0).Name("City").District(0).Governor(2));
    Put(g_game_data.m_gunzei, 0, GunzeiBuilder::Blank().Commander(0).Unit(0, 0).Unit(1, 1).District(0).City(0));
    Put(g_game_data.m_butai, 0, ButaiBuilder().Branch(1).Troops(3000));
    Put(g_game_data.m_butai, 1, ButaiBuilder().Branch(4).Troops(500));
    Put(g_game_data.m_item, 0,
        ItemBuilder::Blank().Name("\x93\x81").BonusAbility(1).Bonus(5).GrantedSkill(22).Owner(0));
    g_game_data.m_hisaku.set_count(2);
    Put(g_game_data.m_hisaku, 0,
        HisakuBuilder().Id(0).Name("\x94\xE9").Reading("\x82\xD0").Cost(30).RequiredSkill(0, 18).PlanNumber(12));
    Put(g_game_data.m_hisaku, 1,
        HisakuBuilder().Id(1).Name("\x8D\xF4").Reading("\x82\xB3").Value(500000).PlanNumber(20));
    Put(g_game_data.m_technology, 0, TechnologyBuilder().Name("\x8B\x5A\x8F\x70").DevelopmentMonths(6));
    g_game_data.LinkAll();
  }
  template <class Table>
  static void Put(Table& table, int index, const gamedata_tools::RecordBuilder& record) {
    if (!record.ok() || record.size() != static_cast<size_t>(Table::kRecordBytes)) {
      std::fprintf(stderr, "fixture record refused: %s\n", record.error().c_str());
      std::abort();
    }
    std::memcpy(table.Record(index), record.bytes().data(), record.size());
  }

  // Every slot of every kind bound, numbers and strings set.
  void Bind(MessageRequest* request, int local) const {
    for (int s = 0; s < kMessageArgSlots; ++s) {
      const int officer = s < 7 ? s : (s == 7 ? 950 : 1005);
      BindMessageObjectArg(request, s, GetPerson(s == 8 && local % 2 ? 1300 : officer));
      BindMessageObjectArg(request, s, GetForce(s % 2));
      BindMessageObjectArg(request, s, GetDistrict(s % 2));
      BindMessageObjectArg(request, s, GetCity(0));
      BindMessageObjectArg(request, s, GetGunzei(s % 2));  // army 1 is empty
      BindMessageObjectArg(request, s, GetButai(s % 3));
      BindMessageObjectArg(request, s, GetHisaku(s % 2));
      BindMessageObjectArg(request, s, GetTechnology(s % 2));
      BindMessageObjectArg(request, s, GetItem(s % 2));
    }
    const int32_t numbers[kMessageArgSlots] = {local - 3, 0x7FFFFFFF, INT_MIN, -1, 0, 1, 2, 36, 116};
    for (int s = 0; s < kMessageArgSlots; ++s) SetMessageNumberArgAt(request, s, numbers[s]);
    SetMessageStringArg(request, 0,
                        "\x82\xA0"
                        "abc");
    SetMessageStringArg(request, 1, std::string(70, '\x82').c_str());  // cut to 62 bytes
    SetMessageStringArg(request, 2, "\x1B[3x\x1C[\x1CI12345678");
  }
};

// The biography hook as start-up sets it, on the manager of the run.
const char* Biography(int32_t message_id) {
  MessageRequest request;
  PrepareMessageRequest(&request, message_id);
  return GetMessageText(&request);
}

void RunFile(int mode, const uint8_t* data, size_t size) {
  static Pool pool;
  static const Fixture fixture;
  static const std::map<int, std::string> valid = CompileOrDie(kValidSource);
  SetTextRandomStateForTesting(1);
  COrvexMessageManager manager;
  manager.set_allocator(&g_memory_pool15);
  for (const auto& [index, unpacked] : valid) {
    manager.AttachUnpackedFile(index, unpacked.data(), static_cast<uint32_t>(unpacked.size()), "valid");
  }
  if (mode == 0) {
    manager.LoadFileFromMemory(1, data, static_cast<uint32_t>(size), "fuzz");
  } else {
    manager.AttachUnpackedFile(1, data, static_cast<uint32_t>(size), "fuzz");
  }
  if (!manager.FinishInit()) std::abort();
  manager.SetFieldTables({OfficerColumnTable, ArmyColumnTable, SecretPlanColumnTable, TechnologyColumnTable});
  // Biographies ask the global manager: this one, for the run.
  g_message_manager = &manager;
  SetOfficerBiographySource(Biography);
  int count = 0;
  for (CMessageFile* f = manager.first_file(); f; f = f->next()) {
    if (f->index() == 1) count = f->count();
  }
  MessageRequest request;
  for (int local = 0; local < std::min(count, 64); ++local) {
    PrepareMessageRequest(&request, 5000 + local);
    fixture.Bind(&request, local);
    CheckText(GetMessageText(&request));
    if (manager.run_level() != 0) std::abort();
  }
  for (int32_t id = 0; id < 5; ++id) {
    PrepareMessageRequest(&request, id);
    fixture.Bind(&request, id);
    CheckText(GetMessageText(&request));
  }
  // Evaluate runs with the manager's own arguments, which it leaves as they are.
  PrepareMessageRequest(manager.own_request(), 5000);
  fixture.Bind(manager.own_request(), 0);
  manager.Evaluate(5000);
  if (manager.run_level() != 0) std::abort();
  SetOfficerBiographySource(nullptr);
  g_message_manager = nullptr;
  if (mode == 1 && size < (1u << 16)) {
    (void)msgc::Dump(std::string(reinterpret_cast<const char*>(data), size), 1);
  } else if (mode == 0) {
    // msgc unpacks whatever size the container declares; only files the
    // program would load are dumped.
    CLw2MemFile lw2;
    std::string unpacked, error;
    if (lw2.Open(nullptr, data, static_cast<uint32_t>(size), false) && lw2.GetFirstEntrySize() > 0 &&
        lw2.GetFirstEntrySize() < (1 << 16) &&
        msgc::UnpackMessageFile(std::string_view(reinterpret_cast<const char*>(data), size), &unpacked, &error)) {
      (void)msgc::Dump(unpacked, 1);
    }
  }
}

void RunWrap(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const size_t capacity = data[0] * 8u;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<char[]> out(capacity ? new char[capacity] : nullptr);
  const int lines = WrapMessageText(std::span<char>(out.get(), capacity), text.c_str());
  if (lines < 0 || lines > 10) std::abort();
  if (capacity) {
    if (std::memchr(out.get(), 0, capacity) == nullptr) std::abort();
    // Line feeds that start a character: a lead byte takes the byte after
    // it whatever it is, as every reader of these texts does.
    int lfs = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(out.get()); *p; ++p) {
      if (IsSjisLeadByte(*p) && p[1]) {
        ++p;
      } else {
        lfs += *p == '\n';
      }
    }
    if (lfs > 9) std::abort();
  }
  const int a = platform::CompareLocaleSjis(text.c_str(), "\x82\xA9\x82\xAB");
  const int b = platform::CompareLocaleSjis("\x82\xA9\x82\xAB", text.c_str());
  if (a != -b) std::abort();
}

void RunCompiler(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  const msgc::CompileOutput out = msgc::Compile({{"fuzz.msg", source}});
  if (out.ok == !out.errors.empty()) std::abort();
  if (!out.ok) return;
  for (const auto& [index, unpacked] : out.files) {
    const msgc::CompileOutput again = msgc::Compile({{"dump.msg", msgc::Dump(unpacked, index)}});
    if (!again.ok || again.files.at(index) != unpacked) std::abort();
  }
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  const std::string valid = CompileOrDie(kValidSource).at(0);
  std::string image, stored, error;
  msgc::WriteMessageFile(valid, false, &image, &error);
  // A plain entry that declares 1.7 GB unpacked (both size words after the
  // 16-byte head and the 256-byte table): nothing may allocate that.
  msgc::WriteMessageFile(valid, true, &stored, &error);
  for (size_t at : {272u, 276u}) stored.replace(at, 4, "\x67\x67\x67\x67");
  // Lead bytes followed by line feeds: each pair is one character, so the
  // wrapped text still has at most ten lines.
  std::string lead_line_feeds;
  for (int i = 0; i < 12; ++i) lead_line_feeds += "abc\x82\n\n";
  return {
      std::string(1, '\0') + image,
      std::string(1, '\0') + stored,
      std::string("\2\x80") + lead_line_feeds,
      std::string(1, '\1') + valid,
      std::string("\1\2\0\x0A\0\0\0\x0B\0\0\0\x01\x43\x00\x00\x05\x05\x05", 18),
      std::string("\2\x20") + std::string(200, 'a') + "\x1C[\x1CI12345678\x82\xA0\x81\x75",
      std::string("\3@1\n{if num0 == 1 && pred6(person0, person1)}a{$}b{= person0.x(3)}\n"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0]) {
    case 0:
    case 1:
      RunFile(data[0], data + 1, size - 1);
      break;
    case 2:
      RunWrap(data + 1, size - 1);
      break;
    case 3:
      RunCompiler(data + 1, size - 1);
      break;
    default:
      break;
  }
  return 0;
}
