/*
 * Maps integer codes to short display strings by indexing constant tables, and formats two number
 * texts into slots of a shared ring. The plain getters go through one bounds-checked lookup, so an
 * unknown code gives a fallback string and not a read past the table. The two voice getters check
 * ranges themselves, because each joins the generic table and a personal one into a single
 * numbering.
 */
#include "graphics/skin/display_texts.h"

#include <cstddef>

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

// N is deduced from the array, so adding an entry to a table widens the accepted range with no
// second edit. For the two sex texts, 1 gives the second entry, while 2 and -1 give `outside`.
template <size_t N>
const char* FromTable(const char* const (&table)[N], int value, const char* outside = "") {
  return value >= 0 && static_cast<size_t>(value) < N ? table[value] : outside;
}

const char* const kSexTexts[] = {"男"_sj, "女"_sj};
// The seventh entry is empty, so status 6 lies inside the table yet shows the same as a value
// outside it.
const char* const kOfficerStatusTexts[] = {"未登場"_sj, "未発見"_sj, "在野"_sj, "一般"_sj, "捕虜"_sj, "死亡"_sj, ""};
const char* const kRankLetterTexts[] = {"Ｃ"_sj, "Ｂ"_sj, "Ａ"_sj, "Ｓ"_sj};
const char* const kDeathKindTexts[] = {"自然死"_sj, "不自然死"_sj};
const char* const kHealthTexts[] = {"健康"_sj, "負傷"_sj, "病気"_sj};
const char* const kTacticKindTexts[] = {"軍略"_sj, "軍略"_sj, "軍略"_sj, "政略"_sj, "固有"_sj};
const char* const kTargetSideTexts[] = {"味方"_sj, "敵"_sj, "全部"_sj, "自部隊"_sj};
const char* const kAreaKindTexts[] = {"自部隊"_sj, "円状"_sj};
const char* const kStatNameTexts[] = {"武力"_sj, "知力"_sj};
const char* const kFeelingTexts[] = {"感謝"_sj, "", "不満"_sj};
const char* const kIntensityTexts[] = {"なし"_sj, "やや高い"_sj, "かなり高い"_sj};
const char* const kCommandTexts[] = {
    "金調達"_sj, "兵糧調達"_sj, "募兵"_sj, "兵器製造"_sj, "引抜阻止"_sj, "秘策開発"_sj, "研究"_sj, "探索"_sj,
    "登用"_sj,   "名声上昇"_sj, "外交"_sj, "輸送"_sj,     "移動"_sj,     "帰還"_sj,     "出陣"_sj,
};
// Lies far beyond the fifteen command texts, so GetCommandText must test it before the lookup,
// which would turn it into the outside mark.
constexpr int kNoCommand = 255;
const char* const kOutsideMark = "－"_sj;

}  // namespace

const char* GetSexText(int value) { return FromTable(kSexTexts, value); }
const char* GetOfficerStatusText(int value) { return FromTable(kOfficerStatusTexts, value); }
const char* GetRankLetterText(int value) { return FromTable(kRankLetterTexts, value); }
const char* GetDeathKindText(int value) { return FromTable(kDeathKindTexts, value); }
const char* GetHealthText(int value) { return FromTable(kHealthTexts, value); }
const char* GetTacticKindText(int value) { return FromTable(kTacticKindTexts, value); }
const char* GetTargetSideText(int value) { return FromTable(kTargetSideTexts, value); }
const char* GetAreaKindText(int value) { return FromTable(kAreaKindTexts, value); }
const char* GetStatNameText(int value) { return FromTable(kStatNameTexts, value); }
// Feeling 1 is a real entry with an empty text, so the dash sets an unknown code apart from it.
const char* GetFeelingText(int value) { return FromTable(kFeelingTexts, value, kOutsideMark); }
const char* GetIntensityText(int value) { return FromTable(kIntensityTexts, value); }
const char* GetCommandText(int value) {
  if (value == kNoCommand) return "";
  return FromTable(kCommandTexts, value, kOutsideMark);
}

const char* GetCircleCrossText(int value) { return value ? "○"_sj : "×"_sj; }

const char* GetCircleBlankText(int value) { return value ? "○"_sj : ""; }

const char* GetVoiceTypeShortText(int value) {
  if (value >= 0 && value < kGenericVoices) return kGenericVoiceTexts[value];
  // Goes through the index list: 14 reads entry 1 (専用０２) and 16 reads entry 8 (専用０９).
  if (value >= kGenericVoices && value < kGenericVoices + 3)
    return kPersonalVoiceTexts[kShortPersonal[value - kGenericVoices]];
  return "";
}

const char* GetVoiceTypeText(int value) {
  if (value >= 0 && value < kGenericVoices) return kGenericVoiceTexts[value];
  // Here the offset is the index itself, so 14 gives 専用０１ and 44 gives 専用３１. From 14 up a number
  // therefore means a different voice than in the short numbering.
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
  // For n <= 0 the slot goes back unwritten, so the empty result rests on Next() handing out an
  // empty string.
  if (n > 0) FormatTextN(CRingStringBuffer::kSlotSize, slot, "不足：%d"_sj, n);
  return slot;
}
