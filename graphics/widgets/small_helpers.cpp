#include "graphics/widgets/small_helpers.h"

static_assert(MakeZKey(1, 0) == 0x10001u);
