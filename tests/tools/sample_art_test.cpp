// The sample tree is the same on every build: a few generated resources
// pinned by their SHA-256. A tint whose three draws land in another order
// (a call's arguments are evaluated in the compiler's order) swaps red and
// blue and changes every one of them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/images/image_group_table.h"
#include "platform/crypto/digest.h"
#include "platform/sj.h"
#include "tools/mkdata/gen/image_group_parts.h"
#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/gen/readable_parts.h"

namespace {

std::string Sha256Hex(const void* data, size_t length) {
  uint8_t digest[platform::crypto::kSha256Size];
  if (!platform::crypto::Sha256(data, length, digest)) return "(no digest)";
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::string PixelsSha256(const mkdata::ArtImage& image) {
  return Sha256Hex(image.px.data(), image.px.size() * sizeof(image.px[0]));
}

TEST(SampleArt, GeneratedResourcesKeepTheirBytes) {
  // Image groups 83 and 88 (the start-up's interface pictures), group 135
  // (tiles), a portrait and a translucent panel as the producers draw them.
  const struct {
    int group;
    const char* sha256;
  } groups[] = {
      {83, "4865f91b0e74cf0b7fd1389641105178d5359a58ad1c40a342972492298d0354"},
      {88, "98f9652442e4786c5bf7fb4f65e97f1ecf6af0fbec9a3c47a1a28198dfe0c718"},
      {135, "8afb71f6485db543bf127d959a774e7e445ac6a1911bef44488f007265a4bc0a"},
  };
  for (const auto& g : groups) {
    SCOPED_TRACE(g.group);
    const std::optional<std::string> archive = mkdata::BuildImageGroupArchive(g.group);
    ASSERT_TRUE(archive.has_value());
    EXPECT_EQ(g.sha256, Sha256Hex(archive->data(), archive->size()));
  }
  EXPECT_EQ("bb14f4ffc6a2f2ea9ff948ff382dee18e626c6f2a1fe7c1fe9d43b986c70b47c",
            PixelsSha256(mkdata::Portrait(90, 128, 1317, 1317)));
  EXPECT_EQ("a57bea69e360d065eb1e7efe6dc633bceccf16825ece0141b21435ed8aa35da4",
            PixelsSha256(mkdata::PanelWithNumber(32, 32, 7, 7, 192)));
  // Red, green and blue of one tint as the sample tree has always held them.
  EXPECT_EQ(0xFFA7784Au, mkdata::PanelWithNumber(16, 16, 0, 7).px[17]);
}

// The part as its group's archive draws it.
mkdata::ArtImage Drawn(int part) {
  const mkdata::PartGeometry g = mkdata::ImagePartGeometry(ImageGroupOfPart(part), part);
  return mkdata::ReadablePart(part, g).value_or(mkdata::ArtImage());
}

// Near-white pixels (the ink of a face's word) outside the lower right
// corner, where the part number goes.
int CountInk(const mkdata::ArtImage& image) {
  int n = 0;
  for (int y = 0; y < image.h - 10; ++y) {
    for (int x = 0; x < image.w; ++x) {
      const uint32_t p = image.px[static_cast<size_t>(y) * image.w + x];
      n += (p >> 24) == 0xFF && (p >> 16 & 0xFF) >= 0xD0 && (p >> 8 & 0xFF) >= 0xD0 && (p & 0xFF) >= 0xD0;
    }
  }
  return n;
}

// Brightness of the face's fill, just inside its border.
int FillBrightness(int part) {
  const mkdata::PartGeometry g = mkdata::ImagePartGeometry(ImageGroupOfPart(part), part);
  const mkdata::ArtImage image = Drawn(part);
  const int side = part >= 1223 && part <= 1246 ? 38 : 0;
  const uint32_t p = image.px[static_cast<size_t>(g.margin + 3) * image.w + g.margin + side + 3];
  return static_cast<int>((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF));
}

// A button, banner or title that stands for a word carries it (every state
// of a button style the same word), in ink that shows on its face; the
// pressed state (a chosen choice) is lit, the normal one is not.
TEST(SampleArt, PicturesThatStandForAWordShowItAndTheirStatesDiffer) {
  const struct {
    int part;
    int states;
    const char* word;
  } rows[] = {
      {908, 3, "はい"_sj},        {905, 3, "いいえ"_sj},    {828, 4, "OK"},        {843, 4, "キャンセル"_sj},
      {1231, 4, "オンライン"_sj}, {1235, 4, "設定"_sj},     {1239, 4, "終了"_sj},  {1602, 4, "対戦"_sj},
      {1606, 4, "練習"_sj},       {1599, 1, "勝利"_sj},     {1597, 1, "敗北"_sj},  {1897, 1, "敗北"_sj},
      {1910, 1, "総退却"_sj},     {1772, 1, "対戦結果"_sj}, {965, 4, "決定"_sj},   {1933, 4, "次へ"_sj},
      {1953, 5, "委任"_sj},       {1958, 3, "停止"_sj},     {1984, 3, "4倍速"_sj}, {2190, 4, "拡大"_sj},
      {2288, 1, "統率"_sj},       {2295, 1, "目標"_sj},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.part);
    for (int s = 0; s < r.states; ++s) {
      ASSERT_NE(mkdata::PictureWord(r.part + s), nullptr);
      EXPECT_EQ(std::string(mkdata::PictureWord(r.part + s)), r.word);
    }
    const mkdata::ArtImage face = Drawn(r.part);
    ASSERT_GT(face.w, 0);
    if (r.states > 1) {
      // The face's light ink: the word's strokes, not only the number.
      EXPECT_GT(CountInk(face), 10);
      EXPECT_NE(face.px, Drawn(r.part + 2).px);
      EXPECT_GT(FillBrightness(r.part + 2), 2 * FillBrightness(r.part)) << "the pressed state is lit";
    }
  }
  // The list's confirm-and-back button out of reach (968, outside its
  // style's three images) is greyed like any button that cannot be
  // clicked, not drawn as the clickable face.
  ASSERT_GT(Drawn(968).w, 0);
  EXPECT_EQ(FillBrightness(968), FillBrightness(831));
  EXPECT_NE(FillBrightness(968), FillBrightness(965));
  // Two words on faces of one size and state differ.
  EXPECT_NE(Drawn(908).px, Drawn(905).px);
  // Plain tiles keep their own tints, so two pictures (two states of a
  // colour button) still tell apart.
  const mkdata::PartGeometry tile{44, 44};
  EXPECT_NE(mkdata::PlainTile(1645, tile).px[22 * 44 + 22], mkdata::PlainTile(1646, tile).px[22 * 44 + 22]);
  // A part of no word and no style gets nothing from the readable painters.
  EXPECT_EQ(mkdata::PictureWord(1276), nullptr);
  EXPECT_FALSE(mkdata::ReadablePart(1276, mkdata::ImagePartGeometry(ImageGroupOfPart(1276), 1276)).has_value());
}

// The unit focus window's battle skills: each of skills 10..19 has a lit
// tile (had) and a greyed one (not had), both carrying the skill's name as
// the sample's skill table holds it, legible on its face.
TEST(SampleArt, SkillTilesNameTheirSkillLitWhenHad) {
  const struct {
    int had_part;
    const char* name;
  } rows[] = {{2306, "豪傑"_sj}, {2308, "一騎"_sj}, {2318, "兵器"_sj}, {2324, "鬼謀"_sj}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.had_part);
    for (const int part : {r.had_part, r.had_part + 1}) {
      ASSERT_NE(mkdata::PictureWord(part), nullptr);
      EXPECT_EQ(std::string(mkdata::PictureWord(part)), r.name);
    }
    const mkdata::ArtImage had = Drawn(r.had_part);
    const mkdata::ArtImage lacked = Drawn(r.had_part + 1);
    ASSERT_EQ(had.w, 36);
    ASSERT_EQ(lacked.w, 36);
    EXPECT_GT(FillBrightness(r.had_part), 2 * FillBrightness(r.had_part + 1)) << "had is lit, lacked grey";
    // The name's strokes: dark ink on the lit face, many pixels of it.
    int ink = 0;
    for (const uint32_t p : had.px) ink += (p >> 16 & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60;
    EXPECT_GT(ink, 30);
  }
  EXPECT_NE(Drawn(2306).px, Drawn(2308).px) << "two skills' tiles differ";
}

// A slice's pieces carry the border on the slice's outer edges only, so a
// window stretched from them is one plain panel.
TEST(SampleArt, FramePiecesBorderOnlyTheOuterEdges) {
  const mkdata::ArtImage corner = mkdata::FramePiece(16, 16, {0, 3, 0, 3}, 0xFF);
  const mkdata::ArtImage middle = mkdata::FramePiece(32, 32, {1, 3, 1, 3}, 192);
  const mkdata::ArtImage right = mkdata::FramePiece(16, 32, {2, 3, 0, 1}, 0xFF);
  const auto at = [](const mkdata::ArtImage& i, int x, int y) { return i.px[static_cast<size_t>(y) * i.w + x]; };
  const uint32_t fill = at(corner, 8, 8);
  EXPECT_NE(at(corner, 0, 8), fill) << "left edge";
  EXPECT_NE(at(corner, 8, 0), fill) << "top edge";
  EXPECT_EQ(at(corner, 15, 8), fill) << "inner side";
  EXPECT_EQ(at(corner, 8, 15), fill) << "inner side";
  for (uint32_t p : middle.px) ASSERT_EQ(p, (fill & 0x00FFFFFFu) | 192u << 24);
  EXPECT_NE(at(right, 15, 16), at(right, 8, 16)) << "a three-slice's right cap closes the bar";
  EXPECT_EQ(at(right, 0, 16), at(right, 8, 16));
  EXPECT_NE(at(right, 8, 0), at(right, 8, 16));
  EXPECT_NE(at(right, 8, 31), at(right, 8, 16));
}

}  // namespace
