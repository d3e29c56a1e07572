#include "ropenglcapture.h"

#include <GL/gl.h>

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QSurface>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ropengloffscreen.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "scene/rbitmap.h"

QImage CaptureViewImage(QOpenGLWidget* view) {
  if (!view || !view->context()) return {};
  QOpenGLContext* previous = QOpenGLContext::currentContext();
  QSurface* previousSurface = previous ? previous->surface() : nullptr;
  view->makeCurrent();  // binds the view's frame buffer
  const qreal ratio = view->devicePixelRatioF();
  const int w = int(view->width() * ratio + 0.5), h = int(view->height() * ratio + 0.5);
  QImage image;
  if (w > 0 && h > 0) {
    image = QImage(w, h, QImage::Format_RGB888);
    std::vector<unsigned char> row(std::size_t(w) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL rows run from the bottom, the image's from the top.
    for (int i = 0; i < h; ++i) {
      glReadPixels(0, i, w, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data());
      std::memcpy(image.scanLine(h - i - 1), row.data(), row.size());
    }
  }
  if (previous == view->context()) return image;  // captured within the view's own drawing
  view->doneCurrent();
  if (previous && previousSurface) previous->makeCurrent(previousSurface);
  return image;
}

rBitmap* ReadColourBuffer(int w, int h, unsigned readBuffer) {
  if (w <= 0 || h <= 0) return nullptr;
  std::unique_ptr<rBitmap> bitmap;
  std::vector<unsigned char> row;
  try {
    bitmap = std::make_unique<rBitmap>(w, h, 3);
    row.resize(std::size_t(bitmap->GetRowSize()));
  } catch (const std::bad_alloc&) {
    return nullptr;  // a picture larger than the memory left
  }
  // Errors of earlier calls are not this read's.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(readBuffer);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, bitmap->GetRow(0));
  if (glGetError() != GL_NO_ERROR) return nullptr;
  // GL rows run from the bottom, the bitmap's from the top.
  for (int y = 0; y < h / 2; ++y) {
    unsigned char* top = bitmap->GetRow(y);
    unsigned char* bottom = bitmap->GetRow(h - 1 - y);
    std::memcpy(row.data(), top, row.size());
    std::memcpy(top, bottom, row.size());
    std::memcpy(bottom, row.data(), row.size());
  }
  bitmap->Changed();
  return bitmap.release();
}

rBitmap* rOpenGLRenderView::GrabImage() {
  if (target_) return target_->GetBitmap();
  if (!widget_ || !widget_->context()) return nullptr;
  QOpenGLContext* previous = QOpenGLContext::currentContext();
  QSurface* previousSurface = previous ? previous->surface() : nullptr;
  rBitmap* bitmap = nullptr;
  if (MakeCurrent()) {  // binds the widget's frame buffer
    // A window's pixels cannot be read beyond the window: the view's own
    // size, not the screen's.
    const qreal ratio = widget_->devicePixelRatioF();
    const int w = int(widget_->width() * ratio + 0.5), h = int(widget_->height() * ratio + 0.5);
    GLint fbo = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &fbo);
    bitmap = ReadColourBuffer(w, h, fbo ? GL_COLOR_ATTACHMENT0 : GL_FRONT);
  }
  if (previous == widget_->context()) return bitmap;  // within the view's own drawing
  DoneCurrent();
  if (previous && previousSurface) previous->makeCurrent(previousSurface);
  return bitmap;
}

rBitmap* rOpenGLTraverser::CaptureImage() {
  if (!owner_ || !owner_->GetContext() || viewportW_ <= 0 || viewportH_ <= 0) return nullptr;
  if (!owner_->IsCurrent() && !owner_->MakeCurrent()) return nullptr;
  rBitmap* bitmap = ReadColourBuffer(viewportW_, viewportH_, owner_->GetBackBuffer());
  // No context is left current, whatever was before: the next drawing,
  // the view's or another's, makes its own current.
  owner_->DoneCurrent();
  if (QOpenGLContext* still = QOpenGLContext::currentContext()) still->doneCurrent();
  return bitmap;
}
