// Animation definitions and unit images: the cell table's layout and
// conversion, refused files giving their memory back, the cell player,
// key-colour tinting and the manager's optional slots.
#include "ui/sprites/anime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/hvgl/input_stream.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/sprites/sprite_fixtures.h"
#include "tools/mkdata/writers/aimg_writer.h"
#include "tools/mkdata/writers/effect_kind_writer.h"
#include "tools/mkdata/writers/unit_sheet_writer.h"

namespace orvex::test {
namespace {

using mkdata::AimgOptions;

// Builds rows x columns entries of `cells` cells each. The first field of a cell is the time it
// ends, counted from the start of its entry, so three cells end at 100, 200 and 300 rather than
// lasting 100, 200 and 300. With `cells` 0 the entries stay empty and a test fills in only those
// it needs.
std::vector<std::vector<mkdata::AimgCell>> Grid(int rows, int columns, int cells) {
  std::vector<std::vector<mkdata::AimgCell>> entries(static_cast<size_t>(rows * columns));
  for (auto& e : entries) {
    for (int k = 0; k < cells; ++k) e.push_back({(k + 1) * 100, 0.25f, 0.5f, 0.125f, 0.125f, 0.3f, 0.6f});
  }
  return entries;
}

// The image is allocated from allocator_ before each test, so one live block is the resting state
// here: a count of 1 after Free means that the animation has kept nothing.
class AnimeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
    ASSERT_EQ(image_.Create(256, 128, &allocator_), 1);
  }
  // With `sized` false the length is passed as -1 instead of the real byte count, so a damaged
  // file has to be refused by its own fields or by a read that runs short, not by comparing it
  // with a known length.
  int Load(COrvexAnime* anime, const std::string& bytes, bool sized = true) {
    hvgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<int>(bytes.size()));
    return anime->Load(&stream, &image_, &allocator_, sized ? static_cast<int64_t>(bytes.size()) : -1);
  }

  // Must stay declared before image_: members are destroyed in reverse order, so the surface goes
  // while the allocator it came from still exists.
  TestAllocator allocator_;
  COrvexSurface image_;
};

TEST_F(AnimeFiles, CellsStartAfterTheEntriesAndConvertToPixels) {
  auto entries = Grid(2, 8, 0);
  entries[0] = {{100, 0.25f, 0.5f, 0.125f, 0.25f, 0.3f, 0.6f}, {200, 0.5f, 0, 0.125f, 0.25f, 0.5f, 0}};
  entries[1] = {{50, 0, 0, 0.5f, 0.5f, 0, 0}};
  const std::string bytes = mkdata::WriteAimg(2, 8, entries);
  COrvexAnime anime;
  ASSERT_EQ(Load(&anime, bytes), 1);
  // 16 header bytes plus 16 entries of 8 bytes give 144. A cell takes 28 bytes, so entry 1 starts
  // behind the two cells of entry 0, at 144 + 2 x 28 = 200.
  EXPECT_EQ(anime.m_cell_base_offset, 144);
  EXPECT_EQ(anime.m_p_entries[0].m_first_offset, 144);
  EXPECT_EQ(anime.m_p_entries[1].m_first_offset, 200);
  // Entry 0 owns cells 0 and 1, so the first cell of column 1 is the third in the shared cell
  // array.
  EXPECT_EQ(anime.FindCell(0, 1, 0, false), &anime.m_p_cells[2]);
  const AnimeCell& c = anime.m_p_cells[0];
  // Horizontal fractions are scaled by the image width of 256 and vertical ones by its height of
  // 128: x is 0.25 x 256 = 64 and y is 0.5 x 128 = 64. The offset is the pivot minus the cell's
  // corner, (0.3 - 0.25) x 256 across and (0.6 - 0.5) x 128 down, both 12.8.
  EXPECT_EQ(c.m_x, 64);
  EXPECT_EQ(c.m_w, 32);
  EXPECT_EQ(c.m_y, 64);
  EXPECT_EQ(c.m_h, 32);
  EXPECT_EQ(c.m_offset_x, 13) << "0.05 x 256 = 12.8, plus 0.5, truncated";
  EXPECT_EQ(c.m_offset_y, 13);
  anime.Free();
  EXPECT_EQ(allocator_.LiveBlocks(), 1) << "only the image is left";
}

TEST_F(AnimeFiles, RefusedFilesReturnZeroAndFreeGivesEverythingBack) {
  const auto good = Grid(2, 3, 2);
  const std::string whole = mkdata::WriteAimg(2, 3, good);
  struct Case {
    const char* what;
    std::string bytes;
    bool sized;
  };
  // Each case starts from the same valid 2 x 3 file of 12 cells and changes one thing, so a
  // refusal can be put down to that change.
  auto with = [&](auto set) {
    AimgOptions o;
    set(o);
    return mkdata::WriteAimg(2, 3, good, o);
  };
  // The last member tells Load whether it gets the real length. The grid and huge-count cases
  // withhold it, so the bounds on the fields themselves must refuse them. In "beyond 2^30" the
  // fraction is finite, but 1e7 x 256 pixels is about 2.56e9.
  std::vector<Case> cases = {
      {"magic", with([&](AimgOptions& o) { o.magic = "AIMX"; }), true},
      {"version", with([&](AimgOptions& o) { o.version = "0002"; }), true},
      {"rows 0", with([&](AimgOptions& o) { o.rows = 0u; }), true},
      {"columns 0", with([&](AimgOptions& o) { o.columns = 0u; }), true},
      {"grid beyond the bound", with([&](AimgOptions& o) {
         o.rows = 65537u;
         o.columns = 1u;
       }),
       false},
      {"grid overflowing 32 bits", with([&](AimgOptions& o) {
         // 0x40000000 x 4 is 2^32, which wraps to 0 in 32 bits; a product taken at that width
         // would look like an empty grid.
         o.rows = 0x40000000u;
         o.columns = 4u;
       }),
       false},
      {"negative count", with([&](AimgOptions& o) {
         o.cell_count = {{1, -1}};
       }),
       true},
      {"huge count", with([&](AimgOptions& o) {
         o.cell_count = {{1, 2000000}};
       }),
       false},
      {"misaligned offset", with([&](AimgOptions& o) {
         // The cells start at 16 + 48 = 64, and 30 bytes further on is not a multiple of the
         // 28-byte cell.
         o.first_offset = {{2, 16 + 48 + 30}};
       }),
       true},
      {"offset before the cells", with([&](AimgOptions& o) {
         o.first_offset = {{2, 20}};
       }),
       true},
      {"offset past N", with([&](AimgOptions& o) {
         // The offset itself points at the last of the 12 cells, but entry 5 has two cells, so its
         // range would end at 13.
         o.first_offset = {{5, 16 + 48 + 28 * 11}};
       }),
       true},
      {"NaN", with([&](AimgOptions& o) { o.first_u = std::numeric_limits<float>::quiet_NaN(); }), true},
      {"infinity", with([&](AimgOptions& o) { o.first_u = std::numeric_limits<float>::infinity(); }), true},
      {"beyond 2^30", with([&](AimgOptions& o) { o.first_u = 1e7f; }), true},
      {"stream shorter than its table", with([&](AimgOptions& o) { o.truncate_at = whole.size() - 1; }), true},
  };
  // The cuts fall behind the magic, inside the header, inside the first entry, one byte before the
  // end of the entries, one byte before the end of the first cell and one byte before the end of
  // the file, so the loader runs dry at each stage of its reading.
  for (size_t cut : {size_t{4}, size_t{12}, size_t{20}, size_t{16 + 48 - 1}, size_t{16 + 48 + 27}, whole.size() - 1}) {
    cases.push_back({"short read", with([&](AimgOptions& o) { o.truncate_at = cut; }), false});
  }
  for (const Case& c : cases) {
    COrvexAnime anime;
    EXPECT_EQ(Load(&anime, c.bytes, c.sized), 0) << c.what;
    // Free is also called after a refused Load, whatever stage that load reached, and must leave
    // only the image's block.
    anime.Free();
    EXPECT_EQ(allocator_.LiveBlocks(), 1) << c.what;
  }
  COrvexAnime anime;
  hvgl::CByteArrayInputStream stream;
  EXPECT_EQ(anime.Load(nullptr, &image_, &allocator_), 0);
  EXPECT_EQ(anime.Load(&stream, &image_, nullptr), 0);
}

TEST_F(AnimeFiles, FindCellLoopsStopsAndRefuses) {
  auto entries = Grid(1, 3, 3);  // cells end at 100, 200, 300
  entries[1].clear();
  entries[2] = {{0, 0, 0, 0.1f, 0.1f, 0, 0}};  // length 0
  COrvexAnime anime;
  ASSERT_EQ(Load(&anime, mkdata::WriteAimg(1, 3, entries)), 1);
  const AnimeCell* first = anime.FindCell(0, 0, 0, false);
  ASSERT_NE(first, nullptr);
  // An end time belongs to its own cell: 100 still shows cell 0 and 101 shows cell 1. Without
  // looping, a time past 300 finds nothing. With looping the time is reduced by the entry's length
  // of 300: 450 becomes 150, which is cell 1, and -50 becomes 250, which is cell 2.
  struct Case {
    int32_t t;
    bool loop;
    int cell;  // -1: none
  } cases[] = {{0, false, 0},  {100, false, 0}, {101, false, 1}, {300, false, 2}, {301, false, -1},
               {301, true, 0}, {450, true, 1},  {850, true, 2},  {-50, true, 2}};
  for (const Case& c : cases) {
    const AnimeCell* got = anime.FindCell(0, 0, c.t, c.loop);
    if (c.cell < 0) {
      EXPECT_EQ(got, nullptr) << c.t;
    } else {
      EXPECT_EQ(got, first + c.cell) << c.t << (c.loop ? " looping" : "");
    }
  }
  EXPECT_EQ(anime.FindCell(0, 1, 0, true), nullptr) << "empty entry";
  // An entry of length 0 leaves no period to divide by, so a looping lookup has to treat it apart
  // and still return its cell.
  EXPECT_NE(anime.FindCell(0, 2, 77, true), nullptr) << "length 0 loops at 0";
  EXPECT_EQ(anime.FindCell(0, 3, 0, true), nullptr) << "column out of range";
  EXPECT_EQ(anime.FindCell(1, 0, 0, true), nullptr) << "row out of range";
}

TEST_F(AnimeFiles, TintRecoloursKeyPixelsByTheirLevel) {
  COrvexSurface source;
  ASSERT_EQ(source.Create(4, 2, &allocator_), 1);
  // Memory order B, G, R, A: keys have B > 95, G <= 128, R > 95.
  const uint32_t pixels[8] = {0x80F020F0u, 0x40781078u, 0xFF101010u, 0x00E0B090u,
                              0xFFF0A0F0u, 0xFF60FF60u, 0xC0F081F0u, 0x12345678u};
  // Rows are m_pitch pixels apart, which need not equal the width, so the index goes through the
  // pitch instead of copying all eight pixels in one run.
  for (int i = 0; i < 8; ++i) source.m_pixels[(i / 4) * source.m_pitch + i % 4] = pixels[i];
  COrvexSurface target;
  ASSERT_EQ(target.Create(4, 2, &allocator_), 1);
  // Only key pixels are recoloured, scaled by their level against the brightest key. At level 80
  // of 160 the colour 20 80 FF becomes 10 40 7F, with the odd half dropped.
  TintKeyColourImage(&target, 4, 2, &source, {4, 2}, 0x2080FF);
  // The brightest key (F0 20 F0: level 160) takes the colour exactly.
  EXPECT_EQ(PixelAt(&target, 0, 0), 0x802080FFu);
  // 78 10 78: level 80, half the colour; its alpha kept.
  EXPECT_EQ(PixelAt(&target, 1, 0), 0x4010407Fu);
  EXPECT_EQ(PixelAt(&target, 2, 0), 0xFF101010u) << "outline";
  EXPECT_EQ(PixelAt(&target, 3, 0), 0x00E0B090u) << "skin";
  EXPECT_EQ(PixelAt(&target, 0, 1), 0xFFF0A0F0u) << "green above 128";
  EXPECT_EQ(PixelAt(&target, 2, 1), 0xC0F081F0u) << "green 129";
  EXPECT_EQ(PixelAt(&target, 3, 1), 0x12345678u);
  // Nearest sampling at 3/4 size: target column j reads source j x 4 / 3.
  COrvexSurface small;
  ASSERT_EQ(small.Create(3, 1, &allocator_), 1);
  TintKeyColourImage(&small, 3, 1, &source, {4, 2}, 0x2080FF);
  // Column 2 reads source column 2 x 4 / 3 = 2 in whole numbers, the outline pixel that tinting
  // leaves alone.
  EXPECT_EQ(PixelAt(&small, 2, 0), 0xFF101010u);
}

TEST_F(AnimeFiles, ManagerMakesTheSlotsItsFlagsAskFor) {
  TestAllocator battle;
  COrvexAnimeManager manager;
  // Of the four flags, the zeros leave out colour 1 and set 3, while the ones bring in colour 3
  // and set 4. A slot is 8 x set + variant, and variant % 4 is the colour, so slot 5 is colour 1
  // of set 0 at the smaller size.
  ASSERT_EQ(manager.LoadUnitAnimes(&battle, 0, 1, 0, 1), 1);
  // A second load is refused while the first is still held; after ReleaseUnitAnimes the manager
  // accepts a load again, as the end of this test shows.
  EXPECT_EQ(manager.LoadUnitAnimes(&battle, 1, 1, 1, 1), 0) << "second call";
  ASSERT_NE(manager.m_p_images[0], nullptr);
  EXPECT_EQ(manager.m_p_images[0]->m_width, 256);
  EXPECT_EQ(manager.m_p_images[4]->m_width, 192) << "variants 4..7 at 3/4";
  EXPECT_EQ(manager.m_p_images[5], nullptr) << "colour 1 without its flag";
  EXPECT_NE(manager.m_p_images[7], nullptr) << "colour 3 with its flag";
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ(manager.m_p_images[24 + v], nullptr) << "set 3";
    // Set 4 is present but still obeys the colour flag, so its variants 1 and 5 are missing.
    EXPECT_EQ(manager.m_p_images[32 + v] != nullptr, v % 4 != 1) << "set 4, variant " << v;
  }
  EXPECT_EQ(manager.m_p_animes[0].m_rows, 8u);
  EXPECT_EQ(manager.m_p_animes[0].m_columns, 12u);
  EXPECT_NE(manager.m_p_animes[4].FindCell(7, 11, 250, true), nullptr);
  // Slots 9 and 17 are both variant 1, in sets 1 and 2, and their colours differ: the colour
  // depends on the set as well as the variant.
  EXPECT_EQ(UnitSlotColour(9), 0x60E080u);
  EXPECT_EQ(UnitSlotColour(17), 0x00C040u);
  manager.ReleaseUnitAnimes();
  EXPECT_EQ(battle.LiveBlocks(), 0);
  ASSERT_EQ(manager.LoadUnitAnimes(&battle, 1, 1, 1, 1), 1);
  EXPECT_NE(manager.m_p_images[5], nullptr);
  manager.ReleaseUnitAnimes();
  EXPECT_EQ(battle.LiveBlocks(), 0);
  EXPECT_TRUE(battle.GuardsIntact());
}

// A figure turns through 12 facings: every sequence of every set has a
// cell for each, and the 12 cells of a moment show 12 different pictures.
TEST_F(AnimeFiles, EveryFacingOfEverySequenceHasItsOwnFigure) {
  TestAllocator battle;
  COrvexAnimeManager manager;
  ASSERT_EQ(manager.LoadUnitAnimes(&battle, 1, 1, 1, 1), 1);
  for (int set = 0; set < kUnitSetCount; ++set) {
    for (int variant : {0, 6}) {
      const COrvexAnime& anime = manager.m_p_animes[8 * set + variant];
      const COrvexSurface* image = manager.m_p_images[8 * set + variant];
      ASSERT_EQ(anime.m_columns, 12u) << "set " << set;
      for (uint32_t sequence = 0; sequence < anime.m_rows; ++sequence) {
        std::vector<std::vector<uint32_t>> pictures;
        for (uint32_t facing = 0; facing < 12; ++facing) {
          const AnimeCell* c = anime.FindCell(sequence, facing, 0, true);
          ASSERT_NE(c, nullptr) << "set " << set << " sequence " << sequence << " facing " << facing;
          // These two checks must come before the copy below, because a cell reaching outside the
          // image would make PixelAt read beyond it.
          ASSERT_LE(c->m_x + c->m_w, image->m_width);
          ASSERT_LE(c->m_y + c->m_h, image->m_height);
          std::vector<uint32_t> picture;
          for (int y = 0; y < c->m_h; ++y) {
            for (int x = 0; x < c->m_w; ++x) picture.push_back(PixelAt(image, c->m_x + x, c->m_y + y));
          }
          // Each picture is compared with all earlier ones of its sequence, 66 pairs for 12
          // facings. Vectors of different lengths also count as different, so cells need not share
          // a size.
          for (size_t other = 0; other < pictures.size(); ++other) {
            EXPECT_NE(picture, pictures[other]) << "set " << set << " variant " << variant << " sequence " << sequence
                                                << ": facings " << other << " and " << facing << " look alike";
          }
          pictures.push_back(std::move(picture));
        }
      }
    }
  }
  manager.ReleaseUnitAnimes();
  EXPECT_EQ(battle.LiveBlocks(), 0);
}

}  // namespace
}  // namespace orvex::test
