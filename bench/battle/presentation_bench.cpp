// The battle presentation's rows: the fog of war's drawing at two display
// sizes with the portable and the SSE2 kernel beside a Google Highway
// version of the portable arithmetic (anchor), and the fog's coordinate
// refresh, whole and after a 16-pixel scroll. The battle's busy frame (the
// sample siege on map 46 at step 400, 1920 x 1080) beside the images'
// busy frame, the units' presentation pass of that battle, a map's
// pictures loaded, and the duel screen over that battle beside the same
// busy frame, over the sample tree of the build tree. The battle's frames
// stand beside a second anchor too, `anchor:screen-copy`: one copy of a
// whole 1920 x 1080 back buffer, the floor of any frame.
#include <benchmark/benchmark.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifdef ORVEX_HAVE_BOX2D
#include <box2d/b2_dynamic_tree.h>
#endif

#include "battle/presentation/fog/fog_kernels.h"
#include "battle/presentation/fog/fog_of_war.h"
// ---- The battle rows' includes.
#include <chrono>

#include "bench/battle/battle_frame.h"
#include "bench/battle/input_scene.h"
#include "bench/graphics/busy_frame.h"
#include "battle/presentation/input/scene_input.h"
#include "graphics/view/view_event.h"
#include "platform/window_state.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/sse2.h"
#include "battle/headless/duel_sample.h"
#include "data/gamedata/adjust_param.h"
#include "battle/presentation/duel/duel_screen.h"
#include "bench/battle/modal_screens.h"
#include "battle/presentation/hud/hud_coordination.h"
#include "battle/presentation/hud/minimap_window.h"
#include "battle/units/setup_officer.h"

#include <tuple>
#ifdef ORVEX_HAVE_PIXMAN
#include <pixman.h>
#endif
// ---- end of the battle rows' includes.

namespace {

using namespace battle;
namespace hn = hwy::HWY_NAMESPACE;

FieldPos Map(int32_t x, int32_t y) { return {x << 10, y << 10}; }

// A busy fog frame: the ring over a 3072 x 2688 picture of quarter map
// units, 32 unit circles and 2 headquarters, and a tactic shape.
struct FogScene {
  FogScene(int32_t w, int32_t h) : width(w), height(h), surface(3072u * 2688u) {
    for (int32_t y = 0; y < 2688; ++y)
      for (int32_t x = 0; x < 3072; ++x)
        surface[static_cast<size_t>(y) * 3072 + x] =
            static_cast<uint32_t>(x * 4) | (static_cast<uint32_t>(y * 4) << 16);
    fog.OpenFogOfWar(w, h);
    fog.SetZoom(0);
    std::mt19937 rng(56);
    in.view_sides = 1;
    in.commander_code = 0;
    in.headquarters_sight = 600;
    for (int i = 0; i < 32; ++i) {
      FogUnitView& u = in.units[i];
      u.in_use = true;
      u.top_order = 1;
      u.leader = Map(1200 + static_cast<int32_t>(rng() % 4000), 1200 + static_cast<int32_t>(rng() % 3000));
      u.sight_range = 300 + static_cast<int32_t>(rng() % 400);
      u.alpha = 255;
      u.heading = {23170, 23170};
      u.has_tactic = true;
      u.range[0] = 600;
      u.range[1] = 400;
      u.range[2] = 200;
    }
    in.headquarters[0] = {true, 0, Map(3000, 3000)};
    in.headquarters[1] = {true, 0, Map(5000, 4000)};
    in.selected = 0;
    fog.UpdateFogOfWar({-1000, -1000}, {3072, 2688, surface.data()}, in);
    pitch = static_cast<size_t>((w + 3) & ~3);
    pixels.assign(pitch * static_cast<size_t>(h), 0xFF808080u);
  }
  int32_t width, height;
  std::vector<uint32_t> surface;
  COrvexViewSprite fog;
  FogInputs in;
  size_t pitch = 0;
  std::vector<uint32_t> pixels;
};

// The anchor: the portable arithmetic with Highway vectors, the four
// circles of a group in one vector (the ramp divided in single precision)
// and the blends on the four pixels of a block row.
int32_t HighwayAlpha(const FogDraw& d, int32_t x, int32_t y) {
  const hn::FixedTag<int32_t, 4> di;
  const hn::FixedTag<float, 4> df;
  auto o = hn::Set(di, 128);
  const int groups = (d.circle_count + 3) / 4;
  for (int g = 0; g < groups; ++g) {
    const FogCircleGroup& c = d.circles[g];
    const auto centre = hn::BitCast(di, hn::LoadU(hn::FixedTag<uint32_t, 4>(), c.centre));
    const auto cx = hn::ShiftRight<16>(hn::ShiftLeft<16>(centre));
    const auto cy = hn::ShiftRight<16>(centre);
    const auto dx = hn::Sub(hn::Set(di, x), cx), dy = hn::Sub(hn::Set(di, y), cy);
    const auto s = hn::Add(hn::Mul(dx, dx), hn::Mul(dy, dy));
    const auto inner = hn::LoadU(di, c.inner), outer = hn::LoadU(di, c.outer);
    const auto span = hn::Max(hn::Sub(outer, inner), hn::Set(di, 1));
    const auto ramp = hn::ConvertTo(
        di, hn::Div(hn::ConvertTo(df, hn::Mul(hn::Sub(s, inner), hn::Set(di, 128))), hn::ConvertTo(df, span)));
    auto a = hn::IfThenElse(hn::Lt(s, inner), hn::Zero(di), hn::IfThenElse(hn::Lt(s, outer), ramp, hn::Set(di, 128)));
    o = hn::Min(o, a);
  }
  return hn::GetLane(hn::MinOfLanes(di, o));
}

void HighwayDraw(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows) {
  const hn::FixedTag<uint8_t, 16> d8;
  const hn::FixedTag<uint16_t, 8> d16;
  const auto fog16 =
      hn::PromoteTo(d16, hn::LowerHalf(hn::BitCast(d8, hn::Set(hn::FixedTag<uint32_t, 4>(), d.fog_colour))));
  const auto tint16 =
      hn::PromoteTo(d16, hn::LowerHalf(hn::BitCast(d8, hn::Set(hn::FixedTag<uint32_t, 4>(), d.tint_colour))));
  auto blend = [&](auto p8, auto k16, int32_t a) {
    const auto keep = hn::Set(d16, static_cast<uint16_t>(256 - a)), add = hn::Set(d16, static_cast<uint16_t>(a + 1));
    const auto kadd = hn::Mul(k16, add);
    const auto lo = hn::ShiftRight<8>(hn::Add(hn::Mul(hn::PromoteTo(d16, hn::LowerHalf(p8)), keep), kadd));
    const auto hi = hn::ShiftRight<8>(
        hn::Add(hn::Mul(hn::PromoteTo(d16, hn::UpperHalf(hn::FixedTag<uint8_t, 8>(), p8)), keep), kadd));
    const hn::FixedTag<uint8_t, 8> half8;
    const hn::FixedTag<int16_t, 8> s16;
    return hn::Combine(d8, hn::DemoteTo(half8, hn::BitCast(s16, hi)), hn::DemoteTo(half8, hn::BitCast(s16, lo)));
  };
  const int32_t height = std::min(d.height, rows), width = (d.width + 3) & ~3;
  for (int32_t py = 0; py < height; py += 4)
    for (int32_t px = 0; px < width; px += 4) {
      const uint32_t e = d.ring[FogRingIndex(d.view_x + px, d.view_y + py)];
      const int32_t x = static_cast<int32_t>(e & 0xFFFF), y = static_cast<int32_t>(e >> 16);
      const int32_t alpha = HighwayAlpha(d, x, y);
      const int32_t beta = FogBlockLevels(d, x, y).beta;
      if (alpha == 0 && beta == 0) continue;
      for (int32_t r = py; r < std::min(py + 4, height); ++r) {
        auto* row = reinterpret_cast<uint8_t*>(pixels + static_cast<size_t>(r) * pitch + static_cast<size_t>(px));
        hn::StoreU(blend(blend(hn::LoadU(d8, row), fog16, alpha), tint16, beta), d8, row);
      }
    }
}

template <int W, int H>
void FogDrawRow(benchmark::State& state, void (*kernel)(const FogDraw&, uint32_t*, size_t, int32_t)) {
  FogScene scene(W, H);
  for (auto _ : state) {
    kernel(scene.fog.draw(), scene.pixels.data(), scene.pitch, H);
    benchmark::DoNotOptimize(scene.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}

// The ceiling: the bytes a kernel reads and writes when it darkens every
// block, copied once from a second buffer of the same size.
template <int W, int H>
void FogDrawMemcpy(benchmark::State& state) {
  const size_t pitch = static_cast<size_t>((W + 3) & ~3);
  std::vector<uint32_t> from(pitch * H, 0xFF808080u), to(pitch * H, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}

void FogCoordinatesFull(benchmark::State& state) {
  FogScene scene(1920, 1080);
  const FogSurface map{3072, 2688, scene.surface.data()};
  for (auto _ : state) {
    scene.fog.SetZoom(1);
    scene.fog.SetZoom(0);
    scene.fog.RefreshFogCoordinates({1000, 1000}, map);
  }
}

void FogCoordinatesScroll16(benchmark::State& state) {
  FogScene scene(1920, 1080);
  const FogSurface map{3072, 2688, scene.surface.data()};
  int32_t x = 1000;
  for (auto _ : state) {
    x = x == 1000 ? 1016 : 1000;
    scene.fog.UpdateFogOfWar({-x, -1000}, map, scene.in);
  }
}

// ---- The battle rows.

using battle_bench::AtSiegeStep400;
using battle_bench::BusyBattleFrame;

void SkipOnError(benchmark::State& state, const std::string& error) {
  if (!error.empty()) state.SkipWithError(error.c_str());
}

// The busy frame (bench/battle/battle_frame.h): the scene's work, then the
// drawing and the present, each timed.
void BattleFrame(benchmark::State& state) {
  DetectSse2();
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                BusyBattleFrame frame(world, scene);
                using Clock = std::chrono::steady_clock;
                double scene_s = 0, draw_s = 0;
                for (auto _ : state) {
                  const auto t0 = Clock::now();
                  frame.SceneWork();
                  const auto t1 = Clock::now();
                  BusyBattleFrame::DrawAndPresent();
                  const auto t2 = Clock::now();
                  scene_s += std::chrono::duration<double>(t1 - t0).count();
                  draw_s += std::chrono::duration<double>(t2 - t1).count();
                }
                const double n = static_cast<double>(state.iterations());
                state.counters["ms_scene"] = 1e3 * scene_s / n;
                state.counters["ms_draw_and_present"] = 1e3 * draw_s / n;
                state.counters["units"] = static_cast<double>(battle_bench::UnitsInUse(world).size());
                state.counters["projectiles"] = static_cast<double>(scene.missiles().ActiveCount(0));
                state.counters["circles"] = static_cast<double>(scene.fog().circle_count());
                state.counters["zoom"] = static_cast<double>(scene.map_view().zoom());
                state.counters["sse2"] = g_sse2Flag == kSse2FlagSet ? 1 : 0;
              }));
}

// The anchor: the images' busy frame (300 blended sprites, an effect, the
// present at 1920 x 1080) in the same binary.
void BattleFrameBusyAnchor(benchmark::State& state) {
  DetectSse2();
  const graphics_bench::BusyFrame frame;
  for (auto _ : state) {
    DrawScreenSprites(frame.screen());
    frame.manager()->Present(platform::WindowHandle::kNone);
  }
  SetDisplayModeEnumeratorForTesting(nullptr);
}

// A frame's floor: one copy of a whole 1920 x 1080 back buffer into
// another, as the present makes of every frame; no drawing at all.
void ScreenCopyAnchor(benchmark::State& state) {
  const size_t pixels = static_cast<size_t>(battle_bench::kFrameW) * battle_bench::kFrameH;
  std::vector<uint32_t> back(pixels, 0xFF406080u), shown(pixels);
  for (auto _ : state) {
    std::memcpy(shown.data(), back.data(), pixels * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
}

// The units' presentation pass of the siege at step 400 (fades, panels
// aimed, placed and overlapping, blinks, their sprites).
void UnitPresentationRow(benchmark::State& state) {
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                for (auto _ : state) scene.PresentUnits();
                state.counters["units"] = static_cast<double>(battle_bench::UnitsInUse(world).size());
              }));
}

// Map 46's pictures read and made (colour at both zooms, depth, fog) from
// the sample tree's archives, and let go.
void MapLoadPictures(benchmark::State& state) {
  SkipOnError(state, battle_bench::WithSampleRuntime([&](battle_tools::InstallSession&) {
                HeadlessArena arena(std::size_t{160} << 20);
                MapPictures pictures;
                for (auto _ : state) {
                  if (pictures.Load(46, arena.allocator()) == 0) {
                    state.SkipWithError("map 46 has no pictures");
                    return;
                  }
                  pictures.Release();
                }
              }));
}

// ---- end of the battle rows.

// ---- The input rows: the siege at step 400 with one of the player's units
// selected (its route's markers in flight), a drag under way over the
// view's upper left and the pause marker on.

using battle_bench::InputScene;

// The busy frame with the input's work in it, then the drawing and the
// present; the input's share is the counter ms_input.
void InputFrame(benchmark::State& state) {
  DetectSse2();
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                InputScene in(world, scene);
                BusyBattleFrame frame(world, scene);
                using Clock = std::chrono::steady_clock;
                double input_s = 0;
                size_t i = 0;
                for (auto _ : state) {
                  const auto t0 = Clock::now();
                  in.InputWork(i++, 16);
                  input_s += std::chrono::duration<double>(Clock::now() - t0).count();
                  frame.SceneWork();
                  BusyBattleFrame::DrawAndPresent();
                }
                state.counters["ms_input"] = 1e3 * input_s / static_cast<double>(state.iterations());
                state.counters["selected"] = in.selected;
                state.counters["markers"] = static_cast<double>(scene.missiles().ActiveCount(1));
                if (const CUnitFormation* u = world.units().GetUnit(in.selected); u != nullptr)
                  state.counters["route_steps"] = static_cast<double>(RouteArrowsFrom(u->m_route.m_current).size());
                state.counters["units"] = static_cast<double>(battle_bench::UnitsInUse(world).size());
              }));
}

// The rectangles the hit tests cover: each unit's leader figure (32 x 48
// over its feet) and its overhead panel (106 x 40 above).
std::vector<IntRect> HitRects(const std::vector<IntPoint>& leaders) {
  std::vector<IntRect> out;
  for (const IntPoint& p : leaders) {
    out.push_back({p.x - 16, p.y - 48, 32, 48});
    out.push_back({p.x - kPanelWidth / 2, p.y - 120, kPanelWidth, 40});
  }
  return out;
}

// FocusAt and the hover (the field objects' too) at a leader a frame.
void FocusHover(benchmark::State& state) {
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                InputScene in(world, scene);
                size_t i = 0;
                for (auto _ : state) {
                  in.input.pointer().UpdatePointerHover(in.leaders[i++ % in.leaders.size()]);
                  in.input.UpdateCursorAndHover();
                }
                state.counters["units"] = static_cast<double>(in.leaders.size());
              }));
}

// A rectangle over the whole view.
void DragSelect(benchmark::State& state) {
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                InputScene in(world, scene);
                in.input.pointer_state().press_point = {0, 0};
                for (auto _ : state)
                  in.input.pointer().DragSelect({battle_bench::kFrameW - 1, battle_bench::kFrameH - 1}, 1);
                state.counters["units"] = static_cast<double>(in.leaders.size());
              }));
}

#ifdef ORVEX_HAVE_BOX2D
// The anchors: Box2D's dynamic AABB tree over the same rectangles, built
// each time (as the units move every frame), then a point query at a
// leader (FocusHover) or one query over the whole view (DragSelect).
b2AABB Box(const IntRect& r) {
  b2AABB b;
  b.lowerBound = b2Vec2(static_cast<float>(r.x), static_cast<float>(r.y));
  b.upperBound = b2Vec2(static_cast<float>(r.x + r.w), static_cast<float>(r.y + r.h));
  return b;
}

void TreeQueries(benchmark::State& state, bool whole_view) {
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                InputScene in(world, scene);
                const std::vector<IntRect> rects = HitRects(in.leaders);
                struct Counter {
                  int64_t n = 0;
                  bool QueryCallback(int32) {
                    ++n;
                    return true;
                  }
                } counter;
                size_t i = 0;
                for (auto _ : state) {
                  b2DynamicTree tree;
                  for (const IntRect& r : rects) tree.CreateProxy(Box(r), nullptr);
                  const IntPoint p = in.leaders[i++ % in.leaders.size()];
                  tree.Query(&counter, Box(whole_view ? IntRect{0, 0, battle_bench::kFrameW, battle_bench::kFrameH}
                                                      : IntRect{p.x, p.y, 1, 1}));
                }
                benchmark::DoNotOptimize(counter.n);
                state.counters["rects"] = static_cast<double>(rects.size());
              }));
}
#endif

// ---- end of the input rows.

// ---- The duel rows: the duel screen at its show of hands over the siege
// at step 400 (five cards a side, a special each, the hit-point and time
// gauges), drawn and presented whole.

// The duel reads its cards and tuning from the sample tree's game data.
bool SampleHoldsDuelData(benchmark::State& state) {
  if (GetAdjustParamValue(236) != 0 && GetAdjustParamValue(247) != 0) return true;
  state.SkipWithError("the sample's game data holds no duel tuning values (an old sample tree?)");
  return false;
}

void DuelFrame(benchmark::State& state) {
  DetectSse2();
  SkipOnError(state, AtSiegeStep400([&](BattleWorld&, BattleScene& scene) {
                const std::string error = battle_bench::WithDuelAtShowHands(scene, [&] {
                  for (auto _ : state) BusyBattleFrame::DrawAndPresent();
                });
                if (!error.empty()) state.SkipWithError(error.c_str());
              }));
}

// The rules alone: a bout's plays chosen for both sides, resolved and
// ended (cards spent and drawn, hands sorted), the duel dealt again after
// five bouts; units absent, so the draws use the strengths 0.
void DuelBout(benchmark::State& state) {
  SkipOnError(state, battle_bench::WithSampleRuntime([&](battle_tools::InstallSession&) {
                if (!SampleHoldsDuelData(state)) return;
                DuelState s;
                int64_t hp = 0;
                for (auto _ : state) {
                  if (s.m_bout == 0 || s.m_bout >= kDuelBouts) {
                    s = DuelState{};
                    s.m_other_side = 1;
                    s.m_hp[0] = s.m_hp[1] = kDuelStartHitPoints;
                    for (int side = 0; side < 2; ++side) {
                      for (int i = 0; i < kDuelHandMax; ++i) DrawDuelCard(&s, side);
                      SortDuelHand(s.m_hand[side], s.m_hand_count[side]);
                    }
                  }
                  const int bout = s.m_bout;
                  s.m_plays[bout][0] = ChooseDuelPlay(s, 0);
                  s.m_plays[bout][1] = ChooseDuelPlay(s, 1);
                  int32_t change_local = 0, change_other = 0;
                  ResolveDuelBout(&s, s.m_plays[bout][0], s.m_plays[bout][1], &change_local, &change_other);
                  EndDuelBout(&s);
                  hp += s.m_hp[0];
                }
                benchmark::DoNotOptimize(hp);
              }));
}

// ---- end of the duel rows.

// ---- The cut-in rows: the opening at 950 ms and the capture at 1500 ms
// over the siege at step 400 (bench/battle/battle_frame.h), held there:
// the scene's work, the direction's update at its moment, the drawing and
// the present, with the portable or the SSE2 kernels.
void CutInFrame(benchmark::State& state, int32_t kind, uint32_t at_ms, int sse2) {
  DetectSse2();
  if (sse2 != 0 && g_sse2Flag != kSse2FlagSet) {
    state.SkipWithError("no SSE2");
    return;
  }
  ScopedSse2Flag flag(sse2 != 0 ? kSse2FlagSet : 0);
  SkipOnError(state, battle_bench::AtSiegeDirection(kind, at_ms, [&](BattleWorld& world, BattleScene& scene) {
                BusyBattleFrame frame(world, scene);
                using Clock = std::chrono::steady_clock;
                double scene_s = 0, draw_s = 0;
                for (auto _ : state) {
                  const auto t0 = Clock::now();
                  frame.SceneWork();
                  world.directions().Tick(0);
                  const auto t1 = Clock::now();
                  BusyBattleFrame::DrawAndPresent();
                  const auto t2 = Clock::now();
                  scene_s += std::chrono::duration<double>(t1 - t0).count();
                  draw_s += std::chrono::duration<double>(t2 - t1).count();
                }
                const double n = static_cast<double>(state.iterations());
                state.counters["ms_scene_and_direction"] = 1e3 * scene_s / n;
                state.counters["ms_draw_and_present"] = 1e3 * draw_s / n;
                state.counters["sprites"] = static_cast<double>(battle_bench::TopmostScreenSprites().size());
              }));
}

#ifdef ORVEX_HAVE_PIXMAN
// The anchor: pixman OVER with a solid mask at each sprite's opacity for
// the same blits as the direction's frame (each sprite's size, a picture
// of that size), over the frozen battle frame copied in first; throughput
// only (pixman is premultiplied, unscaled here).
// The blits of `sprites` composed by pixman, the loop of the anchors below.
void PixmanBlits(benchmark::State& state, const std::vector<battle_bench::DrawnSprite>& sprites) {
  if (sprites.empty()) return;
  constexpr int kW = battle_bench::kFrameW, kH = battle_bench::kFrameH;
  std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH), background(frame.size(), 0xFF406080u);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, frame.data(), kW * 4);
  pixman_image_t* back = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, background.data(), kW * 4);
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<pixman_image_t*> pictures, masks;
  for (const battle_bench::DrawnSprite& s : sprites) {
    pixels.emplace_back(static_cast<size_t>(s.w) * s.h, 0xC0806040u);
    pictures.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, s.w, s.h, pixels.back().data(), s.w * 4));
    const pixman_color_t alpha{0, 0, 0, static_cast<uint16_t>(s.opacity * 257)};
    masks.push_back(pixman_image_create_solid_fill(&alpha));
  }
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, back, nullptr, dest, 0, 0, 0, 0, 0, 0, kW, kH);
    for (size_t i = 0; i < sprites.size(); ++i) {
      const battle_bench::DrawnSprite& s = sprites[i];
      pixman_image_composite32(PIXMAN_OP_OVER, pictures[i], masks[i], dest, 0, 0, 0, 0, s.x, s.y, s.w, s.h);
    }
    benchmark::ClobberMemory();
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    pixman_image_unref(pictures[i]);
    pixman_image_unref(masks[i]);
  }
  pixman_image_unref(back);
  pixman_image_unref(dest);
  state.counters["sprites"] = static_cast<double>(sprites.size());
}

void CutInFramePixman(benchmark::State& state, int32_t kind, uint32_t at_ms) {
  std::vector<battle_bench::DrawnSprite> sprites;
  SkipOnError(state, battle_bench::AtSiegeDirection(kind, at_ms, [&](BattleWorld&, BattleScene&) {
                sprites = battle_bench::TopmostScreenSprites();
              }));
  PixmanBlits(state, sprites);
}

// The input frame's blits (its selection frame, route markers and pause
// marker among the battle's sprites after one frame of the input's work).
void InputFramePixman(benchmark::State& state) {
  std::vector<battle_bench::DrawnSprite> sprites;
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                InputScene in(world, scene);
                BusyBattleFrame frame(world, scene);
                in.InputWork(0, 16);
                frame.SceneWork();
                sprites = battle_bench::TopmostScreenSprites();
              }));
  PixmanBlits(state, sprites);
}
#endif

// ---- end of the cut-in rows.

// ---- The mini-map row: the renderer's canvas painted anew (picture,
// headquarters, forts and points, units with fog, the camera outline) over
// the siege at step 400, as the HUD's window does each frame it shows.

void MiniMapDraw(benchmark::State& state) {
  SkipOnError(state, AtSiegeStep400([&](BattleWorld&, BattleScene& scene) {
                BtlMiniMapRenderer& renderer = scene.hud().minimap().renderer();
                if (!renderer.is_open()) {
                  state.SkipWithError("the mini-map is not open");
                  return;
                }
                for (auto _ : state) {
                  renderer.Draw();
                  benchmark::DoNotOptimize(renderer.canvas().m_pixels);
                  benchmark::ClobberMemory();
                }
              }));
}

#ifdef ORVEX_HAVE_PIXMAN
// The anchor: the same work as plain compositing, the 192 x 192 picture
// copied and 40 markers (2 headquarters and 6 forts of 20 x 20, 32 units
// of 8 x 5) blended OVER it.
void MiniMapDrawPixman(benchmark::State& state) {
  constexpr int kSide = 192, kMarkers = 40, kLarge = 8;
  std::vector<uint32_t> picture(static_cast<size_t>(kSide) * kSide, 0xFF406030u), canvas(picture.size());
  std::vector<uint32_t> large(20 * 20, 0xC0C02020u), small(8 * 5, 0xE02020C0u);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, canvas.data(), kSide * 4);
  pixman_image_t* back = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, picture.data(), kSide * 4);
  pixman_image_t* big = pixman_image_create_bits(PIXMAN_a8r8g8b8, 20, 20, large.data(), 20 * 4);
  pixman_image_t* unit = pixman_image_create_bits(PIXMAN_a8r8g8b8, 8, 5, small.data(), 8 * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, back, nullptr, dest, 0, 0, 0, 0, 0, 0, kSide, kSide);
    for (int i = 0; i < kMarkers; ++i) {
      const int x = (i * 37) % (kSide - 20), y = (i * 53) % (kSide - 20);
      if (i < kLarge)
        pixman_image_composite32(PIXMAN_OP_OVER, big, nullptr, dest, 0, 0, 0, 0, x, y, 20, 20);
      else
        pixman_image_composite32(PIXMAN_OP_OVER, unit, nullptr, dest, 0, 0, 0, 0, x, y, 8, 5);
    }
    benchmark::ClobberMemory();
  }
  pixman_image_unref(unit);
  pixman_image_unref(big);
  pixman_image_unref(back);
  pixman_image_unref(dest);
}
#endif

// ---- end of the mini-map row.

// ---- The council row: the war council open over the siege at step 400
// (both armies' six cards, the mini-map, the plan), drawn and presented
// whole. The council is opened as its modal loop opens it, without the
// loop: each iteration is one frame of that loop.

void CouncilFrame(benchmark::State& state) {
  DetectSse2();
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                const std::string error = battle_bench::WithCouncilOpen(world, scene, [&] {
                  for (auto _ : state) BusyBattleFrame::DrawAndPresent();
                  state.counters["sprites"] = static_cast<double>(battle_bench::TopmostScreenSprites().size());
                });
                if (!error.empty()) state.SkipWithError(error.c_str());
              }));
}

#ifdef ORVEX_HAVE_PIXMAN
// The anchors of the duel and council rows: the blits of the screen's frame
// (the battle's sprites and the screen's) composed by pixman.
void DuelFramePixman(benchmark::State& state) {
  std::vector<battle_bench::DrawnSprite> sprites;
  SkipOnError(state, AtSiegeStep400([&](BattleWorld&, BattleScene& scene) {
                const std::string error =
                    battle_bench::WithDuelAtShowHands(scene, [&] { sprites = battle_bench::TopmostScreenSprites(); });
                if (!error.empty()) state.SkipWithError(error.c_str());
              }));
  PixmanBlits(state, sprites);
}

void CouncilFramePixman(benchmark::State& state) {
  std::vector<battle_bench::DrawnSprite> sprites;
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                const std::string error = battle_bench::WithCouncilOpen(
                    world, scene, [&] { sprites = battle_bench::TopmostScreenSprites(); });
                if (!error.empty()) state.SkipWithError(error.c_str());
              }));
  PixmanBlits(state, sprites);
}
#endif

// ---- end of the council row.

// ---- The HUD rows: the busy frame with the whole HUD shown (both command
// windows' rows, the mini-map, the totals, the focus window beside a unit
// against the 32 panels' rectangles, the strength bars and two tactic
// banners), and the HUD's follow-up alone.

// The busy frame with the HUD's follow-up after the step, then the
// drawing and the present; the follow-up's share is ms_hud.
void HudFrame(benchmark::State& state) {
  DetectSse2();
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                battle_bench::ShownHud shown(world, scene);
                if (!shown.ready()) {
                  state.SkipWithError("no unit at step 400");
                  return;
                }
                BusyBattleFrame frame(world, scene);
                using Clock = std::chrono::steady_clock;
                double hud_s = 0;
                for (auto _ : state) {
                  frame.SceneWork();
                  const auto t0 = Clock::now();
                  scene.OnFramePoint(BattleHooks::kAfterPauseCheck);
                  hud_s += std::chrono::duration<double>(Clock::now() - t0).count();
                  BusyBattleFrame::DrawAndPresent();
                }
                state.counters["ms_hud"] = 1e3 * hud_s / static_cast<double>(state.iterations());
                state.counters["sprites"] = static_cast<double>(battle_bench::TopmostScreenSprites().size());
                state.counters["focus_shown"] = (scene.hud().unit_focus().m_flags & kViewVisible) != 0 ? 1 : 0;
                state.counters["sse2"] = g_sse2Flag == kSse2FlagSet ? 1 : 0;
              }));
}

// The HUD's follow-up alone (16 ms frames).
void HudUpdate(benchmark::State& state) {
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                battle_bench::ShownHud shown(world, scene);
                if (!shown.ready()) {
                  state.SkipWithError("no unit at step 400");
                  return;
                }
                for (auto _ : state) scene.hud().UpdateHudAfterStep(16);
              }));
}

#ifdef ORVEX_HAVE_PIXMAN
// The anchor: the HUD frame's blits composed by pixman.
void HudFramePixman(benchmark::State& state) {
  std::vector<battle_bench::DrawnSprite> sprites;
  SkipOnError(state, AtSiegeStep400([&](BattleWorld& world, BattleScene& scene) {
                battle_bench::ShownHud shown(world, scene);
                BusyBattleFrame frame(world, scene);
                frame.SceneWork();
                scene.OnFramePoint(BattleHooks::kAfterPauseCheck);
                sprites = battle_bench::TopmostScreenSprites();
              }));
  PixmanBlits(state, sprites);
}
#endif

// ---- end of the HUD rows.

}  // namespace

const bool registered = [] {
  using Kernel = void (*)(const FogDraw&, uint32_t*, size_t, int32_t);
  const std::pair<const char*, Kernel> kernels[] = {{"portable/ours", DrawFogPortable},
                                                    {"sse2/ours", DrawFogSse2},
                                                    {"avx2/ours", DrawFogAvx2},
                                                    {"anchor:highway", HighwayDraw}};
  for (const auto& [name, kernel] : kernels) {
    benchmark::RegisterBenchmark((std::string("FogDraw/1280x720/") + name).c_str(), [k = kernel](benchmark::State& st) {
      FogDrawRow<1280, 720>(st, k);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("FogDraw/1920x1200/") + name).c_str(), [k = kernel](
                                                                                         benchmark::State& st) {
      FogDrawRow<1920, 1200>(st, k);
    })->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("FogDraw/1280x720/anchor:memcpy", FogDrawMemcpy<1280, 720>)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("FogDraw/1920x1200/anchor:memcpy", FogDrawMemcpy<1920, 1200>)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("FogCoordinates/full/ours", FogCoordinatesFull)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("FogCoordinates/scroll16/ours", FogCoordinatesScroll16)->Unit(benchmark::kMicrosecond);
  // The battle rows: each plays the siege once to step 400 (fixed counts).
  benchmark::RegisterBenchmark("BattleFrame/ours", BattleFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
  benchmark::RegisterBenchmark("BattleFrame/anchor:busy-frame", BattleFrameBusyAnchor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BattleFrame/anchor:screen-copy", ScreenCopyAnchor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("UnitPresentation/ours", UnitPresentationRow)
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(2000);
  benchmark::RegisterBenchmark("MapLoadPictures/ours", MapLoadPictures)->Unit(benchmark::kMillisecond)->Iterations(10);
  // The input rows (fixed counts; each plays the siege to step 400 once).
  benchmark::RegisterBenchmark("InputFrame/ours", InputFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
  benchmark::RegisterBenchmark("InputFrame/anchor:busy-frame", BattleFrameBusyAnchor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("InputFrame/anchor:screen-copy", ScreenCopyAnchor)->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_PIXMAN
  benchmark::RegisterBenchmark("InputFrame/anchor:pixman", InputFramePixman)->Unit(benchmark::kMillisecond);
#endif
  // The duel rows (a fixed count; the siege played to step 400 once).
  benchmark::RegisterBenchmark("DuelFrame/ours", DuelFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
  benchmark::RegisterBenchmark("DuelFrame/anchor:busy-frame", BattleFrameBusyAnchor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DuelFrame/anchor:screen-copy", ScreenCopyAnchor)->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_PIXMAN
  benchmark::RegisterBenchmark("DuelFrame/anchor:pixman", DuelFramePixman)->Unit(benchmark::kMillisecond);
#endif
  benchmark::RegisterBenchmark("DuelBout/ours", DuelBout)->Unit(benchmark::kMicrosecond);
  // The council row (a fixed count; the siege played to step 400 once).
  benchmark::RegisterBenchmark("CouncilFrame/ours", CouncilFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
  benchmark::RegisterBenchmark("CouncilFrame/anchor:busy-frame", BattleFrameBusyAnchor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CouncilFrame/anchor:screen-copy", ScreenCopyAnchor)->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_PIXMAN
  benchmark::RegisterBenchmark("CouncilFrame/anchor:pixman", CouncilFramePixman)->Unit(benchmark::kMillisecond);
#endif
  // The HUD rows (fixed counts; each plays the siege to step 400 once).
  benchmark::RegisterBenchmark("HudFrame/ours", HudFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
  benchmark::RegisterBenchmark("HudFrame/anchor:busy-frame", BattleFrameBusyAnchor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("HudFrame/anchor:screen-copy", ScreenCopyAnchor)->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_PIXMAN
  benchmark::RegisterBenchmark("HudFrame/anchor:pixman", HudFramePixman)->Unit(benchmark::kMillisecond);
#endif
  benchmark::RegisterBenchmark("HudUpdate/ours", HudUpdate)->Unit(benchmark::kMicrosecond)->Iterations(2000);
  // The mini-map row (the siege played to step 400 once).
  benchmark::RegisterBenchmark("MiniMapDraw/ours", MiniMapDraw)->Unit(benchmark::kMicrosecond)->Iterations(2000);
#ifdef ORVEX_HAVE_PIXMAN
  benchmark::RegisterBenchmark("MiniMapDraw/anchor:pixman", MiniMapDrawPixman)->Unit(benchmark::kMicrosecond);
#endif
  benchmark::RegisterBenchmark("FocusHover/ours", FocusHover)->Unit(benchmark::kMicrosecond)->Iterations(20000);
  benchmark::RegisterBenchmark("DragSelect/ours", DragSelect)->Unit(benchmark::kMicrosecond)->Iterations(2000);
#ifdef ORVEX_HAVE_BOX2D
  benchmark::RegisterBenchmark("FocusHover/anchor:box2d", [](benchmark::State& st) { TreeQueries(st, false); })
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(20000);
  benchmark::RegisterBenchmark("DragSelect/anchor:box2d", [](benchmark::State& st) { TreeQueries(st, true); })
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(2000);
#endif
  // The cut-in rows (each plays the siege to step 400 once).
  const std::tuple<const char*, int32_t, uint32_t> cut_ins[] = {{"OpeningFrame", kDirOpening, 950},
                                                                {"CaptureFrame", kDirCapture, 1500}};
  for (const auto& [name, kind, at_ms] : cut_ins) {
    const std::string row = name;
    for (const int sse2 : {0, 1}) {
      benchmark::RegisterBenchmark((row + (sse2 != 0 ? "/sse2/ours" : "/portable/ours")).c_str(),
                                   [k = kind, t = at_ms, sse2](benchmark::State& st) { CutInFrame(st, k, t, sse2); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(200);
    }
    benchmark::RegisterBenchmark((row + "/anchor:busy-frame").c_str(), BattleFrameBusyAnchor)
        ->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_PIXMAN
    benchmark::RegisterBenchmark((row + "/anchor:pixman").c_str(), [k = kind, t = at_ms](benchmark::State& st) {
      CutInFramePixman(st, k, t);
    })->Unit(benchmark::kMillisecond);
#endif
  }
  return true;
}();
