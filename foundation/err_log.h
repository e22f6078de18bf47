// The program's log file, "Orvex.log" in the log folder. There is one log
// object, g_err_log; every subsystem writes through CErrLogFile::Write.
// Callers end their texts with "\n" themselves.
//
// Each entry is stored as a local-time stamp "MM/DD hh:mm:ss", a tab and
// the caller's text unchanged. An entry is written whole, in one write
// under the log's lock, so lines from several threads never mix. The log
// folder is never created: without it the open fails and the log stays
// closed, and every write is dropped.
#pragma once

#include <functional>

#include "foundation/file.h"
#include "platform/recursive_lock.h"

class CErrLogFile {
 public:
  CErrLogFile() = default;
  // Writes "Close\n" and closes the log when it is open.
  virtual ~CErrLogFile();
  CErrLogFile(const CErrLogFile&) = delete;
  CErrLogFile& operator=(const CErrLogFile&) = delete;

  // Closes an open log (with "Close\n"), then creates or truncates
  // "Orvex.log" in the log folder and, when that worked, writes "Opend\n".
  void Open();
  // Writes a stamped entry with the text (only the stamp for an empty or
  // null text). Nothing happens while the log is closed.
  void Write(const char* text);
  // Writes the system's text for an errno value (the current errno when 0),
  // which carries its own line end, as one entry.
  void WriteSystemError(int code);
  bool IsOpen() const;
  // Writes "Close\n" and closes the log when it is open.
  void Close();

 private:
  mutable platform::RecursiveLock lock_;
  CFile file_;
};

extern CErrLogFile g_err_log;

// Opens g_err_log (CErrLogFile::Open).
void OpenErrorLog();

// Tests: sees every text handed to the log, open or not. An empty function
// removes the tap.
void SetErrLogTapForTesting(std::function<void(const char* text)> tap);
