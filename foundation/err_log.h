// The program's log file, "Orvex.log" in the log folder. There is one log
// object, g_err_log; every subsystem writes through CErrLogFile::Write.
// Callers end their texts with "\n" themselves.
#pragma once

#include <functional>

class CErrLogFile {
 public:
  CErrLogFile() = default;
  virtual ~CErrLogFile();
  CErrLogFile(const CErrLogFile&) = delete;
  CErrLogFile& operator=(const CErrLogFile&) = delete;

  // Writes a stamped entry with the text. Nothing happens while the log is
  // closed.
  void Write(const char* text);
  // Writes the system's text for an errno value (the current errno when 0),
  // which carries its own line end, as one entry.
  void WriteSystemError(int code);
  bool IsOpen() const;
  void Close();
};

extern CErrLogFile g_err_log;

// Tests: sees every text handed to the log, open or not. An empty function
// removes the tap.
void SetErrLogTapForTesting(std::function<void(const char* text)> tap);
