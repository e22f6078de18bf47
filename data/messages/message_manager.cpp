/*
 * Runs the byte code of a message and collects the Shift-JIS text it produces. GetText and
 * Evaluate open a run, SelectMessage places it on the message's first byte, and RunMessageCode
 * reads on from there, handing the bytes 01..1F to ExecuteControlCode and sending text to the
 * run's output. Each run has its own position, call stack and output, so a message started inside
 * another leaves the outer one intact. A set stop flag ends the reading loops, and a recorded
 * error makes GetText replace the text with an error line.
 */
#include "data/messages/message_manager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "data/messages/message_codes.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "foundation/text/katakana.h"
#include "foundation/sjis_string.h"
#include "foundation/text_format.h"
#include "foundation/user_paths.h"
#include "platform/directory.h"

using namespace msgcode;

namespace {

bool IsLead(uint8_t b) { return IsSjisLeadByte(b); }

// Low byte of the full-width katakana (0x83xx) of the half-width kana
// 0xA6..0xDD; 0 for ｰ (0xB0), which has its own rule.
constexpr uint8_t kHalfKanaToKatakana[0xDE - 0xA6] = {
    0x92,                          // ｦ
    0x40, 0x42, 0x44, 0x46, 0x48,  // ｧｨｩｪｫ
    0x83, 0x85, 0x87, 0x62,        // ｬｭｮｯ
    0x00,                          // ｰ
    0x41, 0x43, 0x45, 0x47, 0x49,  // ｱｲｳｴｵ
    0x4A, 0x4C, 0x4E, 0x50, 0x52,  // ｶｷｸｹｺ
    0x54, 0x56, 0x58, 0x5A, 0x5C,  // ｻｼｽｾｿ
    0x5E, 0x60, 0x63, 0x65, 0x67,  // ﾀﾁﾂﾃﾄ
    0x69, 0x6A, 0x6B, 0x6C, 0x6D,  // ﾅﾆﾇﾈﾉ
    0x6E, 0x71, 0x74, 0x77, 0x7A,  // ﾊﾋﾌﾍﾎ
    0x7D, 0x7E, 0x80, 0x81, 0x82,  // ﾏﾐﾑﾒﾓ
    0x84, 0x86, 0x88,              // ﾔﾕﾖ
    0x89, 0x8A, 0x8B, 0x8C, 0x8D,  // ﾗﾘﾙﾚﾛ
    0x8F, 0x93,                    // ﾜﾝ
};

constexpr uint8_t kHalfProlonged = 0xB0;
constexpr uint8_t kHalfU = 0xB3;
// The two marks lie just past the kana table, whose last entry is for 0xDD, so EmitKana must
// handle them before its lookup.
constexpr uint8_t kVoicedMark = 0xDE;
constexpr uint8_t kSemiVoicedMark = 0xDF;

uint32_t g_text_random_state = 1;

}  // namespace

uint32_t AdvanceTextRandom() {
  // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform. The
  // start state 1 is followed by 1812445598.
  g_text_random_state = g_text_random_state * 1812433253u + 12345u;
  return g_text_random_state;
}
uint32_t GetTextRandomState() { return g_text_random_state; }
void SetTextRandomStateForTesting(uint32_t state) { g_text_random_state = state; }

// ---------------------------------------------------------------------------
// Files

COrvMessageManager::COrvMessageManager() {
  for (Run& r : runs_) {
    r.file = nullptr;
    r.file_index = -1;
    r.position = 0;
    r.stack_depth = 0;
    r.count = 0;
    r.output[0] = '\0';
    r.error = RunError::kNone;
  }
}

COrvMessageManager::~COrvMessageManager() = default;

// The link is stored in the file itself, so a file can be in one list at a time. The manager keeps
// the pointer and does not delete the file.
void COrvMessageManager::AppendMessageFile(CMessageFile* file) {
  if (!file) return;
  file->set_next(nullptr);
  if (tail_) {
    tail_->set_next(file);
  } else {
    head_ = file;
  }
  tail_ = file;
  ++file_count_;
}

// During a run this switches that run's file; otherwise it sets the file the next outermost run
// starts in. An unknown index changes nothing, so callers compare file_index afterwards to see
// whether it worked.
void COrvMessageManager::SelectMessageFile(int index) {
  for (CMessageFile* f = head_; f; f = f->next()) {
    if (f->index() == index) {
      if (run_) {
        run_->file = f;
        run_->file_index = index;
      } else {
        selected_ = f;
      }
      return;
    }
  }
}

// Splits the id into file and local index: 10007 is message 7 of file 2, whose offset is at byte 2
// + 4 * 7 = 30. The result is the message count of the run's file and not a success flag; a
// failure shows in run_->stop.
int COrvMessageManager::SelectMessage(int32_t id) {
  if (!run_) return 0;
  const uint32_t uid = static_cast<uint32_t>(id);
  const uint32_t index = uid / kMessagesPerFile;
  const uint32_t local = uid % kMessagesPerFile;
  if (!run_->file || static_cast<uint32_t>(run_->file_index) != index) {
    if (index <= INT_MAX) SelectMessageFile(static_cast<int>(index));
    if (!run_->file || static_cast<uint32_t>(run_->file_index) != index) {
      run_->stop = true;
      return run_->file ? run_->file->count() : 0;
    }
  }
  CMessageFile* f = run_->file;
  if (local >= static_cast<uint32_t>(f->count())) {
    run_->stop = true;
    return f->count();
  }
  const uint8_t* entry = f->GetBytes(2 + 4 * local);
  const uint32_t table_end = 2 + 4 * static_cast<uint32_t>(f->count());
  uint32_t offset = 0;
  // The four bytes can be read without a further check, because Validate made sure that the whole
  // offset table lies inside the file.
  for (int i = 0; i < 4; ++i) offset |= static_cast<uint32_t>(entry[i]) << (8 * i);
  // An offset into the table would run the count or other offsets as byte code, so it is refused
  // like one past the end.
  if (offset < table_end || offset >= f->size()) {
    run_->stop = true;
    return f->count();
  }
  run_->position = offset;
  return f->count();
}

int COrvMessageManager::LoadFiles() { return 0; }

int COrvMessageManager::Initialize() {
  if (!LoadFiles()) return 0;
  SelectMessageFile(0);
  ResetArguments();
  ready_ = true;
  return 1;
}

void COrvMessageManager::Release() {
  ready_ = false;
  CMessageFile* f = head_;
  while (f) {
    // Unload clears the link, so it must be read first.
    CMessageFile* next = f->next();
    f->Unload();
    f = next;
  }
  head_ = tail_ = selected_ = nullptr;
  file_count_ = 0;
}

// ---------------------------------------------------------------------------
// Runs

bool COrvMessageManager::BeginRun(int32_t id) {
  if (run_level_ >= kMessageRunLevels) return false;
  Run& r = runs_[run_level_];
  // run_ still points to the outer run here, so a nested message starts in the file of the message
  // that asked for it.
  r.file = run_level_ == 0 ? selected_ : run_->file;
  r.file_index = r.file ? r.file->index() : -1;
  r.position = 0;
  r.stack_depth = 0;
  r.count = 0;
  r.nesting = 0;
  r.block_depth = 0;
  r.stop = false;
  r.katakana = false;
  r.raw = false;
  r.lookahead = false;
  r.error = RunError::kNone;
  r.output[0] = '\0';
  // Keep the outer run reachable through the level index.
  run_ = &r;
  ++run_level_;
  // SelectMessage works on run_, so it comes after the switch. If the id is not found the run is
  // still open, only stopped, and the caller must end it as usual.
  SelectMessage(id);
  return true;
}

void COrvMessageManager::EndRun() {
  --run_level_;
  run_ = run_level_ > 0 ? &runs_[run_level_ - 1] : nullptr;
}

const char* COrvMessageManager::GetText(int32_t id) {
  if (!BeginRun(id)) return "";
  Run& r = *run_;
  r.calls = 0;
  r.jumps = 0;
  RunMessageCode();
  if (r.error == RunError::kLoop) {
    FormatTextN(kMessageOutputLimit + 1, r.output, "[%s %s] MessageID[%d]", GetLoopErrorText(0), "", id);
  } else if (r.error == RunError::kOther) {
    FormatTextN(kMessageOutputLimit + 1, r.output, "Indistinct MessageID[%d]", id);
  }
  ResetArguments();
  EndRun();
  // EndRun leaves the buffer alone, so the text stays valid until another run begins at this
  // level.
  return r.output;
}

// Runs a message for the value of its 'R' command and drops the text. return_value_ belongs to the
// manager, so a message that reaches no 'R' gives the value left by an earlier one. Unlike
// GetText, this keeps the arguments.
int32_t COrvMessageManager::Evaluate(int32_t id) {
  if (!BeginRun(id)) return return_value_;
  RunMessageCode();
  EndRun();
  return return_value_;
}

void COrvMessageManager::Push(int32_t v) {
  if (run_->stack_depth < kMessageCallStackSize) run_->stack[run_->stack_depth++] = v;
}

int32_t COrvMessageManager::Pop() { return run_->stack_depth > 0 ? run_->stack[--run_->stack_depth] : 0; }

uint8_t COrvMessageManager::ReadByte() {
  Run& r = *run_;
  if (r.error == RunError::kNone && r.file) {
    if (const uint8_t* p = r.file->GetBytes(r.position)) {
      ++r.position;
      return *p;
    }
  }
  r.stop = true;
  // The position moves even when there is no byte, so an UnreadBytes that matches the read returns
  // to where it began.
  if (r.position < UINT32_MAX) ++r.position;
  return 0;
}

// Returns -1 at the end, which keeps it apart from a real 0 byte, and leaves the stop flag as it
// is.
int COrvMessageManager::PeekByte() const {
  const Run& r = *run_;
  if (r.error != RunError::kNone || !r.file) return -1;
  const uint8_t* p = r.file->GetBytes(r.position);
  return p ? *p : -1;
}

void COrvMessageManager::UnreadBytes(uint32_t n) { run_->position = run_->position >= n ? run_->position - n : 0; }

void COrvMessageManager::LoopError() {
  // The first error is kept, so a later one does not hide the cause.
  if (run_->error == RunError::kNone) run_->error = RunError::kLoop;
  run_->stop = true;
}

void COrvMessageManager::Fail() {
  if (run_ && run_->error == RunError::kNone) run_->error = RunError::kOther;
  if (run_) run_->stop = true;
}

// Bounds the recursion of the evaluators and skippers. A caller that gets false returns without
// Leave; the raised count does no harm, since the run is stopped and BeginRun sets it to 0.
bool COrvMessageManager::Enter() {
  if (++run_->nesting > kMessageMaxNesting) {
    Fail();
    return false;
  }
  return true;
}

void COrvMessageManager::Leave() { --run_->nesting; }

void COrvMessageManager::EmitBytes(const uint8_t* bytes, int n) {
  Run& r = *run_;
  if (r.stop) return;
  // The bytes go out together or not at all, so the limit cannot cut a two-byte character in half.
  if (r.count + n > kMessageOutputLimit) {
    r.stop = true;
    return;
  }
  std::memcpy(r.output + r.count, bytes, static_cast<size_t>(n));
  r.count += n;
  if (r.count >= kMessageOutputLimit) r.stop = true;
}

void COrvMessageManager::EmitText(const char* text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p && !run_->stop) {
    if (IsLead(*p)) {
      if (!p[1]) break;  // a lead byte without its trail byte is dropped
      EmitBytes(p, 2);
      p += 2;
    } else {
      EmitBytes(p, 1);
      ++p;
    }
  }
}

// Expects b in 0xA6..0xDF. A following voicing mark is consumed only when it can join this kana;
// otherwise it stays and is printed as a character of its own.
void COrvMessageManager::EmitKana(uint8_t b) {
  uint8_t out[2];
  if (b == kHalfProlonged) {
    out[0] = 0x81;
    out[1] = 0x5B;
    EmitBytes(out, 2);
    return;
  }
  if (b == kVoicedMark || b == kSemiVoicedMark) {
    out[0] = 0x81;
    out[1] = b == kVoicedMark ? 0x4A : 0x4B;
    EmitBytes(out, 2);
    return;
  }
  const int next = PeekByte();
  uint8_t mark = 0;
  if ((next == kVoicedMark || next == kSemiVoicedMark) &&
      IsHalfWidthVoicedPair(static_cast<char>(b), static_cast<char>(next))) {
    mark = static_cast<uint8_t>(next);
    ReadByte();
  }
  uint8_t k = kHalfKanaToKatakana[b - 0xA6];
  if (mark == kVoicedMark && b == kHalfU) {
    out[0] = 0x83;
    out[1] = 0x94;  // ヴ in both modes
    EmitBytes(out, 2);
    return;
  }
  // In Shift-JIS the voiced form directly follows the plain one, and the semi-voiced form comes
  // next: ハ 0x6E, バ 0x6F, パ 0x70.
  if (mark == kVoicedMark) k = static_cast<uint8_t>(k + 1);
  if (mark == kSemiVoicedMark) k = static_cast<uint8_t>(k + 2);
  if (run_->katakana) {
    out[0] = 0x83;
    out[1] = k;
  } else {
    out[0] = 0x82;
    // Hiragana lie 0x5F above the katakana, but the katakana row leaves out 0x7F, so codes from
    // 0x80 first move down one: ア 0x41 gives 0xA0, ム 0x80 gives 0x7F + 0x5F = 0xDE.
    out[1] = static_cast<uint8_t>((k >= 0x80 ? k - 1 : k) + 0x5F);
  }
  EmitBytes(out, 2);
}

void COrvMessageManager::RunMessageCode() {
  Run& r = *run_;
  r.count = 0;
  r.katakana = false;
  r.raw = false;
  r.block_depth = 0;
  // The marker lies below all call entries, so popping it tells ReturnFromMessage that the
  // outermost message has ended.
  Push(kMessageStackEndMarker);
  int steps = 0;
  while (!r.stop) {
    const uint8_t b = ReadByte();
    if (r.stop) break;  // past the end of the bytes
    bool end = false;
    if (b >= 0x01 && b <= 0x1F) {
      // Any control code ends katakana mode before it runs, so 'K' has to set it again. Raw mode
      // is not touched here and lasts until 'H'.
      r.katakana = false;
      end = ExecuteControlCode(b);
    } else if (b == kIgnored) {
    } else if (b >= 0xA6 && b <= 0xDF) {
      if (r.raw) {
        EmitBytes(&b, 1);
      } else {
        EmitKana(b);
      }
    } else if (IsLead(b)) {
      const uint8_t t = ReadByte();
      if (t == 0) {
        // No trail byte: the lead byte is dropped and the 0 read again.
        if (!r.stop) UnreadBytes(1);
      } else {
        const uint8_t pair[2] = {b, t};
        if (!r.stop) EmitBytes(pair, 2);
      }
    } else {
      EmitBytes(&b, 1);
    }
    if (end || r.stop) break;
    // Jumps can loop without printing anything, so the output limit alone would not end the run.
    if (++steps >= kMessageMaxSteps) {
      LoopError();
      break;
    }
  }
  // The count can reach kMessageOutputLimit, so the buffer needs one byte more than that.
  r.output[r.count] = '\0';
}

// Returns true when the run is to end. A false result can also come with r.stop set, so the loop
// checks both.
bool COrvMessageManager::ExecuteControlCode(uint8_t b) {
  Run& r = *run_;
  switch (b) {
    case kCommand: {
      const uint8_t c = ReadByte();
      if (r.stop) return false;
      if (c == kCall || c == kJump) {
        const uint32_t lo = ReadByte();
        const uint32_t hi = ReadByte();
        if (r.stop) return false;
        // The id has 16 bits, so commands reach ids up to 65535, which is message 535 of file 13.
        const int32_t id = static_cast<int32_t>(lo | (hi << 8));
        if (c == kCall) {
          // A call needs room for the position and the file index.
          if (++r.calls > kMessageMaxCalls || r.stack_depth + 2 > kMessageCallStackSize) return false;
          // Both values are saved before SelectMessage changes them, and ReturnFromMessage pops
          // them in reverse. A call over a limit is dropped and the text goes on after its id.
          Push(static_cast<int32_t>(r.position));
          Push(r.file_index);
        } else if (++r.jumps > kMessageMaxJumps) {
          return false;
        }
        SelectMessage(id);
      } else if (c == kHook) {
        OnHookCommand();
      } else if (c == kReturn) {
        return_value_ = EvaluateExpression(nullptr, false);
        if (failed()) return true;
        bool end = false;
        ReturnFromMessage(&end);
        return end;
      } else if (c == kSelect) {
        const int32_t n = EvaluateExpression(nullptr, false);
        // Every skip ends just after a section's end code, so with n = 2 sections 0 and 1 are
        // passed and section 2 runs. Zero or a negative n runs the first section.
        for (int32_t i = 0; i < n && !r.stop; ++i) SkipSection();
      }
      return false;
    }
    case kVariable: {
      // The 02 byte is part of the operand, so it is put back for the evaluator.
      UnreadBytes(1);
      char buffer[kMessageStringBufferSize];
      buffer[0] = '\0';
      const int32_t v = EvaluateExpression(buffer, false);
      if (failed()) return true;
      if (buffer[0]) {
        EmitText(buffer);
      } else {
        char digits[16];
        // Numbers print as unsigned, so -1 appears as 4294967295.
        FormatTextN(static_cast<int>(sizeof(digits)), digits, "%u", static_cast<uint32_t>(v));
        EmitText(digits);
      }
      return false;
    }
    case kBlock: {
      UnreadBytes(1);
      switch (ReadBlockCode()) {
        case kEnd: {
          bool end = false;
          ReturnFromMessage(&end);
          return end;
        }
        case kIf:
          ExecuteIf();
          return false;
        case kElse:
          // A depth above 0 means the branch before this else was taken, so the else block is
          // skipped. A false condition has set the depth to 0, and the block then runs.
          if (r.block_depth > 0) SkipToBlockEnd();
          return false;
        case kOpen:
          return false;
        case kClose:
          if (r.block_depth > 0) --r.block_depth;
          return false;
        default:
          r.stop = true;
          return true;
      }
    }
    case kBackspace:
    case kTab:
    case kLineFeed:
      EmitBytes(&b, 1);
      return false;
    case kKana:
    case kKanaAlt: {
      const uint8_t c = ReadByte();
      if (r.stop) return false;
      if (c == 'H') {
        r.katakana = false;
        r.raw = false;
      } else if (c == 'K') {
        r.katakana = true;
      } else if (c == 'k') {
        r.katakana = true;
        r.raw = true;
      } else if (c == 'C' || c == 'V' || c == 'W') {
        const uint8_t pair[2] = {b, c};
        EmitBytes(pair, 2);
      }
      return false;
    }
    case kLink:
    case kLinkAlt: {
      const uint8_t c = ReadByte();
      if (r.stop) return false;
      if (c == '[') {
        // The two bytes and the character after them.
        uint8_t seq[4] = {b, c, 0, 0};
        int len = 2;
        // The character after '[' goes out in the same EmitBytes call as the code, so the limit
        // cannot part them. A two-byte character makes the sequence four bytes long; a lead byte
        // without a trail byte is put back.
        const int n = PeekByte();
        if (n > 0 && !IsLead(static_cast<uint8_t>(n))) {
          seq[2] = static_cast<uint8_t>(ReadByte());
          len = 3;
        } else if (n > 0) {
          ReadByte();
          const int t = PeekByte();
          if (t > 0) {
            seq[2] = static_cast<uint8_t>(n);
            seq[3] = ReadByte();
            len = 4;
          } else {
            UnreadBytes(1);
          }
        }
        EmitBytes(seq, len);
      } else if (c == ']') {
        const uint8_t pair[2] = {b, c};
        EmitBytes(pair, 2);
      }
      return false;
    }
    default:
      return false;
  }
}

void COrvMessageManager::ReturnFromMessage(bool* end) {
  Run& r = *run_;
  const int32_t v = Pop();
  if (v == kMessageStackEndMarker) {
    *end = true;
    return;
  }
  // The file index was pushed last and comes off first. SelectMessageFile leaves file_index alone
  // when the file is not in the list, which the second comparison detects.
  if (v != r.file_index) SelectMessageFile(v);
  const int32_t position = Pop();
  if (v != r.file_index) {
    // The caller's file is gone: nothing sensible to return to.
    r.stop = true;
    *end = true;
    return;
  }
  r.position = static_cast<uint32_t>(position);
}

// Reads one block code, joining some neighbours into a single result. When there is none, the
// position and the stop flag are restored, so probing is free of side effects even at the end of
// the bytes.
int COrvMessageManager::ReadBlockCode() {
  Run& r = *run_;
  const uint32_t start = r.position;
  const bool was_stopped = r.stop;
  auto none = [&]() {
    r.position = start;
    r.stop = was_stopped;
    return static_cast<int>(kNoBlock);
  };
  if (ReadByte() != kBlock || r.stop) return none();
  if (ReadByte() != kBlock || r.stop) return none();
  const uint8_t x = ReadByte();
  if (r.stop && !was_stopped) return none();
  switch (x) {
    case kBlockEnd:
      return kEnd;
    case kBlockIf:
    case kBlockIf9:
      return kIf;
    case kBlockOpen:
      return kOpen;
    case kBlockClose: {
      // A close looks one code ahead to join with an else. The flag keeps the inner call from
      // looking further, so consecutive closes are reported one at a time.
      if (r.lookahead) return kClose;
      r.lookahead = true;
      const uint32_t after = r.position;
      const int next = ReadBlockCode();
      r.lookahead = false;
      if (failed()) return kNoBlock;
      if (next == kElse) return kElse;
      // A code that does not join is put back for the next read; for kNoBlock the inner call has
      // already restored the position.
      if (next != kNoBlock) r.position = after;
      return kClose;
    }
    case kBlockElse: {
      const uint32_t after = r.position;
      if (!Enter()) return kNoBlock;
      const int next = ReadBlockCode();
      Leave();
      if (failed()) return kNoBlock;
      // An else directly before an if counts as that if, and an open after an else is consumed
      // with it. Other codes are put back.
      if (next == kIf) return kIf;
      if (next == kOpen || next == kNoBlock) return kElse;
      r.position = after;
      return kElse;
    }
    default:
      return none();
  }
}

void COrvMessageManager::ExecuteIf() {
  Run& r = *run_;
  if (!Enter()) return;
  const bool cond = EvaluateCondition(false);
  if (!failed()) {
    if (!cond) {
      r.block_depth = 0;
      SkipSection();
    } else {
      // An if right after a true condition runs at once as a nested one; any other code is put
      // back for the text loop.
      const uint32_t before = r.position;
      const int code = ReadBlockCode();
      if (code == kIf) {
        ExecuteIf();
      } else if (code != kNoBlock) {
        r.position = before;
      }
      ++r.block_depth;
    }
  }
  Leave();
}

// Skips past the next end code at this level. A nested if has two sections: for "if X end Y end"
// the inner call takes the first end, and the second one ends this section.
void COrvMessageManager::SkipSection() {
  Run& r = *run_;
  if (!Enter()) return;
  for (int steps = 0; !r.stop;) {
    const int code = ReadBlockCode();
    if (code == kEnd) break;
    if (code == kIf) {
      SkipSection();
    } else {
      const uint8_t b = ReadByte();
      if (b == kCommand) {
        const uint8_t c = ReadByte();
        // The two id bytes are skipped unseen: id 1285 is stored as 05 05 and would otherwise look
        // like the start of a block code.
        if (c == kJump || c == kCall) {
          ReadByte();
          ReadByte();
        }
      }
    }
    if (++steps >= kMessageMaxSteps) {
      LoopError();
      break;
    }
  }
  Leave();
}

// Steps byte by byte to the next block code and reads it. code_at receives the position where that
// code starts, so the caller can put it back.
int COrvMessageManager::ScanToBlockCode(uint32_t* code_at) {
  Run& r = *run_;
  for (int steps = 0; !r.stop;) {
    if (code_at) *code_at = r.position;
    const int code = ReadBlockCode();
    if (code != kNoBlock) return code;
    ReadByte();
    if (++steps >= kMessageMaxSteps) {
      LoopError();
      break;
    }
  }
  return kNoBlock;
}

void COrvMessageManager::SkipToBlockEnd() {
  Run& r = *run_;
  // Starts at 1 for the block whose open was consumed together with the else. A joined close, else
  // and open inside it comes back as kElse and rightly leaves the counter unchanged.
  int counter = 1;
  while (counter > 0 && !r.stop) {
    const int code = ScanToBlockCode();
    if (code == kIf) {
      // The condition runs up to the next block code. An open starts a braced
      // block; any other code belongs to the unbraced if's own two sections,
      // so it stays in place for the skips to read.
      uint32_t code_at = 0;
      if (ScanToBlockCode(&code_at) == kOpen) {
        ++counter;
      } else {
        r.position = code_at;
        SkipSection();
        SkipSection();
      }
    } else if (code == kClose) {
      --counter;
    }
  }
}

// Operators apply strictly left to right without precedence: 2 + 3 * 4 gives 20. The arithmetic is
// unsigned so that overflow wraps instead of being undefined.
int32_t COrvMessageManager::EvaluateExpression(char* buffer, bool skip) {
  if (!Enter()) return 0;
  uint32_t value = static_cast<uint32_t>(EvaluateVariable(buffer, skip));
  for (int steps = 0; !failed();) {
    if (PeekByte() != kOperator) break;
    ReadByte();
    const uint8_t op = ReadByte();
    const uint32_t rhs = static_cast<uint32_t>(EvaluateVariable(buffer, skip));
    const int32_t a = static_cast<int32_t>(value);
    const int32_t c = static_cast<int32_t>(rhs);
    switch (op) {
      case '+':
        value += rhs;
        break;
      case '-':
        value -= rhs;
        break;
      case '*':
        value *= rhs;
        break;
      case '/':
        // Division by zero leaves the value as it is. INT_MIN / -1 does not fit 32 bits, so the
        // quotient stays INT_MIN and the remainder below is 0.
        if (c != 0) value = (a == INT_MIN && c == -1) ? value : static_cast<uint32_t>(a / c);
        break;
      case '%':
        if (c != 0) value = (a == INT_MIN && c == -1) ? 0u : static_cast<uint32_t>(a % c);
        break;
      default:
        break;
    }
    if (++steps >= kMessageMaxSteps) {
      LoopError();
      break;
    }
  }
  Leave();
  return static_cast<int32_t>(value);
}

bool COrvMessageManager::EvaluateComparison(bool skip) {
  const int32_t a = EvaluateExpression(nullptr, skip);
  if (failed()) return false;
  // Without a comparison operator, any value but 0 counts as true.
  if (PeekByte() != kCompare) return a != 0;
  ReadByte();
  const uint8_t op = ReadByte();
  const int32_t b = EvaluateExpression(nullptr, skip);
  switch (op) {
    case kCmpEqual:
      return a == b;
    case kCmpNotEqual:
      return a != b;
    case kCmpLess:
      return a < b;
    case kCmpGreater:
      return a > b;
    case kCmpLessEqual:
      return a <= b;
    case kCmpGreaterEqual:
      return a >= b;
    default:
      return false;
  }
}

// & and | have equal rank and apply left to right, so 1 | 1 & 0 is (1 | 1) & 0, which is false.
// When the result is already decided, the next comparison is still read, with skip set, because
// the position must move past its bytes.
bool COrvMessageManager::EvaluateCondition(bool skip) {
  bool result = EvaluateComparison(skip);
  for (int steps = 0; !failed();) {
    if (PeekByte() != kLogic) break;
    ReadByte();
    const uint8_t op = ReadByte();
    if (op == kLogicAnd) {
      if (result) {
        result = EvaluateComparison(skip);
      } else {
        EvaluateComparison(true);
      }
    } else if (op == kLogicOr) {
      if (result) {
        EvaluateComparison(true);
      } else {
        result = EvaluateComparison(skip);
      }
    } else {
      // An unknown operator: its comparison is read and has no effect.
      EvaluateComparison(true);
    }
    if (++steps >= kMessageMaxSteps) {
      LoopError();
      break;
    }
  }
  return result;
}
