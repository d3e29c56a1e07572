// Materials: the defaults, the shininess and opacity rules, the range checks
// of the GL state, copying, textures and counting.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rt/rtsmartrefptr.h"
#include "scene/rmaterial.h"

namespace {

// c must point at four floats, in the order red, green, blue, alpha. EXPECT_FLOAT_EQ allows for
// rounding in the last places.
void ExpectColour(const float* c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c[0], r);
  EXPECT_FLOAT_EQ(c[1], g);
  EXPECT_FLOAT_EQ(c[2], b);
  EXPECT_FLOAT_EQ(c[3], a);
}

TEST(Material, Defaults) {
  rMaterial m("steel");
  EXPECT_STREQ(m.GetName().c_str(), "steel");
  ExpectColour(m.GetAmbient(), 0.2f, 0.2f, 0.2f, 1.0f);
  ExpectColour(m.GetDiffuse(), 0.8f, 0.8f, 0.8f, 1.0f);
  ExpectColour(m.GetSpecular(), 0, 0, 0, 1);
  ExpectColour(m.GetEmissive(), 0, 0, 0, 1);
  EXPECT_EQ(m.GetShininess(), 0.0f);
  EXPECT_EQ(m.GetShininessExponent(), 0.0f);
  EXPECT_EQ(m.GetOpacity(), 1.0f);
  EXPECT_EQ(m.GetDepthSelector(), 2);
  EXPECT_EQ(m.GetLateMode(), 0);
  EXPECT_EQ(m.GetColourMask(), rMaterial::MaskAll);
  EXPECT_FALSE(m.HasStipple());
  EXPECT_EQ(m.GetLineWidth(), 1.0f);
  EXPECT_FALSE(m.IsTransparent());
  EXPECT_EQ(m.GetTexture1(), nullptr);
  EXPECT_FALSE(m.IsHidden() || m.IsSystem() || m.IsUnlisted());
  EXPECT_EQ(m.GetRefCount(), 0);
}

TEST(Material, InheritanceValues) {
  EXPECT_EQ(rMaterial::InheritTree, rMaterial::InheritOwn | rMaterial::InheritDescendants);
  EXPECT_EQ(rMaterial::InheritOwnOnly, rMaterial::InheritOwn | rMaterial::InheritStopAtLevel);
  EXPECT_EQ(rMaterial::InheritToSameLevel, 7);
}

TEST(Material, ShininessExponentIsClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value, exponent;
  } cases[] = {{0.0f, 0.0f}, {0.5f, 63.5f}, {1.0f, 127.0f}, {2.0f, 127.0f}, {-0.25f, 0.0f}, {nan, 0.0f}};
  for (const Case& c : cases) {
    rMaterial m;
    m.SetShininess(c.value);
    EXPECT_EQ(m.GetShininessExponent(), c.exponent) << c.value;
    // NaN is unequal to itself, so the check of the stored value would fail on it.
    if (!std::isnan(c.value)) {
      EXPECT_EQ(m.GetShininess(), c.value) << "the value stays as given";
    }
  }
}

TEST(Material, OpacityIsTheDiffuseAlpha) {
  rMaterial m;
  m.SetDiffuse(1, 0, 0);
  m.SetOpacity(0.25f);
  EXPECT_EQ(m.GetOpacity(), 0.25f);
  ExpectColour(m.GetDiffuse(), 1, 0, 0, 0.25f);
  ExpectColour(m.GetAmbient(), 0.2f, 0.2f, 0.2f, 1.0f);  // only the diffuse alpha
}

TEST(Material, StateRangesAreChecked) {
  rMaterial m;
  for (int s : {0, 7}) EXPECT_TRUE(m.SetDepthSelector(s));
  for (int s : {-1, 8}) EXPECT_FALSE(m.SetDepthSelector(s));
  // The refused -1 and 8 leave the last accepted value, 7, in place.
  EXPECT_EQ(m.GetDepthSelector(), 7);
  EXPECT_TRUE(m.SetLateMode(3));
  EXPECT_FALSE(m.SetLateMode(4));
  EXPECT_EQ(m.GetLateMode(), 3);
  // The colour mask is cut rather than refused: of 0xFF the low four bits stay.
  m.SetColourMask(0xFF);
  EXPECT_EQ(m.GetColourMask(), 0xF);
  m.SetStipple(2, 0x0F0F);
  EXPECT_TRUE(m.HasStipple());
  EXPECT_EQ(m.GetStipplePattern(), 0x0F0F);
  // A negative first argument turns stippling off, even with a pattern that has bits set.
  m.SetStipple(-3, 0x0F0F);
  EXPECT_FALSE(m.HasStipple());
}

TEST(Material, TexturesAndCopies) {
  // Textures are opaque here; any distinct addresses serve.
  int t1 = 0, t2 = 0;
  // The material may only store and compare these pointers. There is no bitmap behind them, so the
  // test holds only while no call reads through one.
  auto* b1 = reinterpret_cast<rBitmap*>(&t1);
  auto* b2 = reinterpret_cast<rBitmap*>(&t2);
  rMaterial m("a");
  // The projection switch is the material's own: kept without a texture,
  // drawn as a sphere map once there is one.
  m.SetEnvironmentProjection(true);
  EXPECT_TRUE(m.GetEnvironmentProjection());
  EXPECT_FALSE(m.IsSphereMap());
  m.SetTexture1(b1);
  EXPECT_EQ(m.GetTexture1(), b1);
  EXPECT_TRUE(m.IsSphereMap());
  // AddTexture answers the index in the texture list: b1 is at 0, so b2 lands at 1, and adding it
  // again finds that entry.
  EXPECT_EQ(m.AddTexture(b2), 1);
  EXPECT_EQ(m.AddTexture(b2), 1) << "added once";
  EXPECT_EQ(m.AddTexture(nullptr), -1);
  m.SetHidden(true);
  m.SetSystem(true);
  m.SetTransparent(true);
  m.SetBlendMode(3);
  m.SetShininess(0.5f);

  rTSmartRefPtr<rMaterial> counted(new rMaterial("b"));
  *counted = m;  // the count stays the target's
  // The smart pointer holds one reference while m, a local, has none. Copying m's count of 0 over
  // it would upset the release when the pointer goes.
  EXPECT_EQ(counted->GetRefCount(), 1);
  EXPECT_STREQ(counted->GetName().c_str(), "a");
  EXPECT_EQ(counted->GetTextureCount(), 2);
  EXPECT_TRUE(counted->IsHidden() && counted->IsSystem() && !counted->IsUnlisted());
  EXPECT_TRUE(counted->IsTransparent());
  EXPECT_EQ(counted->GetBlendMode(), 3);
  EXPECT_EQ(counted->GetShininessExponent(), 63.5f);
  rMaterial copy(*counted);
  // counted has one holder, yet a copy constructed from it starts with none.
  EXPECT_EQ(copy.GetRefCount(), 0);

  m.RemoveTexture(b1);
  EXPECT_EQ(m.GetTexture1(), b2);
  EXPECT_FALSE(m.IsSphereMap()) << "the sphere map went with the first texture";
  EXPECT_FALSE(m.GetEnvironmentProjection());
  m.SetEnvironmentProjection(true);
  m.SetTexture1(nullptr);
  // SetTexture1 with null drops the only texture left but, unlike RemoveTexture above, leaves the
  // projection switch alone.
  EXPECT_EQ(m.GetTextureCount(), 0);
  EXPECT_TRUE(m.GetEnvironmentProjection()) << "clearing the texture took the switch";
}

}  // namespace
