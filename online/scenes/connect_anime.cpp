/*
 * Keeps one animation object behind g_p_connect_anime and draws it from the clock.
 * ShowConnectAnime creates the object, hands it the parameters and opens it; StepConnectAnime
 * turns the current time into an atlas part and blits it into the picture that the view's sprite
 * shows. HideConnectAnime closes and frees the object, after which a new one can be shown.
 */
#include "online/scenes/connect_anime.h"

#include "foundation/file_wait.h"
#include "foundation/hvgl/memory_allocator.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "platform/clock.h"
#include "ui/widgets/owned_objects.h"

COnlineConnectAnime* g_p_connect_anime = nullptr;

namespace {

constexpr hvgl::AllocTag kConnectAnimeTag{hvgl::kAllocCategoryGame, 37, 0};
constexpr int kImageGroup = 109;
constexpr int32_t kControlId = 4096;
constexpr int kOpOpaque = 0;

}  // namespace

void InitConnectAnimeParams(ConnectAnimeParams* params) {
  if (params == nullptr) return;
  const IntSize screen = GetStartupScreenSize();
  *params = ConnectAnimeParams{nullptr, 0, (screen.w - kConnectAnimeSide) / 2, (screen.h - kConnectAnimeSide) / 2};
}

int ConnectAnimePartAt(uint32_t now_ms) {
  const uint64_t frame = uint64_t{now_ms} * 30 / 1000;
  return kConnectAnimeFirstPart + static_cast<int>((frame % 36) / 3);
}

COnlineConnectAnime::COnlineConnectAnime() { InitConnectAnimeParams(&m_params); }

// Covers an object destroyed without Close; Close nulls the pointer, so the picture is not deleted
// twice.
COnlineConnectAnime::~COnlineConnectAnime() {
  if (m_p_picture != nullptr) DeleteSurface(m_p_picture);
}

void COnlineConnectAnime::Open() {
  LoadImageGroup(kImageGroup);
  m_p_allocator = m_params.allocator;
  m_z = m_params.z;
  m_id = kControlId;
  SetParent(nullptr);
  SetRect({m_params.x, m_params.y, kConnectAnimeSide, kConnectAnimeSide});
  CreateSprite({0, 0, kConnectAnimeSide, kConnectAnimeSide});
  // A second Open without a Close replaces the old picture instead of leaking it.
  if (m_p_picture != nullptr) DeleteSurface(m_p_picture);
  m_p_picture = NewOwnedSurface(kConnectAnimeSide, kConnectAnimeSide, m_params.allocator);
  if (m_p_picture != nullptr) {
    m_p_picture->Clear();
    SetSpriteSource(m_p_picture, {0, 0, kConnectAnimeSide, kConnectAnimeSide});
  }
  AttachSprites();
  SetVisible(true);
}

void COnlineConnectAnime::Close() {
  // The view is hidden and its sprite detached before the picture that sprite draws from is freed.
  SetVisible(false);
  DetachSprites();
  if (m_p_picture != nullptr) DeleteSurface(m_p_picture);
  m_p_picture = nullptr;
  DestroySprite();
  ReleaseImageGroup(kImageGroup);
}

void COnlineConnectAnime::Advance() {
  m_now = platform::Clock::NowMs();
  // Without a picture, as after a failed allocation, only the time is recorded.
  if (m_p_picture == nullptr) return;
  m_p_picture->Clear();
  BlitImagePart(ConnectAnimePartAt(m_now), {0, 0, kConnectAnimeSide, kConnectAnimeSide}, m_p_picture, kOpOpaque,
                kGeomUnscaled);
}

void ShowConnectAnime(const ConnectAnimeParams& params) {
  if (g_p_connect_anime != nullptr) return;
  COnlineConnectAnime* anime = NewFrom<COnlineConnectAnime>(params.allocator, kConnectAnimeTag);
  g_p_connect_anime = anime;
  if (anime == nullptr) return;
  anime->SetParams(params);
  anime->Open();
}

void StepConnectAnime(int pump) {
  if (g_p_connect_anime == nullptr) return;
  g_p_connect_anime->Advance();
  if (pump) CallFramePumpHook();
}

void HideConnectAnime() {
  COnlineConnectAnime* anime = g_p_connect_anime;
  if (anime == nullptr) return;
  anime->Close();
  // The allocator is stored inside the object, so it is copied out before the object is freed.
  hvgl::IMemoryAllocator* allocator = anime->m_params.allocator;
  FreeTo(&anime, allocator);
  g_p_connect_anime = nullptr;
}
