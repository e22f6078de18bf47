// The library's asynchronous file system: numbered handles over a small
// mount table, with the operating-system calls done on one worker thread per
// device class (Disc, Hdd, Nw). Every operation can wait for its result or
// queue the work and return at once; the caller then polls GetState.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/hvgl/system_params.h"
#include "platform/recursive_lock.h"

namespace hvgl {

// Names one open file; 0 means no handle. Built as
// (uint64(generation) << 32) | (request index + 1).
using FileHandle = uint64_t;

// The value the file classes keep when they hold no file; never handed out.
inline constexpr FileHandle kFileHandleClosedValue = 0x00000000FFFFFFFFull;

// Error codes: every operation returns 0 or one of these.
enum : int {
  FS_ERR_ARGUMENT = -1,
  FS_ERR_EXISTS = -2,
  FS_ERR_ALREADY = -3,
  FS_ERR_NO_MOUNT = -4,
  FS_ERR_NO_HANDLE = -5,
  FS_ERR_PATH = -6,
  FS_ERR_MOUNT_NAME = -7,
  FS_ERR_BUSY = -8,
  FS_ERR_IDLE = -9,
  FS_ERR_NO_DEVICE = -10,
  FS_ERR_OPEN = -11,
  FS_ERR_NOT_READY = -12,
  FS_ERR_STATE = -14,
  FS_ERR_TOO_LONG = -15,
  FS_ERR_HANDLE = -16,
  FS_ERR_THREAD = -17,
  FS_ERR_KIND = -18,
  FS_ERR_NOT_OPEN = -19,
  FS_ERR_CANCELLED = -20,
  FS_ERR_SHORT = -21,
  FS_ERR_NO_READ = -22,
  FS_ERR_NO_WRITE = -23,
  FS_ERR_NO_MORE_FILES = -24,
  FS_ERR_SYSTEM = -28,
  FS_ERR_FILE_EXISTS = -34,
};

// Request states as GetState reports them (6 is not used).
enum FileRequestState : int {
  kFileStateIdle = 0,  // no file
  kFileStateDone = 1,  // open and ready; the last operation succeeded
  kFileStateOpening = 2,
  kFileStateClosing = 3,
  kFileStateReading = 4,
  kFileStateWriting = 5,
  kFileStateCancelling = 7,
  kFileStateFailed = 8,  // the error stays until ClearError or Close
};

// Open-mode bits.
inline constexpr uint32_t kFileModeRead = 0x1;   // shared with other readers
inline constexpr uint32_t kFileModeWrite = 0x2;  // not shared
inline constexpr uint32_t kFileModeAccessMask = 0x3;
inline constexpr uint32_t kFileModeCreate = 0x4;        // with write access: create or truncate
inline constexpr uint32_t kFileModeOpenAlways = 0x8;    // with 0x4: open if it exists, else create
inline constexpr uint32_t kFileModeNative = 0x40;       // native path; the mount table is skipped
inline constexpr uint32_t kFileModeMountedOnly = 0x80;  // no native fallback for unresolved paths

// Seek origins.
inline constexpr int kSeekBegin = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

// Device kinds and the device codes FileInfo reports for them.
enum FileDeviceKind : int { kFileDeviceDisc = 0, kFileDeviceHdd = 1, kFileDeviceNw = 2 };
inline constexpr int kFileDeviceCount = 3;
inline constexpr int kDeviceCodeDisc = 4;
inline constexpr int kDeviceCodeHdd = 2;
inline constexpr int kDeviceCodeNw = 0;

// Paths inside the file system, and the texts built from them, hold at most
// this many bytes including the terminating zero.
inline constexpr size_t kFilePathCapacity = 1024;

// Local time, 8 bytes.
struct FileDate {
  uint16_t year;
  uint8_t month;  // 1..12
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t zero;
  friend bool operator==(const FileDate&, const FileDate&) = default;
};
static_assert(sizeof(FileDate) == 8, "FileDate is an 8-byte record");

struct FileInfo {
  int32_t kind;         // 1: a file
  int32_t device_code;  // 4 Disc, 2 Hdd, 0 Nw
  int64_t size;         // the file's size, or the region's
  FileDate created;
  FileDate modified;
  FileDate accessed;
  char path[kFilePathCapacity];  // mount name + path inside the mount; "" for a region
};

struct FileRequest;
struct FileObject;
struct FileDevice;
struct MountEntry;
class MountTable;

// Optional read cache for handles opened with kFileModeNative. The root
// reserves its memory (flag 0x80000, and 0x100000 for the cache file table)
// but runs without one until a cache is attached with SetReadCache.
class FileReadCache {
 public:
  virtual ~FileReadCache() = default;
  // Copies what the cache holds of `file` from `offset` on into `buffer`, at
  // most `size` bytes; returns the bytes copied.
  virtual int64_t Lookup(const FileObject* file, int64_t offset, void* buffer, int64_t size) = 0;
  // Remembers bytes just read (written = false) or written (true).
  virtual void Store(const FileObject* file, int64_t offset, const void* data, int64_t size, bool written) = 0;
  // Forgets everything (shutdown).
  virtual void Reset() = 0;
};

class FileSystemRoot {
 public:
  // A root that is not initialised: every operation reports FS_ERR_NOT_READY
  // (GetState: -1). CreateFileSystemRoot builds working roots.
  FileSystemRoot();
  ~FileSystemRoot();
  FileSystemRoot(const FileSystemRoot&) = delete;
  FileSystemRoot& operator=(const FileSystemRoot&) = delete;

  // Opens `path` with `mode` (kFileMode* bits) at `priority` 0..7.
  // Asynchronous: *out gets the handle at once and the open runs on.
  // Synchronous: waits; *out gets the handle only on success. `reserved` is
  // not used.
  int Open(const char* path, uint32_t mode, int priority, FileHandle* out, uint32_t reserved, bool asynchronous);
  // A read-only handle that sees [offset, offset + size) of an open file
  // (offset relative to the parent when the parent is a region).
  int OpenRegion(FileHandle parent, int64_t offset, int64_t size, uint32_t mode, int priority, FileHandle* out);
  // Reads at the handle's position; *count gets the size cut to what remains
  // before the end, at once.
  int Read(FileHandle handle, void* buffer, int64_t size, int64_t* count, bool asynchronous);
  // Writes at the handle's position, extending the file; *count gets size.
  int Write(FileHandle handle, const void* buffer, int64_t size, int64_t* count, bool asynchronous);
  // origin kSeekBegin/Current/End; a negative result becomes 0, and unless
  // `unclamped` the result is limited to the size. Only in state done.
  int Seek(FileHandle handle, int64_t offset, int origin, int64_t* new_position, bool unclamped);
  // The position; during a transfer, where the transfer will end. 0 for an
  // invalid handle.
  int64_t Tell(FileHandle handle);
  // The state (FileRequestState); *error gets the code in state failed.
  // -1 when not initialised, 0 for an invalid handle.
  int GetState(FileHandle handle, int* error);
  // Turns state failed into done.
  int ClearError(FileHandle handle);
  // Ends the handle. Synchronous: waits and stores 0 in *handle.
  // Asynchronous: stores 0 when the close finished at once; otherwise the
  // handle stays and GetState reads closing until the worker is done.
  int Close(FileHandle* handle, bool asynchronous);
  // Asks the worker to end the running operation with FS_ERR_CANCELLED;
  // FS_ERR_IDLE when nothing runs.
  int Cancel(FileHandle handle);
  // Cancels what runs on the handle, waits, then closes it and waits again.
  int CancelAndClose(FileHandle handle);
  // Fills the record; FS_ERR_BUSY while the handle is still opening.
  int GetInfo(FileHandle handle, FileInfo* info);
  // Makes a folder the working folder for relative paths.
  int ChangeDirectory(const char* path);
  // Mounts the native path `native_root` (a drive, "C:") under `name`.
  int Mount(const char* native_root, const char* name, int option);

  bool IsInitialized();
  void SetReadCache(FileReadCache* cache);
  // Start and size of the memory reserved for the read cache and for the
  // cache file table (null / 0 without their flags).
  void* read_cache_area() const { return read_cache_area_; }
  size_t read_cache_area_size() const { return read_cache_area_size_; }
  void* cache_file_table_area() const { return cache_file_table_area_; }
  size_t cache_file_table_area_size() const { return cache_file_table_area_size_; }

  // Internal records, for the workers and for tests.
  FileDevice* device(int kind) const;
  MountTable* mounts() const { return mounts_; }
  int handle_count() const { return handle_count_; }

 private:
  friend int CreateFileSystemRoot(void*, size_t, const SystemParams*, FileSystemRoot**);
  friend void DestroyFileSystemRoot(FileSystemRoot*);
  friend struct FileDevice;

  int Initialize(unsigned char* memory, unsigned char* end, const SystemParams* params);
  void Shutdown();
  FileRequest* Lookup(FileHandle handle) const;
  // The look-up every operation on a handle starts with (root lock held): 0
  // and the handle's request, or FS_ERR_NOT_READY / FS_ERR_HANDLE.
  int FindRequest(FileHandle handle, FileRequest** request) const;
  // A short operation on a handle: takes the root lock, then the request's
  // lock (always in that order) and runs body(request) under both.
  // not_ready and unknown answer an uninitialised root and an unknown handle.
  template <typename Result, typename Body>
  Result UnderRequestLock(FileHandle handle, Result not_ready, Result unknown, Body body);
  int ResolveForOpen(const char* path, uint32_t mode, MountEntry** mount, char* resolved);
  int StartTransfer(FileRequest* request, int state, void* buffer, int64_t count);
  void ReleaseRequest(FileRequest* request, bool wait_for_worker);

  platform::RecursiveLock lock_;
  bool initialized_ = false;
  bool slash_names_ = false;
  bool native_paths_ = false;
  int handle_count_ = 0;
  FileObject* files_ = nullptr;
  FileRequest* requests_ = nullptr;
  MountTable* mounts_ = nullptr;
  MountEntry* mount_entries_ = nullptr;
  int mount_entry_count_ = 0;
  FileDevice* devices_[kFileDeviceCount] = {};
  std::atomic<FileReadCache*> read_cache_{nullptr};
  void* read_cache_area_ = nullptr;
  size_t read_cache_area_size_ = 0;
  void* cache_file_table_area_ = nullptr;
  size_t cache_file_table_area_size_ = 0;
};

// The whole block CreateFileSystemRoot needs for these parameters, the root
// itself and 64 bytes of alignment slack included; 0 for parameters it
// would refuse.
size_t FileSystemWorkSize(const SystemParams* params);

// Builds a root in `memory` and starts its device workers. Returns 0 or an
// FS_ERR_* code (FS_ERR_ARGUMENT for bad parameters or too little memory,
// FS_ERR_THREAD when a worker cannot start). With flag 0x20000 the drive of
// the current directory is mounted; the caller then makes the current
// directory the working folder with ChangeDirectory.
int CreateFileSystemRoot(void* memory, size_t size, const SystemParams* params, FileSystemRoot** out);

// Full orderly shutdown: cancels everything, lets the workers drain, stops
// and joins them, then closes every file. The memory is the caller's again.
void DestroyFileSystemRoot(FileSystemRoot* root);

// The process's root, set by the system object; null without one.
FileSystemRoot* GetFileSystemRoot();
void SetFileSystemRootForSystem(FileSystemRoot* root);

// Test hooks on the device workers. Both are process-wide; pass null to
// remove. The trace sees every step a worker serves; the gate is called on
// the worker before every step and may block to keep work queued.
struct FileWorkerTraceRecord {
  int device_kind;  // FileDeviceKind
  int request_index;
  int state;            // FileRequestState served
  int64_t chunk_bytes;  // bytes this step moves (0 for open, close, cancel)
  int priority;
};
using FileWorkerTraceHook = void (*)(const FileWorkerTraceRecord& record, void* context);
using FileWorkerGateHook = void (*)(int device_kind, void* context);
void SetFileWorkerTraceForTesting(FileWorkerTraceHook hook, void* context);
void SetFileWorkerGateForTesting(FileWorkerGateHook hook, void* context);

}  // namespace hvgl
