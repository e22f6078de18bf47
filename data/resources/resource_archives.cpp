/*
 * Opens the resource archives, keeps their directories in memory and serves reads of single
 * resources by id. OpenResourceArchives creates the shared set in g_resource_archives, and
 * ReadArchiveDirectories fills in its tables only after both archives have loaded.
 * ReadResourceBytes then finds an id through those tables, seeks the archive's file and reads.
 * CFileResMan adds a bound id and a position of its own on top, and CResManFileInputStream offers
 * that as a byte stream. Views of one archive borrow the same file handle, so each read has to
 * seek first.
 */
#include "data/resources/resource_archives.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "foundation/user_paths.h"

// Set before the directories are read, with null tables in it, so lookups test the tables as well
// as this pointer.
ResourceArchiveSet* g_resource_archives = nullptr;

namespace {

using hvgl::FileHandle;
using hvgl::FileSystemRoot;

constexpr int kArchivePriority = 2;
constexpr hvgl::AllocTag kGameTag{hvgl::kAllocCategoryGame, 0, 0};

std::atomic<LoadingIndicatorHook> g_loading_indicator_hook{nullptr};

// Zero counts as invalid too, since OpenAsync starts its local handle at 0 before asking for an
// open.
bool IsValid(FileHandle handle) { return handle != hvgl::kFileHandleClosedValue && handle != 0; }

// One pass of a waiting loop.
void PumpWhileWaiting() {
  g_file_wait_active = 1;
  // The hook is loaded once, so the pointer tested is the pointer called even if another thread
  // replaces it in between.
  if (LoadingIndicatorHook hook = g_loading_indicator_hook.load()) hook();
  CallFileWaitHook();
}

// Polls the request until it leaves `busy_state`; returns its error code.
int WaitWhile(FileSystemRoot* root, FileHandle handle, int busy_state) {
  int error = 0;
  bool waited = false;
  while (root->GetState(handle, &error) == busy_state) {
    PumpWhileWaiting();
    waited = true;
  }
  // The flag is lowered only if this wait raised it through PumpWhileWaiting.
  if (waited) g_file_wait_active = 0;
  // The loop drops the state that ended it, so state and error are fetched again. A failed state
  // with error 0 becomes FS_ERR_STATE, because callers take 0 for success.
  const int state = root->GetState(handle, &error);
  if (state == hvgl::kFileStateFailed) return error != 0 ? error : hvgl::FS_ERR_STATE;
  return 0;
}

const char* MapArchivePath(const char* name, int location) {
  if (!name) name = "";
  switch (location) {
    case FILE_LOC_INSTALL:
      return GetInstallPath(name);
    case FILE_LOC_SAVEDATA:
      return GetSaveDataPath(name);
    case FILE_LOC_NONE5:
      return "";
    case FILE_LOC_USER:
      return GetUserFolderPath(name);
    default:
      return name;
  }
}

// Reason texts hold a name and at most one path.
constexpr size_t kReasonSize = hvgl::kFilePathCapacity + 128;

void LogLine(const char* text) {
  // A full reason text has at most kReasonSize - 1 characters, so the added newline and the
  // terminator still fit.
  char line[kReasonSize + 2];
  std::snprintf(line, sizeof(line), "%s\n", text);
  g_err_log.Write(line);
}

// Null until the system object exists; OpenResourceArchives handles that like a failed allocation.
hvgl::IMemoryAllocator* SystemAllocator() { return hvgl::g_hvgl_system ? hvgl::g_hvgl_system->allocator() : nullptr; }

// What ReadArchiveDirectories builds before it is published.
struct PendingArchives {
  hvgl::IMemoryAllocator* allocator = nullptr;
  CAFile* files[kResourceArchiveCount] = {};
  uint8_t* directories[kResourceArchiveCount] = {};
  uint64_t sizes[kResourceArchiveCount] = {};

  // Copes with a half-built state, since null slots are skipped, and clears what it frees so that
  // a second call does nothing. The files were made with placement new, so the destructor is run
  // by hand before the memory goes back. There is no destructor calling this: each failure path
  // must do so itself.
  void Release() {
    for (int k = 0; k < kResourceArchiveCount; ++k) {
      if (files[k]) {
        files[k]->~CAFile();
        allocator->Free(files[k]);
        files[k] = nullptr;
      }
      if (directories[k]) {
        allocator->Free(directories[k]);
        directories[k] = nullptr;
      }
    }
  }
};

// Stores the file and the directory in `pending` as soon as each exists, so on false the caller's
// Release can free whatever was reached. Each failure logs its own reason.
bool LoadArchive(PendingArchives& pending, int k) {
  const char* name = kResourceArchiveNames[k];
  char reason[kReasonSize];
  void* memory = pending.allocator->Alloc(sizeof(CAFile), &kGameTag);
  if (!memory) {
    std::snprintf(reason, sizeof(reason), "%s: out of memory for the archive file", name);
    LogLine(reason);
    return false;
  }
  CAFile* file = new (memory) CAFile();
  pending.files[k] = file;
  if (!file->OpenAsync(name, 1, FILE_LOC_INSTALL, false)) {
    std::snprintf(reason, sizeof(reason), "%s: cannot open %s", name, GetInstallPath(name));
    LogLine(reason);
    return false;
  }
  const uint64_t file_size = file->GetSize64();
  pending.sizes[k] = file_size;
  uint8_t head[kLinkHeadSize] = {};
  uint32_t got = 0;
  // A file shorter than the head is read only as far as it goes, and an empty one not at all;
  // ParseLinkDirectory then reports either as too short instead of this becoming a read error.
  const uint32_t want = file_size < kLinkHeadSize ? static_cast<uint32_t>(file_size) : kLinkHeadSize;
  if (want > 0 && (!file->ReadAsync(head, want, &got, false) || got != want)) {
    std::snprintf(reason, sizeof(reason), "%s: cannot read the directory head", name);
    LogLine(reason);
    return false;
  }
  const LinkDirectoryCheck check = ParseLinkDirectory(head, file_size, kResourceArchiveMinEntries[k]);
  if (check.status != LinkDirectoryStatus::kOk) {
    LogLine(DescribeLinkDirectoryFault(check, name, kResourceArchiveMinEntries[k], file_size, reason, sizeof(reason)));
    return false;
  }
  // The allocator is given the size as an int, so the directory has to stay within 2^31 - 1 bytes,
  // which allows 268435453 entries.
  if (check.directory_bytes > 0x7FFFFFFF) {
    std::snprintf(reason, sizeof(reason), "%s: directory of %u entries is too large", name, check.head.entry_count);
    LogLine(reason);
    return false;
  }
  const auto bytes = static_cast<uint32_t>(check.directory_bytes);
  auto* directory = static_cast<uint8_t*>(pending.allocator->Alloc(static_cast<int>(bytes), &kGameTag));
  if (!directory) {
    std::snprintf(reason, sizeof(reason), "%s: out of memory for a directory of %u bytes", name, bytes);
    LogLine(reason);
    return false;
  }
  pending.directories[k] = directory;
  FileSystemRoot* root = hvgl::GetFileSystemRoot();
  int64_t at = -1;
  // Reading the head moved the file position. The image is read again from byte 0 because
  // FindLinkResource expects the head in front of the entries.
  if (!root || root->Seek(file->GetHandle(), 0, hvgl::kSeekBegin, &at, false) != 0 ||
      !file->ReadAsync(directory, bytes, &got, false) || got != bytes) {
    std::snprintf(reason, sizeof(reason), "%s: cannot read the directory", name);
    LogLine(reason);
    return false;
  }
  return true;
}

// The directory image and file size of the archive holding `id`, and the
// resource's place in it.
bool FindResource(int id, int* archive, LinkResourceSpan* span) {
  const ResourceArchiveSet* set = g_resource_archives;
  if (!set || !set->directories || !set->files || id < 0 || id >= RESOURCE_COUNT ||
      static_cast<uint32_t>(id) >= set->total_count) {
    return false;
  }
  int k = -1;
  int index = 0;
  LocateResource(id, &k, &index);
  // k is still -1 if LocateResource matched no archive, so it is tested before it serves as an
  // index.
  if (k < 0 || !set->directories[k] || !set->files[k]) return false;
  if (!FindLinkResource(set->directories[k], static_cast<uint32_t>(index), set->file_sizes[k], span)) return false;
  *archive = k;
  return true;
}

}  // namespace

void SetLoadingIndicatorHook(LoadingIndicatorHook hook) { g_loading_indicator_hook.store(hook); }

// ---------------------------------------------------------------------------
// Archive set

int OpenResourceArchives() {
  hvgl::IMemoryAllocator* system = SystemAllocator();
  // Zeroed memory matters: the null tables make FindResource answer false until the directories
  // are in. The set comes from the system allocator, its contents from the set's own allocator,
  // and each must go back where it came from.
  void* memory = system ? system->AllocZeroed(sizeof(ResourceArchiveSet), &kGameTag) : nullptr;
  g_resource_archives = static_cast<ResourceArchiveSet*>(memory);
  if (!g_resource_archives) {
    LogLine("resource archives: out of memory for the archive set");
    return 0;
  }
  if (ReadArchiveDirectories()) return 1;
  // ReadArchiveDirectories has already released its own allocations when it returns 0, so only the
  // set is left to free.
  system->Free(g_resource_archives);
  g_resource_archives = nullptr;
  return 0;
}

int ReadArchiveDirectories() {
  ResourceArchiveSet* set = g_resource_archives;
  if (!set) return 0;
  set->allocator = &g_memory_pool1;
  PendingArchives pending;
  pending.allocator = set->allocator;
  for (int k = 0; k < kResourceArchiveCount; ++k) {
    if (!LoadArchive(pending, k)) {
      pending.Release();
      return 0;
    }
  }
  // One pointer per archive: the 2 here and in the next line has to match kResourceArchiveCount,
  // which bounds the loop that fills the tables.
  auto** directories = static_cast<uint8_t**>(set->allocator->Alloc(sizeof(uint8_t*) * 2, &kGameTag));
  auto** files = static_cast<CAFile**>(set->allocator->Alloc(sizeof(CAFile*) * 2, &kGameTag));
  if (!directories || !files) {
    if (directories) set->allocator->Free(directories);
    if (files) set->allocator->Free(files);
    pending.Release();
    LogLine("resource archives: out of memory for the archive tables");
    return 0;
  }
  uint32_t total = 0;
  for (int k = 0; k < kResourceArchiveCount; ++k) {
    // Ownership passes from `pending` to the set here. Release must not be called on `pending`
    // after this, or the set would hold freed pointers.
    directories[k] = pending.directories[k];
    files[k] = pending.files[k];
    set->file_sizes[k] = pending.sizes[k];
    const uint8_t* d = directories[k];
    // Offset 4 of the image is the entry count. LoadArchive's size limit keeps the sum of both
    // counts well inside 32 bits.
    total += byte_order::LoadLe32(d + 4);
  }
  set->directories = directories;
  set->files = files;
  set->total_count = total;
  return 1;
}

void ReleaseResourceArchivesForTesting() {
  ResourceArchiveSet* set = g_resource_archives;
  if (!set) return;
  // Cleared first, so that lookups fail from here on instead of reaching tables that are being
  // freed.
  g_resource_archives = nullptr;
  if (set->allocator) {
    // Borrows PendingArchives to reuse its Release. The pointers are copied out of the tables, so
    // the tables themselves can be freed only afterwards.
    PendingArchives pending;
    pending.allocator = set->allocator;
    for (int k = 0; k < kResourceArchiveCount; ++k) {
      if (set->files) pending.files[k] = set->files[k];
      if (set->directories) pending.directories[k] = set->directories[k];
    }
    pending.Release();
    if (set->files) set->allocator->Free(set->files);
    if (set->directories) set->allocator->Free(set->directories);
  }
  if (hvgl::IMemoryAllocator* system = SystemAllocator()) system->Free(set);
}

// Returns 1 only if all `size` bytes arrived. Asking for 20 bytes at position 90 of a 100-byte
// resource delivers 10, sets the count to 10 and returns 0; a size of 0 on a known id returns 1. A
// failed seek or read leaves the count untouched.
int ReadResourceBytes(int id, uint32_t position, uint32_t size, void* buffer, uint32_t* count) {
  int k = -1;
  LinkResourceSpan span{};
  if (!buffer || !FindResource(id, &k, &span)) return 0;
  const uint32_t n = ClampResourceRead(span.size, position, size);
  uint32_t got = 0;
  bool ok = size <= span.size;
  if (n > 0) {
    FileSystemRoot* root = hvgl::GetFileSystemRoot();
    CAFile* file = g_resource_archives->files[k];
    int64_t at = -1;
    const int64_t target = static_cast<int64_t>(span.start + position);
    // The reached offset is compared as well, because a seek that ended elsewhere would deliver
    // another resource's bytes.
    if (!root || root->Seek(file->GetHandle(), target, hvgl::kSeekBegin, &at, false) != 0 || at != target ||
        !file->ReadAsync(buffer, n, &got, false)) {
      return 0;
    }
  }
  ok = ok && got == size;
  if (count) *count = got;
  return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CAFile

int CAFile::OpenAsync(const char* name, int, int location, bool wait) {
  FileSystemRoot* root = hvgl::GetFileSystemRoot();
  if (!root) return 0;
  // The qualified name runs CFile's own Close, whatever a derived class overrides.
  if (IsOpen()) CFile::Close();
  const char* path = MapArchivePath(name, location);
  FileHandle handle = 0;
  int rc = root->Open(path, hvgl::kFileModeRead, kArchivePriority, &handle, 0, wait);
  if (rc == 0 && wait && IsValid(handle)) {
    // Held while the open runs, so the pumped frames can see it.
    SetHandle(handle);
    rc = WaitWhile(root, handle, hvgl::kFileStateOpening);
    if (rc != 0) {
      // The handle was already stored for the pumped frames, so it is reset after closing;
      // otherwise the object would keep a dead handle.
      root->Close(&handle, false);
      SetHandle(hvgl::kFileHandleClosedValue);
      return 0;
    }
  }
  if (rc != 0 || !IsValid(handle)) {
    SetHandle(hvgl::kFileHandleClosedValue);
    return 0;
  }
  SetHandle(handle);
  return 1;
}

// A short read still returns 1, so callers compare the count with the size they asked for, as
// LoadArchive does. The count is written only on success.
int CAFile::ReadAsync(void* buffer, uint32_t size, uint32_t* count, bool wait) {
  FileSystemRoot* root = hvgl::GetFileSystemRoot();
  if (!root || !IsOpen()) return 0;
  int64_t n = 0;
  int rc = root->Read(GetHandle(), buffer, size, &n, wait);
  if (rc == 0 && wait) rc = WaitWhile(root, GetHandle(), hvgl::kFileStateReading);
  if (rc != 0) {
    // Keep the file usable for the next read.
    root->ClearError(GetHandle());
    return 0;
  }
  if (count) *count = static_cast<uint32_t>(n);
  return 1;
}

// 0 also stands for a closed file, a failed query or a negative size; LoadArchive reports all of
// these as too short.
uint64_t CAFile::GetSize64() {
  FileSystemRoot* root = hvgl::GetFileSystemRoot();
  if (!root || !IsOpen()) return 0;
  hvgl::FileInfo info;
  if (root->GetInfo(GetHandle(), &info) != 0 || info.size < 0) return 0;
  return static_cast<uint64_t>(info.size);
}

// ---------------------------------------------------------------------------
// CFileResMan

CFileResMan::~CFileResMan() {
  // The handle is the archive's: never close it.
  SetHandle(hvgl::kFileHandleClosedValue);
}

// RESOURCE_COUNT, the id that Close leaves behind, fails the range test and so means unbound.
bool CFileResMan::Bound() const {
  const ResourceArchiveSet* set = g_resource_archives;
  return set && set->directories && set->files && resource_id_ >= 0 && resource_id_ < RESOURCE_COUNT;
}

// Borrows the archive's handle without opening anything. If the id is not found, the earlier
// binding and position stay as they were.
int CFileResMan::BindResource(int id) {
  int k = -1;
  LinkResourceSpan span{};
  if (!FindResource(id, &k, &span)) return 0;
  SetHandle(g_resource_archives->files[k]->GetHandle());
  resource_id_ = id;
  position_ = 0;
  return 1;
}

// Only forgets the borrowed handle; the archive stays open for the other views.
int CFileResMan::Close() {
  SetHandle(hvgl::kFileHandleClosedValue);
  resource_id_ = RESOURCE_COUNT;
  position_ = 0;
  return 1;
}

// Origin 1 counts from the current position, any other value from the start. The target is held
// within 0..UINT32_MAX but not within the resource, and reads beyond the end deliver nothing. The
// return value is the offset passed in, not the new position: at position 100, Seek(-150, 1) moves
// to 0 and returns 4294967146.
uint32_t CFileResMan::Seek(int32_t offset, int origin) {
  if (!Bound()) return static_cast<uint32_t>(-1);
  int64_t target = origin == 1 ? int64_t{position_} + offset : offset;
  if (target < 0) target = 0;
  if (target > int64_t{UINT32_MAX}) target = UINT32_MAX;
  position_ = static_cast<uint32_t>(target);
  // Every read seeks again, so the archive's own position only follows
  // along here.
  int k = -1;
  LinkResourceSpan span{};
  if (FindResource(resource_id_, &k, &span)) {
    if (FileSystemRoot* root = hvgl::GetFileSystemRoot()) {
      int64_t at = 0;
      root->Seek(GetHandle(), static_cast<int64_t>(span.start + position_), hvgl::kSeekBegin, &at, false);
    }
  }
  return static_cast<uint32_t>(offset);
}

uint32_t CFileResMan::GetSize() {
  int k = -1;
  LinkResourceSpan span{};
  if (!Bound() || !FindResource(resource_id_, &k, &span)) return 0;
  return span.size;
}

int CFileResMan::Read(void* buffer, uint32_t size, uint32_t* done) { return ReadAsync(buffer, size, done, false); }

int CFileResMan::Write(const void*, uint32_t, uint32_t*) { return 0; }

// The position advances by what was delivered even when the result is 0. At position 90 of 100, a
// 20-byte read yields 10 bytes, moves to 100 and returns 0.
int CFileResMan::ReadAsync(void* buffer, uint32_t size, uint32_t* count, bool) {
  if (!Bound()) return 0;
  uint32_t got = 0;
  const int ok = ReadResourceBytes(resource_id_, position_, size, buffer, &got);
  position_ += got;
  if (count) *count = got;
  return ok && got == size ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CResManFileInputStream

CResManFileInputStream::~CResManFileInputStream() { view_.Close(); }

// `offset` is a place in the buffer, not in the resource. ReadAsync's result is ignored so that a
// short read at the end still reports its bytes.
uint32_t CResManFileInputStream::ReadBytes(void* buffer, int offset, uint32_t size, bool wait) {
  if (!buffer || offset < 0) return 0;
  uint32_t count = 0;
  view_.ReadAsync(static_cast<uint8_t*>(buffer) + offset, size, &count, wait);
  return count;
}

uint32_t CResManFileInputStream::Skip(uint32_t n) {
  // Added in 64 bits and capped, so a large skip cannot wrap back towards the start. The return
  // value is n even when the end is passed.
  const uint64_t target = uint64_t{view_.position()} + n;
  SeekTo(target > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(target));
  return n;
}

int CResManFileInputStream::ReadByte(uint8_t* out) { return ReadBytes(out, 0, 1, false) == 1 ? 1 : 0; }

void CResManFileInputStream::SeekTo(uint32_t position) {
  // Seek takes a signed offset: move there in steps that fit.
  view_.Seek(0, 0);
  uint32_t left = position;
  while (left > 0) {
    // Position 3000000000 takes two steps, 2147483647 and then 852516353.
    const uint32_t step = left > 0x7FFFFFFFu ? 0x7FFFFFFFu : left;
    view_.Seek(static_cast<int32_t>(step), 1);
    left -= step;
  }
}
