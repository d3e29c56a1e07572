#include "ropenglcapture.h"

#include <GL/gl.h>

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QSurface>

#include <cstring>
#include <vector>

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

rBitmap* rOpenGLTraverser::CaptureImage() {
  if (!owner_ || !owner_->GetContext() || viewportW_ <= 0 || viewportH_ <= 0) return nullptr;
  QOpenGLContext* previous = QOpenGLContext::currentContext();
  QSurface* previousSurface = previous ? previous->surface() : nullptr;
  const bool wasCurrent = owner_->IsCurrent();
  if (!wasCurrent && !owner_->MakeCurrent()) return nullptr;
  const int w = viewportW_, h = viewportH_;
  std::vector<unsigned char> pixels(std::size_t(w) * std::size_t(h) * 3);
  // Errors of earlier calls are not this read's.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(owner_->GetBackBuffer());
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  const bool read = glGetError() == GL_NO_ERROR;
  if (!wasCurrent) {
    owner_->DoneCurrent();
    if (previous && previousSurface && QOpenGLContext::currentContext() != previous) previous->makeCurrent(previousSurface);
  }
  if (!read) return nullptr;
  auto* bitmap = new rBitmap(w, h, 3);
  // GL rows run from the bottom, the bitmap's from the top.
  const std::size_t row = std::size_t(w) * 3;
  for (int y = 0; y < h; ++y) std::memcpy(bitmap->GetRow(y), pixels.data() + std::size_t(h - 1 - y) * row, row);
  bitmap->Changed();
  return bitmap;
}
