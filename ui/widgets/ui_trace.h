// The UI trace: with ORVEX_UI_TRACE=<file> set, the modal loops and the
// online scene manager append lines that say which window runs and where
// its controls are, so a script or a window-system driver can find them.
// Without the variable nothing is opened or written. UTF-8 lines, each
// flushed at once:
//
//   modal <depth> <class>      a modal loop pumped its first frame
//   ctl <id> <x> <y> <w> <h> vis=<0|1> en=<0|1> click=<0|1> kind=<button|text|slider>
//                              one per button, text input or slider
//                              under the modal input root (absolute
//                              client coordinates; a slider's rectangle
//                              is its thumb's), after its modal line
//   scene <id> <class>         the scene manager runs a scene
//   end <depth> <result>       a modal loop returns
//   movie <state> <ms>         the battle's movie window reached a state:
//                              band (open), playing (its first frame
//                              presented), at (every 500 ms of the movie),
//                              skipped, ended, abandoned, stills (still
//                              pictures shown), still-shown (the plan's
//                              picture opaque), closed (the darkening
//                              undone); ms is the movie's position, else 0
//   anime <state> <ms>         the matching animation: start, shown (every
//                              part of it in, the rank sound's time),
//                              end; ms is the animation's time
//   battle <state>             the battle scene: ready (its opening
//                              direction ended, the player's input taken)
//   battle received <type>     an online battle took a command of the
//                              peer's (its command type), once a command
//   battle ordered <type>      a click or right click on the battle map
//                              left a command of a local side (its command
//                              type: 1 move, 4 stop, 5 attack ...), one
//                              line a command
//   battle advice <message>    the advisor's message window opens with
//                              this message (the tutorial's talks in the
//                              war council and its lessons in the battle)
//   battle asked <message>     the battle's own yes/no window opened with
//                              this question (the online forfeit, 6198):
//                              it runs no modal loop, so no modal line
//                              marks it
//   battle answered <yes>      that window was answered: 1 はい, 0 いいえ
//                              (or a right click)
//   message <id>               the online scenes' message window or a
//                              notice shows the message with this id
//                              (the matching's messages, the ranking's
//                              search with no match)
//   fame <from> <to>           the fame change view opened, counting from
//                              the fame before the battle to the fame after
//   call <step> <ok>           an online scene's service step returned
//                              (its name, e.g. RunGetUserRanking; ok 1 or
//                              0): a script waits on it instead of a time
//                              that a slow service outlasts
//   patch <state> <bytes>      the update download's window: open (then
//                              the ctl lines of its controls), progress
//                              (each report, the bytes received so far),
//                              closed; bytes 0 but for progress
//   frame <n>                  the program's frame pump presented its n-th
//                              frame (from 1); only with
//                              ORVEX_UI_TRACE_FRAMES=1 as well, for a
//                              window-system driver that waits for the
//                              frames that follow its input instead of a
//                              time that a loaded machine may outlast
//
// Every line but the ctl and frame lines is also kept in memory (the last 1024) for
// a script that waits on a line (FindUiTraceLine), but only while such a
// script is registered (AddUiTraceWaiter) or the file is on; with neither,
// no line is built.
//
// The class is the demangled type name. Window's thread only.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/blit_interface/geometry.h"

class CView;

// Whether the variable names a file (read once).
bool IsUiTraceOn();
// The modal and ctl lines of the running loop (called by RunModalLoop).
void TraceModalOpened(int depth);
// The end line (called by RunModalLoop).
void TraceModalEnded(int depth, int result);
// The scene line.
void TraceScene(int32_t id, const CView* scene);
// A movie line.
void TraceMovie(const char* state, int64_t ms);
// A matching-animation line.
void TraceAnime(const char* state, int64_t ms);
// A battle line, and one with a value.
void TraceBattle(const char* state);
void TraceBattle(const char* state, int32_t value);
// A message line.
void TraceMessage(int32_t id);
// The fame change's line.
void TraceFame(int32_t from, int32_t to);
// A service step's line.
void TraceCall(const char* step, int ok);
// A line of the update download's window; with `window`, its controls'
// ctl lines after it (the window runs no modal loop of its own).
void TracePatchWindow(const char* state, int64_t bytes, const CView* window);
// A frame line (called by the program's frame pump after it presented);
// nothing unless both variables are set.
void TraceFramePresented();
// The demangled type name of a view ("null" without one).
std::string UiTraceClassName(const CView* view);
// The id of the last scene traced, kept with the file or without it; -1
// before the first.
int32_t UiTraceLastScene();
// Whether the innermost running modal loop has pumped its first frame
// (its modal line is due or written): its controls take input.
bool IsUiTraceLoopRunning();
// The place of the last button or text input with this id under the
// modal input root, in the order of the ctl lines; false when none.
bool FindUiTraceControl(int32_t id, IntRect* rect);
// Whether a control with this id under the modal input root takes a click
// now: it and the views above it shown, it enabled and, a button,
// clickable.
bool UiTraceControlTakesClick(int32_t id);
// A script that waits on lines registers while it may wait, so that the
// lines are kept; the kept lines go when the last one is removed and the
// file is off.
void AddUiTraceWaiter();
void RemoveUiTraceWaiter();
// Lines kept so far (ctl lines aside), counted from the start.
uint64_t UiTraceLineCount();
// The first kept line from number *cursor on whose first two words are
// `kind_state` ("battle ready"): true with *cursor past it, else false. A
// cursor older than the kept lines moves to the oldest.
bool FindUiTraceLine(const std::string& kind_state, uint64_t* cursor);
// Closes the file, forgets the last scene and the kept lines (the
// registered scripts stay registered) and reads the variable again at the
// next line.
void ResetUiTraceForTesting();
