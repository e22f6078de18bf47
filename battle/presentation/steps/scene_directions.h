// What the directions play with in the program: the battle scene's camera,
// map view, battle sounds and music, the topmost sprite screen's effects
// and the frame pump.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "battle/presentation/steps/direction_base.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"

class CEffectAnime;

namespace battle {

class BattleScene;

class SceneDirectionScene final : public DirectionScene {
 public:
  explicit SceneDirectionScene(BattleScene* scene) : scene_(scene) {}

  CBtlCamera& Camera() override;
  MeshPoint FieldToView(FieldPos at) override;
  MeshPoint FieldToScreenWithHeight(FieldPos at, int32_t* height) override;
  int32_t Zoom() override;
  void ToggleZoom() override;
  void PlayBattleSe(int32_t id) override;
  DirectionSound PlaySe(int32_t id) override;
  bool SoundPlaying(DirectionSound sound) override;
  int32_t ShowCentredPart(int32_t group, int32_t part, int32_t z) override;
  void SetPictureOpacity(int32_t picture, int32_t opacity) override;
  void ReleasePicture(int32_t picture) override;
  void StopScreenEffects() override;
  void PumpFrame() override;
  void EndUnitDrag() override;
  void CloseUnitFocus() override;
  void ResetDragState() override;
  void ShowHud(bool show) override;
  void ShowCommandWindows() override;
  IntPoint HudAnchorPoint(int32_t id) override;
  void ReleaseOpeningHold() override;
  void SetBgmSection(int32_t section) override;

  int32_t CreatePicture(const PictureSpec& spec) override;
  IntSize PictureSize(int32_t picture) override;
  void PlacePicture(int32_t picture, IntPoint at) override;
  void SetPictureSource(int32_t picture, IntRect source) override;
  void SetPictureVisible(int32_t picture, bool visible) override;
  void SetPictureColour(int32_t picture, uint32_t colour) override;
  void SetPictureZ(int32_t picture, int32_t z) override;
  IntSize ScreenSize() override;
  void PlayOfficerBattleVoice(int32_t officer_id, int32_t situation) override;
  void PlayTacticVoice(const CUnitFormation* unit) override;
  void PlaySeAtLeader(const CUnitFormation* unit, int32_t id) override;
  void FadeOutBgm(int32_t ms) override;
  void StopBgm() override;
  EffectHandle PlayEffect(int32_t kind, IntPoint at, int32_t depth, int32_t loop, int32_t bias) override;
  bool EffectActive(EffectHandle effect) override;
  void StopEffect(EffectHandle effect) override;
  void MoveEffect(EffectHandle effect, IntPoint at) override;
  void TintEffect(EffectHandle effect, int32_t preset) override;
  void ShowMessage(int32_t id) override;
  void BeginScreenDim() override;
  void ShowAdvice(int32_t id, const std::string* name, int32_t face) override;
  void EndScreenDim() override;
  void SetAdvisorPerson() override;
  SenpouBannerQueue* Banners() override;
  void ClearPicture(int32_t picture) override;
  void DrawPictureText(int32_t picture, IntRect rect, int32_t font_size, const std::string& text) override;
  void PaintShiftedPicture(int32_t picture, int32_t group, int32_t part, int32_t packed, int32_t shift) override;
  void DrawPictureStroke(int32_t picture, int32_t group, int32_t part, IntRect rect) override;
  void PushScreen() override;
  void PopScreen() override;

  SceneDirectionScene(const SceneDirectionScene&) = delete;
  SceneDirectionScene& operator=(const SceneDirectionScene&) = delete;
  ~SceneDirectionScene() override;

  // The pictures the directions show: what, where, which part of it, its z
  // key, opacity and colour. They are drawn with the battle's figures.
  struct Picture {
    PictureKind kind = PictureKind::kPart;
    int32_t group = -1;
    int32_t part = -1;
    int32_t z = 0;
    int32_t opacity = 0;
    bool shown = false;
    bool visible = false;
    IntSize size{};
    IntPoint at{};
    IntRect source{};
    uint32_t colour = 0xFF808080u;
    // Its sprite on the battle's sprite screen (null when no sheet or
    // surface could be had), the image group it holds a reference to, and
    // the surface of its own of a packed or blank picture.
    std::unique_ptr<COrvexSprite> sprite;
    int32_t held_group = -1;
    std::unique_ptr<COrvexSurface> surface;
    IntPoint sheet_origin{};
    // The packed picture a shifted paint blends over the part, read once.
    std::unique_ptr<COrvexSurface> overlay;
  };
  const std::vector<Picture>& pictures() const { return pictures_; }

 private:
  Picture* PictureAt(int32_t picture);
  // The picture's sprite made from its part, packed picture or surface of
  // its own and put on the topmost sprite screen, hidden.
  void MakeSprite(Picture* p, const PictureSpec& spec);
  // The sprite takes the picture's place, source, visibility, opacity,
  // colour and z key.
  void SyncSprite(Picture* p);
  void DropPicture(Picture* p);
  // The picture drawn from a surface of its own (a part's pixels copied
  // into it first); null when none could be had.
  COrvexSurface* OwnSurface(Picture* p);
  // The image part's sheet and place, its group held by the picture.
  COrvexSurface* HeldPart(Picture* p, int32_t group, int32_t part, IntRect* rect);
  BattleScene* scene_;
  std::vector<Picture> pictures_;
  std::vector<CEffectAnime*> effects_;
  // One entry per PushScreen: whether it pushed a sprite screen (the
  // display holds two at most), so that PopScreen pops only its own.
  std::vector<bool> pushed_;
};

}  // namespace battle
