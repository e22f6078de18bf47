// The two resource archives, opened once at start-up and kept open for the
// run, and the views and streams that read one resource out of them.
// Resource ids 0..1329 span both archives (data/resources/link_directory.h);
// every read seeks the shared archive file to the resource's position and
// reads synchronously, so any number of views may be bound at once. All of
// it runs on the window's thread.
#pragma once

#include <cstdint>

#include "foundation/file.h"
#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_allocator.h"
#include "data/resources/link_directory.h"

class CAFile;

struct ResourceArchiveSet {
  uint8_t** directories;              // two directory images (16 + 8N bytes each)
  CAFile** files;                     // two open archive files
  uint32_t total_count;               // N0 + N1
  hvgl::IMemoryAllocator* allocator;  // pool 1: directories, arrays, files
  uint64_t file_sizes[kResourceArchiveCount];
};

// Null before OpenResourceArchives and after a failed open.
extern ResourceArchiveSet* g_resource_archives;

// Allocates the set from the system allocator, publishes it and reads both
// directories. 1 on success; 0 on failure, with the reason logged (for
// example "resfiles_01.bin: 10 entries, needs 828\n") and nothing kept.
// Start-up then logs "failed to initialize link file manager\n" and ends.
int OpenResourceArchives();
// Opens both archive files from the install folder and loads their
// directories into pool 1. An archive is refused unless it starts with
// "LINK", covers its ids (N >= 502 / 828), holds its whole directory and
// has a block size of at least 1.
int ReadArchiveDirectories();
// Closes the archives and frees the set (the program never does; tests do).
void ReleaseResourceArchivesForTesting();

// Reads `size` bytes of resource `id` from `position` inside it. A read
// larger than the whole resource fails without reading; any other read is
// cut at the resource's end. *count (when given) gets the bytes read; 1
// only when all `size` bytes were read.
int ReadResourceBytes(int id, uint32_t position, uint32_t size, void* buffer, uint32_t* count);

// Called once per pass of a waiting open or read, before the file-wait
// hook (the start-up sequence installs the loading indicator's frame).
using LoadingIndicatorHook = void (*)();
void SetLoadingIndicatorHook(LoadingIndicatorHook hook);

// A file of the library's file system that can be opened and read either
// synchronously or with frame pumping while it waits.
class CAFile : public CFile {
 public:
  CAFile() = default;
  ~CAFile() override = default;

  // Opens for reading: location 0 the install folder + name, 2 the save
  // folder + name, 5 nothing (fails), 6 the product's documents folder +
  // name, any other the bare name. With `wait` the open is queued and, while
  // it is pending, each pass sets g_file_wait_active, calls the loading
  // indicator hook and the file-wait hook; the flag is cleared afterwards.
  // 1 when the file is open.
  virtual int OpenAsync(const char* name, int unused, int location, bool wait);
  // Reads `size` bytes at the file's position, pumping as OpenAsync while a
  // waiting read is pending. 1 with the byte count in *count.
  virtual int ReadAsync(void* buffer, uint32_t size, uint32_t* count, bool wait);

  // The file's size in bytes; 0 when closed.
  uint64_t GetSize64();
};

// A view of one resource as if it were a file of its own. It shares the
// archive's handle and never closes it.
class CFileResMan : public CAFile {
 public:
  CFileResMan() = default;
  ~CFileResMan() override;

  // Binds the view to resource `id` (position 0). 0 when the archives are
  // missing, the id is not below RESOURCE_COUNT or the entry lies outside
  // its archive.
  int BindResource(int id);
  int OpenResource(int id) { return BindResource(id); }
  // Unbinds; returns 1.
  int Close() override;
  // Origin 0 sets the position, 1 moves it (kept within 0..UINT32_MAX; it
  // may lie beyond the resource's end). Returns `offset`, or -1 (as
  // uint32_t) when nothing valid is bound.
  uint32_t Seek(int32_t offset, int origin) override;
  // The bound resource's byte size; 0 when none.
  uint32_t GetSize() override;
  int Read(void* buffer, uint32_t size, uint32_t* done) override;
  int Write(const void* buffer, uint32_t size, uint32_t* done) override;
  // ReadResourceBytes at the view's position; the position advances by the
  // bytes read. The wait flag has no effect.
  int ReadAsync(void* buffer, uint32_t size, uint32_t* count, bool wait) override;

  int resource_id() const { return resource_id_; }
  uint32_t position() const { return position_; }

 private:
  bool Bound() const;

  int resource_id_ = RESOURCE_COUNT;
  uint32_t position_ = 0;
};

// The usual way to read a resource's stored bytes: a local stream opened on
// an id for one load.
class CResManFileInputStream : public hvgl::IInputStream {
 public:
  CResManFileInputStream() = default;
  ~CResManFileInputStream() override;

  bool OpenResource(int id) { return view_.BindResource(id) == 1; }
  // Reads `size` bytes into buffer + offset; returns the bytes read (0 for
  // a refused read or an unbound stream).
  uint32_t ReadBytes(void* buffer, int offset, uint32_t size, bool wait);
  void Close() override { view_.Close(); }
  // Moves on by n bytes (also past the end); returns n.
  uint32_t Skip(uint32_t n) override;
  int ReadByte(uint8_t* out) override;
  uint32_t Read(uint8_t* buffer, int offset, uint32_t n) override { return ReadBytes(buffer, offset, n, false); }
  void SeekTo(uint32_t position);

  CFileResMan& view() { return view_; }

 private:
  CFileResMan view_;
};
