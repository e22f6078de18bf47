/*
 * Lets the directions work on the battle scene through pictures, sounds, effects, messages and
 * extra sprite screens. A picture goes from CreatePicture to MakeSprite, which finds its pixels
 * and hangs a hidden sprite on the topmost screen; the setters then change the record in
 * pictures_, and SyncSprite carries that record over to the sprite. The painting calls write to a
 * surface the picture owns, not to a shared sheet. Picture and effect handles are indices whose
 * slots are taken again, so a handle must be forgotten once its picture is released or its effect
 * has ended. PushScreen and PopScreen must come in pairs.
 */
#include "battle/presentation/steps/scene_directions.h"

#include <algorithm>
#include <utility>

#include "battle/presentation/figures/screen_sprites.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/message_service.h"
#include "data/messages/message_request.h"
#include "foundation/file_wait.h"
#include "graphics/display/display_manager.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "graphics/text/text_area.h"
#include "sound/game/sound_calls.h"
#include "ui/sprites/effect_anime.h"
#include "ui/widgets/message_helpers.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/ui_trace.h"

namespace battle {

namespace {

// The tutorial's advisor (officer record 194).
constexpr int kAdvisorPerson = 194;
// Text of font size 2 is drawn into a scratch surface this much larger than
// its rectangle (320 x 64 for the officer's name) and scaled down into it.
constexpr int32_t kLargeTextNum = 4, kLargeTextDen = 3;
// The shifted paint's blend: additive with the picture's alpha; the
// victory strokes are alpha-tested, its whole title alpha-blended.
constexpr int kAddBlend = 4 * kBlitOpAdd + kAlphaBlend;
constexpr int kStrokeOp = 4 * kBlitOpNormal + kAlphaTest;
constexpr int kWholeOp = 4 * kBlitOpNormal + kAlphaBlend;

}  // namespace

CBtlCamera& SceneDirectionScene::Camera() { return scene_->camera(); }

// The scroll is taken off again, so the result is a point of the map's picture that does not
// change as the view scrolls. Without a world it is the zero point.
MeshPoint SceneDirectionScene::FieldToView(FieldPos at) {
  const BattleWorld* world = CurrentWorld();
  if (world == nullptr) return {};
  const MeshPoint screen = FieldToScreen(world->map(), scene_->map_view(), at);
  const MeshPoint scroll = scene_->map_view().scroll();
  return {screen.x - scroll.x, screen.y - scroll.y};
}

MeshPoint SceneDirectionScene::FieldToScreenWithHeight(FieldPos at, int32_t* height) {
  const BattleWorld* world = CurrentWorld();
  *height = 0;
  if (world == nullptr) return {};
  return battle::FieldToScreenWithHeight(world->map(), scene_->map_view(), 3, at, height);
}

int32_t SceneDirectionScene::Zoom() { return scene_->map_view().zoom(); }

// The zoom is switched by the battle HUD's zoom button, which comes with the
// HUD; no event of the battle requests a zoom direction.
void SceneDirectionScene::ToggleZoom() {}

void SceneDirectionScene::PlayBattleSe(int32_t id) {
  if (CBtlSoundManager* sounds = scene_->sounds(); sounds != nullptr) sounds->PlaySe(id);
}

// The handle is the object's index in the sound manager's array, found by pointer subtraction. The
// id travels with it because the index alone cannot tell this sound from a later one in the same
// object.
DirectionSound SceneDirectionScene::PlaySe(int32_t id) {
  CBtlSoundManager* sounds = scene_->sounds();
  if (sounds == nullptr) return {};
  const CBtlSEObject* o = sounds->PlaySe(id);
  if (o == nullptr) return {};
  return {static_cast<int32_t>(o - &sounds->object(0)), id};
}

bool SceneDirectionScene::SoundPlaying(DirectionSound sound) {
  CBtlSoundManager* sounds = scene_->sounds();
  if (sounds == nullptr || sound.handle < 0 || sound.handle >= CBtlSoundManager::kObjects) return false;
  // An object freed and taken by another sound since reads "ended".
  const CBtlSEObject& o = sounds->object(sound.handle);
  return o.busy() && o.id == sound.id;
}

// The picture is made hidden and shown only once it is placed, so it does not flash at the corner.
// A 640 x 120 part on a 1280 x 720 screen lands at (320, 300).
int32_t SceneDirectionScene::ShowCentredPart(int32_t group, int32_t part, int32_t z) {
  PictureSpec spec;
  spec.group = group;
  spec.id = part;
  spec.z = z;
  const int32_t id = CreatePicture(spec);
  Picture& p = pictures_[id];
  const IntSize screen = ScreenSize();
  p.at = {(screen.w - p.size.w) / 2, (screen.h - p.size.h) / 2};
  p.visible = true;
  SyncSprite(&p);
  return id;
}

namespace {

// The sizes of the cut-ins' pictures (the sample's image parts and packed
// pictures); a picture drawn through its sprite takes its part's own.
IntSize KnownSize(const PictureSpec& spec) {
  // Blank and portrait pictures have no size of their own to look up, so the request must bring
  // one; MakeSprite makes no surface for an empty size.
  if (spec.kind == PictureKind::kBlank || spec.kind == PictureKind::kPortrait) return spec.size;
  if (spec.kind == PictureKind::kPacked) return {spec.id == 445 ? 1500 : 1280, 448};
  const int32_t n = spec.id;
  if (n == 1906 || n == 1907 || n == 1897 || n == 2285) return {640, 160};
  if (n == 1908 || n == 1909) return {320, 128};
  if (n == 1910) return {1280, 448};
  if (n == 1872) return {560, 280};
  if (n >= 1911 && n <= 1917) return {800, 120};
  if (n == 2132) return {640, 120};
  if (n == 2286 || n == 2287) return {380, 74};
  // An unlisted part starts at zero size and gets its real one in MakeSprite. If its sheet cannot
  // be had, it stays at zero.
  return {};
}

}  // namespace

SceneDirectionScene::~SceneDirectionScene() {
  // The sprites leave their screens before the screens are popped, so PopScreen has none of these
  // pictures left to move down.
  for (Picture& p : pictures_) DropPicture(&p);
  while (!pushed_.empty()) PopScreen();
}

// Returns an index even when no sprite could be made; such a picture keeps its record, and
// SyncSprite passes over it.
int32_t SceneDirectionScene::CreatePicture(const PictureSpec& spec) {
  Picture p;
  p.kind = spec.kind;
  p.group = spec.group;
  p.part = spec.id;
  p.z = spec.z;
  p.opacity = 255;
  p.shown = true;
  p.size = KnownSize(spec);
  MakeSprite(&p, spec);
  // Set after MakeSprite, which may replace the listed size with the part's own. Taken earlier,
  // the source could be empty or cut the part.
  p.source = {0, 0, p.size.w, p.size.h};
  SyncSprite(&p);
  // `shown` marks a slot as taken, whatever `visible` says. With slots 0, 1 and 2 in use and 1
  // released, the next picture gets handle 1.
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    if (!pictures_[i].shown) {
      pictures_[i] = std::move(p);
      return static_cast<int32_t>(i);
    }
  }
  // Growing the vector moves the records, so a Picture pointer must not be kept across this call.
  // The sprites are held by pointer and stay where their screen has them linked.
  pictures_.push_back(std::move(p));
  return static_cast<int32_t>(pictures_.size() - 1);
}

// A part is drawn straight from its group's shared sheet; the other kinds get a surface of their
// own. Each early return leaves the picture without a sprite, which the other methods accept.
void SceneDirectionScene::MakeSprite(Picture* p, const PictureSpec& spec) {
  COrvexSurface* source = nullptr;
  if (spec.kind == PictureKind::kPart) {
    // The picture holds its group while it lives: the sheet must outlive
    // every other holder's release.
    if (spec.group >= 0 && LoadImageGroup(spec.group) != 0) p->held_group = spec.group;
    IntRect part{};
    source = p->held_group >= 0 ? GetImagePart(spec.id, &part) : nullptr;
    if (source == nullptr) return;
    p->size = {part.w, part.h};
    p->sheet_origin = {part.x, part.y};
  } else {
    hvgl::IMemoryAllocator* allocator = BattleAllocator();
    if (allocator == nullptr || p->size.w <= 0 || p->size.h <= 0) return;
    auto own = std::make_unique<COrvexSurface>();
    if (own->Create(p->size.w, p->size.h, allocator) == 0) return;
    if (spec.kind == PictureKind::kPortrait) {
      // Kind 0 of the portrait cache, its whole rectangle stretched over
      // the picture; a portrait the cache lacks leaves it clear.
      own->Clear();
      COrvexSurface* face = nullptr;
      int sheet_index = 0;
      CornerRect corners{};
      if (GetPortraitImage(spec.id, 0, GetPortraitCache(), &face, &sheet_index, &corners) == kSOk && face != nullptr)
        BlitSurfaceStretch({0, 0, p->size.w, p->size.h},
                           {corners.left, corners.top, corners.right - corners.left, corners.bottom - corners.top},
                           own.get(), face);
    } else if (spec.kind == PictureKind::kPacked) {
      // The scratch surface takes the next picture: the pixels are copied.
      const COrvexSurface* packed = LoadPackedImageToScratch(p->size, spec.id);
      if (packed == nullptr) return;
      own->MarkWritten();
      // Copied row by row because the two surfaces may have different pitches, which are counted
      // in pixels here.
      for (int32_t y = 0; y < p->size.h; ++y)
        std::copy_n(packed->m_pixels + static_cast<std::size_t>(y) * packed->m_pitch, p->size.w,
                    own->m_pixels + static_cast<std::size_t>(y) * own->m_pitch);
    }
    // The picture takes the surface before the sprite is set up, since the sprite only points at
    // it. The surface also stays if the sprite fails, so painting into it still works.
    p->surface = std::move(own);
    source = p->surface.get();
  }
  auto sprite = std::make_unique<COrvexSprite>();
  if (!SetupSprite(source, sprite.get(), static_cast<uint32_t>(spec.z), nullptr, kAlphaBlend)) return;
  sprite->SetVisible(false);
  // Without a screen to join, the local sprite is destroyed here and the picture keeps none.
  if (!AttachToTopmostScreen(sprite.get())) return;
  p->sprite = std::move(sprite);
}

// Every setter ends here. The whole record is written each time, so the order in which a direction
// calls the setters does not matter.
void SceneDirectionScene::SyncSprite(Picture* p) {
  COrvexSprite* s = p->sprite.get();
  if (s == nullptr) return;
  // `source` counts from the picture's own corner, and sheet_origin shifts it to the sheet. For a
  // part at (100, 50), a source starting at (20, 0) reads from (120, 50).
  const IntRect source = {p->sheet_origin.x + p->source.x, p->sheet_origin.y + p->source.y, p->source.w, p->source.h};
  SetSpriteSource(s, source);
  // The drawn size is the source's size, so a narrower source crops the picture and does not
  // squeeze it.
  s->SetRectNonVirtual({p->at.x, p->at.y, p->source.w, p->source.h});
  SetSpriteZ(s, static_cast<uint32_t>(p->z));
  s->SetOpacity(std::clamp(p->opacity, 0, 255));
  // The picture's colour is 0x80 per channel at its own colours; the
  // sprite's tint is 0x40.
  const uint32_t c = p->colour;
  // The shift halves the channels and the mask removes the bit that falls in from the channel
  // above: 0xFF808080 becomes 0x40404040. The colour's top byte is ignored; transparency comes
  // from the opacity alone.
  s->m_blit.m_tint = 0x40000000u | ((c >> 1) & 0x007F7F7Fu);
  s->SetVisible(p->visible);
}

// Taken apart from the user down to the source: the sprite leaves its screen, then its surface
// goes, then the group whose sheet it may read. The fresh record at the end clears `shown` and so
// frees the slot.
void SceneDirectionScene::DropPicture(Picture* p) {
  if (p->sprite != nullptr) TakeSpriteOff(p->sprite.get());
  p->sprite.reset();
  p->surface.reset();
  p->overlay.reset();
  if (p->held_group >= 0) ReleaseImageGroup(p->held_group);
  *p = Picture{};
}

// Makes a part's picture paintable without touching the sheet that others draw from. The first
// call copies the part and points the sprite at the copy; later calls return the same surface.
COrvexSurface* SceneDirectionScene::OwnSurface(Picture* p) {
  if (p->surface != nullptr) return p->surface.get();
  COrvexSprite* s = p->sprite.get();
  hvgl::IMemoryAllocator* allocator = BattleAllocator();
  if (s == nullptr || s->m_blit.m_p_source == nullptr || allocator == nullptr) return nullptr;
  auto own = std::make_unique<COrvexSurface>();
  if (own->Create(p->size.w, p->size.h, allocator) == 0) return nullptr;
  BlitSurfaceRect({p->sheet_origin.x, p->sheet_origin.y, p->size.w, p->size.h}, own.get(), s->m_blit.m_p_source,
                  {0, 0});
  s->m_blit.m_p_source = own.get();
  // The copy starts at (0, 0), so the old place on the sheet must be forgotten before SyncSprite
  // runs, or the sprite would read outside the copy.
  p->sheet_origin = {};
  p->surface = std::move(own);
  SyncSprite(p);
  return p->surface.get();
}

// The new group is loaded before the old one is released, so a failed load leaves the picture's
// hold as it was. Callers first make sure the picture has its own surface; otherwise the release
// could take the sheet its sprite still draws from.
COrvexSurface* SceneDirectionScene::HeldPart(Picture* p, int32_t group, int32_t part, IntRect* rect) {
  if (p->held_group != group) {
    if (group < 0 || LoadImageGroup(group) == 0) return nullptr;
    if (p->held_group >= 0) ReleaseImageGroup(p->held_group);
    p->held_group = group;
  }
  return GetImagePart(part, rect);
}

void SceneDirectionScene::DrawPictureText(int32_t picture, IntRect rect, int32_t font_size, const std::string& text) {
  Picture* p = PictureAt(picture);
  COrvexSurface* own = p != nullptr ? OwnSurface(p) : nullptr;
  if (own == nullptr) return;
  if (font_size != 2) {
    CTextArea area(own);
    area.SetFontSize(font_size);
    area.SetClipRect(rect);
    area.DrawStringAligned(nullptr, 2, text.c_str());
    return;
  }
  COrvexSurface scratch;
  // Multiplied before dividing, so only the last fraction is lost: 320 x 64 gives 426 x 85.
  const IntSize large{rect.w * kLargeTextNum / kLargeTextDen, rect.h * kLargeTextNum / kLargeTextDen};
  if (scratch.Create(large.w, large.h, BattleAllocator()) == 0) return;
  scratch.Clear();
  CTextArea area(&scratch);
  area.SetFontSize(font_size);
  area.SetClipRect({0, 0, large.w, large.h});
  area.DrawStringAligned(nullptr, 2, text.c_str());
  // Blended, so that the picture shows between the letters; this is why the scratch surface is
  // cleared first.
  BlitSurfaceStretchBlend(rect, {0, 0, large.w, large.h}, own, &scratch, 255);
}

void SceneDirectionScene::PaintShiftedPicture(int32_t picture, int32_t group, int32_t part, int32_t packed,
                                              int32_t shift) {
  Picture* p = PictureAt(picture);
  if (p == nullptr || p->surface == nullptr) return;
  IntRect at{};
  COrvexSurface* sheet = HeldPart(p, group, part, &at);
  if (sheet == nullptr) return;
  // Limited to the picture, which keeps the upper bound of the clamp below from going negative.
  const IntRect visible{0, 0, std::min(at.w, p->size.w), std::min(at.h, p->size.h)};
  // The plain part is laid down again on each call. The overlay is added to what is there, so
  // without this step the picture would grow brighter with every paint.
  BlitSurfaceRect({at.x, at.y, visible.w, visible.h}, p->surface.get(), sheet, {0, 0});
  // The overlay is copied out of the scratch surface, which the next packed picture overwrites. If
  // it cannot be had, the plain part stays painted and the next call tries again.
  if (p->overlay == nullptr) {
    auto overlay = std::make_unique<COrvexSurface>();
    COrvexSurface* read = LoadPackedImageToScratch(p->size, packed);
    if (read == nullptr || overlay->Create(p->size.w, p->size.h, BattleAllocator()) == 0) return;
    BlitSurfaceRect({0, 0, p->size.w, p->size.h}, overlay.get(), read, {0, 0});
    p->overlay = std::move(overlay);
  }
  // Keeps the window inside the overlay: with a picture 1280 wide and a part 800 wide, the shift
  // runs from 0 to 480.
  const int32_t x = std::clamp(shift, 0, p->size.w - visible.w);
  BlitSurfaceEx(visible, {x, 0, visible.w, visible.h}, p->surface.get(), p->overlay.get(), 255, kTintNeutral,
                kGeomUnscaled, kAddBlend);
}

void SceneDirectionScene::DrawPictureStroke(int32_t picture, int32_t group, int32_t part, IntRect rect) {
  Picture* p = PictureAt(picture);
  if (p == nullptr || p->surface == nullptr) return;
  IntRect at{};
  COrvexSurface* sheet = HeldPart(p, group, part, &at);
  if (sheet == nullptr) return;
  // A rectangle covering the whole picture is taken as the finished title and alpha-blended; a
  // smaller one is a stroke and alpha-tested.
  const bool whole = rect.x == 0 && rect.y == 0 && rect.w == p->size.w && rect.h == p->size.h;
  const bool same_size = rect.w == at.w && rect.h == at.h;
  BlitSurfaceEx(rect, at, p->surface.get(), sheet, 255, kTintNeutral, same_size ? kGeomUnscaled : kGeomBilinear,
                whole ? kWholeOp : kStrokeOp);
}

void SceneDirectionScene::PushScreen() {
  COrvexDisplayManager* display = g_p_display_manager;
  // The count before and after tells whether the display accepted another screen.
  const uint32_t before = display != nullptr ? display->m_screen_count : 0;
  // The new screen freezes the back buffer as its background: the battle is
  // drawn into it first, so the background is the battle as it stands even
  // where no frame pump has drawn one yet (the first frame of a battle).
  COrvexSpriteScreen* below = display != nullptr ? display->TopmostScreen() : nullptr;
  if (display != nullptr) {
    if (below != nullptr) DrawScreenSprites(below);
    display->PushSpriteScreen();
  }
  const bool own = display != nullptr && display->m_screen_count > before;
  // The battle's sprites made while the screen is up join the battle's
  // screen below it.
  if (own && BattleSpriteScreen() == nullptr) SetBattleSpriteScreen(below);
  // A refused push is recorded too, so that its matching PopScreen takes off this entry and not an
  // earlier screen.
  pushed_.push_back(own);
}

namespace {

// Sprites others made on a cut-in's screen while it was up (the battle's
// own join the screen below at once) go down to the screen below, so that
// the pop does not take them off; the screen's background and effects stay.
void MoveSpritesDown(COrvexDisplayManager* display) {
  COrvexSpriteScreen* top = display->TopmostScreen();
  // The list's sentinel before the top screen means there is no screen below to take the sprites.
  if (top == nullptr || top->m_p_prev == &display->m_screens.m_sentinel) return;
  auto* below = static_cast<COrvexSpriteScreen*>(top->m_p_prev);
  // Collected first and moved afterwards, because removing a sprite changes the links the loop is
  // walking.
  std::vector<COrvexSprite*> moving;
  for (COrvexBaseLink* l = top->m_header.m_p_next; l != &top->m_header; l = l->m_p_next) {
    auto* sprite = static_cast<COrvexSprite*>(l);
    const bool effect = std::any_of(std::begin(top->m_effects), std::end(top->m_effects),
                                    [sprite](const COrvexScreenEffect& e) { return &e == sprite; });
    if (sprite != &top->m_background && !effect) moving.push_back(sprite);
  }
  for (COrvexSprite* sprite : moving) {
    RemoveSpriteFromScreen(sprite, top);
    // If the lower screen does not take the sprite, its screen pointer is cleared, so it does not
    // keep pointing at the screen about to be popped.
    sprite->m_p_screen = AddSpriteToScreen(sprite, below) ? below : nullptr;
  }
}

}  // namespace

void SceneDirectionScene::PopScreen() {
  if (pushed_.empty()) return;
  const bool own = pushed_.back();
  pushed_.pop_back();
  // With nested pushes the battle's sprites keep going to the screen below the first one, until
  // the last entry is gone.
  if (pushed_.empty()) SetBattleSpriteScreen(nullptr);
  if (!own || g_p_display_manager == nullptr) return;
  MoveSpritesDown(g_p_display_manager);
  g_p_display_manager->PopSpriteScreen();
}

void SceneDirectionScene::ClearPicture(int32_t picture) {
  // Only a surface of the picture's own is cleared. A part still drawn from its sheet is left
  // alone, since clearing there would wipe the sheet for its other users.
  if (Picture* p = PictureAt(picture); p != nullptr && p->surface != nullptr) p->surface->Clear();
}

// The gate for handles coming from outside: a negative, too large or released one gives null, and
// the callers then do nothing.
SceneDirectionScene::Picture* SceneDirectionScene::PictureAt(int32_t picture) {
  if (picture < 0 || static_cast<std::size_t>(picture) >= pictures_.size() || !pictures_[picture].shown) return nullptr;
  return &pictures_[picture];
}

IntSize SceneDirectionScene::PictureSize(int32_t picture) {
  const Picture* p = PictureAt(picture);
  return p != nullptr ? p->size : IntSize{};
}

void SceneDirectionScene::PlacePicture(int32_t picture, IntPoint at) {
  if (Picture* p = PictureAt(picture); p != nullptr) {
    p->at = at;
    SyncSprite(p);
  }
}

void SceneDirectionScene::SetPictureSource(int32_t picture, IntRect source) {
  if (Picture* p = PictureAt(picture); p != nullptr) {
    p->source = source;
    SyncSprite(p);
  }
}

void SceneDirectionScene::SetPictureVisible(int32_t picture, bool visible) {
  if (Picture* p = PictureAt(picture); p != nullptr) {
    p->visible = visible;
    SyncSprite(p);
  }
}

void SceneDirectionScene::SetPictureColour(int32_t picture, uint32_t colour) {
  if (Picture* p = PictureAt(picture); p != nullptr) {
    p->colour = colour;
    SyncSprite(p);
  }
}

void SceneDirectionScene::SetPictureZ(int32_t picture, int32_t z) {
  if (Picture* p = PictureAt(picture); p != nullptr) {
    p->z = z;
    SyncSprite(p);
  }
}

IntSize SceneDirectionScene::ScreenSize() { return scene_->view_size(); }

void SceneDirectionScene::PlayOfficerBattleVoice(int32_t officer_id, int32_t situation) {
  scene_->PlayOfficerVoice(officer_id, situation);
}

void SceneDirectionScene::PlayTacticVoice(const CUnitFormation* unit) {
  if (unit == nullptr || unit->m_officer == nullptr) return;
  ::PlayOfficerTacticVoice(GetTactics(unit->GetTacticId()), GetPerson(unit->m_officer->m_officer_id));
}

// Plays only while the leader's point is on the screen. The right and bottom edges are outside: at
// a width of 1280, x = 1279 sounds and x = 1280 does not.
void SceneDirectionScene::PlaySeAtLeader(const CUnitFormation* unit, int32_t id) {
  if (unit == nullptr) return;
  int32_t depth = 0;
  const MeshPoint p = FieldToScreenWithHeight(unit->LeaderPos(), &depth);
  const IntSize screen = ScreenSize();
  if (p.x < 0 || p.y < 0 || p.x >= screen.w || p.y >= screen.h) return;
  scene_->PlayPositionalSound(unit, id, unit->LeaderPos(), false);
}

void SceneDirectionScene::FadeOutBgm(int32_t ms) { ::FadeOutBgm(ms); }

void SceneDirectionScene::StopBgm() { ::StopBgm(); }

// Negative depth and bias become 0, as they would turn into huge values when made unsigned.
// effects_ only points at the effects and does not own them; the slot of an ended effect is
// reused, and -1 means none was started.
EffectHandle SceneDirectionScene::PlayEffect(int32_t kind, IntPoint at, int32_t depth, int32_t loop, int32_t bias) {
  CEffectAnime* e = PlayEffectAnime(kind, at, static_cast<uint32_t>(std::max(0, depth)), loop,
                                    static_cast<uint32_t>(std::max(0, bias)));
  if (e == nullptr) return -1;
  for (std::size_t i = 0; i < effects_.size(); ++i) {
    if (effects_[i] == nullptr || effects_[i]->m_active == 0) {
      effects_[i] = e;
      return static_cast<EffectHandle>(i);
    }
  }
  effects_.push_back(e);
  return static_cast<EffectHandle>(effects_.size() - 1);
}

bool SceneDirectionScene::EffectActive(EffectHandle effect) {
  return effect >= 0 && static_cast<std::size_t>(effect) < effects_.size() && effects_[effect] != nullptr &&
         effects_[effect]->m_active != 0;
}

void SceneDirectionScene::StopEffect(EffectHandle effect) {
  if (EffectActive(effect)) effects_[effect]->Stop();
}

void SceneDirectionScene::MoveEffect(EffectHandle effect, IntPoint at) {
  if (EffectActive(effect)) effects_[effect]->SetPos(at);
}

void SceneDirectionScene::TintEffect(EffectHandle effect, int32_t preset) {
  if (EffectActive(effect)) effects_[effect]->SetTintPreset(preset);
}

void SceneDirectionScene::ShowMessage(int32_t id) {
  MessageRequest request;
  PrepareMessageRequest(&request, id);
  ShowMessageAndWait(GetMessageText(&request), nullptr, 1, 0);
}

void SceneDirectionScene::BeginScreenDim() { ::BeginScreenDim(); }

void SceneDirectionScene::ShowAdvice(int32_t id, const std::string* name, int32_t face) {
  MessageRequest request;
  PrepareMessageRequest(&request, id);
  CPerson* advisor = GetPerson(kAdvisorPerson);
  // Argument 0 of the message is the given name or, without one, the advisor's own record.
  if (name != nullptr) {
    SetMessageStringArg(&request, 0, name->c_str());
  } else {
    BindMessageObjectArg(&request, 0, advisor);
  }
  TraceBattle("advice", id);
  // Faces beyond 36 have no portrait.
  ShowPersonMessageAndWait(advisor, GetMessageText(&request), 1, face < 37 ? face : -1, 0);
}

void SceneDirectionScene::EndScreenDim() { ::EndScreenDim(nullptr); }

void SceneDirectionScene::SetAdvisorPerson() { scene_->SetAdvisorPerson(); }

SenpouBannerQueue* SceneDirectionScene::Banners() { return &scene_->tactic_banners(); }

void SceneDirectionScene::SetPictureOpacity(int32_t picture, int32_t opacity) {
  if (Picture* p = PictureAt(picture); p != nullptr) {
    p->opacity = opacity;
    SyncSprite(p);
  }
}

void SceneDirectionScene::ReleasePicture(int32_t picture) {
  if (Picture* p = PictureAt(picture); p != nullptr) DropPicture(p);
}

void SceneDirectionScene::StopScreenEffects() {
  // Only the topmost screen is reached: while a cut-in's screen is up, the effects of the battle's
  // screen below keep running.
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  if (screen == nullptr) return;
  for (COrvexScreenEffect& e : screen->m_effects) e.Stop(0, false);
}

void SceneDirectionScene::PumpFrame() { CallFramePumpHook(); }

void SceneDirectionScene::EndUnitDrag() { scene_->hud().EndUnitDragWithoutDrop(); }
void SceneDirectionScene::CloseUnitFocus() { scene_->hud().CloseUnitFocus(); }
void SceneDirectionScene::ResetDragState() { scene_->hud().ResetDragState(); }
void SceneDirectionScene::ShowHud(bool show) { scene_->hud().ShowHud(show); }
void SceneDirectionScene::ShowCommandWindows() { scene_->hud().ShowCommandWindows(true); }
IntPoint SceneDirectionScene::HudAnchorPoint(int32_t id) { return scene_->hud().AdviceAnchorPoint(id); }
void SceneDirectionScene::ReleaseOpeningHold() {
  scene_->hud().SetOpeningHold(false);
  TraceBattle("ready");
}

void SceneDirectionScene::SetBgmSection(int32_t section) { scene_->SetBgmSection(section); }

}  // namespace battle
