// Kinship and rank tests of message predicates.
#pragma once

class CPerson;

// a is the father or mother of b's father or of b's mother.
bool IsGrandparentOf(const CPerson* a, const CPerson* b);
// a is a grandparent of b's father or of b's mother.
bool IsGreatGrandparentOf(const CPerson* a, const CPerson* b);
// 0 the same officer; 1 parent and child; 2 siblings, or one is a
// grandparent of the other; 3 one is a great-grandparent of the other; -1
// otherwise or when either is missing.
int KinshipLevel(const CPerson* a, const CPerson* b);
// b's force (0..39) has a ruler who is one of a's spouses or a's kin
// (KinshipLevel 0..3).
bool IsKinOfForceRuler(const CPerson* a, const CPerson* b);
// Bits 3..10 of the word at byte 156; -1 above 81 or without an officer.
int PersonRankIndex(const CPerson* p);
// Same force, and p is its ruler or p's rank index <= q's.
bool IsSameForceNotBelow(const CPerson* p, const CPerson* q);
// Same force, and q is its ruler or p's rank index > q's.
bool IsSameForceBelow(const CPerson* p, const CPerson* q);
