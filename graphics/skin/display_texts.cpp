#include "graphics/skin/display_texts.h"

#include "foundation/ring_strings.h"
#include "foundation/text_format.h"
#include "platform/sj.h"

namespace {

constexpr int kGenericVoices = 14;
const char* const kGenericVoiceTexts[kGenericVoices] = {
    "若者男"_sj, "勇将男"_sj, "乱暴男"_sj, "威厳男"_sj, "老将男"_sj, "普通男"_sj, "丁寧男"_sj,
    "策士男"_sj, "能吏男"_sj, "老獪男"_sj, "清楚女"_sj, "妙齢女"_sj, "勇敢女"_sj, "妖艶女"_sj,
};

// The personal voices belong to particular officers of the scenario data;
// they are shown by their number in the long table.
constexpr int kPersonalVoices = 31;
const char* const kPersonalVoiceTexts[kPersonalVoices] = {
    "専用０１"_sj, "専用０２"_sj, "専用０３"_sj, "専用０４"_sj, "専用０５"_sj, "専用０６"_sj, "専用０７"_sj,
    "専用０８"_sj, "専用０９"_sj, "専用１０"_sj, "専用１１"_sj, "専用１２"_sj, "専用１３"_sj, "専用１４"_sj,
    "専用１５"_sj, "専用１６"_sj, "専用１７"_sj, "専用１８"_sj, "専用１９"_sj, "専用２０"_sj, "専用２１"_sj,
    "専用２２"_sj, "専用２３"_sj, "専用２４"_sj, "専用２５"_sj, "専用２６"_sj, "専用２７"_sj, "専用２８"_sj,
    "専用２９"_sj, "専用３０"_sj, "専用３１"_sj,
};
// The short table's personal voices: the 2nd, 3rd and 9th of the long one.
constexpr int kShortPersonal[3] = {1, 2, 8};

}  // namespace

const char* GetCircleCrossText(int value) { return value ? "○"_sj : "×"_sj; }

const char* GetCircleBlankText(int value) { return value ? "○"_sj : ""; }

const char* GetVoiceTypeShortText(int value) {
  if (value >= 0 && value < kGenericVoices) return kGenericVoiceTexts[value];
  if (value >= kGenericVoices && value < kGenericVoices + 3)
    return kPersonalVoiceTexts[kShortPersonal[value - kGenericVoices]];
  return "";
}

const char* GetVoiceTypeText(int value) {
  if (value >= 0 && value < kGenericVoices) return kGenericVoiceTexts[value];
  if (value >= kGenericVoices && value < kGenericVoices + kPersonalVoices)
    return kPersonalVoiceTexts[value - kGenericVoices];
  return "";
}

char* FormatMonthsText(int n) {
  char* slot = g_ring_strings.Next();
  FormatTextN(CRingStringBuffer::kSlotSize, slot, "%dカ月"_sj, n);
  return slot;
}

char* FormatShortageText(int n) {
  char* slot = g_ring_strings.Next();
  if (n > 0) FormatTextN(CRingStringBuffer::kSlotSize, slot, "不足：%d"_sj, n);
  return slot;
}
