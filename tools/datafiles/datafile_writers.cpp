/*
 * Builds settings images, chunk containers and save streams as byte strings in memory, with thin
 * wrappers that put them on disk, and reads the settings and save forms back. Chunk and save
 * blocks go through Scrambled one by one, and reading a save stream runs the same routine again to
 * undo it. The settings dump is driven by a field table whose coverage of the record is checked at
 * compile time. The in-memory functions hand error text to the caller, while the file wrappers
 * print it to standard error.
 */
#include "tools/datafiles/datafile_writers.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "data/resources/save_data_file.h"
#include "data/resources/system_data_file.h"
#include "foundation/block_scrambler.h"
#include "foundation/byte_order.h"
#include "tools/common/whole_file.h"

namespace datafiles {
namespace {

// Appends the low byte first whatever the host's byte order: 258 becomes 02 01 00 00.
void PutLe32(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// Works on its own copy, so the caller's block stays as it was. Each call starts from the same
// seed, which lets a block be unscrambled without the ones before it. The length does not change.
std::string Scrambled(std::string bytes) {
  ScrambleBuffer(kScrambleSeed, bytes.size(), bytes.data());
  return bytes;
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The fields of the settings record in file order, as the dump lists them.
enum class FieldKind { kText, kInt32, kHex32, kUint8, kBytes };
// One named member of the record. An array member is a single entry whose size covers all its
// elements; FieldText splits it by kind.
struct Field {
  int offset;
  int size;  // bytes
  FieldKind kind;
  const char* name;
};

// Offset and size are taken from the struct itself, so an entry follows its member when the layout
// moves; only the kind and the name are given by hand.
#define ORVEX_FIELD(member, kind, name)                                                                             \
  Field {                                                                                                           \
    static_cast<int>(offsetof(GameConfigRecord, member)), static_cast<int>(sizeof(GameConfigRecord::member)), kind, \
        name                                                                                                        \
  }

constexpr Field kFields[] = {
    ORVEX_FIELD(login_id, FieldKind::kText, "remembered login id"),
    ORVEX_FIELD(reserved_011, FieldKind::kBytes, "reserved"),
    ORVEX_FIELD(battle_speed, FieldKind::kInt32, "battle speed"),
    ORVEX_FIELD(scroll_speed, FieldKind::kInt32, "scroll speed"),
    ORVEX_FIELD(message_speed, FieldKind::kInt32, "message speed"),
    ORVEX_FIELD(operation_type, FieldKind::kInt32, "operation type"),
    ORVEX_FIELD(touch_notice_shown, FieldKind::kInt32, "touch notice shown"),
    ORVEX_FIELD(reserved_028, FieldKind::kInt32, "reserved"),
    ORVEX_FIELD(reserved_02c, FieldKind::kInt32, "reserved"),
    ORVEX_FIELD(reserved_030, FieldKind::kInt32, "reserved"),
    ORVEX_FIELD(reserved_034, FieldKind::kInt32, "reserved"),
    ORVEX_FIELD(bgm_volume, FieldKind::kUint8, "music (BGM) volume"),
    ORVEX_FIELD(se_volume, FieldKind::kUint8, "sound-effect volume"),
    ORVEX_FIELD(voice_volume, FieldKind::kUint8, "voice volume"),
    ORVEX_FIELD(reserved_03b, FieldKind::kBytes, "reserved"),
    ORVEX_FIELD(reserved_03c, FieldKind::kInt32, "reserved"),
    ORVEX_FIELD(progress_flags, FieldKind::kHex32, "progress flag words"),
    ORVEX_FIELD(officer_availability, FieldKind::kHex32, "officer availability bits"),
    ORVEX_FIELD(revealed_officers, FieldKind::kBytes, "revealed-officer bits"),
    ORVEX_FIELD(saved_progress_flags, FieldKind::kHex32, "saved progress flags"),
    ORVEX_FIELD(saved_progress_values, FieldKind::kUint8, "saved progress values"),
    ORVEX_FIELD(reserved_0b0, FieldKind::kBytes, "reserved"),
    ORVEX_FIELD(strategy_hints, FieldKind::kInt32, "strategy explanations"),
    ORVEX_FIELD(second_notice_shown, FieldKind::kInt32, "second progress notice shown"),
    ORVEX_FIELD(difficulty, FieldKind::kInt32, "difficulty"),
    ORVEX_FIELD(lifespan, FieldKind::kInt32, "officer lifespan"),
    ORVEX_FIELD(death_in_battle, FieldKind::kInt32, "death in battle"),
    ORVEX_FIELD(female_officers, FieldKind::kInt32, "female officers"),
    ORVEX_FIELD(reserved_0d0, FieldKind::kInt32, "reserved"),
    ORVEX_FIELD(city_appearance, FieldKind::kInt32, "cities that appear"),
    ORVEX_FIELD(historical_events, FieldKind::kInt32, "historical events"),
    ORVEX_FIELD(gold_income, FieldKind::kInt32, "gold income"),
    ORVEX_FIELD(food_income, FieldKind::kInt32, "food income"),
    ORVEX_FIELD(recruit_amount, FieldKind::kInt32, "recruit amount"),
    ORVEX_FIELD(other_battles, FieldKind::kInt32, "battles of other countries"),
    ORVEX_FIELD(pause_on_select, FieldKind::kInt32, "pause while selecting"),
    ORVEX_FIELD(battle_toggles, FieldKind::kHex32, "battle command-window toggles"),
    ORVEX_FIELD(battle_view_option, FieldKind::kInt32, "battle view option"),
    ORVEX_FIELD(reserved_104, FieldKind::kBytes, "reserved"),
    ORVEX_FIELD(first_notice_shown, FieldKind::kInt32, "first progress notice shown"),
    ORVEX_FIELD(reserved_114, FieldKind::kInt32, "reserved"),
    ORVEX_FIELD(reserved_118, FieldKind::kInt32, "reserved"),
    ORVEX_FIELD(reserved_11c, FieldKind::kInt32, "reserved"),
    ORVEX_FIELD(guide_pages, FieldKind::kHex32, "online guide pages shown"),
    ORVEX_FIELD(notice_flags, FieldKind::kHex32, "notice flags"),
    ORVEX_FIELD(deck_list_hint_shown, FieldKind::kInt32, "deck-list hint shown"),
    ORVEX_FIELD(council_toggle, FieldKind::kInt32, "council toggle"),
    ORVEX_FIELD(saved_progress_total, FieldKind::kInt32, "saved progress total"),
    ORVEX_FIELD(reserved_138, FieldKind::kBytes, "reserved"),
};
#undef ORVEX_FIELD

// The table leaves no byte of the record out.
constexpr bool CoversTheRecord() {
  int next = 0;
  for (const Field& f : kFields) {
    // Each entry has to start where the one before it ended, so a gap, an overlap or two swapped
    // entries fail here. Padding between members would count as a gap too.
    if (f.offset != next) return false;
    next += f.size;
  }
  return next == static_cast<int>(sizeof(GameConfigRecord));
}
// A member added to the record without an entry in kFields stops the build here.
static_assert(CoversTheRecord());

std::string FieldText(const unsigned char* p, const Field& f) {
  std::string out;
  // Holds one number at a time; the longest, -2147483648, takes 12 bytes with its null.
  char item[16];
  switch (f.kind) {
    case FieldKind::kText: {
      out = "\"";
      // Ends at the first null or at the field's size, so text that fills the field without a null
      // is not read past its end.
      for (int i = 0; i < f.size && p[i] != 0; ++i) {
        const unsigned char c = p[i];
        if (c == '"' || c == '\\') {
          out += '\\';
          out += static_cast<char>(c);
        } else if (c >= 0x20 && c != 0x7F) {  // Shift-JIS bytes stay text
          out += static_cast<char>(c);
        } else {
          // Control bytes become visible escapes, which keeps the field on one line: a line feed
          // prints as \x0A.
          std::snprintf(item, sizeof(item), "\\x%02X", c);
          out += item;
        }
      }
      out += "\"";
      break;
    }
    case FieldKind::kInt32:
    case FieldKind::kHex32:
      // Steps by whole 32-bit words, so a field of these kinds needs a size that is a multiple of
      // 4. A 12-byte field gives three values with spaces between them.
      for (int i = 0; i < f.size; i += 4) {
        const uint32_t v = byte_order::LoadLe32(p + i);
        if (f.kind == FieldKind::kInt32) {
          std::snprintf(item, sizeof(item), "%d", static_cast<int32_t>(v));
        } else {
          std::snprintf(item, sizeof(item), "0x%08X", v);
        }
        if (i) out += ' ';
        out += item;
      }
      break;
    case FieldKind::kUint8:
    case FieldKind::kBytes:
      for (int i = 0; i < f.size; ++i) {
        // The same byte 10 prints as 10 for kUint8 and as 0A for kBytes.
        std::snprintf(item, sizeof(item), f.kind == FieldKind::kUint8 ? "%u" : "%02X", p[i]);
        if (i) out += ' ';
        out += item;
      }
      break;
  }
  return out;
}

}  // namespace

GameConfigRecord DefaultSettingsRecord() {
  GameConfigRecord record{};
  SetConfigDefaults(&record);
  return record;
}

std::string SettingsFileBytes(const GameConfigRecord& record) {
  SystemDataImage image;
  std::memcpy(image.header, kSystemDataHeader, sizeof(image.header));
  image.config = record;
  return std::string(reinterpret_cast<const char*>(&image), sizeof(image));
}

bool WriteSettingsFile(const std::string& path, const GameConfigRecord& record) {
  return WriteWholeFile(path, SettingsFileBytes(record));
}

// Lays out a zero word, the entry count, the offset table, the id table and then the scrambled
// blocks. Blocks of 5 and 3 bytes give 3 entries and the offsets 24, 32, 37 and 40, the last being
// the total size.
std::string ChunkContainerBytes(const std::vector<Chunk>& chunks, std::string* error) {
  if (chunks.size() > kMaxChunkCount) {
    SetError(error, "a chunk container holds at most 256 blocks, not " + std::to_string(chunks.size()));
    return {};
  }
  // The id table is itself entry 0, so the first chunk is entry 1.
  const uint32_t entries = static_cast<uint32_t>(chunks.size()) + 1;
  std::string head;
  PutLe32(&head, 0);
  PutLe32(&head, entries);
  // The offset table has one word more than there are entries: the closing offset gives the last
  // entry its size, as the difference of two neighbours.
  uint32_t offset = 8 + 4 * (entries + 1);
  std::string body;
  PutLe32(&head, offset);
  // Ids are stored unscrambled, in the order of the chunks, and duplicates are not refused.
  for (const Chunk& c : chunks) PutLe32(&body, c.id);
  offset += static_cast<uint32_t>(body.size());
  PutLe32(&head, offset);
  for (const Chunk& c : chunks) {
    body += Scrambled(c.bytes);
    offset += static_cast<uint32_t>(c.bytes.size());
    PutLe32(&head, offset);
  }
  return head + body;
}

bool WriteChunkContainer(const std::string& path, const std::vector<Chunk>& chunks) {
  std::string error;
  std::string bytes = ChunkContainerBytes(chunks, &error);
  // The error text decides, not the bytes; on failure the output file is not touched.
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return WriteWholeFile(path, bytes);
}

std::string SaveStreamBytes(const std::vector<std::string>& blocks, SaveChecksum* checksum) {
  std::string stream;
  SaveChecksum total;
  for (const std::string& block : blocks) {
    const std::string stored = Scrambled(block);
    // The sum runs over the scrambled bytes, as they lie in the stream, so ReadSaveStream gets the
    // same totals without knowing the block lengths.
    AddSaveChecksum(&total.count, &total.sum, stored.data(), static_cast<uint32_t>(stored.size()));
    stream += stored;
  }
  if (checksum) *checksum = total;
  return stream;
}

bool WriteSaveStream(const std::string& path, const std::vector<std::string>& blocks, SaveChecksum* checksum) {
  return WriteWholeFile(path, SaveStreamBytes(blocks, checksum));
}

bool ReadSaveStream(std::string_view stream, const std::vector<uint32_t>& lengths, std::vector<std::string>* blocks,
                    SaveChecksum* checksum, std::string* error) {
  SaveChecksum total;
  // Taken over the whole stream before it is cut, so the caller has the totals even when a length
  // does not fit.
  AddSaveChecksum(&total.count, &total.sum, stream.data(), static_cast<uint32_t>(stream.size()));
  if (checksum) *checksum = total;
  blocks->clear();
  std::size_t at = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    // Compared with what is left rather than by adding to the position, which a huge length could
    // overflow; the position never passes the end, so the subtraction cannot wrap. For 10 bytes
    // and the lengths 6 and 5, the second finds 4 left and fails, with the first block kept in the
    // result.
    if (lengths[i] > stream.size() - at) {
      SetError(error, "block " + std::to_string(i) + " needs " + std::to_string(lengths[i]) + " bytes, " +
                          std::to_string(stream.size() - at) + " are left");
      return false;
    }
    blocks->push_back(Scrambled(std::string(stream.substr(at, lengths[i]))));
    at += lengths[i];
  }
  // Bytes beyond the given lengths are no error; they count only in the checksum.
  return true;
}

bool DumpSettingsFile(std::string_view bytes, std::string* out, std::string* error) {
  // Only a shorter file is refused; bytes after the image are ignored.
  if (bytes.size() < sizeof(SystemDataImage)) {
    SetError(error, "a settings file has 368 bytes, this one " + std::to_string(bytes.size()));
    return false;
  }
  if (!IsSame16Bytes(bytes.data(), kSystemDataHeader)) {
    SetError(error, "not a settings file: the header text differs");
    return false;
  }
  const auto* record = reinterpret_cast<const unsigned char*>(bytes.data()) + offsetof(SystemDataImage, config);
  out->clear();
  char prefix[16];
  for (const Field& f : kFields) {
    // The offset shown counts from the start of the record, not of the file, which has the header
    // first.
    std::snprintf(prefix, sizeof(prefix), "0x%03X ", f.offset);
    *out += prefix;
    *out += f.name;
    *out += " = ";
    *out += FieldText(record + f.offset, f);
    *out += '\n';
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  std::string error;
  // The namespace is needed: this function has the same name, and the unqualified call would not
  // reach the shared reader.
  if (tools::ReadWholeFile(path, out, &error)) return true;
  std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
  return false;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after the close, so a failure while flushing the last bytes is caught as well as a
  // failed open or write. The old contents are already gone by then, since opening truncates the
  // file.
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace datafiles
