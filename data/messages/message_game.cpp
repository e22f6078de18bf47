// Predicate values over the game data, and binding records to requests.
#include "data/messages/message_game.h"

#include "data/gamedata/calendar.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/record_fields.h"
#include "data/gamedata/seeded_random.h"
#include "data/messages/message_kinship.h"
#include "data/messages/message_request.h"

namespace {

using namespace gamedata;

// A missing officer gives -1, which callers must keep apart from a real id.
int32_t IdOf(const CPerson* p) { return p && p->record() ? person::Id::Get(p->record()) : -1; }
const CPerson* Father(const CPerson* p) {
  return p && p->record() ? GetPerson(person::Father::Get(p->record())) : nullptr;
}
const CPerson* Mother(const CPerson* p) {
  return p && p->record() ? GetPerson(person::Mother::Get(p->record())) : nullptr;
}
bool IsParentIdOf(const CPerson* a, const CPerson* b) {
  if (!a || !b || !b->record()) return false;
  const int id = IdOf(a);
  // Parents are matched by id, not by pointer. The id >= 0 test keeps an officer without an id
  // from matching a parent field that reads -1.
  return id >= 0 && (person::Father::Get(b->record()) == id || person::Mother::Get(b->record()) == id);
}

}  // namespace

// An unknown father or mother comes back as null, which IsParentIdOf answers with false, so a gap
// in the family tree just ends that branch.
bool IsGrandparentOf(const CPerson* a, const CPerson* b) {
  return IsParentIdOf(a, Father(b)) || IsParentIdOf(a, Mother(b));
}

bool IsGreatGrandparentOf(const CPerson* a, const CPerson* b) {
  return IsGrandparentOf(a, Father(b)) || IsGrandparentOf(a, Mother(b));
}

// The tests run from the closest relation outward, so a pair related in two ways gets the smaller
// level. Grandparent tests work in one direction and are therefore made both ways.
int KinshipLevel(const CPerson* a, const CPerson* b) {
  if (!a || !b || !a->record() || !b->record()) return -1;
  if (IdOf(a) == IdOf(b)) return 0;
  if (IsParentOrChild(a, IdOf(b))) return 1;
  if (IsSiblingOf(a, IdOf(b)) || IsGrandparentOf(a, b) || IsGrandparentOf(b, a)) return 2;
  if (IsGreatGrandparentOf(a, b) || IsGreatGrandparentOf(b, a)) return 3;
  return -1;
}

// b only supplies the force; a is the one compared with its ruler. Spouses need their own test
// because KinshipLevel does not cover marriage, and level 0 means that a is the ruler.
bool IsKinOfForceRuler(const CPerson* a, const CPerson* b) {
  if (!a || !b || !a->record() || !b->record()) return false;
  const int force_index = GetPersonForce(b);
  if (force_index < 0 || force_index > 39) return false;
  const CForce* f = GetForce(force_index);
  if (!f || !f->record()) return false;
  const CPerson* ruler = GetPerson(force::Ruler::Get(f->record()));
  if (!ruler || !ruler->record()) return false;
  if (IsSpouseOf(a, IdOf(ruler))) return true;
  const int level = KinshipLevel(a, ruler);
  return level >= 0 && level <= 3;
}

int PersonRankIndex(const CPerson* p) {
  if (!p || !p->record()) return -1;
  const int rank = person::Rank::Get(p->record());
  return rank > 81 ? -1 : rank;
}

// A lower index is the higher rank: with p at 3 and q at 5, p is not below q. A ruler passes
// whatever the index.
bool IsSameForceNotBelow(const CPerson* p, const CPerson* q) {
  return IsSameForce(p, q) && (IsPersonRuler(p) || PersonRankIndex(p) <= PersonRankIndex(q));
}

bool IsSameForceBelow(const CPerson* p, const CPerson* q) {
  return IsSameForce(p, q) && (IsPersonRuler(q) || PersonRankIndex(p) > PersonRankIndex(q));
}

void BindMessageObjectArg(MessageRequest* request, int slot, CObject* object) {
  // The unsigned cast turns a negative slot into a huge one, so one comparison enforces 0..8.
  if (!request || !object || static_cast<unsigned>(slot) > 8u) return;
  const int kind = MessageObjectKindOfTypeCode(object->GetTypeCode());
  if (kind >= 0) request->object[kind][slot] = object;
}

namespace {

// The officer behind an operand; a record of another kind (a caller may
// store any record in any slot) or a wrapper without its record counts as
// no officer.
const CPerson* AsPerson(const CObject* o) {
  return o && o->GetTypeCode() == CPerson::kTypeCode && o->record() ? static_cast<const CPerson*>(o) : nullptr;
}

// Reads the entry for g in f's own table, so swapping the operands reads a different cell.
// Anything but two forces with records gives 0.
int32_t ForceRelation(const CObject* f, const CObject* g) {
  if (!f || !g || f->GetTypeCode() != CForce::kTypeCode || g->GetTypeCode() != CForce::kTypeCode || !f->record() ||
      !g->record()) {
    return 0;
  }
  // The index is the low 7 bits of g's first word, read as signed, so it can be -64..63 and must
  // be checked before it addresses the table. Index 5 reads the word 20 bytes into the relations.
  const int32_t i = ExtendBits(LoadLe32(g->record()), 7, true);
  if (i < 0 || i > 39) return 0;
  return static_cast<int32_t>(LoadLe32(f->record() + force::kRelations + 4 * i));
}

}  // namespace

// The first switch holds the predicates that need no officer; 21 must be there because its
// operands are forces, which AsPerson would turn into null.
int32_t GamePredicateValue(int n, const CObject* a, const CObject* b, int32_t x) {
  switch (n) {
    case 0:
      return SeededRandom(99, 0, 0, 0, 0) <= x ? 1 : 0;
    case 2:
      return GetGameYear();
    case 3:
      return GetGameSeason(GetGameMonth());
    case 4:
      // Months count from 0 in the game data, so the first month gives 1.
      return GetGameMonth() + 1;
    case 21:
      return ForceRelation(a, b);
    case 26:
      // Bits 19..21, read as signed: -4..3.
      return ExtendBits(LoadLe32(g_game_data.progress()) >> 19, 3, true);
    case 30:
      return GetScenarioNumber();
    default:
      break;
  }
  // The others read officers.
  const CPerson* p = AsPerson(a);
  const CPerson* q = AsPerson(b);
  // This predicate has a single operand, so it must be answered before the check that requires
  // both officers.
  if (n == 32) return p && IdOf(p) >= 900 && IdOf(p) <= 999 ? 1 : 0;
  if (!p || !q) return 0;
  const int qid = IdOf(q);
  switch (n) {
    case 6:
      return IsParentOrChild(p, qid);
    case 7:
      return IsSpouseOf(p, qid);
    case 8:
      return IsSiblingOf(p, qid);
    case 9:
      return IsSameLineage(p, qid);
    case 10:
      return IsSwornSiblingOf(p, qid);
    case 11:
      return IsGrandparentOf(p, q);
    case 14:
      return IsAtLeastAsOld(p, q);
    case 15:
      return IsYoungerThan(p, q);
    case 16:
      return IsPersonSuperiorTo(p, q);
    case 17:
      return IsPersonInferiorTo(p, q);
    case 18:
      return IsSameForceNotBelow(p, q);
    case 19:
      return IsSameForceBelow(p, q);
    case 20:
      return IsSameForce(p, q);
    case 22:
      return IsKinOfForceRuler(p, q);
    case 23:
      return IsPersonLiked(p, qid);
    case 24:
      return IsPersonDisliked(p, qid);
    case 25:
      // A distance rather than a yes or no, useful in a message with a comparison operator.
      return GetAffinityDistance(p, q);
    default:
      return 0;
  }
}
