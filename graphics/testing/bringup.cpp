/*
 * Brings up process-wide graphics state in a fixed order and takes it down again. Start records
 * each stage it completes in State, and the destructor acts on those records, so a start that
 * stops half way is undone only as far as it got. The clock, the memory pools, the display manager
 * pointer and the mode enumerator are globals, so two Runtimes started at once would overwrite
 * each other's set-up.
 */
#include "graphics/testing/bringup.h"

#include <cstdlib>
#include <utility>
#include <new>
#include <vector>

#include "data/resources/resource_archives.h"
#include "data/resources/resource_cache.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "foundation/system_alloc.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/images/scratch_surfaces.h"
#include "platform/clock.h"
#include "platform/memory.h"

namespace graphics_bringup {
namespace {

// All three devices, the current folder mounted, native paths.
constexpr hvgl::SystemParams kSystemParams{0x60007, 17, 0, 1, 0, 0, nullptr};
// 64 MiB. Reserving, marking, unmarking and releasing the block must all use this same size.
constexpr size_t kSystemBlock = 64u << 20;

// Time stands still and SleepMs returns at once, so a loop that waits for NowMs to advance would
// not end under this clock.
class FixedClock final : public platform::ClockSource {
 public:
  explicit FixedClock(uint32_t ms) : ms_(ms) {}
  uint32_t NowMs() override { return ms_; }
  void SleepMs(uint32_t) override {}
  platform::LocalTime Now() override { return {2026, 1, 1, 12, 0, 0, 0, 4}; }

 private:
  uint32_t ms_;
};

// A pool over a buffer of its own.
class Pool {
 public:
  Pool(hvgl::CSafeMemoryAllocator& pool, size_t size)
      : pool_(pool), buffer_(static_cast<unsigned char*>(::operator new (size, std::align_val_t{64}))) {
    pool_.Initialize(buffer_, static_cast<int>(size), kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                     kMemoryPoolBucketCount);
  }
  // The allocator has to let go of the buffer before it is freed. The delete names the same
  // 64-byte alignment as the new, as aligned allocation requires.
  ~Pool() {
    pool_.Detach();
    ::operator delete (buffer_, std::align_val_t{64});
  }
  // A copy would detach the pool and free the buffer twice.
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

 private:
  hvgl::CSafeMemoryAllocator& pool_;
  unsigned char* buffer_;
};

}  // namespace

struct Runtime::State {
  std::unique_ptr<FixedClock> clock;
  // Set when Options::clock was installed. That object is not owned here; the flag only tells the
  // destructor to uninstall it.
  bool caller_clock = false;
  // Non-null only if this Runtime reserved the block. When a system object existed before Start,
  // this and `system` stay null and the destructor leaves that system alone.
  void* system_block = nullptr;
  hvgl::CDX9System* system = nullptr;
  std::vector<std::unique_ptr<Pool>> pools;
  bool archives = false, atlas = false, scratch = false, cache = false, portraits = false;
  COrvexDisplayManager* display = nullptr;
  bool groups = false;
  bool modes = false;
};

Runtime::Runtime() : state_(std::make_unique<State>()) {}

Runtime::~Runtime() {
  State& s = *state_;
  // Loaded last, so released first, while the display manager and the atlas still exist.
  if (s.groups) {
    ReleaseImageGroup(88);
    ReleaseImageGroup(83);
  }
  if (s.display != nullptr) {
    // Cleared only while it still points at this display, so a manager installed by other code in
    // the meantime stays in place.
    if (g_p_display_manager == s.display) g_p_display_manager = nullptr;
    // Made with placement new in SystemAlloc memory, hence the explicit destructor call and
    // SystemFree in place of delete.
    s.display->~COrvexDisplayManager();
    hvgl::SystemFree(s.display);
  }
  if (s.modes) SetDisplayModeEnumeratorForTesting(nullptr);
  if (s.portraits) ReleasePortraitCacheForTesting();
  if (s.cache) ReleaseResourceCacheForTesting();
  if (s.scratch) ReleaseScratchSurfacesForTesting();
  if (s.atlas) ReleaseImagePartAtlasForTesting();
  if (s.archives) ReleaseResourceArchivesForTesting();
  // The pools' buffers back the image stores, so they go only after the stores above are released.
  s.pools.clear();
  while (s.system != nullptr && hvgl::g_hvgl_system == s.system) hvgl::ReleaseResource(s.system);
  // The system object was created inside this block, so the block goes after it.
  if (s.system_block != nullptr) {
    platform::UnmarkLeakCheckRoots(s.system_block, kSystemBlock);
    platform::ReleaseMemory(s.system_block, kSystemBlock);
  }
  // Comes after the rest of the teardown, which thus still runs on the installed clock. It must
  // also happen before state_ destroys the FixedClock, or the platform would keep a dangling
  // pointer.
  if (s.clock != nullptr || s.caller_clock) platform::SetClockForTesting(nullptr);
}

COrvexDisplayManager* Runtime::display() const { return state_->display; }

bool Runtime::Start(const Options& options, std::string* error) {
  State& s = *state_;
  const auto fail = [error](const char* text) {
    if (error != nullptr) *error = text;
    return false;
  };
  std::string install = options.install_dir;
  // "data" becomes "data/", while an empty path stays empty and does not turn into the root
  // folder.
  if (!install.empty() && install.back() != '/') install += '/';
  // The final 1 replaces a value already in the environment; the destructor does not restore it.
  setenv("ORVEX_INSTALL_DIR", install.c_str(), 1);
  if (options.clock != nullptr) {
    platform::SetClockForTesting(options.clock);
    s.caller_clock = true;
  } else if (options.machine_clock) {
    platform::SetClockForTesting(nullptr);
  } else {
    s.clock = std::make_unique<FixedClock>(options.clock_ms);
    platform::SetClockForTesting(s.clock.get());
  }

  if (hvgl::g_hvgl_system == nullptr) {
    s.system_block = platform::ReserveMemory(kSystemBlock);
    if (s.system_block == nullptr) return fail("cannot reserve the system block");
    // The display manager and the caches live here and hold heap blocks
    // (the back buffer's planes).
    platform::MarkLeakCheckRoots(s.system_block, kSystemBlock);
    s.system = hvgl::CreateSystem(s.system_block, kSystemBlock, &kSystemParams);
    if (s.system == nullptr) return fail("cannot create the system object");
  }
  const std::pair<hvgl::CSafeMemoryAllocator*, size_t> pools[] = {
      {&g_memory_pool1, 1u << 20},
      {&g_memory_pool2, 32u << 20},
      {&g_memory_pool3, 28u << 20},
      // The image-part atlas at the program's size: the start menus' groups
      // held beside the widgets' outgrow anything smaller.
      {&g_memory_pool4, static_cast<size_t>(kMemoryPoolSizes[3])},
      {&g_memory_pool6, 25u << 20},
      {&g_memory_pool11, 16u << 20},
      // The loading indicator's view and the effect animations, at the
      // program's sizes.
      {&g_memory_pool7, static_cast<size_t>(kMemoryPoolSizes[6])},
      {&g_memory_pool9, static_cast<size_t>(kMemoryPoolSizes[8])},
  };
  // Each pool belongs to s.pools as soon as it is made, so an early return below still leaves it
  // to the destructor.
  for (const auto& [pool, size] : pools) s.pools.push_back(std::make_unique<Pool>(*pool, size));

  // Here and below, a flag is set only after its stage succeeds; a stage that fails is therefore
  // not released by the destructor.
  if (OpenResourceArchives() == 0) return fail("failed to initialize link file manager");
  s.archives = true;
  if (CreateImagePartAtlas() == 0) return fail("failed to initialize surface file manager");
  s.atlas = true;
  CreateScratchSurfaces();
  s.scratch = true;
  if (CreateResourceCache() == 0) return fail("cannot create the resource cache");
  s.cache = true;
  PreloadStartupResources();
  CreatePortraitCache();
  s.portraits = true;

  const platform::DisplayMode mode{options.mode_width, options.mode_height, 32, 60};
  // Answers index 0 only, so an enumeration finds exactly one mode. The mode is captured by value
  // because the callback stays installed after Start returns.
  SetDisplayModeEnumeratorForTesting([mode](const char*, uint32_t index, platform::DisplayMode* out) {
    if (index != 0) return false;
    *out = mode;
    return true;
  });
  s.modes = true;
  void* memory = hvgl::SystemAlloc(sizeof(COrvexDisplayManager));
  if (memory == nullptr) return fail("cannot allocate the display manager");
  // Recorded in State before Init, so the destructor also takes down a manager whose set-up
  // failed.
  s.display = new (memory) COrvexDisplayManager();
  g_p_display_manager = s.display;
  s.display->Init(options.width, options.height, hvgl::g_hvgl_system->allocator(), nullptr);
  // Init's outcome is judged by whether a device context exists.
  if (!s.display->HasDeviceContext()) return fail("the display could not be set up");
  s.display->m_display_w = options.width;
  s.display->m_display_h = options.height;
  LoadImageGroup(83);
  LoadImageGroup(88);
  s.groups = true;
  return true;
}

}  // namespace graphics_bringup
