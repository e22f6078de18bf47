// CFile: the program's synchronous file over the library's file system.
// Every operation queues one request at priority 2 and waits for it. Files
// are named by a name and a FileLocation; the location picks the folder the
// name is put in, and the choice depends on the operation:
//
//   location          OpenWrite       OpenRead        TryOpenReadWrite,
//                                                     TryOpenWrite
//   kInstall (0)      install folder  install folder  name unchanged
//   kData (1)         name unchanged  install DATA    name unchanged
//   kSaveData (2)     save folder     save folder     save folder
//   kNone3..5         empty name      empty name      empty name
//   kUser (6)         product folder  product folder  product folder
//   kLog (7)          log folder      name unchanged  name unchanged
//   kOldOfficers (8)  officer folder  officer folder  officer folder
//   kScenario (9)     scenario folder name unchanged  scenario folder
//   any other value   name unchanged  name unchanged  name unchanged
//
// A name passed unchanged is resolved by the file system (a relative name
// against its working folder); an empty name never opens.
//
// Without a file-system root every operation fails (returns 0), and so does
// every operation on a closed file. Each failure leaves the file closed.
#pragma once

#include <cstdint>

#include "foundation/hvgl/file_system.h"

enum FileLocation : int {
  FILE_LOC_INSTALL = 0,
  FILE_LOC_DATA = 1,
  FILE_LOC_SAVEDATA = 2,
  FILE_LOC_NONE3 = 3,
  FILE_LOC_NONE4 = 4,
  FILE_LOC_NONE5 = 5,
  FILE_LOC_USER = 6,
  FILE_LOC_LOG = 7,
  FILE_LOC_OLD_OFFICERS = 8,
  FILE_LOC_SCENARIO = 9,
};

// Locations 3, 4 and 5 stand for no folder: the file classes turn the name
// into an empty one there, so every open fails.
constexpr bool IsFolderlessLocation(int location) { return location >= FILE_LOC_NONE3 && location <= FILE_LOC_NONE5; }

class CFile {
 public:
  CFile() = default;
  // Closes an open file.
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // The open operations return 1 when the file is open, else 0. A file that
  // is already open is closed first. The int argument is not used.
  //
  // Opens for writing, created or truncated; a failure is logged as
  // "failed(err [%d]) to open %s to write\n" with the path as mapped.
  virtual int OpenWrite(const char* name, int unused, FileLocation location);
  // Opens an existing file for reading; a failure is logged as
  // "failed(err [%d]) to open %s to read\n".
  virtual int OpenRead(const char* name, int unused, FileLocation location);
  // Opens an existing file for reading and writing; failures are not logged.
  virtual int TryOpenReadWrite(const char* name, int unused, FileLocation location);
  // As OpenWrite, without the log line.
  virtual int TryOpenWrite(const char* name, int unused, FileLocation location);
  // 1 when the close succeeded; 0 for a closed file. The file is closed
  // afterwards either way.
  virtual int Close();
  // One transfer of `size` bytes at the current position. 1 on success, with
  // the bytes moved in *done (when given); a read stops at the end of the
  // file. 0 on an error.
  virtual int Read(void* buffer, uint32_t size, uint32_t* done);
  virtual int Write(const void* buffer, uint32_t size, uint32_t* done);
  // Moves to `offset` (sign-extended) from the start (0), the current
  // position (1) or the end (2), limited to 0..size. Returns the low 32 bits
  // of the new position; 0 on failure, which a move to the start also gives.
  virtual uint32_t Seek(int32_t offset, int origin);
  virtual bool IsOpen() const;
  // The low 32 bits of the file's size; 0 when closed.
  virtual uint32_t GetSize();
  virtual hvgl::FileHandle GetHandle() const;
  // The date the file was last written (all zero when closed); returns out.
  virtual hvgl::FileDate* GetTimeStamp(hvgl::FileDate* out);

 protected:
  // For file kinds that hold a handle opened (or shared) by other means:
  // replaces the handle without closing the old one.
  void SetHandle(hvgl::FileHandle handle) { handle_ = handle; }

 private:
  int OpenMapped(const char* path, uint32_t mode, const char* log_format);

  hvgl::FileHandle handle_ = hvgl::kFileHandleClosedValue;
};
