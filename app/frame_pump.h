// The frame pump every modal loop calls once per iteration, the message pump
// under it with the manual caption drag, and the wheel set-up.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

extern int g_caption_drag_active;
extern platform::Point g_caption_drag_last;  // screen coordinates
extern uint32_t g_wheel_message;             // the registered legacy roll message
// Set by PumpMessages when it takes the quit message (also inside a wait
// that drains messages without a frame).
extern int g_quit_taken;
// Set by RunProgram before its flow: then the next PumpFrame that completes
// outside a file wait after a quit was taken ends the program (ExitGame).
extern int g_quit_ends_run;

// One frame: present, the service client's step, the messages, the windows'
// ticks, timers and callbacks (not while a file wait pumps frames), sound
// and the peer-to-peer step. 1 when the quit message was taken, else 0;
// does nothing before the display manager exists.
int PumpFrame();
// PumpFrame for the foundation's file-wait hook.
void PumpFrameForFileWait();
// Drains the message queue without waiting; 1 on the quit message.
int PumpMessages();

void BeginCaptionDrag();
void TrackCaptionDrag();

// Looks for a legacy wheel driver and registers its messages. Returns the
// driver's window (kNone: none); *scroll_lines is 3 without a driver.
platform::WindowHandle RegisterLegacyWheelMessages(uint32_t* roll_message, uint32_t* support_message,
                                                   uint32_t* scroll_lines_message, int* support_answer,
                                                   int* scroll_lines);
// Sets g_wheel_message and g_wheel_scroll_lines.
void InitMouseWheelSupport();
