/*
 * Exercises the global ring of string slots and the formatters that write into it. The ring's
 * position carries over between tests, so they compare slots with one they took themselves and
 * never assume a starting slot. A returned pointer keeps its text only until the ring comes round
 * to it again.
 */
#include "foundation/ring_strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "platform/sj.h"

namespace {

TEST(RingStrings, NextCyclesThroughAllSlots) {
  char* first = g_ring_strings.Next();
  std::strcpy(first, "still here");
  std::set<char*> seen{first};
  // Starts at 1 because first already took a slot, so the loop ends after exactly one lap.
  for (int i = 1; i < CRingStringBuffer::kSlotCount; ++i) {
    char* slot = g_ring_strings.Next();
    EXPECT_EQ(slot[0], 0);
    slot[0] = 'x';
    seen.insert(slot);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(CRingStringBuffer::kSlotCount));
  EXPECT_STREQ(first, "still here");    // valid for 127 further slots
  char* again = g_ring_strings.Next();  // the 129th call
  EXPECT_EQ(again, first);
  EXPECT_EQ(again[0], 0);
  EXPECT_STREQ(again + 1, "till here");  // only byte 0 is cleared
}

TEST(RingStrings, FormatIsBoundedToTheSlot) {
  std::string long_text(300, 'a');
  for (std::size_t i = 0; i < long_text.size(); ++i) long_text[i] = static_cast<char>('a' + i % 26);
  const char* slot = g_ring_strings.Format("%s", long_text.c_str());
  EXPECT_EQ(std::strlen(slot), 255u);
  EXPECT_EQ(std::string(slot), long_text.substr(0, 255));

  // A double-byte character whose lead byte lands at offset 254 is dropped.
  std::string cut = std::string(254, 'b') + "表"_sj + "c";
  // The character would fill offsets 254 and 255, leaving no room for the NUL. It is dropped
  // whole, and the "c" after it is not pulled forward.
  slot = g_ring_strings.Format("%s", cut.c_str());
  EXPECT_EQ(std::string(slot), std::string(254, 'b'));
  // One byte less: 253 + 2 = 255, so the character just fits and only the "c" is lost.
  std::string fits = std::string(253, 'b') + "表"_sj + "c";
  slot = g_ring_strings.Format("%s", fits.c_str());
  EXPECT_EQ(std::string(slot), std::string(253, 'b') + "表"_sj);

  slot = g_ring_strings.Format("%k|%m|%w|%t", 123456789, 25, 10, 12345);
  EXPECT_EQ(std::string(slot), std::string("一億二千三百四十五万六千七百八十九|2貫500文|１０|1万2345"_sj));
}

TEST(RingStrings, FormatIntTempUsesTheNextSlot) {
  char* before = g_ring_strings.Next();
  // Together with the call above this completes a lap, so the next slot handed out is before.
  for (int i = 1; i < CRingStringBuffer::kSlotCount; ++i) g_ring_strings.Next();
  // INT_MIN has no positive counterpart in int, so plain negation before extracting digits would
  // overflow.
  char* text = FormatIntTemp(INT_MIN);
  EXPECT_EQ(text, before);
  EXPECT_STREQ(text, "-2147483648");
  EXPECT_STREQ(FormatIntTemp(0), "0");
  EXPECT_STREQ(FormatIntTemp(-42), "-42");
}

}  // namespace
