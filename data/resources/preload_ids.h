// The resources the start-up preload keeps packed in the resource cache,
// in the order it loads them.
#pragma once

#include <array>

inline constexpr std::array<int, 47> PRELOAD_RESOURCE_IDS = {
    298,  305,                                                                          //
    223,  224,  225,  226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238,  //
    244,  245,  246,  247, 248, 249, 250, 251, 252, 253, 254, 255, 256, 257, 258,       //
    263,                                                                                //
    265,  266,  267,  268, 269, 270, 271, 272, 273,                                     //
    1074, 1073, 1075, 991,
};
