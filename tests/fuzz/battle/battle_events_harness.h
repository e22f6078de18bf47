// The battle input under arbitrary events, as fuzz_battle_events plays it:
// bytes -> a stream of view events (wheel, keys, pans, two-finger touches
// and the battle's pointer events 23..26, with any fields, Shift, Ctrl and
// the left button) fed to the battle input of the sample practice battle on
// map 45 while it plays headless, from a point saved after the battle's
// open in a world kept for the process. The input's first byte: bit 0
// touch operation. Then events of 15 bytes: the frames to wait before it
// (its low 6 bits), its kind (the low 3 bits pick one of the eight), the
// held keys and buttons (bit 0 Shift, bit 1 Ctrl, bit 2 the left button),
// then x, y, id, value, x2, y2 (little-endian 16-bit each).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "battle/headless/runner.h"

namespace battle_events_fuzz {

// The frames of the whole battle.
inline constexpr int32_t kFrames = 600;
// The frames an input's battle goes on after its last event. A command the
// input issues executes two turns (four steps) later in this battle, and
// the input's frame work after its last event (the release a held press
// owes, hover, edge scroll, route arrows) issues nothing more: the margin
// is five times the command delay.
inline constexpr int32_t kFramesAfterEvents = 20;

// The frame (counted from 0 at the first frame the battle plays from its
// point) whose frame work feeds the input's last event; -1 when the input
// holds no whole event.
int32_t LastEventFrame(const uint8_t* data, std::size_t size);

// The steps the input's battle plays: up to `frames_after` frames after
// the frame of its last event, or the whole kFrames when `frames_after` is
// negative (never past kFrames).
int32_t PlayedSteps(const uint8_t* data, std::size_t size, int32_t frames_after);

// Plays the input into the sample battle for PlayedSteps steps, a digest
// line every step (nothing opens for an empty input).
battle::headless::RunResult PlayEvents(const uint8_t* data, std::size_t size, int32_t frames_after);

// The trace of the sample battle without input, played whole.
const std::vector<std::string>& QuietTrace();

// The commands a run recorded, played alone into the same battle (without
// its scripted orders) for `steps` steps, with no digest per step or turn;
// `ok` false when the replay or its script could not be read.
battle::headless::RunResult ReplayRecordedCommands(const battle::headless::RunResult& run, int32_t steps, bool* ok);

// The code-made seeds: a drag and orders, touch operation, fields at their
// extremes.
std::vector<std::string> Seeds();

}  // namespace battle_events_fuzz
