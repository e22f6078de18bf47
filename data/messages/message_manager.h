// The message manager: loads the message files (Msg/OVXMSG??.OVX under the
// install folder) and runs their byte code (data/messages/message_codes.h)
// into display text.
//
// Message id = file index * 5000 + local index. At most 30 files load (names
// sorted; the first loaded file of an index wins); the event file (99) is
// always last.
//
// A run produces at most 2046 bytes of whole characters. Every loop of the
// interpreter stops after 9999 steps with "[Infinity Loop ] MessageID[id]";
// nesting deeper than 256 and other failures give "Indistinct MessageID[id]".
// Reads past a message's bytes give 0 and end the text; nothing throws and
// nothing is allocated while a text is made.
//
// A run may start another (a column text that asks for a message): each
// level has its own state and output; more than four nested levels give "".
// A level-0 text stays valid until the next level-0 run.
#pragma once

#include <cstdint>
#include <mutex>

#include "data/messages/message_file.h"
#include "data/messages/message_request.h"
#include "ui/lists/columns/list_column.h"

inline constexpr int kMessageOutputBufferSize = 4096;
inline constexpr int kMessageOutputLimit = 2046;
inline constexpr int kMessageCallStackSize = 128;
inline constexpr int32_t kMessageStackEndMarker = 0xFFFF;
inline constexpr int kMessageMaxCalls = 1000;
inline constexpr int kMessageMaxJumps = 1000;
inline constexpr int kMessageMaxSteps = 9999;
inline constexpr int kMessageMaxNesting = 256;
inline constexpr int kMessageMaxFiles = 30;
inline constexpr int kMessageRunLevels = 5;  // level 0 and four nested
inline constexpr int kMessageStringBufferSize = 64;

// The column tables whose rows message fields print (officer, army, secret
// plan, technology). Without a table a field gives 0 and no text.
struct MessageFieldTables {
  ListColumnTableFn officer = nullptr;
  ListColumnTableFn army = nullptr;
  ListColumnTableFn secret_plan = nullptr;
  ListColumnTableFn technology = nullptr;
};

// The engine: files, interpreter and the operand hooks a game supplies.
class COrvMessageManager {
 public:
  COrvMessageManager();
  virtual ~COrvMessageManager();
  COrvMessageManager(const COrvMessageManager&) = delete;
  COrvMessageManager& operator=(const COrvMessageManager&) = delete;

  virtual int Initialize();
  // Clears the ready flag and unloads every file.
  virtual void Release();
  // The text of message `id`; lives in the manager until the next run of
  // the same level.
  virtual const char* GetText(int32_t id);
  // Runs message `id` for its return value (the previous one when it sets
  // none). Call and jump counters and the arguments are not reset.
  virtual int32_t Evaluate(int32_t id);
  virtual const char* GetFileSearchPattern() = 0;
  // The path of a file of the search folder.
  virtual void GetFilePath(char* out, int size, const char* name) = 0;
  virtual int GetFileIndex(const char* name) = 0;
  virtual CMessageFileAccess* GetFileAccess() = 0;
  virtual void OnHookCommand() {}
  // Reads one operand at the read position (message_codes.h).
  virtual int32_t EvaluateVariable(char* buffer, bool skip) = 0;
  virtual void ResetArguments() = 0;
  virtual int LoadFiles();
  virtual const char* GetLoopErrorText(int flag) = 0;

  void AppendMessageFile(CMessageFile* file);
  // Makes the first loaded file of that index current (nothing when none).
  void SelectMessageFile(int index);
  // Positions the current run at message `id`; sets the stop flag when it
  // is missing. Returns the current file's message count.
  int SelectMessage(int32_t id);

  bool ready() const { return ready_; }
  int file_count() const { return file_count_; }
  CMessageFile* first_file() const { return head_; }
  int32_t return_value() const { return return_value_; }
  // The nesting level of the run in progress (0 when none runs).
  int run_level() const { return run_level_; }

 protected:
  enum class RunError : uint8_t { kNone, kLoop, kOther };
  enum BlockCode : int { kNoBlock = 0, kEnd = '$', kIf = 'i', kOpen = '{', kClose = '}', kElse = 'e' };

  struct Run {
    CMessageFile* file;
    int file_index;
    uint32_t position;
    int32_t stack[kMessageCallStackSize];
    int stack_depth;
    int count;
    int calls;
    int jumps;
    int nesting;
    uint16_t block_depth;
    bool stop;
    bool katakana;
    bool raw;
    bool lookahead;
    RunError error;
    char output[kMessageOutputBufferSize];
  };

  // Operand helpers for EvaluateVariable.
  uint8_t ReadByte();
  // The byte at the read position, -1 past the end (nothing is read).
  int PeekByte() const;
  void UnreadBytes(uint32_t n);
  int32_t EvaluateExpression(char* buffer, bool skip);
  bool failed() const { return run_ == nullptr || run_->error != RunError::kNone; }
  // Raises the failure that ends a run with "Indistinct MessageID[id]".
  void Fail();

  CMessageFile files_[kMessageMaxFiles];
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  bool ready_ = false;

 private:
  bool BeginRun(int32_t id);
  void EndRun();
  void RunMessageCode();
  bool ExecuteControlCode(uint8_t b);
  int ReadBlockCode();
  void ExecuteIf();
  void SkipSection();
  void SkipToBlockEnd();
  // The next block code, reading past other bytes; code_at (if given) receives
  // the position where that code starts.
  int ScanToBlockCode(uint32_t* code_at = nullptr);
  bool EvaluateComparison(bool skip);
  bool EvaluateCondition(bool skip);
  void ReturnFromMessage(bool* end);
  void Push(int32_t v);
  int32_t Pop();
  void EmitBytes(const uint8_t* bytes, int n);
  void EmitText(const char* text);
  void EmitKana(uint8_t b);
  void LoopError();
  bool Enter();
  void Leave();

  CMessageFile* head_ = nullptr;
  CMessageFile* tail_ = nullptr;
  int file_count_ = 0;
  CMessageFile* selected_ = nullptr;  // SelectMessageFile outside a run
  int32_t return_value_ = 0;
  Run* run_ = nullptr;
  int run_level_ = 0;
  Run runs_[kMessageRunLevels];
};

class COrvexMessageManager : public COrvMessageManager {
 public:
  COrvexMessageManager();
  ~COrvexMessageManager() override;

  void Release() override;
  const char* GetFileSearchPattern() override;
  void GetFilePath(char* out, int size, const char* name) override;
  int GetFileIndex(const char* name) override;
  CMessageFileAccess* GetFileAccess() override { return &access_; }
  int32_t EvaluateVariable(char* buffer, bool skip) override;
  void ResetArguments() override;
  int LoadFiles() override;
  const char* GetLoopErrorText(int flag) override;

  // The start-up path: allocator g_memory_pool15 unless one was set, files,
  // event file, output, arguments, ready. 1 on success.
  int Init();
  // The rest of Init once files are attached by hand: event file,
  // arguments, ready.
  int FinishInit();
  void set_allocator(hvgl::IMemoryAllocator* allocator) { allocator_ = allocator; }
  // Takes a file image already in memory (an Lw2 container), as LoadFiles
  // takes a file found on disk. 1 when it loaded.
  int LoadFileFromMemory(int index, const void* image, uint32_t size, const char* name);
  // Takes an unpacked file directly.
  int AttachUnpackedFile(int index, const void* unpacked, uint32_t size, const char* name);

  CEventMessageFile* event_file() { return &event_file_; }
  MessageRequest* own_request() { return &request_; }
  const char* GetRequestText(const MessageRequest* request);
  void SetFieldTables(const MessageFieldTables& tables) { tables_ = tables; }
  const MessageFieldTables& field_tables() const { return tables_; }

 private:
  int32_t ObjectFieldOperand(int kind, int slot, char* buffer, bool skip);
  int32_t Predicate(int n, bool skip);
  CObject* ReadObjectOperand(int kind);
  int NextFreeSlot() const;

  COrvexMessageFileAccess access_;
  CEventMessageFile event_file_;
  MessageRequest request_;
  std::recursive_mutex lock_;
  MessageFieldTables tables_;
  int request_level_ = 0;
  MessageRequest saved_requests_[kMessageRunLevels];
};

extern COrvexMessageManager* g_message_manager;

// Creates the manager and initialises it; null (and no manager) when no
// message file loads or memory is missing.
COrvexMessageManager* CreateMessageManager();
COrvexMessageManager* GetMessageManager();
// Initialises g_message_manager; 1 on success.
int InitMessageManager();
// Releases and destroys g_message_manager.
void DestroyMessageManager();
// Gives the manager the column tables of its field operands.
void SetMessageFieldTables(const MessageFieldTables& tables);

// The shared text random: state := state * 1812433253 + 12345 (32 bits),
// starting at 1. Returns the new state. Message predicate 1 and the voice
// picker advance it.
uint32_t AdvanceTextRandom();
uint32_t GetTextRandomState();
void SetTextRandomStateForTesting(uint32_t state);
