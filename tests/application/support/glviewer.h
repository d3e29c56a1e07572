#pragma once
// Display tests that draw a graph of their own in a bare OpenGL panel: the
// panel takes its view's traverser when the context is ready (with the tests'
// background) and, at each paint, updates the graph and draws it through the
// camera; afterRender (optional) runs after the drawing with the context
// current. TestViewer is such a panel with its graph, lights and camera.
#include <QImage>
#include <QPoint>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "apptestsupport.h"

#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "scene/rbound.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsglight.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rtransforms.h"

namespace zsapptest {

// A material without highlights whose ambient equals its diffuse colour: under
// the viewer's ambient light of 1 a lit face shows exactly that colour.
inline rMaterial* FlatMaterial(const char* name, float r, float g, float b, float opacity = 1.0f) {
  auto* m = new rMaterial(name);
  m->SetAmbient(r, g, b, opacity);
  m->SetDiffuse(r, g, b);
  m->SetSpecular(0.0f, 0.0f, 0.0f);
  m->SetOpacity(opacity);
  return m;
}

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

// A bare panel of 400 x 300 drawing a graph of its own: a root element with
// a transform, a bound and a geometry container (its children are detached,
// not deleted, when the viewer goes), an ambient light, and a camera (near
// 100, far 50000) looking straight down the z axis at the origin from 8000
// above (x to the right, y up on the screen). With AmbientAndSun the
// ambient light is dimmer and a directional "sun" lights the graph as well.
struct TestViewer {
  enum class Lighting { Ambient, AmbientAndSun };

  explicit TestViewer(Lighting lighting = Lighting::Ambient) {
    root.AllocTransform();
    root.AllocBound();
    root.AllocGeometry()->AllocContainer();
    graph.SetRootNode(&root);
    ambient.SetType(rDsgLight::Ambient);
    if (lighting == Lighting::AmbientAndSun) {
      ambient.SetIntensity(0.3);
      sun.SetType(rDsgLight::Directional);
      sun.SetIntensity(0.8);
      graph.AddLight(&ambient);
      graph.AddLight(&sun);
    } else {
      ambient.SetIntensity(1.0);
      graph.AddLight(&ambient);
    }
    camera.SetNear(100.0);
    camera.SetFar(50000.0);
    camera.LookAt(rVector(0.0, 0.0, 8000.0), rVector(0.0), rVector(0.0, 1.0, 0.0));
    panel.resize(400, 300);
    WireTestView(panel, graph, camera, traverser, [this] {
      if (afterRender) afterRender();
    });
  }
  ~TestViewer() { root.DetachChildren(); }
  TestViewer(const TestViewer&) = delete;
  TestViewer& operator=(const TestViewer&) = delete;

  QImage Show() { return DrawTestView(panel); }

  // The view pixel (y from the top) showing world point p in the last frame.
  QPoint Pixel(const rVector& p) const {
    const rVector e = traverser->modelview.Transform(p);
    const double* m = traverser->projection.Data();
    const double cx = m[0] * e.x + m[4] * e.y + m[8] * e.z + m[12];
    const double cy = m[1] * e.x + m[5] * e.y + m[9] * e.z + m[13];
    const double cw = m[3] * e.x + m[7] * e.y + m[11] * e.z + m[15];
    return {int(std::lround((cx / cw + 1.0) * 0.5 * panel.width())),
            int(std::lround((1.0 - cy / cw) * 0.5 * panel.height()))};
  }

  // What a pick at the view pixel finds within radius pixels (and its depth).
  const void* PickAt(const QPoint& at, int radius = 0, float* depth = nullptr) {
    traverser->SetPickPosition(at.x(), at.y());
    EXPECT_TRUE(traverser->SelectBegin(&graph, &camera, nullptr));
    return traverser->FindPickObject(traverser->PickedAtRadius(radius, depth));
  }

  rDsgGraph graph;
  rDsgElement root{"root"};
  rDsgLight ambient{"ambient"};
  rDsgLight sun{"sun"};
  rDsgCamera camera{"camera"};
  rOpenGLPanel panel;
  rOpenGLTraverser* traverser = nullptr;
  std::function<void()> afterRender;  // runs after each drawing, the context current
};

}  // namespace zsapptest
