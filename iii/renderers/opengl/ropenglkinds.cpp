// The OpenGL traverser's frame sets, texts, particles and flexible meshes,
// the overlay state and the snap markers of the graphics frame.
#include <GL/gl.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cmath>

#include "ropenglbitmappart.h"
#include "ropenglfont.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "scene/rdsgcamera.h"
#include "scene/rflexmesh.h"
#include "scene/rfont.h"
#include "scene/rframe.h"
#include "scene/rmaterial.h"
#include "scene/rparticleset.h"
#include "scene/rtextset.h"

namespace {
rMatrix ReadMatrix(GLenum which) {
  rMatrix m;
  glGetDoublev(which, m.Data());
  return m;
}

void Vertex(const rVector& v) { glVertex3d(v.x, v.y, v.z); }

void Line(const rVector& a, const rVector& b) {
  glBegin(GL_LINES);
  Vertex(a);
  Vertex(b);
  glEnd();
}

rMatrix WithoutTranslation(rMatrix m) {
  m.SetPosition(0.0, 0.0, 0.0);
  return m;
}

void ClientArraysOff() {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}
}  // namespace

// --- fonts ---------------------------------------------------------------------

unsigned rOpenGLTraverser::FindFont2D(rFont* font) {
  const rFont* f = font ? font : GetDefaultFont2D();
  if (!f) return 0;
  if (!fonts_) fonts_ = std::make_unique<rOpenGLFontCache>();
  return fonts_->Find(f);
}

unsigned rOpenGLTraverser::FindFont3D(rFont* font) {
  const rFont* f = font ? font : GetDefaultFont3D();
  if (!f || f->GetKind() != rFont::Outline) return 0;
  if (!fonts_) fonts_ = std::make_unique<rOpenGLFontCache>();
  return fonts_->Find(f);
}

const rOpenGLGlyphMetrics* rOpenGLTraverser::GetGlyphMetrics(rFont* font) const {
  const rFont* f = font ? font : GetDefaultFont3D();
  return fonts_ && f ? fonts_->GlyphMetrics(f) : nullptr;
}

namespace {

// The controls' raster glyph lists are empty: they neither draw nor move the
// raster position.
bool IsControl(unsigned code) { return code < 0x20 || code == 0x7F; }

}  // namespace

void rOpenGLTraverser::CallText(unsigned listBase, const rString& text, bool raster) {
  // Every other raster glyph moves the raster position at least a pixel, and
  // a raster text starts inside the view: past as many of them as the view is
  // wide nothing can show. A name of megabytes is cut there before anything is
  // done with it, or each frame and each pick would write all of it; the
  // controls, which write nothing, are left out and not counted. Outline text
  // (glyphs of any size) is written whole.
  qsizetype length = qsizetype(text.Length());
  const qsizetype most = std::max(viewportW_, 1);
  if (raster) {
    // UTF-8: a character is at most 4 bytes.
    qsizetype counted = 0, end = 0;
    for (; end < length && counted < 4 * most; ++end) counted += !IsControl(static_cast<unsigned char>(text.c_str()[end]));
    length = end;
  }
  // The glyph lists are indexed by Latin-1 code; texts are UTF-8.
  QString shown = QString::fromUtf8(text.c_str(), length);
  if (raster) {
    shown.removeIf([](QChar c) { return IsControl(c.unicode()); });
    shown.truncate(most);
  }
  const QByteArray bytes = shown.toLatin1();
  if (!listBase || bytes.isEmpty()) return;
  glListBase(listBase);
  glCallLists(GLsizei(bytes.size()), GL_UNSIGNED_BYTE, bytes.constData());
}

bool rOpenGLTraverser::RasterPosAt(const rVector& p) {
  const rMatrix mv = ReadMatrix(GL_MODELVIEW_MATRIX);
  const rMatrix pr = ReadMatrix(GL_PROJECTION_MATRIX);
  GLint vp[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, vp);
  const double* m = mv.Data();
  double e[4], c[4];
  for (int r = 0; r < 4; ++r) e[r] = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r];
  // The view writes a text only where its point has a raster position in
  // the whole view (inside its clip volume); the pick places no other, or
  // a click beside the view's edge would take a text the view does not show.
  const double* v = viewProjection_.Data();
  for (int r = 0; r < 4; ++r) c[r] = v[r] * e[0] + v[4 + r] * e[1] + v[8 + r] * e[2] + v[12 + r] * e[3];
  for (int r = 0; r < 3; ++r)
    if (!(c[r] >= -c[3] && c[r] <= c[3])) return false;
  const double* q = pr.Data();
  for (int r = 0; r < 4; ++r) c[r] = q[r] * e[0] + q[4 + r] * e[1] + q[8 + r] * e[2] + q[12 + r] * e[3];
  if (c[3] <= 0.0) return false;
  const double wx = vp[0] + (c[0] / c[3] + 1.0) * 0.5 * vp[2];
  const double wy = vp[1] + (c[1] / c[3] + 1.0) * 0.5 * vp[3];
  const double wz = (c[2] / c[3] + 1.0) * 0.5;
  if (wz < 0.0 || wz > 1.0) return false;
  // A raster position outside the viewport would be invalid: set it at the
  // viewport's corner at the right depth and move it with an empty bitmap.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(vp[0], vp[0] + vp[2], vp[1], vp[1] + vp[3], -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRasterPos3d(vp[0], vp[1], 1.0 - 2.0 * wz);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glBitmap(0, 0, 0.0f, 0.0f, float(wx - vp[0]), float(wy - vp[1]), nullptr);
  return true;
}

void rOpenGLTraverser::DrawLabel(unsigned font, const rVector& p, const rString& text) {
  // In the current colour, at the raster position of the point, depth-tested
  // as the pass has it: geometry in front of the point hides the text. A
  // point outside the view has no raster position, and nothing is written.
  glRasterPos3d(p.x, p.y, p.z);
  GLboolean valid = GL_FALSE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  if (valid) CallText(font, text);
}

// --- frame sets ----------------------------------------------------------------

double rOpenGLTraverser::FrameSize(const rFrameSet* frames) const {
  if (!(frames->GetDisplayFlags() & rFrameSet::ConstantScreenSize)) return frames->GetSize();
  // The size is a share of the view's height at the set's distance, so the
  // frames keep their size on the screen.
  if (camera_ && camera_->IsOrthographic()) return frames->GetSize() * frustumHeight_;
  const double distance = (LocalEye(GetTopTransform()) - frames->GetBBox().GetCenter()).Length();
  return near_ > 0.0 ? frames->GetSize() * frustumHeight_ * distance / near_ : frames->GetSize();
}

void rOpenGLTraverser::FrameMaterial(const rFrame* frame) {
  rMaterial* m = frame->GetMaterial();
  if (!m) m = frame->TestFlag(rFrame::Highlight) ? frameSelectedMaterial_.Get() : plainMaterial_.Get();
  UseMaterial(m, rMaterial::Force);
}

void rOpenGLTraverser::DrawAxes(const rFrame* frame, double s, int style, FrameDraw how, unsigned font) {
  const rMatrix& m = frame->GetMatrix();
  const rVector p = m.GetP();
  const rVector n = p + s * m.GetN(), o = p + s * m.GetO(), a = p + s * m.GetA();
  if (style == rFrameSet::Points) {
    glBegin(GL_POINTS);
    Vertex(p);
    glEnd();
    return;
  }
  if (style == rFrameSet::ColouredAxes && how == FrameDraw::Render) {
    const bool selected = frame->TestFlag(rFrame::Highlight);
    const float t = selected ? 0.1f : 0.0f;
    glColor3f(1.0f, t, t);
    Line(n, p);
    if (selected)
      glColor3f(1.0f, 0.1f, 0.1f);
    else
      glColor3f(0.0f, 1.0f, 0.0f);
    Line(p, o);
    if (!selected) glColor3f(0.0f, 0.0f, 1.0f);
    Line(a, p);
    return;
  }
  if (style == rFrameSet::LetteredAxes && how != FrameDraw::Pick) {
    const rVector ends[3] = {n, o, a};
    const char* letters[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
      Line(p, ends[i]);
      if (font) {
        glPushAttrib(GL_LIST_BIT);
        DrawLabel(font, ends[i], letters[i]);
        glPopAttrib();
      }
    }
    return;
  }
  glBegin(GL_LINE_STRIP);
  Vertex(n);
  Vertex(p);
  Vertex(o);
  glEnd();
  Line(a, p);
}

void rOpenGLTraverser::DrawFrameShapes(rFrameSet* frames, FrameDraw how, const rFrame* only) {
  const unsigned char display = frames->GetDisplayFlags();
  const double s = FrameSize(frames);
  const bool each = how == FrameDraw::Pick && GetPickMode() == rPick::PickPrimitive;
  auto visible = [](const rFrame* f) { return f->TestFlag(rFrame::Visible); };
  auto look = [&](const rFrame* f) {
    if (how == FrameDraw::Render) FrameMaterial(f);
    if (each) PickColour(GetPickId(f));
  };
  if (display & rFrameSet::ShowNames) {
    if (const unsigned font = FindFont2D(frames->GetFont())) {
      glPushAttrib(GL_LIST_BIT);
      for (const rFrame* f : frames->Frames()) {
        if ((only && f != only) || !visible(f) || f->GetName().Length() == 0) continue;
        look(f);
        if (how != FrameDraw::Pick) {
          DrawLabel(font, f->GetMatrix().GetP(), f->GetName());
        } else if (RasterPosAt(f->GetMatrix().GetP())) {
          CallText(font, f->GetName());
        }
      }
      glPopAttrib();
    }
  }
  if ((display & rFrameSet::ConnectFrames) && !only) {
    if (how == FrameDraw::Render) UseMaterial(plainMaterial_.Get(), rMaterial::Force);
    // A strip runs through visible frames; it ends at the first invisible
    // one, and the next visible frame starts a new strip.
    bool open = false;
    for (const rFrame* f : frames->Frames()) {
      if (each && visible(f)) PickColour(GetPickId(f));
      if (!open && visible(f)) {
        glBegin(GL_LINE_STRIP);
        open = true;
      }
      if (open) Vertex(f->GetMatrix().GetP());
      if (open && !visible(f)) {
        glEnd();
        open = false;
      }
    }
    const auto& all = frames->Frames();
    if (open) {
      if ((display & rFrameSet::ClosePolyline) && !all.empty() && visible(all.back()))
        Vertex(all.front()->GetMatrix().GetP());
      glEnd();
    }
  }
  if (display & rFrameSet::ShowFrames) {
    const unsigned font = frames->GetStyle() == rFrameSet::LetteredAxes ? FindFont2D(frames->GetFont()) : 0;
    for (const rFrame* f : frames->Frames()) {
      if ((only && f != only) || !visible(f)) continue;
      look(f);
      DrawAxes(f, s, frames->GetStyle(), how, font);
    }
  }
}

void rOpenGLTraverser::RenderFrames(rFrameSet* frames) {
  if (!IsKindRendered(KindFrameSets) || shadowPass_) return;
  DrawOutlineBoxes(frames);
  if (IsInPass(frames)) {
    // Frame sets go late only when the default material does; each frame
    // then takes its own.
    UseMaterial(defaultMaterial_.Get(), rMaterial::UseUnlessForced);
    if (IsLate()) {
      QueueLateOperation(frames);
      return;
    }
    SetLighting(false);
    ClientArraysOff();
    glLineWidth(1.0f);
    DrawFrameShapes(frames, FrameDraw::Render);
  }
  // The frames marked under the pointer show in the overlay pass whichever
  // pass their set is drawn in.
  bool highlighted = false;
  for (const rFrame* f : frames->Frames()) highlighted = highlighted || f->TestFlag(rFrame::Marked);
  if (highlighted && GetPassMask() == FrontPass) {
    // Marked frames in the overlay: dashed white XOR lines over everything,
    // and their names written again, inverted.
    SetLighting(false);
    ClientArraysOff();
    glDepthMask(GL_FALSE);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x00FF);
    glDepthFunc(GL_ALWAYS);
    depthSelector_ = 1;
    const double s = FrameSize(frames);
    auto marked = [](const rFrame* f) { return f->TestFlag(rFrame::Visible) && f->TestFlag(rFrame::Marked); };
    for (const rFrame* f : frames->Frames())
      if (marked(f)) DrawAxes(f, s, rFrameSet::Axes, FrameDraw::Marker, 0);
    if (frames->GetDisplayFlags() & rFrameSet::ShowNames) {
      if (const unsigned font = FindFont2D(frames->GetFont())) {
        glPushAttrib(GL_LIST_BIT);
        for (const rFrame* f : frames->Frames())
          if (marked(f) && f->GetName().Length() > 0) DrawLabel(font, f->GetMatrix().GetP(), f->GetName());
        glPopAttrib();
      }
    }
    rMaterial* current = GetCurrentMaterial();
    if (current && current->HasStipple())
      glLineStipple(current->GetStippleFactor(), current->GetStipplePattern());
    else
      glLineStipple(3, 0x00AA);
    SetDepthFunction(current ? current->GetDepthSelector() : 2);
    if (!stipple_) glDisable(GL_LINE_STIPPLE);
    glDepthMask(GL_TRUE);
    glDisable(GL_COLOR_LOGIC_OP);
  }
  glLineWidth(lineWidth_);
  SetLighting(true);
}

// --- texts ---------------------------------------------------------------------

void rOpenGLTraverser::RenderText2D(rTextSet* text) {
  if (!IsKindRendered(KindText2D) || shadowPass_ || !IsInPass(text) || text->Count() == 0) return;
  DrawOutlineBoxes(text);
  if (IsLate()) {
    QueueLateOperation(text);
    return;
  }
  SetLighting(false);
  ClientArraysOff();
  if (const unsigned font = FindFont2D(text->GetFont())) {
    glPushAttrib(GL_LIST_BIT);
    // 2D texts are white whatever their material (labels of dimensions,
    // names).
    glColor3f(1.0f, 1.0f, 1.0f);
    for (int i = 0; i < text->Count(); ++i) {
      const rTextItem* item = text->GetItem(i);
      DrawLabel(font, item->placement.GetP(), item->text);
    }
    glPopAttrib();
  }
  SetLighting(true);
}

void rOpenGLTraverser::RenderText3D(rTextSet* text) {
  if (!IsKindRendered(KindText3D) || shadowPass_ || !IsInPass(text) || text->Count() == 0) return;
  DrawOutlineBoxes(text);
  if (IsLate()) {
    QueueLateOperation(text);
    return;
  }
  ClientArraysOff();
  const unsigned font = FindFont3D(text->GetFont());
  if (!font) return;
  const auto* t3 = dynamic_cast<const rText3DSet*>(text);
  const double h = t3 ? t3->GetHeight() : 1.0;
  glPushAttrib(GL_LIST_BIT);
  glEnable(GL_NORMALIZE);
  // Glyphs are seen from either side.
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
  glDisable(GL_NORMALIZE);
  glPopAttrib();
}

// --- particles and flexible meshes ---------------------------------------------

void rOpenGLTraverser::RenderParticles(rParticleSet* particles) {
  if (shadowPass_) return;
  if (!particles->TestFlags(rGeoSet::NeverCulled) && IsCulled(particles->GetBBox(), GetTopTransform())) return;
  rMaterial* m = GetCurrentMaterial();
  if (!IsInPass(particles) || !m || !m->GetTexture1() || !particles->GetFirst()) return;
  DrawOutlineBoxes(particles);
  glDepthMask(GL_FALSE);
  SetLighting(false);
  ClientArraysOff();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The sprites take the material's texture (shown while textures are on)
  // at their own corners, never sphere mapped.
  if (const rOpenGLBitmapPart* part = FindBitmapPart(m->GetTexture1())) glBindTexture(GL_TEXTURE_2D, part->GetName());
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  sphereMap_ = false;
  // Sprites face the screen: the camera's right and up axes in the set's
  // coordinates are the first two rows of the modelview's rotation.
  const rMatrix r = baseView_ * GetTopTransform();
  const double size = particles->GetFirst()->size;
  const rVector right = size * rVector(r.GetN().x, r.GetO().x, r.GetA().x);
  const rVector up = size * rVector(r.GetN().y, r.GetO().y, r.GetA().y);
  const rVector c[4] = {-right - up, right - up, right + up, -right + up};
  const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  for (const rParticle* p = particles->GetFirst(); p; p = p->next) {
    glColor4f(1.0f, 1.0f, 1.0f, p->fade);
    glBegin(GL_TRIANGLE_FAN);
    for (int k = 0; k < 4; ++k) {
      glTexCoord2fv(uv[k]);
      Vertex(p->position + c[k]);
    }
    glEnd();
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  SetLighting(true);
}

void rOpenGLTraverser::RenderFlexMesh(rFlexMesh* mesh) {
  if (shadowPass_) return;
  if (!mesh->TestFlags(rFlexMesh::NeverCulledFlex) && IsCulled(mesh->GetBBox(), GetTopTransform())) return;
  if (!IsInPass(mesh) || mesh->GetPolygonCount() == 0) return;
  DrawOutlineBoxes(mesh);
  if (IsLate()) {
    QueueLateOperation(mesh);
    return;
  }
  glEnable(GL_CULL_FACE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(4, GL_DOUBLE, 0, mesh->GetDeformedPoint(0));
  glDrawElements(GL_TRIANGLES, 3 * mesh->GetPolygonCount(), GL_UNSIGNED_INT, mesh->GetTriangleBuffer());
  glDisableClientState(GL_VERTEX_ARRAY);
  drawnPolygons_ += mesh->GetPolygonCount();
  if (!backFaceCulling_) glDisable(GL_CULL_FACE);
}

// --- overlay and markers -------------------------------------------------------

void rOpenGLTraverser::BeginOverlay() {
  if (!owner_ || !camera_ || (!owner_->IsCurrent() && !owner_->MakeCurrent())) return;
  overlay_ = true;
  glDepthFunc(GL_LEQUAL);
  depthSelector_ = 3;
  glDepthMask(GL_FALSE);
  SetLighting(false);
  glLogicOp(GL_XOR);
  glEnable(GL_COLOR_LOGIC_OP);
  glLineWidth(2.0f);
  lineWidth_ = 2.0f;
  glPushMatrix();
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
  markerFrame_ = rMatrix();
  markerModelview_ = baseView_;
}

void rOpenGLTraverser::BeginFacing() {
  // The rotations of the element and of the camera are undone: the set's
  // axes follow the screen.
  const rMatrix screen = WithoutTranslation(~GetTopTransform()) * WithoutTranslation(~baseView_);
  glPushMatrix();
  glMultMatrixd(screen.Data());
  if (backFaceCulling_) glDisable(GL_CULL_FACE);
  SetLighting(false);
}

void rOpenGLTraverser::EndFacing() {
  glPopMatrix();
  if (backFaceCulling_) glEnable(GL_CULL_FACE);
}

double rOpenGLTraverser::ConstantSizeScale() const {
  // One unit is the world size of a pixel at the depth of the element's
  // origin; at or before the near plane the set keeps its own size.
  const double z = (baseView_ * GetTopTransform()).Transform(rVector(0.0)).z;
  return z < -near_ ? z * (-pixelSize_ / near_) : 1.0;
}

void rOpenGLTraverser::BeginConstantSize(const rGeoSet* set) {
  if (!set->GetBBox().IsValid()) return;
  const double scale = ConstantSizeScale();
  glPushMatrix();
  glScaled(scale, scale, scale);
  glEnable(GL_NORMALIZE);
}

void rOpenGLTraverser::EndConstantSize(const rGeoSet* set) {
  if (!set->GetBBox().IsValid()) return;
  glPopMatrix();
  glDisable(GL_NORMALIZE);
}

void rOpenGLTraverser::EndOverlay() {
  if (!overlay_) return;
  overlay_ = false;
  glDisable(GL_COLOR_LOGIC_OP);
  glDepthMask(GL_TRUE);
  glLineWidth(1.0f);
  lineWidth_ = 1.0f;
  glPopMatrix();
  SetLighting(true);
}

void rOpenGLTraverser::SetLocalTransform(const rMatrix& m) {
  markerFrame_ = ~m;
  markerModelview_ = baseView_ * m;
  rMatrix gl = baseView_ * m;
  gl.ResetLastColumn();
  glLoadMatrixd(gl.Data());
}

double rOpenGLTraverser::MarkerScale(const rVector& eyePoint) const {
  if ((camera_ && camera_->IsOrthographic()) || eyePoint.z == 0.0) return pixelSize_;
  return pixelSize_ / std::fabs(near_ / eyePoint.z);
}

void rOpenGLTraverser::DrawFaceMarker(const rVector& position, const rVector& normal, float red, float green,
                                      float blue) {
  glDisable(GL_DEPTH_TEST);
  glShadeModel(GL_FLAT);
  SetLighting(false);
  glColor3f(red, green, blue);
  glPushMatrix();
  glTranslated(position.x, position.y, position.z);
  const double s = MarkerScale(markerModelview_.Transform(position));
  glScaled(s, s, s);
  glEnable(GL_NORMALIZE);
  rMatrix frame;
  const double len = normal.Length();
  if (len > 0.0) {
    frame.SetIJK(normal.x, normal.y, normal.z);
    const rVector n = 20.0 * frame.GetN(), o = 20.0 * frame.GetO();
    glBegin(GL_LINE_STRIP);
    Vertex(n);
    Vertex(o);
    Vertex(-n);
    Vertex(-o);
    Vertex(n);
    glEnd();
    Line(rVector(0.0), (30.0 / len) * normal);
  }
  glPopMatrix();
  glDisable(GL_NORMALIZE);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
}

void rOpenGLTraverser::DrawPointMarker(const rVector& point, float red, float green, float blue) {
  glDisable(GL_DEPTH_TEST);
  glShadeModel(GL_FLAT);
  SetLighting(false);
  glColor3f(red, green, blue);
  glPushMatrix();
  glTranslated(point.x, point.y, point.z);
  // Undo the rotations of the element and the camera: the cross lies in the
  // screen plane.
  const rMatrix screen = WithoutTranslation(markerFrame_) * WithoutTranslation(~baseView_);
  glMultMatrixd(screen.Data());
  const double s = MarkerScale(markerModelview_.Transform(point));
  glScaled(s, s, s);
  glEnable(GL_NORMALIZE);
  Line(rVector(-20.0, 0.0, 0.0), rVector(20.0, 0.0, 0.0));
  Line(rVector(0.0, -20.0, 0.0), rVector(0.0, 20.0, 0.0));
  glPopMatrix();
  glDisable(GL_NORMALIZE);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
}

void rOpenGLTraverser::DrawFrameMarker(rFrameSet* frames, rFrame* frame) {
  if (!frames || !frame) return;
  SetLighting(false);
  DrawFrameShapes(frames, FrameDraw::Marker, frame);
  SetLighting(true);
}
