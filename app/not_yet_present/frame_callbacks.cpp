/*
 * Provisional frame callbacks: with no registry to hold callbacks, tick, suspend and resume only
 * record the service and keep no state.
 */
#include "app/not_yet_present/frame_callbacks.h"

#include "app/not_yet_present.h"

CCallbackRegistry* CreateCallbackRegistry() {
  NOT_YET_PRESENT("frame callbacks");
  return nullptr;
}

void TickCallbacks() { NOT_YET_PRESENT("frame callbacks"); }

void SuspendCallbacks() { NOT_YET_PRESENT("frame callbacks"); }

void ResumeCallbacks() { NOT_YET_PRESENT("frame callbacks"); }
