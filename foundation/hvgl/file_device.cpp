/*
 * Runs a worker thread per file device and the steps it uses to open, read, write and close native
 * files. Start launches Run, which sleeps on wake, takes the head of the highest non-empty queue
 * and gives it one step through ServeOne, so a long transfer goes chunk by chunk and more urgent
 * work can come in between. Enqueue, Detach and Stop share the queues with the worker under the
 * device lock, which the worker gives up around native calls while serving names its request.
 * FinishRequest publishes the result of opens and transfers and sets done.
 */
#include "foundation/hvgl/file_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/native_path.h"

namespace hvgl {

namespace {

std::atomic<FileWorkerTraceHook> g_trace_hook{nullptr};
std::atomic<void*> g_trace_context{nullptr};
std::atomic<FileWorkerGateHook> g_gate_hook{nullptr};
std::atomic<void*> g_gate_context{nullptr};

int WorkerEntry(void* argument) { return static_cast<FileDevice*>(argument)->Run(); }

// A snapshot only: the state may turn to cancelling right after the lock is left, so ReadStep and
// WriteStep look again after the transfer.
bool IsCancelling(FileRequest* request) {
  request->lock.Enter();
  bool cancelling = request->state == kFileStateCancelling;
  request->lock.Leave();
  return cancelling;
}

FileDate ToFileDate(const platform::NativeDate& d) {
  return FileDate{d.year, d.month, d.day, d.hour, d.minute, d.second, 0};
}

// Takes the native file out of the file object and closes it outside the
// lock.
void DropNative(FileObject* file) {
  // Moved out under the lock, so other threads see the file either open or closed, and a slow
  // Close does not hold up anyone who needs the lock.
  platform::NativeFile native;
  file->lock.Enter();
  native = std::move(file->native);
  file->lock.Leave();
  native.Close();
}

}  // namespace

void SetFileWorkerTraceForTesting(FileWorkerTraceHook hook, void* context) {
  // The context goes in first, so a worker that loads the new hook does not pair it with the
  // context from before.
  g_trace_context.store(context);
  g_trace_hook.store(hook);
}

void SetFileWorkerGateForTesting(FileWorkerGateHook hook, void* context) {
  g_gate_context.store(context);
  g_gate_hook.store(hook);
}

void TraceWorkerStep(const FileWorkerTraceRecord& record) {
  if (FileWorkerTraceHook hook = g_trace_hook.load()) hook(record, g_trace_context.load());
}

void PassWorkerGate(int device_kind) {
  if (FileWorkerGateHook hook = g_gate_hook.load()) hook(device_kind, g_gate_context.load());
}

int MapNativeError(platform::NativeError error) {
  switch (error) {
    case platform::NativeError::kNone:
      return 0;
    case platform::NativeError::kArgument:
      return FS_ERR_ARGUMENT;
    case platform::NativeError::kExists:
      return FS_ERR_FILE_EXISTS;
    default:
      return FS_ERR_SYSTEM;
  }
}

// State, error and the cleared buffer are written before done is set, under the same lock, so a
// thread woken by done that takes the lock finds the final values. A state of cancelling is
// overwritten here too.
void FinishRequest(FileRequest* request, int code) {
  request->lock.Enter();
  if (code == 0) {
    request->state = kFileStateDone;
    request->error = 0;
  } else {
    request->state = kFileStateFailed;
    request->error = code;
  }
  request->buffer = nullptr;
  request->remaining = 0;
  request->done.Set();
  request->lock.Leave();
}

int OpenNative(FileRequest* request) {
  request->lock.Enter();
  FileObject* file = request->file;
  MountEntry* mount = request->mount;
  uint32_t mode = request->mode;
  request->lock.Leave();

  char path[kFilePathCapacity];
  mount->lock.Enter();
  std::size_t root_len = std::strlen(mount->native_root);
  std::memcpy(path, mount->native_root, root_len + 1);
  mount->lock.Leave();
  file->lock.Enter();
  std::size_t rel_len = std::strlen(file->path);
  // Strictly less leaves one byte for the terminator: a root of 3 and a path of 10 characters need
  // a buffer of at least 14.
  bool fits = root_len + rel_len < sizeof(path);
  if (fits) std::memcpy(path + root_len, file->path, rel_len + 1);
  file->lock.Leave();
  if (!fits) return FS_ERR_TOO_LONG;
  char native_path[kFilePathCapacity];
  if (!platform::ToNativePath(path, native_path, sizeof(native_path))) return FS_ERR_PATH;

  auto access = static_cast<platform::NativeAccess>(mode & kFileModeAccessMask);
  platform::NativeDisposition disposition = platform::NativeDisposition::kOpenExisting;
  // Creating needs both the write and the create bit; without write, the create bit has no effect
  // on the disposition.
  if ((mode & kFileModeWrite) && (mode & kFileModeCreate)) {
    disposition = (mode & kFileModeOpenAlways) ? platform::NativeDisposition::kOpenAlways
                                               : platform::NativeDisposition::kCreateAlways;
  }
  platform::NativeFile native;
  platform::NativeError error = native.Open(native_path, access, disposition);
  if (error != platform::NativeError::kNone) return MapNativeError(error);
  // The size is always asked for: a read-only open with the create bit does
  // not truncate, so its file keeps its size.
  platform::NativeFileStat stat{};
  error = native.Stat(&stat);
  if (error != platform::NativeError::kNone) return MapNativeError(error);

  file->lock.Enter();
  file->native = std::move(native);
  file->created = ToFileDate(stat.created);
  file->modified = ToFileDate(stat.modified);
  file->accessed = ToFileDate(stat.accessed);
  file->size = stat.size;
  file->native_position = 0;
  file->lock.Leave();
  request->lock.Enter();
  request->size = stat.size;
  request->position = 0;
  request->lock.Leave();
  return 0;
}

void CloseRequestFile(FileRequest* request) {
  platform::NativeFile native;
  request->lock.Enter();
  if (FileObject* file = request->file) {
    file->lock.Enter();
    // With ref_count 2 the local stays empty and the other handle keeps its open file. The count
    // itself is not lowered here.
    if (file->ref_count == 1) native = std::move(file->native);
    file->lock.Leave();
  }
  request->region_offset = 0;
  request->size = 0;
  request->position = 0;
  request->lock.Leave();
  native.Close();
}

// Takes what the cache has first, bounded by remaining and not by chunk, then reads at most one
// chunk from the device. A failed or short device read does not advance the request and closes the
// native file for each handle sharing it.
int64_t ReadStep(FileRequest* request, int64_t chunk, FileReadCache* cache) {
  request->lock.Enter();
  FileObject* file = request->file;
  int64_t region_offset = request->region_offset;
  int64_t remaining = request->remaining;
  unsigned char* buffer = request->buffer;
  bool cached = cache != nullptr && (request->mode & kFileModeNative) != 0;
  request->lock.Leave();

  if (cached) {
    request->lock.Enter();
    // Lookup gets absolute file offsets: region_offset 0x1000 with transfer_position 0x200 asks
    // for 0x1200. With 0x3000 bytes remaining and 0x1000 found, the device read below fetches
    // 0x2000 bytes from 0x2200.
    int64_t got = cache->Lookup(file, region_offset + request->transfer_position, request->buffer, request->remaining);
    if (got > 0) {
      request->position += got;
      request->transfer_position += got;
      request->remaining -= got;
      request->buffer += got;
    }
    remaining = request->remaining;
    buffer = request->buffer;
    if (remaining == 0) request->buffer = nullptr;
    request->lock.Leave();
    if (remaining == 0) return 0;
  }

  request->lock.Enter();
  int64_t offset = region_offset + request->transfer_position;
  request->lock.Leave();
  file->lock.Enter();
  bool open = file->native.IsOpen();
  if (open) file->native_position = offset;  // positioned transfers: nothing to seek
  file->lock.Leave();
  if (!open) return FS_ERR_SYSTEM;
  if (IsCancelling(request)) return FS_ERR_CANCELLED;

  int64_t n = std::min(remaining, chunk);
  std::size_t done = 0;
  platform::NativeError error = file->native.ReadAt(buffer, static_cast<std::size_t>(n), offset, &done);
  if (error != platform::NativeError::kNone) {
    DropNative(file);
    return MapNativeError(error);
  }
  // A short read counts as a failure, not as end of file, so a request must not ask for bytes past
  // the end.
  if (static_cast<int64_t>(done) < n) {
    DropNative(file);
    return FS_ERR_SHORT;
  }
  file->lock.Enter();
  file->native_position = offset + n;
  file->lock.Leave();
  if (cached) cache->Store(file, offset, buffer, n, false);

  request->lock.Enter();
  request->position += n;
  request->transfer_position += n;
  request->remaining -= n;
  request->buffer += n;
  int64_t left = request->remaining;
  if (left == 0) request->buffer = nullptr;
  bool cancelling = request->state == kFileStateCancelling;
  request->lock.Leave();
  // A finished transfer wins over a cancel that came during its last chunk: it returns 0 and ends
  // as done.
  if (left == 0) return 0;
  return cancelling ? int64_t{FS_ERR_CANCELLED} : left;
}

// Like ReadStep, but the cache is only updated, after a full write. Bytes of a short write are
// still counted, so position shows how far it got.
int64_t WriteStep(FileRequest* request, int64_t chunk, FileReadCache* cache) {
  request->lock.Enter();
  FileObject* file = request->file;
  int64_t offset = request->region_offset + request->transfer_position;
  int64_t remaining = request->remaining;
  const unsigned char* buffer = request->buffer;
  bool cached = cache != nullptr && (request->mode & kFileModeNative) != 0;
  request->lock.Leave();

  file->lock.Enter();
  bool open = file->native.IsOpen();
  if (open) file->native_position = offset;
  file->lock.Leave();
  if (!open) return FS_ERR_SYSTEM;
  if (IsCancelling(request)) return FS_ERR_CANCELLED;

  int64_t n = std::min(remaining, chunk);
  std::size_t done = 0;
  platform::NativeError error = file->native.WriteAt(buffer, static_cast<std::size_t>(n), offset, &done);
  if (error != platform::NativeError::kNone) {
    DropNative(file);
    return MapNativeError(error);
  }
  auto written = static_cast<int64_t>(done);
  file->lock.Enter();
  file->native_position = offset + written;
  // The size only grows: writing 50 bytes at offset 80 of a 100-byte file gives 130, while writing
  // them at offset 10 leaves 100.
  file->size = std::max(file->size, file->native_position);
  file->lock.Leave();
  if (cached && written == n) cache->Store(file, offset, buffer, n, true);

  request->lock.Enter();
  request->position += written;
  request->transfer_position += written;
  request->remaining -= written;
  request->buffer += written;
  request->size = std::max(request->size, request->position);
  int64_t left = request->remaining;
  if (left == 0) request->buffer = nullptr;
  bool cancelling = request->state == kFileStateCancelling;
  request->lock.Leave();
  if (written < n) return FS_ERR_SHORT;  // the file stays open
  if (left == 0) return 0;
  return cancelling ? int64_t{FS_ERR_CANCELLED} : left;
}

FileDevice::FileDevice(FileSystemRoot* owner, int device_kind) : root(owner), kind(device_kind) {}

int FileDevice::DeviceCode() const {
  switch (kind) {
    case kFileDeviceDisc:
      return kDeviceCodeDisc;
    case kFileDeviceHdd:
      return kDeviceCodeHdd;
    default:
      return kDeviceCodeNw;
  }
}

int FileDevice::Start(int thread_priority) {
  lock.Enter();
  bool already = running;
  lock.Leave();
  if (already) return FS_ERR_ALREADY;
  own_mount.name[0] = '\0';
  own_mount.native_root[0] = '\0';
  own_mount.working_folder[0] = '\0';
  own_mount.device = this;
  // A disc doubles its chunk after the first read of a run; its zero write chunks make
  // ServeTransfer refuse writes.
  if (kind == kFileDeviceDisc) {
    first_read_chunk = 0x20000;
    next_read_chunk = 0x40000;
    read_turn_limit = 30;
    first_write_chunk = next_write_chunk = 0;
    write_turn_limit = 0;
  } else {
    first_read_chunk = next_read_chunk = 0x80000;
    first_write_chunk = next_write_chunk = 0x80000;
    read_turn_limit = write_turn_limit = 10;
  }
  if (!thread.Create(&WorkerEntry, this, kFileWorkerStackSize)) return FS_ERR_THREAD;
  thread.SetPriority(thread_priority);
  lock.Enter();
  running = true;
  lock.Leave();
  thread.Resume();
  return 0;
}

bool FileDevice::HasQueuedWork() {
  lock.Enter();
  bool any = Head() != nullptr;
  lock.Leave();
  return any;
}

int FileDevice::Stop() {
  lock.Enter();
  if (!running) {
    lock.Leave();
    if (thread.IsCreated()) thread.Join();
    return 0;
  }
  // Unless Detach unlinked it, a request stays queued until its step is over, so this test also
  // covers work in progress.
  if (Head() != nullptr) {
    lock.Leave();
    return FS_ERR_BUSY;
  }
  running = false;
  wake.Set();
  // The lock must be free before Join, because Run takes it to read running and could not end
  // otherwise.
  lock.Leave();
  thread.Join();
  return 0;
}

// Scans from queue 7 down to 0, with the device lock held. The scan is repeated for each step, so
// a priority 5 request arriving during a priority 2 read is served before the next chunk of that
// read.
FileRequest* FileDevice::Head() {
  for (int q = kFilePriorityCount - 1; q >= 0; --q) {
    if (queues[q].head) return queues[q].head;
  }
  return nullptr;
}

void FileDevice::PushTail(FileRequest* request, int queue) {
  FileQueue& q = queues[queue];
  request->queue = queue;
  request->queue_next = nullptr;
  request->queue_prev = q.tail;
  if (q.tail)
    q.tail->queue_next = request;
  else
    q.head = request;
  q.tail = request;
}

void FileDevice::Unlink(FileRequest* request) {
  // Makes a second Unlink do nothing: Detach without wait may already have taken the request off
  // while the worker served it.
  if (request->queue < 0) return;
  FileQueue& q = queues[request->queue];
  if (request->queue_prev)
    request->queue_prev->queue_next = request->queue_next;
  else
    q.head = request->queue_next;
  if (request->queue_next)
    request->queue_next->queue_prev = request->queue_prev;
  else
    q.tail = request->queue_prev;
  request->queue_prev = request->queue_next = nullptr;
  request->queue = -1;
}

bool FileDevice::Enqueue(FileRequest* request) {
  int priority = request->priority;
  lock.Enter();
  bool ok = running && priority >= 0 && priority < kFilePriorityCount && request->queue < 0;
  if (ok) {
    PushTail(request, priority);
    wake.Set();
  }
  lock.Leave();
  return ok;
}

void FileDevice::Detach(FileRequest* request, bool wait) {
  lock.Enter();
  // Loops because the worker may be serving the same request again by the time the lock is back.
  // left is reset under the lock LeaveRequest runs in, so its signal cannot be lost before the
  // wait.
  while (wait && serving == request) {
    ++left_waiters;
    left.Reset();
    lock.Leave();
    left.Wait();
    lock.Enter();
    --left_waiters;
  }
  Unlink(request);
  lock.Leave();
}

// Called with the device lock held when the worker is back from a request.
void FileDevice::LeaveRequest() {
  serving = nullptr;
  if (left_waiters > 0) left.Set();
}

// Each wake-up serves one step. Several Sets of the auto-reset wake may merge into one, so the
// loop sets it again while work is queued. running is tested again after the gate because Stop may
// have run meanwhile.
int FileDevice::Run() {
  for (;;) {
    wake.Wait();
    lock.Enter();
    bool keep_running = running;
    lock.Leave();
    if (!keep_running) return 0;
    PassWorkerGate(kind);
    lock.Enter();
    if (!running) {
      lock.Leave();
      return 0;
    }
    if (FileRequest* request = Head()) ServeOne(request);
    if (Head() != nullptr) wake.Set();
    lock.Leave();
  }
}

// Serves one step of `request`, the head of the highest non-empty queue.
// Entered and left with the device lock held; it is released around every
// system call.
void FileDevice::ServeOne(FileRequest* request) {
  request->lock.Enter();
  int state = request->state;
  int priority = request->priority;
  int index = request->index;
  request->lock.Leave();

  switch (state) {
    case kFileStateOpening: {
      serving = request;
      lock.Leave();
      TraceWorkerStep({kind, index, state, 0, priority});
      int rc = OpenNative(request);
      lock.Enter();
      // A file's first read starts a new run of chunks.
      current = 0;
      steps_in_row = 0;
      expected_position = 0;
      Unlink(request);
      FinishRequest(request, rc);
      LeaveRequest();
      break;
    }
    case kFileStateClosing: {
      serving = request;
      lock.Leave();
      TraceWorkerStep({kind, index, state, 0, priority});
      CloseRequestFile(request);
      lock.Enter();
      // Handle 0 marks a free request, so whatever transfer is served next starts with a first
      // chunk and a new turn.
      current = 0;
      Unlink(request);
      // The request is unlinked and left before ReleaseRequest and not touched afterwards; unlike
      // the other states, closing does not go through FinishRequest.
      LeaveRequest();
      root->ReleaseRequest(request, false);
      break;
    }
    case kFileStateReading:
    case kFileStateWriting:
      ServeTransfer(request, state, priority);
      break;
    case kFileStateCancelling:
      TraceWorkerStep({kind, index, state, 0, priority});
      Unlink(request);
      FinishRequest(request, FS_ERR_CANCELLED);
      break;
    default:
      Unlink(request);
      FinishRequest(request, FS_ERR_STATE);
      break;
  }
}

// Serves one chunk and decides who comes next. A request that goes on where the last step ended
// lengthens the run; any other starts a new one. Without cache hits, a 0xA0000-byte disc read
// takes three steps: 0x20000, 0x40000 and 0x40000 bytes.
void FileDevice::ServeTransfer(FileRequest* request, int state, int priority) {
  bool reading = state == kFileStateReading;
  int64_t first = reading ? first_read_chunk : first_write_chunk;
  int64_t next = reading ? next_read_chunk : next_write_chunk;
  int limit = reading ? read_turn_limit : write_turn_limit;
  if (first <= 0 || next <= 0) {  // this device cannot write
    Unlink(request);
    FinishRequest(request, FS_ERR_NO_WRITE);
    return;
  }
  request->lock.Enter();
  FileHandle handle = request->handle;
  int64_t position = request->position;
  int64_t remaining = request->remaining;
  int index = request->index;
  request->lock.Leave();

  int64_t chunk;
  if (handle == current && position == expected_position) {
    chunk = next;
    ++steps_in_row;
  } else {
    chunk = first;
    current = handle;
    steps_in_row = 1;
  }
  // Set before the lock is released, so a Detach that waits returns only when the worker has
  // finished with the request and its buffer.
  serving = request;
  lock.Leave();
  TraceWorkerStep({kind, index, state, std::min(remaining, chunk), priority});
  FileReadCache* cache = root->read_cache_.load();
  int64_t rc = reading ? ReadStep(request, chunk, cache) : WriteStep(request, chunk, cache);
  lock.Enter();
  request->lock.Enter();
  expected_position = request->position;
  request->lock.Leave();
  if (rc <= 0) {
    Unlink(request);
    FinishRequest(request, static_cast<int>(rc));
  } else if (steps_in_row >= limit) {
    // Requests of the same priority take turns.
    if (request->queue_next) {
      // With a limit of 10 and chunks of 0x80000, two long hard disk transfers of one priority
      // swap after 0x500000 bytes. The queue number is saved because Unlink sets it to -1.
      int q = request->queue;
      Unlink(request);
      PushTail(request, q);
    } else {
      steps_in_row = 0;
    }
  }
  LeaveRequest();
}

}  // namespace hvgl
