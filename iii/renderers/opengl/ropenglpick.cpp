// Picking with the OpenGL traverser. The scene is drawn twice into the pick
// window around the pick position with every pickable thing in a flat colour
// that encodes its pick number (from the id table of rPick, so numbers are
// small and never addresses, or the caller's fixed number): the first pass
// draws the high 16 bits and leaves its depth, the second the low 16 bits
// with GL_LEQUAL against that depth, so both halves of a pixel belong to
// the same nearest surface.
#include <GL/gl.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurface>

#include <cfenv>
#include <cmath>

#include "foundation/rdialog.h"
#include "foundation/rstring.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "scene/rbound.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rfloorset.h"
#include "scene/rframe.h"
#include "scene/rtextset.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// Primitive filter bits.
constexpr int kPickPoints = 2;
constexpr int kPickLines = 4;
constexpr int kPickEdges = 8;
constexpr int kPickFaces = 16;
constexpr int kPickFrames = 64;

// Text filter bits.
constexpr int kPickText2D = 1;
constexpr int kPickText3D = 2;
constexpr int kPickFloor = 4;

// Pick-number kinds (the pick mode).
constexpr int kPickElement = rPick::PickElement;
constexpr int kPickFixed = rPick::PickFixed;
constexpr int kPickSet = rPick::PickSet;
constexpr int kPickPrimitive = rPick::PickPrimitive;

rMatrix ReadMatrix(GLenum which) {
  rMatrix m;
  glGetDoublev(which, m.Data());
  return m;
}
}  // namespace

// The offscreen buffer of the pick window: a context sharing the view's
// (so display lists and textures are usable), a surface and a frame buffer
// with depth of the pick window's size.
class rOpenGLPickTarget {
public:
  QOffscreenSurface surface;
  QOpenGLContext context;
  std::unique_ptr<QOpenGLFramebufferObject> fbo;
  QOpenGLContext* shared = nullptr;

  ~rOpenGLPickTarget() {
    // The frame buffer is freed in its own context; the caller's comes back.
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    if (fbo && context.makeCurrent(&surface)) {
      fbo.reset();
      context.doneCurrent();
      if (previous && previousSurface) previous->makeCurrent(previousSurface);
    }
  }

  bool Create(QOpenGLContext* view, int w, int h) {
    shared = view;
    surface.setFormat(view->format());
    surface.create();
    context.setFormat(view->format());
    context.setShareContext(view);
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return false;
    fbo = std::make_unique<QOpenGLFramebufferObject>(w, h, QOpenGLFramebufferObject::CombinedDepthStencil);
    return fbo->isValid();
  }
};

namespace {
// The pick window's offscreen buffer could not be made, or made current:
// nothing is picked, and the user is told.
void ReportPickBufferFailure(int line, const char* what) {
  const rString text = Format("FILE:%s \nLINE:%d \nMSG :'%s'", "iii/renderers/opengl/ropengltraverser", line, what);
  dIzuzDialog::GetGlobal()->Message(text.c_str(), "FUNCTIONALITY NOT IMPLEMENTED YET", dIzuzDialog::Warning,
                                    dIzuzDialog::ButtonsOK);
}

// Makes a context current again (or none) when it goes out of scope.
struct ContextRestorer {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  QSurface* surface = context ? context->surface() : nullptr;
  ~ContextRestorer() {
    if (context && surface) {
      context->makeCurrent(surface);
    } else if (QOpenGLContext* c = QOpenGLContext::currentContext()) {
      c->doneCurrent();
    }
  }
};
}  // namespace

void rOpenGLTraverser::PickColour(std::uint32_t id) {
  const std::uint32_t half = highPass_ ? id >> 16 : id & 0xFFFF;
  const GLubyte c[3] = {GLubyte(half & 0xFF), GLubyte(half >> 8), 0};
  glColor3ubv(c);
}

std::uint32_t rOpenGLTraverser::PickIdOf(const void* set) {
  if (GetPickMode() == kPickFixed) return GetFixedPickId();
  if (GetPickMode() == kPickSet) return GetPickId(set);
  // The innermost group (a component, a cell) stands for everything in it.
  return GetPickId(GetTopGroup());
}

bool rOpenGLTraverser::SelectBegin(rDsgGraph* graph, rDsgCamera* camera, rDsgNode* start) {
  if (!graph && !camera) return false;
  SetGraph(graph);
  SetCamera(camera);
  if (!graph || !camera || !owner_ || !owner_->GetContext()) return false;
  ClearPickIds();
  ClearPickBuffers();
  const int w = GetPickWindowWidth(), h = GetPickWindowHeight();
  ContextRestorer restore;
  if (pickOffscreen_) {
    QOpenGLContext* view = owner_->GetContext();
    if (pickTarget_ && pickTarget_->shared != view) pickTarget_.reset();
    if (!pickTarget_) {
      pickTarget_ = std::make_shared<rOpenGLPickTarget>();
      if (!pickTarget_->Create(view, w, h)) {
        pickTarget_.reset();
        ReportPickBufferFailure(5598, "rOpenGLTraverser::CreateOffscreenContext:  wglMakeCurrent failed");
        return false;
      }
    }
    if (!pickTarget_->context.makeCurrent(&pickTarget_->surface) || !pickTarget_->fbo->bind()) {
      ReportPickBufferFailure(1035, "rOpenGLTraverser::SelectBegin:  wglMakeCurrent 2) failed");
      return false;
    }
  } else if (!owner_->IsCurrent() && !owner_->MakeCurrent()) {
    return false;
  }
  std::fenv_t env;
  std::feholdexcept(&env);
  const bool ok = PickPasses(start);
  std::feupdateenv(&env);
  if (pickOffscreen_) pickTarget_->fbo->release();
  return ok;
}

bool rOpenGLTraverser::PickPasses(rDsgNode* start) {
  const int w = GetPickWindowWidth(), h = GetPickWindowHeight();
  near_ = camera_->GetNear();
  far_ = camera_->GetFar();
  cullNear_ = near_, cullFar_ = far_;
  if (near_ == 0.0 || far_ == 0.0) cullNear_ = 1000.0, cullFar_ = 10000.0;
  cullFactor_ = 1.005 / std::cos(camera_->GetFieldOfView() * kPi / 180.0);
  // The projection of the whole view, narrowed to the pick window: window
  // pixel (w/2, h/2) is the view pixel at the pick position (y from the top).
  glViewport(0, 0, viewportW_, viewportH_);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  SetupProjection();
  viewProjection_ = ReadMatrix(GL_PROJECTION_MATRIX);
  glLoadIdentity();
  const double cx = GetPickX() - w / 2 + w / 2.0;
  const double cy = (viewportH_ - 1 - GetPickY()) - h / 2 + h / 2.0;
  glTranslated((viewportW_ - 2.0 * cx) / w, (viewportH_ - 2.0 * cy) / h, 0.0);
  glScaled(double(viewportW_) / w, double(viewportH_) / h, 1.0);
  glMultMatrixd(viewProjection_.Data());
  projection = ReadMatrix(GL_PROJECTION_MATRIX);
  glViewport(0, 0, w, h);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SetupViewMatrix();
  baseView_ = ReadMatrix(GL_MODELVIEW_MATRIX);
  modelview = baseView_;

  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  colourMask_ = 15;
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  backFaceCulling_ ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  for (GLenum cap : {GL_LIGHTING, GL_DITHER, GL_STENCIL_TEST, GL_COLOR_LOGIC_OP, GL_ALPHA_TEST, GL_BLEND,
                     GL_POLYGON_STIPPLE, GL_TEXTURE_2D, GL_POLYGON_SMOOTH, GL_LINE_SMOOTH, GL_LINE_STIPPLE})
    glDisable(cap);
  lighting_ = 0;
  blending_ = false;
  stipple_ = false;
  glShadeModel(GL_FLAT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!pickOffscreen_) glDrawBuffer(owner_->GetBackBuffer());
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  depthSelector_ = 3;
  glDepthFunc(GL_LEQUAL);

  for (int pass = 0; pass < 2; ++pass) {
    highPass_ = pass == 0;
    if (!highPass_) glClear(GL_COLOR_BUFFER_BIT);  // the depth of the first pass stays
    glPushMatrix();
    while (GetTransformDepth() > 0) PopTransform();
    if (start && start->parent)
      if (rTransforms* t = rDsgGraph::FindNodeTransform(start->parent)) PushTransform(t->GetWorldMatrix());
    graph_->BufferSelect(this, start);
    glFinish();
    ReadPickBuffer();
    while (GetTransformDepth() > 0) PopTransform();
    glPopMatrix();
  }
  highPass_ = false;
  glViewport(0, 0, viewportW_, viewportH_);
  glShadeModel(GL_SMOOTH);
  return true;
}

void rOpenGLTraverser::ReadPickBuffer() {
  const int w = GetPickWindowWidth(), h = GetPickWindowHeight();
  std::vector<GLubyte> rgb(std::size_t(w) * h * 3);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  unsigned char* colours = GetPickColours();
  const int offset = highPass_ ? 2 : 0;
  for (int i = 0; i < w * h; ++i) {
    colours[4 * i + offset] = rgb[3 * i];
    colours[4 * i + offset + 1] = rgb[3 * i + 1];
  }
  if (highPass_) glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, GetPickDepths());
}

void rOpenGLTraverser::BeginSelectTransform(rDsgNode* node) { BeginTransform(node); }

void rOpenGLTraverser::EndSelectTransform() { EndTransform(); }

bool rOpenGLTraverser::BeginSelectElement(rDsgElement* e) {
  rBound* bound = e->GetBound();
  const bool cull = elementCulling_ && bound && bound->IsValid() && !bound->IsUnbounded() &&
                    !camera_->IsOrthographic();
  if (cull && IsOutside((baseView_ * e->GetWorldMatrix()).Transform(bound->GetCenter()), bound->GetRadius()))
    return false;
  glPushMatrix();
  if (e->GetTransforms()) glLoadMatrixd((baseView_ * e->GetWorldMatrix()).Data());
  return true;
}

void rOpenGLTraverser::EndSelectElement() {
  glPopMatrix();
}

int rOpenGLTraverser::SelectPolyMesh(rPolyMesh* mesh) {
  const rMatrix& world = GetTopTransform();
  if (!mesh->TestFlags(rGeoSet::NeverCulled) && IsCulled(mesh->GetBBox(), world)) return 0;
  if (mesh->TestFlags(rGeoSet::ScreenSpace)) return 0;
  const int filter = GetPickFilter();
  if (!(filter & (kPickPoints | kPickEdges | kPickFaces))) return 0;
  const int mode = GetPickMode();
  if (mode < kPickElement || mode > kPickPrimitive) return 0;
  const bool each = mode == kPickPrimitive;
  const std::uint32_t id = each ? 0 : PickIdOf(mesh);
  if (!each) PickColour(id);
  if (mesh->TestFlags(rGeoSet::Facing)) {
    SelectBillboard(mesh, filter, each);
    return 0;
  }
  // A constant-size mesh is picked where it shows (as drawn).
  const bool constant = mesh->TestFlags(rGeoSet::ConstantSize) && mesh->GetBBox().IsValid();
  const double scale = constant ? ConstantSizeScale() : 1.0;
  if (constant) BeginConstantSize(mesh);
  SelectMeshPrimitives(mesh, filter, each, LocalEye(world) * (1.0 / scale));
  if (constant) EndConstantSize(mesh);
  return 0;
}

void rOpenGLTraverser::SelectMeshPrimitives(const rPolyMesh* mesh, int filter, bool each,
                                            const rVector& eye) {
  if (filter & kPickPoints) {
    glPointSize(1.0f);
    glBegin(GL_POINTS);
    for (const rPolyPoint* p : mesh->Points()) {
      if (each) PickColour(GetPickId(p));
      glVertex3d(p->position.x, p->position.y, p->position.z);
    }
    glEnd();
  }
  if (filter & kPickEdges) {
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (const rEdge* e : mesh->Edges()) {
      if (!e->p0 || !e->p1) continue;
      if (each) PickColour(GetPickId(e));
      glVertex3d(e->p0->position.x, e->p0->position.y, e->p0->position.z);
      glVertex3d(e->p1->position.x, e->p1->position.y, e->p1->position.z);
    }
    glEnd();
    glLineWidth(lineWidth_);
  }
  // Shadings that show no faces pick none either, nor do faces hide
  // anything then.
  if (shadingMode_ == 1 || shadingMode_ == 2) return;
  // Points and edges win over their own faces; faces that are not picked
  // are drawn in colour 0 so that they still hide what lies behind them.
  const bool offset = (filter & (kPickPoints | kPickEdges)) != 0;
  if (offset) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
  }
  const bool twoSided = mesh->GetUseBackface() || !backFaceCulling_;
  if (twoSided) glDisable(GL_CULL_FACE);
  if (!(filter & kPickFaces)) PickColour(0);
  for (const rPolygon* p : mesh->Polygons()) {
    if (p->VertexCount() < 3) continue;
    if (!twoSided && p->GetNormal().Dot(eye - p->GetVertex(0)->GetPoint()->position) <= facingThreshold_) continue;
    if (each && (filter & kPickFaces)) PickColour(GetPickId(p));
    glBegin(GL_POLYGON);
    for (const rVertex* v : p->Vertices()) {
      const rVector& q = v->GetPoint()->position;
      glVertex3d(q.x, q.y, q.z);
    }
    glEnd();
  }
  if (twoSided && backFaceCulling_) glEnable(GL_CULL_FACE);
  if (offset) glDisable(GL_POLYGON_OFFSET_FILL);
}

int rOpenGLTraverser::SelectLineSet(rLineSet* lines) {
  if (lines->TestFlags(rGeoSet::ScreenSpace)) return 0;
  if (!lines->TestFlags(rGeoSet::NeverCulled) && IsCulled(lines->GetBBox(), GetTopTransform())) return 0;
  const int filter = GetPickFilter();
  if (!(filter & (kPickLines | kPickPoints))) return 0;
  const int mode = GetPickMode();
  if (mode < kPickElement || mode > kPickPrimitive) return 0;
  const bool each = mode == kPickPrimitive;
  // A curve's control points are drawn as points, so they are picked as
  // such: with the set, or one by one in place of the set's own points.
  const rCurve* curve = lines->GetCurve();
  auto controlPoints = [&] {
    glPointSize(1.0f);
    glBegin(GL_POINTS);
    for (int i = 0; i < curve->ControlPointCount(); ++i) {
      const rVector* p = curve->GetControlPoint(i);
      if (each) PickColour(GetPickId(p));
      glVertex3d(p->x, p->y, p->z);
    }
    glEnd();
  };
  // Turned to the screen or kept at one unit per pixel as it is drawn.
  const bool facing = lines->TestFlags(rGeoSet::Facing), constant = lines->TestFlags(rGeoSet::ConstantSize);
  if (facing) BeginFacing();
  if (constant) BeginConstantSize(lines);
  if (each && (filter & kPickPoints)) {
    if (curve) {
      controlPoints();
    } else {
      glPointSize(1.0f);
      glBegin(GL_POINTS);
      for (const rLinePoint* p : lines->Points()) {
        PickColour(GetPickId(p));
        glVertex3d(p->position.x, p->position.y, p->position.z);
      }
      glEnd();
    }
  } else {
    if (!each) PickColour(PickIdOf(lines));
    glLineWidth(1.0f);
    for (int i = 0; i < lines->LineCount(); ++i) {
      const rLine* line = lines->GetLine(i);
      if (each) PickColour(GetPickId(line));
      glBegin(GL_LINE_STRIP);
      for (const rLinePoint* p : line->Points()) glVertex3d(p->position.x, p->position.y, p->position.z);
      glEnd();
    }
    glLineWidth(lineWidth_);
    if (!each && curve) controlPoints();
  }
  if (constant) EndConstantSize(lines);
  if (facing) EndFacing();
  return 0;
}

// Flexible meshes are never picked.
int rOpenGLTraverser::SelectFlexMesh(rFlexMesh*) { return 0; }

// Frames are picked in the shapes they are drawn with, without materials;
// in the primitive mode each frame has its own number.
int rOpenGLTraverser::SelectFrames(rFrameSet* frames) {
  if (!(GetPickFilter() & kPickFrames)) return 0;
  const int mode = GetPickMode();
  if (mode < kPickElement || mode > kPickPrimitive) return 0;
  if (mode != kPickPrimitive) PickColour(PickIdOf(frames));
  glLineWidth(1.0f);
  DrawFrameShapes(frames, FrameDraw::Pick);
  glLineWidth(lineWidth_);
  return 0;
}

// A text is picked where its glyphs cover the window; a text has no
// primitives of its own, so the primitive mode draws none.
int rOpenGLTraverser::SelectText2D(rTextSet* text) {
  const int mode = GetPickMode();
  if (text->Count() == 0 || !(GetPickTextFilter() & kPickText2D) || mode < kPickElement || mode >= kPickPrimitive)
    return 0;
  const unsigned font = FindFont2D(text->GetFont());
  if (!font) return 0;
  PickColour(PickIdOf(text));
  glPushAttrib(GL_LIST_BIT);
  for (int i = 0; i < text->Count(); ++i) {
    const rTextItem* item = text->GetItem(i);
    if (RasterPosAt(item->placement.GetP())) CallText(font, item->text);
  }
  glPopAttrib();
  return 0;
}

int rOpenGLTraverser::SelectText3D(rTextSet* text) {
  const int mode = GetPickMode();
  if (text->Count() == 0 || !(GetPickTextFilter() & kPickText3D) || mode < kPickElement || mode >= kPickPrimitive)
    return 0;
  const unsigned font = FindFont3D(text->GetFont());
  if (!font) return 0;
  const auto* t3 = dynamic_cast<const rText3DSet*>(text);
  const double h = t3 ? t3->GetHeight() : 1.0;
  PickColour(PickIdOf(text));
  glPushAttrib(GL_LIST_BIT);
  glDisable(GL_CULL_FACE);
  for (int i = 0; i < text->Count(); ++i) {
    const rTextItem* item = text->GetItem(i);
    glPushMatrix();
    glMultMatrixd(item->placement.Data());
    glScaled(h, h, h);
    CallText(font, item->text, false);
    glPopMatrix();
  }
  if (backFaceCulling_) glEnable(GL_CULL_FACE);
  glPopAttrib();
  return 0;
}

// The floor is picked on its plate, where it is drawn: seen from below the
// plate is culled, so it hides nothing above it from a click.
int rOpenGLTraverser::SelectFloor(rFloorSet* floor) {
  const int mode = GetPickMode();
  if (!(GetPickTextFilter() & kPickFloor) || mode < kPickElement || mode >= kPickPrimitive) return 0;
  PickColour(PickIdOf(floor));
  for (const rPolygon* p : floor->GetPlate()->Polygons()) {
    glBegin(GL_POLYGON);
    for (const rVertex* v : p->Vertices()) {
      const rVector& q = v->GetPoint()->position;
      glVertex3d(q.x, q.y, q.z);
    }
    glEnd();
  }
  return 0;
}
