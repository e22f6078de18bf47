// The numeric message, command and key codes the window procedures read.
// They keep the classic desktop values, so code written against them reads
// like the code it talks to.
#pragma once

#include <cstdint>

namespace platform {

// Window messages.
inline constexpr uint32_t WM_NULL = 0x0000;
// Messages are plain numbers, not bits: compare them with ==.
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_QUERYOPEN = 0x0013;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_SETTINGCHANGE = 0x001A;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr uint32_t WM_NCACTIVATE = 0x0086;
// The non-client presses sit 0x0160 below their client twins: 0x0201 - 0x0160 is 0x00A1. Their
// wParam holds a hit-test code such as HTCAPTION, not MK_ flags.
inline constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr uint32_t WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr uint32_t WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
// The system variants are the plain key ids plus 4. Keys pressed with Alt held arrive under these
// ids, so a handler that reads only WM_KEYDOWN misses them.
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
inline constexpr uint32_t WM_GESTURE = 0x0119;
inline constexpr uint32_t WM_GESTURENOTIFY = 0x011A;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
// Left and right each have a run of three, down, up and double click, so left plus 3 gives right:
// 0x0201 becomes 0x0204.
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
// The turn is in the high word of wParam, read with WheelDelta; the low word holds the MK_ flags.
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t WM_MOUSEHWHEEL = 0x020E;
inline constexpr uint32_t WM_MOVING = 0x0216;
inline constexpr uint32_t WM_ENTERSIZEMOVE = 0x0231;
inline constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
inline constexpr uint32_t WM_TOUCH = 0x0240;
inline constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F;
inline constexpr uint32_t WM_PALETTECHANGED = 0x0311;
// The program's own ids run from here to 0xBFFF. WM_APP + 0x4000 would already be
// kFirstRegisteredMessage.
inline constexpr uint32_t WM_APP = 0x8000;
// First id handed out by RegisterWindowMessage.
inline constexpr uint32_t kFirstRegisteredMessage = 0xC000;

// WM_SYSCOMMAND commands (compare wParam & 0xFFF0).
inline constexpr uint32_t SC_MOVE = 0xF010;
// The mask clears the low four bits, which the system may use for itself: 0xF012 & 0xFFF0 is
// 0xF010, SC_MOVE. A bare comparison would miss it.
inline constexpr uint32_t SC_MINIMIZE = 0xF020;
inline constexpr uint32_t SC_CLOSE = 0xF060;
inline constexpr uint32_t SC_MOUSEMENU = 0xF090;
inline constexpr uint32_t SC_KEYMENU = 0xF100;
inline constexpr uint32_t SC_RESTORE = 0xF120;
inline constexpr uint32_t SC_SCREENSAVE = 0xF140;

// Non-client hit-test codes.
inline constexpr uint32_t HTCAPTION = 2;
inline constexpr uint32_t HTSYSMENU = 3;
inline constexpr uint32_t HTMINBUTTON = 8;

// Mouse message key flags (low word of wParam).
inline constexpr uint32_t MK_LBUTTON = 0x0001;
// Each flag is one bit, so they combine: left button with Shift is 0x0001 | 0x0004 = 0x0005. Test
// with &, not ==.
inline constexpr uint32_t MK_RBUTTON = 0x0002;
inline constexpr uint32_t MK_SHIFT = 0x0004;
inline constexpr uint32_t MK_CONTROL = 0x0008;
inline constexpr uint32_t MK_MBUTTON = 0x0010;

// WM_SIZE kinds and WM_ACTIVATE states.
inline constexpr uint32_t SIZE_RESTORED = 0;
inline constexpr uint32_t SIZE_MINIMIZED = 1;
// The state is the low word of WM_ACTIVATE's wParam; take it with LoWord, since the high word
// tells whether the window is minimized.
inline constexpr uint32_t WA_INACTIVE = 0;
inline constexpr uint32_t WA_ACTIVE = 1;

// Signed on purpose of the arithmetic: -240 / WHEEL_DELTA is -2, while an unsigned 120 would first
// turn -240 into a huge number.
inline constexpr int WHEEL_DELTA = 120;
// Comes as the wParam of WM_SETTINGCHANGE when the wheel's line count changes.
inline constexpr uint32_t SPI_SETWHEELSCROLLLINES = 0x0069;

// Message boxes: type flags and answers.
inline constexpr uint32_t MB_OK = 0x0000;
inline constexpr uint32_t MB_YESNO = 0x0004;
inline constexpr uint32_t MB_ICONERROR = 0x0010;
inline constexpr uint32_t MB_ICONQUESTION = 0x0020;
// The icons are numbers in one four-bit field, not single bits: 0x0030 is also 0x0010 | 0x0020.
// Compare type & 0x00F0 with the name, or a warning also passes a bit test for MB_ICONERROR.
inline constexpr uint32_t MB_ICONWARNING = 0x0030;
inline constexpr uint32_t MB_ICONINFORMATION = 0x0040;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr int IDOK = 1;
// Yes and No are both nonzero, so a bare truth test would take No for Yes.
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Display mode changes.
inline constexpr uint32_t CDS_TEST = 0x00000002;
inline constexpr uint32_t CDS_FULLSCREEN = 0x00000004;
inline constexpr uint32_t CDS_RESET = 0x40000000;
// Success is 0 and the failures are negative, so a bare truth test reads the wrong way round.
inline constexpr int DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr int DISP_CHANGE_FAILED = -1;
inline constexpr int DISP_CHANGE_BADMODE = -2;
// Mode indexes with a meaning of their own.
inline constexpr uint32_t ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
// Both special indexes are at the top of the unsigned range, so check for them before using an
// index as a position in a mode list.
inline constexpr uint32_t ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu;

// Window styles and extended styles.
inline constexpr uint32_t WS_POPUP = 0x80000000u;
inline constexpr uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr uint32_t WS_CLIPCHILDREN = 0x02000000u;
// Two bits, 0x00800000 and 0x00400000. A window has a caption only with both, so test (style &
// WS_CAPTION) == WS_CAPTION.
inline constexpr uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr uint32_t WS_SYSMENU = 0x00080000u;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
// Extended styles belong to a separate word; do not combine them with the WS_ values above.
inline constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
inline constexpr uint32_t WS_EX_APPWINDOW = 0x00040000u;
// A position or size of CW_USEDEFAULT changes nothing.
inline constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000u);

// SetWindowPos flags.
inline constexpr uint32_t SWP_NOSIZE = 0x0001;
// The NO flags switch parts off, so leaving them out asks for more, not less. SWP_NOSIZE |
// SWP_NOMOVE, 0x0003, keeps the rectangle as it is.
inline constexpr uint32_t SWP_NOMOVE = 0x0002;
inline constexpr uint32_t SWP_NOZORDER = 0x0004;
inline constexpr uint32_t SWP_NOREDRAW = 0x0008;
inline constexpr uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr uint32_t SWP_FRAMECHANGED = 0x0020;
inline constexpr uint32_t SWP_SHOWWINDOW = 0x0040;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
// Numbers, not flags: SW_SHOWNORMAL | SW_SHOWNOACTIVATE would be 5, which is SW_SHOW.
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// Virtual keys.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
// Not the MK_ bits: the middle button is 0x04 here and 0x0010 there.
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
// The Alt key.
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_CONVERT = 0x1C;     // 変換
inline constexpr int VK_NONCONVERT = 0x1D;  // 無変換
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_APPS = 0x5D;
// The keypad digits run without a gap, so key - VK_NUMPAD0 is the digit: 0x67 - 0x60 is 7.
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_NUMPAD9 = 0x69;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
// Function keys are consecutive: number n is VK_F1 + n - 1, so F12 is 0x70 + 11 = 0x7B.
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
// The characters noted beside the OEM keys are those of a US layout; other layouts may put others
// on the same code.
inline constexpr int VK_OEM_1 = 0xBA;     // ;:
inline constexpr int VK_OEM_PLUS = 0xBB;  // =+
inline constexpr int VK_OEM_COMMA = 0xBC;
inline constexpr int VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_PERIOD = 0xBE;
inline constexpr int VK_OEM_2 = 0xBF;     // /?
inline constexpr int VK_OEM_3 = 0xC0;     // `~
inline constexpr int VK_OEM_4 = 0xDB;     // [{
inline constexpr int VK_OEM_5 = 0xDC;     // backslash
inline constexpr int VK_OEM_6 = 0xDD;     // ]}
inline constexpr int VK_OEM_7 = 0xDE;     // '"
inline constexpr int VK_OEM_102 = 0xE2;   // the extra key beside left Shift (ろ on Japanese keyboards)
inline constexpr int VK_OEM_COPY = 0xF2;  // かな (カタカナ/ひらがな)
inline constexpr int VK_OEM_AUTO = 0xF3;  // 半角/全角

// Key message lParam fields.
inline constexpr uint32_t kKeyRepeatMask = 0x0000FFFFu;
// The scan code takes bits 16 to 23, so shift and then mask with 0xFF. An lParam of 0x014B0001
// holds scan code 0x4B, repeat count 1 and the kKeyExtended bit.
inline constexpr int kKeyScanShift = 16;
inline constexpr uint32_t kKeyExtended = 1u << 24;
inline constexpr uint32_t kKeyAltDown = 1u << 29;
// The key was already down before this message; on WM_KEYDOWN that marks an auto-repeat.
inline constexpr uint32_t kKeyPreviousDown = 1u << 30;
inline constexpr uint32_t kKeyTransitionUp = 1u << 31;

// Word helpers.
constexpr uint32_t LoWord(uintptr_t v) { return static_cast<uint32_t>(v & 0xFFFF); }
// Bits above 31 are dropped where uintptr_t is wider: HiWord(0x0001000200030004) is 0x0003.
constexpr uint32_t HiWord(uintptr_t v) { return static_cast<uint32_t>((v >> 16) & 0xFFFF); }
// Signed 16-bit halves of a point lParam.
constexpr int PointX(intptr_t lparam) { return static_cast<int16_t>(static_cast<uint16_t>(lparam & 0xFFFF)); }
// The step through int16_t keeps coordinates negative, as on a monitor above the primary one: a
// high word of 0xFFF6 gives -10, where HiWord would give 65526.
constexpr int PointY(intptr_t lparam) { return static_cast<int16_t>(static_cast<uint16_t>((lparam >> 16) & 0xFFFF)); }
// (x & 0xFFFF) | (y << 16) as a 32-bit value, sign-extended.
constexpr intptr_t MakePointParam(int x, int y) {
  // Without the mask a negative x would spread its sign bits over y. For (-5, 10) the halves are
  // 0x0000FFFB and 0x000A0000, giving 0x000AFFFB, which PointX and PointY read back as -5 and 10.
  // Values outside -32768..32767 wrap.
  return static_cast<int32_t>(static_cast<uint32_t>(x & 0xFFFF) | (static_cast<uint32_t>(y & 0xFFFF) << 16));
}
// Signed wheel delta from a wheel message's wParam.
constexpr int WheelDelta(uintptr_t wparam) { return static_cast<int16_t>(static_cast<uint16_t>(HiWord(wparam))); }

}  // namespace platform
