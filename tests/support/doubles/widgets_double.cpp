// Loading indicator, animation and effect managers.
#include <string>

#include "app/not_yet_present/animation_effects.h"
#include "app/not_yet_present/loading_indicator.h"
#include "tests/support/doubles/doubles.h"

using orvex::test::DoubleResult;
using orvex::test::RecordDoubleCall;

// The call is recorded first, then DoubleResult supplies the answer under the same name; the other
// int-returning doubles here follow this pattern. Keep both strings alike when renaming, or the
// record and the result go by different names.
int CreateLoadingView() {
  RecordDoubleCall("CreateLoadingView");
  return DoubleResult("CreateLoadingView");
}

int LoadLoadingViewImages() {
  RecordDoubleCall("LoadLoadingViewImages");
  return DoubleResult("LoadLoadingViewImages");
}

void BeginLoadingIndicator() { RecordDoubleCall("BeginLoadingIndicator"); }
void EndLoadingIndicator() { RecordDoubleCall("EndLoadingIndicator"); }
void PumpLoadingIndicator() { RecordDoubleCall("PumpLoadingIndicator"); }

COrvexAnimeManager::COrvexAnimeManager() { RecordDoubleCall("COrvexAnimeManager"); }
// The pointer argument is unnamed and untouched, so the object it points to keeps whatever
// contents it had.
void EffectManagerState::Init(EffectManagerState*) { RecordDoubleCall("EffectManagerState::Init"); }

int CreateEffectManager() {
  RecordDoubleCall("CreateEffectManager");
  return DoubleResult("CreateEffectManager");
}

void NumeralFontTable::Init(NumeralFontTable*) { RecordDoubleCall("NumeralFontTable::Init"); }
