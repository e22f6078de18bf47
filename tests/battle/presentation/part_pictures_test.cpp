// The map parts' pictures: nearest scaling, the part under a point, the
// objects in a rectangle, the hovered object and the tints.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/presentation/map_view/part_pictures.h"

namespace battle {
namespace {

PartImage Filled(int32_t w, int32_t h, uint32_t argb) {
  PartImage p;
  p.width = w;
  p.height = h;
  p.pixels.assign(static_cast<std::size_t>(w) * h, argb);
  return p;
}

// Every target pixel straight from its definition, in floating point.
uint32_t NaiveNearest(const PartImage& s, int32_t tw, int32_t th, int32_t x, int32_t y) {
  const auto sx = static_cast<int32_t>(static_cast<double>(x) * s.width / tw + 1e-9);
  const auto sy = static_cast<int32_t>(static_cast<double>(y) * s.height / th + 1e-9);
  return s.pixels[static_cast<std::size_t>(sy) * s.width + sx];
}

TEST(BattlePresentationParts, NearestScalingAndItsLimit) {
  PartImage source;
  source.width = 48;
  source.height = 40;
  for (int32_t i = 0; i < 48 * 40; ++i) source.pixels.push_back(0x01000000u * static_cast<uint32_t>(i % 251) + i);
  // The zoom-1 size of a 48 x 40 part, and a shape stretched both ways.
  for (auto [tw, th] : {std::pair{48 * 1920 / 3072, 40 * 1680 / 2688}, std::pair{7, 93}, std::pair{48, 40}}) {
    const PartImage scaled = ScaleNearest(source, tw, th);
    ASSERT_EQ(scaled.width, tw);
    ASSERT_EQ(scaled.height, th);
    for (int32_t y = 0; y < th; ++y)
      for (int32_t x = 0; x < tw; ++x)
        ASSERT_EQ(scaled.pixels[static_cast<std::size_t>(y) * tw + x], NaiveNearest(source, tw, th, x, y))
            << tw << "x" << th << " at " << x << "," << y;
  }
  EXPECT_TRUE(ScaleNearest(source, 4097, 4097).empty()) << "above 64 MiB";
  EXPECT_FALSE(ScaleNearest(source, 4096, 4096).empty());
  EXPECT_TRUE(ScaleNearest(source, 0, 10).empty());
  PartImage short_source = source;
  short_source.pixels.resize(10);
  EXPECT_TRUE(ScaleNearest(short_source, 10, 10).empty()) << "fewer pixels than its size";
}

class BattlePresentationPartHits : public ::testing::Test {
 protected:
  void SetUp() override {
    parts_ = std::make_unique<CBtlObjManager>();
    parts_->m_partCount = 3;
    // Part 0: a gate's picture 10 x 8 at (100, 50), its top-left pixel
    // clear; part 1: the same gate's other look at the same place; part 2:
    // a decoration under part 0.
    for (int i = 0; i < 3; ++i) {
      PartRecord& r = parts_->parts[i];
      r.image_pos[0][0] = 100;
      r.image_pos[0][1] = 50;
      r.width[0] = 10;
      r.height[0] = 8;
      r.mask_image = i;
    }
    parts_->part_owners[0] = parts_->part_owners[1] = &gate_;
    pictures_.Attach(parts_.get());
    PartImage gate = Filled(10, 8, 0xFF203040u);
    gate.pixels[0] = 0x00203040u;
    pictures_.SetPicture(0, 0, gate);
    pictures_.SetPicture(1, 0, Filled(10, 8, 0xFF000000u));
    pictures_.SetPicture(2, 0, Filled(10, 8, 0x80FFFFFFu));
    pictures_.SetVisible(0, true);
    pictures_.SetVisible(2, true);
  }
  std::unique_ptr<CBtlObjManager> parts_;
  CBtlObjDoor gate_;
  PartPictures pictures_;
  const MeshPoint scroll_ = {-20, -10};
};

// The rectangle's bounds are inclusive, but the far edges lie beyond the
// picture and miss; a clear pixel lets the part under it answer; hidden
// parts and parts whose mask index is out of range never answer.
TEST_F(BattlePresentationPartHits, PartAtTheEdges) {
  struct Case {
    MeshPoint image;
    int part;
  };
  const Case kCases[] = {
      {{109, 57}, 0},  {{101, 50}, 0},  {{100, 50}, 2},  // clear pixel: the decoration below
      {{110, 57}, -1}, {{109, 58}, -1}, {{99, 52}, -1}, {{105, 49}, -1},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(pictures_.PartAt({c.image.x + scroll_.x, c.image.y + scroll_.y}, scroll_), c.part)
        << c.image.x << "," << c.image.y;
  }
  pictures_.SetVisible(0, false);
  EXPECT_EQ(pictures_.PartAt({105 + scroll_.x, 52 + scroll_.y}, scroll_), 2);
  parts_->parts[2].mask_image = 3;
  EXPECT_EQ(pictures_.PartAt({105 + scroll_.x, 52 + scroll_.y}, scroll_), -1);
  EXPECT_FALSE(pictures_.IsPartHit(3, {105, 52})) << "beyond the part count";
}

// A rectangle is sampled every 16 pixels from its origin: a narrow one over
// a part finds it at its origin, one of zero width finds nothing, and an
// owner of several parts is listed once.
TEST_F(BattlePresentationPartHits, ObjectsInRectangles) {
  pictures_.SetVisible(1, true);
  std::vector<IBtlFocusableObj*> found;
  pictures_.CollectObjectsInRect(&found, 104 + scroll_.x, 52 + scroll_.y, 1, 1, scroll_);
  EXPECT_EQ(found, std::vector<IBtlFocusableObj*>{&gate_});
  found.clear();
  pictures_.CollectObjectsInRect(&found, 104 + scroll_.x, 52 + scroll_.y, 0, 40, scroll_);
  EXPECT_TRUE(found.empty());
  // Overlapping the part, but every sample point (origin, +16) falls beside it.
  pictures_.CollectObjectsInRect(&found, 80 + scroll_.x, 52 + scroll_.y, 21, 3, scroll_);
  EXPECT_TRUE(found.empty());
  pictures_.CollectObjectsInRect(&found, 60 + scroll_.x, 40 + scroll_.y, 80, 40, scroll_);
  EXPECT_EQ(found, std::vector<IBtlFocusableObj*>{&gate_});
}

// A hovered gate is the hovered object only while closed; hovered and
// selected parts are highlighted.
TEST_F(BattlePresentationPartHits, HoverAndTints) {
  pictures_.UpdateHover({105 + scroll_.x, 52 + scroll_.y}, scroll_);
  EXPECT_EQ(pictures_.GetHoverPart(), 0);
  EXPECT_EQ(pictures_.GetHoveredObject(), &gate_);
  gate_.m_state = 2;
  EXPECT_EQ(pictures_.GetHoveredObject(), nullptr) << "an open gate is not a target";
  gate_.m_state = 1;
  EXPECT_EQ(pictures_.GetHoveredObject(), nullptr);
  pictures_.UpdatePartTints(nullptr);
  EXPECT_EQ(pictures_.tint(0), kPartHighlightTint);
  EXPECT_EQ(pictures_.tint(1), kPartNormalTint);
  EXPECT_EQ(pictures_.tint(2), kPartNormalTint);
  pictures_.ClearHover();
  EXPECT_EQ(pictures_.GetHoveredObject(), nullptr);
  const std::vector<const IBtlFocusableObj*> selection = {&gate_};
  pictures_.UpdatePartTints(&selection);
  EXPECT_EQ(pictures_.tint(0), kPartHighlightTint);
  EXPECT_EQ(pictures_.tint(1), kPartHighlightTint);
  EXPECT_EQ(pictures_.tint(2), kPartNormalTint);
}

}  // namespace
}  // namespace battle
