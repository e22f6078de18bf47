/*
 * Checks the global configuration record at byte level: its defaults, its accessors, the repair of
 * a loaded record, and two switches kept in the settings store. The fixture saves the record and
 * the sound switch of g_game, resets the record before a test and puts both back afterwards, so a
 * test may overwrite the global at will. Many tests take an image before and after a call and
 * compare them, which exposes a write to a neighbouring field that the getter alone would miss.
 * Offsets are literal numbers, so moving a field of GameConfigRecord breaks the tests.
 */
#include "data/resources/game_config.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/registry.h"
#include "tests/support/temp_tree.h"

namespace {

using orvex::test::TempTree;

using Image = std::array<unsigned char, sizeof(GameConfigRecord)>;

// A view of the live record, not a copy: a write through this pointer changes g_game.m_config and
// passes by the setters and their checks.
unsigned char* Raw() { return reinterpret_cast<unsigned char*>(&g_game.m_config); }

Image Snapshot() {
  Image image;
  std::memcpy(image.data(), Raw(), image.size());
  return image;
}

// Stores the lowest byte first whatever the host's byte order: 4321 is 0x10E1 and becomes E1 10 00
// 00.
void PutLe32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Every test starts from the default record and leaves g_game as it found it.
class GameConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The save has to come before ResetGameConfig, or TearDown would put back the defaults instead
    // of the values found.
    saved_ = g_game.m_config;
    saved_sound_on_ = g_game.m_sound_on;
    ResetGameConfig();
  }
  void TearDown() override {
    g_game.m_config = saved_;
    g_game.m_sound_on = saved_sound_on_;
  }

  // The offsets whose bytes differ between two images.
  static std::vector<int> Changed(const Image& before, const Image& after) {
    // Offsets come out in ascending order. A byte rewritten with its old value is not listed, so a
    // test must store something different to see the write.
    std::vector<int> at;
    for (std::size_t i = 0; i < before.size(); ++i)
      if (before[i] != after[i]) at.push_back(static_cast<int>(i));
    return at;
  }

 private:
  GameConfigRecord saved_{};
  int saved_sound_on_ = 1;
};

TEST_F(GameConfigTest, DefaultImageMatchesTheFieldTable) {
  struct Field {
    int offset;
    int size;
    uint32_t value;
  };
  // Every field whose default is not 0; all other bytes are 0.
  const Field kDefaults[] = {
      {0x018, 4, 1},                                      // scroll speed
      {0x028, 4, 1},   {0x02C, 4, 1},   {0x030, 4, 1},    // reserved
      {0x038, 1, 100}, {0x039, 1, 100}, {0x03A, 1, 100},  // volumes
      {0x0C8, 4, 1},                                      // death in battle
      {0x114, 4, 1},   {0x118, 4, 1},                     // reserved
      {0x130, 4, 1},                                      // council toggle
  };
  Image golden{};
  // Spreads each value over its own size, lowest byte first: scroll speed becomes 01 00 00 00 at
  // 0x018, while a volume fills the single byte 0x64.
  for (const Field& f : kDefaults)
    for (int i = 0; i < f.size; ++i) golden[f.offset + i] = static_cast<unsigned char>(f.value >> (8 * i));

  // ResetGameConfig starts from zero, whatever the record held.
  std::memset(Raw(), 0xA5, sizeof(GameConfigRecord));
  ResetGameConfig();
  EXPECT_EQ(Snapshot(), golden);

  // SetConfigDefaults on a zeroed record gives the same image.
  GameConfigRecord record{};
  SetConfigDefaults(&record);
  EXPECT_EQ(std::memcmp(&record, golden.data(), golden.size()), 0);
}

// A newly built CGame holds an all-zero record, not the defaults: its scroll speed is 0, while
// ResetGameConfig gives 1. The defaults are a separate step after construction.
TEST_F(GameConfigTest, FreshGameObjectState) {
  CGame fresh;
  EXPECT_EQ(fresh.m_current_scenario, 255);
  EXPECT_EQ(fresh.m_sound_on, 1);
  EXPECT_EQ(fresh.m_start_menu_value, 0);
  const Image zero{};
  EXPECT_EQ(std::memcmp(&fresh.m_config, zero.data(), zero.size()), 0);
}

TEST_F(GameConfigTest, OperationTypeIsTheRecordField) {
  // Equal addresses show that g_operation_type is the field itself, so a write through either name
  // is seen through the other without any copying.
  EXPECT_EQ(&g_operation_type, &g_game.m_config.operation_type);
  g_operation_type = 1;
  const Image image = Snapshot();
  EXPECT_EQ(image[0x020], 1);
  EXPECT_EQ(image[0x021] | image[0x022] | image[0x023], 0);
}

// Every plain accessor stores exactly its own four bytes, unchanged.
TEST_F(GameConfigTest, PlainAccessorsReachTheirFields) {
  struct Accessor {
    const char* name;
    int (*get)();
    void (*set)(int);
    int offset;
  };
  const Accessor kAccessors[] = {
      {"difficulty", GetDifficultySetting, SetDifficultySetting, 0x0C0},
      {"lifespan", GetLifespanSetting, SetLifespanSetting, 0x0C4},
      {"female officers", GetFemaleOfficerSetting, SetFemaleOfficerSetting, 0x0CC},
      {"cities", GetCityAppearanceSetting, SetCityAppearanceSetting, 0x0E0},
      {"historical events", GetHistoricalEventSetting, SetHistoricalEventSetting, 0x0E4},
      {"strategy explanations", GetStrategyHintSetting, SetStrategyHintSetting, 0x0B8},
      {"death in battle", GetDeathInBattleSetting, SetDeathInBattleSetting, 0x0C8},
      {"gold income", GetGoldIncomeSetting, SetGoldIncomeSetting, 0x0E8},
      {"food income", GetFoodIncomeSetting, SetFoodIncomeSetting, 0x0EC},
      {"recruit amount", GetRecruitAmountSetting, SetRecruitAmountSetting, 0x0F0},
      {"other battles", GetOtherBattlesSetting, SetOtherBattlesSetting, 0x0F4},
      {"battle speed", GetBattleSpeedSetting, SetBattleSpeedSetting, 0x014},
      {"scroll speed", GetScrollSpeedSetting, SetScrollSpeedSetting, 0x018},
      {"pause while selecting", GetPauseOnSelectSetting, SetPauseOnSelectSetting, 0x0F8},
      {"message speed", GetMessageSpeedSetting, SetMessageSpeedSetting, 0x01C},
      {"council toggle", GetCouncilToggleSetting, SetCouncilToggleSetting, 0x130},
      {"operation type", GetOperationTypeSetting, SetOperationTypeSetting, 0x020},
  };
  for (const Accessor& a : kAccessors) {
    SCOPED_TRACE(a.name);
    // The first value is 0xF8A432EB, so the two differ in every byte and the second store must
    // change all four. Plain setters do no range check; an out-of-range choice is corrected in
    // AdoptLoadedConfig, when a record is loaded.
    for (int value : {-123456789, 0x7A6B5C4D}) {
      const Image before = Snapshot();
      a.set(value);
      const Image after = Snapshot();
      EXPECT_EQ(a.get(), value);
      int stored = 0;
      std::memcpy(&stored, after.data() + a.offset, 4);
      EXPECT_EQ(stored, value);
      // A correct store stays within four bytes, for example 0x0C0 to 0x0C3 for difficulty. Fewer
      // changed bytes are accepted here, because the comparison above already proves the full
      // value.
      for (int at : Changed(before, after)) {
        EXPECT_GE(at, a.offset);
        EXPECT_LT(at, a.offset + 4);
      }
    }
  }

  struct Marker {
    const char* name;
    int (*is)();
    void (*mark)();
    int offset;
  };
  const Marker kMarkers[] = {
      {"first notice", IsFirstNoticeShown, MarkFirstNoticeShown, 0x110},
      {"second notice", IsSecondNoticeShown, MarkSecondNoticeShown, 0x0BC},
      {"deck-list hint", IsDeckListHintShown, MarkDeckListHintShown, 0x12C},
  };
  for (const Marker& m : kMarkers) {
    SCOPED_TRACE(m.name);
    // Relies on the reset in SetUp: the three markers are 0 in the default record, so the change
    // to 1 is visible.
    EXPECT_EQ(m.is(), 0);
    const Image before = Snapshot();
    m.mark();
    EXPECT_EQ(m.is(), 1);
    // Going from 0 to 1 alters just the lowest byte of a little-endian word, so one offset is
    // expected. The braces build a list holding that offset; parentheses would build a vector of
    // that many zeros.
    EXPECT_EQ(Changed(before, Snapshot()), std::vector<int>{m.offset});
  }

  // Plants the total as raw bytes, so the getter is checked against the position 0x134 and not
  // against a setter that could share its mistake.
  PutLe32(Raw() + 0x134, 4321);
  EXPECT_EQ(GetSavedProgressTotal(), 4321);
}

TEST_F(GameConfigTest, VolumesAreClampedTo100) {
  struct Volume {
    const char* name;
    int (*get)();
    void (*set)(int);
    int offset;
  };
  const Volume kVolumes[] = {
      {"music", GetBgmVolumeSetting, SetBgmVolumeSetting, 0x038},
      {"effects", GetSeVolumeSetting, SetSeVolumeSetting, 0x039},
      {"voices", GetVoiceVolumeSetting, SetVoiceVolumeSetting, 0x03A},
  };
  struct Case {
    int in;
    int stored;
  };
  // Compared unsigned: a negative volume is a large one.
  const Case kCases[] = {{250, 100}, {0, 0}, {57, 57}, {100, 100}, {101, 100}, {356, 100}, {-1, 100}};
  // The three volumes are neighbouring single bytes at 0x038, 0x039 and 0x03A, so a store wider
  // than one byte would damage the next one.
  for (const Volume& v : kVolumes) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(v.name) + " " + std::to_string(c.in));
      const Image before = Snapshot();
      v.set(c.in);
      EXPECT_EQ(v.get(), c.stored);
      EXPECT_EQ(Raw()[v.offset], c.stored);
      // A case that stores what is already there, such as 101 right after 100, changes no byte,
      // and the loop then has nothing to check.
      for (int at : Changed(before, Snapshot())) EXPECT_EQ(at, v.offset);
    }
  }
}

TEST_F(GameConfigTest, IndexedFlagsStayInTheirRanges) {
  // Battle toggles 0..3 in the word at 0x0FC.
  SetBattleToggleSetting(2, 1);
  SetBattleToggleSetting(0, 7);  // any nonzero value means off
  // Bits 0 and 2 are set. The 7 counts as one flag: shifted in whole it would also have set bit 1
  // and given 0b111.
  EXPECT_EQ(g_game.m_config.battle_toggles, 0b101u);
  EXPECT_EQ(GetBattleToggleSetting(2), 1);
  EXPECT_EQ(GetBattleToggleSetting(1), 0);
  SetBattleToggleSetting(2, 0);
  EXPECT_EQ(g_game.m_config.battle_toggles, 0b001u);
  // All bits above the four toggles are now 1, so without a range check the getter would answer 1
  // for index 4 or 31, and clearing that index would change the word.
  g_game.m_config.battle_toggles = 0xFFFFFFF0u;
  for (int index : {4, -1, 31}) {
    const Image before = Snapshot();
    SetBattleToggleSetting(index, 1);
    SetBattleToggleSetting(index, 0);
    EXPECT_EQ(Snapshot(), before) << index;
    EXPECT_EQ(GetBattleToggleSetting(index), 0) << index;
  }

  // Guide pages 0..63 over two words; set only.
  SetGuideShown(63);
  SetGuideShown(32);
  SetGuideShown(0);
  EXPECT_EQ(g_game.m_config.guide_pages[0], 1u);
  // Page 32 is bit 0 of the second word and page 63 is bit 31, since 63 / 32 = 1 and 63 % 32 = 31;
  // together they make 0x80000001.
  EXPECT_EQ(g_game.m_config.guide_pages[1], 0x80000001u);
  EXPECT_EQ(IsGuideShown(63), 1);
  EXPECT_EQ(IsGuideShown(64), 0);
  EXPECT_EQ(IsGuideShown(31), 0);
  {
    const Image before = Snapshot();
    SetGuideShown(64);
    SetGuideShown(-1);
    EXPECT_EQ(Snapshot(), before);
  }

  // Notice flags 0..31.
  SetNoticeFlag(31, 1);
  SetNoticeFlag(7, 1);
  SetNoticeFlag(7, 0);
  SetNoticeFlag(9, 2);
  // Flag 31 gives 0x80000000 and flag 9 gives 0x200. Flag 7 was set and cleared again, which guide
  // pages do not offer, and the value 2 counts as set.
  EXPECT_EQ(g_game.m_config.notice_flags, 0x80000200u);
  EXPECT_EQ(IsNoticeFlagSet(31), 1);
  EXPECT_EQ(IsNoticeFlagSet(7), 0);
  {
    const Image before = Snapshot();
    SetNoticeFlag(32, 1);
    SetNoticeFlag(-1, 1);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(IsNoticeFlagSet(32), 0);
  }

  // Saved progress flags and values 0..19, with every byte around them set.
  std::memset(Raw() + 0x098, 0xFF, 0x0B8 - 0x098);
  g_game.m_config.saved_progress_values[19] = 42;
  EXPECT_EQ(IsSavedProgressFlagSet(19), 1);
  // The surrounding bytes are all ones, so this 0 comes from the range check and not from an empty
  // bit.
  EXPECT_EQ(IsSavedProgressFlagSet(20), 0);
  EXPECT_EQ(IsSavedProgressFlagSet(-1), 0);
  EXPECT_EQ(GetSavedProgressValue(19), 42);
  // Values are unsigned bytes: 0xFF reads as 255, not as -1.
  EXPECT_EQ(GetSavedProgressValue(0), 0xFF);
  EXPECT_EQ(GetSavedProgressValue(20), 0);
  EXPECT_EQ(GetSavedProgressValue(-1), 0);
}

// The set covers 120 bytes from 0x040 up to 0x0B8: 30 words of 32 bits, flags 0 to 959. Its tail,
// 0x098 to 0x0B7, is the same storage that the previous test fills for the saved progress flags
// and values, so a change to either view affects the other.
TEST_F(GameConfigTest, ProgressFlagsSpanThirtyWords) {
  std::memset(Raw(), 0, sizeof(GameConfigRecord));
  // Bits at word boundaries, in the fields the set runs over.
  for (int bit : {0, 31, 32, 63, 64, 95, 96, 607, 608, 700, 927, 928, 959}) {
    std::memset(Raw() + 0x040, 0, 120);
    // Addressing by byte matches the word layout because words are little-endian. Flag 700 is bit
    // 4 of byte 87, which lies at 0x097.
    Raw()[0x040 + bit / 8] = static_cast<unsigned char>(1u << (bit % 8));
    EXPECT_EQ(IsProgressFlagSet(bit), 1) << bit;
    if (bit > 0) {
      EXPECT_EQ(IsProgressFlagSet(bit - 1), 0) << bit;
    }
    if (bit < 959) {
      EXPECT_EQ(IsProgressFlagSet(bit + 1), 0) << bit;
    }
  }
  // Nothing past the set, though the neighbours are all ones.
  std::memset(Raw(), 0xFF, sizeof(GameConfigRecord));
  EXPECT_EQ(IsProgressFlagSet(959), 1);
  EXPECT_EQ(IsProgressFlagSet(960), 0);
  EXPECT_EQ(IsProgressFlagSet(-1), 0);
}

TEST_F(GameConfigTest, RevealedOfficers) {
  EXPECT_FALSE(IsPersonRevealed(0));
  // True even with an empty set: ids 1300 to 1349 are revealed by a fixed rule and have no stored
  // bit.
  EXPECT_TRUE(IsPersonRevealed(1300));
  // The array is indexed by byte: 37 / 8 = 4 and 37 % 8 = 5, and byte 4 is the lowest byte of the
  // second 32-bit word.
  g_game.m_config.revealed_officers[37 / 8] = 1u << (37 % 8);  // word 1, bit 5
  EXPECT_TRUE(IsPersonRevealed(37));
  EXPECT_FALSE(IsPersonRevealed(36));
  EXPECT_FALSE(IsPersonRevealed(38));

  // Every byte of the record set: only the set's own ids and the fixed range
  // answer yes; 608..899 do not read the fields after the set.
  std::memset(Raw(), 0xFF, sizeof(GameConfigRecord));
  // Two separate ranges answer yes, 0 to 607 from the stored bits and 1300 to 1349 by rule, so the
  // cases sit on both sides of each border. The smallest int is written as a subtraction because
  // 2147483648 does not fit in an int.
  struct Case {
    int id;
    bool revealed;
  };
  const Case kCases[] = {{0, true},          {607, true},   {608, false},  {700, false},
                         {899, false},       {900, false},  {1299, false}, {1300, true},
                         {1349, true},       {1350, false}, {-1, false},   {-2147483647 - 1, false},
                         {2147483647, false}};
  for (const Case& c : kCases) EXPECT_EQ(IsPersonRevealed(c.id), c.revealed) << c.id;
}

TEST_F(GameConfigTest, RationedOfficersAndGatedContent) {
  // Only ids 1150 to 1164 depend on the availability bits. Ids outside that range, negative ones
  // included, are available whatever the word holds.
  struct Case {
    int id;
    bool without_bits;
    bool with_all_bits;
  };
  const Case kCases[] = {{1149, true, true}, {1150, false, true}, {1164, false, true},
                         {1165, true, true}, {0, true, true},     {-2147483647 - 1, true, true}};
  for (const Case& c : kCases) {
    g_game.m_config.officer_availability = 0;
    EXPECT_EQ(IsPersonAvailable(c.id), c.without_bits) << c.id;
    g_game.m_config.officer_availability = 0xFFFFFFFFu;
    EXPECT_EQ(IsPersonAvailable(c.id), c.with_all_bits) << c.id;
  }
  // The bit number is the id minus 1150, so bit 3 belongs to officer 1153 and leaves 1152
  // unavailable.
  g_game.m_config.officer_availability = 1u << 3;
  EXPECT_TRUE(IsPersonAvailable(1153));
  EXPECT_FALSE(IsPersonAvailable(1152));

  // Content 8 is tied to the second notice, which is unset after the reset; 7 and 9 show that the
  // neighbouring ids do not depend on it.
  EXPECT_FALSE(IsContentAvailable(8));
  EXPECT_TRUE(IsContentAvailable(7));
  EXPECT_TRUE(IsContentAvailable(9));
  MarkSecondNoticeShown();
  EXPECT_TRUE(IsContentAvailable(8));
}

TEST_F(GameConfigTest, LoginIdIsAlwaysTerminated) {
  const char kFull[kLoginIdSize] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I',
                                    'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q'};  // no NUL
  std::memset(Raw() + 0x011, 0x5A, 3);
  SetSavedLoginId(kFull);
  // The field has 17 bytes and the last one is reserved for the NUL, so 16 letters survive and the
  // Q is dropped.
  EXPECT_STREQ(GetSavedLoginId(), "ABCDEFGHIJKLMNOP");
  // The getter hands out a pointer into the record, so a later SetSavedLoginId changes the text
  // seen through it.
  EXPECT_EQ(GetSavedLoginId(), g_game.m_config.login_id);
  EXPECT_EQ(Raw()[0x011], 0x5A);  // the bytes after the field are untouched

  const Image before = Snapshot();
  // A null id is ignored and the old one stays; it does not clear the field.
  SetSavedLoginId(nullptr);
  EXPECT_EQ(Snapshot(), before);

  // The source buffer has the full field size, so a copy of kLoginIdSize bytes does not read past
  // it.
  char short_id[kLoginIdSize] = "player1";
  SetSavedLoginId(short_id);
  EXPECT_STREQ(GetSavedLoginId(), "player1");
}

TEST_F(GameConfigTest, LoadedRecordIsSanitisedAndKeepsReservedBytes) {
  GameConfigRecord loaded;
  auto* bytes = reinterpret_cast<unsigned char*>(&loaded);
  // Since 7 is odd, any 256 consecutive bytes of this pattern differ from one another, so a byte
  // copied to a wrong place is noticed.
  for (std::size_t i = 0; i < sizeof(loaded); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  loaded.bgm_volume = 250;
  loaded.se_volume = 100;
  loaded.voice_volume = 101;
  std::memset(loaded.login_id, 'x', kLoginIdSize);

  AdoptLoadedConfig(loaded);

  EXPECT_EQ(GetBgmVolumeSetting(), 100);
  EXPECT_EQ(GetSeVolumeSetting(), 100);
  EXPECT_EQ(GetVoiceVolumeSetting(), 100);
  EXPECT_EQ(std::string(GetSavedLoginId()), std::string(16, 'x'));
  // Every other byte as read, reserved ones included, except the choices
  // (their stored values here lie outside every range).
  std::vector<bool> choice_byte(sizeof(loaded), false);
  for (const ConfigChoice& choice : kConfigChoices) {
    // The field is known only through a member pointer at run time, so its offset is found by
    // subtracting the address of the record.
    const auto offset = reinterpret_cast<const unsigned char*>(&(loaded.*choice.field)) - bytes;
    for (int k = 0; k < 4; ++k) choice_byte[static_cast<std::size_t>(offset + k)] = true;
  }
  const Image after = Snapshot();
  for (int i = 0; i < static_cast<int>(sizeof(loaded)); ++i) {
    // Skipped are the last login byte, which becomes NUL, and the volumes 250 and 101, which are
    // cut to 100. The effects volume at 0x039 is still compared because 100 is allowed.
    if (i == 0x010 || i == 0x038 || i == 0x03A || choice_byte[static_cast<std::size_t>(i)]) continue;
    EXPECT_EQ(after[i], bytes[i]) << "offset " << i;
  }
}

// A record from a damaged file: each choice outside its options takes its
// default, each one inside is kept, and nothing else moves.
TEST_F(GameConfigTest, LoadedChoicesOutsideTheirOptionsTakeTheDefault) {
  GameConfigRecord defaults{};
  SetConfigDefaults(&defaults);
  struct Case {
    const char* what;
    int32_t value;       // stored in every choice
    bool kept_if_below;  // kept when value < the choice's options
  };
  const Case cases[] = {{"all 0xFF", -1, false},
                        {"negative", -2, false},
                        {"huge", 0x7FFFFFFF, false},
                        {"one past the last", 4, false},
                        {"zero", 0, true},
                        {"one", 1, true},
                        {"two", 2, true},
                        {"three", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameConfigRecord loaded;
    std::memset(&loaded, 0xFF, sizeof(loaded));
    for (const ConfigChoice& choice : kConfigChoices) loaded.*choice.field = c.value;
    AdoptLoadedConfig(loaded);
    for (const ConfigChoice& choice : kConfigChoices) {
      // With the value 3, a choice of three options fails 3 < 3 and takes its default, while one
      // of four options keeps 3. The value 4 is marked as not kept at all, so a choice with five
      // options would need a new table entry.
      const bool inside = c.kept_if_below && c.value < choice.options;
      EXPECT_EQ(g_game.m_config.*choice.field, inside ? c.value : defaults.*choice.field)
          << "options " << choice.options;
    }
    EXPECT_EQ(g_game.m_config.progress_flags[0], 0xFFFFFFFFu);  // not a choice: as stored
    EXPECT_EQ(GetBgmVolumeSetting(), 100);
  }
  // After the last case (3 everywhere): three difficulty levels, four
  // message speeds.
  EXPECT_EQ(GetDifficultySetting(), 0);
  EXPECT_EQ(GetMessageSpeedSetting(), 3);
  // Scroll speed has no option 3 and returns to its own default of 1, which shows that the
  // fallback is not simply 0.
  EXPECT_EQ(GetScrollSpeedSetting(), 1);
}

// Both tests below begin by expecting their setting to be missing, so they depend on starting with
// an empty store. The tree exists from before SetUp until after TearDown.
class GameConfigStoreTest : public GameConfigTest {
 protected:
  TempTree tree_;
};

TEST_F(GameConfigStoreTest, SoundSwitchFromTheStore) {
  int value = -1;
  // Starts from off, so that the 1 expected next must come from ReadSoundOnSetting.
  g_game.m_sound_on = 0;
  ReadSoundOnSetting();  // missing: written as 0, reads as on
  EXPECT_EQ(g_game.m_sound_on, 1);
  ASSERT_EQ(ReadSettingDword("SoundMode", &value), 1);
  EXPECT_EQ(value, 0);

  ASSERT_EQ(WriteSettingDword("SoundMode", 1), 1);
  ReadSoundOnSetting();
  EXPECT_EQ(g_game.m_sound_on, 0);
  // Just the stored value 1 turns sound off in these cases; 2 reads as on, the same as 0.
  ASSERT_EQ(WriteSettingDword("SoundMode", 2), 1);
  ReadSoundOnSetting();
  EXPECT_EQ(g_game.m_sound_on, 1);
}

// The stored number is the reverse of the switch: 0 means movies on and 1 means off. Loading is
// not a pure read, because a missing setting is created with 0.
TEST_F(GameConfigStoreTest, MovieSwitchRoundTrips) {
  int value = -1;
  EXPECT_TRUE(LoadMovieSetting());  // missing: written as 0
  ASSERT_EQ(ReadSettingDword("MovieMode", &value), 1);
  EXPECT_EQ(value, 0);

  SaveMovieSetting(false);
  ASSERT_EQ(ReadSettingDword("MovieMode", &value), 1);
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(LoadMovieSetting());

  SaveMovieSetting(true);
  ASSERT_EQ(ReadSettingDword("MovieMode", &value), 1);
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(LoadMovieSetting());
}

}  // namespace
