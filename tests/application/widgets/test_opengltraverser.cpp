// The OpenGL traverser's settings that need no GL context: buffers and pass
// masks, clear flags, culling switches, and frames that cannot be drawn.
#include <gtest/gtest.h>

#include "ropengltraverser.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"

TEST(OpenGLTraverser, FrontBufferChoosesBufferAndPassMask) {
  rOpenGLTraverser t(nullptr);
  EXPECT_EQ(t.GetPassMask(), rDsgTraverser::NormalPass);
  struct Case {
    signed char value;
    unsigned char front;
    std::uint32_t mask;
  };
  for (const Case& c : {Case{-1, 0, rDsgTraverser::FrontPass}, Case{1, 1, rDsgTraverser::FrontPass},
                        Case{0, 0, rDsgTraverser::NormalPass}}) {
    t.SetFrontBuffer(c.value);
    EXPECT_EQ(t.GetFrontBuffer(), c.front) << int(c.value);
    EXPECT_EQ(t.GetPassMask(), c.mask) << int(c.value);
  }
}

TEST(OpenGLTraverser, DefaultsAndFramesThatCannotBeDrawn) {
  rOpenGLTraverser t(nullptr);
  EXPECT_EQ(t.GetPickWindowWidth(), 12);
  EXPECT_EQ(t.GetPickWindowHeight(), 12);
  EXPECT_EQ(t.GetClearFlags(), 3);
  EXPECT_EQ(t.SetClearFlags(0), 0);
  EXPECT_EQ(t.GetElementCulling(), 1);
  EXPECT_EQ(t.SetElementCulling(7), 1);
  EXPECT_EQ(t.SetDetailCulling(0), 0);
  rDsgGraph graph;
  rDsgCamera camera;
  // Neither graph nor camera; no view (and so no context) to draw into.
  EXPECT_FALSE(t.RenderBegin(nullptr, nullptr, nullptr));
  EXPECT_FALSE(t.RenderBegin(&graph, &camera, nullptr));
  EXPECT_EQ(t.GetGraph(), &graph);
  EXPECT_EQ(t.GetCamera(), &camera);
}
