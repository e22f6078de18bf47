// Loading indicator, message window, animation and effect
// managers.
#include <string>

#include "app/not_yet_present/animation_effects.h"
#include "app/not_yet_present/loading_indicator.h"
#include "app/not_yet_present/message_window.h"
#include "data/gamedata/message_service.h"
#include "tests/support/doubles/doubles.h"

using orvex::test::DoubleResult;
using orvex::test::RecordDoubleCall;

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

void CMesWin::CreateParts(hvgl::IMemoryAllocator*) { RecordDoubleCall("CMesWin::CreateParts"); }

void ShowMessageAndWait(const char* text, const void* position, int wait, int time_ms) {
  RecordDoubleCall("ShowMessageAndWait " + std::string(text != nullptr ? text : "") + (position ? " position" : "") +
                   " " + std::to_string(wait) + " " + std::to_string(time_ms));
}

COrvexAnimeManager::COrvexAnimeManager() { RecordDoubleCall("COrvexAnimeManager"); }
void EffectManagerState::Init(EffectManagerState*) { RecordDoubleCall("EffectManagerState::Init"); }

int CreateEffectManager() {
  RecordDoubleCall("CreateEffectManager");
  return DoubleResult("CreateEffectManager");
}

void NumeralFontTable::Init(NumeralFontTable*) { RecordDoubleCall("NumeralFontTable::Init"); }
