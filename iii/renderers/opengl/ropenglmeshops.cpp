// The traverser's mesh cache operations: building, dropping and drawing the
// GL-side cache of a triangle mesh.
#include <GL/gl.h>

#include <QMessageBox>
#include <QOpenGLContext>
#include <QString>

#include "ropenglmeshcache.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "scene/rmaterial.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rpolymesh.h"

namespace {

void ReportContextFailure(int line) {
  const QString text = QString::asprintf("FILE:%s \nLINE:%d \nMSG :'%s'", "iii/renderers/opengl/ropengltraverser",
                                         line, "rOpenGLTraverser::UnOptimize:  wglMakeCurrent 2) failed");
  QMessageBox::warning(nullptr, QStringLiteral("FUNCTIONALITY NOT IMPLEMENTED YET"), text, QMessageBox::Ok);
}

}  // namespace

void rOpenGLTraverser::Optimize(rPolyMesh* mesh) {
  if (!mesh) return;
  // One array draw takes one material: a mesh without its own takes the one
  // all its polygons share, and stays uncached when they differ.
  if (!mesh->GetMaterial() && mesh->PolygonCount() > 0) {
    rMaterial* shared = mesh->GetPolygon(0)->GetMaterial();
    for (const rPolygon* p : mesh->Polygons())
      if (p->GetMaterial() != shared) return;
    mesh->SetMaterial(shared);
  }
  BuildGeoCache(mesh);
}

bool rOpenGLTraverser::BuildGeoCache(rPolyMesh* mesh) {
  auto* geo = new rOpenGlGeo;
  if (!geo->Build(mesh)) {
    delete geo;
    return false;
  }
  mesh->SetCache(geo);
  return true;
}

void rOpenGLTraverser::UnOptimize(rPolyMesh* mesh) {
  if (!mesh || !mesh->GetCache()) return;
  if (!owner_ || (!owner_->IsCurrent() && !owner_->MakeCurrent())) {
    ReportContextFailure(6217);
    return;
  }
  if (auto* geo = dynamic_cast<rOpenGlGeo*>(mesh->GetCache())) geo->DeleteList();
  mesh->SetCache(nullptr);
  // Callers are outside any drawing (the optimisation switch); they leave
  // no context current.
  owner_->DoneCurrent();
  if (QOpenGLContext::currentContext()) ReportContextFailure(6228);
}

bool rOpenGLTraverser::DrawCachedMesh(rPolyMesh* mesh) {
  if (!rRenderPlatform::GetOptimization()) return false;
  auto* geo = dynamic_cast<rOpenGlGeo*>(mesh->GetCache());
  if (!geo) return false;
  if (!mesh->IsCacheCurrent()) {
    // The mesh changed since the cache was built: its arrays and list are
    // stale. A mesh that no longer qualifies draws plainly from now on.
    geo->DeleteList();
    mesh->SetCache(nullptr);
    if (!BuildGeoCache(mesh)) return false;
    geo = static_cast<rOpenGlGeo*>(mesh->GetCache());
  }
  const bool twoSided = mesh->GetUseBackface() || !backFaceCulling_;
  // Facing is left to GL: back faces are culled unless the mesh shows them.
  if (twoSided) {
    glDisable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  } else {
    glEnable(GL_CULL_FACE);
  }
  geo->Draw();
  drawnPolygons_ += geo->polygonCount;
  if (twoSided) {
    if (backFaceCulling_) glEnable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, backFaceCulling_ ? 0 : 1);
  }
  return true;
}

// Edges, highlights and shading modes of polygon meshes.

namespace {

void EdgeVertices(const rEdge* e) {
  glVertex3d(e->p0->position.x, e->p0->position.y, e->p0->position.z);
  glVertex3d(e->p1->position.x, e->p1->position.y, e->p1->position.z);
}

// The points (at pointSize) and edges of mesh that carry flag; begin sets
// the drawing state up before the first of them.
template <class Begin>
void DrawFlaggedPointsAndEdges(const rPolyMesh* mesh, rPrimitiveFlags flag, float pointSize, Begin&& begin) {
  bool any = false;
  for (const rPolyPoint* p : mesh->Points()) {
    if (!p->TestFlag(flag)) continue;
    if (!any) {
      begin();
      glPointSize(pointSize);
      glBegin(GL_POINTS);
      any = true;
    }
    glVertex3d(p->position.x, p->position.y, p->position.z);
  }
  if (any) {
    glEnd();
    glPointSize(1.0f);
  }
  any = false;
  for (const rEdge* e : mesh->Edges()) {
    if (!e->p0 || !e->p1 || !e->TestFlag(flag)) continue;
    if (!any) {
      begin();
      glBegin(GL_LINES);
      any = true;
    }
    EdgeVertices(e);
  }
  if (any) glEnd();
}

// Which side of polygon p the eye is on: 1 in front, -1 behind, 0 in its plane.
int FacingSign(const rPolygon* p, const rVector& eye, const rVector& on) {
  const double d = p->GetNormal().Dot(eye - on);
  return d > 0.0 ? 1 : (d < 0.0 ? -1 : 0);
}

void BoxLines(const rBBox& box) {
  const rVector& a = box.GetMin();
  const rVector& b = box.GetMax();
  // A flat box is one loop in its plane: its edges drawn twice would cancel
  // where the lines are inverted (the highlight box).
  if (a.x == b.x || a.y == b.y || a.z == b.z) {
    glBegin(GL_LINE_LOOP);
    if (a.z == b.z) {
      glVertex3d(a.x, a.y, a.z), glVertex3d(b.x, a.y, a.z), glVertex3d(b.x, b.y, a.z), glVertex3d(a.x, b.y, a.z);
    } else if (a.y == b.y) {
      glVertex3d(a.x, a.y, a.z), glVertex3d(b.x, a.y, a.z), glVertex3d(b.x, a.y, b.z), glVertex3d(a.x, a.y, b.z);
    } else {
      glVertex3d(a.x, a.y, a.z), glVertex3d(a.x, b.y, a.z), glVertex3d(a.x, b.y, b.z), glVertex3d(a.x, a.y, b.z);
    }
    glEnd();
    return;
  }
  const double x[2] = {a.x, b.x}, y[2] = {a.y, b.y}, z[2] = {a.z, b.z};
  glBegin(GL_LINES);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      glVertex3d(x[0], y[i], z[j]), glVertex3d(x[1], y[i], z[j]);
      glVertex3d(x[i], y[0], z[j]), glVertex3d(x[i], y[1], z[j]);
      glVertex3d(x[i], y[j], z[0]), glVertex3d(x[i], y[j], z[1]);
    }
  glEnd();
}

}  // namespace

void rOpenGLTraverser::RestoreDiffuseColour() {
  rMaterial* m = GetCurrentMaterial() ? GetCurrentMaterial() : defaultMaterial_.Get();
  if (m) glColor3fv(m->GetDiffuse());
}

void rOpenGLTraverser::DrawAllEdges(const rPolyMesh* mesh) {
  if (mesh->Edges().empty()) return;
  SetLighting(false);
  const int saved = depthSelector_;
  SetDepthFunction(2);
  glBegin(GL_LINES);
  for (const rEdge* e : mesh->Edges())
    if (e->p0 && e->p1) EdgeVertices(e);
  glEnd();
  SetDepthFunction(saved);
}

void rOpenGLTraverser::DrawCategoryEdges(const rPolyMesh* mesh) {
  if (mesh->Edges().empty()) return;
  SetLighting(false);
  const int saved = depthSelector_;
  SetDepthFunction(2);
  glBegin(GL_LINES);
  for (const rEdge* e : mesh->Edges()) {
    if (!e->p0 || !e->p1) continue;
    switch (e->category) {
      case 0: glColor3f(0.6f, 0.6f, 0.6f); break;
      case 1:
      case 6: glColor3f(1.0f, 1.0f, 1.0f); break;
      case 2: glColor3f(1.0f, 1.0f, 0.0f); break;
      case 3: glColor3f(1.0f, 0.0f, 0.0f); break;
      case 4: glColor3f(0.0f, 0.0f, 1.0f); break;
      case 5: glColor3f(0.0f, 0.0f, 0.0f); break;
      default: break;  // keeps the previous colour
    }
    EdgeVertices(e);
  }
  glEnd();
  SetDepthFunction(saved);
}

void rOpenGLTraverser::DrawFeatureEdges(const rPolyMesh* mesh, const rVector& eye) {
  if (mesh->Edges().empty()) return;
  SetLighting(false);
  glLineWidth(2.0f);
  const int saved = depthSelector_;
  SetDepthFunction(2);
  glBegin(GL_LINES);
  for (const rEdge* e : mesh->Edges()) {
    if (!e->p0 || !e->p1) continue;
    // The polygons along the edge, each once (a polygon may use an edge in
    // both directions only when degenerate).
    const rPolygon* first = nullptr;
    const rPolygon* second = nullptr;
    for (const rVertex* u : e->uses) {
      const rPolygon* p = u->GetPolygon();
      if (!first) first = p;
      else if (p != first) {
        second = p;
        break;
      }
    }
    bool draw = false;
    switch (e->category) {
      case rEdge::Open:
      case rEdge::NonManifold:
        // Borders and junctions of more than two faces always show.
        draw = true;
        break;
      case rEdge::Sharp:
        // A crease shows while one of its faces turns to the eye.
        draw = (first && FacingSign(first, eye, e->p0->position) > 0) ||
               (second && FacingSign(second, eye, e->p0->position) > 0);
        break;
      case rEdge::Smooth:
        // A smooth edge shows only on the outline: one face towards the eye,
        // the other away.
        draw = first && second && FacingSign(first, eye, e->p0->position) != FacingSign(second, eye, e->p0->position);
        break;
      default:
        break;
    }
    if (draw) EdgeVertices(e);
  }
  glEnd();
  SetDepthFunction(saved);
  glLineWidth(lineWidth_);
}

bool rOpenGLTraverser::DrawSelectedPrimitives(const rPolyMesh* mesh, bool /*outlined*/) {
  bool started = false;
  // Selected primitives show through everything in the selection material.
  auto begin = [&] {
    if (started) return;
    started = true;
    SetLighting(false);
    ApplyMaterial(selectionMaterial_.Get());
  };
  DrawFlaggedPointsAndEdges(mesh, rPrimSelected, 6.0f, begin);
  for (const rPolygon* p : mesh->Polygons()) {
    if (!p->TestFlag(rPrimSelected)) continue;
    begin();
    glBegin(GL_LINE_LOOP);
    for (const rVertex* v : p->Vertices()) glVertex3d(v->GetPoint()->position.x, v->GetPoint()->position.y, v->GetPoint()->position.z);
    glEnd();
  }
  if (started) {
    if (rMaterial* m = GetCurrentMaterial()) ApplyMaterial(m);
    else SetDepthFunction(2);
  }
  return started;
}

bool rOpenGLTraverser::DrawFocusedPrimitives(const rPolyMesh* mesh, bool /*outlined*/) {
  bool started = false;
  // Focused primitives invert what lies under them, so they show on any
  // colour and vanish when drawn twice.
  auto begin = [&] {
    if (started) return;
    started = true;
    SetLighting(false);
    ApplyMaterial(focusMaterial_.Get());
    glDepthMask(GL_FALSE);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
  };
  DrawFlaggedPointsAndEdges(mesh, rPrimFocused, 8.0f, begin);
  bool stippled = false;
  for (const rPolygon* p : mesh->Polygons()) {
    if (!p->TestFlag(rPrimFocused)) continue;
    begin();
    if (!stippled) {
      // A one-pixel checkerboard: the face shows half covered.
      GLubyte pattern[128];
      for (int row = 0; row < 32; ++row)
        for (int b = 0; b < 4; ++b) pattern[row * 4 + b] = (row & 1) ? 0x55 : 0xAA;
      glPolygonStipple(pattern);
      glEnable(GL_POLYGON_STIPPLE);
      stippled = true;
    }
    glBegin(GL_POLYGON);
    for (const rVertex* v : p->Vertices()) glVertex3d(v->GetPoint()->position.x, v->GetPoint()->position.y, v->GetPoint()->position.z);
    glEnd();
  }
  if (started) {
    glDisable(GL_POLYGON_STIPPLE);
    glDepthMask(GL_TRUE);
    glDisable(GL_COLOR_LOGIC_OP);
    if (rMaterial* m = GetCurrentMaterial()) ApplyMaterial(m);
    else SetDepthFunction(2);
  }
  return started;
}

void rOpenGLTraverser::DrawSetBox(const rBBox& box, float red, float green, float blue) {
  if (!box.IsValid()) return;
  SetLighting(false);
  glColor3f(red, green, blue);
  BoxLines(box);
  RestoreDiffuseColour();
}

void rOpenGLTraverser::DrawOutlineBoxes(const rGeoSet* set) {
  // A set drawn again from the late lists has its boxes already: the
  // inverted highlight drawn twice would be gone.
  if (!inMainPass_) return;
  const bool outline = set->TestFlags(rGeoSet::Outline);
  const bool highlight = GetPassMask() == FrontPass && set->TestFlags(rGeoSet::Outline2);
  if (!outline && !highlight) return;
  // The set itself is drawn lit or unlit as it was before its boxes.
  const int lit = lighting_;
  if (outline) DrawSetBox(set->GetBBox(), 1.0f, 0.0f, 0.0f);
  if (highlight) DrawSetHighlightBox(set->GetBBox());
  if (lit >= 0) SetLighting(lit == 1);
}

void rOpenGLTraverser::DrawSetHighlightBox(const rBBox& box) {
  if (!box.IsValid()) return;
  // White lines in XOR invert the pixels under them.
  glDepthMask(GL_FALSE);
  glLogicOp(GL_INVERT);
  glLogicOp(GL_XOR);
  glEnable(GL_COLOR_LOGIC_OP);
  glLineWidth(1.0f);
  const int saved = depthSelector_;
  SetDepthFunction(1);
  DrawSetBox(box, 1.0f, 1.0f, 1.0f);
  SetDepthFunction(saved);
  glLineWidth(lineWidth_);
  glDepthMask(GL_TRUE);
  glDisable(GL_COLOR_LOGIC_OP);
}

bool rOpenGLTraverser::ApplyShadingMode() {
  switch (shadingMode_) {
    case 1:
      return false;
    case 2:
      SetLighting(false);
      return false;
    case 4:
      SetLighting(false);
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      return true;
    case 16:
      SetLighting(false);
      glShadeModel(GL_FLAT);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      return true;
    case 32:
      SetLighting(true);
      glShadeModel(GL_FLAT);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      return true;
    case 64:
      SetLighting(true);
      glShadeModel(GL_SMOOTH);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      return true;
    default:
      return true;
  }
}

// --- selection marks ------------------------------------------------------------

namespace {

// The box an element mark outlines: the element's bound, or its geometry's
// box when asked for or when the bound is not worked out.
rBBox MarkBox(rDsgElement* e, bool container) {
  if (!container)
    if (const rBound* b = e->GetBound(); b && b->IsValid() && !b->IsUnbounded()) return rBBox(b->GetMin(), b->GetMax());
  rGeoContainer* c = e->GetGeoContainer();
  return c ? c->GetBBox() : rBBox();
}

}  // namespace

void rOpenGLTraverser::DrawElementMarks(rDsgElement* e) {
  if (shadowPass_) return;
  if (GetPassMask() & NormalPass) {
    for (const bool container : {false, true}) {
      if (!e->TestFlag(container ? rDsgElement::ContainerBox : rDsgElement::ElementBox)) continue;
      const rBBox box = MarkBox(e, container);
      if (!box.IsValid()) continue;
      // One pixel wide and depth-tested: what lies nearer hides the outline.
      const int saved = depthSelector_;
      SetDepthFunction(3);
      if (lineWidth_ != 1.0f) {
        glLineWidth(1.0f);
        lineWidth_ = 1.0f;
      }
      const float* c = selectionMaterial_->GetDiffuse();
      DrawSetBox(box, c[0], c[1], c[2]);
      SetDepthFunction(saved);
    }
  }
  if (GetPassMask() & FrontPass) {
    for (const bool container : {false, true})
      if (e->TestFlag(container ? rDsgElement::ContainerHighlight : rDsgElement::ElementHighlight))
        DrawSetHighlightBox(MarkBox(e, container));
  }
  SetLighting(true);
}

void rOpenGLTraverser::DrawSelectionTint(const rPolyMesh* mesh) {
  if (shadowPass_ || mesh->PolygonCount() == 0) return;
  // The outlines of the faces in the selection colour, over the faces the
  // shading mode drew (pulled a little towards the eye so that they win the
  // depth test against those faces whichever path drew them).
  SetLighting(false);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(-1.0f, -2.0f);
  const int saved = depthSelector_;
  SetDepthFunction(3);
  glColor3fv(selectionMaterial_->GetDiffuse());
  for (const rPolygon* p : mesh->Polygons()) {
    if (p->VertexCount() < 3) continue;
    glBegin(GL_POLYGON);
    for (const rVertex* v : p->Vertices()) {
      const rVector& q = v->GetPoint()->position;
      glVertex3d(q.x, q.y, q.z);
    }
    glEnd();
  }
  SetDepthFunction(saved);
  glDisable(GL_POLYGON_OFFSET_LINE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  RestoreDiffuseColour();
}

