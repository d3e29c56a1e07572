/*
 * Copies a bitmap into an OpenGL texture that lives as long as the object. One constructor uploads
 * into whatever context is current, the other only when the renderer's ContextScope reports it is
 * current. The upload brings both sides to powers of two, flips the rows and keeps the texture's
 * name, size and context. The destructor deletes the name under the same split.
 */
#include "ropenglbitmappart.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <algorithm>
#include <vector>

#include "ropenglrenderer.h"
#include "scene/rbitmap.h"

// Largest power of two above neither size nor limit: 300 with limit 4096 gives 256, with limit 200
// gives 128. A size of 0 or 1 gives 1.
int rOpenGLBitmapPart::TextureSize(int size, int limit) {
  int s = 1;
  while (s <= size / 2 && s <= limit / 2) s *= 2;
  return s;
}

rOpenGLBitmapPart::rOpenGLBitmapPart(const rBitmap& bitmap) : serial_(bitmap.GetSerial()) { Upload(bitmap); }

rOpenGLBitmapPart::rOpenGLBitmapPart(rOpenGLRenderer* renderer, const rBitmap& bitmap)
    : renderer_(renderer), serial_(bitmap.GetSerial()) {
  rOpenGLRenderer::ContextScope scope(renderer);
  if (scope.IsCurrent()) Upload(bitmap);
}

void rOpenGLBitmapPart::Upload(const rBitmap& bitmap) {
  context_ = QOpenGLContext::currentContext();
  if (!context_ || bitmap.IsEmpty()) {
    context_ = nullptr;
    return;
  }
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  // A failed query leaves 0, which would shrink every picture to one texel.
  if (limit < 64) limit = 64;
  const int w = TextureSize(bitmap.GetWidth(), limit);
  const int h = TextureSize(bitmap.GetHeight(), limit);
  const rBitmap* source = &bitmap;
  rBitmap scaled;
  if (w != bitmap.GetWidth() || h != bitmap.GetHeight()) {
    scaled = bitmap;
    scaled.Scale(w, h);
    source = &scaled;
  }
  // GL's first row is the bottom one; the bitmap's rows run from the top.
  const std::size_t row = std::size_t(source->GetRowSize());
  std::vector<unsigned char> pixels(row * std::size_t(h));
  for (int y = 0; y < h; ++y) {
    const unsigned char* from = source->GetRow(h - 1 - y);
    std::copy(from, from + row, pixels.begin() + std::ptrdiff_t(std::size_t(y) * row));
  }
  components_ = source->GetComponents();
  const GLenum format = components_ == 1 ? GL_ALPHA : components_ == 3 ? GL_RGB : GL_RGBA;

  // The binding and the unpack alignment are put back after the upload, so the caller's drawing
  // goes on with its own.
  GLint bound = 0, unpack = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
  GLuint name = 0;
  glGenTextures(1, &name);
  if (!name) {
    context_ = nullptr;
    return;
  }
  name_ = name;
  width_ = w;
  height_ = h;
  glBindTexture(GL_TEXTURE_2D, name);
  // At alignment 4, GL would step 8 bytes over a two-pixel RGB row of 6.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // The internal format follows the data: a one-component upload as
  // GL_ALPHA into a luminance texture would keep nothing of it.
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, format, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

rOpenGLBitmapPart::~rOpenGLBitmapPart() {
  if (renderer_) {
    if (!name_ || !renderer_->GetContext()) return;
    rOpenGLRenderer::ContextScope scope(renderer_);
    if (scope.IsCurrent()) {
      const GLuint name = name_;
      glDeleteTextures(1, &name);
    }
    return;
  }
  // Names count per context: elsewhere the same number may be another texture.
  if (name_ && context_ && QOpenGLContext::currentContext() == context_) {
    const GLuint name = name_;
    glDeleteTextures(1, &name);
  }
}
