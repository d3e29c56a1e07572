// The OpenGL panel's platform settings: defaults written for missing keys,
// mode words read in any case, an unknown word kept out with an error text,
// and the surface format they ask for. The panel is never shown here (the
// offscreen platform has no GL windows).
#include <gtest/gtest.h>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "ropenglpanel.h"

namespace {

const char* const kKeys[] = {"Render.Platform.Acceleration.Mode", "Render.Platform.Acceleration.Fix",
                             "Render.Platform.Choose.Mode",       "Render.Platform.Choose.Pixelformat",
                             "Render.Platform.Colors.Fix",        "Render.Platform.Colors.Bits",
                             "Render.Platform.Depth.Fix",         "Render.Platform.Depth.Bits",
                             "Render.Platform.Stencil.Fix",       "Render.Platform.Stencil.Bits",
                             "Render.Platform.Accu.Fix",          "Render.Platform.Accu.Bits",
                             "Render.Platform.Stereo.Enabled"};

struct PanelSettings : ::testing::Test {
  rEnvironment* env = rEnvironment::GetGlobal();
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  void Clear() {
    for (const char* k : kKeys) env->SetEntry(k, nullptr, 0);
  }
};

TEST_F(PanelSettings, MissingKeysAreWrittenWithTheDefaults) {
  rOpenGLPanel panel;
  EXPECT_EQ(std::string(rEnvironment::GetValue<rStoreString>(env, kKeys[0]).c_str()), "ICD");
  EXPECT_EQ(std::string(rEnvironment::GetValue<rStoreString>(env, kKeys[2]).c_str()), "SYSTEM");
  // The other keys in reading order, as ints.
  const int ints[13] = {-1, 0, -1, 1, 0, 32, 0, 16, 0, 8, 0, 0, 0};
  for (int i = 0; i < 13; ++i) {
    if (ints[i] < 0) continue;
    EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(env, kKeys[i]).value, ints[i]) << kKeys[i];
  }
  // This run keeps the built-in choice (system_screen): 16 depth bits, no
  // stencil bits since they are not fixed.
  EXPECT_EQ(panel.GetSettings().chooseMode, 2);
  EXPECT_EQ(panel.MakeFormat().depthBufferSize(), 16);
  EXPECT_EQ(panel.MakeFormat().stencilBufferSize(), 0);
  EXPECT_TRUE(panel.GetErrorText().isEmpty());
}

TEST_F(PanelSettings, ModeWordsAndFixedBits) {
  struct Case {
    const char* choose;
    const char* accel;
    int chooseMode;
    int accelMode;
    const char* error;
  };
  const Case cases[] = {
      {"Auto", "soft", 0, 2, ""},
      {"SYSTEM_SCREEN", "Mcd", 2, 1, ""},
      {"fix", "icd", 3, 0, ""},
      {"xyz", "icd", 2, 0, "Unknown token 'xyz' assigned for Render.Platform.Choose.Mode"},
  };
  for (const Case& c : cases) {
    rEnvironment::SetValue(env, kKeys[2], rStoreString(c.choose), 0);
    rEnvironment::SetValue(env, kKeys[0], rStoreString(c.accel), 0);
    rEnvironment::SetValue(env, "Render.Platform.Stencil.Fix", rStoreInt(1), 0);
    rEnvironment::SetValue(env, "Render.Platform.Stencil.Bits", rStoreInt(8), 0);
    rEnvironment::SetValue(env, "Render.Platform.Depth.Bits", rStoreInt(24), 0);
    rOpenGLPanel panel;
    EXPECT_EQ(panel.GetSettings().chooseMode, c.chooseMode) << c.choose;
    EXPECT_EQ(panel.GetSettings().accelerationMode, c.accelMode) << c.accel;
    EXPECT_EQ(panel.GetErrorText().toStdString(), c.error);
    EXPECT_EQ(panel.MakeFormat().stencilBufferSize(), 8);
    EXPECT_EQ(panel.MakeFormat().depthBufferSize(), 24);
  }
}

}  // namespace
