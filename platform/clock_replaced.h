// Whether a test has replaced the clock (SetClockForTesting), for code that
// behaves deterministically under a test clock (the movie layer decodes on
// the window thread then).
#pragma once

namespace platform {

bool IsClockReplaced();

}  // namespace platform
