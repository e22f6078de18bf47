// The animation manager, the effect animations and the numeral font table.
#pragma once

class COrvexAnimeManager {
 public:
  COrvexAnimeManager();
};

struct EffectManagerState {
  // Clears the state record.
  static void Init(EffectManagerState* state);
};

// Creates the effect animations; 0 on failure.
int CreateEffectManager();

struct NumeralFontTable {
  // Clears the table before first use.
  static void Init(NumeralFontTable* table);
};
