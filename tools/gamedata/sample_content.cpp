/*
 * Generates a fixed sample data set: a whole scenario and the blobs of the online service. The
 * values come from tables and from arithmetic on the record index, with no random source, so a
 * build repeats exactly. SampleScenario passes one ScenarioWriter through the Add... functions,
 * which first write regular rows and then write chosen indexes again with special cases, so the
 * order inside them matters. SampleServiceBlobs joins the bytes of builders or master entries into
 * one string per file name. A refused value is reported on stderr and the build goes on. Officer
 * names and faces come from shared functions, so a card and its officer agree.
 */
#include "tools/gamedata/sample_content.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/sj.h"

namespace gamedata_tools {

namespace {

// Invented names, CP932 at run time.
const char* const kFamilies[] = {
    "青木"_sj, "石川"_sj, "上野"_sj, "岡本"_sj, "川口"_sj, "北村"_sj, "小松"_sj, "桜井"_sj, "島田"_sj, "杉山"_sj,
    "高木"_sj, "竹内"_sj, "土屋"_sj, "中野"_sj, "西川"_sj, "野口"_sj, "浜田"_sj, "平野"_sj, "松尾"_sj, "森下"_sj,
};
// Parallel to kFamilies: entry i here is the reading of family i there. Adding or moving a name in
// one table means doing the same in the other.
const char* const kFamilyReadings[] = {
    "あおき"_sj,   "いしかわ"_sj, "うえの"_sj,   "おかもと"_sj, "かわぐち"_sj, "きたむら"_sj, "こまつ"_sj,
    "さくらい"_sj, "しまだ"_sj,   "すぎやま"_sj, "たかぎ"_sj,   "たけうち"_sj, "つちや"_sj,   "なかの"_sj,
    "にしかわ"_sj, "のぐち"_sj,   "はまだ"_sj,   "ひらの"_sj,   "まつお"_sj,   "もりした"_sj,
};
// The 24 in SampleOfficerNameOf is the length of this table.
const char* const kGivens[] = {
    "一"_sj,   "二郎"_sj, "三蔵"_sj, "四郎"_sj, "五平"_sj, "六助"_sj, "七海"_sj, "八雲"_sj,
    "九郎"_sj, "十兵"_sj, "明"_sj,   "勇"_sj,   "健"_sj,   "誠"_sj,   "翔"_sj,   "蓮"_sj,
    "葵"_sj,   "陽"_sj,   "凛"_sj,   "楓"_sj,   "颯"_sj,   "湊"_sj,   "樹"_sj,   "朔"_sj,
};
// Officer picks an entry with id % 6, so the length and that divisor belong together.
const char* const kCourtesy[] = {"子和"_sj, "仲達"_sj, "公明"_sj, "伯言"_sj, "元直"_sj, "文遠"_sj};

// The skill names, in id order.
const char* const kSkillNames[20] = {
    "商才"_sj, "耕作"_sj, "名士"_sj, "兵心"_sj, "練兵"_sj, "収集"_sj, "人脈"_sj, "監視"_sj, "補修"_sj, "弁舌"_sj,
    "豪傑"_sj, "一騎"_sj, "神速"_sj, "水練"_sj, "遠射"_sj, "攻城"_sj, "兵器"_sj, "冷静"_sj, "軍師"_sj, "鬼謀"_sj,
};

// In branch order, which is the `h` of the branch records: 1 is horse, 2 bows and 4 siege, as the
// conditions there assume.
const char* const kBranchNames[5] = {"歩兵"_sj, "騎兵"_sj, "弓兵"_sj, "槍兵"_sj, "兵器"_sj};
const char* const kBranchReadings[5] = {"ほへい"_sj, "きへい"_sj, "きゅうへい"_sj, "そうへい"_sj, "へいき"_sj};

}  // namespace

// `id` must not be negative, because % would then give a negative index. Since 7 and 24 share no
// factor, the given names go through all 24 before repeating, and a full name comes back only
// after 120 ids. Id 25, for example, takes family 5 and given name 175 % 24 = 7.
SampleOfficerName SampleOfficerNameOf(int id) {
  const int f = id % 20;
  return {kFamilies[f], kGivens[(id * 7) % 24], kFamilyReadings[f]};
}

// Shared by the officer records and the card masters, so that both show the same picture. Ids from
// 2000 on would start again at face 0.
int SampleOfficerFaceOf(int id) { return id % 2000; }

// Null for an id outside 0..19, so the result has to be tested before it is used as text.
const char* SampleSkillName(int id) { return id >= 0 && id < 20 ? kSkillNames[id] : nullptr; }

namespace {

// The other dates are set around this year. Officer's birth years 240..289 make its people 11 to
// 60 years old at the start, and its death years begin at 340.
constexpr int kStartYear = 300;
// Forces 0..7 get a ruler, relations and counters. The other records up to 39 are written with
// ruler -1.
constexpr int kLiveForces = 8;
// More districts than live forces, so some forces hold two: districts 8..11 go to forces 0..3.
constexpr int kDistricts = 12;

// snprintf cuts the result to 31 characters and always ends it with a NUL, so a long stem is
// shortened and cannot overrun the buffer.
std::string Numbered(const char* stem, int n) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%s%d", stem, n);
  return buf;
}

// A failure is printed and not returned, so the callers go on to the next record. Watch stderr
// after changing a value: it is where a refusal shows up.
void Add(ScenarioWriter& w, int block, int index, const RecordBuilder& record) {
  if (!w.SetRecord(block, index, record)) std::fprintf(stderr, "sample scenario: %s\n", w.error().c_str());
}

// A named officer of the sample.
PersonBuilder Officer(int id) {
  // Beginning with Blank matters because father, mother, spouses, likes and sworn group are not
  // set below. They have to stay at -1, or they would name officer 0.
  PersonBuilder b = PersonBuilder::Blank(id);
  const SampleOfficerName name = SampleOfficerNameOf(id);
  b.FamilyName(name.family).GivenName(name.given).Reading(name.reading);
  b.CourtesyName(kCourtesy[id % 6]).Sex(id % 9 == 4 ? 1 : 0).Face(SampleOfficerFaceOf(id));
  b.BirthYear(240 + id % 50).AppearanceYear(260).DeathYear(340 + id % 20).DeathCause(0);
  // Each ability is a lowest value plus a remainder, which caps all four at 99. The multipliers
  // share no factor with the moduli, so neighbouring ids differ widely: officer 1 gets leadership
  // 67, war 78, intelligence 49 and politics 56.
  b.BaseLeadership(30 + (id * 37) % 70).BaseWar(25 + (id * 53) % 75).BaseIntelligence(20 + (id * 29) % 80);
  b.BasePolitics(15 + (id * 41) % 85);
  b.GrowthLeadership(id % 5).GrowthWar(id % 3).GrowthIntelligence(id % 4).GrowthPolitics(id % 2);
  // The divisors are the numbers of branch, tactic and skill records written later (5, 69 and 20),
  // so each reference finds its record. Every officer gets exactly one skill here.
  b.Heika(id % 5).Tactic(id % 69).SkillFlag(id % 20, 1);
  // Ranks run from 1 to 81, which leaves rank 0 for the ruler alone. Lineage is shared by three
  // ids in a row: 0, 1 and 2 all get 0.
  b.Valour(id % 4).Rank(1 + id % 81).Status(3).Affinity((id * 13) % 150).Lineage(id / 3);
  b.SpeechTone(id % 16).Duty(id % 8).Loyalty(60 + id % 40).SalaryChange(0).ServiceYear(280);
  // A location of 0..39 is a city number. Other kinds of place begin at higher numbers, as
  // AddOfficers shows.
  b.District(id % kDistricts).Location(id % 40).Facility(-1).Grade(id % 4);
  return b;
}

// Writes the regular officers first and then stores some of them again. A special case starts from
// a fresh Officer(id), so it drops what the loop had changed: officer 1 has rank 5 after the loop,
// but ends with rank 2.
void AddOfficers(ScenarioWriter& w) {
  for (int id = 0; id < kSampleOfficerCount; ++id) {
    PersonBuilder b = Officer(id);
    // Rulers 0..7 of forces 0..7 (ruler 0 at rank 0), district leaders 8..11.
    if (id < kLiveForces) b.District(id).Rank(id == 0 ? 0 : 5);
    // Statuses 0..6 among the officers from 100 on.
    if (id >= 100 && id < 170) b.Status((id - 100) % 7);
    // Places: action units, armies and places that are none.
    if (id >= 60 && id < 70) b.Location(256 + (id - 60)).Facility(id - 60);
    // 2048 + n places an officer in army n. These six are the commanders 70..75 that AddPlaces
    // gives to armies 0..5, so the two sides have to change together.
    if (id >= 70 && id < 76) b.Location(2048 + (id - 70));
    // 100 lies beyond the 40 cities and below 256, where the action units begin.
    if (id == 76) b.Location(100);
    if (id == 77) b.Location(1600);
    // This would be army 52, while AddPlaces writes only armies 0..6.
    if (id == 78) b.Location(2100);
    if (id == 79) b.Location(-1).District(-1);
    Add(w, 146, id, b);
  }
  // Special cases on top.
  Add(w, 146, 1, Officer(1).Affinity(0));
  // Together with the 0 before and the 75, 80 and 149 after it, this covers both ends and the
  // middle of the range 0..149 that Officer produces.
  Add(w, 146, 2, Officer(2).Affinity(10));
  Add(w, 146, 3, Officer(3).Affinity(75));
  Add(w, 146, 4, Officer(4).Affinity(80));
  Add(w, 146, 5, Officer(5).Affinity(149));
  // Tone 16 is one above the highest value that Officer's % 16 can give.
  Add(w, 146, 8, Officer(8).District(8).Rank(2).SpeechTone(16));
  // Growth 5 is above the 0..4 that Officer hands out, and rank -1 keeps any rank bonus out of
  // this injured officer's leadership.
  Add(w, 146, 9, Officer(9).BaseLeadership(30).GrowthLeadership(5).Injury(1).Rank(-1));
  // The low end: leadership 1 with no growth, and the other injury value.
  Add(w, 146, 10, Officer(10).BaseLeadership(1).GrowthLeadership(0).Injury(2).Rank(-1));
  Add(w, 146, 11, Officer(11).Rank(-1));  // items +5 and +8
  // Rank 3 is divisible by three, so AddItemsRanksSkills gives it the bonus -2. This officer also
  // owns the item with bonus -3.
  Add(w, 146, 12, Officer(12).Rank(3));   // a negative rank bonus
  Add(w, 146, 6, Officer(6).Lineage(-1));
  Add(w, 146, 7, Officer(7).District(7).Lineage(-1).Rank(4));
  // Family: 20 and 22 married, children 21 and 23; sworn group 30/31/32.
  Add(w, 146, 20, Officer(20).Sex(0).Spouse(0, 22).BirthYear(250).Liked(0, 30).Disliked(0, 40));
  // A marriage is written in both records; each spouse names the other in slot 0.
  Add(w, 146, 22, Officer(22).Sex(1).Spouse(0, 20).BirthYear(252));
  // Parents are named only by the child. Officer 21 likes 23, while 23 dislikes 21 in the next
  // record, so the feelings differ by direction.
  Add(w, 146, 21, Officer(21).Father(20).Mother(22).BirthYear(278).Liked(0, 20).Liked(1, 23));
  Add(w, 146, 23, Officer(23).Father(20).Mother(22).BirthYear(281).Disliked(0, 21));
  // The group number is the id of one of its members, and that member stores its own id too.
  // Officers 31 and 32 have the same birth year, so age alone does not order this group.
  Add(w, 146, 30, Officer(30).SwornGroup(30).BirthYear(255));
  Add(w, 146, 31, Officer(31).SwornGroup(30).BirthYear(258));
  Add(w, 146, 32, Officer(32).SwornGroup(30).BirthYear(258));
  // The unit of the salary change, constant 267, is 100 in the sample, so 250 is two and a half
  // units. This officer and the next two give a rise, a cut and no change within one district.
  Add(w, 146, 40, Officer(40).District(2).SalaryChange(250).Status(3));
  Add(w, 146, 41, Officer(41).District(2).SalaryChange(-250).Status(3));
  Add(w, 146, 42, Officer(42).District(2).SalaryChange(0).Status(3));
  Add(w, 146, 43, Officer(43).District(3).BaseLeadership(87).GrowthLeadership(0).Rank(1));  // kind 3 force
  Add(w, 146, 194, Officer(194));
  // The ruler's family, all of force 0: ruler 0 married to 24, their
  // children 36 and 48, and 36's son 84. The ruler leads army 6.
  Add(w, 146, 0, Officer(0).District(0).Rank(0).Spouse(0, 24).Location(2048 + 6));
  // The sex must be set here, since 24 % 9 is 6 and Officer would give 0. Spouse(0, 0) is a real
  // marriage to officer 0; having no spouse would be -1.
  Add(w, 146, 24, Officer(24).Sex(1).Spouse(0, 0).BirthYear(244));
  // This family needs no District call: 24, 36, 48 and 84 are multiples of 12, so Officer puts
  // them in district 0, which belongs to force 0.
  Add(w, 146, 36, Officer(36).Father(0).Mother(24).BirthYear(270));
  Add(w, 146, 48, Officer(48).Father(0).Mother(24).BirthYear(273));
  // A third generation, born five years before the start, with only the father named.
  Add(w, 146, 84, Officer(84).Father(36).BirthYear(295));
  // An officer of the id range 900..999.
  Add(w, 146, 950, Officer(950));
  // Edited officers 1000..1011 with the sworn group 1001 / 1003 / 1010.
  for (int id = 1000; id <= 1011; ++id) {
    PersonBuilder b = Officer(id).Reading("へんしゅう"_sj);
    // The group number 1001 is again the id of a member. The members are not consecutive ids.
    if (id == 1001 || id == 1003 || id == 1010) b.SwornGroup(1001);
    Add(w, 146, id, b);
  }
  // Foreign officers and the ids later parts name.
  for (int id : {1300, 1301, 1302, 1361, 1362, 1363, 1364, 1365, 1366}) {
    // Without a district or a location these officers belong to no force or place of the sample.
    Add(w, 146, id, Officer(id).Status(6).District(-1).Location(-1));
  }
}

// Writes the forces and what they hold. The numbers refer to records of other functions: rulers,
// governors and commanders are officers, and unit branches are the five branch records.
void AddPlaces(ScenarioWriter& w) {
  for (int f = 0; f < 40; ++f) {
    ForceBuilder b;
    // Only force 0 is played. Provinces repeat after 37, so forces 37..39 share provinces 0..2.
    b.OwnIndex(f).Ruler(f < kLiveForces ? f : -1).PlayerFlag(f == 0 ? 1 : 0).Province(f % 37);
    // The empty slot lies between two filled ones, so a reader cannot stop at the first -1.
    b.SecretPlan(0, f % 20).SecretPlan(1, -1).SecretPlan(2, (f + 3) % 20);
    // Forces 3 and 5 are both of kind 3 but only 3 has the troop flag, which lets the two settings
    // be told apart.
    if (f == 3) b.Kind(3).TroopFlag(1);
    if (f == 5) b.Kind(3);
    if (f < kLiveForces) {
      for (int o = 0; o < 40; ++o) {
        // The values are not symmetric: force 1 holds 25 for force 2, while force 2 holds 29 for
        // force 1. The counters run over -1..1 and -2..1, so they include negative numbers.
        b.Relation(o, (f * 11 + o * 7) % 100).Counter1(o, (f + o) % 3 - 1).Counter2(o, (f * o) % 4 - 2);
      }
    }
    Add(w, 135, f, b);
    // Each force has a second record, in block 136. It has no builder, so it is made by hand: 184
    // bytes, with the force number in the first.
    std::string second(184, '\0');
    second[0] = static_cast<char>(f);
    w.SetRecordBytes(136, f, second);
  }
  for (int d = 0; d < kDistricts; ++d) {
    // District d is led by officer d. That fits the loop in AddOfficers, which puts rulers 0..7 in
    // the districts of their own numbers.
    Add(w, 133, d, DistrictBuilder().Id(d).Force(d % kLiveForces).Leader(d));
  }
  for (int c = 0; c < 40; ++c) {
    Add(w, 130, c, CityBuilder().Id(c).Name(Numbered("City", c)).District(c % kDistricts).Governor(40 + c));
  }
  // Five records of 128 bytes, each filled with one letter from 'a' to 'e', so a record that lands
  // at the wrong index is easy to see.
  for (int t = 0; t < 5; ++t) w.SetRecordBytes(132, t, std::string(128, static_cast<char>('a' + t)));
  for (int k = 0; k < 37; ++k) {
    // A plain RecordBuilder with a label and a size serves a record kind that has no builder of
    // its own.
    RecordBuilder b("province", gamedata::kingdom::kBytes);
    b.SetLe32(0, static_cast<uint32_t>(k));
    w.SetRecordBytes(144, k, b.bytes());
  }
  // Armies mixing valid troop-unit ids, -1 and ids of 1300 or more.
  for (int a = 0; a < 6; ++a) {
    GunzeiBuilder b = GunzeiBuilder::Blank();
    b.Commander(70 + a).District(a % kDistricts).City(a * 5);
    // 1299 is the highest troop-unit id that AddPlaces writes, and 1300 the first one beyond it.
    // Both stand in later slots, after empty ones.
    b.Unit(0, a * 10).Unit(1, -1).Unit(2, a * 10 + 1).Unit(3, a == 2 ? 1300 : -1).Unit(4, a == 4 ? 1299 : -1);
    Add(w, 138, a, b);
  }
  // The ruler's army with two troop units.
  Add(w, 138, 6, GunzeiBuilder::Blank().Commander(0).District(0).City(0).Unit(0, 2).Unit(1, 3));
  // Action units of kinds 0..10; kind 6 holds three officers.
  for (int k = 0; k <= 10; ++k) {
    ActionUnitBuilder b;
    // Officers 60..69 match the locations 256..265 that AddOfficers gave them. Unit 10 takes
    // officer 50, because officer 70 already leads army 0.
    b.Kind(k).City(k * 3).Officer(0, 60 + k < 70 ? 60 + k : 50);
    if (k == 6) b.Officer(1, 61).Officer(2, 62);
    Add(w, 128, k, b);
  }
  for (int u = 0; u < 60; ++u) {
    // The strength expression is read as (u % 7) * 10, which gives 0 to 60.
    Add(w, 129, u, ButaiBuilder().Branch(u % 5).Troops(1000 + 100 * u).SecondStrength(u % 7 * 10));
  }
  // The last valid id, named by army 4. It is written apart from the loop, which ends at 59.
  Add(w, 129, 1299, ButaiBuilder().Troops(500).SecondStrength(5));
  for (int d = 0; d < 10; ++d) Add(w, 142, d, HouseDesignBuilder().Name(Numbered("Design", d)));
  for (int h = 0; h < 20; ++h) Add(w, 141, h, HouseBuilder().Id(h).Design(h % 12));  // 10, 11 name no design
}

void AddItemsRanksSkills(ScenarioWriter& w) {
  // All 300 records are written, also the unused ones, so that each index holds the blank pattern
  // with its -1 values. Items 0..3 and 45 are replaced below.
  for (int i = 0; i < 300; ++i) {
    ItemBuilder b = ItemBuilder::Blank();
    if (i < 40) b.Name(Numbered("Item", i)).BonusAbility(i % 4).Bonus(1 + i % 6).Owner(100 + i);
    Add(w, 143, i, b);
  }
  // Officer 11 owns this item and the next, both on ability 0. Adding them gives 13 and taking the
  // better one gives 8, so the result shows which rule applied.
  Add(w, 143, 0, ItemBuilder::Blank().Name("Sword").BonusAbility(0).Bonus(5).Owner(11));
  Add(w, 143, 1, ItemBuilder::Blank().Name("Banner").BonusAbility(0).Bonus(8).Owner(11));
  Add(w, 143, 2, ItemBuilder::Blank().Name("Curse").BonusAbility(1).Bonus(-3).Owner(12));
  // Skill 25 lies outside the 20 skills that the sample names.
  Add(w, 143, 3, ItemBuilder::Blank().Name("Scroll").GrantedSkill(25).Owner(13));
  Add(w, 143, 45, ItemBuilder::Blank().BonusAbility(2).Bonus(4).Owner(14));  // owned, no name

  for (int r = 0; r < 82; ++r) {
    RankBuilder b;
    // The troop value stays positive to the end: rank 81 has 2000 - 1620 = 380. Rank 0 stands far
    // above the rest, and every fifth rank has bonus kind -1.
    b.Name(Numbered("Rank", r)).TroopValue(r == 0 ? 5000 : 2000 - r * 20).BonusKind(r % 5 - 1);
    b.Bonus(r % 3 == 0 ? -2 : r % 6).CourtGrade(r % 16);
    Add(w, 147, r, b);
  }
  for (int s = 0; s < 20; ++s) Add(w, 151, s, SkillBuilder().Id(s).Name(kSkillNames[s]));
  for (int t = 0; t < 22; ++t) {
    // The second addition is negative from technology 1 on, and the bonus step takes -1, 0 and 1,
    // so the signed fields see both signs.
    Add(w, 153, t,
        TechnologyBuilder()
            .Name(Numbered("Tech", t))
            .DevelopmentMonths(3 + t % 9)
            .RequirementAddition(0, t * 10)
            .RequirementAddition(1, -t)
            .BonusBase(3 + t % 5)
            .BonusStep(t % 3 - 1));
  }
}

// The counts used here, 69 tactics, 20 plans and 5 branches, are repeated in the service masters
// further down, so that both describe the same entries.
void AddTacticsPlansBranches(ScenarioWriter& w) {
  for (int t = 0; t < 69; ++t) {
    TacticBuilder b;
    b.Id(t).Name(Numbered("Tac", t)).Reading(Numbered("tac", t)).Description("戦法の説明"_sj);
    // Costs 10..90 (a tenth of 6 or more counts as expensive in the battle
    // AI's draw) and categories 0..9.
    b.Cost(10 + 10 * (t % 9))
        .ImportValue5(t % 10)
        .TargetSide(t % 4)
        .AreaShape(t % 2)
        .VerticalRadius(100 + t)
        .HorizontalRadius(120 + t);
    b.AreaDistance(200 + t).LeadershipModifier(t % 11 - 5);
    // Spreads the modifiers over -10..10. For tactic 0 they run from -10 to -1, and for tactic 11
    // from 1 to 10.
    for (int k = 0; k < 10; ++k) b.Modifier(k, (t + k) % 21 - 10);
    // Every seventh tactic has a base time of 0; the others have 100 to 600.
    b.TroopFactor(5 + t % 30).BaseTime(t % 7 == 0 ? 0 : 100 * (t % 7)).TimeCoefficient(1 + t % 5);
    // The damage types are 0, 1 and -1 in turn. The service master writes 3 where this record has
    // -1.
    b.DamageType(t % 3 == 2 ? -1 : t % 3).Continuing(t % 2);
    // Battle roles: every 13th tactic confuses, cures, lures; 28, 43 and
    // 56 conceal their user; 31 strikes the confused and lured; 67 and 68
    // are the effects granted by high leadership and intelligence (self
    // only).
    int flags = 0;
    if (t % 13 == 1) flags = 2;                    // 0x800000 confuses
    if (t % 13 == 2) flags = 4;                    // 0x1000000 cures
    if (t % 13 == 5) flags = 16;                   // 0x4000000 lures
    // This has to be the last of the tests, because each one assigns and does not add. Tactic 28
    // also meets the second test (28 % 13 is 2), and its flag 4 must give way to 8.
    if (t == 28 || t == 43 || t == 56) flags = 8;  // 0x2000000 conceals (the AI's long range)
    // A tactic divisible by both 9 and 5 gets the higher level: 45 has level 2.
    b.EffectFlags(flags).SpecialLevel(t % 9 == 0 ? 2 : (t % 5 == 0 ? 1 : 0));
    // Replaces the target side set from t % 4 above. Tactic 28 would otherwise keep side 0.
    if (t == 28 || t == 67 || t == 68) b.TargetSide(3);
    if (t == 31) b.TargetSide(1);
    // Only the last of the five unit types is ever left out, and only for tactics divisible by
    // three.
    for (int k = 0; k < 5; ++k) b.AppliesTo(k, k == 4 && t % 3 == 0 ? 0 : 1);
    Add(w, 152, t, b);
  }
  for (int p = 0; p < 20; ++p) {
    HisakuBuilder b;
    b.Id(p).Name(Numbered("Plan", p)).Reading(Numbered("plan", p)).Description("秘策の説明"_sj);
    b.Cost(100 + 25 * p)
        .DevelopmentTime(2 + p % 6)
        .RequiredSkill(0, 10 + p % 10)
        .RequiredSkill(1, p % 3 == 0 ? 18 : -1);
    // Plans 4, 9, 14 and 19 are not offered. Plan numbers repeat after 13, so plans 0 and 13 share
    // number 0 and only the id tells them apart.
    b.RequiredSkill(2, -1).CommandCost(20 + p).NotOffered(p % 5 == 4 ? 1 : 0).Value(30 + 5 * p).PlanNumber(p % 13);
    Add(w, 140, p, b);
  }
  for (int h = 0; h < 5; ++h) {
    HeikaBuilder b;
    // Pa..Pq of the battle: only bows (2) shoot at units (Pb, Pr); siege
    // (4) reaches structures from afar; horse (1) is fast. Blow offsets and
    // intervals are whole steps of 100 ms.
    b.Id(h).Name(kBranchNames[h]).Reading(kBranchReadings[h]).Attack(50 + 10 * h).IndirectAttack(h == 2 ? 80 : 0);
    b.Destruction(h == 4 ? 90 : 20 + h).Defence(40 + 5 * h).Mobility(h == 1 ? 90 : 50);
    b.Range(h == 2 ? 6 : (h == 4 ? 8 : 0));
    b.TimeBefore(300 + 100 * h).TimeAfter(1000 + 200 * h).FurtherValue(6000 + 1000 * h).Description("兵科の説明"_sj);
    Add(w, 139, h, b);
  }
}

// The eight single-combat cards: card i is of class i; classes 0..2 beat
// the next one in a cycle (+10 against it, -10 against the one before, 0
// against their own) and classes 3..7 have no matchups.
std::string DuelCards() {
  // Eight cards of 68 bytes make 544. The matchup words start at byte 16 of a card, one for each
  // opposing class.
  constexpr size_t kCards = 8, kBytes = 68, kMatchupAt = 16;
  constexpr int32_t kMatchup = 10;
  std::string s(kCards * kBytes, '\0');
  // Writes a signed word, low byte first. The cast to unsigned comes before the shift so that the
  // shift works on plain bits: -10 becomes F6 FF FF FF.
  auto put = [&s](size_t at, int32_t v) {
    for (int b = 0; b < 4; ++b)
      s[at + static_cast<size_t>(b)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF);
  };
  for (size_t i = 0; i < kCards; ++i) {
    put(i * kBytes, static_cast<int32_t>(i));
    // Card 0 gets +10 at byte 20 (against class 1) and -10 at byte 24 (against class 2). For card
    // 2 the remainder wraps round to class 0, which puts its +10 at byte 16 of the card.
    if (i < 3) {
      put(i * kBytes + kMatchupAt + 4 * ((i + 1) % 3), kMatchup);
      put(i * kBytes + kMatchupAt + 4 * ((i + 2) % 3), -kMatchup);
    }
  }
  return s;
}

void AddFiller(ScenarioWriter& w) {
  // The mask keeps each byte in 0..127, so none can be taken for the first byte of a two-byte
  // CP932 character. The seed makes the blocks start differently: seed 1 begins 1, 32, 63.
  auto filler = [](size_t size, int seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) & 0x7F);
    return s;
  };
  w.SetBlock(148, filler(480 * 32, 1));
  w.SetBlock(150, DuelCards());
  w.SetBlock(159, filler(100 * 68, 3));
  w.SetBlock(155, filler(400 * 44, 4));
  w.SetBlock(134, filler(1016, 5));
  for (int k = 0; k < 120; ++k) {
    KaisouDataBuilder b;
    // The first 30 records hold their own number and the rest 0xFF.
    b.EmptyMark(k < 30 ? k : 0xFF);
    Add(w, 156, k, b);
  }
  for (int k = 0; k < 100; ++k) {
    KaisouDataKindBuilder b;
    // Only the first ten kinds are given a name; the other 90 are written without one.
    if (k < 10) b.Name(Numbered("Kind", k));
    Add(w, 157, k, b);
  }
}

}  // namespace

// Returns the filled writer by value. The parts refer to each other only by number, so a missing
// target is not noticed here.
ScenarioWriter SampleScenario() {
  ScenarioWriter w;
  Add(w, 149, 0, HeaderBuilder().ScenarioNumber(0).StartYear(kStartYear).StartMonth(2));
  Add(w, 137, 0, ProgressBuilder().ElapsedMonths(5).MatchSeed(0));
  AddOfficers(w);
  AddPlaces(w);
  AddItemsRanksSkills(w);
  AddTacticsPlansBranches(w);
  AddFiller(w);
  return w;
}

// The tuning constants the program's rules read, with their readers.
struct ConstantValue {
  int number;
  int32_t value;
  const char* reader;
};
// The order of the rows does not matter, because `number` says where a value goes. If a number
// stood twice, the later row would win. The reader text is there for people; building the values
// does not use it.
const ConstantValue kConstantValues[] = {
    {206, 15, "ComputeTacticDamage: multiplier on a marked cell"},
    {210, 50, "ComputeTacticDamage: offset of the ability difference"},
    {211, 100, "ComputeTacticDamage: troop divisor"},
    {212, 10, "ComputeTacticDamage: addend"},
    {224, 300, "ComputeTacticEffect: lower bound against an enemy"},
    {140, 20, "RecomputeCombatValues: last-stand defence"},
    {141, 5, "Strike: double-volley extra with strength 90"},
    {142, 3, "Strike: double-volley extra otherwise"},
    {143, 30, "tactic direction End: gauge refill"},
    {157, 2000, "Strike: blow period at structures (ms); battle AI: divisor"},
    {158, 10000, "ComputeHqDamage: troop term"},
    {159, 50, "UpdateCounterFire: damage coefficient"},
    {160, 50, "ComputeHqDamage: technology term"},
    {161, 20000, "Strike: ordinary-blow divisor"},
    {163, 2000, "Strike: volley cap"},
    {164, 3000, "ApplyDuelResult, fate directions: shaken ms"},
    {165, 7, "RecomputeCombatValues: power while confused"},
    {167, 12, "RecomputeCombatValues: ranged terrain term (high ground)"},
    {168, 13, "RecomputeCombatValues: ranged terrain term (into restricted)"},
    {170, 12, "RecomputeCombatValues: terrain term"},
    {171, 2, "Strike: volley multiplier, type 0"},
    {172, 2, "Strike: volley multiplier, type 2"},
    {173, 3, "Strike: volley multiplier, type 1"},
    {174, 12, "RecomputeCombatValues: speed of a broken unit"},
    {175, 150, "ComputeHqDamage, ComputeGateDamage: plan 13 percent"},
    {176, 20, "RecomputeCombatValues: plan 17 power"},
    {177, 70, "RecomputeCombatValues: plan 18 speed percent"},
    {178, 12, "RecomputeCombatValues: skill 12 speed"},
    {179, 12, "RecomputeCombatValues: skill 14 range"},
    {180, 12, "RecomputeCombatValues: skill 15 siege"},
    {181, 10, "RecomputeCombatValues: skill 16 bonus"},
    {182, 100, "secret-plan direction End: intelligence divisor"},
    {183, 5, "RecomputeCombatValues: skill 17 while confused"},
    {184, 150, "Strike: vitality loss base"},
    {185, 10, "Strike: vitality loss divisor"},
    {186, 2, "Strike: vitality loss divisor at range"},
    {187, 3000, "UpdateBattleState: withdrawal countdown (steps x 100)"},
    {191, 40, "ScanAwareness: melee distance"},
    {192, 400, "ScanAwareness: headquarters watch distance"},
    {193, 60, "RecomputeCombatValues: speed cap"},
    {195, 10, "DivideDamage: numerator"},
    {196, 10, "DivideDamage: base divisor"},
    {197, 3, "DivideDamage: per nearby ally"},
    {198, 8, "Strike: ranged attack factor"},
    {204, 3000, "ConfuseByIntelligence: base ms"},
    {207, 50000, "Strike: volley divisor"},
    {208, 1000, "Strike: troop divisor"},
    {209, 20, "Strike: volley addend"},
    {225, 8, "RecomputeCombatValues: speed near an enemy headquarters"},
    {226, 250, "ScanAwareness: headquarters threat distance"},
    {227, 1000, "UpdateCounterFire: interval (ms)"},
    {228, 5, "RecomputeCombatValues: lowest speed"},
    {149, 30, "RechooseDefenderStrategy: K at level 0"},
    {150, 20, "RechooseDefenderStrategy: K at level 1"},
    {151, 10, "RechooseDefenderStrategy: K at level 2"},
    {199, 1000, "TrySecretPlan: plan 14's headquarters strength"},
    {203, 5, "UseTactics: penalty of an area tactic"},
    {213, 3000, "battle AI plans: from tick 30 (ms)"},
    {214, 10, "ChooseDefenderStrategy: power weight"},
    {215, 20, "ChooseDefenderStrategy: weight cap"},
    {216, 4, "GetAILevelBias: level 0"},
    {217, 2, "GetAILevelBias: level 1"},
    {218, 0, "GetAILevelBias: other levels"},
    {219, 2, "ChooseDefenderStrategy: commander term"},
    {245, 100, "ApplyDuelResult: vitality divisor"},
    {248, 5, "ApplyDuelResult: troop share"},
    {267, 100, "GetPersonTreatment: unit of the salary change"},
    {287, 100, "GetTechnologyRequirement: base of type 0"},
    {288, 200, "GetTechnologyRequirement: base of type 1"},
    {289, 300, "GetTechnologyRequirement: base of type 2"},
    {290, 400, "GetTechnologyRequirement: base of type 3"},
    {291, 500, "GetTechnologyRequirement: base of type 4"},
    {144, 1000, "StepSimulation: tactic-gauge refill period by time (ms)"},
    {145, 2, "StepSimulation: tactic-gauge refill by time"},
    {146, 2000, "StepSimulation: tactic-gauge refill period by forts (ms)"},
    {147, 1, "StepSimulation: tactic-gauge refill per fort held"},
    {380, 60, "CCouncilSceneManager: decision time online (s)"},
    {381, 60, "CCouncilSceneManager: wait for the opponent's confirmation (s)"},
    {382, 30, "WaitForPeerStart: wait for the peer's start marker (s)"},
    {383, 30, "OnLockstepWait: limit of one wait (s)"},
    {384, 120, "OnLockstepWait: limit of all waits (s)"},
    {229, 10, "CheckDuelChallenge: limit of the troop-difference term"},
    {230, 10, "CheckDuelChallenge: limit of the troops term"},
    {233, 20, "CheckDuelChallenge: subtrahend of the acceptance chance"},
    {234, 99, "CheckDuelChallenge: roll range"},
    {235, 10, "CheckDuelChallenge: limit of the strength term"},
    {236, 100, "DuelValueWeights: weight of the centre value"},
    {237, 10, "DuelValueWeights: bonus at strength 90 and over (twice at 95)"},
    {238, 20, "DuelSpecialChance: chance with skill 11"},
    {239, 5, "DuelSpecialChance: penalty per 10 of strength below the opponent's"},
    {241, 2, "PlayMultiplier: multiplier without a special"},
    {242, 99, "DrawDuelCard: special roll range"},
    {247, 15000, "CDuelScreen: bout time to choose a card (ms)"},
    {385, 10, "DuelRules::PlayBout: peer time-out (s)"},
    {387, 2000, "CanForfeit: strength below which a side may forfeit"},
    {388, 30000, "OnMatchRetryTimer: longest make-match wait (ms)"},
    {389, 2000, "RequestMatch: first retry interval (ms)"},
    {390, 5000, "SetPunchingPhase: phase 0 time-out (ms)"},
    {391, 5000, "SetPunchingPhase: phase 1 time-out (ms)"},
    {392, 10000, "SetPunchingPhase: phase 2 time-out (ms)"},
    {393, 10000, "SetPunchingPhase: phase 3 time-out (ms)"},
    {394, 10000, "SetPunchingPhase: phase 4 time-out (ms)"},
    {395, 15000, "SetPunchingPhase: phase 5 time-out (ms)"},
    {396, 300, "ExchangePublicAddress, ExchangePeerAddress, PunchAndConnect: resend interval (ms)"},
    {397, 2, "RunMatchSequence: attempts"},
    {461, 3000, "FillOnlineBattleSetup, practice and online battle records: headquarters strength"},
    {462, 60000, "CanForfeit: remaining time (ms) below which a side may forfeit"},
};

AdjustParamValues SampleAdjustParamValues() {
  // The braces set every value to zero first, so a number without a row in the table reads as 0.
  // Each number must be below the size of AdjustParamValues.
  AdjustParamValues values{};
  for (const ConstantValue& c : kConstantValues) values[static_cast<size_t>(c.number)] = c.value;
  return values;
}

namespace {

// Takes the builders as base objects, which keeps all their bytes. A record with a refused field
// is reported but still appended, because leaving it out would move every later record to another
// index.
std::string Blob(const std::vector<RecordBuilder>& records) {
  std::string out;
  for (const RecordBuilder& r : records) {
    if (!r.ok()) std::fprintf(stderr, "sample service blob: %s\n", r.error().c_str());
    out += r.bytes();
  }
  return out;
}

std::string TuningServiceBlob() {
  AdjustParamValues values = SampleAdjustParamValues();
  // Three constants differ from the plain sample values (15, 300 and 100), so a result shows
  // whether the service's set or the plain one was in use.
  values[206] = 20;
  values[224] = 250;
  values[267] = 50;
  std::vector<std::pair<int32_t, int32_t>> records;
  // Sends every number, also those that are zero, so the blob covers the whole range and not just
  // the rows of the table.
  for (int i = 0; i < kAdjustParamCount; ++i) records.push_back({i, values[static_cast<size_t>(i)]});
  return TuningBlob(records);
}

// The service's version of the 69 scenario tactics. Ranges and times are shifted, for example a
// vertical radius of 110 + t instead of 100 + t, so the two sources can be told apart.
std::string TacticMasterBlob() {
  std::string out;
  for (int t = 0; t < 69; ++t) {
    TacticEntry e;
    e.vertical_radius = static_cast<uint32_t>(110 + t);
    e.horizontal_radius = static_cast<uint32_t>(130 + t);
    e.area_distance = static_cast<uint32_t>(210 + t);
    e.base_time = static_cast<uint32_t>(t % 7 == 0 ? 0 : 120 * (t % 7));
    e.time_coefficient = static_cast<uint32_t>(2 + t % 4);
    e.cost = static_cast<uint8_t>(6 + t % 20);
    e.target_side = static_cast<uint8_t>(t % 4);
    e.leadership_modifier = static_cast<uint8_t>(t % 9);
    for (size_t k = 0; k < 10; ++k) e.modifiers[k] = static_cast<uint8_t>((t + k) % 15);
    // The troop factor is the eleventh byte of the modifier array, right after the ten that the
    // loop fills.
    e.modifiers[10] = static_cast<uint8_t>(6 + t % 30);  // troop factor
    // The entry holds an unsigned byte, so the third damage type is written as 3 and not as the -1
    // of the scenario record.
    e.damage_type = static_cast<uint8_t>(t % 3 == 2 ? 3 : t % 3);
    e.flags = {static_cast<uint8_t>(t % 2), 0, static_cast<uint8_t>(t % 3 == 0), 0, 1};
    e.value3 = static_cast<uint8_t>(t % 8);
    e.continuing = static_cast<uint8_t>(t % 2);
    // Goes through all of 0..31, the full range of the five-bit category field.
    e.value5 = static_cast<uint8_t>(t % 32);
    out += TacticEntryBytes(e);
  }
  return out;
}

std::string HisakuMasterBlob() {
  std::string out;
  for (int p = 0; p < 20; ++p) {
    HisakuEntry e;
    e.value = static_cast<uint32_t>(35 + 5 * p);
    e.flag = static_cast<uint8_t>(p % 2);
    // A signed byte. Every third plan costs -10; the others cost 91 to 109, which stays below the
    // limit of 127.
    e.cost = static_cast<int8_t>(p % 3 == 0 ? -10 : 90 + p);
    out += HisakuEntryBytes(e);
  }
  return out;
}

std::string HeikaMasterBlob() {
  std::string out;
  for (int h = 0; h < 5; ++h) {
    HeikaEntry e;
    // 130 fits only because the field is an unsigned byte.
    e.mobility = static_cast<uint8_t>(h == 1 ? 130 : 65);
    e.range = static_cast<uint8_t>(h == 2 ? 7 : 1);
    // Five above the scenario's attack for each branch, which again makes the source of a value
    // visible.
    e.attack = static_cast<uint16_t>(55 + 10 * h);
    e.indirect_attack = static_cast<uint16_t>(h == 2 ? 85 : 0);
    e.destruction = static_cast<uint16_t>(22 + h);
    e.defence = static_cast<uint16_t>(42 + 5 * h);
    e.time_before = static_cast<uint32_t>(310 + h);
    e.time_after = static_cast<uint32_t>(510 + h);
    e.further_value = static_cast<uint32_t>(h + 1);
    out += HeikaEntryBytes(e);
  }
  return out;
}

std::string CardMasters() {
  std::vector<RecordBuilder> cards;
  for (int c = 0; c < kSampleCardCount; ++c) {
    // A card is its officer's: name, reading and face come from the same
    // source as the officer's record, so the card pages, the war council
    // (which reads the officer) and the battle (which reads the card) name
    // one general alike.
    const int officer = c;
    const SampleOfficerName name = SampleOfficerNameOf(officer);
    NetCardBuilder b;
    b.CardId(c).OfficerId(officer).FaceId(SampleOfficerFaceOf(officer));
    b.FamilyName(name.family).GivenName(name.given).Reading(name.reading);
    b.Troops(3000 + 50 * c).Cost(1 + c % 9);
    b.Leadership(40 + c % 60).War(35 + (c * 3) % 60).Intelligence(30 + (c * 7) % 65);
    b.Heika(c % 5).Tactic(c % 69);
    // The two skills can never be the same, since they lie 7 apart in a cycle of 20. Card 15, for
    // example, has skills 15 and 2.
    for (int k = 0; k < 5; ++k) b.Skill(k, k < 2 ? (c + k * 7) % 20 : -1);
    // Every fourth card has biography source -1; the others name their own number.
    b.Rarity(c % 6).BiographySource(c % 4 == 0 ? -1 : c);
    cards.push_back(b);
  }
  return Blob(cards);
}

std::string OwnedCards() {
  const int exps[] = {0, 150, 400, 800, 1200, 1800, 2500, 3000, 4000};
  std::vector<RecordBuilder> cards;
  for (int k = 0; k < 36; ++k) {
    NetUserCardBuilder b;
    // Level and experience use the same k % 9, so they rise together: level 1 with 0 points, level
    // 9 with 4000. The remainder keeps MasterIndex within the cards that CardMasters writes.
    b.Identifier(5000 + k).Experience(exps[k % 9]).MasterIndex(k * 5 % kSampleCardCount).StoredLevel(1 + k % 9);
    cards.push_back(b);
  }
  return Blob(cards);
}

std::string Items() {
  std::vector<RecordBuilder> items;
  for (int i = 0; i < 12; ++i) {
    NetItemBuilder b;
    b.ItemId(i).Name(Numbered("NetItem", i));
    items.push_back(b);
  }
  return Blob(items);
}

std::string Parts() {
  std::vector<RecordBuilder> parts;
  for (int p = 0; p < 16; ++p) {
    NetPartsBuilder b;
    // Word 0 has no setter in the builder, so the row number goes in by offset.
    b.SetLe32(0, static_cast<uint32_t>(p));
    // Each kind's four parts show pictures 0..3 of their bank.
    b.Kind(p % 4).Image(p / 4);
    // Kinds 1..3 are named; the last fills its 33 bytes, with no NUL.
    static const char* const kKindNames[4] = {nullptr, "前立て"_sj, "台紙"_sj, "縁飾り"_sj};
    if (p == 15) {
      std::string full;
      while (full.size() < 32) full += "飾"_sj;
      // 16 two-byte characters make 32 bytes, and the digit brings the name to 33.
      b.Name(full + "9");
    } else if (p % 4 != 0) {
      // Part kind 0 must not get here: its table entry is null, and making a std::string from null
      // is undefined.
      b.Name(std::string(kKindNames[p % 4]) + std::to_string(p));
    }
    parts.push_back(b);
  }
  return Blob(parts);
}

std::string Composes() {
  std::vector<RecordBuilder> rows;
  for (int k = 0; k < 10; ++k) {
    NetComposeBuilder b;
    b.SetLe32(0, static_cast<uint32_t>(k));
    b.Condition(k % 3 == 0 ? -1 : k).CardA(k).CardB(k + 10).Result(100 + k);
    rows.push_back(b);
  }
  return Blob(rows);
}

std::string ObtainedCards() {
  std::vector<RecordBuilder> rows;
  // push_back copies only the base part of the temporary builder, and that part holds the whole
  // record.
  for (int k = 0; k < 30; ++k) rows.push_back(NetUserCardGetBuilder().MasterIndex(k * 3));
  return Blob(rows);
}

std::string OwnedItems() {
  std::vector<RecordBuilder> rows;
  for (int k = 0; k < 8; ++k) {
    // There is no builder for this record, so a plain one of 8 bytes is filled as two words.
    RecordBuilder b("owned item", 8);
    b.SetLe32(0, static_cast<uint32_t>(k)).SetLe32(4, static_cast<uint32_t>(k + 1));
    rows.push_back(b);
  }
  return Blob(rows);
}

// Two parts of each kind the player plate takes (part p is of kind p % 4):
// plates 1 and 5, backgrounds 2 and 6, avatars 3 and 7.
constexpr int kOwnedPartIds[] = {1, 2, 3, 5, 6, 7};
// The parts the profile wears, one of each kind, all owned.
constexpr int kWornPlate = 1;
// Each worn part has to appear in kOwnedPartIds, and its number modulo 4 has to be the kind it is
// worn as.
constexpr int kWornBackground = 2;
constexpr int kWornAvatar = 3;

std::string OwnedParts() {
  std::vector<RecordBuilder> rows;
  // The 6 is the length of kOwnedPartIds and has to follow it.
  for (int k = 0; k < 6; ++k) {
    NetUserPartsBuilder b;
    b.SetLe32(0, static_cast<uint32_t>(k));
    b.PartId(kOwnedPartIds[k]);
    rows.push_back(b);
  }
  return Blob(rows);
}

std::string OwnedPlans() {
  std::vector<RecordBuilder> rows;
  // Includes the first and the last of the 20 plans. Plan 7 has to stay in this list because
  // SelectedPlan picks it.
  for (int p : {0, 3, 7, 12, 19}) rows.push_back(NetUserHisakuBuilder().PlanId(p));
  return Blob(rows);
}

std::string History() {
  std::vector<RecordBuilder> rows;
  for (int k = 0; k < 8; ++k) {
    NetHistoryBuilder b;
    // The first rival has a 40-byte name to try a long one. The day is made by appending k to a
    // digit, so k must stay below 10.
    b.Name(k == 0 ? std::string(40, 'L') : Numbered("Rival", k)).Date("2026-05-1" + std::to_string(k) + " 10:20:30");
    b.Result(k % 4);
    rows.push_back(b);
  }
  return Blob(rows);
}

std::string Ranking(int own_count, int rows) {
  // The own entry comes first and the rows follow. `own_count` is independent of `rows`: the
  // second ranking blob has a count of 150 and no rows. The bytes are copied into `out` before the
  // temporary builder ends.
  std::string out = RankingOwnEntryBuilder().Count(own_count).Date("2026-06-01 09:00:00").bytes();
  std::vector<RecordBuilder> records;
  for (int k = 0; k < rows; ++k) {
    NetRankingBuilder b;
    b.Name(Numbered("RankedPlayer", k)).Fame(9000 - k * 100).Position(k + 1).Matches(50 + k).Wins(30 - k);
    b.Losses(20 + k).EntryNumber(1000 + k).Parameter(k * 2);
    records.push_back(b);
  }
  return out + Blob(records);
}

std::string Config() {
  NetConfigBuilder b;
  const int thresholds[] = {100, 300, 600, 1000, 1500, 2100, 2800, 3600};
  // The steps between thresholds grow by 100 each time: 200, 300, up to 800. The loop's 8 is the
  // length of the array.
  for (int i = 0; i < 8; ++i) b.Threshold(i, thresholds[i]);
  b.SetLe32(0, 30);  // deck cost limit
  b.SetLe32(4, 1);   // action points of one versus battle
  // Base experience [base rarity][material rarity], then the same-officer
  // and level percentages of the composition rule.
  for (int base = 0; base < 4; ++base) {
    for (int material = 0; material < 4; ++material) {
      // A row per base rarity, 16 bytes each, starting at byte 12. Base 1 with material 2 lies at
      // 12 + 16 + 8 = 36 and holds 20 + 20 + 5 = 45. The last cell ends at byte 75, right before
      // the percentages.
      b.SetLe32(static_cast<size_t>(12 + 16 * base + 4 * material),
                static_cast<uint32_t>(20 + 10 * material + 5 * base));
    }
  }
  b.SetLe32(76, 150);
  b.SetLe32(80, 100);
  return b.bytes();
}

std::string Profile() {
  NetUserBuilder b;
  b.Name("SamplePlayer");
  for (int k = 0; k < 6; ++k) b.Slot(k, k * 5000);
  b.SetLe32(140, 1200);  // fame
  // The worn plate, background and avatar (u16 each at 134, 136, 138).
  b.SetLe32(134, kWornPlate | (kWornBackground << 16)).SetByte(138, kWornAvatar);
  // Battles, wins and losses (i32 at 148, 152, 156): 20 battles, 14 won,
  // 6 lost, as every page that shows the player reads them.
  b.SetLe32(148, 20).SetLe32(152, 14).SetLe32(156, 6);
  // The 36 is the number of rows in OwnedCards; change one and the other has to follow.
  b.SetLe32(164, 36u | (100u << 16));  // cards held, card-box capacity
  b.SetLe32(248, 5u | (5u << 16));     // action points now and maximum
  b.SetByte(232, 1).SetByte(252, 1);   // history and ranking available
  return b.bytes();
}

// `size` must be at least 1, because the first byte is written without a test.
std::string Filled(size_t size, char first) {
  std::string s(size, '\0');
  s[0] = first;
  return s;
}

// The event record; the service copies it into every match menu, whose
// notice box shows the text from byte 4 (NUL-terminated, lines split at
// line feeds).
std::string Event() {
  std::string s = Filled(528, 1);
  const std::string notice =
      "今週のお知らせ\n週末の対戦では名声の増減が二倍になります。\nデッキを見直して挑みましょう。"_sj;
  // Replaces as many bytes as it inserts, so the record stays 528 bytes long. The zero after the
  // text is its NUL, so the notice may take at most 523 bytes.
  s.replace(4, notice.size(), notice);
  return s;
}

std::string SelectedPlan() {
  std::string s(4, '\0');
  // Plan 7, one of those that OwnedPlans lists. The other three bytes are zero, which makes a
  // little-endian 32-bit 7.
  s[0] = 7;
  return s;
}

}  // namespace

// Pairs each file name with freshly built bytes. Every call builds the complete set again.
std::vector<std::pair<std::string, std::string>> SampleServiceBlobs() {
  return {
      {"CAdjustParamElement.bin", TuningServiceBlob()},
      {"CTacticsElement.bin", TacticMasterBlob()},
      {"CHisakuElement.bin", HisakuMasterBlob()},
      {"CHeikaElement.bin", HeikaMasterBlob()},
      {"CNetCardElement.bin", CardMasters()},
      {"CNetItemElement.bin", Items()},
      {"CNetPartsElement.bin", Parts()},
      {"CNetComposeElement.bin", Composes()},
      {"CNetUserCardElement.bin", OwnedCards()},
      {"CNetUserItemElement.bin", OwnedItems()},
      {"CNetUserPartsElement.bin", OwnedParts()},
      {"CNetUserCardGetElement.bin", ObtainedCards()},
      {"CNetUserHisakuElement.bin", OwnedPlans()},
      {"CNetUserHisakuSelected.bin", SelectedPlan()},
      {"CNetHistoryElement.bin", History()},
      {"CNetRankingElement.bin", Ranking(3, 3)},
      {"CNetRankingElement150.bin", Ranking(150, 0)},
      {"CNetEvent.bin", Event()},
      {"CNetConfig.bin", Config()},
      {"CNetUser.bin", Profile()},
      {"CNetUser2.bin", Filled(216, 2)},
      {"CNetDeck.bin", Filled(288, 3)},
  };
}

std::string SampleServiceBlob(std::string_view name) {
  // The range-for keeps the returned vector alive for the whole loop. The non-const reference is
  // what lets the matching bytes be moved out and not copied. All blobs are built even though one
  // is returned.
  for (auto& [file, bytes] : SampleServiceBlobs()) {
    if (file == name) return std::move(bytes);
  }
  // A name that is not in the list gives an empty string and no message.
  return {};
}

}  // namespace gamedata_tools
