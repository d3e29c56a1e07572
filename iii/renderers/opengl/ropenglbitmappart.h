#pragma once
// rOpenGLBitmapPart: a material's bitmap as a GL texture object, uploaded
// into the context that is current when the part is made.
//
// The upload takes the largest power-of-two size not above the picture's own
// (and not above the context's limit), resampling when that differs, with
// GL's rows bottom up; it repeats at the edges and filters linearly, and the
// texture environment modulates the lit colour. Grey pictures (1 component)
// become alpha textures (masks), RGB and RGBA pictures colour textures.
//
// A part keeps the serial of the pixels it uploaded: a bitmap whose pixels
// changed needs a new part. Its texture is deleted with it when its context
// is current then; otherwise the texture goes with its context. GUI thread
// only, like every GL call of the renderer.
#include <cstdint>

#include "scene/rrendererpart.h"

class rBitmap;
class rOpenGLRenderer;

class rOpenGLBitmapPart : public rRendererPart {
public:
  // Uploads the bitmap into the current context; without a current context,
  // or for an empty bitmap, no texture is made (GetName answers 0). The
  // texture binding of the context is left as it was.
  explicit rOpenGLBitmapPart(const rBitmap& bitmap);
  // The renderer's part (rOpenGLRenderer::CreatePart): uploaded in the
  // renderer's context, which is made current for it when it is not, and
  // deleted there with the part (not when the renderer has no context
  // then). The context current before is current again afterwards.
  rOpenGLBitmapPart(rOpenGLRenderer* renderer, const rBitmap& bitmap);
  ~rOpenGLBitmapPart() override;
  rOpenGLBitmapPart(const rOpenGLBitmapPart&) = delete;
  rOpenGLBitmapPart& operator=(const rOpenGLBitmapPart&) = delete;

  // The texture object, 0 when none was made.
  unsigned GetName() const { return name_; }
  // The context it lives in (null when none was made).
  const void* GetContext() const { return context_; }
  std::uint64_t GetSerial() const { return serial_; }
  int GetComponents() const { return components_; }
  // The size uploaded.
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }

  // The texture size for a picture dimension: the largest power of two not
  // above size and not above limit (1 for sizes below 1).
  static int TextureSize(int size, int limit);

private:
  void Upload(const rBitmap& bitmap);

  rOpenGLRenderer* renderer_ = nullptr;
  unsigned name_ = 0;
  const void* context_ = nullptr;
  std::uint64_t serial_ = 0;
  int components_ = 0;
  int width_ = 0;
  int height_ = 0;
};
