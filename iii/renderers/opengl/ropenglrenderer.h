#pragma once
// The renderer objects of the OpenGL views.
//
// rOpenGLRenderer: the one renderer all views share (the first view's
// context; the others share its display lists). It is the scene library's
// renderer (rRenderer) while it has a context: offscreen targets draw in a
// context of their own that shares the views' context. rOpenGLRenderView:
// one per panel or offscreen target; it answers what the traverser needs of
// the context: making it current, the buffer to draw into, extensions. A
// panel's view owns the panel's traverser; an offscreen target's traversers
// are made by the target and owned by its caller.
#include <memory>

#include "scene/rrenderer.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLWidget;
class QSurface;
class rBitmap;
class rOpenGLOffscreenTarget;
class rOpenGLTraverser;

class rOpenGLRenderer : public rRenderer {
public:
  // Registers itself in the renderer table when the context is not null.
  explicit rOpenGLRenderer(QOpenGLContext* context);
  ~rOpenGLRenderer() override;
  QOpenGLContext* GetContext() const { return context_; }
  // A view whose context exists takes the place of a context that went
  // (registered again); nothing changes while the renderer has one.
  void AdoptContext(QOpenGLContext* context);
  // Views tell the renderer when their context goes, so that it never keeps
  // a dead one; without a context it leaves the renderer table.
  void ContextGone(QOpenGLContext* context);

  // A frame buffer of that size in a context sharing the views' context
  // (see rOpenGLOffscreenTarget); null without a context, for a size <= 0
  // or beyond the GL limits, or when GL cannot make it.
  rOffscreenTarget* CreateOffscreenTarget(int width, int height) override;
  // A texture for an rBitmap (rOpenGLBitmapPart), glyphs for an rFont2D
  // (rOpenGLFont2DPart) or an rFont3D (rOpenGLFont3DPart), made in the
  // renderer's context; null for anything else. The context current
  // before is current again afterwards.
  rRendererPart* CreatePart(const rRendererSpec* source) override;
  // Both empty.
  rString GetNameText() const override;
  rString GetVersionText() const override;

  // For its lifetime the renderer's context is current: made current (on a
  // surface of the scope's own) when another context or none is, and the
  // context and surface current before are current again at its end.
  // IsCurrent is false without a context or when it could not be made
  // current; nothing is to be drawn or made then.
  class ContextScope {
  public:
    explicit ContextScope(rOpenGLRenderer* renderer);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    bool IsCurrent() const { return current_; }

  private:
    std::unique_ptr<QOffscreenSurface> surface_;
    QOpenGLContext* previous_ = nullptr;
    QSurface* previousSurface_ = nullptr;
    bool switched_ = false;
    bool current_ = false;
  };

private:
  QOpenGLContext* context_;
};

class rOpenGLRenderView {
public:
  rOpenGLRenderView(rOpenGLRenderer* renderer, QOpenGLWidget* widget);
  // The view of an offscreen target: no traverser of its own.
  rOpenGLRenderView(rOpenGLRenderer* renderer, rOpenGLOffscreenTarget* target);
  ~rOpenGLRenderView();
  rOpenGLRenderView(const rOpenGLRenderView&) = delete;
  rOpenGLRenderView& operator=(const rOpenGLRenderView&) = delete;

  rOpenGLRenderer* GetRenderer() const { return renderer_; }
  // Whether the view draws into an offscreen target.
  bool IsOffscreen() const { return target_ != nullptr; }
  rOpenGLTraverser* GetTraverser() const { return traverser_.get(); }
  QOpenGLContext* GetContext() const;

  bool IsCurrent() const;
  bool MakeCurrent();
  void DoneCurrent();
  // The colour buffer a pass draws into: the widget's frame buffer when one
  // is bound, else the back buffer.
  unsigned GetBackBuffer() const;
  // What the view shows now, as a new bitmap of the view's size in device
  // pixels (3 bytes a pixel, red-green-blue, rows top down): the widget's
  // frame buffer, which holds the finished frame the window shows (an
  // offscreen target's view gives the target's picture). Null when the
  // view's context cannot be made current. The context that was current
  // before is current again.
  rBitmap* GrabImage();
  // Whether the current context names the extension.
  bool HasExtension(const char* name) const;
  void* GetExtensionProc(const char* name) const;

private:
  rOpenGLRenderer* renderer_;
  QOpenGLWidget* widget_ = nullptr;
  rOpenGLOffscreenTarget* target_ = nullptr;
  std::unique_ptr<rOpenGLTraverser> traverser_;
};

// Whether the current context's extension list holds name as a whole token.
bool QueryOpenGLExtention(const char* name);
