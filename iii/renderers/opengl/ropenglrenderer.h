#pragma once
// The renderer objects of the OpenGL views.
//
// rOpenGLRenderer: the one renderer all views share (the first view's
// context; the others share its display lists). rOpenGLRenderView: one per
// panel; it owns the panel's traverser and answers what the traverser needs
// of the context: making it current, the buffer to draw into, extensions.
#include <memory>

class QOpenGLContext;
class QOpenGLWidget;
class rOpenGLTraverser;

class rOpenGLRenderer {
public:
  explicit rOpenGLRenderer(QOpenGLContext* context) : context_(context) {}
  QOpenGLContext* GetContext() const { return context_; }
  // Views tell the renderer when their context goes, so that it never keeps
  // a dead one.
  void ContextGone(QOpenGLContext* context) {
    if (context_ == context) context_ = nullptr;
  }

private:
  QOpenGLContext* context_;
};

class rOpenGLRenderView {
public:
  rOpenGLRenderView(rOpenGLRenderer* renderer, QOpenGLWidget* widget);
  ~rOpenGLRenderView();
  rOpenGLRenderView(const rOpenGLRenderView&) = delete;
  rOpenGLRenderView& operator=(const rOpenGLRenderView&) = delete;

  rOpenGLRenderer* GetRenderer() const { return renderer_; }
  rOpenGLTraverser* GetTraverser() const { return traverser_.get(); }
  QOpenGLContext* GetContext() const;

  bool IsCurrent() const;
  bool MakeCurrent();
  void DoneCurrent();
  // The colour buffer a pass draws into: the widget's frame buffer when one
  // is bound, else the back buffer.
  unsigned GetBackBuffer() const;
  // Whether the current context names the extension.
  bool HasExtension(const char* name) const;
  void* GetExtensionProc(const char* name) const;

private:
  rOpenGLRenderer* renderer_;
  QOpenGLWidget* widget_;
  std::unique_ptr<rOpenGLTraverser> traverser_;
};

// Whether the current context's extension list holds name as a whole token.
bool QueryOpenGLExtention(const char* name);
