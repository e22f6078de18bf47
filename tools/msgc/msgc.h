// The message compiler: message sources (.msg, UTF-8; docs/message-source.md)
// to the program's message files, and back.
//
// A compiled file is the unpacked message file (u16 count M, u32 offsets,
// byte code) for one file index; WriteMessageFile wraps it in an Lw2
// container. Every id whose code is exactly 05 05 05, defined or not,
// points at one shared empty message right after the offset table, so
// Compile(Dump(file)) gives the file back byte for byte.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace msgc {

inline constexpr size_t kMaxPackedFileSize = 512 * 1024;
inline constexpr size_t kUnpackedWarnSize = 1024 * 1024;
inline constexpr uint32_t kMaxJumpTarget = 65535;

struct Source {
  std::string name;  // shown in diagnostics
  std::string text;  // UTF-8
};

struct Diagnostic {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;
  // "file:line:column: message"
  std::string ToString() const;
};

// A `;!` directive of a message (`;! args ...`, `;! expect ...`).
struct Directive {
  std::string keyword;  // "args", "expect", ...
  std::string text;     // the rest of the line, leading blanks removed
  int line = 0;
};

struct MessageInfo {
  uint32_t id = 0;
  std::string file;
  int line = 0;
  bool noend = false;
  std::vector<Directive> directives;
};

struct CompileOutput {
  bool ok = false;
  std::vector<Diagnostic> errors;
  // File index -> unpacked message file.
  std::map<int, std::string> files;
  // Every message in source order, with its directives.
  std::vector<MessageInfo> messages;
};

CompileOutput Compile(const std::vector<Source>& sources);

// The byte code of one message body (without the automatic end code), for
// tests and tools. Errors go to *errors when given; returns false on any.
bool CompileBody(std::string_view body, std::string* out, std::vector<Diagnostic>* errors);

// The Lw2 container of an unpacked file (packed, or with `stored` a plain
// entry). False with a message when the result would pass 512 KiB.
bool WriteMessageFile(const std::string& unpacked, bool stored, std::string* out, std::string* error);

// "OVXMSG07.OVX" for index 7.
std::string MessageFileName(int index);
// The index of a name of that form (any case), else -1.
int MessageFileIndexFromName(std::string_view name);

// The unpacked file of an Lw2 message file image; false when it is none.
bool UnpackMessageFile(std::string_view image, std::string* unpacked, std::string* error);

// The source notation of an unpacked file with the given index.
std::string Dump(const std::string& unpacked, int file_index);

// The token kinds that occur in an unpacked file (names as listed by
// AllTokenKinds).
std::set<std::string> CoverageOf(const std::string& unpacked);
// Every token kind the coverage command knows.
std::vector<std::string> AllTokenKinds();

// A run result as `msgc run` prints it: UTF-8, colour escapes as <ESC[1x>,
// other control bytes but the line feed as <XX>.
std::string RenderText(std::string_view cp932);

// The text of an `expect` directive as RenderText prints it: "\n" stands
// for a line feed and "\\" for a backslash.
std::string UnescapeExpectation(std::string_view text);

}  // namespace msgc
