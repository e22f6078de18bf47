// The notice dialog's page layout: where each line of a notice text starts
// in a box 728 wide (font size 0: a single byte 10 wide, a double-byte
// character 20), with the text area's kinsoku rules at the right edge and
// the text area's escape sequences taking no width. The dialog counts the
// lines with it and draws the same lines.
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

// The page box inside the page sprite.
inline constexpr int kNoticeBoxX = 10;
inline constexpr int kNoticeBoxY = 8;
inline constexpr int kNoticeBoxW = 728;
inline constexpr int kNoticeBoxH = 428;
inline constexpr int kNoticeLineGap = 4;
inline constexpr int kNoticeCellW = 10;
inline constexpr int kNoticeCellH = 20;
// Lines on one page; more make the scroll bar active.
inline constexpr int kNoticePageLines = 18;

// Called once per step of the walk (a character, a line feed or an escape
// sequence), so that a caller can keep a session alive over a long text.
using NoticeTick = void (*)();

// The byte offset of each line's start in the NUL-terminated text: the
// first is 0, so there is always at least one line. Nothing is read past
// the NUL. A null text is one empty line; a null tick is no tick.
std::vector<int32_t> LayoutNoticeText(const char* text, NoticeTick tick);
