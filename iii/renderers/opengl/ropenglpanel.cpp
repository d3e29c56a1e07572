#include "ropenglpanel.h"

#include <GL/gl.h>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QCursor>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QUrl>
#include <cctype>
#include <cstdlib>
#include <string>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"

namespace {
std::unique_ptr<rOpenGLRenderer> gRenderer;

// The local files a drag carries, in its order.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data && data->hasUrls())
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

// The 0-based index of word (any case) in a ':'-separated list, or -1.
int WordIndex(const char* list, std::string word) {
  for (auto& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
  int i = 0;
  std::string all(list);
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = all.find(':', pos);
    if (all.substr(pos, end == std::string::npos ? std::string::npos : end - pos) == word) return i;
    if (end == std::string::npos) return -1;
    pos = end + 1;
    ++i;
  }
}
}  // namespace

rOpenGLPanel::rOpenGLPanel(QWidget* parent) : QOpenGLWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  // Moves without a button reach the panel too: the stall timer needs them.
  setMouseTracking(true);
  stallTimer_.setSingleShot(true);
  connect(&stallTimer_, &QTimer::timeout, this, &rOpenGLPanel::OnMouseTimer);
  SetMouseTimeOut(1000);
  InitDefaultSettings();
  ReadEnvironmentValues();
  setFormat(MakeFormat());
}

rOpenGLPanel::~rOpenGLPanel() {
  // The traverser's last calls need the context; drop the view while it
  // still exists, and hear nothing more from the context.
  if (context()) disconnect(context(), nullptr, this, nullptr);
  ContextAboutToGo();
}

rOpenGLRenderer* rOpenGLPanel::GetRenderer() { return gRenderer.get(); }

void rOpenGLPanel::Fail(const QString& text) {
  error_ = text;
  if (OnError) OnError();
}

void rOpenGLPanel::ReadEnvironmentValues() {
  rEnvironment* env = rEnvironment::GetGlobal();
  auto mode = [&](const char* key, const char* list, const int* map, const char* def, unsigned char& field) {
    if (!env->IsSet(key)) {
      rEnvironment::SetValue(env, key, rStoreString(def), rEnvironment::Persisted);
      return;
    }
    rString v = rEnvironment::GetValue<rStoreString>(env, key);
    int i = WordIndex(list, v.c_str());
    if (i < 0) {
      error_ = QString("Unknown token '%1' assigned for %2").arg(v.c_str(), key);
      return;
    }
    field = static_cast<unsigned char>(map[i]);
  };
  auto number = [&](const char* key, int& field) {
    if (env->IsSet(key))
      field = rEnvironment::GetValue<rStoreInt>(env, key).value;
    else
      rEnvironment::SetValue(env, key, rStoreInt(field), rEnvironment::Persisted);
  };
  auto flag = [&](const char* key, bool& field) {
    int v = field ? 1 : 0;
    number(key, v);
    field = v != 0;
  };
  static const int accel[] = {0, 1, 2};
  static const int choose[] = {0, 1, 3, 2};
  mode("Render.Platform.Acceleration.Mode", "icd:mcd:soft", accel, "ICD", settings_.accelerationMode);
  flag("Render.Platform.Acceleration.Fix", settings_.accelerationFixed);
  mode("Render.Platform.Choose.Mode", "auto:system:fix:system_screen", choose, "SYSTEM", settings_.chooseMode);
  number("Render.Platform.Choose.Pixelformat", settings_.pixelFormat);
  flag("Render.Platform.Colors.Fix", settings_.colorFixed);
  number("Render.Platform.Colors.Bits", settings_.colorBits);
  flag("Render.Platform.Depth.Fix", settings_.depthFixed);
  number("Render.Platform.Depth.Bits", settings_.depthBits);
  flag("Render.Platform.Stencil.Fix", settings_.stencilFixed);
  number("Render.Platform.Stencil.Bits", settings_.stencilBits);
  flag("Render.Platform.Accu.Fix", settings_.accumFixed);
  number("Render.Platform.Accu.Bits", settings_.accumBits);
  flag("Render.Platform.Stereo.Enabled", settings_.stereo);
}

QSurfaceFormat rOpenGLPanel::MakeFormat() const {
  QSurfaceFormat f = QSurfaceFormat::defaultFormat();
  const Settings& s = settings_;
  // The system modes take the depth bits as set and stencil and
  // accumulation bits only when fixed; the colour depth is left to the
  // screen, or taken per channel from a fixed colour setting.
  if (s.depthBits > 0) f.setDepthBufferSize(s.depthBits);
  f.setStencilBufferSize(s.stencilFixed ? s.stencilBits : 0);
  if (s.colorFixed && s.colorBits >= 24) {
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(s.colorBits >= 32 ? 8 : 0);
  }
  f.setStereo(s.stereo);
  f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  return f;
}

void rOpenGLPanel::initializeGL() {
  QOpenGLContext* c = context();
  if (!c || !c->isValid()) {
    Fail("CreateGLContext");
    return;
  }
  // The first context makes the renderer (and registers it in the scene's
  // renderer table); a later one stands in when the renderer's context went.
  if (!gRenderer)
    gRenderer = std::make_unique<rOpenGLRenderer>(c);
  else
    gRenderer->AdoptContext(c);
  view_ = std::make_unique<rOpenGLRenderView>(gRenderer.get(), this);
  connect(c, &QOpenGLContext::aboutToBeDestroyed, this, &rOpenGLPanel::ContextAboutToGo, Qt::DirectConnection);
  if (OnInit) OnInit();
}

void rOpenGLPanel::ContextAboutToGo() {
  if (view_ && OnContextGone) OnContextGone();
  if (gRenderer && context()) gRenderer->ContextGone(context());
  view_.reset();
  acceptingFiles_ = false;
}

void rOpenGLPanel::resizeGL(int w, int h) {
  glViewport(0, 0, w, h);
  if (!contextReady_ && w > 0 && h > 0 && view_) {
    contextReady_ = true;
    if (OnContextReady) OnContextReady();
  }
  if (OnResize) OnResize();
  if (view_) acceptingFiles_ = true;
}

void rOpenGLPanel::SetAllowFileDrops(bool on) {
  allowFileDrops_ = on;
  acceptingFiles_ = on;
}

// While drops are accepted the panel takes every drop of local files,
// whether or not anybody listens to it.
bool rOpenGLPanel::TakesFiles(const QMimeData* data) const {
  return acceptingFiles_ && !LocalFiles(data).isEmpty();
}

void rOpenGLPanel::dragEnterEvent(QDragEnterEvent* e) {
  if (TakesFiles(e->mimeData())) e->acceptProposedAction();
  else e->ignore();
}

void rOpenGLPanel::dragMoveEvent(QDragMoveEvent* e) {
  if (TakesFiles(e->mimeData())) e->acceptProposedAction();
  else e->ignore();
}

void rOpenGLPanel::dropEvent(QDropEvent* e) {
  QStringList files = TakesFiles(e->mimeData()) ? LocalFiles(e->mimeData()) : QStringList();
  if (files.isEmpty()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  dropList_ = std::move(files);
  dropPoint_ = e->position().toPoint();
  if (OnDropFiles && !OnDropFiles()) e->ignore();
}

void rOpenGLPanel::SetMouseTimeOut(int ms) {
  mouseStalledTimeOut_ = ms;
  stallTimer_.setInterval(ms);
}

void rOpenGLPanel::mouseMoveEvent(QMouseEvent* e) {
  QOpenGLWidget::mouseMoveEvent(e);
  if (!OnMouseStalled) return;
  if (e->buttons() != Qt::NoButton || (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
    return;
  const QPoint p = e->position().toPoint();
  if (std::abs(p.x() - stallPoint_.x()) > mouseTolerance_ || std::abs(p.y() - stallPoint_.y()) > mouseTolerance_) {
    stallPoint_ = p;
    stallTimer_.stop();
    stallTimer_.start();
  }
}

void rOpenGLPanel::OnMouseTimer() {
  stallTimer_.stop();
  if (!OnMouseStalled) return;
  // Where the cursor is now: it may have left the panel since the last move.
  const QPoint p = mapFromGlobal(QCursor::pos());
  if (p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height()) OnMouseStalled(p.x(), p.y());
}

void rOpenGLPanel::paintGL() {
  if (!view_) {
    Fail("OpenGLPanel Paint(): Invalid opengl context setup");
    return;
  }
  if (OnPaint) OnPaint();
}

bool rOpenGLPanel::QueryOpenGLExtention(const char* name) {
  if (!context()) return false;
  makeCurrent();
  bool has = ::QueryOpenGLExtention(name);
  doneCurrent();
  return has;
}
