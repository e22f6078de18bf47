// The card details dialog's reading of arbitrary cards, without the dialog:
// the input as card_fuzz_input.h reads it (fuzz_card_details runs the same
// inputs through the dialog, which draws a whole screen per input). The
// card the key selects and the card of every row a click would show go
// through the dialog's own reading (ReadCardDetailsTexts,
// CardOfClickedRow), and the rows' names through the row renderers'
// readers. Checks: a selected card carries the key, every text ends within
// its buffer (the tactic's name on a whole character within the marker's
// label, the wrapped biography within its 2048 bytes), and a face the
// painter would draw is a master of the table (in card mode the card
// itself, in user-card mode the owned card's master).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/ui/card_fuzz_input.h"
#include "tests/ui/columns/sample_game_data.h"
#include "ui/lists/card_details_dialog.h"

namespace {

bool IsCardLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The text's NUL lies within its n bytes, and walking it a character at a
// time ends exactly there.
bool EndsWithinOnAWholeCharacter(const char* text, size_t n) {
  const void* end = std::memchr(text, '\0', n);
  if (end == nullptr) return false;
  const size_t length = static_cast<size_t>(static_cast<const char*>(end) - text);
  size_t i = 0;
  while (i < length) i += IsCardLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
  return i == length;
}

void CheckTexts(int32_t mode, const CObject* card, int32_t user_card_index) {
  CardDetailsTexts texts;
  std::memset(&texts, 0x5A, sizeof texts);
  const CNetCard* master = mode != 0 ? static_cast<const CNetCard*>(card) : nullptr;
  const CNetUserCard* owned = mode != 0 ? nullptr : static_cast<const CNetUserCard*>(card);
  ReadCardDetailsTexts(mode, master, owned, user_card_index, &texts);
  FUZZ_CHECK(EndsWithinOnAWholeCharacter(texts.tactic_name, sizeof texts.tactic_name));
  FUZZ_CHECK(texts.tactic_text != nullptr);
  (void)std::strlen(texts.tactic_text);
  FUZZ_CHECK(std::memchr(texts.biography, '\0', sizeof texts.biography) != nullptr);
  if (texts.face_card == -1) {
    FUZZ_CHECK(texts.face_experience == 0);
    return;
  }
  FUZZ_CHECK(texts.clears_face);
  FUZZ_CHECK(texts.face_card >= 0 && texts.face_card < 1000);
  const CNetCard* face = GetNetCard(texts.face_card);
  FUZZ_CHECK(face != nullptr);
  if (mode != 0) {
    FUZZ_CHECK(face == master && texts.face_experience == 0);
  } else {
    FUZZ_CHECK(owned != nullptr && user_card_index != -1);
    FUZZ_CHECK(texts.face_card == gamedata::net_user_card::MasterIndex::Get(owned->record()));
  }
}

}  // namespace

ORVEX_FUZZ_SEEDS { return card_fuzz::CardSeeds(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The other game tables (the tactics the cards name) are the sample's,
  // loaded once; the card tables hold only what the input brings.
  static const bool loaded = column_tests::LoadSampleGameData();
  if (!loaded) {
    std::fprintf(stderr, "fuzz_card_records: no sample game data\n");
    std::abort();
  }
  const card_fuzz::CardInput input = card_fuzz::ReadCardInput(data, size);
  const int32_t mode = input.mode;

  // The card the dialog opens on.
  if (mode != 0) {
    const CNetCard* card = FindNetCardById(input.key);
    FUZZ_CHECK(card == nullptr || NetCardId(card) == input.key);
    CheckTexts(mode, card, -1);
  } else {
    const CNetUserCard* card = FindNetUserCardByIdentifier(input.key);
    FUZZ_CHECK(card == nullptr || gamedata::net_user_card::Identifier::Get(card->record()) == input.key);
    CheckTexts(mode, card, input.key);
  }

  // The rows, as the dialog fills them (up to the first entry without a
  // card), their names, and the card a click on each shows.
  for (const ListEntry& e : input.entries) {
    if (e.item == nullptr) break;
    if (mode != 0) {
      (void)std::strlen(GetNetCardName(static_cast<const CNetCard*>(e.item)));
    } else {
      (void)std::strlen(GetUserCardName(static_cast<const CNetUserCard*>(e.item)));
    }
    int32_t key = 0;
    const CObject* card = CardOfClickedRow(mode, e.item, &key);
    if (card == nullptr) {
      FUZZ_CHECK(key == -1);
      continue;
    }
    FUZZ_CHECK(card == e.item && key != -1);
    CheckTexts(mode, card, key);
  }
  return 0;
}
