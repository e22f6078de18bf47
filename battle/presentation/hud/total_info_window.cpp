/*
 * Builds the battle's summary panel and refreshes it from pointers into the battle state; only the
 * speed state and the attack marks are pushed in from outside. Open makes the pieces and ends with
 * a first refresh, after which Update copies the current values into the digits and bars on each
 * call. MarkHqAttacked must run before the Update that is to show the blink, because Update
 * consumes the mark. A failed Open and the destructor both clean up through ReleaseSprite.
 */
#include "battle/presentation/hud/total_info_window.h"

#include <algorithm>

#include "battle/presentation/hud/hud_parts.h"
#include "battle/presentation/scene/display_helpers.h"
#include "graphics/images/image_atlas.h"
#include "graphics/text/text_area.h"
#include "platform/sj.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

constexpr int32_t kTimeDigits = 3;
constexpr int32_t kTimeSpacing = -8;
constexpr int32_t kHqDigitCount = 6;
constexpr int32_t kBarDigitCount = 6;
constexpr int kAlignLeft = 0, kAlignCentre = 2;

int32_t Read(const int32_t* p) { return p != nullptr ? *p : 0; }

}  // namespace

// Two parabolas joined at half height carry v from 40 up to 64 and back while rising, then down to
// 16 and back while falling. With limit 500, b is 125000: value 250 gives c = 125000 and v = 64
// when rising, which is the neutral 0x40404040, but c = 0 and v = 16 when falling, so 0x40401010.
// The max keeps a limit of 0 or 1 from dividing by zero.
uint32_t HqAttackTint(const PingPong16& record) {
  const int32_t a = record.limit;
  const int32_t b = std::max(1, a * a / 2);
  const int32_t d = record.value - a / 2;
  const int32_t c = record.rising != 0 ? b - d * d : d * d;
  const auto v = static_cast<uint32_t>((static_cast<int64_t>(c) * 48 / b + 16) & 0xFF);
  return 0x40400000u | (v << 8) | v;
}

CBtlTotalInfoWindow::~CBtlTotalInfoWindow() {
  if (opened_) ReleaseSprite();
}

int CBtlTotalInfoWindow::Open(hvgl::IMemoryAllocator* allocator, IntPoint position, HudWindowStack* stack,
                              const TotalInfoValues& values, const std::string names[2]) {
  if (allocator == nullptr || values.hq[0] == nullptr || values.hq[1] == nullptr || values.total[0] == nullptr ||
      values.total[1] == nullptr || values.remaining_ms == nullptr)
    return 0;
  if (Create(kTotalInfoPart, position, allocator, stack) == 0) return 0;
  // From here on a failure must leave through fail, whose ReleaseSprite frees whatever has been
  // made and resets this flag.
  opened_ = true;
  values_ = values;
  const auto fail = [this] {
    ReleaseSprite();
    return 0;
  };
  for (int row = 0; row < 2; ++row) {
    CImageSprite& c = captions_[row];
    if (c.Create(allocator, kTotalCaptionAt[row], kTotalInfoZ, kTotalCaptionSize, this, 0) == 0) return fail();
    AttachToTopmostScreen(&c);
    DrawCaption(row, names[row]);
  }
  // Both bars share one maximum, so their gauges can be compared with each other. It is fixed here
  // and at least 1, even when both totals are 0.
  total_max_ = std::max({1, *values.total[0], *values.total[1]});
  for (int row = 0; row < 2; ++row) {
    IntRect part{};
    if (GetImagePart(kTotalBarPart[row], &part) == nullptr) continue;
    BarWithNumberParams p;
    p.m_gauge_part = kTotalBarPart[row];
    p.m_segment_w = part.w;
    p.m_length = kTotalBarLength;
    p.m_maximum = total_max_;
    p.m_gauge_x = kTotalBarAt[row].x;
    p.m_gauge_y = kTotalBarAt[row].y;
    p.m_digit_font = kTotalDigitFont;
    p.m_digit_x = kTotalBarNumberAt[row].x;
    p.m_digit_y = kTotalBarNumberAt[row].y;
    p.m_digit_count = kBarDigitCount;
    p.m_p_parent = this;
    p.m_rect_w = kTotalBarLength;
    p.m_rect_h = kTotalBarHeight;
    p.m_z = kTotalInfoZ;
    p.m_p_allocator = allocator;
    // Without the numeral fonts the bar keeps no digits and shows nothing.
    if (bars_[row].Setup(p) == 0) bars_[row].ReleaseSprite();
  }
  for (int k = 0; k < 4; ++k) {
    IntRect part{};
    if (GetImagePart(kTotalStateParts[k], &part) == nullptr) continue;
    const int32_t a = kTotalStateParts[k];
    const int32_t parts[kButtonStateCount] = {a, a + 1, a + 2, a + 2, a, a};
    auto* b = new CBtlButton();
    if (b->CreateFromParts({kTotalStateButtonAt.x, kTotalStateButtonAt.y, part.w, part.h}, allocator, this,
                           kTotalStateButtonId, parts, kTotalInfoZ) == 0) {
      // The button is not in states_ yet, so the ReleaseSprite in fail would miss it.
      delete b;
      return fail();
    }
    b->SetClickable(false);
    b->SetEnabled(false);
    states_[k] = b;
  }
  for (int row = 0; row < 2; ++row) {
    DigitSpritesParams d;
    d.m_font = kTotalDigitFont;
    d.m_digit_count = kHqDigitCount;
    d.m_x = kTotalHqDigitsAt[row].x;
    d.m_y = kTotalHqDigitsAt[row].y;
    d.m_z = static_cast<int32_t>(kTotalInfoZ);
    d.m_p_owner = this;
    if (hq_digits_[row].Create(d, kAlignLeft, allocator) == 0) hq_digits_[row].Release();
  }
  DigitSpritesParams t;
  t.m_font = kTotalTimeFont;
  t.m_spacing = kTimeSpacing;
  t.m_digit_count = kTimeDigits;
  t.m_x = kTotalTimeAt.x;
  t.m_y = kTotalTimeAt.y;
  t.m_z = static_cast<int32_t>(kTotalInfoZ + 1);
  t.m_p_owner = this;
  if (time_.Create(t, kAlignCentre, allocator) == 0) time_.Release();
  for (int row = 0; row < 2; ++row) {
    blink_[row] = PingPong16{0, kTotalBlinkPeriod, 1};
    attacked_[row] = false;
    tint_[row] = kTotalNeutralTint;
  }
  for (CBtlButton* b : states_) AttachSpritesIfWindowOpen(b);
  // Goes through SetVisible, which shows the one matching state button and calls Update, so the
  // numbers are filled before the first frame.
  RefreshSpeedButtons();
  return 1;
}

void CBtlTotalInfoWindow::DrawCaption(int row, const std::string& name) {
  COrvexSurface* s = captions_[row].m_p_own_surface;
  if (s == nullptr) return;
  s->Clear();
  char text[64];
  FormatShortenedName(name.c_str(), text, sizeof(text), "%s軍"_sj);
  CTextArea area(s);
  area.SetClipRect({0, 0, kTotalCaptionSize.w, kTotalCaptionSize.h});
  area.SetFontSize(0);
  area.DrawStringAligned(nullptr, 2, text);
}

void CBtlTotalInfoWindow::SetSpeedState(int32_t state) {
  // Any negative state means paused and anything above 2 counts as 2, so state_ + 1 is always a
  // valid index into states_.
  state = state < 0 ? -1 : std::min(state, 2);
  if (state == state_) return;
  state_ = state;
  RefreshSpeedButtons();
}

void CBtlTotalInfoWindow::MarkHqAttacked(int row, int32_t frame_ms) {
  if (!opened_ || row < 0 || row > 1) return;
  // The phase moves only on marked steps, so a later attack resumes the blink where the last one
  // stopped. The clamp keeps the time within int16_t: 40000 becomes 32767.
  StepPingPongValue(&blink_[row], static_cast<int16_t>(std::clamp(frame_ms, 0, 32767)));
  attacked_[row] = true;
}

void CBtlTotalInfoWindow::SetVisible(bool show) {
  CView::SetVisible(show);
  if (!opened_) return;
  for (int k = 0; k < 4; ++k) {
    if (states_[k] == nullptr) continue;
    states_[k]->SetVisible(show && k == state_ + 1);
    states_[k]->SetEnabled(false);
  }
  for (int row = 0; row < 2; ++row) {
    captions_[row].SetVisible(show);
    bars_[row].SetVisible(show);
    hq_digits_[row].m_shown = show ? 1 : 0;
  }
  time_.m_shown = show ? 1 : 0;
  Update();
}

void CBtlTotalInfoWindow::Update() {
  if (!opened_) return;
  for (int row = 0; row < 2; ++row) {
    hq_digits_[row].SetValue(Read(values_.hq[row]));
    // The bar keeps to its maximum: a larger total shows a full gauge.
    bars_[row].SetValue(std::min(Read(values_.total[row]), total_max_));
    // The mark lasts for one Update; without a new one the next call returns the digits to
    // neutral. SetVisible also calls Update and so uses up a pending mark.
    tint_[row] = attacked_[row] ? HqAttackTint(blink_[row]) : kTotalNeutralTint;
    hq_digits_[row].SetTint(tint_[row]);
    attacked_[row] = false;
  }
  time_.SetValue(ShownSeconds(Read(values_.remaining_ms)));
}

void CBtlTotalInfoWindow::SetZ(int32_t z) {
  CView::SetZ(static_cast<uint32_t>(z));
  if (!opened_) return;
  const auto above = static_cast<uint32_t>(z + 1);
  for (int row = 0; row < 2; ++row) {
    SetSpriteZ(&captions_[row], above);
    bars_[row].SetZ(above);
    hq_digits_[row].SetZ(above);
  }
  // The qualified call runs CView's own SetZ even if the button class overrides it.
  for (CBtlButton* b : states_)
    if (b != nullptr) b->CView::SetZ(above);
  time_.SetZ(above + 1);
}

// Also runs on a half-built window, so it skips null buttons and clears each pointer after
// deleting. The children go before the base window they were created under, and values_ is reset
// so that no pointer into the battle state outlives the window.
void CBtlTotalInfoWindow::ReleaseSprite() {
  time_.Release();
  for (DigitSprites& d : hq_digits_) d.Release();
  for (CBtlButton*& b : states_) {
    if (b == nullptr) continue;
    b->ReleaseSprite();
    delete b;
    b = nullptr;
  }
  for (CBarWithNumber& bar : bars_) bar.ReleaseSprite();
  for (CImageSprite& c : captions_) c.Release();
  values_ = TotalInfoValues{};
  opened_ = false;
  CBtlMoveWindow::ReleaseSprite();
}

}  // namespace battle
