/*
 * Provisional animation and effect services: all four operations record the same service name, so
 * whichever start-up reaches first puts it on the list.
 */
#include "app/not_yet_present/animation_effects.h"

#include "app/not_yet_present.h"

COrvexAnimeManager::COrvexAnimeManager() { NOT_YET_PRESENT("animation and effect managers"); }

void EffectManagerState::Init(EffectManagerState*) { NOT_YET_PRESENT("animation and effect managers"); }

int CreateEffectManager() {
  NOT_YET_PRESENT("animation and effect managers");
  // InitSystem ends start-up only on 0, so this -1 lets it go on.
  return kNotYetPresent;
}

void NumeralFontTable::Init(NumeralFontTable*) { NOT_YET_PRESENT("animation and effect managers"); }
