// Internal records of the file system: requests, file objects and devices
// with their worker threads. They all live in the root's work memory; the
// workers never allocate.
//
// Lock order (a later lock may be taken while holding an earlier one, never
// the reverse): root, device, request, file object, mount entry.
#pragma once

#include <cstdint>

#include "foundation/hvgl/file_path.h"
#include "foundation/hvgl/file_system.h"
#include "platform/event.h"
#include "platform/native_file.h"
#include "platform/recursive_lock.h"
#include "platform/thread.h"

namespace hvgl {

inline constexpr int kFilePriorityCount = 8;
inline constexpr int kFileDefaultPriority = 2;
inline constexpr std::size_t kFileWorkerStackSize = 0x20000;

// One per open file; shared by region handles.
struct FileObject {
  platform::RecursiveLock lock;
  int state = 0;  // 1 while in use
  uint32_t mode = 0;
  platform::NativeFile native;        // closed when not open
  char path[kFilePathCapacity] = {};  // path inside the mount
  FileDate created{};
  FileDate modified{};
  FileDate accessed{};
  int64_t size = 0;             // grows when writes pass it
  int64_t native_position = 0;  // where the last transfer left the file
  int device_code = 0;
  MountEntry* mount = nullptr;
  int ref_count = 0;  // handles sharing it; 0 when free
};

// One per handle. Fields change under `lock`; callers hold the root lock as
// well, the worker its device lock or none.
struct FileRequest {
  int index = 0;
  FileHandle handle = 0;  // 0 when free
  int kind = -1;          // -1 none, 0 file
  int state = kFileStateIdle;
  MountEntry* mount = nullptr;
  int priority = kFileDefaultPriority;
  uint32_t mode = 0;
  FileObject* file = nullptr;
  int64_t region_offset = 0;
  int64_t size = 0;      // the file's size, or the region's
  int64_t position = 0;  // inside the view
  bool region = false;
  unsigned char* buffer = nullptr;  // next chunk; null when no transfer runs
  int64_t remaining = 0;
  int64_t transfer_position = 0;
  int error = 0;
  // Device queue links (guarded by the device lock); queue is -1 when unlinked.
  FileRequest* queue_prev = nullptr;
  FileRequest* queue_next = nullptr;
  int queue = -1;
  // Mount list links (guarded by the mount entry's lock).
  FileRequest* mount_prev = nullptr;
  FileRequest* mount_next = nullptr;
  platform::RecursiveLock lock;
  platform::Event done{platform::Event::Reset::Manual, true};  // reset while work is pending
};

struct FileQueue {
  FileRequest* head = nullptr;
  FileRequest* tail = nullptr;
};

struct FileDevice {
  FileSystemRoot* root = nullptr;
  int kind = kFileDeviceHdd;
  MountEntry own_mount;  // native paths on this device are opened through it
  bool running = false;
  int64_t first_read_chunk = 0;
  int64_t next_read_chunk = 0;
  int64_t first_write_chunk = 0;  // both write chunks 0: the device cannot write
  int64_t next_write_chunk = 0;
  int read_turn_limit = 0;
  int write_turn_limit = 0;
  FileHandle current = 0;  // the request served last
  int steps_in_row = 0;
  int64_t expected_position = 0;
  platform::Thread thread;
  platform::Event wake{platform::Event::Reset::Auto};
  platform::RecursiveLock lock;
  FileQueue queues[kFilePriorityCount];
  // The request the worker is serving with the device lock released, and
  // the threads waiting for it to leave that request.
  FileRequest* serving = nullptr;
  int left_waiters = 0;
  platform::Event left{platform::Event::Reset::Manual};

  FileDevice(FileSystemRoot* owner, int device_kind);

  bool CanWrite() const { return first_write_chunk != 0 && next_write_chunk != 0; }
  int DeviceCode() const;

  // Starts the worker on a 0x20000-byte stack with the classic priority
  // -2..2. FS_ERR_ALREADY when running, FS_ERR_THREAD when it cannot start.
  int Start(int thread_priority);
  // FS_ERR_BUSY while any queue holds work; otherwise ends and joins the
  // worker.
  int Stop();
  // Appends the request to the queue of its priority and wakes the worker;
  // false when the device is not running or the priority is outside 0..7.
  bool Enqueue(FileRequest* request);
  // Takes the request off its queue; with `wait`, first waits until the
  // worker has left it.
  void Detach(FileRequest* request, bool wait);
  bool HasQueuedWork();

  int Run();

 private:
  FileRequest* Head();
  void Unlink(FileRequest* request);
  void PushTail(FileRequest* request, int queue);
  void LeaveRequest();
  void ServeOne(FileRequest* request);
  void ServeTransfer(FileRequest* request, int state, int priority);
};

// Request-level work shared by the root and the workers.
// Ends a request's operation: state done for 0, else failed with the code.
void FinishRequest(FileRequest* request, int code);
// Opens the file of a request in state opening (on the worker).
int OpenNative(FileRequest* request);
// Closes the native file when this is its last handle, and clears the
// request's region fields.
void CloseRequestFile(FileRequest* request);
// One chunk of a read or write: 0 when the transfer ended, a positive count
// of bytes still to move, or an error code.
int64_t ReadStep(FileRequest* request, int64_t chunk, FileReadCache* cache);
int64_t WriteStep(FileRequest* request, int64_t chunk, FileReadCache* cache);
int MapNativeError(platform::NativeError error);

// Test hooks, called by the workers.
void TraceWorkerStep(const FileWorkerTraceRecord& record);
void PassWorkerGate(int device_kind);

}  // namespace hvgl
