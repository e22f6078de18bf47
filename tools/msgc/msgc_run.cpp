/*
 * Turns a message id and a line of arguments into the message's text by driving the program's own
 * message manager. Start builds the layers in order: install folder variable, file system and
 * pool, game data, manager, and last the tables that connect the two. Run checks that the id
 * exists, binds each argument to a request and asks the manager for the text. The manager and the
 * tables are global, so a session's State must be gone before the next one is built.
 */
#include "tools/msgc/msgc_run.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>

#include "data/messages/message_codes.h"
#include "data/messages/message_manager.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/cp932.h"
#include "tools/common/tool_session.h"
#include "tools/msgc/msgc_game.h"

namespace msgc {

struct RunSession::State {
  // The program's file system over the current folder and the message
  // pool; the game data after it, the manager last (torn down first).
  tools::ToolSession files{g_memory_pool15, kMemoryPoolSizes[14]};
  GameDataSession game;
  // A destructor's body runs before its members are destroyed, so the manager goes first, then
  // `game`, then `files`. It also runs when Start gives up before a manager was created.
  ~State() { DestroyMessageManager(); }
};

RunSession::RunSession() = default;
// Defined here because State is incomplete in the header, and unique_ptr needs the whole type to
// delete it.
RunSession::~RunSession() = default;

bool RunSession::Start(const std::string& data, std::string* error) {
  // The old State goes before the new one is built; released later, its destructor would destroy
  // the new session's manager.
  state_.reset();
  std::string folder = data;
  // GameDataSession::Load appends "Scenario/..." directly to the folder, so the slash has to be
  // there.
  if (folder.empty() || folder.back() != '/') folder += '/';
  setenv("ORVEX_INSTALL_DIR", folder.c_str(), 1);
  // Kept local until everything has worked. An early return tears the half-built state down and
  // leaves state_ null, which Run reports as not started.
  auto state = std::make_unique<State>();
  if (!state->files.Start()) {
    *error = "cannot set up the file system";
    return false;
  }
  if (!state->game.Load(folder, error)) return false;
  if (!CreateMessageManager()) {
    *error = "no message file loads from " + folder + "Msg";
    return false;
  }
  state->game.Connect();
  state_ = std::move(state);
  return true;
}

namespace {

// Accepts a whole decimal number within the range and leaves `out` alone otherwise. The empty text
// is refused first because strtoll would read it as 0, and errno is cleared because strtoll sets
// it only on overflow.
bool ParseInt(const std::string& text, long long min, long long max, long long* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

// Whether message `id` is in a loaded file, as the interpreter finds it: the
// file of index id / 5000, an entry in its count, an offset inside its bytes.
bool FindMessage(int id, std::string* error) {
  // With 5000 messages to a file, id 12345 is entry 2345 of the file with index 2.
  const uint32_t index = static_cast<uint32_t>(id) / msgcode::kMessagesPerFile;
  const uint32_t local = static_cast<uint32_t>(id) % msgcode::kMessagesPerFile;
  const CMessageFile* file = nullptr;
  for (const CMessageFile* f = GetMessageManager() ? GetMessageManager()->first_file() : nullptr; f; f = f->next()) {
    if (static_cast<uint32_t>(f->index()) == index) {
      file = f;
      break;
    }
  }
  if (!file) {
    *error = "no message " + std::to_string(id) + ": no message file of index " + std::to_string(index) + " is loaded";
    return false;
  }
  // The count takes 2 bytes and each offset 4, so with 3 messages the code starts at byte 14 at
  // the earliest. A smaller offset would point into the table itself.
  const uint32_t table_end = 2 + 4 * static_cast<uint32_t>(file->count());
  uint32_t offset = 0;
  if (local < static_cast<uint32_t>(file->count())) {
    const uint8_t* entry = file->GetBytes(2 + 4 * local);
    // Puts the little-endian offset together byte by byte. If the entry's bytes cannot be had, the
    // offset stays 0, which is below table_end and so is refused.
    for (int i = 0; entry && i < 4; ++i) offset |= static_cast<uint32_t>(entry[i]) << (8 * i);
  }
  if (local >= static_cast<uint32_t>(file->count()) || offset < table_end || offset >= file->size()) {
    *error = "no message " + std::to_string(id) + ": file " + std::to_string(index) + " holds messages " +
             std::to_string(index * msgcode::kMessagesPerFile) + " to " +
             std::to_string(index * msgcode::kMessagesPerFile + static_cast<uint32_t>(file->count()) - 1) +
             (local < static_cast<uint32_t>(file->count()) ? ", but has no entry for this one" : "");
    return false;
  }
  return true;
}

}  // namespace

bool RunSession::Run(int id, const std::string& args, std::string* text, std::string* error) {
  if (!state_) {
    *error = "the session has not started";
    return false;
  }
  // Id -1 belongs to no file, so it skips the lookup and goes straight to the manager.
  if (id >= 0 && !FindMessage(id, error)) return false;
  MessageRequest request;
  PrepareMessageRequest(&request, id);
  std::istringstream in(args);
  std::string word;
  // Words are split at blanks, which is why a str value cannot contain one.
  while (in >> word) {
    // The first '=' splits the word, so a value may hold more of them. In "person0=12" it is at 7:
    // the kind is the first 6 characters, the slot the one at 6, the value "12". Below 2 there is
    // no room for both a kind and a slot.
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq < 2) {
      *error = "argument '" + word + "': write kind<slot>=value, e.g. person0=12";
      return false;
    }
    const std::string kind = word.substr(0, eq - 1);
    const char slot_char = word[eq - 1];
    const std::string value = word.substr(eq + 1);
    if (slot_char < '0' || slot_char > '8') {
      *error = "argument '" + word + "': the slot is a digit 0..8";
      return false;
    }
    const int slot = slot_char - '0';
    long long number = 0;
    if (kind == "num") {
      // Numbers above INT32_MAX are taken as their 32-bit pattern.
      if (!ParseInt(value, INT32_MIN, UINT32_MAX, &number)) {
        *error = "argument '" + word + "': not a 32-bit number";
        return false;
      }
      // The step through uint32_t keeps the low 32 bits: 4294967295 and -1 both arrive as -1.
      SetMessageNumberArgAt(&request, slot, static_cast<int32_t>(static_cast<uint32_t>(number)));
    } else if (kind == "str") {
      std::string cp932;
      size_t bad = 0;
      if (!platform::Utf8ToCp932Strict(value, &cp932, &bad)) {
        *error =
            "argument '" + word + "': the text has a character that is not in CP932 at byte " + std::to_string(bad);
        return false;
      }
      SetMessageStringArg(&request, slot, cp932.c_str());
    } else {
      if (!ParseInt(value, INT_MIN, INT_MAX, &number)) {
        *error = "argument '" + word + "': the record id is not a number";
        return false;
      }
      // Kinds other than num and str are left to Bind, which knows the valid ones; its message
      // then gets the word it concerns put in front.
      if (!state_->game.Bind(&request, kind, slot, static_cast<int>(number), error)) {
        *error = "argument '" + word + "': " + *error;
        return false;
      }
    }
  }
  *text = GetMessageText(&request);
  return true;
}

// The session ends on return and takes the manager with it; the text outlives it because it is
// held in the caller's string.
bool RunMessage(const std::string& data, int id, const std::string& args, std::string* text, std::string* error) {
  RunSession session;
  return session.Start(data, error) && session.Run(id, args, text, error);
}

}  // namespace msgc
