/*
 * Draws one material on a torus with fixed-function OpenGL, for a panel on screen and for small
 * list icons. Mouse events caught on the panel change the camera, which works out its clipping
 * planes and view matrix, and the next paint hands camera and material to Draw. The icon renderer
 * calls the same Draw with a camera in its initial state, inside a context of its own, and falls
 * back on a ball shaded in software. Draw sets up its lights anew and deletes its texture at the
 * end, so no GL object is carried from one drawing to the next.
 */
#include "materials/rmaterialpreview.h"

#include <GL/gl.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ropenglpanel.h"
#include "scene/rbitmap.h"
#include "scene/rmaterial.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const float kIconBackground[3] = {0.831f, 0.816f, 0.784f};
const float kCheckerColour[4] = {0.0f, 0.0f, 0.95f, 1.0f};
// An odd count puts a coloured cell in all four corners: of the 25 cells, each 0.2 wide, the 13
// with an even i + j are drawn.
constexpr int kCheckerCells = 5;

void SetUpState() {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Works without normalising because the torus gives normals of length 1 and the view is built
  // from rotations and translations only.
  glDisable(GL_NORMALIZE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // ShadeIcon repeats these light values as plain numbers (0.25 and 0.39 ambient, 0.8 diffuse, 0.6
  // specular); a change here has to be made there too.
  const GLfloat ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 0.0f};
  const GLfloat specular[4] = {0.6f, 0.6f, 0.6f, 0.0f};
  const GLfloat lightAmbient[4] = {0.39f, 0.39f, 0.39f, 0.0f};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
  // Given while the model-view is the identity: the light comes from the
  // eye's upper right, wherever the camera turns.
  const GLfloat position[4] = {500.0f, 750.0f, 1000.0f, 0.0f};
  // The fourth coordinate 0 makes this a direction instead of a place.
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glEnable(GL_LIGHT0);
  for (int i = 1; i < 8; ++i) glDisable(GLenum(GL_LIGHT0 + i));
  glDisable(GL_TEXTURE_2D);
}

void DrawCheckerboard() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The cells at z = -100 lie just inside the far plane and get a depth of about 0.999. A torus
  // point 1040 units from the eye, with planes at 240 and 2400, gets about 0.85 and so covers
  // them.
  glOrtho(0, 1, 0, 1, 10, 100.1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glColor4fv(kCheckerColour);
  const double w = kCheckerCells > 0 ? 1.0 / kCheckerCells : 1.0;
  for (int i = 0; i < kCheckerCells; ++i)
    for (int j = 0; j < kCheckerCells; ++j) {
      if ((i + j) % 2) continue;
      glBegin(GL_POLYGON);
      // Counter-clockwise as the eye sees it: Draw leaves back-face culling on, so from the second
      // drawing in a context the other order would make the cells vanish.
      glVertex3d(i * w, j * w, -100);
      glVertex3d((i + 1) * w, j * w, -100);
      glVertex3d((i + 1) * w, (j + 1) * w, -100);
      glVertex3d(i * w, (j + 1) * w, -100);
      glEnd();
    }
}

// Quadrilaterals of a torus: tube radius r, ring radius R, n steps around
// the tube, m around the ring.
void DrawPreviewTorus(double r, double R, int n, int m) {
  // a runs around the ring and b around the tube; the normal points from the tube's centre line to
  // the vertex.
  auto vertex = [&](double a, double b) {
    glNormal3d(std::cos(a) * std::cos(b), -std::sin(a) * std::cos(b), std::sin(b));
    const double ring = r * std::cos(b) + R;
    glVertex3d(ring * std::cos(a), -ring * std::sin(a), r * std::sin(b));
  };
  glBegin(GL_QUADS);
  for (int i = 0; i < m; ++i) {
    const double a0 = 2 * kPi * i / m, a1 = 2 * kPi * (i + 1) / m;
    for (int j = 0; j < n; ++j) {
      const double b0 = 2 * kPi * j / n, b1 = 2 * kPi * (j + 1) / n;
      // This order is counter-clockwise seen from outside, given the minus sign on sin(a) above;
      // reversing either one makes the culling remove the outside of the torus.
      vertex(a0, b1);
      vertex(a1, b1);
      vertex(a1, b0);
      vertex(a0, b0);
    }
  }
  glEnd();
}

// The texture of the material in the current context for one drawing;
// 0 without one. The caller deletes it.
GLuint UploadTexture(const rBitmap* bitmap) {
  if (!bitmap || bitmap->IsEmpty()) return 0;
  GLuint name = 0;
  glGenTextures(1, &name);
  if (!name) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  // Only level 0 is uploaded; with GL's default mipmap filter the texture would count as
  // incomplete and not be applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Rows follow each other without padding: a 5-pixel RGB row has 15 bytes, and the default
  // alignment of 4 would step 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLenum format = bitmap->GetComponents() == 1 ? GL_LUMINANCE : bitmap->GetComponents() == 3 ? GL_RGB : GL_RGBA;
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), bitmap->GetWidth(), bitmap->GetHeight(), 0, format, GL_UNSIGNED_BYTE,
               bitmap->GetData());
  return name;
}

void ApplyMaterial(const rMaterial& m) {
  // The alpha of a lit pixel is the diffuse alpha, so that is what the blending in Draw works
  // with.
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.GetAmbient());
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.GetDiffuse());
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.GetSpecular());
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m.GetEmissive());
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.GetShininessExponent());
  glColor4fv(m.GetDiffuse());
}

}  // namespace

// ------------------------------------------------------------------ colours

unsigned MaterialColourToTColor(const float* c) {
  // Truncates and limits: 0.5 gives 127, 1.5 gives 255, and a negative value or NaN gives 0, since
  // the test is written as "not greater than 0". The limits come before the cast because
  // converting an out-of-range double is undefined.
  auto channel = [](float v) -> unsigned {
    const double x = double(v) * 255.0;
    if (!(x > 0.0)) return 0;
    return x >= 255.0 ? 255u : unsigned(x);
  };
  return channel(c[0]) | (channel(c[1]) << 8) | (channel(c[2]) << 16);
}

void TColorToMaterialColour(unsigned colour, float out[4]) {
  // 0x004080 gives red 128/255 = 0.502, green 64/255 = 0.251 and blue 0; bits 24 to 31 are
  // ignored.
  out[0] = float(colour & 0xFF) / 255.0f;
  out[1] = float((colour >> 8) & 0xFF) / 255.0f;
  out[2] = float((colour >> 16) & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

// ------------------------------------------------------------------- camera

void rMaterialPreviewCamera::Reset() {
  *this = rMaterialPreviewCamera();
  // Replaces the stored plane defaults of 100 and 10000 by those that follow from the distance of
  // 800: 240 and 2400.
  UpdateViewMatrix();
}

// Builds the camera's placement in the world, turned by the angles, moved back along its own z
// axis and then shifted to the target, and inverts it. Has to run after any change of angles,
// distance or target, because Draw reads only the results.
void rMaterialPreviewCamera::UpdateViewMatrix() {
  farPlane = 3.0 * distance;
  nearPlane = 0.3 * distance;
  rMatrix m;
  m.RotateRelZ(azimuth);
  m.RotateRelX(elevation + 90.0);
  m.TranslateRel(0.0, 0.0, distance);
  m.TranslateAbs(target);
  m.Invert();
  view = m;
}

bool rMaterialPreviewCamera::Move(Qt::MouseButtons buttons, int dx, int dy) {
  // With several buttons held, left wins over middle and middle over right. Orbiting turns one
  // degree per pixel.
  if (buttons & Qt::LeftButton) {
    azimuth -= dx;
    elevation -= dy;
  } else if (buttons & Qt::MiddleButton) {
    // Ten pixels down multiply the distance by 1.175 (800 becomes about 940). A jump of more than
    // 57 pixels up or to the right in one move would turn the factor negative, hence the absolute
    // value; the lower limit keeps the near plane above 0, as glFrustum demands.
    distance *= std::fabs(1.0 + dy * kPi / 180.0 - dx * kPi / 180.0);
    distance = std::max(distance, 0.001);
  } else if (buttons & Qt::RightButton) {
    // The step grows with the distance: at 800 and a field of view of 35, one pixel moves the
    // target by about 0.81 units.
    const double s = std::sin(fieldOfView / 360.0);
    const double px = s * dx * distance * 0.6;
    const double py = s * dy * distance * 0.6;
    rMatrix placement = view;
    placement.Invert();
    // The target moves against the mouse within the view plane, so the torus follows it; dy keeps
    // its sign because screen y runs downwards.
    target = target + placement.TransformNormal(rVector(-px * kPi / 180.0, py * kPi / 180.0, 0.0));
  } else {
    return false;
  }
  UpdateViewMatrix();
  return true;
}

// ------------------------------------------------------------------ preview

rMaterialPreview::rMaterialPreview(QWidget* parent) : QObject(parent), panel_(new rOpenGLPanel(parent)) {
  panel_->setObjectName(QStringLiteral("glpPreview"));
  panel_->SetAllowFileDrops(false);
  camera_.Reset();
  panel_->installEventFilter(this);
  panel_->OnInit = [] { SetUpState(); };
  panel_->OnResize = [this] {
    camera_.aspect = panel_->height() > 0 ? double(panel_->width()) / panel_->height() : 1.0;
    camera_.UpdateViewMatrix();
  };
  panel_->OnPaint = [this] {
    // An icon drawn since the last paint put the camera back to its initial
    // values, square aspect included: the panel's own shape wins.
    camera_.aspect = panel_->height() > 0 ? double(panel_->width()) / panel_->height() : 1.0;
    Draw(material_, camera_, false, blendTransparent_);
  };
}

rMaterialPreview::~rMaterialPreview() {
  // The callbacks capture this and the panel, which is not deleted here, may paint again later.
  panel_->OnInit = nullptr;
  panel_->OnResize = nullptr;
  panel_->OnPaint = nullptr;
}

void rMaterialPreview::Repaint() { panel_->update(); }

bool rMaterialPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      lastX_ = int(e->position().x());
      lastY_ = int(e->position().y());
    } else if (event->type() == QEvent::MouseMove) {
      auto* e = static_cast<QMouseEvent*>(event);
      const int x = int(e->position().x()), y = int(e->position().y());
      // The stored position advances only with a move that was used; a press sets it anew, so a
      // drag never starts with a jump.
      if (camera_.Move(e->buttons(), x - lastX_, y - lastY_)) {
        lastX_ = x;
        lastY_ = y;
        Repaint();
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void rMaterialPreview::Draw(const rMaterial* material, const rMaterialPreviewCamera& camera, bool icon,
                            bool blendTransparent) {
  // The caller must have made a context current and set the viewport.
  SetUpState();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearDepth(1.0);
  if (icon)
    glClearColor(kIconBackground[0], kIconBackground[1], kIconBackground[2], 1.0f);
  else
    glClearColor(0.9f, 0.9f, 0.9f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!icon) DrawCheckerboard();

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The field of view is the full vertical angle in degrees, so dividing by 360 gives half of it
  // in radians: 240 * tan(17.5 degrees) = 75.7. The width follows from the aspect.
  const double top = camera.nearPlane * std::tan(camera.fieldOfView * kPi / 360.0);
  const double right = top * camera.aspect;
  glFrustum(-right, right, -top, top, camera.nearPlane, camera.farPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(camera.view.Data());
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_LIGHTING);
  // So far only the clear colour and the checkerboard are drawn, both with alpha 1, so the alpha
  // pass at the end can be left out.
  if (!material) return;

  ApplyMaterial(*material);
  if (blendTransparent && material->GetTransparencyMode()) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  // Uploaded for each drawing, because panel and icon renderer draw in different contexts.
  const GLuint texture = UploadTexture(material->GetTexture1());
  if (texture) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The torus sends no texture coordinates, so GL has to generate them.
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    if (material->IsSphereMap()) {
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    } else {
      // One repeat per 200 units: the torus reaches from -240 to 240, so s runs from -1.2 to 1.2
      // and needs the repeating wrap mode.
      const GLfloat s[4] = {0.005f, 0.0f, 0.0f, 0.0f};
      const GLfloat t[4] = {0.0f, 0.005f, 0.0f, 0.0f};
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
      glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
      glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    }
  } else {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  glShadeModel(GL_SMOOTH);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  DrawPreviewTorus(100.0, 140.0, 20, 32);
  if (texture) {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
  }
  glDisable(GL_BLEND);
  // The picture is opaque: lit pixels carry the diffuse alpha, which the
  // window's composition (and an icon's read-back) must not see.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The mask stays with the context; left as it was, the next drawing would write alpha only.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// ------------------------------------------------------------ icon renderer

struct rMaterialIconRenderer::Gl {
  // Destroyed in reverse order: frame buffer, context, surface.
  QOffscreenSurface surface;
  QOpenGLContext context;
  std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

namespace {

// Makes a context current for a while and puts back the one that was.
struct IconCurrent {
  // The current pair must be read before makeCurrent replaces it, and previous is declared first
  // because previousSurface is taken from it.
  explicit IconCurrent(QOpenGLContext& c, QSurface* s)
      : previous(QOpenGLContext::currentContext()), previousSurface(previous ? previous->surface() : nullptr) {
    ok = c.makeCurrent(s);
    context = &c;
  }
  ~IconCurrent() {
    if (ok) context->doneCurrent();
    if (previous && previousSurface) previous->makeCurrent(previousSurface);
  }
  QOpenGLContext* previous;
  QSurface* previousSurface;
  QOpenGLContext* context = nullptr;
  bool ok = false;
};

}  // namespace

rMaterialIconRenderer::rMaterialIconRenderer() {
  // Each failure returns with gl_ still null, so a non-null gl_ means that surface, context and
  // frame buffer all exist.
  if (!QGuiApplication::instance()) return;
  auto gl = std::make_unique<Gl>();
  gl->surface.setFormat(QSurfaceFormat::defaultFormat());
  gl->surface.create();
  if (!gl->surface.isValid()) return;
  gl->context.setFormat(QSurfaceFormat::defaultFormat());
  if (!gl->context.create()) return;
  {
    IconCurrent current(gl->context, &gl->surface);
    if (!current.ok) return;
    QOpenGLFramebufferObjectFormat format;
    // Without this the frame buffer has colour only, and the depth test of Draw would have nothing
    // to compare with.
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    gl->fbo =
        std::make_unique<QOpenGLFramebufferObject>(rMaterialPreview::IconSize, rMaterialPreview::IconSize, format);
    if (!gl->fbo->isValid()) {
      gl->fbo.reset();
      return;
    }
  }
  gl_ = std::move(gl);
}

rMaterialIconRenderer::~rMaterialIconRenderer() {
  if (!gl_) return;
  // The frame buffer can only be freed with its context current, so it goes before the other
  // members.
  IconCurrent current(gl_->context, &gl_->surface);
  gl_->fbo.reset();
}

QImage rMaterialIconRenderer::Render(const rMaterial* material, bool blendTransparent) {
  // A context that cannot be made current, a failed bind or an empty read-back all lead to the
  // software icon below.
  if (gl_) {
    IconCurrent current(gl_->context, &gl_->surface);
    if (current.ok && gl_->fbo->bind()) {
      glViewport(0, 0, rMaterialPreview::IconSize, rMaterialPreview::IconSize);
      rMaterialPreviewCamera camera;
      camera.Reset();
      rMaterialPreview::Draw(material, camera, true, blendTransparent);
      glFinish();
      QImage image = gl_->fbo->toImage().convertToFormat(QImage::Format_RGB888);
      gl_->fbo->release();
      if (!image.isNull()) return image;
    }
  }
  return rMaterialPreview::ShadeIcon(material);
}

QImage rMaterialPreview::ShadeIcon(const rMaterial* material) {
  // A ball lit from the preview's light direction, in the material's
  // ambient, diffuse and specular colours, on the icon background.
  QImage image(IconSize, IconSize, QImage::Format_RGB888);
  const auto bg = [](float v) { return int(std::lround(v * 255.0f)); };
  image.fill(QColor(bg(kIconBackground[0]), bg(kIconBackground[1]), bg(kIconBackground[2])));
  if (!material) return image;
  double lx = 500, ly = 750, lz = 1000;
  const double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
  lx /= ll, ly /= ll, lz /= ll;
  const float* a = material->GetAmbient();
  const float* d = material->GetDiffuse();
  const float* s = material->GetSpecular();
  // With an exponent of 0 the power would be 1 everywhere and the whole lit side would shine.
  const double exponent = std::max(1.0, double(material->GetShininessExponent()));
  // A radius of 14 leaves a rim of two pixels, so pixel (0, 0) keeps the background colour that
  // the material window masks out.
  const double radius = IconSize / 2.0 - 2.0;
  for (int y = 0; y < IconSize; ++y)
    for (int x = 0; x < IconSize; ++x) {
      // Taken at the pixel's centre; y is turned over because image rows run downwards.
      const double nx = (x + 0.5 - IconSize / 2.0) / radius, ny = (IconSize / 2.0 - y - 0.5) / radius;
      const double r2 = nx * nx + ny * ny;
      if (r2 > 1.0) continue;
      const double nz = std::sqrt(1.0 - r2);
      const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
      // Half vector of the light and an eye at infinity on z.
      double hx = lx, hy = ly, hz = lz + 1.0;
      const double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
      hx /= hl, hy /= hl, hz /= hl;
      const double specular = diffuse > 0 ? std::pow(std::max(0.0, nx * hx + ny * hy + nz * hz), exponent) : 0.0;
      int rgb[3];
      for (int c = 0; c < 3; ++c) {
        // Ambient 0.3 and diffuse 0.53 facing the light, without highlight, give 0.64 * 0.3 + 0.8
        // * 0.53 = 0.616, or 157 of 255. Emission and texture do not enter.
        const double v = 0.25 * a[c] + 0.39 * a[c] + 0.8 * d[c] * diffuse + 0.6 * s[c] * specular;
        rgb[c] = int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
      }
      image.setPixelColor(x, y, QColor(rgb[0], rgb[1], rgb[2]));
    }
  return image;
}
