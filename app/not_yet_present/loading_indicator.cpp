/*
 * Provisional loading indicator: begin, pump and end show nothing and keep no state, so unpaired
 * calls do no harm.
 */
#include "app/not_yet_present/loading_indicator.h"

#include "app/not_yet_present.h"

int CreateLoadingView() {
  NOT_YET_PRESENT("loading indicator");
  return kNotYetPresent;
}

int LoadLoadingViewImages() {
  NOT_YET_PRESENT("loading indicator");
  // InitSystem does not read this answer, so 0 does not stop start-up.
  return 0;
}

void BeginLoadingIndicator() { NOT_YET_PRESENT("loading indicator"); }

void EndLoadingIndicator() { NOT_YET_PRESENT("loading indicator"); }

void PumpLoadingIndicator() { NOT_YET_PRESENT("loading indicator"); }
