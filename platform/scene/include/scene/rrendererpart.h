#pragma once
// rRendererSpec: a description that a renderer turns into data of its own
// (a bitmap into a texture, a font into glyphs). rRendererPart: such data,
// made by rRenderer::CreatePart and owned by whoever asked for it.
class rRendererSpec {
public:
  virtual ~rRendererSpec() = default;

protected:
  rRendererSpec() = default;
  rRendererSpec(const rRendererSpec&) = default;
  rRendererSpec(rRendererSpec&&) = default;
  rRendererSpec& operator=(const rRendererSpec&) = default;
  rRendererSpec& operator=(rRendererSpec&&) = default;
};

class rRendererPart {
public:
  rRendererPart() = default;
  virtual ~rRendererPart() = default;
  rRendererPart(const rRendererPart&) = delete;
  rRendererPart& operator=(const rRendererPart&) = delete;
};
