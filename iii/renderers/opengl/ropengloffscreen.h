#pragma once
// rOpenGLOffscreenTarget: a picture the OpenGL renderer draws into away from
// any window (the snapshot icon, the image export). It holds an offscreen
// surface, a context that shares the views' context (so mesh caches, display
// lists and textures of the views are usable) and a frame buffer object of
// the picture's size with depth and stencil.
//
// Its traversers draw into the frame buffer: making their view current
// binds it and sets the viewport to the whole picture; the context that was
// current before comes back when they are done, and after GetBitmap.
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <memory>

#include "ropenglrenderer.h"
#include "scene/rrenderer.h"

class QOpenGLFramebufferObject;
class QSurface;

class rOpenGLOffscreenTarget : public rOffscreenTarget {
public:
  // Null for a size <= 0, beyond GL_MAX_RENDERBUFFER_SIZE, GL_MAX_TEXTURE_SIZE
  // or GL_MAX_VIEWPORT_DIMS, without a renderer context, or when GL cannot
  // make the surface, the context or the frame buffer. The caller's current
  // context is current again afterwards.
  static rOpenGLOffscreenTarget* Create(rOpenGLRenderer* renderer, int width, int height);
  ~rOpenGLOffscreenTarget() override;
  rOpenGLOffscreenTarget(const rOpenGLOffscreenTarget&) = delete;
  rOpenGLOffscreenTarget& operator=(const rOpenGLOffscreenTarget&) = delete;

  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  // A new rOpenGLTraverser of this target's view.
  rDsgTraverser* CreateTraverser() override;
  // The frame buffer read back: 3 bytes per pixel, rows top down.
  rBitmap* GetBitmap() override;

  // For the target's view: its context, and making it current with the
  // frame buffer bound (remembering the context that was current) and
  // undoing that.
  QOpenGLContext* GetContext() { return &context_; }
  bool MakeCurrent();
  void DoneCurrent();

private:
  rOpenGLOffscreenTarget(rOpenGLRenderer* renderer, int width, int height);

  int width_;
  int height_;
  QOffscreenSurface surface_;
  QOpenGLContext context_;
  std::unique_ptr<QOpenGLFramebufferObject> fbo_;
  rOpenGLRenderView view_;
  // What was current before MakeCurrent.
  QOpenGLContext* previous_ = nullptr;
  QSurface* previousSurface_ = nullptr;
};
