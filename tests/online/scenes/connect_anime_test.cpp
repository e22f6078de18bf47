// The connecting animation over the UI harness at 1920 x 1080: the part the
// clock selects, one animation at a time, frames pumped only on request,
// and the memory of a shown animation given back on hiding.
#include "online/scenes/connect_anime.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui/surface_pixels.h"

namespace orvex::test {
namespace {

class ConnectAnime : public UiHarnessTest {
 protected:
  void TearDown() override { HideConnectAnime(); }
  ConnectAnimeParams Params() {
    ConnectAnimeParams p;
    InitConnectAnimeParams(&p);
    p.allocator = h_->allocator();
    p.z = 0x100000;
    return p;
  }
};

// Twelve parts of 100 ms in a 1.2 s loop of the clock, computed in 64 bits
// (the 32-bit product wraps from 143,165,577 ms on and would give 1749 at
// the clock's last value).
TEST(ConnectAnimePart, FollowsTheClock) {
  const struct {
    uint32_t now;
    int part;
  } rows[] = {{0, 1742}, {99, 1742}, {100, 1743}, {1000, 1752}, {1199, 1753}, {1200, 1742}, {0xFFFFFFFFu, 1746}};
  for (const auto& r : rows) EXPECT_EQ(ConnectAnimePartAt(r.now), r.part) << r.now;
}

TEST_F(ConnectAnime, ShowStepHide) {
  const int baseline = h_->allocator()->GetUsedSize();
  StepConnectAnime(1);  // none shown: nothing, no frame
  HideConnectAnime();
  EXPECT_EQ(h_->frames(), 0);
  EXPECT_EQ(g_p_connect_anime, nullptr);

  ShowConnectAnime(Params());
  COnlineConnectAnime* anime = g_p_connect_anime;
  ASSERT_NE(anime, nullptr);
  EXPECT_EQ(anime->GetAbsoluteRect(), (IntRect{860, 440, 200, 200})) << "centred on the screen";
  EXPECT_EQ(anime->m_z, 0x100000u);
  EXPECT_NE(anime->m_flags & kViewVisible, 0u);
  ASSERT_NE(anime->m_p_picture, nullptr);
  const int shown = h_->allocator()->GetUsedSize();
  ShowConnectAnime(Params());
  EXPECT_EQ(g_p_connect_anime, anime) << "a second show changes nothing";
  EXPECT_EQ(h_->allocator()->GetUsedSize(), shown);

  // At 1000 ms the picture is part 1752.
  h_->clock().Set(1000);
  StepConnectAnime(0);
  EXPECT_EQ(h_->frames(), 0) << "no frame without the flag";
  EXPECT_EQ(anime->m_now, 1000u);
  COrvexSurface* want = NewOwnedSurface(200, 200, h_->allocator());
  ASSERT_NE(want, nullptr);
  want->Clear();
  LoadImageGroup(109);
  BlitImagePart(1752, {0, 0, 200, 200}, want, 0, 0);
  ReleaseImageGroup(109);
  EXPECT_EQ(SurfacePixels(*anime->m_p_picture), SurfacePixels(*want));
  BlitImagePart(1743, {0, 0, 200, 200}, want, 0, 0);
  EXPECT_NE(SurfacePixels(*anime->m_p_picture), SurfacePixels(*want)) << "the parts differ";
  DeleteSurface(want);

  StepConnectAnime(1);
  EXPECT_EQ(h_->frames(), 1) << "one frame with the flag";

  HideConnectAnime();
  EXPECT_EQ(g_p_connect_anime, nullptr);
  EXPECT_EQ(h_->allocator()->GetUsedSize(), baseline);
}

TEST_F(ConnectAnime, NoAllocatorShowsNone) {
  ConnectAnimeParams p = Params();
  p.allocator = nullptr;
  ShowConnectAnime(p);
  EXPECT_EQ(g_p_connect_anime, nullptr);
}

}  // namespace
}  // namespace orvex::test
