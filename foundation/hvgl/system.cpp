#include "foundation/hvgl/system.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "foundation/hvgl/file_system.h"
#include "platform/native_path.h"

namespace hvgl {

CDX9System* g_hvgl_system = nullptr;

namespace {

constexpr AllocTag kLibraryTag{kAllocCategoryLibrary, 0, 0};

// The system heap: 16-byte alignment, 16 buckets of 16-byte steps.
constexpr int kHeapAlignmentShift = 4;
constexpr int kHeapBucketShift = 4;
constexpr int kHeapBucketCount = 16;

static_assert(alignof(CDX9SimpleThread) <= 16 && alignof(CDX9CriticalSection) <= 16,
              "the system heap hands out 16-byte aligned blocks");

// "C:/x" becomes "/C/x": the text before the colon moves one place right
// over the colon and a slash goes in front.
void ToSlashStyleDrive(char* path) {
  char* colon = std::strchr(path, ':');
  if (!colon) return;
  std::memmove(path + 1, path, static_cast<size_t>(colon - path));
  path[0] = '/';
}

thread_local uint32_t t_random_state = 1;

}  // namespace

int ThreadPriorityForIndex(int priority_index) { return kThreadPriorityByIndex[std::clamp(priority_index, 0, 6)]; }

// ---------------------------------------------------------------------------
// System object

CDX9System::CDX9System()
    : allocator_(&system_heap_), reference_lock_(&ResourceReferenceLock()), allocator_lock_(&AllocatorLock()) {}

CDX9System::~CDX9System() = default;

CDX9System* CreateSystem(void* memory, size_t size, const SystemParams* params) {
  if (!params) params = &kDefaultSystemParams;
  if (params->existing_system) {
    g_hvgl_system = params->existing_system;
    AddResourceRef(g_hvgl_system);
    return g_hvgl_system;
  }
  if (g_hvgl_system) {
    AddResourceRef(g_hvgl_system);
    return g_hvgl_system;
  }
  if (!memory || size <= sizeof(CDX9System)) return nullptr;
  const auto begin = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t at = (begin + size - sizeof(CDX9System)) & ~uintptr_t{alignof(CDX9System) - 1};
  if (at < begin) return nullptr;
  // The heap addresses its blocks with 32-bit offsets and an int size.
  if (at - begin > static_cast<uintptr_t>(INT_MAX)) return nullptr;
  auto* system = new (reinterpret_cast<void*>(at)) CDX9System();
  g_hvgl_system = system;
  return system->Initialize(memory, at - begin, params);
}

CDX9System* CDX9System::Initialize(void* memory, size_t size, const SystemParams* params) {
  if (memory && size != 0) {
    system_heap_.Initialize(memory, static_cast<int>(size), kHeapAlignmentShift, kHeapBucketShift, kHeapBucketCount);
  }
  AddResourceRef(this);
  if (params->flags == 0) return this;

  // One file system per process.
  if (GetFileSystemRoot() != nullptr) return Fail();
  size_t work_size = FileSystemWorkSize(params);
  if (work_size == 0 || work_size > static_cast<size_t>(INT_MAX)) return Fail();
  void* work = allocator_->Alloc(static_cast<int>(work_size), &kLibraryTag);
  if (!work) return Fail();
  FileSystemRoot* root = nullptr;
  if (CreateFileSystemRoot(work, work_size, params, &root) != 0) {
    allocator_->Free(work);
    return Fail();
  }
  file_system_root_ = root;
  file_system_memory_ = work;
  SetFileSystemRootForSystem(root);

  if ((params->flags & kSysFlagReadCache) && params->read_cache_bytes != 0) {
    size_t bytes = std::min<size_t>(params->read_cache_bytes, root->read_cache_area_size());
    if (read_cache_.Setup(root->read_cache_area(), bytes)) root->SetReadCache(&read_cache_);
  }

  if (params->flags & kSysFlagMountCwd) {
    char cwd[kFilePathCapacity];
    if (platform::GetCurrentDirectoryPath(cwd, sizeof(cwd))) {
      if (params->flags & kSysFlagSlashMounts) ToSlashStyleDrive(cwd);
      root->ChangeDirectory(cwd);
    }
  }
  return this;
}

// Undoes a failed initialisation: the count drops back to 0 and Destroy
// clears g_hvgl_system. Always null.
CDX9System* CDX9System::Fail() {
  ReleaseResource(this);
  return nullptr;
}

void CDX9System::Destroy() {
  CDX9System* self = this;
  // The file system goes first and completely: every worker is stopped and
  // joined before its memory returns to the heap.
  if (file_system_root_) {
    DestroyFileSystemRoot(file_system_root_);
    if (GetFileSystemRoot() == file_system_root_) SetFileSystemRootForSystem(nullptr);
    allocator_->Free(file_system_memory_);
    file_system_root_ = nullptr;
    file_system_memory_ = nullptr;
  }
  read_cache_.Reset();
  system_heap_.Detach();
  this->~CDX9System();
  if (g_hvgl_system == self) g_hvgl_system = nullptr;
}

CDX9SimpleThread* CDX9System::CreateThread(SimpleThreadFunction entry, void* argument, size_t stack_size,
                                           int priority_index, uint32_t reserved, const char* name) {
  (void)reserved;
  if (!entry) return nullptr;
  size_t name_size = name ? std::strlen(name) + 1 : 0;
  if (name_size > static_cast<size_t>(INT_MAX) - sizeof(CDX9SimpleThread)) return nullptr;
  void* memory = allocator_->AllocZeroed(static_cast<int>(sizeof(CDX9SimpleThread) + name_size), &kLibraryTag);
  if (!memory) return nullptr;
  auto* thread = new (memory) CDX9SimpleThread(entry, argument, name_size != 0);
  if (name_size) std::memcpy(reinterpret_cast<char*>(thread + 1), name, name_size);
  if (!thread->thread_.Create(&CDX9SimpleThread::Entry, thread, stack_size)) {
    thread->~CDX9SimpleThread();
    allocator_->Free(memory);
    return nullptr;
  }
  thread->thread_.SetPriority(ThreadPriorityForIndex(priority_index));
  if (name_size) thread->thread_.SetName(name);
  // The caller's reference, and the thread's own, taken for it before it can
  // run: a caller that lets go at once cannot free the object under it.
  AddResourceRef(thread);
  AddResourceRef(thread);
  thread->thread_.Resume();
  return thread;
}

CDX9CriticalSection* CDX9System::CreateCriticalSection() {
  void* memory = allocator_->AllocZeroed(static_cast<int>(sizeof(CDX9CriticalSection)), &kLibraryTag);
  if (!memory) return nullptr;
  auto* lock = new (memory) CDX9CriticalSection();
  AddResourceRef(lock);
  return lock;
}

void CDX9System::DestroyThread(CDX9SimpleThread* thread) {
  if (!thread) return;
  thread->~CDX9SimpleThread();
  allocator_->Free(thread);
}

void CDX9System::DestroyCriticalSection(CDX9CriticalSection* lock) {
  if (!lock) return;
  lock->~CDX9CriticalSection();
  allocator_->Free(lock);
}

// ---------------------------------------------------------------------------
// Threads and locks

CDX9SimpleThread::CDX9SimpleThread(SimpleThreadFunction entry, void* argument, bool has_name)
    : has_name_(has_name), argument_(argument), entry_(entry) {}

// Closing does not wait: a thread that was not waited for is let go.
CDX9SimpleThread::~CDX9SimpleThread() = default;

const char* CDX9SimpleThread::name() const { return has_name_ ? reinterpret_cast<const char*>(this + 1) : ""; }

int CDX9SimpleThread::Entry(void* self) {
  auto* thread = static_cast<CDX9SimpleThread*>(self);
  thread->start_event_.Wait();
  int result = thread->entry_(thread, thread->argument_);
  // The last reference may go here, on the thread itself.
  ReleaseResource(thread);
  return result;
}

int CDX9SimpleThread::WaitForExit() { return thread_.Join(); }

void CDX9SimpleThread::Destroy() {
  if (g_hvgl_system)
    g_hvgl_system->DestroyThread(this);
  else
    this->~CDX9SimpleThread();
}

void CDX9CriticalSection::Destroy() {
  if (g_hvgl_system)
    g_hvgl_system->DestroyCriticalSection(this);
  else
    this->~CDX9CriticalSection();
}

void LockSystem(bool leave) {
  CDX9System* system = g_hvgl_system;
  if (!system) return;
  if (leave)
    system->general_lock().Leave();
  else
    system->general_lock().Enter();
}

// ---------------------------------------------------------------------------
// Random numbers

void SeedRandom(unsigned seed) { t_random_state = seed; }

int Random() {
  t_random_state = t_random_state * 214013u + 2531011u;
  return static_cast<int>((t_random_state >> 16) & 0x7FFFu);
}

}  // namespace hvgl
