#pragma once
// Display tests that draw a graph of their own in a bare OpenGL panel: the
// panel takes its view's traverser when the context is ready (with the tests'
// background) and, at each paint, updates the graph and draws it through the
// camera; afterRender (optional) runs after the drawing with the context
// current.
#include <QImage>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "apptestsupport.h"

#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rtransforms.h"

namespace zsapptest {

inline void WireTestView(rOpenGLPanel& panel, rDsgGraph& graph, rDsgCamera& camera, rOpenGLTraverser*& traverser,
                         std::function<void()> afterRender = {}) {
  panel.OnContextReady = [&panel, &traverser] {
    traverser = panel.GetRenderView()->GetTraverser();
    traverser->SetBackgroundColor(0.2f, 0.3f, 0.4f);
  };
  panel.OnPaint = [&panel, &graph, &camera, &traverser, afterRender = std::move(afterRender)] {
    rDsgUpdateInfo info;
    rTransforms start;
    info.PushTransforms(&start);
    info.force = true;
    graph.Update(info);
    camera.SetAspect(double(panel.width()) / panel.height());
    traverser->RenderBegin(&graph, &camera, nullptr);
    if (afterRender) afterRender();
  };
}

// Shows the panel when it is hidden, waits until it has drawn what its graph
// holds now and answers the picture.
inline QImage DrawTestView(rOpenGLPanel& panel) {
  if (!panel.isVisible()) {
    panel.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
  }
  EXPECT_TRUE(WaitForFrame(&panel));
  return panel.grabFramebuffer();
}

}  // namespace zsapptest
