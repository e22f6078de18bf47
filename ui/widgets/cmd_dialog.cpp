/*
 * Runs a dialog modally while its owner window is hidden, then puts the owner back. HiddenOwner
 * works by snapshots: the shown bits of views and screen sprites are saved before the hide,
 * compared after the hide and again after the show, and written back at the end. RunModal keeps
 * one such object on its stack around open, loop and close.
 */
#include "ui/widgets/cmd_dialog.h"

#include <cstdint>
#include <unordered_map>

#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "ui/widgets/modal_loop.h"

namespace {

inline constexpr uint32_t kSpriteShownBits = kSpriteVisible | kSpriteHiddenByOwner;

bool UnderView(const COrvexSprite* sprite, const CView* root) {
  for (const CView* v = sprite->m_p_parent; v != nullptr; v = v->m_p_parent) {
    if (v == root) return true;
  }
  return false;
}

template <typename Fn>
void ForEachScreenSprite(Fn&& fn) {
  if (g_p_display_manager == nullptr) return;
  COrvexSpriteScreenManager& screens = g_p_display_manager->m_screens;
  for (COrvexBaseLink* l = screens.m_sentinel.m_p_next; l != &screens.m_sentinel; l = l->m_p_next) {
    auto* screen = static_cast<COrvexSpriteScreen*>(l);
    for (COrvexBaseLink* k = screen->m_header.m_p_next; k != &screen->m_header; k = k->m_p_next) {
      fn(static_cast<COrvexSprite*>(k));
    }
  }
}

template <typename Fn>
void ForEachView(CView* root, Fn&& fn) {
  fn(root);
  for (CView* c = root->m_p_first_child; c != nullptr; c = c->m_p_next) ForEachView(c, fn);
}

std::unordered_map<COrvexSprite*, uint32_t> SpriteBits() {
  std::unordered_map<COrvexSprite*, uint32_t> bits;
  ForEachScreenSprite([&bits](COrvexSprite* s) { bits[s] = s->m_flags & kSpriteShownBits; });
  return bits;
}

}  // namespace

HiddenOwner::HiddenOwner(CWindow* owner) : owner_(owner) {
  if (owner_ == nullptr) return;
  ForEachView(owner_, [this](CView* v) { views_[v] = v->m_flags & kViewVisible; });
  before_ = SpriteBits();
  owner_->SetVisible(false);
  ForEachScreenSprite([this](COrvexSprite* s) {
    // Sprites still visible after the window's own hide are caught here, before Touched compares,
    // so they count as touched too.
    if ((s->m_flags & kSpriteVisible) && UnderView(s, owner_)) s->SetVisible(false);
  });
  Touched(before_);
}

HiddenOwner::~HiddenOwner() {
  if (owner_ == nullptr) return;
  // A fresh snapshot is needed because sprites may have changed while the dialog ran; compared
  // with before_, those changes would be put down to the show.
  const auto before_show = SpriteBits();
  owner_->SetVisible(true);
  Touched(before_show);
  ForEachView(owner_, [this](CView* v) {
    const auto it = views_.find(v);
    if (it != views_.end()) v->m_flags = (v->m_flags & ~kViewVisible) | it->second;
  });
  ForEachScreenSprite([this](COrvexSprite* s) {
    if (touched_.count(s) == 0 && !UnderView(s, owner_)) return;
    // Keys are looked up but not dereferenced, so an entry for a sprite deleted meanwhile is
    // simply not reached. A sprite missing from before_ keeps its flags.
    const auto it = before_.find(s);
    if (it != before_.end()) s->m_flags = (s->m_flags & ~kSpriteShownBits) | it->second;
  });
}

void HiddenOwner::Touched(const std::unordered_map<COrvexSprite*, uint32_t>& from) {
  ForEachScreenSprite([&](COrvexSprite* s) {
    const auto it = from.find(s);
    if (it != from.end() && it->second != (s->m_flags & kSpriteShownBits)) touched_[s] = 1;
  });
}

int CStrategyBaseCmdDialog2::RunModal(CWindow* owner) {
  if (!m_built) return 0;
  HiddenOwner hidden(owner);
  Open();
  RunModalLoop(1);
  Close();
  return m_result;
}
