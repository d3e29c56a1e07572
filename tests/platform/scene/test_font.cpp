// Fonts of texts and frame sets: counted, carried by copies of the sets, and
// told apart by serial numbers that a new font never shares with a dead one.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "scene/rfont.h"
#include "scene/rframe.h"
#include "scene/rtextset.h"

TEST(Font, SerialsAreNeverReusedEvenAtTheSameAddress) {
  std::set<unsigned> seen;
  for (int i = 0; i < 50; ++i) {
    // Freed and made again: the allocator is likely to hand out the same
    // place, the serial must still be new.
    auto* f = new rFont2D("Sans", 12);
    EXPECT_TRUE(seen.insert(f->GetSerial()).second);
    delete f;
  }
  rFont2D a;
  rFont3D b;
  EXPECT_NE(a.GetSerial(), b.GetSerial());
  EXPECT_EQ(a.GetKind(), rFont::Raster);
  EXPECT_EQ(b.GetKind(), rFont::Outline);
}

TEST(Font, PointSizesBelowOneCountAsOne) {
  EXPECT_EQ(rFont2D("", 0).GetPointSize(), 1);
  EXPECT_EQ(rFont2D("", -5).GetPointSize(), 1);
  EXPECT_EQ(rFont2D("", 17).GetPointSize(), 17);
}

TEST(Font, SetsHoldTheirFontAndCopiesShareIt) {
  rTSmartRefPtr<rFont2D> font(new rFont2D("Mono", 14, true));
  rText2DSet text;
  text.SetFont(font.Get());
  rFrameSet frames;
  frames.SetFont(font.Get());
  EXPECT_EQ(font->GetRefCount(), 3);
  std::unique_ptr<rText2DSet> textCopy(text.Clone());
  std::unique_ptr<rFrameSet> framesCopy(frames.Clone());
  EXPECT_EQ(textCopy->GetFont(), font.Get());
  EXPECT_EQ(framesCopy->GetFont(), font.Get());
  // The sets keep the font alive after the caller lets it go.
  const unsigned serial = font->GetSerial();
  font = nullptr;
  ASSERT_NE(text.GetFont(), nullptr);
  EXPECT_EQ(text.GetFont()->GetSerial(), serial);
  text.SetFont(nullptr);
  frames.SetFont(nullptr);
  textCopy->SetFont(nullptr);
  EXPECT_EQ(framesCopy->GetFont()->GetRefCount(), 1);
}
