/*
 * Provisional message manager: its -1 is nonzero, so InitSystem's plain truth test still goes on
 * to set the message field tables.
 */
#include "app/not_yet_present/message_manager.h"

#include "app/not_yet_present.h"

int CreateMessageManager() {
  NOT_YET_PRESENT("message manager");
  return kNotYetPresent;
}
