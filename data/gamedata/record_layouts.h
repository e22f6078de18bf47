// The byte layouts of the game records: the fields that this program's
// code reads or the service imports write, by record kind. Offsets are
// bytes from the record's start; the layouts are those of the scenario
// file, the save stream and the service data, so none may change.
#pragma once

#include "data/gamedata/record_fields.h"

namespace gamedata {

// Game header (668 bytes) and progress block (536 bytes).
namespace header {
inline constexpr int kBytes = 668;
using ScenarioNumber = S8<0>;
using StartYear = Bits<0, 12, 21, true>;
using StartMonth = Bits<0, 22, 26, true>;
}  // namespace header

namespace progress {
inline constexpr int kBytes = 536;
using ElapsedMonths = S16<0>;
using MatchSeed = Bits<100, 8, 23, true>;
}  // namespace progress

// Officer (264 bytes).
namespace person {
inline constexpr int kBytes = 264;
using Id = Bits<0, 0, 11, true>;
using GivenName = Text<4, 5>;
using FamilyName = Text<9, 5>;
using Reading = Text<14, 25>;
using CourtesyName = Text<39, 5>;
using CourtesyReading = Text<44, 16>;
using Sex = Bits<60, 0, 1, false>;
using Face = Bits<60, 2, 13, true>;
using BirthYear = Bits<64, 0, 9, true>;
using AppearanceYear = Bits<64, 10, 19, true>;
using DeathYear = Bits<64, 20, 29, true>;
using DeathCause = Bits<64, 30, 31, true>;
using BaseLeadership = S8<68>;
using BaseWar = S8<69>;
using BaseIntelligence = S8<70>;
using BasePolitics = S8<71>;
using Heika = Bits<72, 0, 4, true>;
using Tactic = Bits<72, 5, 12, true>;
inline constexpr int kSkillFlags = 76;  // 20 signed words, one per skill
inline constexpr int kSkillCount = 20;
using Valour = Bits<156, 0, 2, true>;
using Rank = Bits<156, 3, 10, true>;
using Status = Bits<156, 11, 14, false>;
using Affinity = Bits<156, 15, 23, true>;
using Lineage = Bits<160, 0, 11, true>;
using Father = Bits<160, 12, 23, true>;
using Mother = Bits<164, 0, 11, true>;
inline constexpr int kSpouses = 168;  // 3 signed words
inline constexpr int kSpouseCount = 3;
using SwornGroup = Bits<180, 0, 11, true>;
inline constexpr int kLiked = 184;     // 5 signed words
inline constexpr int kDisliked = 204;  // 5 signed words
inline constexpr int kLikeCount = 5;
using SpeechTone = Bits<224, 6, 12, true>;
using Duty = Bits<224, 21, 24, true>;
using Loyalty = Bits<228, 0, 8, true>;
using SalaryChange = Bits<228, 9, 24, true>;
using ServiceYear = Bits<232, 0, 9, true>;
using District = Bits<232, 10, 16, true>;
using Location = Bits<232, 17, 29, true>;
using Facility = Bits<236, 0, 9, true>;
using HasActed = Bits<236, 10, 10, false>;
using RefusedForce = Bits<236, 11, 17, true>;
using Injury = Bits<236, 18, 20, false>;
using Grade = Bits<236, 21, 23, true>;  // also the duel inclination
using Captured = S16<240>;
using GrowthLeadership = S8<244>;
using GrowthWar = S8<245>;
using GrowthIntelligence = S8<246>;
using GrowthPolitics = S8<247>;

enum StatusValue : int {
  kNotYetAppeared = 0,
  kUndiscovered = 1,
  kFree = 2,
  kServing = 3,
  kPrisoner = 4,
  kDead = 5,
  kHidden = 6,
};
// Location ranges.
inline constexpr int kFirstActionUnitLocation = 256;
inline constexpr int kFirstArmyLocation = 2048;
}  // namespace person

namespace city {
inline constexpr int kBytes = 128;
using Id = Bits<0, 0, 6, true>;
using Name = Text<4, 68>;
using District = Bits<72, 0, 6, true>;
using Governor = Bits<72, 7, 18, true>;
}  // namespace city

namespace district {
inline constexpr int kBytes = 64;
using Id = Bits<0, 0, 6, true>;
using Force = Bits<0, 7, 13, true>;
using Leader = Bits<0, 14, 25, true>;
}  // namespace district

namespace force {
inline constexpr int kBytes = 800;
inline constexpr int kSecondBytes = 184;
using OwnIndex = Bits<0, 0, 6, true>;
using Ruler = Bits<0, 7, 18, true>;
using PlayerFlag = Bits<0, 19, 19, false>;
using Province = Bits<4, 0, 6, true>;
inline constexpr int kSecretPlans = 300;  // 3 signed words, -1 none
using Kind = Bits<312, 0, 6, true>;
using TroopFlag = Bits<312, 16, 16, false>;
inline constexpr int kRelations = 316;  // 40 signed words per table
inline constexpr int kCounters1 = 476;
inline constexpr int kCounters2 = 636;
inline constexpr int kPerForceEntries = 40;
}  // namespace force

namespace kingdom {
inline constexpr int kBytes = 96;
using Id = Bits<0, 0, 11, true>;
}  // namespace kingdom

namespace gunzei {
inline constexpr int kBytes = 80;
using Commander = Bits<0, 11, 22, true>;
inline constexpr int kUnits = 4;  // 10 signed words, -1 empty
inline constexpr int kUnitCount = 10;
using District = Bits<44, 0, 6, true>;
using City = Bits<44, 7, 13, true>;
}  // namespace gunzei

namespace action_unit {
inline constexpr int kBytes = 60;
using Kind = Bits<0, 12, 18, true>;
inline constexpr int kOfficers = 4;  // 3 signed words
inline constexpr int kOfficerCount = 3;
using City = Bits<24, 7, 13, true>;
}  // namespace action_unit

namespace butai {
inline constexpr int kBytes = 28;
using Branch = Bits<0, 12, 15, false>;
using Troops = S16<2>;
using SecondStrength = S16<4>;
}  // namespace butai

namespace house {
inline constexpr int kBytes = 20;
using Id = Bits<0, 0, 9, true>;
using Design = Bits<0, 10, 17, true>;
}  // namespace house

namespace house_design {
inline constexpr int kBytes = 92;
using Name = Text<4, 88>;
}  // namespace house_design

namespace item {
inline constexpr int kBytes = 60;
using Name = Text<4, 28>;
using BonusAbility = Bits<32, 6, 9, true>;
using Bonus = Bits<32, 10, 20, true>;
using GrantedSkill = Bits<32, 21, 29, true>;
using Owner = Bits<40, 0, 11, true>;
}  // namespace item

namespace rank {
inline constexpr int kBytes = 104;
using Name = Text<4, 24>;
using TroopValue = Bits<28, 0, 15, true>;
using BonusKind = Bits<28, 16, 18, true>;
using Bonus = Bits<28, 19, 23, true>;
using CourtGrade = Bits<32, 16, 20, true>;
}  // namespace rank

namespace skill {
inline constexpr int kBytes = 136;
using Id = Bits<0, 0, 5, true>;
using Name = Text<4, 132>;
}  // namespace skill

namespace technology {
inline constexpr int kBytes = 244;
using Name = Text<4, 64>;
using DevelopmentMonths = Bits<68, 17, 23, true>;
inline constexpr int kRequirementAdditions = 204;  // 2 signed words
}  // namespace technology

namespace kaisou_data {
inline constexpr int kBytes = 232;
using EmptyMark = Bits<0, 9, 16, false>;
}  // namespace kaisou_data

namespace kaisou_data_kind {
inline constexpr int kBytes = 56;
using Name = Text<4, 52>;
}  // namespace kaisou_data_kind

namespace make_person {
inline constexpr int kBytes = 4;
using Index = Bits<0, 0, 10, true>;
using Compatible = Bits<0, 11, 21, true>;
}  // namespace make_person

namespace biography {
inline constexpr int kBytes = 1024;
using Body = Text<4, 1020>;
}  // namespace biography

namespace tactic {
inline constexpr int kBytes = 168;
using Id = S8<0>;
using Name = Text<4, 11>;
using Reading = Text<15, 15>;
using Description = Text<30, 50>;
using Cost = Bits<80, 0, 8, true>;
using TargetSide = Bits<80, 9, 11, false>;
using AreaShape = Bits<80, 12, 15, false>;
using VerticalRadius = Bits<84, 0, 20, true>;
using HorizontalRadius = Bits<88, 0, 20, true>;
using AreaDistance = Bits<92, 0, 20, true>;
using LeadershipModifier = Bits<92, 21, 28, true>;
inline constexpr int kModifiers = 96;  // 10 signed bytes
using TroopFactor = S8<106>;
using BaseTime = Bits<108, 0, 19, true>;
using TimeCoefficient = Bits<112, 0, 19, true>;
using DamageType = Bits<112, 20, 21, true>;
inline constexpr int kFlagWord = 112;  // bits 22..26: five flags
inline constexpr int kFirstFlagBit = 22;
using ImportValue3 = Bits<112, 27, 29, false>;
using Continuing = U8<136>;
using ImportValue5 = Bits<136, 8, 12, false>;
}  // namespace tactic

namespace hisaku {
inline constexpr int kBytes = 116;
using Id = Bits<0, 0, 6, true>;
using Name = Text<4, 9>;
using Reading = Text<13, 10>;
using Description = Text<23, 45>;
using Cost = Bits<68, 0, 16, true>;
using DevelopmentTime = Bits<68, 17, 23, true>;
inline constexpr int kRequiredSkills = 72;  // 3 signed words, -1 none
using ImportFlag = Bits<84, 19, 25, false>;
using CommandCost = Bits<88, 0, 8, false>;
using NotOffered = Bits<88, 8, 8, false>;
using Value = Bits<88, 9, 28, true>;
using PlanNumber = Bits<96, 0, 5, true>;
}  // namespace hisaku

namespace heika {
inline constexpr int kBytes = 96;
using Id = Bits<0, 0, 6, true>;
using Name = Text<4, 5>;
using Reading = Text<9, 15>;
using Attack = Bits<24, 0, 10, true>;
using IndirectAttack = Bits<24, 11, 21, true>;
using Destruction = Bits<28, 0, 10, true>;
using Defence = Bits<28, 11, 21, true>;
using Mobility = Bits<28, 22, 29, true>;
using Range = S8<32>;
using TimeBefore = Bits<32, 8, 25, true>;
using TimeAfter = Bits<36, 0, 17, true>;
using FurtherValue = Bits<40, 0, 17, true>;
using Description = Text<44, 52>;
}  // namespace heika

namespace adjust_param {
inline constexpr int kBytes = 8;
using Key = S32<0>;
using Value = S32<4>;
}  // namespace adjust_param

// Online records (service wire formats).
namespace net_card {
inline constexpr int kBytes = 79;
using OfficerId = U16<4>;
using FaceId = U16<6>;
using FamilyName = Text<8, 5>;
using GivenName = Text<13, 10>;
using Reading = Text<23, 38>;
using Troops = U16<61>;
using Cost = U8<63>;
using Leadership = U8<64>;
using War = U8<65>;
using Intelligence = U8<66>;
using Heika = U8<67>;
using Tactic = U8<68>;
inline constexpr int kSkills = 69;  // 5 signed bytes
inline constexpr int kSkillSlots = 5;
using DuelInclination = U8<74>;
using Rarity = U8<75>;
using BiographySource = S16<76>;
}  // namespace net_card

namespace net_user_card {
inline constexpr int kBytes = 24;
using Identifier = S32<8>;
using Experience = S32<12>;
using MasterIndex = U16<16>;
using StoredLevel = U8<18>;
}  // namespace net_user_card

namespace net_user_card_get {
inline constexpr int kBytes = 8;
using MasterIndex = S16<4>;
}  // namespace net_user_card_get

namespace net_user_hisaku {
inline constexpr int kBytes = 8;
using PlanId = U16<0>;
using PlanIdCopy = U16<4>;
}  // namespace net_user_hisaku

namespace net_compose {
inline constexpr int kBytes = 16;
using Condition = S32<4>;
using CardA = U16<8>;
using CardB = U16<10>;
using Result = U16<12>;
}  // namespace net_compose

namespace net_parts {
inline constexpr int kBytes = 41;
// Up to the kind byte; a name that fills the field has no NUL.
using Name = Text<4, 33>;
using Kind = U8<37>;
// The part id, its sub-kind (background colour, avatar kind) and its
// picture number in the online image banks.
using PartId = S32<0>;
using SubKind = U8<38>;
using Image = U16<39>;
}  // namespace net_parts

// An owned part names its part master by id.
namespace net_user_parts {
inline constexpr int kBytes = 16;
using PartId = U16<4>;
}  // namespace net_user_parts

// An item master: the id sent to the service, its name and description,
// price and picture number (online image kind 5).
namespace net_item {
inline constexpr int kBytes = 152;
using ItemId = S32<0>;
using Name = Text<4, 17>;
using Description = Text<21, 121>;
using Price = U16<142>;
using Picture = U16<146>;
}  // namespace net_item

namespace net_history {
inline constexpr int kBytes = 176;
using Name = Text<8, 129>;
using Date = Text<137, 27>;
using Result = U8<164>;
}  // namespace net_history

namespace net_ranking {
inline constexpr int kBytes = 176;
inline constexpr int kOwnEntryBytes = 64;
using Name = Text<0, 140>;
using Fame = S32<140>;
using Position = S32<144>;
using Matches = S32<148>;
using Wins = S32<152>;
using Losses = S32<156>;
using EntryNumber = S32<160>;
using Parameter = S32<168>;
// The own-entry block.
using OwnCount = S32<0>;
using OwnDate = Text<20, 44>;
}  // namespace net_ranking

namespace net_user {
inline constexpr int kBytes = 264;
inline constexpr int kMatchEndBytes = 160;
using Name = Text<0, 176>;
using RankPoints = S32<140>;  // the fame the rank is drawn from
using UserId = S32<160>;
inline constexpr int kSlots = 176;  // 6 signed words
inline constexpr int kSlotCount = 6;
}  // namespace net_user

namespace net_config {
inline constexpr int kBytes = 184;
inline constexpr int kThresholds = 84;  // 8 signed words, ascending
inline constexpr int kThresholdCount = 8;
}  // namespace net_config

}  // namespace gamedata
