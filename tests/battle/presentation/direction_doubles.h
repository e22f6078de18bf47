// Doubles of the direction tests: a recording scene the directions play
// with, the presentation slot reduced to its stage, a movie slot that
// records, and the fixture of a world on sample map 46 with a stage.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "battle/presentation/camera/battle_camera.h"
#include "battle/presentation/movies/battle_movies.h"
#include "battle/presentation/steps/direction_stage.h"
#include "tests/battle/support/unit_world.h"

namespace battle::test {

// The camera's picture is the field in map units.
class FlatSurroundings final : public CameraSurroundings {
 public:
  // No key is held, input is never blocked and the scroll speed is 0, so the camera gets no scroll
  // input from here and its centre moves only when a direction or a test moves it.
  bool KeyHeld(int) override { return false; }
  bool InputBlocked() override { return false; }
  int32_t ScrollSpeed() override { return 0; }
  bool LeaderOf(int32_t, FieldPos*) override { return false; }
  // The field point comes back unchanged and FieldUnder does the same the other way, so the two
  // are exact inverses and a camera centring picks up no projection rounding.
  MeshPoint Project(int32_t, FieldPos p) override { return {p.x, p.y}; }
  MeshPoint FieldUnder(int32_t, MeshPoint pixel) override { return pixel; }
  void SetListenerDistances(float, float, float, float) override {}
  void PlaceListener(const float[3], const float[3], const float[3]) override {}
};

// Records what the directions do; the view position of a field point is
// its map units times `scale`, its screen point the same.
class RecordingDirectionScene final : public DirectionScene {
 public:
  // The screen size has to agree with kW and kH of the step tests, since their expected positions
  // are worked out from those constants and not read back from the camera.
  RecordingDirectionScene() {
    camera.SetScreenSize(1280, 720);
    camera.CentreOn({1500, 1300});
  }
  CBtlCamera& Camera() override { return camera; }
  MeshPoint FieldToView(FieldPos at) override {
    // Field points carry 1024 steps to a map unit, so the shift by 10 drops the fraction: {300 <<
    // 10, 200 << 10} gives {300, 200}. The scroll is taken off after the scaling and so counts in
    // view units; a scroll of {40, 30} turns that point into {260, 170}.
    return {(at.x >> 10) * scale - scroll.x, (at.y >> 10) * scale - scroll.y};
  }
  MeshPoint FieldToScreenWithHeight(FieldPos at, int32_t* height) override {
    *height = 0;
    return FieldToView(at);
  }
  int32_t Zoom() override { return zoom; }
  void ToggleZoom() override {
    // Flips between 0 and 1, which works only as long as a test sets no other zoom value.
    zoom = 1 - zoom;
    ++zoom_toggles;
  }
  void PlayBattleSe(int32_t id) override { flat_sounds.push_back(id); }
  // The handle is the index of the sound in kept_sounds. sound_started grows in step with it, so
  // SoundPlaying can look up the start time by the same handle.
  DirectionSound PlaySe(int32_t id) override {
    kept_sounds.push_back(id);
    sound_started.push_back(now);
    return {static_cast<int32_t>(kept_sounds.size() - 1), id};
  }
  // Judged by the test's clock: with sound_ms at 2000 a sound still plays 1999 ms after its start
  // and is over at 2000. With the default of 0 it is over at once. The handle must come from
  // PlaySe of this scene.
  bool SoundPlaying(DirectionSound s) override { return now - sound_started[s.handle] < sound_ms; }
  int32_t ShowCentredPart(int32_t group, int32_t part, int32_t z) override {
    // Tested here as well as in CreatePicture, so that a refused part leaves no entry in `shown`.
    if (refuse_pictures) return -1;
    shown.push_back({group, part, z});
    PictureSpec spec;
    spec.group = group;
    spec.id = part;
    spec.z = z;
    // Goes through CreatePicture so that a centred part shares the handles, the size table and the
    // liveness count of all other pictures.
    return CreatePicture(spec);
  }
  void SetPictureOpacity(int32_t picture, int32_t value) override {
    // A failed ASSERT returns from this void method, so a released or invalid handle fails the
    // test without indexing the vector.
    ASSERT_TRUE(Alive(picture));
    pictures[picture].opacity = value;
    // Keeps the last opacity set on whichever picture, and outlives that picture's release.
    opacity = value;
  }
  void ReleasePicture(int32_t picture) override {
    ASSERT_TRUE(Alive(picture)) << "released twice";
    // The record is marked and not erased: handles are indices, so erasing would shift later ones.
    // It also lets a test read the strokes and texts of a picture already given back.
    pictures[picture].alive = false;
    picture_alive = false;
    // Recounted over all records, so the flag drops to false only when the last living picture is
    // released.
    for (const Picture& p : pictures) picture_alive = picture_alive || p.alive;
  }
  void StopScreenEffects() override { ++effect_stops; }
  void PumpFrame() override { ++frames_pumped; }
  void SetBgmSection(int32_t section) override { sections.push_back(section); }

  int32_t CreatePicture(const PictureSpec& spec) override {
    if (refuse_pictures) return -1;
    Picture p;
    p.spec = spec;
    p.size = SizeOf(spec);
    // The source starts as the whole picture; a direction that shows a strip of it has to narrow
    // the rectangle through SetPictureSource.
    p.source = {0, 0, p.size.w, p.size.h};
    p.z = spec.z;
    pictures.push_back(p);
    picture_alive = true;
    return static_cast<int32_t>(pictures.size() - 1);
  }
  IntSize PictureSize(int32_t picture) override { return Alive(picture) ? pictures[picture].size : IntSize{}; }
  void PlacePicture(int32_t picture, IntPoint at) override {
    ASSERT_TRUE(Alive(picture));
    pictures[picture].at = at;
  }
  void SetPictureSource(int32_t picture, IntRect source) override {
    ASSERT_TRUE(Alive(picture));
    pictures[picture].source = source;
  }
  void SetPictureVisible(int32_t picture, bool visible) override {
    ASSERT_TRUE(Alive(picture));
    pictures[picture].visible = visible;
  }
  void SetPictureColour(int32_t picture, uint32_t colour) override {
    ASSERT_TRUE(Alive(picture));
    pictures[picture].colour = colour;
  }
  // This call and the drawing calls below index the record directly, so they need a handle that
  // CreatePicture returned, never the -1 of a refusal.
  void SetPictureZ(int32_t picture, int32_t z) override { pictures[picture].z = z; }
  void DrawPictureText(int32_t picture, IntRect, int32_t, const std::string& text) override {
    pictures[picture].texts.push_back(text);
  }
  void PaintShiftedPicture(int32_t picture, int32_t, int32_t, int32_t, int32_t shift) override {
    pictures[picture].shift = shift;
  }
  void DrawPictureStroke(int32_t picture, int32_t, int32_t part, IntRect) override {
    pictures[picture].strokes.push_back(part);
  }
  // Empties the strokes and leaves texts and shift alone, so `strokes` holds what was drawn since
  // the last clear.
  void ClearPicture(int32_t picture) override { pictures[picture].strokes.clear(); }
  // A balance and not a total: 1 while one pushed screen is up, back to 0 once each push has its
  // pop.
  void PushScreen() override { ++screens; }
  void PopScreen() override { --screens; }
  void PlayOfficerBattleVoice(int32_t officer, int32_t situation) override { voices.push_back({officer, situation}); }
  void PlayTacticVoice(const CUnitFormation*) override { ++tactic_voices; }
  void PlaySeAtLeader(const CUnitFormation*, int32_t id) override { leader_sounds.push_back(id); }
  void FadeOutBgm(int32_t ms) override { fades.push_back(ms); }
  void StopBgm() override { ++music_stops; }
  EffectHandle PlayEffect(int32_t kind, IntPoint at, int32_t, int32_t loop, int32_t) override {
    if (refuse_effects) return -1;
    // The -1 is the tint of an effect TintEffect was not called for, distinct from the presets 0
    // and 1 that the rout test expects.
    effects.push_back({kind, at, loop, true, -1});
    return static_cast<EffectHandle>(effects.size() - 1);
  }
  bool EffectActive(EffectHandle e) override { return effects[e].active; }
  // The record stays at its index, so the handle remains valid and a test can still check where a
  // stopped effect stood.
  void StopEffect(EffectHandle e) override { effects[e].active = false; }
  void MoveEffect(EffectHandle e, IntPoint at) override { effects[e].at = at; }
  void TintEffect(EffectHandle e, int32_t preset) override { effects[e].tint = preset; }
  void KeepPanelVisible(const CUnitFormation*) override { ++panels_kept; }
  void PlayUnitEffect(const CUnitFormation*) override { ++unit_effects; }
  void ShowMessage(int32_t id) override { messages.push_back(id); }
  void BeginScreenDim() override { ++dims; }
  void ShowAdvice(int32_t id, const std::string* name, int32_t face) override {
    // Checks the order of calls: advice has to come between BeginScreenDim and EndScreenDim, with
    // exactly one dim open.
    EXPECT_EQ(1, dims) << "shown on the dimmed screen";
    // A null name is recorded as "(bound)", so a test can tell it from an empty name that was
    // really passed.
    advices.push_back({id, name != nullptr ? *name : std::string("(bound)"), face});
  }
  void EndScreenDim() override { --dims; }
  void SetAdvisorPerson() override { ++advisor_sets; }
  void ShowCommandWindows() override {
    ++command_windows_shown;
    hud_calls.push_back("command windows");
  }
  void EndUnitDrag() override { hud_calls.push_back("end drag"); }
  void CloseUnitFocus() override { hud_calls.push_back("close focus"); }
  void ResetDragState() override { hud_calls.push_back("reset drag"); }
  void ShowHud(bool show) override { hud_calls.push_back(show ? "show hud" : "hide hud"); }
  void ReleaseOpeningHold() override { hud_calls.push_back("release hold"); }
  IntPoint HudAnchorPoint(int32_t id) override {
    const auto it = anchors.find(id);
    // {-1, -1} stands for a window that is not open, and the directions are expected to leave out
    // the arrow for it.
    return it != anchors.end() ? it->second : IntPoint{-1, -1};
  }
  SenpouBannerQueue* Banners() override { return banners; }

  // The sample's picture sizes.
  static IntSize SizeOf(const PictureSpec& spec) {
    // These two kinds have no fixed size of their own and take the one the caller asked for.
    if (spec.kind == PictureKind::kBlank || spec.kind == PictureKind::kPortrait) return spec.size;
    if (spec.kind == PictureKind::kPacked) return {spec.id == 445 ? 1500 : 1280, 448};
    // The expected coordinates rest on these sizes: a 640 by 160 title centred on 1280 by 720
    // stands at (320, 280). Changing an entry moves the values the timeline rows expect.
    static const std::map<int32_t, IntSize> parts = {{1906, {640, 160}},  {1907, {640, 160}}, {1897, {640, 160}},
                                                     {2285, {640, 160}},  {1908, {320, 128}}, {1909, {320, 128}},
                                                     {1910, {1280, 448}}, {1872, {560, 280}}, {2132, {640, 120}},
                                                     {2286, {380, 74}},   {2287, {380, 74}}};
    if (spec.id >= 1911 && spec.id <= 1917) return {800, 120};
    const auto it = parts.find(spec.id);
    return it != parts.end() ? it->second : IntSize{100, 100};
  }
  bool Alive(int32_t picture) const {
    // The range is tested before the index is used, so -1 and handles past the end simply count as
    // not alive.
    return picture >= 0 && static_cast<std::size_t>(picture) < pictures.size() && pictures[picture].alive;
  }

  // Stateless, shared: a double copied over another keeps a valid camera.
  static FlatSurroundings& Around() {
    static FlatSurroundings around;
    return around;
  }
  CBtlCamera camera{&Around()};
  int32_t scale = 1;
  MeshPoint scroll{};
  int32_t zoom = 0;
  int zoom_toggles = 0;
  // The HUD calls in order.
  std::vector<std::string> hud_calls;
  // Time in ms, moved by the tests before each update. Only the sounds are measured against it.
  int64_t now = 0;
  int64_t sound_ms = 0;
  std::vector<int32_t> flat_sounds;
  std::vector<int32_t> kept_sounds;
  std::vector<int64_t> sound_started;
  struct Shown {
    int32_t group, part, z;
  };
  std::vector<Shown> shown;
  struct Picture {
    PictureSpec spec;
    IntSize size;
    IntRect source;
    IntPoint at;
    int32_t z = 0;
    // -1 until SetPictureOpacity is called, so a picture never faded differs from one faded to 0.
    int32_t opacity = -1;
    uint32_t colour = 0;
    bool visible = false;
    bool alive = true;
    int32_t shift = -1;
    std::vector<std::string> texts;
    std::vector<int32_t> strokes;
  };
  std::vector<Picture> pictures;
  struct Effect {
    int32_t kind;
    IntPoint at;
    int32_t loop;
    bool active;
    int32_t tint;
  };
  std::vector<Effect> effects;
  // Where the HUD windows' anchors stand (an id not here has none).
  std::map<int32_t, IntPoint> anchors;
  struct Voice {
    int32_t officer, situation;
    // Lets EXPECT_EQ compare whole vectors of voices, order included.
    bool operator==(const Voice&) const = default;
  };
  std::vector<Voice> voices;
  struct Advice {
    int32_t id;
    std::string name;
    int32_t face;
  };
  std::vector<Advice> advices;
  std::vector<int32_t> messages;
  std::vector<int32_t> leader_sounds;
  std::vector<int32_t> fades;
  bool refuse_pictures = false;
  bool refuse_effects = false;
  bool picture_alive = false;
  int32_t opacity = -1;
  int effect_stops = 0;
  int frames_pumped = 0;
  int screens = 0;
  int tactic_voices = 0;
  int music_stops = 0;
  int panels_kept = 0;
  int unit_effects = 0;
  int dims = 0;
  int advisor_sets = 0;
  int command_windows_shown = 0;
  SenpouBannerQueue* banners = nullptr;
  std::vector<int32_t> sections;
};

// The presentation slot of the program's scene, reduced to its stage.
class StageHooks final : public NullBattleHooks {
 public:
  // The four overrides hand the sequencer's calls straight to the stage, so the stage has to be
  // open on a scene before a direction is requested.
  void DirectionStarted(int32_t kind, const int32_t* values, int silent) override { stage.Start(kind, values, silent); }
  void SkipDirection(const BtlDirectionRequest&) override { stage.Skip(); }
  int UpdateDirection(int32_t elapsed_ms) override { return stage.Update(elapsed_ms); }
  void DirectionFinished(int shown) override { stage.Finished(shown); }
  DirectionStage stage;
};

// Records the movie calls; "plays" by moving the world's clock.
class RecordingMovies final : public BattleMovies {
 public:
  struct Call {
    int32_t plan;
    std::string name;
    int32_t gate_flag, not_online, mode_flag;
    MovieBattle battle;
  };
  int RunPlanMovie(int32_t plan, const char* name, int32_t gate_flag, int32_t not_online, int32_t mode_flag,
                   const MovieBattle& battle) override {
    calls.push_back({plan, name != nullptr ? name : "", gate_flag, not_online, mode_flag, battle});
    // The callback runs inside the call, after the call is recorded; a battle that sets none is
    // accepted too.
    if (battle.clear_wait_start) battle.clear_wait_start();
    return 1;
  }
  int RunGateMovie(int32_t player_gate, int32_t not_online, const MovieBattle& battle) override {
    // A gate movie shares the record of the plan movies: plan is -1, the name is empty and
    // gate_flag holds player_gate.
    calls.push_back({-1, "", player_gate, not_online, 0, battle});
    return 1;
  }
  std::vector<Call> calls;
};

// Puts a stage with the recording scene into the world's presentation slot, so a request to the
// sequencer runs the real directions and ends up as records in scene_. Tests drive it with Step or
// RunToIdle, or call the stage directly.
class BattlePresentationDirections : public UnitWorld {
 protected:
  void SetUp() override {
    UnitWorld::SetUp();
    // Comes after UnitWorld::SetUp, since the links belong to the world made there.
    world_->links().presentation = &hooks_;
    hooks_.stage.Open(&scene_);
  }
  void TearDown() override {
    // The stage is closed while the world and the scene still exist.
    hooks_.stage.Close();
    // Takes back a movie slot a test may have installed, so that no pointer to a test's local
    // object reaches the next test.
    SetBattleMovies(nullptr);
    UnitWorld::TearDown();
  }
  DirectionManager& D() { return world_->directions(); }
  // One simulation step: the camera moves first (as at the frame's start).
  void Step(int32_t ms) {
    scene_.camera.Update(static_cast<uint32_t>(ms));
    // Moved before the Tick, so a sound's age already includes this step when the direction asks
    // whether it still plays.
    scene_.now += ms;
    D().Tick(ms);
  }
  // Steps of `ms` until the sequencer is idle; the number of steps.
  int RunToIdle(int32_t ms, int limit = 1000) {
    int n = 0;
    // The limit ends the loop for directions that do not finish by themselves, such as the
    // victory. Steps made before the call are not in the count.
    while (D().busy() && n < limit) {
      Step(ms);
      ++n;
    }
    return n;
  }

  // Declared before hooks_ and so destroyed after it, as the stage in hooks_ points here.
  // Assigning a fresh scene keeps the address, so that pointer stays good when a test resets its
  // records.
  RecordingDirectionScene scene_;
  StageHooks hooks_;
};

}  // namespace battle::test
