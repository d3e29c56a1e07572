/*
 * Connects the scene library's renderer interface to Qt's OpenGL contexts. The renderer borrows
 * one context and stays registered only while it holds it; parts and offscreen targets are created
 * through it. ContextScope switches to that context for a block of work and then restores the
 * previous one. A render view forwards context calls either to its offscreen target or to its
 * widget, with the target tested first.
 */
#include "ropenglrenderer.h"

#include <GL/gl.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <cstring>

#include "ropenglbitmappart.h"
#include "ropenglfont.h"
#include "ropengloffscreen.h"
#include "ropengltraverser.h"
#include "scene/rbitmap.h"
#include "scene/rfont.h"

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
  // A view reporting some other context changes nothing; only the loss of the held one clears the
  // pointer and unregisters.
  if (context_ != context) return;
  context_ = nullptr;
  rRenderer::Unregister(this);
}

rOffscreenTarget* rOpenGLRenderer::CreateOffscreenTarget(int width, int height) {
  if (!context_) return nullptr;
  return rOpenGLOffscreenTarget::Create(this, width, height);
}

rRendererPart* rOpenGLRenderer::CreatePart(const rRendererSpec* source) {
  if (auto* bitmap = dynamic_cast<const rBitmap*>(source)) return new rOpenGLBitmapPart(this, *bitmap);
  if (auto* font = dynamic_cast<const rFont2D*>(source)) return new rOpenGLFont2DPart(this, *font);
  if (auto* font = dynamic_cast<const rFont3D*>(source)) return new rOpenGLFont3DPart(this, *font);
  return nullptr;
}

rString rOpenGLRenderer::GetNameText() const { return rString(); }

rString rOpenGLRenderer::GetVersionText() const { return rString(); }

rOpenGLRenderer::ContextScope::ContextScope(rOpenGLRenderer* renderer) {
  QOpenGLContext* context = renderer ? renderer->context_ : nullptr;
  if (!context) return;
  previous_ = QOpenGLContext::currentContext();
  if (previous_ == context) {
    current_ = true;
    return;
  }
  previousSurface_ = previous_ ? previous_->surface() : nullptr;
  // A surface of its own for the scope: one kept by the renderer would
  // outlive the application when the renderer does.
  surface_ = std::make_unique<QOffscreenSurface>();
  surface_->setFormat(context->format());
  surface_->create();
  // Set before makeCurrent is tried, so the destructor restores the previous context even when the
  // switch fails and current_ stays false.
  switched_ = true;
  current_ = surface_->isValid() && context->makeCurrent(surface_.get());
}

// This body runs before surface_ is destroyed, so the context has left the surface by the time it
// goes.
rOpenGLRenderer::ContextScope::~ContextScope() {
  if (!switched_) return;
  if (previous_ && previousSurface_) {
    previous_->makeCurrent(previousSurface_);
  } else if (QOpenGLContext* current = QOpenGLContext::currentContext()) {
    current->doneCurrent();
  }
}

rOpenGLRenderView::rOpenGLRenderView(rOpenGLRenderer* renderer, QOpenGLWidget* widget)
    : renderer_(renderer), widget_(widget), traverser_(std::make_unique<rOpenGLTraverser>(this)) {}

rOpenGLRenderView::rOpenGLRenderView(rOpenGLRenderer* renderer, rOpenGLOffscreenTarget* target)
    : renderer_(renderer), target_(target) {}

// Defined here because unique_ptr needs the complete rOpenGLTraverser to delete it, and the header
// only declares that class.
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
  // The widget's makeCurrent returns nothing, so success is read back from Qt's current context.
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
  // GL_BACK names a buffer of the default framebuffer only. With binding 0 it is right; with
  // binding 3, say, drawing must go to the first colour attachment.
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
  // Core profile contexts answer null for this query, which counts as not found.
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ' ');
    const std::size_t len = end ? std::size_t(end - p) : std::strlen(p);
    // Comparing lengths first rules out prefixes: GL_EXT_texture (14 characters) does not match
    // GL_EXT_texture3D (16).
    if (len == n && std::strncmp(p, name, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}
