/*
 * Runs the file system from a single block of caller memory: it lays out the root, mount table,
 * file objects, requests and devices there and turns calls into work for the device threads. Open
 * resolves a path to a mount, pairs a free file object with a free request and queues it; later
 * transfers and closes reuse that request through its handle. A request's `state` says whether it
 * can take work and its `done` event ends a synchronous wait. Locks nest from the root's to a
 * request's, and from there to a file's or a mount's. Shutdown must stop the workers before any
 * record is destroyed.
 */
#include "foundation/hvgl/file_system.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "foundation/hvgl/file_device.h"
#include "foundation/hvgl/file_path.h"
#include "platform/native_path.h"

namespace hvgl {

namespace {

// Bytes of one entry of the cache file table (flag 0x100000).
constexpr size_t kCacheFileEntrySize = 1112;
constexpr size_t kAlign = 64;

// Atomic, so that the current root can be fetched without holding any root's lock.
std::atomic<FileSystemRoot*> g_root{nullptr};
// Process-wide handle generation; starts at 1 and never yields 0.
std::atomic<uint32_t> g_generation{1};

// Gives multiples of 64: 1 and 64 both become 64, 100 becomes 128.
size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Moves the pointer up by at most 63 bytes; FileSystemWorkSize adds one kAlign to pay for that.
unsigned char* AlignPointer(unsigned char* p) {
  auto v = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<unsigned char*>((v + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1));
}

uint32_t NextGeneration() {
  for (;;) {
    // fetch_add returns the value before the increment, so the first result is 1. The loop passes
    // over the 0 that appears when the 32-bit counter wraps.
    uint32_t g = g_generation.fetch_add(1);
    if (g != 0) return g;
  }
}

// In these states a request still has an operation under way, so it may neither take new work nor
// be closed in the ordinary way.
bool IsBusyState(int state) {
  return state == kFileStateOpening || state == kFileStateClosing || state == kFileStateReading ||
         state == kFileStateWriting || state == kFileStateCancelling;
}

int CountDevices(uint32_t flags) {
  return ((flags & kSysFlagDiscDevice) ? 1 : 0) + ((flags & kSysFlagHddDevice) ? 1 : 0) +
         ((flags & kSysFlagNwDevice) ? 1 : 0);
}

// The working directory's drive needs an entry of its own on top of the requested ones, so
// mount_count may be 0 when that flag is set.
int MountCount(const SystemParams* p) { return p->mount_count + ((p->flags & kSysFlagMountCwd) ? 1 : 0); }

bool ValidParams(const SystemParams* p) {
  return p && p->handle_count > 0 && p->mount_count >= 0 && MountCount(p) > 0 && CountDevices(p->flags) > 0 &&
         p->device_thread_priority >= -2 && p->device_thread_priority <= 2;
}

// Used both to compute the size and to lay the memory out, so the two agree. 1000 bytes reserve
// 1024 + 64 = 1088; without the flag nothing is reserved.
size_t ReadCacheReserve(const SystemParams* p) {
  return (p->flags & kSysFlagReadCache) ? RoundUp(p->read_cache_bytes) + 64 : 0;
}

size_t CacheFileTableReserve(const SystemParams* p) {
  // Widened to size_t before multiplying, so the product is not formed in a narrower type. Ten
  // entries take 11120 bytes, rounded to 11136, plus 128: 11264.
  return (p->flags & kSysFlagCacheFileTable) ? RoundUp(size_t{p->cache_file_entries} * kCacheFileEntrySize) + 128 : 0;
}

// Holds the root lock; a synchronous call lets go of it while it waits.
class RootLock {
 public:
  explicit RootLock(platform::RecursiveLock& lock) : lock_(lock) { lock_.Enter(); }
  ~RootLock() {
    if (held_) lock_.Leave();
  }
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;
  // Lets other calls in while the caller sleeps, so whatever was looked up before may be gone
  // afterwards; callers look the handle up again. It gives up one level of the lock, so the
  // calling thread must not hold another.
  void Wait(platform::Event& event) {
    lock_.Leave();
    held_ = false;
    event.Wait();
    lock_.Enter();
    held_ = true;
  }

 private:
  platform::RecursiveLock& lock_;
  bool held_ = true;
};

// Links and unlinks a request in its mount's list (mount lock).
void RegisterWithMount(MountEntry* mount, FileRequest* request) {
  mount->lock.Enter();
  // The new request becomes the head of the list. Its `mount` field is set by the caller, under
  // the request lock.
  request->mount_prev = nullptr;
  request->mount_next = mount->requests;
  if (mount->requests) mount->requests->mount_prev = request;
  mount->requests = request;
  mount->lock.Leave();
}

// Has to run while `mount` is still set, thus before ResetRequest. A request without a predecessor
// moves the head only if it really is the head, so one that was never linked leaves the list
// intact.
void UnregisterFromMount(FileRequest* request) {
  MountEntry* mount = request->mount;
  if (!mount) return;
  mount->lock.Enter();
  if (request->mount_prev)
    request->mount_prev->mount_next = request->mount_next;
  else if (mount->requests == request)
    mount->requests = request->mount_next;
  if (request->mount_next) request->mount_next->mount_prev = request->mount_prev;
  request->mount_prev = request->mount_next = nullptr;
  mount->lock.Leave();
}

// Back to a free request (request lock held).
void ResetRequest(FileRequest* request) {
  // A zero handle together with a null mount marks the slot as free for Open and OpenRegion.
  request->handle = 0;
  request->kind = -1;
  request->state = kFileStateIdle;
  request->mount = nullptr;
  request->priority = kFileDefaultPriority;
  request->mode = 0;
  request->file = nullptr;
  request->region_offset = 0;
  request->size = 0;
  request->position = 0;
  request->region = false;
  request->buffer = nullptr;
  request->remaining = 0;
  request->transfer_position = 0;
  request->error = 0;
  // Wakes a thread still waiting on the old handle; its Lookup then fails, which tells it that the
  // handle is gone.
  request->done.Set();
}

// Drops one handle's share of a file object (request lock held); the last
// one frees it.
void DropFileReference(FileObject* file) {
  if (!file) return;
  file->lock.Enter();
  // Regions share their parent's file object, so the native file closes only with the last handle.
  // A count of 0 is also what Open looks for in a free object.
  if (--file->ref_count <= 0) {
    file->ref_count = 0;
    file->state = 0;
    file->mode = 0;
    file->native.Close();
    file->path[0] = '\0';
    file->created = file->modified = file->accessed = FileDate{};
    file->size = 0;
    file->native_position = 0;
    file->device_code = 0;
    file->mount = nullptr;
  }
  file->lock.Leave();
}

}  // namespace

FileSystemRoot* GetFileSystemRoot() { return g_root.load(); }
void SetFileSystemRootForSystem(FileSystemRoot* root) { g_root.store(root); }

// The terms mirror what Initialize carves out, with the same rounding; a change to one needs the
// same change in the other. Invalid parameters give 0.
size_t FileSystemWorkSize(const SystemParams* params) {
  if (!ValidParams(params)) return 0;
  auto handles = static_cast<size_t>(params->handle_count);
  auto mounts = static_cast<size_t>(MountCount(params));
  auto devices = static_cast<size_t>(CountDevices(params->flags));
  return kAlign + RoundUp(sizeof(FileSystemRoot)) + RoundUp(sizeof(MountTable)) + ReadCacheReserve(params) +
         CacheFileTableReserve(params) + RoundUp(handles * sizeof(FileObject)) +
         RoundUp(handles * sizeof(FileRequest)) + RoundUp(mounts * sizeof(MountEntry)) +
         devices * RoundUp(sizeof(FileDevice));
}

// Builds the root inside `memory`, which stays the caller's and must outlive the root. It does not
// make the root the process-wide one; SetFileSystemRootForSystem does that.
int CreateFileSystemRoot(void* memory, size_t size, const SystemParams* params, FileSystemRoot** out) {
  if (!out) return FS_ERR_ARGUMENT;
  *out = nullptr;
  if (!memory || !ValidParams(params)) return FS_ERR_ARGUMENT;
  size_t need = FileSystemWorkSize(params);
  if (size < need) return FS_ERR_ARGUMENT;
  auto* start = static_cast<unsigned char*>(memory);
  unsigned char* at = AlignPointer(start);
  auto* root = new (at) FileSystemRoot();
  int rc = root->Initialize(at + RoundUp(sizeof(FileSystemRoot)), start + size, params);
  if (rc != 0) {
    // The destructor runs Shutdown, which stops devices that had already started before the
    // failure.
    root->~FileSystemRoot();
    return rc;
  }
  *out = root;
  return 0;
}

void DestroyFileSystemRoot(FileSystemRoot* root) {
  if (!root) return;
  root->Shutdown();
  FileSystemRoot* expected = root;
  // Clears the global pointer only if it still names this root, so destroying one root does not
  // unregister another.
  g_root.compare_exchange_strong(expected, nullptr);
  root->~FileSystemRoot();
}

FileSystemRoot::FileSystemRoot() = default;

// Harmless after an explicit Shutdown, which leaves `mounts_` null and so makes the second run
// return early.
FileSystemRoot::~FileSystemRoot() { Shutdown(); }

// Walks `at` through the block in a fixed order, each part starting at a multiple of 64. The
// caller guarantees that the block has at least FileSystemWorkSize bytes.
int FileSystemRoot::Initialize(unsigned char* at, unsigned char* end, const SystemParams* params) {
  RootLock guard(lock_);
  if (initialized_ || mounts_) return FS_ERR_ALREADY;
  handle_count_ = params->handle_count;
  int mount_count = MountCount(params);

  mounts_ = new (at) MountTable();
  at += RoundUp(sizeof(MountTable));
  // Only sets the area aside; the cache object itself is attached through SetReadCache.
  if (size_t n = ReadCacheReserve(params)) {
    read_cache_area_ = at;
    read_cache_area_size_ = n;
    at += n;
  }
  if (size_t n = CacheFileTableReserve(params)) {
    cache_file_table_area_ = at;
    cache_file_table_area_size_ = n;
    at += n;
  }
  files_ = reinterpret_cast<FileObject*>(at);
  for (int i = 0; i < handle_count_; ++i) new (&files_[i]) FileObject();
  at += RoundUp(static_cast<size_t>(handle_count_) * sizeof(FileObject));
  requests_ = reinterpret_cast<FileRequest*>(at);
  for (int i = 0; i < handle_count_; ++i) {
    new (&requests_[i]) FileRequest();
    // The slot number is fixed for the life of the root; plus one, it forms the low half of the
    // slot's handles.
    requests_[i].index = i;
  }
  at += RoundUp(static_cast<size_t>(handle_count_) * sizeof(FileRequest));
  mount_entries_ = reinterpret_cast<MountEntry*>(at);
  mount_entry_count_ = mount_count;
  for (int i = 0; i < mount_count; ++i) new (&mount_entries_[i]) MountEntry();
  at += RoundUp(static_cast<size_t>(mount_count) * sizeof(MountEntry));
  slash_names_ = (params->flags & kSysFlagSlashMounts) != 0;
  native_paths_ = (params->flags & kSysFlagNativePaths) != 0;
  mounts_->Init(mount_entries_, mount_count, slash_names_, platform::CharStep::kUtf8);

  // The position in this array is the device kind, so its order must match the indices of
  // `devices_`.
  static constexpr uint32_t kDeviceFlags[kFileDeviceCount] = {kSysFlagDiscDevice, kSysFlagHddDevice, kSysFlagNwDevice};
  for (int kind = 0; kind < kFileDeviceCount; ++kind) {
    if (!(params->flags & kDeviceFlags[kind])) continue;
    if (at + sizeof(FileDevice) > end) return FS_ERR_ARGUMENT;
    // Stored before Start is called, so that Shutdown finds and destroys the device even when
    // starting it fails.
    devices_[kind] = new (at) FileDevice(this, kind);
    at += RoundUp(sizeof(FileDevice));
    int rc = devices_[kind]->Start(params->device_thread_priority);
    if (rc != 0) return rc;  // the caller's destruction stops what started
    mounts_->SetDevice(kind, devices_[kind]);
  }
  initialized_ = true;

  if (params->flags & kSysFlagMountCwd) {
    char cwd[kFilePathCapacity];
    if (!platform::GetCurrentDirectoryPath(cwd, sizeof(cwd))) return FS_ERR_PATH;
    // Only the drive is mounted, not the folder: a working directory of C:\work mounts "C:" under
    // the name "C:", or "/C" in slash style.
    char drive[3] = {cwd[0], ':', '\0'};
    char name[4] = {'/', cwd[0], '\0', '\0'};
    int rc = mounts_->Mount(drive, slash_names_ ? name : drive, 0);
    if (rc != 0) return rc;
  }
  return 0;
}

void FileSystemRoot::Shutdown() {
  RootLock guard(lock_);
  // Cleared under the root lock, so calls that get the lock afterwards return FS_ERR_NOT_READY.
  initialized_ = false;
  if (!mounts_) return;  // never set up
  // Cancel all work and let every worker drain its queues: each cancelled
  // request ends after at most the step that runs now.
  for (int i = 0; i < handle_count_; ++i) {
    FileRequest* r = &requests_[i];
    r->lock.Enter();
    // Idle and finished requests keep their state; only those with work under way are told to
    // stop.
    if (IsBusyState(r->state)) r->state = kFileStateCancelling;
    r->lock.Leave();
  }
  for (int i = 0; i < handle_count_; ++i) requests_[i].done.Wait();
  // A device that still reports busy is woken and asked again until it agrees to stop.
  for (FileDevice* device : devices_) {
    if (!device) continue;
    while (device->Stop() == FS_ERR_BUSY) device->wake.Set();
  }
  // Only now, with every worker joined, are requests released and records
  // destroyed.
  for (int i = 0; i < handle_count_; ++i) {
    // The workers have ended, so there is none to wait for.
    if (requests_[i].handle != 0) ReleaseRequest(&requests_[i], false);
  }
  // Comes after the releases because an entry with registered requests would stay mounted.
  mounts_->UnmountAll();
  // The exchange detaches the cache before it is reset. The cache object is not destroyed here, as
  // the root does not own it.
  if (FileReadCache* cache = read_cache_.exchange(nullptr)) cache->Reset();
  // The records were made with placement new, so their destructors are called by hand and no
  // memory is freed.
  for (int i = 0; i < handle_count_; ++i) requests_[i].~FileRequest();
  for (int i = 0; i < handle_count_; ++i) files_[i].~FileObject();
  for (int i = 0; i < mount_entry_count_; ++i) mount_entries_[i].~MountEntry();
  for (FileDevice*& device : devices_) {
    if (device) device->~FileDevice();
    device = nullptr;
  }
  mounts_->~MountTable();
  // Null from here on, which is how a second Shutdown sees that nothing is left to do.
  mounts_ = nullptr;
  files_ = nullptr;
  requests_ = nullptr;
  mount_entries_ = nullptr;
  mount_entry_count_ = 0;
  handle_count_ = 0;
  read_cache_area_ = cache_file_table_area_ = nullptr;
  read_cache_area_size_ = cache_file_table_area_size_ = 0;
}

bool FileSystemRoot::IsInitialized() {
  RootLock guard(lock_);
  return initialized_;
}

void FileSystemRoot::SetReadCache(FileReadCache* cache) {
  RootLock guard(lock_);
  read_cache_ = cache;
}

// Null for an unknown kind and for one whose flag was not set at creation.
FileDevice* FileSystemRoot::device(int kind) const {
  return (kind >= 0 && kind < kFileDeviceCount) ? devices_[kind] : nullptr;
}

// The low half of a handle is the slot plus one, the high half a generation: 0x0000000500000003
// means requests_[2], generation 5. Comparing the whole value rejects an old handle whose slot has
// been reused. The null test on `requests_` covers a call that resumes after Shutdown.
FileRequest* FileSystemRoot::Lookup(FileHandle handle) const {
  if (handle == 0 || !requests_) return nullptr;
  uint64_t low = handle & 0xFFFFFFFFu;
  if (low == 0 || low > static_cast<uint64_t>(handle_count_)) return nullptr;
  FileRequest* request = &requests_[low - 1];
  request->lock.Enter();
  bool valid = request->handle == handle;
  request->lock.Leave();
  return valid ? request : nullptr;
}

void FileSystemRoot::ReleaseRequest(FileRequest* request, bool wait_for_worker) {
  request->lock.Enter();
  FileDevice* device = request->mount ? request->mount->device : nullptr;
  request->lock.Leave();
  // Called with the request lock released, after the device pointer was copied out under it.
  if (device) device->Detach(request, wait_for_worker);
  request->lock.Enter();
  // Tested after taking the lock again, since the request may have been freed in between; its file
  // must not lose a second reference.
  if (request->handle != 0) {
    int state = request->state;
    if (state == kFileStateDone || state == kFileStateFailed || IsBusyState(state)) {
      request->state = kFileStateClosing;
      CloseRequestFile(request);
    }
    // The order matters: unlinking needs `mount` and dropping the reference needs `file`, and
    // ResetRequest clears both.
    UnregisterFromMount(request);
    DropFileReference(request->file);
    ResetRequest(request);
  }
  request->lock.Leave();
}

// Tries the mount table first and then the path as a native one. kFileModeNative skips the table,
// kFileModeMountedOnly forbids the second attempt, and `native_paths_` allows it for ordinary
// opens.
int FileSystemRoot::ResolveForOpen(const char* path, uint32_t mode, MountEntry** mount, char* resolved) {
  if (!(mode & kFileModeNative)) {
    int rc = mounts_->Resolve(path, mount, resolved, kFilePathCapacity, '/');
    // In slash style Resolve can succeed without a mount, which is no use for a file, so that
    // counts as not found.
    if (rc == 0 && *mount) return 0;
    if (mode & kFileModeMountedOnly) return rc != 0 ? rc : FS_ERR_PATH;
  }
  if (!native_paths_ && !(mode & kFileModeNative)) return FS_ERR_PATH;
  // There are no network shares on this system.
  if (path[0] == '\\' && path[1] == '\\') return FS_ERR_PATH;
  if (std::strlen(path) >= kFilePathCapacity) return FS_ERR_TOO_LONG;
  char full[kFilePathCapacity];
  if (!platform::FullPath(path, full, sizeof(full))) return FS_ERR_PATH;
  // The drive letter picks the device. Its own mount entry stands in for one from the table, so
  // later code can reach the device through request->mount in both cases.
  int kind = DeviceKindForDrive(full[0]);
  FileDevice* device = kind >= 0 ? devices_[kind] : nullptr;
  if (!device) return FS_ERR_PATH;
  *mount = &device->own_mount;
  std::strcpy(resolved, full);
  return 0;
}

int FileSystemRoot::Open(const char* path, uint32_t mode, int priority, FileHandle* out, uint32_t reserved,
                         bool asynchronous) {
  (void)reserved;
  RootLock guard(lock_);
  if (!initialized_) return FS_ERR_NOT_READY;
  if (!path || !out) return FS_ERR_ARGUMENT;
  uint32_t access = mode & kFileModeAccessMask;
  if (access == 0) return FS_ERR_ARGUMENT;
  MountEntry* mount = nullptr;
  char resolved[kFilePathCapacity];
  int rc = ResolveForOpen(path, mode, &mount, resolved);
  if (rc != 0) return rc;
  FileDevice* device = mount->device;
  // Refused before any slot is taken, so there is nothing to undo.
  if (access != kFileModeRead && !device->CanWrite()) return FS_ERR_NO_WRITE;

  FileObject* file = nullptr;
  // The root lock is held from the search until the slot is filled, so no other open can pick the
  // same one although its own lock is released in between.
  for (int i = 0; i < handle_count_ && !file; ++i) {
    files_[i].lock.Enter();
    if (files_[i].ref_count == 0) file = &files_[i];
    files_[i].lock.Leave();
  }
  FileRequest* request = nullptr;
  for (int i = 0; i < handle_count_ && !request; ++i) {
    requests_[i].lock.Enter();
    if (requests_[i].handle == 0 && requests_[i].mount == nullptr) request = &requests_[i];
    requests_[i].lock.Leave();
  }
  // Both slots must be found before either is changed; otherwise a failure would leave one half
  // claimed.
  if (!file || !request) return FS_ERR_NO_HANDLE;

  file->lock.Enter();
  file->state = 1;
  file->mode = mode;
  file->native.Close();
  std::strcpy(file->path, resolved);
  file->size = 0;
  file->native_position = 0;
  file->device_code = device->DeviceCode();
  file->mount = mount;
  // Counts the handle being made; OpenRegion adds one for each region.
  file->ref_count = 1;
  file->lock.Leave();

  request->lock.Enter();
  RegisterWithMount(mount, request);
  request->mount = mount;
  request->buffer = nullptr;
  request->remaining = 0;
  request->transfer_position = 0;
  request->region_offset = 0;
  request->region = false;
  request->size = 0;
  request->position = 0;
  request->error = 0;
  request->mode = mode;
  request->priority = priority;
  request->file = file;
  request->kind = 0;
  FileHandle handle = (uint64_t{NextGeneration()} << 32) | static_cast<uint64_t>(request->index + 1);
  request->handle = handle;
  request->state = kFileStateOpening;
  // Must precede Enqueue: a worker could finish at once, and a later reset would wipe out its
  // signal and leave the caller waiting.
  request->done.Reset();
  request->lock.Leave();
  if (!device->Enqueue(request)) FinishRequest(request, FS_ERR_STATE);

  if (asynchronous) {
    *out = handle;
    return 0;
  }
  guard.Wait(request->done);
  // The root lock was free during the wait, so another thread may have closed the handle and the
  // slot may already serve a new one.
  if (Lookup(handle) != request) return FS_ERR_HANDLE;
  request->lock.Enter();
  int state = request->state;
  int error = request->error;
  request->lock.Leave();
  if (state == kFileStateDone) {
    *out = handle;
    return 0;
  }
  // A failed open leaves no handle behind. State and error were copied out above because the
  // release resets them.
  ReleaseRequest(request, true);
  // Any other state, such as that of a cancelled open, is reported as FS_ERR_STATE.
  return state == kFileStateFailed ? error : FS_ERR_STATE;
}

// Opens a read-only window on a file that is already open. It shares the parent's file object and
// needs no device work, so the handle is ready at once and there is no asynchronous form. Its
// share of the reference count keeps the file open after the parent is closed.
int FileSystemRoot::OpenRegion(FileHandle parent, int64_t offset, int64_t size, uint32_t mode, int priority,
                               FileHandle* out) {
  RootLock guard(lock_);
  if (!initialized_) return FS_ERR_NOT_READY;
  if (!out) return FS_ERR_ARGUMENT;
  FileRequest* owner = Lookup(parent);
  if (!owner) return FS_ERR_HANDLE;
  owner->lock.Enter();
  FileObject* file = owner->file;
  MountEntry* mount = owner->mount;
  bool parent_region = owner->region;
  int64_t parent_offset = owner->region_offset;
  int64_t parent_size = owner->size;
  owner->lock.Leave();
  if (!file) return FS_ERR_ARGUMENT;
  file->lock.Enter();
  bool open = file->native.IsOpen();
  uint32_t file_access = file->mode & kFileModeAccessMask;
  int64_t file_size = file->size;
  file->lock.Leave();
  if (!open) return FS_ERR_ARGUMENT;

  uint32_t access = mode & kFileModeAccessMask;
  if (access & kFileModeWrite) return FS_ERR_NO_WRITE;
  if (access != kFileModeRead) return FS_ERR_ARGUMENT;
  if (file_access != kFileModeRead) return FS_ERR_NO_READ;

  if (offset < 0 || size < 0) return FS_ERR_ARGUMENT;
  if (parent_region) {
    // Written as a subtraction so that huge values cannot overflow. In a parent region of 500
    // bytes at 1000, offset 100 with size 400 is accepted and starts at file offset 1100; size 401
    // is refused.
    if (offset > parent_size || size > parent_size - offset) return FS_ERR_ARGUMENT;
    offset += parent_offset;
  }
  // A region must start inside the file: an offset equal to the file size is refused even for an
  // empty region.
  if (offset >= file_size || size > file_size - offset) return FS_ERR_ARGUMENT;

  FileRequest* request = nullptr;
  for (int i = 0; i < handle_count_ && !request; ++i) {
    requests_[i].lock.Enter();
    if (requests_[i].handle == 0 && requests_[i].mount == nullptr) request = &requests_[i];
    requests_[i].lock.Leave();
  }
  if (!request) return FS_ERR_NO_HANDLE;

  file->lock.Enter();
  ++file->ref_count;
  file->lock.Leave();
  request->lock.Enter();
  RegisterWithMount(mount, request);
  request->mount = mount;
  request->file = file;
  request->mode = mode;
  request->priority = priority;
  request->kind = 0;
  request->region = true;
  // Counted from the start of the file, not of the parent, so nested regions do not depend on the
  // parent's request.
  request->region_offset = offset;
  request->size = size;
  request->position = 0;
  request->buffer = nullptr;
  request->remaining = 0;
  request->transfer_position = 0;
  request->error = 0;
  request->state = kFileStateDone;
  FileHandle handle = (uint64_t{NextGeneration()} << 32) | static_cast<uint64_t>(request->index + 1);
  request->handle = handle;
  request->done.Set();
  request->lock.Leave();
  *out = handle;
  return 0;
}

// Hands one transfer to the device and returns without waiting. The caller must have checked that
// the request is usable and that `count` is above zero.
int FileSystemRoot::StartTransfer(FileRequest* request, int state, void* buffer, int64_t count) {
  request->lock.Enter();
  request->state = state;
  request->buffer = static_cast<unsigned char*>(buffer);
  request->remaining = count;
  request->transfer_position = request->position;
  // Reset before queueing, for the same reason as in Open: the signal of a quick worker must not
  // be lost.
  request->done.Reset();
  FileDevice* device = request->mount->device;
  request->lock.Leave();
  if (!device->Enqueue(request)) {
    FinishRequest(request, FS_ERR_STATE);
    return FS_ERR_STATE;
  }
  return 0;
}

namespace {

// The check every transfer and seek makes on the request's state (request
// lock held): 0 when it may go on.
int UsableState(const FileRequest* request) {
  if (request->state == kFileStateDone) return 0;
  // A failed handle keeps returning its error until ClearError is called.
  if (request->state == kFileStateFailed) return request->error;
  return FS_ERR_BUSY;
}

}  // namespace

int FileSystemRoot::FindRequest(FileHandle handle, FileRequest** request) const {
  if (!initialized_) return FS_ERR_NOT_READY;
  *request = Lookup(handle);
  return *request ? 0 : FS_ERR_HANDLE;
}

// Runs `body` with the root and request locks held, so it must not wait. The two failure results
// are separate because GetState tells an uninitialized root from an unknown handle.
template <typename Result, typename Body>
Result FileSystemRoot::UnderRequestLock(FileHandle handle, Result not_ready, Result unknown, Body body) {
  RootLock guard(lock_);
  FileRequest* request = nullptr;
  const int found = FindRequest(handle, &request);
  if (found == FS_ERR_NOT_READY) return not_ready;
  if (found != 0) return unknown;
  request->lock.Enter();
  const Result result = body(request);
  request->lock.Leave();
  return result;
}

int FileSystemRoot::Read(FileHandle handle, void* buffer, int64_t size, int64_t* count, bool asynchronous) {
  RootLock guard(lock_);
  if (!initialized_) return FS_ERR_NOT_READY;
  // A null buffer is accepted only for an empty read.
  if (!count || size < 0 || (!buffer && size > 0)) return FS_ERR_ARGUMENT;
  FileRequest* request;
  if (int found = FindRequest(handle, &request)) return found;
  request->lock.Enter();
  int rc = UsableState(request);
  if (rc == 0 && !(request->mode & kFileModeRead)) rc = FS_ERR_NO_READ;
  int64_t n = 0;
  // Limits the read to what is left: at position 90 of 100, a request for 20 gives 10. An
  // unclamped seek to 120 leaves -20, which becomes 0.
  if (rc == 0) n = std::clamp<int64_t>(request->size - request->position, 0, size);
  request->lock.Leave();
  if (rc != 0) return rc;
  *count = n;
  // The end of the file is success with a count of 0, and nothing is queued.
  if (n == 0) return 0;
  rc = StartTransfer(request, kFileStateReading, buffer, n);
  if (rc != 0 || asynchronous) return rc;
  guard.Wait(request->done);
  // The handle may have been closed during the wait, so the request is read only if it still
  // belongs to it.
  if (Lookup(handle) != request) return FS_ERR_HANDLE;
  request->lock.Enter();
  rc = request->state == kFileStateDone ? 0 : request->state == kFileStateFailed ? request->error : FS_ERR_STATE;
  request->lock.Leave();
  return rc;
}

int FileSystemRoot::Write(FileHandle handle, const void* buffer, int64_t size, int64_t* count, bool asynchronous) {
  RootLock guard(lock_);
  if (!initialized_) return FS_ERR_NOT_READY;
  if (!count || size < 0 || (!buffer && size > 0)) return FS_ERR_ARGUMENT;
  FileRequest* request;
  if (int found = FindRequest(handle, &request)) return found;
  request->lock.Enter();
  int rc = UsableState(request);
  if (rc == 0 && !(request->mode & kFileModeWrite)) rc = FS_ERR_NO_WRITE;
  // Keeps position plus size within int64_t. Unlike a read, a write is not limited by the current
  // size.
  if (rc == 0 && request->position > INT64_MAX - size) rc = FS_ERR_ARGUMENT;
  request->lock.Leave();
  if (rc != 0) return rc;
  *count = size;
  if (size == 0) return 0;
  // Both directions share one buffer field in the request, hence the cast.
  rc = StartTransfer(request, kFileStateWriting, const_cast<void*>(buffer), size);
  if (rc != 0 || asynchronous) return rc;
  guard.Wait(request->done);
  if (Lookup(handle) != request) return FS_ERR_HANDLE;
  request->lock.Enter();
  rc = request->state == kFileStateDone ? 0 : request->state == kFileStateFailed ? request->error : FS_ERR_STATE;
  request->lock.Leave();
  return rc;
}

int FileSystemRoot::Seek(FileHandle handle, int64_t offset, int origin, int64_t* new_position, bool unclamped) {
  return UnderRequestLock<int>(handle, FS_ERR_NOT_READY, FS_ERR_HANDLE, [&](FileRequest* request) -> int {
    if (origin < kSeekBegin || origin > kSeekEnd) return FS_ERR_ARGUMENT;
    const int rc = UsableState(request);
    if (rc != 0) return rc;
    int64_t base = origin == kSeekBegin ? 0 : origin == kSeekCurrent ? request->position : request->size;
    int64_t position;
    // A sum that overflows is pinned to the nearest end of the range instead of wrapping.
    if (__builtin_add_overflow(base, offset, &position)) position = offset < 0 ? 0 : INT64_MAX;
    if (position < 0) position = 0;
    // In a file of 100 bytes, 10 past the end gives 100, or 110 when unclamped; 5 before the
    // beginning gives 0.
    if (!unclamped && position > request->size) position = request->size;
    request->position = position;
    if (new_position) *new_position = position;
    return 0;
  });
}

int64_t FileSystemRoot::Tell(FileHandle handle) {
  // An unknown handle also gives 0, so the result alone does not show that the handle is valid.
  return UnderRequestLock<int64_t>(handle, 0, 0, [](FileRequest* request) {
    int64_t position = request->position;
    if (request->buffer) position += request->remaining;  // where the running transfer will end
    return position;
  });
}

int FileSystemRoot::GetState(FileHandle handle, int* error) {
  // Gives -1 before initialization and idle for an unknown handle. `error` is written only in the
  // failed state, so callers should preset it.
  return UnderRequestLock<int>(handle, -1, kFileStateIdle, [error](FileRequest* request) -> int {
    const int state = request->state;
    if (state == kFileStateFailed && error) *error = request->error;
    return state;
  });
}

int FileSystemRoot::ClearError(FileHandle handle) {
  return UnderRequestLock<int>(handle, FS_ERR_NOT_READY, FS_ERR_HANDLE, [](FileRequest* request) -> int {
    // Makes a failed handle usable again with its position unchanged. In any other state the call
    // changes nothing and still succeeds.
    if (request->state == kFileStateFailed) {
      request->state = kFileStateDone;
      request->error = 0;
    }
    return 0;
  });
}

int FileSystemRoot::Close(FileHandle* handle, bool asynchronous) {
  RootLock guard(lock_);
  if (!initialized_) return FS_ERR_NOT_READY;
  if (!handle) return FS_ERR_ARGUMENT;
  // Kept aside because the caller's variable is zeroed only once the handle is really gone.
  FileHandle value = *handle;
  FileRequest* request;
  if (int found = FindRequest(value, &request)) return found;
  request->lock.Enter();
  int state = request->state;
  FileObject* file = request->file;
  FileDevice* device = request->mount->device;
  request->lock.Leave();
  // Work under way must finish or be cancelled first. A failed request is not busy and can be
  // closed.
  if (IsBusyState(state)) return FS_ERR_BUSY;

  file->lock.Enter();
  bool shared = file->ref_count > 1;
  file->lock.Leave();
  if (shared || !device->CanWrite()) {
    // Another handle keeps the file open, or the device (Disc) closes at
    // once on the calling thread.
    ReleaseRequest(request, true);
    *handle = 0;
    return 0;
  }
  request->lock.Enter();
  // A writable device closes through its queue, on the worker, because this is the last handle of
  // the file.
  request->state = kFileStateClosing;
  request->done.Reset();
  request->lock.Leave();
  if (!device->Enqueue(request)) {
    FinishRequest(request, FS_ERR_STATE);
    return FS_ERR_STATE;
  }
  if (asynchronous) return 0;
  guard.Wait(request->done);
  // Here a failed lookup means success: the close has released the request. If the handle still
  // resolves, the close failed and the caller keeps the handle.
  if (Lookup(value) != request) {
    *handle = 0;
    return 0;
  }
  request->lock.Enter();
  int rc = request->state == kFileStateFailed ? request->error : FS_ERR_STATE;
  request->lock.Leave();
  return rc;
}

int FileSystemRoot::Cancel(FileHandle handle) {
  return UnderRequestLock<int>(handle, FS_ERR_NOT_READY, FS_ERR_HANDLE, [](FileRequest* request) -> int {
    if (!IsBusyState(request->state)) return FS_ERR_IDLE;
    // Only marks the request and does not wait; the caller can wait for the end as CancelAndClose
    // does.
    request->state = kFileStateCancelling;
    return 0;
  });
}

int FileSystemRoot::CancelAndClose(FileHandle handle) {
  FileRequest* request;
  {
    // The guard ends with this block, so the waits below do not hold the root lock.
    RootLock guard(lock_);
    if (int found = FindRequest(handle, &request)) return found;
  }
  for (;;) {
    // FS_ERR_IDLE is let through on purpose: with nothing to cancel, the close can follow
    // directly.
    int rc = Cancel(handle);
    if (rc == FS_ERR_HANDLE) return 0;  // closed meanwhile
    if (rc == FS_ERR_NOT_READY) return rc;
    request->done.Wait();
    FileHandle value = handle;
    rc = Close(&value, false);
    if (rc == 0 || rc == FS_ERR_HANDLE) return 0;
    // Another thread started new work between the wait and the close, so cancel again.
    if (rc == FS_ERR_BUSY) continue;
    if (rc == FS_ERR_NOT_READY) return rc;
    // Any other failure of the close releases the handle at once, once the
    // worker has left it.
    RootLock guard(lock_);
    // Looked up once more under the lock, since releasing a slot that now serves another handle
    // would close the wrong file.
    if (Lookup(handle) == request) ReleaseRequest(request, true);
    return 0;
  }
}

int FileSystemRoot::GetInfo(FileHandle handle, FileInfo* info) {
  RootLock guard(lock_);
  if (!initialized_) return FS_ERR_NOT_READY;
  if (!info) return FS_ERR_ARGUMENT;
  FileRequest* request;
  if (int found = FindRequest(handle, &request)) return found;
  int rc = 0;
  request->lock.Enter();
  // Size and dates are not known until the open has finished.
  if (request->state == kFileStateOpening) {
    rc = FS_ERR_BUSY;
  } else {
    FileObject* file = request->file;
    *info = FileInfo{};
    info->kind = 1;
    info->size = request->size;
    file->lock.Enter();
    info->device_code = file->device_code;
    info->created = file->created;
    info->modified = file->modified;
    info->accessed = file->accessed;
    // A region is only part of a file, so no path is given for it.
    if (!request->region) {
      size_t name_len = std::strlen(request->mount->name);
      size_t path_len = std::strlen(file->path);
      // Strictly less, to leave room for the terminator: "C:" and "/a/b.txt" make 10 characters
      // and need 11 bytes. When it does not fit, the other fields are still filled in.
      if (name_len + path_len < sizeof(info->path)) {
        std::memcpy(info->path, request->mount->name, name_len);
        std::memcpy(info->path + name_len, file->path, path_len + 1);
      } else {
        rc = FS_ERR_TOO_LONG;
      }
    }
    file->lock.Leave();
  }
  request->lock.Leave();
  return rc;
}

// Holds the root lock throughout, so an open cannot resolve a relative path while the current
// mount changes.
int FileSystemRoot::ChangeDirectory(const char* path) {
  RootLock guard(lock_);
  if (!initialized_) return FS_ERR_NOT_READY;
  return mounts_->ChangeDirectory(path);
}

// Works only after Initialize has succeeded in starting the devices; the working directory's drive
// is mounted there directly on the table.
int FileSystemRoot::Mount(const char* native_root, const char* name, int option) {
  RootLock guard(lock_);
  if (!initialized_) return FS_ERR_NOT_READY;
  return mounts_->Mount(native_root, name, option);
}

}  // namespace hvgl
