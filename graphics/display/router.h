// The input router's free functions; the member operations are declared in
// display_manager.h.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

class CView;
class COrvexDisplayManager;
struct RoutedInput;

// Kinds the gesture and touch decoders answer.
inline constexpr int kInputKindNone = 0;
inline constexpr int kInputKindZoom = 3;
inline constexpr int kInputKindPan = 4;
inline constexpr int kInputKindRotate = 5;
inline constexpr int kInputKindTwoFingerTap = 6;
inline constexpr int kInputKindPressAndTap = 7;
inline constexpr int kInputKindTwoFingerTouch = 8;

// Whether a frame window procedure hands the message to RouteInput: keys,
// timers, gestures, touch, mouse movement, the left and right buttons and
// the wheel.
bool IsRoutedInput(uint32_t message);
// Whether RouteInput finds the message's view at the point the message
// carries (mouse messages and the gesture notice); other input goes to the
// view under the cursor.
bool RoutedInputHasPoint(uint32_t message);
// Calls the view operation for the message; nothing while input is
// discarded or for a null view. Middle-button messages are not delivered.
void DispatchInputToView(uint32_t message, CView* view, RoutedInput* input, COrvexDisplayManager* manager, int kind);
// The enabled view hit at the point: FindViewAtPoint when it has children,
// else the view itself; null otherwise.
CView* HitTestViewTree(const IntPoint& point, CView* view);
// Configures the frame window's gestures for a landing finger: everything
// when the view wants pans at a point on the screen, else all but pan.
void ConfigureGestures(COrvexDisplayManager* manager, CView* view, const RoutedInput& input);
// Zeroes the smaller component of a movement below a tenth of the larger.
void SnapToDominantAxis(IntPoint* delta);
