#include "ropenglcapture.h"

#include <GL/gl.h>

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QSurface>

#include <cstring>
#include <vector>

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
