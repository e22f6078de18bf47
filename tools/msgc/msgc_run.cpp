#include "tools/msgc/msgc_run.h"

namespace msgc {

bool RunMessage(const std::string&, int, const std::string&, std::string*, std::string* error) {
  *error = "run is not available yet";
  return false;
}

}  // namespace msgc
