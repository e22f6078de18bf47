// The game side of the manager: files under the install folder, operands
// (literals, arguments, record fields) and the locked request path.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>

#include "data/gamedata/game_objects.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_text.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "foundation/sjis_string.h"
#include "foundation/text_format.h"
#include "foundation/user_paths.h"
#include "platform/directory.h"

using namespace msgcode;

// Supplies what the interpreter base class leaves to the game: finding and loading message files,
// turning operand bytes into numbers and text, and creating the one global manager. Loading fills
// free slots of files_, links each loaded slot into the base class's list, then adds the event
// file and sets ready_. A text request is copied into request_ under the lock, and the interpreter
// then calls back into EvaluateVariable, which reads its operands from request_ and from the
// column tables. Skipped operands still consume their bytes, so the read position advances
// correctly through branches that are not taken.
COrvexMessageManager* g_message_manager = nullptr;

namespace {

constexpr int kFieldTextBytes = kMessageStringBufferSize - 1;  // 63

// The colour of a printed field: person rows 0, 2..6 and 113 in colour 1,
// row 97 in 6; army row 0 in 2, row 1 in 1, rows 6 and 7 in 6; secret plan
// row 0 in 17; technology row 0 in 18; -1 for none.
int FieldColour(ObjectKind kind, int row) {
  switch (kind) {
    case ObjectKind::kPerson:
      if (row == 0 || (row >= 2 && row <= 6) || row == 113) return 1;
      return row == 97 ? 6 : -1;
    case ObjectKind::kArmy:
      if (row == 0) return 2;
      if (row == 1) return 1;
      return row == 6 || row == 7 ? 6 : -1;
    case ObjectKind::kPlan:
      return row == 0 ? 17 : -1;
    case ObjectKind::kTech:
      return row == 0 ? 18 : -1;
    default:
      return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts

const char* ColourMessageText(int colour, const char* text) {
  // Shared by all calls: the next call with a valid colour overwrites the text returned here. With
  // a null text or a colour outside 0 to 35 the buffer is not touched.
  static char buffer[256];
  if (!text) return nullptr;
  if (colour < 0 || colour > 35) return text;
  // 246 bytes of text, at most 5 for the opening code (ESC[35x), 4 for the closing ESC[0x and the
  // terminator fill the 256 bytes exactly. A longer text is therefore cut before formatting, and
  // the closing code always fits.
  char inner[247];
  CopySjisStringN(text, inner, 246);
  FormatTextN(static_cast<int>(sizeof(buffer)), buffer, "\x1B[%dx%s\x1B[0x", colour, inner);
  return buffer;
}

// Writes into the caller's buffer instead of a shared one. Out becomes an empty string when text
// is null or when size cannot hold both colour codes.
void ColourFieldText(int colour, const char* text, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  if (!text) return;
  if (colour < 0 || colour > 35) {
    CopySjisStringN(text, out, size - 1);
    return;
  }
  char prefix[8];
  const int prefix_len = FormatTextN(static_cast<int>(sizeof(prefix)), prefix, "\x1B[%dx", colour);
  // The closing code's 4 bytes are reserved first, so a long text loses its tail and not the
  // colour reset. With size 64 and colour 17 the prefix takes 5 bytes, leaving 64 - 1 - 5 - 4 = 54
  // for text.
  const int room = size - 1 - prefix_len - 4;
  if (room < 0) return;
  char inner[kMessageStringBufferSize];
  CopySjisStringN(text, inner, room < kMessageStringBufferSize - 1 ? room : kMessageStringBufferSize - 1);
  FormatTextN(size, out, "%s%s\x1B[0x", prefix, inner);
}

// ---------------------------------------------------------------------------
// Manager

COrvexMessageManager::COrvexMessageManager() { ClearMessageRequest(&request_); }

// Release has to run here, while event_file_ still exists: it is a member of this class but is
// linked into the base class's list, and it is gone by the time the base destructor runs.
COrvexMessageManager::~COrvexMessageManager() { Release(); }

void COrvexMessageManager::Release() {
  COrvMessageManager::Release();
  event_file_.Unload();
  // Walks the slot array and not the linked list, so slots that were never appended are covered
  // too.
  for (CMessageFile& f : files_) f.Unload();
}

const char* COrvexMessageManager::GetFileSearchPattern() { return "OVXMSG??.OVX"; }

void COrvexMessageManager::GetFilePath(char* out, int size, const char* name) {
  // The format puts no separator before Msg, so the install path has to end with one.
  FormatTextN(size, out, "%sMsg\\%s", GetInstallPath(""), name);
}

// Takes the two digits after the six-letter prefix: OVXMSG12.OVX gives 1 * 10 + 2 = 12. Short
// names and names without digits there give -1.
int COrvexMessageManager::GetFileIndex(const char* name) {
  if (!name || std::strlen(name) < 8) return -1;
  const auto a = static_cast<unsigned char>(name[6]);
  const auto b = static_cast<unsigned char>(name[7]);
  if (!std::isdigit(a) || !std::isdigit(b)) return -1;
  return (a - '0') * 10 + (b - '0');
}

const char* COrvexMessageManager::GetLoopErrorText(int flag) { return flag == 0 ? "Infinity Loop" : ""; }

void COrvexMessageManager::ResetArguments() { ResetMessageArgs(&request_); }

int COrvexMessageManager::NextFreeSlot() const {
  for (int i = 0; i < kMessageMaxFiles; ++i) {
    // A slot counts as free only when it has neither an index nor bytes; the result is -1 once all
    // slots are taken.
    if (files_[i].index() == -1 && files_[i].bytes() == nullptr) return i;
  }
  return -1;
}

int COrvexMessageManager::LoadFiles() {
  if (!access_.AttachAllocator(allocator_)) return 0;
  int loaded = 0;
  char folder[kPathBufferSize];
  FormatTextN(static_cast<int>(sizeof(folder)), folder, "%sMsg", GetInstallPath(""));
  for (const std::string& name : platform::ListFiles(folder, GetFileSearchPattern())) {
    const int slot = NextFreeSlot();
    if (slot < 0) break;
    char path[kPathBufferSize];
    GetFilePath(path, static_cast<int>(sizeof(path)), name.c_str());
    // A file that fails to load is passed over without ending the scan; only a loaded one is
    // linked and counted. One success is enough for the result 1.
    if (files_[slot].Load(allocator_, GetFileIndex(name.c_str()), path, &access_)) {
      AppendMessageFile(&files_[slot]);
      ++loaded;
    }
  }
  access_.DetachAllocator();
  return loaded > 0 ? 1 : 0;
}

int COrvexMessageManager::LoadFileFromMemory(int index, const void* image, uint32_t size, const char* name) {
  const int slot = NextFreeSlot();
  if (slot < 0 || !allocator_) return 0;
  // Stands in for the disk reader so that Load follows the same steps for an image in memory: Open
  // ignores the path and opens the image, and the other calls go on to access_. It lives on the
  // stack, only for this call.
  struct MemoryReader : CMessageFileAccess {
    COrvexMessageFileAccess* inner;
    const void* image;
    uint32_t size;
    int Open(const char*) override { return inner->OpenMemory(image, size); }
    void Close() override { inner->Close(); }
    int GetUnpackedSize() override { return inner->GetUnpackedSize(); }
    int Unpack(void* d) override { return inner->Unpack(d); }
  } reader;
  reader.inner = &access_;
  reader.image = image;
  reader.size = size;
  if (!files_[slot].Load(allocator_, index, name ? name : "", &reader)) return 0;
  AppendMessageFile(&files_[slot]);
  return 1;
}

int COrvexMessageManager::AttachUnpackedFile(int index, const void* unpacked, uint32_t size, const char* name) {
  const int slot = NextFreeSlot();
  if (slot < 0 || !allocator_) return 0;
  if (!files_[slot].Attach(allocator_, index, unpacked, size, name)) return 0;
  AppendMessageFile(&files_[slot]);
  return 1;
}

int COrvexMessageManager::Init() {
  // An allocator given through set_allocator beforehand is kept.
  if (!allocator_) allocator_ = &g_memory_pool15;
  if (!LoadFiles()) return 0;
  return FinishInit();
}

int COrvexMessageManager::FinishInit() {
  if (!allocator_ || !event_file_.Create(allocator_)) return 0;
  // Appended after the other files because the first file of an index wins a lookup.
  AppendMessageFile(&event_file_);
  SelectMessageFile(0);
  ResetArguments();
  // Set last, since GetRequestText answers with an empty string until then.
  ready_ = true;
  return 1;
}

const char* COrvexMessageManager::GetRequestText(const MessageRequest* request) {
  if (!ready_ || !request || request->id == -1) return "";
  // The lock is recursive because a column text function called during a run may ask for another
  // message on the same thread.
  std::lock_guard<std::recursive_mutex> lock(lock_);
  const int level = run_level();
  if (level >= kMessageRunLevels) return "";
  // A nested request overwrites request_ while the outer run still reads its arguments from it, so
  // the outer ones are saved per level and put back after GetText. At level 0 no run is waiting,
  // and the new request simply stays in place.
  if (level > 0) saved_requests_[level] = request_;
  CopyMessageRequest(request, &request_);
  const char* text = GetText(request->id);
  if (level > 0) request_ = saved_requests_[level];
  return text;
}

// ---------------------------------------------------------------------------
// Operands

int32_t COrvexMessageManager::EvaluateVariable(char* buffer, bool skip) {
  const uint8_t b = ReadByte();
  if (b == '%' || (b >= '0' && b <= '9')) {
    // Number literal: the digits that follow (at most ten more); a leading
    // 0 reads as octal, its digits taken as they are.
    uint8_t digits[11];
    int n = 0;
    if (b != '%') digits[n++] = b;
    for (int i = 0; i < 10; ++i) {
      // Peeks first, so the byte that ends the number stays unread for the caller.
      const int p = PeekByte();
      if (p < '0' || p > '9') break;
      digits[n++] = ReadByte();
    }
    const uint32_t base = n > 0 && digits[0] == '0' ? 8 : 10;
    uint32_t v = 0;
    // Unsigned arithmetic makes an overlong number wrap around instead of overflowing. The bytes
    // 019 give (0 * 8 + 1) * 8 + 9 = 17, %25 gives 25, and % without digits gives 0.
    for (int i = 0; i < n; ++i) v = v * base + static_cast<uint32_t>(digits[i] - '0');
    return static_cast<int32_t>(v);
  }
  if (b != kVariable) return 0;
  const uint8_t code = ReadByte();
  const int kind = ObjectKindOfCode(code);
  if (kind >= 0) {
    const auto k = static_cast<ObjectKind>(kind);
    if (k == ObjectKind::kPerson || k == ObjectKind::kArmy || k == ObjectKind::kPlan || k == ObjectKind::kTech) {
      // The slot is the code's last decimal digit, which needs each kind's codes to start at a
      // multiple of ten. The remaining kinds return 0 below without reading a field byte.
      return ObjectFieldOperand(kind, code % 10, buffer, skip);
    }
    return 0;
  }
  if (code >= kNumberBase && code < kNumberBase + kSlotCount) return request_.number[code - kNumberBase];
  if (code >= kStringBase && code < kStringBase + kSlotCount) {
    // The text goes to the buffer and the operand's value is 0. The buffer must hold
    // kMessageStringBufferSize bytes.
    if (buffer) CopySjisStringN(request_.string[code - kStringBase], buffer, kFieldTextBytes);
    return 0;
  }
  if (code == kEscapeStart || code == kEscapeStart2) {
    // Three bytes: ESC, the bracket and the terminator.
    if (buffer) std::memcpy(buffer, "\x1B[", 3);
    return 0;
  }
  // Tested after the other ranges because it has no upper limit of its own.
  if (code >= kPredicateBase) return Predicate(code - kPredicateBase, skip);
  return 0;
}

int32_t COrvexMessageManager::ObjectFieldOperand(int kind, int slot, char* buffer, bool skip) {
  // Read before any early return, so that a skipped or empty operand leaves the read position
  // where a used one would.
  const uint8_t field = ReadByte();
  CObject* object = skip ? nullptr : request_.object[kind][slot];
  // The column functions read records of the table's kind only; a record of
  // another kind stored in the slot counts as none.
  if (object && MessageObjectKindOfTypeCode(object->GetTypeCode()) != kind) object = nullptr;
  int64_t row = field - kFieldRowBase;
  const bool person = static_cast<ObjectKind>(kind) == ObjectKind::kPerson;
  if (person && field == kPersonExtendedField) {
    // The row's expression is read whether or not it is used.
    row = int64_t{kPersonExtendedRowBase} + EvaluateExpression(nullptr, skip || !object);
  }
  // failed() matters here because the row expression may have ended the run with an error.
  if (skip || !object || field < kFieldMin || failed()) return 0;
  ListColumnTableFn table = nullptr;
  switch (static_cast<ObjectKind>(kind)) {
    case ObjectKind::kPerson:
      table = tables_.officer;
      break;
    case ObjectKind::kArmy:
      table = tables_.army;
      break;
    case ObjectKind::kPlan:
      table = tables_.secret_plan;
      break;
    case ObjectKind::kTech:
      table = tables_.technology;
      break;
    default:
      break;
  }
  const ListColumn* column = table && row >= 0 && row <= INT32_MAX ? table(static_cast<int>(row)) : nullptr;
  // Covers a missing table and an out-of-range row as well, both of which arrive as null; the
  // lines below dereference column.
  if (IsListColumnEndRow(column)) return 0;
  if (buffer && column->m_text) {
    ColourFieldText(FieldColour(static_cast<ObjectKind>(kind), static_cast<int>(row)), column->m_text(object), buffer,
                    kMessageStringBufferSize);
  }
  // One operand can deliver both results: text in the buffer and a number as the return value. A
  // column without a value function counts as 0.
  return column->m_value ? column->m_value(object) : 0;
}

CObject* COrvexMessageManager::ReadObjectOperand(int kind) {
  // Both bytes are consumed even when they do not fit the kind; the result is then null, as it is
  // for an empty slot.
  const uint8_t v = ReadByte();
  const uint8_t code = ReadByte();
  const int base = kObjectKindBase[kind];
  if (v != kVariable || code < base || code >= base + kSlotCount) return nullptr;
  return request_.object[kind][code - base];
}

// ---------------------------------------------------------------------------
// Globals

COrvexMessageManager* GetMessageManager() { return g_message_manager; }

int InitMessageManager() { return g_message_manager ? g_message_manager->Init() : 0; }

COrvexMessageManager* CreateMessageManager() {
  // Any earlier manager is destroyed first, so pointers to it become invalid even if creation then
  // fails.
  DestroyMessageManager();
  void* memory = nullptr;
  if (hvgl::g_hvgl_system && hvgl::g_hvgl_system->allocator()) {
    static constexpr hvgl::AllocTag kTag{hvgl::kAllocCategoryGame, 0, 0};
    memory = hvgl::g_hvgl_system->allocator()->Alloc(static_cast<int>(sizeof(COrvexMessageManager)), &kTag);
    // When the hvgl allocator exists but is out of memory, creation fails without trying the
    // normal heap.
    if (!memory) return nullptr;
    g_message_manager = new (memory) COrvexMessageManager();
  } else {
    g_message_manager = new (std::nothrow) COrvexMessageManager();
    if (!g_message_manager) return nullptr;
  }
  // Works on g_message_manager, which is why the pointer is set before initialisation and cleared
  // again on failure.
  if (!InitMessageManager()) {
    DestroyMessageManager();
    return nullptr;
  }
  return g_message_manager;
}

void DestroyMessageManager() {
  COrvexMessageManager* m = g_message_manager;
  if (!m) return;
  // Cleared before destruction, so GetMessageManager already gives null while the files are being
  // unloaded.
  g_message_manager = nullptr;
  hvgl::IMemoryAllocator* a = hvgl::g_hvgl_system ? hvgl::g_hvgl_system->allocator() : nullptr;
  // A positive block size marks memory from the hvgl allocator, which needs an explicit destructor
  // call and Free; otherwise the object came from new. The hvgl system must therefore still exist
  // when a manager it allocated is destroyed.
  if (a && a->GetBlockSize(m) > 0) {
    m->~COrvexMessageManager();
    a->Free(m);
  } else {
    delete m;
  }
}

void SetMessageFieldTables(const MessageFieldTables& tables) {
  // Without a manager the tables are dropped, and a newly created manager starts with none, so
  // this has to be called after each creation.
  if (g_message_manager) g_message_manager->SetFieldTables(tables);
}
