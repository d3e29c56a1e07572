/*
 * Describes how a surface is drawn: four colours, shininess, opacity, drawing modes and an ordered
 * list of textures. The first texture has its own setters and the sphere map flag goes with it.
 * Textures are held by shared pointers, but a bitmap handed in as a plain pointer stays the
 * caller's to keep alive.
 */
#include "scene/rmaterial.h"

#include <algorithm>
#include <cmath>

rMaterial::rMaterial() {
  SetColour(Ambient, 0.2f, 0.2f, 0.2f);
  SetColour(Diffuse, 0.8f, 0.8f, 0.8f);
  SetColour(Specular, 0.0f, 0.0f, 0.0f);
  SetColour(Emissive, 0.0f, 0.0f, 0.0f);
}

rMaterial::rMaterial(const char* name) : rMaterial() { SetName(name); }

// The base is built fresh instead of copied, and the assignment leaves it alone, so its state
// stays separate for each material.
rMaterial::rMaterial(const rMaterial& o) : rReferenceObject() { *this = o; }

// Members are copied by hand, so a new one must be added here or copies will lose it. Textures are
// shared with the source, not duplicated.
rMaterial& rMaterial::operator=(const rMaterial& o) {
  if (this == &o) return *this;
  name_ = o.name_;
  // Sixteen floats are four colours of four components each.
  std::copy(&o.colours_[0][0], &o.colours_[0][0] + 16, &colours_[0][0]);
  shininess_ = o.shininess_;
  exponent_ = o.exponent_;
  opacity_ = o.opacity_;
  transparent_ = o.transparent_;
  transparencyMode_ = o.transparencyMode_;
  blendMode_ = o.blendMode_;
  mode_ = o.mode_;
  depthSelector_ = o.depthSelector_;
  lateMode_ = o.lateMode_;
  colourMask_ = o.colourMask_;
  stippleFactor_ = o.stippleFactor_;
  stipplePattern_ = o.stipplePattern_;
  lineWidth_ = o.lineWidth_;
  textures_ = o.textures_;
  sphereMap_ = o.sphereMap_;
  marks_ = o.marks_;
  return *this;
}

rMaterial::~rMaterial() = default;

void rMaterial::SetColour(Colour c, float r, float g, float b, float a) {
  if (c < Ambient || c > Emissive) return;
  colours_[c][0] = r;
  colours_[c][1] = g;
  colours_[c][2] = b;
  colours_[c][3] = a;
}

// The given value is kept as is, while the exponent is limited to 0..127: 0.5 gives 63.5, and 2
// gives 127 with shininess_ still 2. NaN gives an exponent of 0.
void rMaterial::SetShininess(float value) {
  shininess_ = value;
  const float e = value * 127.0f;
  exponent_ = std::isnan(e) ? 0.0f : std::clamp(e, 0.0f, 127.0f);
}

// The opacity is also stored as the alpha of the diffuse colour.
void rMaterial::SetOpacity(float opacity) {
  opacity_ = opacity;
  colours_[Diffuse][3] = opacity;
}

bool rMaterial::SetDepthSelector(int selector) {
  if (selector < 0 || selector > 7) return false;
  depthSelector_ = selector;
  return true;
}

bool rMaterial::SetLateMode(int mode) {
  if (mode < 0 || mode > 3) return false;
  lateMode_ = mode;
  return true;
}

void rMaterial::SetStipple(int factor, unsigned short pattern) {
  stippleFactor_ = factor > 0 ? factor : 0;
  stipplePattern_ = pattern;
}

// A bitmap already listed yields the existing pointer, which keeps its real ownership. Otherwise
// the deleter does nothing, so the bitmap must outlive its use here.
std::shared_ptr<rBitmap> rMaterial::Hold(rBitmap* bitmap) const {
  if (!bitmap) return nullptr;
  for (const auto& t : textures_)
    if (t.get() == bitmap) return t;
  return std::shared_ptr<rBitmap>(bitmap, [](rBitmap*) {});
}

void rMaterial::SetTexture1(rBitmap* bitmap) { ShareTexture1(Hold(bitmap)); }

// Null removes the first texture, and the second, if there is one, takes its place.
void rMaterial::ShareTexture1(std::shared_ptr<rBitmap> bitmap) {
  const bool given = bitmap != nullptr;
  if (textures_.empty()) {
    if (given) textures_.push_back(std::move(bitmap));
  } else if (given) {
    textures_[0] = std::move(bitmap);
  } else {
    textures_.erase(textures_.begin());
  }
}

// Returns the texture's position; a bitmap already listed is not added twice, and null gives -1.
int rMaterial::AddTexture(rBitmap* bitmap) {
  if (!bitmap) return -1;
  for (std::size_t i = 0; i < textures_.size(); ++i)
    if (textures_[i].get() == bitmap) return int(i);
  textures_.push_back(Hold(bitmap));
  return int(textures_.size()) - 1;
}

void rMaterial::RemoveTexture(rBitmap* bitmap) {
  auto it = std::find_if(textures_.begin(), textures_.end(), [bitmap](const auto& t) { return t.get() == bitmap; });
  if (it == textures_.end()) return;
  // The flag belongs to the first texture, so it must not pass to the one that moves up.
  if (it == textures_.begin()) sphereMap_ = false;
  textures_.erase(it);
}
