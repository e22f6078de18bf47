// The selection flow's state machine on arbitrary scripts. The first bytes
// set the flow's flags, the caller's count (0..64), min, max and box kind;
// then each step is a command byte, a row as a signed 16-bit value, a mask
// of rows to check and a byte that picks a reversal or rotation of the
// level's rows (the list's sort). A scripted runner stands in for the
// dialogs. After every run: on -1 the caller's entries are unchanged, after
// a finish every flag is 0 or 1, and the allocator holds no block.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_reader.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/test_allocator.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_runner.h"

ORVEX_FUZZ_SEEDS {
  return {
      std::string("\x00\x0a\x00\x01\x00", 5) + std::string("\x00\x03\x00\x08\x00", 5),
      std::string("\x10\x0a\x00\x06\x01", 5) +
          std::string("\x07\x02\x00\x04\x01\x08\x02\x00\x00\x00\x00\x00\x00\x2a\x01", 15),
      std::string("\x40\x05\x01\x01\x03", 5) +
          std::string("\x02\xff\xff\x00\x00\x03\x00\x00\x00\x00\x09\x01\x00\x1f\x02", 15),
      std::string("\x21\x40\x00\x06\x01", 5) + std::string("\x04\x00\x00\xff\x03\x05\x00\x00\x00\x00", 10),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader in{data, size};
  const uint8_t flags = in.Byte();
  const int32_t count = in.Byte() % 65;
  const int32_t min = in.Byte() % 4;
  const int32_t max = in.Byte() % 8;
  const int32_t box = in.Byte() % 5;

  std::vector<std::string> items(static_cast<size_t>(count));
  std::vector<ListEntry> entries;
  for (int32_t i = 0; i < count; ++i) {
    entries.push_back({reinterpret_cast<CObject*>(&items[static_cast<size_t>(i)]), (i % 5) != 4 ? 1 : 0, i % 7 == 0});
  }
  const std::vector<ListEntry> before = entries;

  orvex::test::TestAllocator alloc;
  SelectionFlow flow;
  flow.Init();
  flow.m_overlay = flags & 1;
  flow.m_push_help = (flags >> 1) & 1;
  flow.m_record_mode = (flags >> 2) & 1;
  flow.m_copy_back_by_position = (flags >> 3) & 1;
  flow.m_restore_page = (flags >> 4) & 1;
  if ((flags >> 5) & 1) flow.PreselectItem(count, entries.empty() ? nullptr : entries[0].item, entries.data());

  int steps = 0;
  SetSelectionLevelRunnerForTesting([&](const SelectionLevelCall& call) -> int32_t {
    if (in.Done() || ++steps > 600) return -1;
    const int32_t command = static_cast<int8_t>(in.Byte());
    int32_t h = in.Signed16();
    const uint8_t mask = in.Byte();
    const uint8_t sort = in.Byte();
    if (call.entries != nullptr && call.count > 0) {
      if (sort & 1) std::reverse(call.entries, call.entries + call.count);
      if (sort & 2) std::rotate(call.entries, call.entries + (sort >> 2) % call.count, call.entries + call.count);
      for (int32_t r = 0; r < call.count && r < 8; ++r) {
        if (mask & (1 << r)) call.entries[r].checked = 1;
      }
    }
    // A list that finishes (OK, the extra button) answers its first checked
    // row or its row count, never a negative: only a cancelled list answers
    // -1, and the flow hands that on with the caller's entries untouched.
    if ((command == 0 || command == 9) && h < 0) h = call.count;
    g_selection_context.m_flow->m_pending_kind = 92;
    if (command >= -1) SetSelectionCommand(command);
    return h;
  });
  const int32_t result =
      RunSelectionFlow(nullptr, &flow, (flags & 0x80) ? 76 : 92, entries.empty() ? nullptr : entries.data(), count, min,
                       max, box, nullptr, 0x100, &alloc, &alloc, 0);
  SetSelectionLevelRunnerForTesting({});

  if (result == -1 && !entries.empty()) {
    FUZZ_CHECK(std::memcmp(entries.data(), before.data(), entries.size() * sizeof(ListEntry)) == 0);
  }
  for (const ListEntry& e : entries) {
    FUZZ_CHECK(e.checked == 0 || e.checked == 1);
    FUZZ_CHECK(e.enabled == 0 || e.enabled == 1);
  }
  FUZZ_CHECK(alloc.LiveBlocks() == 0);
  FUZZ_CHECK(g_selection_context.m_flow == nullptr);
  return 0;
}
