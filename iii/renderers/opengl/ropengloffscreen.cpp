/*
 * Sets up a GL context, an offscreen surface and a frame buffer, and lends them to traversers and
 * to the pixel readback. Create either returns a target whose frame buffer has been bound once as
 * a trial, or cleans up and returns null. Drawing and readback both go through MakeCurrent and
 * DoneCurrent, which share the remembered previous context and surface, so the pair must be
 * balanced by whoever made the switch.
 */
#include "ropengloffscreen.h"

#include <GL/gl.h>

#include <QOpenGLFramebufferObject>
#include <QSurface>

#include "ropenglcapture.h"
#include "ropengltraverser.h"
#include "scene/rbitmap.h"

namespace {
// Makes the context that was current on construction current again (or
// none) when it goes out of scope.
struct OffscreenContextRestorer {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  QSurface* surface = context ? context->surface() : nullptr;
  ~OffscreenContextRestorer() {
    if (context && surface) {
      // Both are compared because the same context may have been made current on another surface
      // meanwhile.
      if (QOpenGLContext::currentContext() != context || context->surface() != surface) context->makeCurrent(surface);
    } else if (QOpenGLContext* c = QOpenGLContext::currentContext()) {
      c->doneCurrent();
    }
  }
};
}  // namespace

rOpenGLOffscreenTarget::rOpenGLOffscreenTarget(rOpenGLRenderer* renderer, int width, int height)
    : width_(width), height_(height), view_(renderer, this) {}

rOpenGLOffscreenTarget* rOpenGLOffscreenTarget::Create(rOpenGLRenderer* renderer, int width, int height) {
  QOpenGLContext* shared = renderer ? renderer->GetContext() : nullptr;
  if (!shared || width <= 0 || height <= 0) return nullptr;
  // Declared before target, so on an early return the target is destroyed first and the caller's
  // context comes back last.
  OffscreenContextRestorer restore;
  std::unique_ptr<rOpenGLOffscreenTarget> target(new rOpenGLOffscreenTarget(renderer, width, height));
  target->surface_.setFormat(shared->format());
  target->surface_.create();
  target->context_.setFormat(shared->format());
  target->context_.setShareContext(shared);
  if (!target->surface_.isValid() || !target->context_.create() || !target->context_.makeCurrent(&target->surface_))
    return nullptr;
  // The frame buffer's colour is a texture and its depth a render buffer;
  // the viewport must take the whole picture.
  GLint renderbuffer = 0, texture = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  const bool fits = width <= renderbuffer && height <= renderbuffer && width <= texture && height <= texture &&
                    width <= viewport[0] && height <= viewport[1];
  if (fits)
    target->fbo_ =
        std::make_unique<QOpenGLFramebufferObject>(width, height, QOpenGLFramebufferObject::CombinedDepthStencil);
  // The order matters: when the size does not fit, fbo_ is still null and must not be reached.
  // With a limit of 16384, a width of 20000 stops at fits.
  const bool ok = fits && target->fbo_->isValid() && target->fbo_->bind();
  if (ok) {
    glViewport(0, 0, width, height);
    target->fbo_->release();
  }
  if (!ok) {
    target->fbo_.reset();  // in its own context, which is current
    target->context_.doneCurrent();
    return nullptr;
  }
  target->context_.doneCurrent();
  return target.release();
}

rOpenGLOffscreenTarget::~rOpenGLOffscreenTarget() {
  // The frame buffer is freed in its own context; the caller's comes back.
  OffscreenContextRestorer restore;
  // A target that failed in Create has no frame buffer left, so there is nothing to free here.
  if (fbo_ && context_.makeCurrent(&surface_)) {
    fbo_.reset();
    context_.doneCurrent();
  }
}

rDsgTraverser* rOpenGLOffscreenTarget::CreateTraverser() { return new rOpenGLTraverser(&view_); }

bool rOpenGLOffscreenTarget::MakeCurrent() {
  if (!fbo_) return false;
  // When the target is already current, the remembered context stays as it is; otherwise a nested
  // call would record the target's own context as the one to return to.
  if (QOpenGLContext::currentContext() != &context_) {
    previous_ = QOpenGLContext::currentContext();
    previousSurface_ = previous_ ? previous_->surface() : nullptr;
    if (!context_.makeCurrent(&surface_)) {
      previous_ = nullptr;
      previousSurface_ = nullptr;
      return false;
    }
  }
  if (!fbo_->bind()) return false;
  glViewport(0, 0, width_, height_);
  return true;
}

void rOpenGLOffscreenTarget::DoneCurrent() {
  // With another context current there is nothing to undo, and that context is left alone.
  if (QOpenGLContext::currentContext() != &context_) return;
  if (fbo_) fbo_->release();
  QOpenGLContext* previous = previous_;
  QSurface* surface = previousSurface_;
  previous_ = nullptr;
  previousSurface_ = nullptr;
  if (previous && surface)
    previous->makeCurrent(surface);
  else
    context_.doneCurrent();
}

rBitmap* rOpenGLOffscreenTarget::GetBitmap() {
  // Called in the middle of a drawing, the readback leaves the target current so that the drawing
  // can go on.
  const bool wasCurrent = QOpenGLContext::currentContext() == &context_;
  if (!MakeCurrent()) return nullptr;
  glFinish();
  rBitmap* bitmap = ReadColourBuffer(width_, height_, GL_COLOR_ATTACHMENT0);
  if (!wasCurrent) DoneCurrent();
  return bitmap;
}
