/*
 * Maps result codes to their names with a single switch.
 */
#include "sound/hvsl/result.h"

namespace hvsl {

const char* HvslResultName(int32_t code) {
  switch (code) {
    case kHvslOk:
      // The names are string literals: they last for the whole program and must not be freed.
      return "HvslOk";
    case kHvslNotInitialized:
      return "HvslNotInitialized";
    case kHvslInUse:
      return "HvslInUse";
    case kHvslNotOpen:
      return "HvslNotOpen";
    case kHvslNoResource:
      return "HvslNoResource";
    case kHvslInvalidArgument:
      return "HvslInvalidArgument";
    case kHvslInvalidHandle:
      return "HvslInvalidHandle";
    case kHvslNoFreeRequest:
      return "HvslNoFreeRequest";
    case kHvslAlreadyOpen:
      return "HvslAlreadyOpen";
    case kHvslOpenFailed:
      return "HvslOpenFailed";
    case kHvslFileError:
      return "HvslFileError";
    // A code added to result.h needs its own case above, or it ends up here.
    default:
      return nullptr;
  }
}

}  // namespace hvsl
