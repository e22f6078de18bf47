// The members of the SSE2 unscaled opaque family as the kernel tables list
// them: for operators 0, 4 and 8, fourteen option sets each (tint and the
// depth state), with every table index the member fills.
#pragma once

#include "tests/graphics/kernels/support/member_rows.h"

namespace graphics_test {

// Each row ties one member to the table indices it fills, so tests can check the tables against a
// fixed list. The operators' indices end in 0, 4 and 8, the tint adds 0x20, and a row's list
// begins with the index given before its count. Indices 0x10 apart share a member, as 0x240 and
// 0x250 do. A constant depth adds 0x100, and without depth that bit changes nothing, so the kNone
// rows also take the indices 0x100 higher: 0x200, 0x210, 0x300 and 0x310. An operator thus fills 2
// * 4 + 12 * 2 = 32 indices, and the three fill 96.
inline constexpr MemberRow kSse2UnscaledOpaqueMembers[] = {
    {0, 0, false, false, DepthState::kNone, 0x200, 4, {{0x200, 0x210, 0x300, 0x310}}, true},
    {0, 0, false, true, DepthState::kNone, 0x220, 4, {{0x220, 0x230, 0x320, 0x330}}, true},
    {0, 0, false, false, DepthState::kTest, 0x240, 2, {{0x240, 0x250}}, true},
    {0, 0, false, true, DepthState::kTest, 0x260, 2, {{0x260, 0x270}}, true},
    {0, 0, false, false, DepthState::kWrite, 0x280, 2, {{0x280, 0x290}}, true},
    {0, 0, false, true, DepthState::kWrite, 0x2A0, 2, {{0x2A0, 0x2B0}}, true},
    {0, 0, false, false, DepthState::kTestWrite, 0x2C0, 2, {{0x2C0, 0x2D0}}, true},
    {0, 0, false, true, DepthState::kTestWrite, 0x2E0, 2, {{0x2E0, 0x2F0}}, true},
    {0, 0, false, false, DepthState::kTestConst, 0x340, 2, {{0x340, 0x350}}, true},
    {0, 0, false, true, DepthState::kTestConst, 0x360, 2, {{0x360, 0x370}}, true},
    {0, 0, false, false, DepthState::kWriteConst, 0x380, 2, {{0x380, 0x390}}, true},
    {0, 0, false, true, DepthState::kWriteConst, 0x3A0, 2, {{0x3A0, 0x3B0}}, true},
    {0, 0, false, false, DepthState::kTestWriteConst, 0x3C0, 2, {{0x3C0, 0x3D0}}, true},
    {0, 0, false, true, DepthState::kTestWriteConst, 0x3E0, 2, {{0x3E0, 0x3F0}}, true},
    {1, 0, false, false, DepthState::kNone, 0x204, 4, {{0x204, 0x214, 0x304, 0x314}}, true},
    {1, 0, false, true, DepthState::kNone, 0x224, 4, {{0x224, 0x234, 0x324, 0x334}}, true},
    {1, 0, false, false, DepthState::kTest, 0x244, 2, {{0x244, 0x254}}, true},
    {1, 0, false, true, DepthState::kTest, 0x264, 2, {{0x264, 0x274}}, true},
    {1, 0, false, false, DepthState::kWrite, 0x284, 2, {{0x284, 0x294}}, true},
    {1, 0, false, true, DepthState::kWrite, 0x2A4, 2, {{0x2A4, 0x2B4}}, true},
    {1, 0, false, false, DepthState::kTestWrite, 0x2C4, 2, {{0x2C4, 0x2D4}}, true},
    {1, 0, false, true, DepthState::kTestWrite, 0x2E4, 2, {{0x2E4, 0x2F4}}, true},
    {1, 0, false, false, DepthState::kTestConst, 0x344, 2, {{0x344, 0x354}}, true},
    {1, 0, false, true, DepthState::kTestConst, 0x364, 2, {{0x364, 0x374}}, true},
    {1, 0, false, false, DepthState::kWriteConst, 0x384, 2, {{0x384, 0x394}}, true},
    {1, 0, false, true, DepthState::kWriteConst, 0x3A4, 2, {{0x3A4, 0x3B4}}, true},
    {1, 0, false, false, DepthState::kTestWriteConst, 0x3C4, 2, {{0x3C4, 0x3D4}}, true},
    {1, 0, false, true, DepthState::kTestWriteConst, 0x3E4, 2, {{0x3E4, 0x3F4}}, true},
    {2, 0, false, false, DepthState::kNone, 0x208, 4, {{0x208, 0x218, 0x308, 0x318}}, true},
    {2, 0, false, true, DepthState::kNone, 0x228, 4, {{0x228, 0x238, 0x328, 0x338}}, true},
    {2, 0, false, false, DepthState::kTest, 0x248, 2, {{0x248, 0x258}}, true},
    {2, 0, false, true, DepthState::kTest, 0x268, 2, {{0x268, 0x278}}, true},
    {2, 0, false, false, DepthState::kWrite, 0x288, 2, {{0x288, 0x298}}, true},
    {2, 0, false, true, DepthState::kWrite, 0x2A8, 2, {{0x2A8, 0x2B8}}, true},
    {2, 0, false, false, DepthState::kTestWrite, 0x2C8, 2, {{0x2C8, 0x2D8}}, true},
    {2, 0, false, true, DepthState::kTestWrite, 0x2E8, 2, {{0x2E8, 0x2F8}}, true},
    {2, 0, false, false, DepthState::kTestConst, 0x348, 2, {{0x348, 0x358}}, true},
    {2, 0, false, true, DepthState::kTestConst, 0x368, 2, {{0x368, 0x378}}, true},
    {2, 0, false, false, DepthState::kWriteConst, 0x388, 2, {{0x388, 0x398}}, true},
    {2, 0, false, true, DepthState::kWriteConst, 0x3A8, 2, {{0x3A8, 0x3B8}}, true},
    {2, 0, false, false, DepthState::kTestWriteConst, 0x3C8, 2, {{0x3C8, 0x3D8}}, true},
    {2, 0, false, true, DepthState::kTestWriteConst, 0x3E8, 2, {{0x3E8, 0x3F8}}, true},
};

}  // namespace graphics_test
