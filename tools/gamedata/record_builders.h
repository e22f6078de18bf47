// Record builders for the game data's files and service blobs: one builder
// per record kind, with a setter per field. A setter refuses (and records
// an error, leaving the record as it was) a value wider than its field or a
// CP932 text that, with its NUL, does not fit the field's room (up to the
// next field). Texts are CP932 bytes ("武将"_sj).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/gamedata/record_layouts.h"

namespace gamedata_tools {

// Base of the builders below. The whole state of a record is in this class: derived builders add
// setters and type aliases but no data members. That is why a derived builder can be copied into a
// std::vector<RecordBuilder>, as the service blobs do, and lose only its setters, not its bytes or
// its error. A data member added to a derived class would be cut off by such a copy.
class RecordBuilder {
 public:
  // `size` fixes the length of the record. The field setters pass only a pointer on to the layout
  // code, so each field a builder names must lie inside these `size` bytes.
  RecordBuilder(const char* kind, size_t size);

  // A reference into the builder, not a snapshot: later setters change what it shows. Copy it when
  // it comes from a temporary builder, because it dies with that builder at the end of the full
  // expression.
  const std::string& bytes() const { return bytes_; }
  // Writable start of the record. F::Set gets this pointer without a length, so nothing at this
  // level stops a field whose offset lies past the end.
  uint8_t* data() { return reinterpret_cast<uint8_t*>(bytes_.data()); }
  size_t size() const { return bytes_.size(); }
  // Empty when every setter was accepted; else the first refusal.
  const std::string& error() const { return error_; }
  // A refused setter still returns the builder, so the rest of a chain runs and writes its fields.
  // Checking once after the last setter is therefore enough; the refused field is the one that
  // kept its earlier value.
  bool ok() const { return error_.empty(); }

  // Raw access for fields no builder names (filler and fuzz seeds).
  RecordBuilder& SetByte(size_t offset, uint8_t value);
  // Returns the base type, so in a chain it has to come after the setters of the derived builder.
  // The offset need not be a multiple of four; the profile writes at 134. One call can fill two
  // adjacent 16-bit fields, low half first: 36u | (100u << 16) puts 36 at the offset and 100 two
  // bytes later.
  RecordBuilder& SetLe32(size_t offset, uint32_t value);

 protected:
  // F is a layout type that supplies kMin, kMax and Set. The value arrives as int64_t so that the
  // range is checked before anything is narrowed: 300 meant for a one-byte field is compared as
  // 300, not as the 44 that its low byte would give.
  template <class F>
  void SetField(const char* name, int64_t value) {
    // Both limits are allowed values. With limits of -128 and 127, for example, 127 is stored and
    // 128 is refused.
    if (value < F::kMin || value > F::kMax) {
      // Refusing comes before any write, which is what keeps the old value of the field in place.
      Refuse(name, value);
      return;
    }
    F::Set(data(), value);
  }
  // Leaves `nul_optional` at its default, so the NUL counts against the room. The length is in
  // bytes, not characters: a room of 33 takes 32 bytes of text, which is 16 two-byte CP932
  // characters.
  template <class F>
  void SetTextField(const char* name, std::string_view text) {
    SetText(name, F::kOffset, F::kRoom, text);
  }
  // With `nul_optional`, a text that fills the room exactly is stored
  // without its NUL (fields that the service fills that way).
  void SetText(const char* name, int offset, int room, std::string_view text, bool nul_optional = false);
  // Signed 32-bit word k (0..count-1) of a list at `offset`.
  void SetListWord(const char* name, int offset, int count, int k, int64_t value);
  // Signed or unsigned byte k of a list at `offset`.
  void SetListByte(const char* name, int offset, int count, int k, int64_t value, bool is_signed);
  // error() promises the first refusal, so a second one must not replace the stored text.
  void Refuse(const char* name, int64_t value);

 private:
  // A borrowed pointer, not a copy, so the text must outlive the builder and its copies. The
  // builders here pass string literals.
  const char* kind_;
  // The record itself. Its length has to stay as constructed, since records are joined end to end
  // in a blob and a change in one would shift all that follow.
  std::string bytes_;
  // Empty means that nothing was refused, so a refusal has to leave some text here for ok() to
  // turn false.
  std::string error_;
};

// #Setter turns the setter's own name into the text used for a refusal. The return type is the
// derived builder, not RecordBuilder, because a chain such as b.Id(1).Rank(2) would otherwise lose
// the derived setters after its first call.
#define ORVEX_GD_FIELD(Builder, Setter, F) \
  Builder& Setter(int64_t v) {             \
    SetField<F>(#Setter, v);               \
    return *this;                          \
  }
// The argument becomes a std::string_view, so a null char pointer must not be passed: building a
// view from null is undefined. Callers that may hold a null name have to test it first.
#define ORVEX_GD_TEXT(Builder, Setter, F) \
  Builder& Setter(std::string_view t) {   \
    SetTextField<F>(#Setter, t);          \
    return *this;                         \
  }
// The slot comes first and the value second. Entries are 32-bit words, so slot k starts at offset
// + 4 * k. Swapping the arguments compiles, and Spouse(22, 0) would then ask for slot 22 instead
// of storing officer 22 in slot 0.
#define ORVEX_GD_LIST(Builder, Setter, offset, count) \
  Builder& Setter(int k, int64_t v) {                 \
    SetListWord(#Setter, offset, count, k, v);        \
    return *this;                                     \
  }

namespace gd = ::gamedata;

// The scenario's number and starting date. The sample stores a single one, at index 0 of block
// 149.
class HeaderBuilder : public RecordBuilder {
 public:
  HeaderBuilder() : RecordBuilder("header", gd::header::kBytes) {}
  ORVEX_GD_FIELD(HeaderBuilder, ScenarioNumber, gd::header::ScenarioNumber)
  ORVEX_GD_FIELD(HeaderBuilder, StartYear, gd::header::StartYear)
  ORVEX_GD_FIELD(HeaderBuilder, StartMonth, gd::header::StartMonth)
};

// How far play has come, kept apart from the starting date in HeaderBuilder. The sample stores a
// single one, at index 0 of block 137.
class ProgressBuilder : public RecordBuilder {
 public:
  ProgressBuilder() : RecordBuilder("progress", gd::progress::kBytes) {}
  ORVEX_GD_FIELD(ProgressBuilder, ElapsedMonths, gd::progress::ElapsedMonths)
  ORVEX_GD_FIELD(ProgressBuilder, MatchSeed, gd::progress::MatchSeed)
};

// Refusals name this record "officer". Start from Blank() unless every reference field is going to
// be set: the plain constructor adds nothing to what the base class does, and 0 is a real officer,
// district and city number, so "none" has to be written as -1.
class PersonBuilder : public RecordBuilder {
 public:
  PersonBuilder() : RecordBuilder("officer", gd::person::kBytes) {}
  // An officer with the id and every reference field at -1 (no rank,
  // district, location, facility, family, spouses, likes or sworn group).
  static PersonBuilder Blank(int id);

  ORVEX_GD_FIELD(PersonBuilder, Id, gd::person::Id)
  ORVEX_GD_TEXT(PersonBuilder, GivenName, gd::person::GivenName)
  ORVEX_GD_TEXT(PersonBuilder, FamilyName, gd::person::FamilyName)
  ORVEX_GD_TEXT(PersonBuilder, Reading, gd::person::Reading)
  ORVEX_GD_TEXT(PersonBuilder, CourtesyName, gd::person::CourtesyName)
  ORVEX_GD_TEXT(PersonBuilder, CourtesyReading, gd::person::CourtesyReading)
  ORVEX_GD_FIELD(PersonBuilder, Sex, gd::person::Sex)
  ORVEX_GD_FIELD(PersonBuilder, Face, gd::person::Face)
  ORVEX_GD_FIELD(PersonBuilder, BirthYear, gd::person::BirthYear)
  ORVEX_GD_FIELD(PersonBuilder, AppearanceYear, gd::person::AppearanceYear)
  ORVEX_GD_FIELD(PersonBuilder, DeathYear, gd::person::DeathYear)
  ORVEX_GD_FIELD(PersonBuilder, DeathCause, gd::person::DeathCause)
  ORVEX_GD_FIELD(PersonBuilder, BaseLeadership, gd::person::BaseLeadership)
  ORVEX_GD_FIELD(PersonBuilder, BaseWar, gd::person::BaseWar)
  ORVEX_GD_FIELD(PersonBuilder, BaseIntelligence, gd::person::BaseIntelligence)
  ORVEX_GD_FIELD(PersonBuilder, BasePolitics, gd::person::BasePolitics)
  ORVEX_GD_FIELD(PersonBuilder, Heika, gd::person::Heika)
  ORVEX_GD_FIELD(PersonBuilder, Tactic, gd::person::Tactic)
  ORVEX_GD_LIST(PersonBuilder, SkillFlag, gd::person::kSkillFlags, gd::person::kSkillCount)
  ORVEX_GD_FIELD(PersonBuilder, Valour, gd::person::Valour)
  ORVEX_GD_FIELD(PersonBuilder, Rank, gd::person::Rank)
  ORVEX_GD_FIELD(PersonBuilder, Status, gd::person::Status)
  ORVEX_GD_FIELD(PersonBuilder, Affinity, gd::person::Affinity)
  ORVEX_GD_FIELD(PersonBuilder, Lineage, gd::person::Lineage)
  ORVEX_GD_FIELD(PersonBuilder, Father, gd::person::Father)
  ORVEX_GD_FIELD(PersonBuilder, Mother, gd::person::Mother)
  ORVEX_GD_LIST(PersonBuilder, Spouse, gd::person::kSpouses, gd::person::kSpouseCount)
  ORVEX_GD_FIELD(PersonBuilder, SwornGroup, gd::person::SwornGroup)
  ORVEX_GD_LIST(PersonBuilder, Liked, gd::person::kLiked, gd::person::kLikeCount)
  ORVEX_GD_LIST(PersonBuilder, Disliked, gd::person::kDisliked, gd::person::kLikeCount)
  ORVEX_GD_FIELD(PersonBuilder, SpeechTone, gd::person::SpeechTone)
  ORVEX_GD_FIELD(PersonBuilder, Duty, gd::person::Duty)
  ORVEX_GD_FIELD(PersonBuilder, Loyalty, gd::person::Loyalty)
  ORVEX_GD_FIELD(PersonBuilder, SalaryChange, gd::person::SalaryChange)
  ORVEX_GD_FIELD(PersonBuilder, ServiceYear, gd::person::ServiceYear)
  ORVEX_GD_FIELD(PersonBuilder, District, gd::person::District)
  ORVEX_GD_FIELD(PersonBuilder, Location, gd::person::Location)
  ORVEX_GD_FIELD(PersonBuilder, Facility, gd::person::Facility)
  ORVEX_GD_FIELD(PersonBuilder, HasActed, gd::person::HasActed)
  ORVEX_GD_FIELD(PersonBuilder, RefusedForce, gd::person::RefusedForce)
  ORVEX_GD_FIELD(PersonBuilder, Injury, gd::person::Injury)
  ORVEX_GD_FIELD(PersonBuilder, Grade, gd::person::Grade)
  ORVEX_GD_FIELD(PersonBuilder, Captured, gd::person::Captured)
  ORVEX_GD_FIELD(PersonBuilder, GrowthLeadership, gd::person::GrowthLeadership)
  ORVEX_GD_FIELD(PersonBuilder, GrowthWar, gd::person::GrowthWar)
  ORVEX_GD_FIELD(PersonBuilder, GrowthIntelligence, gd::person::GrowthIntelligence)
  ORVEX_GD_FIELD(PersonBuilder, GrowthPolitics, gd::person::GrowthPolitics)
};

// There is no Blank() here, so a caller has to set District and Governor itself. Governor holds an
// officer id and District the number of a district record.
class CityBuilder : public RecordBuilder {
 public:
  CityBuilder() : RecordBuilder("city", gd::city::kBytes) {}
  ORVEX_GD_FIELD(CityBuilder, Id, gd::city::Id)
  ORVEX_GD_TEXT(CityBuilder, Name, gd::city::Name)
  ORVEX_GD_FIELD(CityBuilder, District, gd::city::District)
  ORVEX_GD_FIELD(CityBuilder, Governor, gd::city::Governor)
};

// The link between cities and forces: a city names its district, and the district names its force
// and its leading officer. In the sample, city 9 is in district 9, which belongs to force 9 % 8 =
// 1, whose ruler is officer 1.
class DistrictBuilder : public RecordBuilder {
 public:
  DistrictBuilder() : RecordBuilder("district", gd::district::kBytes) {}
  ORVEX_GD_FIELD(DistrictBuilder, Id, gd::district::Id)
  ORVEX_GD_FIELD(DistrictBuilder, Force, gd::district::Force)
  ORVEX_GD_FIELD(DistrictBuilder, Leader, gd::district::Leader)
};

// Relation, Counter1 and Counter2 are lists with one word per other force, so their first argument
// is a force number. SecretPlan has three slots of plan ids, and the sample stores -1 in a slot
// without one.
class ForceBuilder : public RecordBuilder {
 public:
  ForceBuilder() : RecordBuilder("force", gd::force::kBytes) {}
  ORVEX_GD_FIELD(ForceBuilder, OwnIndex, gd::force::OwnIndex)
  ORVEX_GD_FIELD(ForceBuilder, Ruler, gd::force::Ruler)
  ORVEX_GD_FIELD(ForceBuilder, PlayerFlag, gd::force::PlayerFlag)
  ORVEX_GD_FIELD(ForceBuilder, Province, gd::force::Province)
  ORVEX_GD_LIST(ForceBuilder, SecretPlan, gd::force::kSecretPlans, 3)
  ORVEX_GD_FIELD(ForceBuilder, Kind, gd::force::Kind)
  ORVEX_GD_FIELD(ForceBuilder, TroopFlag, gd::force::TroopFlag)
  ORVEX_GD_LIST(ForceBuilder, Relation, gd::force::kRelations, gd::force::kPerForceEntries)
  ORVEX_GD_LIST(ForceBuilder, Counter1, gd::force::kCounters1, gd::force::kPerForceEntries)
  ORVEX_GD_LIST(ForceBuilder, Counter2, gd::force::kCounters2, gd::force::kPerForceEntries)
};

// Prefer Blank() to the plain constructor. Unit takes a slot and a troop-unit id, and since 0 is a
// valid id, slots that are never set must already hold -1.
class GunzeiBuilder : public RecordBuilder {
 public:
  GunzeiBuilder() : RecordBuilder("army", gd::gunzei::kBytes) {}
  // An army with every troop-unit id -1.
  static GunzeiBuilder Blank();
  ORVEX_GD_FIELD(GunzeiBuilder, Commander, gd::gunzei::Commander)
  ORVEX_GD_LIST(GunzeiBuilder, Unit, gd::gunzei::kUnits, gd::gunzei::kUnitCount)
  ORVEX_GD_FIELD(GunzeiBuilder, District, gd::gunzei::District)
  ORVEX_GD_FIELD(GunzeiBuilder, City, gd::gunzei::City)
};

// Unlike the officer, army and item builders this one needs no Blank(), because its constructor
// already writes the empty pattern. Only the officer slots in use have to be set.
class ActionUnitBuilder : public RecordBuilder {
 public:
  // Starts in the empty pattern (kind, officers and city -1).
  ActionUnitBuilder();
  ORVEX_GD_FIELD(ActionUnitBuilder, Kind, gd::action_unit::Kind)
  ORVEX_GD_LIST(ActionUnitBuilder, Officer, gd::action_unit::kOfficers, gd::action_unit::kOfficerCount)
  ORVEX_GD_FIELD(ActionUnitBuilder, City, gd::action_unit::City)
};

// The troop unit that an army's Unit slots name by record index. Branch is the number of a
// HeikaBuilder record, 0..4 in the sample.
class ButaiBuilder : public RecordBuilder {
 public:
  ButaiBuilder() : RecordBuilder("troop unit", gd::butai::kBytes) {}
  ORVEX_GD_FIELD(ButaiBuilder, Branch, gd::butai::Branch)
  ORVEX_GD_FIELD(ButaiBuilder, Troops, gd::butai::Troops)
  ORVEX_GD_FIELD(ButaiBuilder, SecondStrength, gd::butai::SecondStrength)
};

// Design is the record index of a HouseDesignBuilder record. The setter checks only the width of
// the field, so an index without a design is accepted.
class HouseBuilder : public RecordBuilder {
 public:
  HouseBuilder() : RecordBuilder("facility", gd::house::kBytes) {}
  ORVEX_GD_FIELD(HouseBuilder, Id, gd::house::Id)
  ORVEX_GD_FIELD(HouseBuilder, Design, gd::house::Design)
};

// There is no id to set: a design is known by the index it is stored at, and HouseBuilder's Design
// has to match that index.
class HouseDesignBuilder : public RecordBuilder {
 public:
  HouseDesignBuilder() : RecordBuilder("facility design", gd::house_design::kBytes) {}
  ORVEX_GD_TEXT(HouseDesignBuilder, Name, gd::house_design::Name)
};

// Owner is an officer id and 0 is a real officer, so an item without an owner should start from
// Blank(). Bonus takes negative values too; the sample has an item of -3.
class ItemBuilder : public RecordBuilder {
 public:
  ItemBuilder() : RecordBuilder("item", gd::item::kBytes) {}
  // No bonus ability, no granted skill, no owner.
  static ItemBuilder Blank();
  ORVEX_GD_TEXT(ItemBuilder, Name, gd::item::Name)
  ORVEX_GD_FIELD(ItemBuilder, BonusAbility, gd::item::BonusAbility)
  ORVEX_GD_FIELD(ItemBuilder, Bonus, gd::item::Bonus)
  ORVEX_GD_FIELD(ItemBuilder, GrantedSkill, gd::item::GrantedSkill)
  ORVEX_GD_FIELD(ItemBuilder, Owner, gd::item::Owner)
};

// Ranks carry no id; an officer's Rank is the index of the record. In the sample, BonusKind runs
// from -1 to 3 and Bonus may be negative.
class RankBuilder : public RecordBuilder {
 public:
  RankBuilder() : RecordBuilder("rank", gd::rank::kBytes) {}
  ORVEX_GD_TEXT(RankBuilder, Name, gd::rank::Name)
  ORVEX_GD_FIELD(RankBuilder, TroopValue, gd::rank::TroopValue)
  ORVEX_GD_FIELD(RankBuilder, BonusKind, gd::rank::BonusKind)
  ORVEX_GD_FIELD(RankBuilder, Bonus, gd::rank::Bonus)
  ORVEX_GD_FIELD(RankBuilder, CourtGrade, gd::rank::CourtGrade)
};

// The id is stored in the record as well as implied by its index, so the two should agree, as they
// do in the sample.
class SkillBuilder : public RecordBuilder {
 public:
  SkillBuilder() : RecordBuilder("skill", gd::skill::kBytes) {}
  ORVEX_GD_FIELD(SkillBuilder, Id, gd::skill::Id)
  ORVEX_GD_TEXT(SkillBuilder, Name, gd::skill::Name)
};

// The two bonus fields use aliases declared private at the end of the class. That compiles because
// the macros name them only inside member function bodies, which are looked up with the whole
// class known. In a parameter or return type the later declaration would not be found.
class TechnologyBuilder : public RecordBuilder {
 public:
  TechnologyBuilder() : RecordBuilder("technology", gd::technology::kBytes) {}
  ORVEX_GD_TEXT(TechnologyBuilder, Name, gd::technology::Name)
  ORVEX_GD_FIELD(TechnologyBuilder, DevelopmentMonths, gd::technology::DevelopmentMonths)
  ORVEX_GD_LIST(TechnologyBuilder, RequirementAddition, gd::technology::kRequirementAdditions, 2)
  // The battle bonus: base and step per level (signed bytes 212, 213).
  ORVEX_GD_FIELD(TechnologyBuilder, BonusBase, TechnologyBonusBase)
  ORVEX_GD_FIELD(TechnologyBuilder, BonusStep, TechnologyBonusStep)

 private:
  using TechnologyBonusBase = gd::S8<212>;
  using TechnologyBonusStep = gd::S8<213>;
};

class KaisouDataBuilder : public RecordBuilder {
 public:
  KaisouDataBuilder() : RecordBuilder("kaisou data", gd::kaisou_data::kBytes) {}
  ORVEX_GD_FIELD(KaisouDataBuilder, EmptyMark, gd::kaisou_data::EmptyMark)
};

class KaisouDataKindBuilder : public RecordBuilder {
 public:
  KaisouDataKindBuilder() : RecordBuilder("kaisou data kind", gd::kaisou_data_kind::kBytes) {}
  ORVEX_GD_TEXT(KaisouDataKindBuilder, Name, gd::kaisou_data_kind::Name)
};

// One long text. A body that does not fit with its NUL is refused whole, not cut to length.
class BiographyBuilder : public RecordBuilder {
 public:
  BiographyBuilder() : RecordBuilder("biography", gd::biography::kBytes) {}
  ORVEX_GD_TEXT(BiographyBuilder, Body, gd::biography::Body)
};

// Several setters share words. EffectFlags and SpecialLevel both lie in the word at byte 112, so a
// raw SetLe32(112, ...) replaces both. EffectFlags takes the value before shifting: 2 ends up as 2
// << 22 = 0x800000. The five AppliesTo words fill bytes 116..135 and end right before the word
// that holds ImportValue5.
class TacticBuilder : public RecordBuilder {
 public:
  TacticBuilder() : RecordBuilder("tactic", gd::tactic::kBytes) {}
  ORVEX_GD_FIELD(TacticBuilder, Id, gd::tactic::Id)
  ORVEX_GD_TEXT(TacticBuilder, Name, gd::tactic::Name)
  ORVEX_GD_TEXT(TacticBuilder, Reading, gd::tactic::Reading)
  ORVEX_GD_TEXT(TacticBuilder, Description, gd::tactic::Description)
  ORVEX_GD_FIELD(TacticBuilder, Cost, gd::tactic::Cost)
  ORVEX_GD_FIELD(TacticBuilder, TargetSide, gd::tactic::TargetSide)
  ORVEX_GD_FIELD(TacticBuilder, AreaShape, gd::tactic::AreaShape)
  ORVEX_GD_FIELD(TacticBuilder, VerticalRadius, gd::tactic::VerticalRadius)
  ORVEX_GD_FIELD(TacticBuilder, HorizontalRadius, gd::tactic::HorizontalRadius)
  ORVEX_GD_FIELD(TacticBuilder, AreaDistance, gd::tactic::AreaDistance)
  ORVEX_GD_FIELD(TacticBuilder, LeadershipModifier, gd::tactic::LeadershipModifier)
  TacticBuilder& Modifier(int k, int64_t v) {
    // Written by hand because the list macro stores 32-bit words, while these ten modifiers are
    // single signed bytes. The `true` lets them go below zero.
    SetListByte("Modifier", gd::tactic::kModifiers, 10, k, v, true);
    return *this;
  }
  ORVEX_GD_FIELD(TacticBuilder, TroopFactor, gd::tactic::TroopFactor)
  ORVEX_GD_FIELD(TacticBuilder, BaseTime, gd::tactic::BaseTime)
  ORVEX_GD_FIELD(TacticBuilder, TimeCoefficient, gd::tactic::TimeCoefficient)
  ORVEX_GD_FIELD(TacticBuilder, DamageType, gd::tactic::DamageType)
  ORVEX_GD_FIELD(TacticBuilder, Continuing, gd::tactic::Continuing)
  // The category (bits 8..12 of the word at byte 136, 0..31).
  ORVEX_GD_FIELD(TacticBuilder, ImportValue5, gd::tactic::ImportValue5)
  // The battle fields: the effect bits (bits 22..26 of the word at byte
  // 112: 0x400000 .. 0x4000000), the special level (bits 27..29) and the
  // unit types the tactic reaches (five words from byte 116).
  ORVEX_GD_FIELD(TacticBuilder, EffectFlags, TacticEffectFlags)
  ORVEX_GD_FIELD(TacticBuilder, SpecialLevel, TacticSpecialLevel)
  ORVEX_GD_LIST(TacticBuilder, AppliesTo, 116, 5)

 private:
  using TacticEffectFlags = gd::Bits<gd::tactic::kFlagWord, gd::tactic::kFirstFlagBit, 26, false>;
  using TacticSpecialLevel = gd::Bits<112, 27, 29, true>;
};

// Id and PlanNumber are separate values and need not be equal: the sample's plan 13 has Id 13 and
// PlanNumber 0. RequiredSkill has three slots, and the sample fills those it does not use with -1.
class HisakuBuilder : public RecordBuilder {
 public:
  HisakuBuilder() : RecordBuilder("secret plan", gd::hisaku::kBytes) {}
  ORVEX_GD_FIELD(HisakuBuilder, Id, gd::hisaku::Id)
  ORVEX_GD_TEXT(HisakuBuilder, Name, gd::hisaku::Name)
  ORVEX_GD_TEXT(HisakuBuilder, Reading, gd::hisaku::Reading)
  ORVEX_GD_TEXT(HisakuBuilder, Description, gd::hisaku::Description)
  ORVEX_GD_FIELD(HisakuBuilder, Cost, gd::hisaku::Cost)
  ORVEX_GD_FIELD(HisakuBuilder, DevelopmentTime, gd::hisaku::DevelopmentTime)
  ORVEX_GD_LIST(HisakuBuilder, RequiredSkill, gd::hisaku::kRequiredSkills, 3)
  ORVEX_GD_FIELD(HisakuBuilder, CommandCost, gd::hisaku::CommandCost)
  ORVEX_GD_FIELD(HisakuBuilder, NotOffered, gd::hisaku::NotOffered)
  ORVEX_GD_FIELD(HisakuBuilder, Value, gd::hisaku::Value)
  ORVEX_GD_FIELD(HisakuBuilder, PlanNumber, gd::hisaku::PlanNumber)
};

// One of the branches that an officer's Heika and a troop unit's Branch refer to by number.
// TimeBefore and TimeAfter are in milliseconds.
class HeikaBuilder : public RecordBuilder {
 public:
  HeikaBuilder() : RecordBuilder("troop branch", gd::heika::kBytes) {}
  ORVEX_GD_FIELD(HeikaBuilder, Id, gd::heika::Id)
  ORVEX_GD_TEXT(HeikaBuilder, Name, gd::heika::Name)
  ORVEX_GD_TEXT(HeikaBuilder, Reading, gd::heika::Reading)
  ORVEX_GD_FIELD(HeikaBuilder, Attack, gd::heika::Attack)
  ORVEX_GD_FIELD(HeikaBuilder, IndirectAttack, gd::heika::IndirectAttack)
  ORVEX_GD_FIELD(HeikaBuilder, Destruction, gd::heika::Destruction)
  ORVEX_GD_FIELD(HeikaBuilder, Defence, gd::heika::Defence)
  ORVEX_GD_FIELD(HeikaBuilder, Mobility, gd::heika::Mobility)
  ORVEX_GD_FIELD(HeikaBuilder, Range, gd::heika::Range)
  ORVEX_GD_FIELD(HeikaBuilder, TimeBefore, gd::heika::TimeBefore)
  ORVEX_GD_FIELD(HeikaBuilder, TimeAfter, gd::heika::TimeAfter)
  ORVEX_GD_FIELD(HeikaBuilder, FurtherValue, gd::heika::FurtherValue)
  ORVEX_GD_TEXT(HeikaBuilder, Description, gd::heika::Description)
};

// Online records.

class NetCardBuilder : public RecordBuilder {
 public:
  NetCardBuilder() : RecordBuilder("card master", gd::net_card::kBytes) {}
  NetCardBuilder& CardId(int64_t v) {
    // Treats the id as a list of one word, slot 0 at byte 0, which gives it the range check of a
    // signed 32-bit value.
    SetListWord("CardId", 0, 1, 0, v);
    return *this;
  }
  ORVEX_GD_FIELD(NetCardBuilder, OfficerId, gd::net_card::OfficerId)
  ORVEX_GD_FIELD(NetCardBuilder, FaceId, gd::net_card::FaceId)
  // The two names may fill their fields without a NUL.
  NetCardBuilder& FamilyName(std::string_view t) {
    // The final `true` accepts a name as long as the field itself. Code that reads the name back
    // must therefore stop at the field's room and not rely on a NUL.
    SetText("FamilyName", gd::net_card::FamilyName::kOffset, gd::net_card::FamilyName::kRoom, t, true);
    return *this;
  }
  NetCardBuilder& GivenName(std::string_view t) {
    SetText("GivenName", gd::net_card::GivenName::kOffset, gd::net_card::GivenName::kRoom, t, true);
    return *this;
  }
  // Back to the ordinary rule: the reading, unlike the two names above it, has to leave room for
  // its NUL.
  ORVEX_GD_TEXT(NetCardBuilder, Reading, gd::net_card::Reading)
  ORVEX_GD_FIELD(NetCardBuilder, Troops, gd::net_card::Troops)
  ORVEX_GD_FIELD(NetCardBuilder, Cost, gd::net_card::Cost)
  ORVEX_GD_FIELD(NetCardBuilder, Leadership, gd::net_card::Leadership)
  ORVEX_GD_FIELD(NetCardBuilder, War, gd::net_card::War)
  ORVEX_GD_FIELD(NetCardBuilder, Intelligence, gd::net_card::Intelligence)
  ORVEX_GD_FIELD(NetCardBuilder, Heika, gd::net_card::Heika)
  ORVEX_GD_FIELD(NetCardBuilder, Tactic, gd::net_card::Tactic)
  NetCardBuilder& Skill(int k, int64_t v) {
    // Signed, so that -1 can stand in a slot without a skill; the sample does this for slots 2 to
    // 4.
    SetListByte("Skill", gd::net_card::kSkills, gd::net_card::kSkillSlots, k, v, true);
    return *this;
  }
  ORVEX_GD_FIELD(NetCardBuilder, DuelInclination, gd::net_card::DuelInclination)
  ORVEX_GD_FIELD(NetCardBuilder, Rarity, gd::net_card::Rarity)
  ORVEX_GD_FIELD(NetCardBuilder, BiographySource, gd::net_card::BiographySource)
};

// Identifier tells one owned copy from another, while MasterIndex says which card it is a copy of.
// Two owned cards may share a MasterIndex but should not share an Identifier.
class NetUserCardBuilder : public RecordBuilder {
 public:
  NetUserCardBuilder() : RecordBuilder("owned card", gd::net_user_card::kBytes) {}
  ORVEX_GD_FIELD(NetUserCardBuilder, Identifier, gd::net_user_card::Identifier)
  ORVEX_GD_FIELD(NetUserCardBuilder, Experience, gd::net_user_card::Experience)
  ORVEX_GD_FIELD(NetUserCardBuilder, MasterIndex, gd::net_user_card::MasterIndex)
  ORVEX_GD_FIELD(NetUserCardBuilder, StoredLevel, gd::net_user_card::StoredLevel)
};

class NetUserCardGetBuilder : public RecordBuilder {
 public:
  NetUserCardGetBuilder() : RecordBuilder("obtained card", gd::net_user_card_get::kBytes) {}
  ORVEX_GD_FIELD(NetUserCardGetBuilder, MasterIndex, gd::net_user_card_get::MasterIndex)
};

class NetUserHisakuBuilder : public RecordBuilder {
 public:
  NetUserHisakuBuilder() : RecordBuilder("owned plan", gd::net_user_hisaku::kBytes) {}
  // Written at both places its readers look (bytes 0 and 4).
  NetUserHisakuBuilder& PlanId(int64_t v) {
    // The two copies must stay equal, since different readers use different ones. Both calls pass
    // the name "PlanId" so that a refusal points at the setter the caller used.
    SetField<gd::net_user_hisaku::PlanId>("PlanId", v);
    SetField<gd::net_user_hisaku::PlanIdCopy>("PlanId", v);
    return *this;
  }
};

// CardA, CardB and Result describe one composition row. The row's first word has no setter here,
// and the sample writes its row number there with SetLe32.
class NetComposeBuilder : public RecordBuilder {
 public:
  NetComposeBuilder() : RecordBuilder("composition", gd::net_compose::kBytes) {}
  ORVEX_GD_FIELD(NetComposeBuilder, Condition, gd::net_compose::Condition)
  ORVEX_GD_FIELD(NetComposeBuilder, CardA, gd::net_compose::CardA)
  ORVEX_GD_FIELD(NetComposeBuilder, CardB, gd::net_compose::CardB)
  ORVEX_GD_FIELD(NetComposeBuilder, Result, gd::net_compose::Result)
};

class NetPartsBuilder : public RecordBuilder {
 public:
  NetPartsBuilder() : RecordBuilder("parts master", gd::net_parts::kBytes) {}
  ORVEX_GD_FIELD(NetPartsBuilder, Kind, gd::net_parts::Kind)
  // A name of 33 bytes fills the field without its NUL, as the service
  // sends it.
  NetPartsBuilder& Name(std::string_view text) {
    // Through the text macro the longest name would be one byte shorter, because the NUL would
    // have to fit as well.
    SetText("Name", gd::net_parts::Name::kOffset, gd::net_parts::Name::kRoom, text, true);
    return *this;
  }
  ORVEX_GD_FIELD(NetPartsBuilder, PartId, gd::net_parts::PartId)
  ORVEX_GD_FIELD(NetPartsBuilder, SubKind, gd::net_parts::SubKind)
  ORVEX_GD_FIELD(NetPartsBuilder, Image, gd::net_parts::Image)
};

class NetUserPartsBuilder : public RecordBuilder {
 public:
  NetUserPartsBuilder() : RecordBuilder("owned part", gd::net_user_parts::kBytes) {}
  ORVEX_GD_FIELD(NetUserPartsBuilder, PartId, gd::net_user_parts::PartId)
};

class NetItemBuilder : public RecordBuilder {
 public:
  NetItemBuilder() : RecordBuilder("item master", gd::net_item::kBytes) {}
  ORVEX_GD_FIELD(NetItemBuilder, ItemId, gd::net_item::ItemId)
  ORVEX_GD_TEXT(NetItemBuilder, Name, gd::net_item::Name)
  ORVEX_GD_TEXT(NetItemBuilder, Description, gd::net_item::Description)
  ORVEX_GD_FIELD(NetItemBuilder, Price, gd::net_item::Price)
  ORVEX_GD_FIELD(NetItemBuilder, Picture, gd::net_item::Picture)
};

// Date is stored as text, not as a number, so it must fit its room with a NUL like any other text.
class NetHistoryBuilder : public RecordBuilder {
 public:
  NetHistoryBuilder() : RecordBuilder("match history", gd::net_history::kBytes) {}
  ORVEX_GD_TEXT(NetHistoryBuilder, Name, gd::net_history::Name)
  ORVEX_GD_TEXT(NetHistoryBuilder, Date, gd::net_history::Date)
  ORVEX_GD_FIELD(NetHistoryBuilder, Result, gd::net_history::Result)
};

class NetRankingBuilder : public RecordBuilder {
 public:
  NetRankingBuilder() : RecordBuilder("ranking", gd::net_ranking::kBytes) {}
  ORVEX_GD_TEXT(NetRankingBuilder, Name, gd::net_ranking::Name)
  ORVEX_GD_FIELD(NetRankingBuilder, Fame, gd::net_ranking::Fame)
  ORVEX_GD_FIELD(NetRankingBuilder, Position, gd::net_ranking::Position)
  ORVEX_GD_FIELD(NetRankingBuilder, Matches, gd::net_ranking::Matches)
  ORVEX_GD_FIELD(NetRankingBuilder, Wins, gd::net_ranking::Wins)
  ORVEX_GD_FIELD(NetRankingBuilder, Losses, gd::net_ranking::Losses)
  ORVEX_GD_FIELD(NetRankingBuilder, EntryNumber, gd::net_ranking::EntryNumber)
  ORVEX_GD_FIELD(NetRankingBuilder, Parameter, gd::net_ranking::Parameter)
};

// The single entry that precedes the ranking rows in a ranking blob. It has its own size,
// kOwnEntryBytes, so it must not be counted as one of the rows.
class RankingOwnEntryBuilder : public RecordBuilder {
 public:
  RankingOwnEntryBuilder() : RecordBuilder("ranking own entry", gd::net_ranking::kOwnEntryBytes) {}
  ORVEX_GD_FIELD(RankingOwnEntryBuilder, Count, gd::net_ranking::OwnCount)
  ORVEX_GD_TEXT(RankingOwnEntryBuilder, Date, gd::net_ranking::OwnDate)
};

// Names only the player's name and slots. The sample fills the other numbers of the profile by raw
// offset.
class NetUserBuilder : public RecordBuilder {
 public:
  NetUserBuilder() : RecordBuilder("profile", gd::net_user::kBytes) {}
  ORVEX_GD_TEXT(NetUserBuilder, Name, gd::net_user::Name)
  ORVEX_GD_LIST(NetUserBuilder, Slot, gd::net_user::kSlots, gd::net_user::kSlotCount)
};

class NetConfigBuilder : public RecordBuilder {
 public:
  NetConfigBuilder() : RecordBuilder("online configuration", gd::net_config::kBytes) {}
  ORVEX_GD_LIST(NetConfigBuilder, Threshold, gd::net_config::kThresholds, gd::net_config::kThresholdCount)
};

#undef ORVEX_GD_FIELD
#undef ORVEX_GD_TEXT
#undef ORVEX_GD_LIST

}  // namespace gamedata_tools
