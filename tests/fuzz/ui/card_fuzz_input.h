// The input of the card targets (fuzz_card_details, fuzz_card_records): the
// first bytes pick the mode (owned cards or card masters), the number of
// masters and of owned cards, the entry count, the key (i16) and up to four
// row clicks (0x7f ends them); the masters' and owned cards' records follow
// and go into the online tables through their imports (which check the
// length), then one byte per entry: its top two bits point the entry at a
// card of the mode's table (0, the low six bits its index), at the
// previous entry's card (1) or at no card, bit 5 checks it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_reader.h"
#include "ui/lists/columns/list_column.h"

namespace card_fuzz {

inline constexpr size_t kMasterBytes = 79;  // a card master record
inline constexpr size_t kOwnedBytes = 24;   // an owned card record

struct CardInput {
  int32_t mode = 0;
  int32_t key = 0;
  int32_t clicks[4] = {};
  std::vector<ListEntry> entries;
};

// Reads the input; the card tables then hold only what it brings (emptied,
// then imported).
inline CardInput ReadCardInput(const uint8_t* data, size_t size) {
  FuzzReader in{data, size};
  CardInput input;
  input.mode = in.Byte() & 1;
  const int32_t masters = in.Byte() % 9;
  const int32_t owned = in.Byte() % 9;
  const int32_t count = in.Byte() % 24;
  input.key = in.Signed16();
  for (int32_t& c : input.clicks) c = in.Byte();

  const char none = 0;
  FUZZ_CHECK(ImportNetCards(GetNetCardElement(), &none, 0, 0));
  FUZZ_CHECK(ImportNetUserCards(GetNetUserCardElement(), &none, 0, 0));
  const std::string master_bytes = in.Take(masters * kMasterBytes);
  const std::string owned_bytes = in.Take(owned * kOwnedBytes);
  ImportNetCards(GetNetCardElement(), master_bytes.data(), master_bytes.size(), masters);
  ImportNetUserCards(GetNetUserCardElement(), owned_bytes.data(), owned_bytes.size(), owned);

  input.entries.resize(static_cast<size_t>(count));
  CObject* previous = nullptr;
  for (ListEntry& e : input.entries) {
    const uint8_t b = in.Byte();
    CObject* item = nullptr;
    if ((b >> 6) == 1) {
      item = previous;
    } else if ((b >> 6) == 0) {
      item = input.mode != 0 ? static_cast<CObject*>(GetNetCard(b & 0x3f)) : GetNetUserCard(b & 0x3f);
    }
    e = {item, 1, (b >> 5) & 1};
    previous = item;
  }
  return input;
}

// n records of varied bytes.
inline std::string Records(size_t n, size_t bytes, uint8_t seed) {
  std::string s(n * bytes, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

// Both targets' seeds.
inline std::vector<std::string> CardSeeds() {
  // mode, masters, owned, entries, key (i16), click rows (4), then the
  // records, then the entry bytes.
  const auto head = [](uint8_t mode, uint8_t masters, uint8_t owned, uint8_t entries, uint8_t key) {
    return std::string{static_cast<char>(mode),
                       static_cast<char>(masters),
                       static_cast<char>(owned),
                       static_cast<char>(entries),
                       static_cast<char>(key),
                       0,
                       1,
                       3,
                       5,
                       0x7f};
  };
  return {
      head(0, 3, 4, 4, 1) + Records(3, kMasterBytes, 1) + Records(4, kOwnedBytes, 2) + std::string("\x00\x01\x02\x03"),
      head(1, 5, 0, 6, 2) + Records(5, kMasterBytes, 9) + std::string("\x00\x41\x82\x01\xc0\x04", 6),
      head(0, 2, 6, 12, 0) + Records(2, kMasterBytes, 0) + Records(6, kOwnedBytes, 0) + std::string(12, '\x05'),
      head(1, 0, 0, 3, 0),
      head(0, 1, 1, 0, 0) + Records(1, kMasterBytes, 3),
      // Owned cards whose every field reads -1 (the identifier no card
      // carries).
      head(0, 1, 2, 2, 0xff) + Records(1, kMasterBytes, 5) + std::string(2 * kOwnedBytes, '\xff') +
          std::string("\x00\x01", 2),
  };
}

}  // namespace card_fuzz
