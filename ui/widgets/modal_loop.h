// Nested modal loops. A screen that wants an answer calls RunModalLoop; its
// event handlers end the innermost loop by storing a value other than -1 in
// g_modalResult, or by setting g_modalCancel (docs/modal-loop.md). Each turn
// pumps one frame through the frame-pump hook, so nested loops started from
// handlers keep the program running.
//
// Window's thread only.
#pragma once

#include <cstdint>

// The innermost loop's result; -1 while it runs.
extern int g_modalResult;
// Non-zero ends the innermost loop without a result.
extern int g_modalCancel;

// Result -1, cancel 0 and an empty state stack (also done before main).
void InitModalState();
// Saves (g_modalCancel, g_modalResult); the stack grows as loops nest.
void PushModalState();
// Restores the last saved pair; nothing when nothing is saved.
void PopModalState();
// Saved pairs, for tests.
int ModalStateDepth();

// Runs one loop and returns its result (-1 after a cancel alone, on quit,
// or when no frame pump is installed). Input queued when the loop starts or
// ends is discarded; with wait_mouse_up the loop returns only after both
// mouse buttons are released.
int RunModalLoop(int wait_mouse_up);

// Returns once neither mouse button is down, or at once while the
// application is inactive. Pumps nothing; sleeps 1 ms between polls.
void WaitMouseButtonsUp();
