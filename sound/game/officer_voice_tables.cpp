/*
 * Turns a fight situation or a tactic category into a voice table column or a sound id, answering
 * a named constant for input outside the ranges.
 */
#include "sound/game/officer_voice_tables.h"

int SelectBattleVoiceColumn(int situation, bool ruler) {
  if (situation == 0) return 0;
  if (situation == 1) return ruler ? 1 : 2;
  if (situation >= 2 && situation <= 10) return situation + 1;
  return kNoVoiceColumn;
}

int SelectSingleCombatColumn(int situation, int variant) {
  if (situation >= 0 && situation <= 4) return 2 * situation + variant;
  if (situation == 5) return 10;
  if (situation == 6) return 11;
  return kNoVoiceColumn;
}

int SelectTacticVoiceId(int voice_type, int category, int value) {
  if (voice_type < 0 || voice_type >= kVoiceTypeCount) return kNoVoiceId;
  if (category < 0 || category >= kTacticCategoryCount) return kNoTacticVoices;
  const auto& slots = g_tactic_voice_table[category][voice_type];
  int n = 0;
  while (n < kTacticVariantSlots && slots[n] != -1) ++n;
  // An empty row still needs a divisor of at least 1, and slot 0 then yields its -1. With three
  // filled slots, value 7 takes slot 1.
  if (n == 0) n = 1;
  int variant = value % n;
  if (variant <= 0) variant = 0;
  if (variant > 4) variant = 4;
  return slots[variant];
}
