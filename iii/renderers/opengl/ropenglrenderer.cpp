#include "ropenglrenderer.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <cstring>

#include "ropengloffscreen.h"
#include "ropengltraverser.h"

rOpenGLRenderer::rOpenGLRenderer(QOpenGLContext* context) : context_(context) {
  if (context_) rRenderer::Register(this);
}

rOpenGLRenderer::~rOpenGLRenderer() { rRenderer::Unregister(this); }

void rOpenGLRenderer::AdoptContext(QOpenGLContext* context) {
  if (context_ || !context) return;
  context_ = context;
  rRenderer::Register(this);
}

void rOpenGLRenderer::ContextGone(QOpenGLContext* context) {
  if (context_ != context) return;
  context_ = nullptr;
  rRenderer::Unregister(this);
}

rOffscreenTarget* rOpenGLRenderer::CreateOffscreenTarget(int width, int height) {
  if (!context_) return nullptr;
  return rOpenGLOffscreenTarget::Create(this, width, height);
}

rOpenGLRenderView::rOpenGLRenderView(rOpenGLRenderer* renderer, QOpenGLWidget* widget)
    : renderer_(renderer), widget_(widget), traverser_(std::make_unique<rOpenGLTraverser>(this)) {}

rOpenGLRenderView::rOpenGLRenderView(rOpenGLRenderer* renderer, rOpenGLOffscreenTarget* target)
    : renderer_(renderer), target_(target) {}

rOpenGLRenderView::~rOpenGLRenderView() = default;

QOpenGLContext* rOpenGLRenderView::GetContext() const {
  if (target_) return target_->GetContext();
  return widget_ ? widget_->context() : nullptr;
}

bool rOpenGLRenderView::IsCurrent() const {
  QOpenGLContext* c = GetContext();
  return c && QOpenGLContext::currentContext() == c;
}

bool rOpenGLRenderView::MakeCurrent() {
  if (target_) return target_->MakeCurrent();
  if (!widget_ || !widget_->context()) return false;
  widget_->makeCurrent();
  return IsCurrent();
}

void rOpenGLRenderView::DoneCurrent() {
  if (target_) {
    target_->DoneCurrent();
    return;
  }
  if (widget_) widget_->doneCurrent();
}

unsigned rOpenGLRenderView::GetBackBuffer() const {
  GLint fbo = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
  return fbo ? GL_COLOR_ATTACHMENT0 : GL_BACK;
}

bool rOpenGLRenderView::HasExtension(const char* name) const { return IsCurrent() && QueryOpenGLExtention(name); }

void* rOpenGLRenderView::GetExtensionProc(const char* name) const {
  QOpenGLContext* c = GetContext();
  return c ? reinterpret_cast<void*>(c->getProcAddress(name)) : nullptr;
}

bool QueryOpenGLExtention(const char* name) {
  if (!name || !*name) return false;
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ' ');
    const std::size_t len = end ? std::size_t(end - p) : std::strlen(p);
    if (len == n && std::strncmp(p, name, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}
