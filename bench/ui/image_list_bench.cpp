// The picture strips, over the widget gallery's scenes at 1920 x 1080:
//
//   FanRebind/normal/ours       every button of the list scene's officer fan
//                               (the officer flow, centred on its fourth
//                               officer: seven buttons) bound again: the 360 x 512
//                               portrait scaled bilinearly to the button, the
//                               frame and overlay nine-slices, the tinted copy
//   FanRebind/fast/ours         the same while the fan scrolls fast (target
//                               (V + 1)·P away): nearest from the 90 x 128
//                               picture
//   FanRebind/veryfast/ours     the same while it scrolls very fast ((2V + 1)·P
//                               away): the blank frame only
//   FanRebind/normal/anchor:pixman  pixman_image_composite32 SRC with
//                               PIXMAN_FILTER_BILINEAR of the same portrait
//                               into the centre button's picture size, once
//                               per fan button
//   FanRebind/fast/anchor:sdl2  SDL_BlitScaled (nearest) of a 90 x 128 picture
//                               into the same size, once per fan button
//   ScrollTick/ours             one 50 ms step of the fan's timer a notch
//                               from rest (the layout and the rebinds it
//                               causes), alternately forward and back
//   CardBind/class1/ours        a button of the card flow's lapped strip
//                               (class 1, 163 x 226) bound again
//   CardBind/class3/ours        a button of the strip scene's deck row
//                               (class 3, 276 x 380 scaled to 250 x 342)
//   CardBind/class*/anchor:drawnetcard  DrawNetCard alone, the same class,
//                               card and margin into a picture of the same
//                               size
//
// Over the build tree's sample install (the sample_data target); the kernels
// the machine picks unless ORVEX_PORTABLE_KERNELS=1.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ui/widget_runtime.h"
#include "data/gamedata/game_objects.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/labels.h"
#include "ui/lists/card_image_lists.h"
#include "ui/lists/image_list_base.h"
#include "ui/lists/image_list_button.h"

#ifdef ORVEX_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

enum class Speed { kNormal, kFast, kVeryFast };

// The first picture strip in the tree under `view`.
CImageListBase* FindStrip(CView* view) {
  if (view == nullptr) return nullptr;
  if (auto* strip = dynamic_cast<CImageListBase*>(view)) return strip;
  for (CView* child = view->m_p_first_child; child != nullptr; child = child->m_p_next) {
    if (CImageListBase* strip = FindStrip(child)) return strip;
  }
  return nullptr;
}

// The scene's strip: the strip scene's own, or the one beside the open list.
CImageListBase* SceneStrip(widget_scenes::Scene* scene, COrvexDisplayManager* display) {
  if (CImageListBase* strip = widget_scenes::StripSceneStrip(scene)) return strip;
  return FindStrip(display->m_p_modal_root);
}

// Runs `body` with the scene `choice` open and held still, and its strip; the
// row is skipped when either cannot be had.
void WithStrip(benchmark::State& state, const char* choice,
               const std::function<void(COrvexDisplayManager*, CImageListBase*)>& body) {
  std::string error;
  COrvexDisplayManager* display = ui_bench::WidgetRuntime(&error);
  if (display == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto scene = ui_bench::OpenBenchScene(choice);
  if (scene == nullptr) {
    state.SkipWithError("the scene could not be opened");
    return;
  }
  bool found = false;
  const bool held = ui_bench::WhenHeld(display, *scene, [&] {
    CImageListBase* strip = SceneStrip(scene.get(), display);
    if (strip == nullptr) return;
    found = true;
    body(display, strip);
  });
  if (!held || !found) {
    state.SkipWithError(!held ? "the scene did not hold still" : "the scene has no picture strip");
    return;
  }
  state.SetLabel(g_sse2Flag != 0 ? "SSE2" : "portable");
}

// The strip's buttons that hold an entry.
std::vector<CImageListBtn*> BoundButtons(CImageListBase* strip) {
  std::vector<CImageListBtn*> out;
  for (int32_t i = 0; i < std::clamp(strip->m_slot_count, 0, kImageListMaxSlots); ++i) {
    CImageListBtn* b = strip->m_buttons[i];
    if (b != nullptr && b->m_entry != nullptr) out.push_back(b);
  }
  return out;
}

// The officer fan on its fourth officer, so that every button above and
// below the centre holds one (at the first officer half of the fan is
// empty).
void CentreOnFourthEntry(CImageListBase* fan) {
  fan->SetScrollPosition(3);
  for (int i = 0; i < 40 && fan->m_pos != fan->m_target; ++i) fan->OnTimer(fan->TimerId(), 1);
}

void Rebind(const std::vector<CImageListBtn*>& buttons) {
  for (CImageListBtn* b : buttons) {
    b->Invalidate();
    b->BindEntry(b->m_entry);
  }
}

void FanRebind(benchmark::State& state, Speed speed) {
  WithStrip(state, "list:officer", [&](COrvexDisplayManager*, CImageListBase* fan) {
    CentreOnFourthEntry(fan);
    const std::vector<CImageListBtn*> buttons = BoundButtons(fan);
    const int32_t target = fan->m_target;
    const int32_t v = fan->m_visible_count;
    const int32_t steps = speed == Speed::kNormal ? 0 : speed == Speed::kFast ? v + 1 : 2 * v + 1;
    fan->m_target = fan->m_pos + steps * fan->m_pitch;
    const bool fast_ok = fan->IsScrollingFast() == (speed != Speed::kNormal) &&
                         fan->IsScrollingVeryFast() == (speed == Speed::kVeryFast);
    for (auto _ : state) {
      Rebind(buttons);
      benchmark::ClobberMemory();
    }
    fan->m_target = target;
    Rebind(buttons);
    state.counters["buttons"] = static_cast<double>(buttons.size());
    if (!fast_ok) state.SkipWithError("the fan's speed is not the one asked for");
  });
}

// The centre button's picture size in the officer fan (144 x 200 less the
// frame), taken from the fan itself.
IntSize FanPictureSize(CImageListBase* fan, size_t* count) {
  const std::vector<CImageListBtn*> buttons = BoundButtons(fan);
  *count = buttons.size();
  IntSize size{138, 194};
  for (CImageListBtn* b : buttons) {
    if (b->m_image_width * b->m_image_height > size.w * size.h) size = {b->m_image_width, b->m_image_height};
  }
  return size;
}

#ifdef ORVEX_HAVE_PIXMAN
void FanRebindPixman(benchmark::State& state) {
  WithStrip(state, "list:officer", [&](COrvexDisplayManager*, CImageListBase* fan) {
    CentreOnFourthEntry(fan);
    size_t count = 0;
    const IntSize size = FanPictureSize(fan, &count);
    COrvexSurface* portrait = nullptr;
    int sheet = 0;
    CornerRect r;
    if (GetPortraitImage(5, 0, GetPortraitCache(), &portrait, &sheet, &r) != kSOk || portrait == nullptr) {
      state.SkipWithError("no portrait");
      return;
    }
    const int sw = r.right - r.left, sh = r.bottom - r.top;
    pixman_image_t* src = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, sw, sh, portrait->m_pixels + r.top * portrait->m_pitch + r.left, portrait->m_pitch * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(sw) / size.w),
                                pixman_double_to_fixed(static_cast<double>(sh) / size.h));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    std::vector<uint32_t> area(static_cast<size_t>(size.w) * size.h);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, size.w, size.h, area.data(), size.w * 4);
    for (auto _ : state) {
      for (size_t i = 0; i < count; ++i) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dest, 0, 0, 0, 0, 0, 0, size.w, size.h);
      }
      benchmark::ClobberMemory();
    }
    pixman_image_unref(dest);
    pixman_image_unref(src);
    state.counters["buttons"] = static_cast<double>(count);
  });
}
#endif

void FanRebindSdl(benchmark::State& state) {
  WithStrip(state, "list:officer", [&](COrvexDisplayManager*, CImageListBase* fan) {
    CentreOnFourthEntry(fan);
    size_t count = 0;
    const IntSize size = FanPictureSize(fan, &count);
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, 90, 128, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, size.w, size.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (src == nullptr || dst == nullptr) {
      state.SkipWithError("no SDL surfaces");
      return;
    }
    SDL_FillRect(src, nullptr, 0xFF808080u);
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    SDL_Rect to{0, 0, size.w, size.h};
    for (auto _ : state) {
      for (size_t i = 0; i < count; ++i) SDL_BlitScaled(src, nullptr, dst, &to);
      benchmark::ClobberMemory();
    }
    SDL_FreeSurface(dst);
    SDL_FreeSurface(src);
    state.counters["buttons"] = static_cast<double>(count);
  });
}

void ScrollTick(benchmark::State& state) {
  WithStrip(state, "list:officer", [&](COrvexDisplayManager*, CImageListBase* fan) {
    CentreOnFourthEntry(fan);
    const int32_t rest = fan->m_pos;
    int32_t direction = 1;
    for (auto _ : state) {
      state.PauseTiming();
      fan->m_pos = rest;
      fan->m_target = rest + direction * fan->m_pitch;
      direction = -direction;
      state.ResumeTiming();
      fan->OnTimer(fan->TimerId(), 1);
      benchmark::ClobberMemory();
    }
    fan->m_pos = fan->m_target = rest;
    fan->LayoutButtons();
  });
}

// The first bound button of the scene's strip, bound again; or, for the
// anchor, DrawNetCard of its card into a picture of its size.
void CardBind(benchmark::State& state, const char* choice, bool anchor) {
  WithStrip(state, choice, [&](COrvexDisplayManager* display, CImageListBase* strip) {
    CImageListNetUserCardBtn* button = nullptr;
    for (CImageListBtn* b : BoundButtons(strip)) {
      if ((button = dynamic_cast<CImageListNetUserCardBtn*>(b)) != nullptr) break;
    }
    if (button == nullptr) {
      state.SkipWithError("the strip has no card button");
      return;
    }
    if (!anchor) {
      for (auto _ : state) {
        button->Invalidate();
        button->BindEntry(button->m_entry);
        benchmark::ClobberMemory();
      }
      state.counters["w"] = button->m_image_width;
      state.counters["h"] = button->m_image_height;
      return;
    }
    const uint8_t* record = button->m_entry->item->record();
    COrvexSurface* picture = NewOwnedSurface(button->m_image_width, button->m_image_height, display->m_p_allocator);
    if (picture == nullptr) {
      state.SkipWithError("no picture");
      return;
    }
    for (auto _ : state) {
      DrawNetCard(display->m_p_allocator, gamedata::net_user_card::MasterIndex::Get(record),
                  gamedata::net_user_card::Experience::Get(record), button->m_card_size_class, picture, 1);
      benchmark::ClobberMemory();
    }
    DeleteSurface(picture);
  });
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("FanRebind/normal/ours", FanRebind, Speed::kNormal)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("FanRebind/fast/ours", FanRebind, Speed::kFast)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("FanRebind/veryfast/ours", FanRebind, Speed::kVeryFast)->Unit(benchmark::kMicrosecond);
#ifdef ORVEX_HAVE_PIXMAN
  benchmark::RegisterBenchmark("FanRebind/normal/anchor:pixman", FanRebindPixman)->Unit(benchmark::kMicrosecond);
#endif
  benchmark::RegisterBenchmark("FanRebind/fast/anchor:sdl2", FanRebindSdl)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ScrollTick/ours", ScrollTick)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CardBind/class1/ours", CardBind, "list:cards", false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CardBind/class1/anchor:drawnetcard", CardBind, "list:cards", true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CardBind/class3/ours", CardBind, "strip:deck", false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CardBind/class3/anchor:drawnetcard", CardBind, "strip:deck", true)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
