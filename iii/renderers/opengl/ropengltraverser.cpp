#include "ropengltraverser.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <cfenv>
#include <cmath>

#include "ropenglbitmappart.h"
#include "ropenglfont.h"
#include "ropenglrenderer.h"
#include "scene/rbitmap.h"
#include "scene/rbound.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsglight.h"
#include "scene/rdsgnode.h"
#include "scene/rmaterial.h"
#include "scene/rfloorset.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

const GLenum kDepthFunctions[8] = {GL_NEVER, GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL};

rMatrix ReadMatrix(GLenum which) {
  rMatrix m;
  glGetDoublev(which, m.Data());
  return m;
}
}  // namespace

rOpenGLTraverser::rOpenGLTraverser(rOpenGLRenderView* owner) : owner_(owner) {
  SetPickWindow(12, 12);
  SetBackFaceCulling(true);
  // Frames without a material of their own: white, blue when selected.
  plainMaterial_ = new rMaterial("plain");
  plainMaterial_->SetAmbient(1.0f, 1.0f, 1.0f);
  plainMaterial_->SetDiffuse(1.0f, 1.0f, 1.0f);
  frameSelectedMaterial_ = new rMaterial("frame selected");
  frameSelectedMaterial_->SetAmbient(0.0f, 0.0f, 1.0f);
  frameSelectedMaterial_->SetDiffuse(0.0f, 0.0f, 1.0f);
  selectionMaterial_ = new rMaterial("selection");
  selectionMaterial_->SetDiffuse(1.0f, 1.0f, 0.5f);
  selectionMaterial_->SetDepthSelector(1);
  focusMaterial_ = new rMaterial("focus");
  focusMaterial_->SetDiffuse(1.0f, 1.0f, 1.0f);
  focusMaterial_->SetDepthSelector(3);
}

rOpenGLTraverser::~rOpenGLTraverser() {
  // An offscreen target's context shares its objects with the views, so
  // they would outlive it: the textures and glyph lists this traverser made
  // go with it (a snapshot is drawn at every save).
  if (owner_ && owner_->IsOffscreen() && (!textures_.empty() || !bitmapParts_.empty() || fonts_)) {
    const bool wasCurrent = owner_->IsCurrent();
    if (wasCurrent || owner_->MakeCurrent()) {
      for (const auto& [key, name] : textures_) {
        const GLuint texture = name;
        if (glIsTexture(texture)) glDeleteTextures(1, &texture);
      }
      // A part deletes its texture while its context is current.
      bitmapParts_.clear();
      if (fonts_) fonts_->Release();
      if (!wasCurrent) owner_->DoneCurrent();
    }
  }
  textures_.clear();
  bitmapParts_.clear();
  lateSorted_.DeleteAll();
  lateFirst_.DeleteAll();
  lateLast_.DeleteAll();
  latePool_.DeleteAll();
}

rMaterial* rOpenGLTraverser::SetDefaultMaterial(rMaterial* m) {
  defaultMaterial_ = m;
  return rDsgTraverser::SetDefaultMaterial(m);
}

unsigned char rOpenGLTraverser::SetElementCulling(unsigned char on) {
  elementCulling_ = on ? 1 : 0;
  return elementCulling_;
}

unsigned char rOpenGLTraverser::SetDetailCulling(unsigned char on) {
  detailCulling_ = on ? 1 : 0;
  return detailCulling_;
}

void rOpenGLTraverser::SetFrontBuffer(signed char v) {
  if (v < 0) {
    front_ = 0;
    SetPassMask(FrontPass);
  } else if (v == 0) {
    front_ = 0;
    SetPassMask(NormalPass);
    if (owner_ && owner_->IsCurrent()) glDrawBuffer(owner_->GetBackBuffer());
  } else {
    front_ = 1;
    SetPassMask(FrontPass);
    if (owner_ && owner_->IsCurrent()) glDrawBuffer(owner_->GetBackBuffer());
  }
}

unsigned char rOpenGLTraverser::SetClearFlags(unsigned char f) {
  clearFlags_ = f;
  return f;
}

void rOpenGLTraverser::SetBackFaceCulling(bool on) {
  backFaceCulling_ = on;
  facingThreshold_ = on ? 0.001 : -1e39;
  if (owner_ && owner_->IsCurrent()) glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, on ? 0 : 1);
}

void rOpenGLTraverser::SetDepthFunction(int selector) {
  if (selector < 0 || selector > 7) selector = 2;
  if (selector == depthSelector_) return;
  depthSelector_ = selector;
  glDepthFunc(kDepthFunctions[selector]);
}

void rOpenGLTraverser::SetLighting(bool on) {
  if (lighting_ == int(on)) return;
  lighting_ = on;
  on ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
}

void rOpenGLTraverser::PrepareContext() {
  inMainPass_ = false;
  lateMode_ = 0;
  if (owner_ && owner_->IsCurrent()) ResetState();
}

void rOpenGLTraverser::ResetState() {
  currentTexture_ = nullptr;
  currentTextureSerial_ = 0;
  sphereMap_ = false;
  blending_ = false;
  stipple_ = false;
  lineWidth_ = 1.0f;
  // The shadow passes keep the state RenderShadows set up.
  if (shadowPass_) return;
  glDisable(GL_LINE_STIPPLE);
  colourMask_ = 15;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_NORMALIZE);
  SetBackFaceCulling(true);
  glCullFace(GL_BACK);
  backFaceCulling_ ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_STIPPLE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_POLYGON_SMOOTH);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glShadeModel(GL_SMOOTH);
  glAlphaFunc(GL_GREATER, 0.5f);
  glColor4f(0.2f, 0.2f, 0.8f, 1.0f);
  const GLfloat ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
  const GLfloat diffuse[4] = {0.2f, 0.2f, 0.9f, 1.0f};
  const GLfloat specular[4] = {0.5f, 0.5f, 0.6f, 1.0f};
  const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, 0.0f);
  glMaterialfv(GL_FRONT, GL_SPECULAR, none);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  depthSelector_ = 2;
  glDepthFunc(GL_LESS);
  glLineWidth(1.0f);
  ResetContext(defaultMaterial_.Get());
  if (defaultMaterial_) UseMaterial(defaultMaterial_.Get(), rMaterial::UseUnlessForced);
}

void rOpenGLTraverser::ApplyMaterial(rMaterial* m) {
  if (!m || shadowPass_) return;
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->GetAmbient());
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->GetDiffuse());
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m->GetSpecular());
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m->GetShininessExponent());
  glColor3fv(m->GetDiffuse());
  if (GetTextureOption()) ApplyTexture(m);
  // Transparency, while the option is on. In the main pass nothing blends:
  // the material's late mode (sorted, when a transparent material names
  // none) sends the geometry to the late lists, which blend when drawn.
  if (GetTransparencyOption() && m->IsTransparent() != blending_) {
    blending_ = m->IsTransparent();
    if (blending_) {
      if (inMainPass_) {
        lateMode_ = m->GetLateMode() ? m->GetLateMode() : 1;
      } else {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      }
    } else if (!inMainPass_) {
      glDisable(GL_BLEND);
    }
  }
  SetDepthFunction(m->GetDepthSelector());
  if (m->GetColourMask() != colourMask_) {
    colourMask_ = m->GetColourMask();
    glColorMask(colourMask_ & 1, (colourMask_ & 2) != 0, (colourMask_ & 4) != 0, (colourMask_ & 8) != 0);
  }
  if (m->HasStipple() != stipple_) {
    stipple_ = m->HasStipple();
    if (stipple_) {
      glEnable(GL_LINE_STIPPLE);
      glLineStipple(m->GetStippleFactor(), m->GetStipplePattern());
    } else {
      glDisable(GL_LINE_STIPPLE);
    }
  }
  if (m->GetLineWidth() != lineWidth_) {
    lineWidth_ = m->GetLineWidth();
    glLineWidth(lineWidth_);
  }
  if (!blending_ && inMainPass_) lateMode_ = m->GetLateMode();
}

void rOpenGLTraverser::ApplyTexture(const rMaterial* m) {
  rBitmap* texture = m->GetTexture1();
  const bool sphereMap = texture && m->IsSphereMap();
  if (texture == currentTexture_ && (!texture || texture->GetSerial() == currentTextureSerial_) &&
      sphereMap == sphereMap_)
    return;
  if (texture) {
    glEnable(GL_TEXTURE_2D);
    // Without an upload (an empty picture) nothing is bound, so the last
    // texture does not show on this material.
    const rOpenGLBitmapPart* part = FindBitmapPart(texture);
    glBindTexture(GL_TEXTURE_2D, part ? part->GetName() : 0);
    // Grey (alpha) and RGBA pictures cut out their clear texels.
    if (texture->GetComponents() == 1 || texture->GetComponents() == 4)
      glEnable(GL_ALPHA_TEST);
    else if (texture->GetComponents() == 3)
      glDisable(GL_ALPHA_TEST);
  } else {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
  }
  if (sphereMap) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  } else if (sphereMap_) {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  sphereMap_ = sphereMap;
  currentTexture_ = texture;
  currentTextureSerial_ = texture ? texture->GetSerial() : 0;
}

const rOpenGLBitmapPart* rOpenGLTraverser::FindBitmapPart(const rBitmap* bitmap) {
  const void* context = QOpenGLContext::currentContext();
  if (!bitmap || bitmap->IsEmpty() || !context) return nullptr;
  BitmapPartUse& use = bitmapParts_[std::make_pair(context, bitmap->GetSerial())];
  // A context made anew at the address of a dead one knows none of the old
  // names.
  if (use.part && !glIsTexture(use.part->GetName())) use.part.reset();
  if (!use.part) use.part = std::make_unique<rOpenGLBitmapPart>(*bitmap);
  use.lastPass = passes_;
  return use.part->GetName() ? use.part.get() : nullptr;
}

void rOpenGLTraverser::DropUnusedBitmapParts() {
  constexpr std::uint64_t kUnusedPasses = 64;
  const void* context = QOpenGLContext::currentContext();
  for (auto it = bitmapParts_.begin(); it != bitmapParts_.end();) {
    if (it->first.first == context && passes_ - it->second.lastPass > kUnusedPasses)
      it = bitmapParts_.erase(it);
    else
      ++it;
  }
}

bool rOpenGLTraverser::TexturedNow() const {
  const rMaterial* m = GetCurrentMaterial();
  return GetTextureOption() && m && m->GetTexture1() && !m->IsSphereMap();
}

void rOpenGLTraverser::SetupLights() {
  if (shadowPass_) return;
  GLint max = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &max);
  if (max < 1 || max > 1000) max = 8;
  for (int i = 0; i < max; ++i) glDisable(GLenum(GL_LIGHT0 + i));
  lighting_ = -1;
  SetLighting(true);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, backFaceCulling_ ? 0 : 1);
  // Only an ambient light sets the model's ambient term; without one it
  // stays as the context has it.
  if (!graph_) return;
  int n = 0;
  for (int i = 0; i < graph_->GetLightCount(); ++i) {
    rDsgLight* light = graph_->GetLight(i);
    if (!light) continue;
    const auto in = float(light->GetIntensity());
    if (light->GetType() == rDsgLight::Ambient) {
      const GLfloat a[4] = {in, in, in, 1.0f};
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
      continue;
    }
    if (light->GetType() != rDsgLight::Directional && light->GetType() != rDsgLight::Point) continue;
    // Past the context's last light there is none to set up (GL would only
    // flag an error); the light still counts, and its vector is the shadows'.
    const GLenum id = GLenum(GL_LIGHT0 + n);
    const bool exists = n < max;
    const GLfloat diffuse[4] = {in, in, in, 0.0f};
    const GLfloat specular[4] = {0.85f * in, 0.85f * in, 0.85f * in, 0.0f};
    const GLfloat ambient[4] = {0.5525f * in, 0.5525f * in, 0.5525f * in, 0.0f};
    if (exists) {
      glLightfv(id, GL_DIFFUSE, diffuse);
      glLightfv(id, GL_SPECULAR, specular);
      glLightfv(id, GL_AMBIENT, ambient);
    }
    if (light->GetType() == rDsgLight::Directional) {
      const rVector& d = light->GetDirection();
      const GLfloat pos[4] = {float(d.x), float(d.y), float(d.z), 0.0f};
      if (exists) glLightfv(id, GL_POSITION, pos);
      lightVector_[0] = 1e6 * d.x, lightVector_[1] = 1e6 * d.y, lightVector_[2] = 1e6 * d.z, lightVector_[3] = 0.0;
      shadowLight_ = true;
    } else {
      const rVector& p = light->GetPosition();
      const GLfloat pos[4] = {float(p.x), float(p.y), float(p.z), 1.0f};
      if (exists) glLightfv(id, GL_POSITION, pos);
      lightVector_[0] = p.x, lightVector_[1] = p.y, lightVector_[2] = p.z, lightVector_[3] = 1.0;
      shadowLight_ = true;
    }
    if (exists) glEnable(id);
    ++n;
  }
}

void rOpenGLTraverser::SetupProjection() {
  GLint vp[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, vp);
  const double vpAspect = vp[3] > 0 ? double(vp[2]) / double(vp[3]) : 1.0;
  const double fov = camera_->GetFieldOfView();
  if (camera_->IsOrthographic()) {
    const double top = std::atan(fov * kPi / 360.0) * near_ * 10.0 / 3.0;
    const double right = top * vpAspect;
    camera_->SetOrthoExtents(-right, right, -top, top);
    glOrtho(-right, right, -top, top, near_, far_);
    pixelSize_ = 2.0 * right / (vp[2] > 0 ? vp[2] : 1);
    frustumHeight_ = 2.0 * top;
    return;
  }
  const double h = 2.0 * near_ * std::tan(fov * kPi / 180.0 * 0.5);
  const double w = camera_->GetAspect() * h;
  left_ = -w / 2, right_ = w / 2, bottom_ = -h / 2, top_ = h / 2;
  glFrustum(left_, right_, bottom_, top_, near_, far_);
  pixelSize_ = w / (vp[2] > 0 ? vp[2] : 1);
  frustumHeight_ = h;
  detailLimit_ = pixelSize_ * detailThreshold_;
}

void rOpenGLTraverser::SetupViewMatrix() {
  const rMatrix& m = camera_->GetWorldToCamera();
  glLoadMatrixd(m.Data());
  eye_ = camera_->GetViewMatrix().GetP();
}

bool rOpenGLTraverser::RenderBegin(rDsgGraph* graph, rDsgCamera* camera, rDsgNode* start) {
  if (!graph && !camera) return false;
  SetGraph(graph);
  SetCamera(camera);
  if (!graph || !camera || !owner_) return false;
  const bool wasCurrent = owner_->IsCurrent();
  if (!wasCurrent && !owner_->MakeCurrent()) return false;
  PrepareContext();
  // Drawing runs with floating-point exceptions masked whatever the caller
  // enabled; the caller's setting comes back afterwards.
  std::fenv_t env;
  std::feholdexcept(&env);
  near_ = camera->GetNear();
  far_ = camera->GetFar();
  cullNear_ = near_, cullFar_ = far_;
  if (near_ == 0.0 || far_ == 0.0) cullNear_ = 1000.0, cullFar_ = 10000.0;
  cullFactor_ = 1.01 / std::cos(camera->GetFieldOfView() * kPi / 180.0 * 0.5);
  GLint vp[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, vp);
  viewportW_ = vp[2], viewportH_ = vp[3];
  glViewport(0, 0, viewportW_, viewportH_);
  shadowPass_ = 0;
  RenderPass(start);
  // Shadow volumes need a light to be cast from: until a directional or
  // point light has been met there is none.
  if (shadows && shadowLight_) RenderShadows(start);
  // The meshes leave back-face culling as the last of them wanted it; a
  // pick after the frame culls as every pass starts, so that it takes only
  // the faces the view draws.
  if (!backFaceCulling_) {
    SetBackFaceCulling(true);
    glEnable(GL_CULL_FACE);
  }
  std::feupdateenv(&env);
  if (!wasCurrent) owner_->DoneCurrent();
  return true;
}

void rOpenGLTraverser::RenderPass(rDsgNode* start) {
  ++passes_;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  SetupProjection();
  projection = ReadMatrix(GL_PROJECTION_MATRIX);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SetupViewMatrix();
  baseView_ = ReadMatrix(GL_MODELVIEW_MATRIX);
  modelview = baseView_;
  const float* bg = GetBackgroundColor();
  glClearColor(bg[0], bg[1], bg[2], 1.0f);
  glClearDepth(1.0);
  GLbitfield mask = 0;
  if (clearFlags_ & 1) mask |= GL_COLOR_BUFFER_BIT;
  if (clearFlags_ & 2) mask |= GL_DEPTH_BUFFER_BIT;
  // Views draw into their widget's frame buffer; there is no front-buffer
  // drawing, so the overlay pass draws there too.
  glDrawBuffer(owner_->GetBackBuffer());
  if (!shadowPass_) {
    if (shadows) {
      glClearStencil(0);
      glClear(mask | GL_STENCIL_BUFFER_BIT);
    } else if (mask) {
      glClear(mask);
    }
  }
  SetupLights();
  glPushMatrix();
  // A walk that starts below the root starts from the place of its parent.
  while (GetTransformDepth() > 0) PopTransform();
  if (start && start->parent)
    if (rTransforms* t = rDsgGraph::FindNodeTransform(start->parent)) PushTransform(t->GetWorldMatrix());
  ResetState();
  drawnPolygons_ = 0;
  culledElements_ = 0;
  selectedElements_.clear();
  selectedDepth_ = 0;
  // The front pass draws over the finished picture in the overlay state.
  const bool overlay = GetPassMask() == FrontPass && !shadowPass_;
  if (overlay) BeginOverlay();
  inMainPass_ = true;
  graph_->Render(this, start);
  inMainPass_ = false;
  lateMode_ = 0;
  RunLateOperations();
  if (overlay) EndOverlay();
  if (passes_ % 64 == 0) DropUnusedBitmapParts();
  while (GetTransformDepth() > 0) PopTransform();
  glPopMatrix();
  glDrawBuffer(owner_->GetBackBuffer());
}

bool rOpenGLTraverser::IsOutside(const rVector& c, double r) const {
  const double s = c.z == 0.0 ? 1.0 : std::fabs(cullNear_ / c.z);
  const double x = s * c.x, y = s * c.y, rr = r * s * cullFactor_;
  return c.z - r > -cullNear_ || c.z + r < -cullFar_ || x + rr < left_ || x - rr > right_ || y + rr < bottom_ ||
         y - rr > top_;
}

bool rOpenGLTraverser::IsCulled(const rBBox& box, const rMatrix& world) const {
  if (!box.IsValid()) return true;
  if (camera_->IsOrthographic()) return false;
  const rVector c = (baseView_ * world).Transform(box.GetCenter());
  const double r = box.GetHalfDiagonal().Length();
  if (detailCulling_) {
    const double s = c.z == 0.0 ? 1.0 : std::fabs(cullNear_ / c.z);
    if (r * s * cullFactor_ < detailLimit_) return true;
  }
  return IsOutside(c, r);
}

void rOpenGLTraverser::BeginTransform(rDsgNode* node) {
  glPushMatrix();
  if (rTransforms* t = node->GetTransforms()) glMultMatrixd(t->GetLocalMatrix().Data());
}

void rOpenGLTraverser::EndTransform() { glPopMatrix(); }

bool rOpenGLTraverser::BeginElement(rDsgElement* e) {
  rBound* bound = e->GetBound();
  // An element whose bound has not been worked out (no bound, or one not
  // valid yet) is drawn without the test; its sets are still tested by their
  // own boxes. The node callback and the marks come with the test: an
  // unbounded element, or any with element culling off, has neither. The
  // orthographic volume has no near-plane extents to test against, so
  // there the element passes.
  const bool tested = elementCulling_ && bound && bound->IsValid() && !bound->IsUnbounded();
  if (tested && !camera_->IsOrthographic()) {
    const rVector c = (baseView_ * e->GetWorldMatrix()).Transform(bound->GetCenter());
    if (IsOutside(c, bound->GetRadius())) {
      ++culledElements_;
      return false;
    }
  }
  glPushMatrix();
  if (e->GetTransforms()) glLoadMatrixd((baseView_ * e->GetWorldMatrix()).Data());
  if (tested && e->HasNodeCallback()) e->ExecuteNodeCallback(this);
  const bool selected = e->IsSelected();
  selectedElements_.push_back(selected);
  if (selected) ++selectedDepth_;
  if (tested && (e->GetFlags() & rDsgElement::Marks)) DrawElementMarks(e);
  return true;
}

void rOpenGLTraverser::EndElement() {
  if (!selectedElements_.empty()) {
    if (selectedElements_.back()) --selectedDepth_;
    selectedElements_.pop_back();
  }
  glPopMatrix();
}

rVector rOpenGLTraverser::LocalEye(const rMatrix& world) const { return (~world).Transform(eye_); }

void rOpenGLTraverser::DrawMesh(const rPolyMesh* mesh, const rVector& eye) {
  rGeoSet* set = const_cast<rPolyMesh*>(mesh);
  // A mesh with a material of its own, or whose first polygon has none, is
  // drawn in the material applied for the set; otherwise each polygon is
  // drawn in its own, a polygon without one in the inherited or default.
  const bool perPolygon = !mesh->GetMaterial() && mesh->PolygonCount() > 0 && mesh->GetPolygon(0)->GetMaterial();
  bool textured = TexturedNow();
  for (const rPolygon* p : mesh->Polygons()) {
    if (p->VertexCount() < 3) continue;
    const rVector& v0 = p->GetVertex(0)->GetPoint()->position;
    if (p->GetNormal().Dot(eye - v0) <= facingThreshold_) continue;
    if (perPolygon) {
      UseMaterial(p->GetMaterial(), rMaterial::UseUnlessForced);
      if (DeferPolygon(set, p)) continue;
      textured = TexturedNow();
    }
    glBegin(GL_POLYGON);
    for (const rVertex* v : p->Vertices()) {
      glNormal3fv(v->GetNormal());
      const rPolyPoint* q = v->GetPoint();
      if (textured) glTexCoord2f(q->u, q->v);
      glVertex3d(q->position.x, q->position.y, q->position.z);
    }
    glEnd();
  }
  // The mesh counts whole, as the cached draw does: the faces turned away
  // and those queued for the late lists included.
  drawnPolygons_ += mesh->PolygonCount();
}

// The highlights of the normal pass (outline box, selected primitives,
// feature edges) and of the front pass (highlight box, focused primitives),
// by the pass mask; answers whether lines were drawn.
bool rOpenGLTraverser::DrawMeshHighlights(rPolyMesh* mesh, const rVector& eye) {
  bool lined = false;
  if (GetPassMask() & NormalPass) {
    if (mesh->TestFlags(rGeoSet::Outline)) {
      DrawSetBox(mesh->GetBBox(), 1.0f, 0.0f, 0.0f);
      lined = true;
    }
    if (mesh->GetSelectedPrimitives() > 0) DrawSelectedPrimitives(mesh, lined);
    if (mesh->TestFlags(rGeoSet::FeatureEdges)) {
      glColor3f(0.0f, 0.8f, 0.0f);
      DrawFeatureEdges(mesh, eye);
      RestoreDiffuseColour();
      lined = true;
    }
  }
  if (GetPassMask() & FrontPass) {
    if (mesh->TestFlags(rGeoSet::Outline2)) {
      DrawSetHighlightBox(mesh->GetBBox());
      lined = true;
    }
    if (mesh->GetFocusedPrimitives() > 0) DrawFocusedPrimitives(mesh, lined);
  }
  return lined;
}

void rOpenGLTraverser::RenderPolyMesh(rPolyMesh* mesh) {
  if (!IsKindRendered(KindMeshes) || mesh->TestFlags(rGeoSet::ScreenSpace)) return;
  const rMatrix& world = GetTopTransform();
  if (!mesh->TestFlags(rGeoSet::NeverCulled) && IsCulled(mesh->GetBBox(), world)) return;
  if (shadowPass_) {
    if (IsInPass(mesh) && !mesh->TestFlags(rGeoSet::Facing)) ExtrudeShadowVolume(mesh);
    return;
  }
  // Back faces are culled exactly when the mesh does not use them; the
  // setting stays for what follows.
  const bool cull = !mesh->GetUseBackface();
  if (cull != bool(backFaceCulling_)) {
    SetBackFaceCulling(cull);
    cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
  }
  const rVector eye = LocalEye(world);
  if (!IsInPass(mesh)) {
    // A mesh of another pass still shows the highlights of this one, once,
    // in the walk.
    if (inMainPass_) DrawMeshHighlights(mesh, eye);
    return;
  }
  if (mesh->TestFlags(rGeoSet::Facing)) {
    DrawBillboard(mesh);
    return;
  }
  // A mesh in one material goes to the late lists whole; one whose
  // polygons carry their own materials is queued polygon by polygon.
  const bool perPolygon = !mesh->GetMaterial() && mesh->PolygonCount() > 0 && mesh->GetPolygon(0)->GetMaterial();
  if (!perPolygon && IsLate()) {
    QueueLateOperation(mesh);
    return;
  }
  // Lines drawn before the faces: the faces are then pushed back a little
  // so that the lines on them stay in front.
  bool lined = DrawMeshHighlights(mesh, eye);
  // A constant-size mesh is one unit per pixel at its origin's depth; its
  // edges and faces are drawn, and looked at from the eye, in that scale.
  const bool constant = mesh->TestFlags(rGeoSet::ConstantSize) && mesh->GetBBox().IsValid();
  rVector drawEye = eye;
  if (constant) {
    drawEye = eye * (1.0 / ConstantSizeScale());
    BeginConstantSize(mesh);
  }
  switch (edgeMode_) {
    case 1:
      // Every edge in the mesh's own (diffuse) colour, drawn unlit: over lit
      // faces the lines show the material's colour at full strength.
      RestoreDiffuseColour();
      DrawAllEdges(mesh);
      RestoreDiffuseColour();
      lined = true;
      break;
    case 3:
      glColor3f(0.0f, 0.0f, 0.0f);
      DrawFeatureEdges(mesh, drawEye);
      RestoreDiffuseColour();
      lined = true;
      break;
    case 4:
      DrawCategoryEdges(mesh);
      RestoreDiffuseColour();
      lined = true;
      break;
    default:
      break;
  }
  if (shadingMode_ == 2) DrawSetBox(mesh->GetBBox(), 0.0f, 1.0f, 0.0f);
  if (ApplyShadingMode()) {
    if (lined) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1.0f, 1.0f);
    }
    rMaterial* current = GetCurrentMaterial();
    if (!DrawCachedMesh(mesh)) DrawMesh(mesh, drawEye);
    if (current && GetCurrentMaterial() != current) UseMaterial(current, rMaterial::Force);
    if (lined) glDisable(GL_POLYGON_OFFSET_FILL);
    // The faces of a selected component are outlined in the selection
    // colour over whatever the shading mode drew.
    if (selectedDepth_ > 0 && (GetPassMask() & NormalPass)) DrawSelectionTint(mesh);
  }
  if (constant) EndConstantSize(mesh);
}

void rOpenGLTraverser::DrawLines(const rLineSet* lines) {
  for (int i = 0; i < lines->LineCount(); ++i) {
    const rLine* line = lines->GetLine(i);
    glBegin(GL_LINE_STRIP);
    for (const rLinePoint* p : line->Points()) glVertex3d(p->position.x, p->position.y, p->position.z);
    glEnd();
  }
}

void rOpenGLTraverser::RenderLineSet(rLineSet* lines) {
  if (shadowPass_ || !IsKindRendered(KindLineSets)) return;
  if (lines->TestFlags(rGeoSet::ScreenSpace) && GetPassMask() == FrontPass) {
    DrawWindowLines(lines);
    return;
  }
  if (!lines->TestFlags(rGeoSet::NeverCulled) && IsCulled(lines->GetBBox(), GetTopTransform())) return;
  // The walk brings a line set in every pass: its outlines, selection and
  // focus show whichever pass its own lines belong to. A set drawn again
  // from the late lists has them already: inverted a second time, the
  // focus would be gone.
  if (inMainPass_) {
    DrawOutlineBoxes(lines);
    // Drawn first and through everything: the set's own lines after them
    // fail the depth test on their pixels, so the selection stays on top.
    DrawFlaggedLines(lines, rPrimSelected, selectionMaterial_.Get(), 6.0f, false);
    // Focused points and lines invert what lies under them.
    if (GetPassMask() == FrontPass) DrawFlaggedLines(lines, rPrimFocused, focusMaterial_.Get(), 8.0f, true);
  }
  if (!IsInPass(lines)) return;
  if (IsLate()) {
    QueueLateOperation(lines);
    return;
  }
  const bool facing = lines->TestFlags(rGeoSet::Facing), constant = lines->TestFlags(rGeoSet::ConstantSize);
  if (facing) BeginFacing();
  if (constant) BeginConstantSize(lines);
  // Lines carry no normals: they show in their material's plain colour.
  SetLighting(false);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  DrawLines(lines);
  if (const rCurve* curve = lines->GetCurve()) {
    // The control points the editors drag.
    glPointSize(6.0f);
    glBegin(GL_POINTS);
    for (int i = 0; i < curve->ControlPointCount(); ++i) {
      const rVector* p = curve->GetControlPoint(i);
      glVertex3d(p->x, p->y, p->z);
    }
    glEnd();
  }
  if (constant) EndConstantSize(lines);
  if (facing) EndFacing();
  SetLighting(true);
}

bool rOpenGLTraverser::DrawFlaggedLines(const rLineSet* lines, unsigned char flag, rMaterial* material,
                                        float pointSize, bool inverted) {
  bool started = false;
  auto begin = [&] {
    if (started) return;
    started = true;
    SetLighting(false);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    ApplyMaterial(material);
    if (inverted) {
      glDepthMask(GL_FALSE);
      glEnable(GL_COLOR_LOGIC_OP);
      glLogicOp(GL_XOR);
    }
  };
  bool points = false;
  for (const rLinePoint* p : lines->Points()) {
    if (!p->TestFlag(flag)) continue;
    if (!points) {
      begin();
      glPointSize(pointSize);
      glBegin(GL_POINTS);
      points = true;
    }
    glVertex3d(p->position.x, p->position.y, p->position.z);
  }
  if (points) {
    glEnd();
    glPointSize(1.0f);
  }
  for (const rLine* line : lines->Lines()) {
    if (!line->TestFlag(flag)) continue;
    begin();
    glBegin(GL_LINE_STRIP);
    for (const rLinePoint* p : line->Points()) glVertex3d(p->position.x, p->position.y, p->position.z);
    glEnd();
  }
  if (started) {
    if (inverted) {
      glDepthMask(GL_TRUE);
      glDisable(GL_COLOR_LOGIC_OP);
    }
    if (rMaterial* m = GetCurrentMaterial()) ApplyMaterial(m);
    else SetDepthFunction(2);
  }
  return started;
}

void rOpenGLTraverser::DrawWindowLines(const rLineSet* lines) {
  // Points are window pixels (x to the right, y up from the bottom), drawn
  // over everything in XOR colours whatever the camera.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, viewportW_, 0.0, viewportH_, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDepthMask(GL_FALSE);
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_XOR);
  SetLighting(false);
  for (const rLine* line : lines->Lines()) {
    glBegin(GL_LINE_STRIP);
    for (const rLinePoint* p : line->Points()) glVertex2i(int(p->position.x), int(p->position.y));
    glEnd();
  }
  SetLighting(true);
  glDepthMask(GL_TRUE);
  glDisable(GL_COLOR_LOGIC_OP);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void rOpenGLTraverser::RenderFloor(rFloorSet* floor) {
  if (!inMainPass_ || shadowPass_ || !IsKindRendered(KindFloors) || !IsInPass(floor)) return;
  // The floor neither writes nor tests depth: it lies under everything the
  // walk draws after it. With shadows it takes part in the depth test, so
  // that the shadow volumes end on it.
  if (!shadows) glDisable(GL_DEPTH_TEST);
  // The plate faces up: from below the world is seen without it.
  glEnable(GL_CULL_FACE);
  const rPolyMesh* plate = floor->GetPlate();
  if (floor->GetFloorEnabled() && plate->PolygonCount() > 0) {
    // Depth-tested, the grid lies in the plate: the plate steps back a
    // little so that the grid wins the tie.
    if (shadows) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1.0f, 1.0f);
    }
    UseMaterial(floor->GetFloorMaterial(), rMaterial::UseUnlessForced);
    glNormal3f(0.0f, 0.0f, 1.0f);
    const bool textured = TexturedNow();
    for (const rPolygon* p : plate->Polygons()) {
      if (textured) {
        DrawTexturedPolygon(p);
        continue;
      }
      glBegin(GL_POLYGON);
      for (const rVertex* v : p->Vertices()) {
        const rVector& q = v->GetPoint()->position;
        glVertex3d(q.x, q.y, q.z);
      }
      glEnd();
    }
    if (shadows) glDisable(GL_POLYGON_OFFSET_FILL);
  }
  if (floor->GetGridEnabled()) {
    // With shadows the grid is depth-tested as the plate is.
    SetLighting(false);
    UseMaterial(floor->GetMinorGridMaterial(), rMaterial::UseUnlessForced);
    glLineWidth(1.0f);
    DrawLines(floor->GetMinorGrid());
    UseMaterial(floor->GetMajorGridMaterial(), rMaterial::UseUnlessForced);
    glLineWidth(floor->GetMajorWidth());
    DrawLines(floor->GetMajorGrid());
    glLineWidth(lineWidth_);
    SetLighting(true);
  }
  glEnable(GL_DEPTH_TEST);
  if (!backFaceCulling_) glDisable(GL_CULL_FACE);
}
