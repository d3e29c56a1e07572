#pragma once
// rMaterial: a named, counted surface description (colours, shininess,
// opacity, transparency and blending, per-material GL state, textures).
//
// Defaults: ambient 0.2 grey, diffuse 0.8 grey, specular and emissive 0 (all
// with alpha 1), shininess 0, opacity 1, depth selector 2 (less), late mode
// 0, colour mask 0xF (all channels), no stipple, line width 1.
#include <memory>
#include <vector>

#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"

class rBitmap;

class rMaterial : public rReferenceObject {
public:
  // How far a material spreads (an int bit set): Own (1) applies it to the
  // node's or set's own geometry, Descendants (2) to the geometry below, and
  // StopAtLevel (4) stops the spreading at nested nodes of the same display
  // level. For a traverser 1 means "use unless forced" and 2 "force".
  enum Inheritance {
    InheritNone = 0,
    InheritOwn = 1,
    InheritDescendants = 2,
    InheritStopAtLevel = 4,
    InheritTree = 3,         // the node and all its descendants
    InheritOwnOnly = 5,      // the node's own geometry only
    InheritToSameLevel = 7,  // descendants down to nested same-level nodes
    UseUnlessForced = 1,
    Force = 2
  };
  // Colour slots.
  enum Colour { Ambient = 0, Diffuse = 1, Specular = 2, Emissive = 3 };
  // Colour-mask bits.
  enum ColourMask { MaskRed = 1, MaskGreen = 2, MaskBlue = 4, MaskAlpha = 8, MaskAll = 0xF };

  rMaterial();
  explicit rMaterial(const char* name);
  // Copies everything but the reference count (a copy starts at 0).
  rMaterial(const rMaterial& o);
  rMaterial& operator=(const rMaterial& o);
  ~rMaterial() override;

  const rString& GetName() const { return name_; }
  void SetName(const char* name) { name_ = name ? name : ""; }

  // Colours: four floats (r, g, b, a).
  void SetColour(Colour c, float r, float g, float b, float a = 1.0f);
  const float* GetColour(Colour c) const { return colours_[c]; }
  void SetAmbient(float r, float g, float b, float a = 1.0f) { SetColour(Ambient, r, g, b, a); }
  void SetDiffuse(float r, float g, float b, float a = 1.0f) { SetColour(Diffuse, r, g, b, a); }
  void SetSpecular(float r, float g, float b, float a = 1.0f) { SetColour(Specular, r, g, b, a); }
  void SetEmissive(float r, float g, float b, float a = 1.0f) { SetColour(Emissive, r, g, b, a); }
  const float* GetAmbient() const { return colours_[Ambient]; }
  const float* GetDiffuse() const { return colours_[Diffuse]; }
  const float* GetSpecular() const { return colours_[Specular]; }
  const float* GetEmissive() const { return colours_[Emissive]; }

  // The value as given; the specular exponent is value × 127 clamped to
  // 0…127 (a value that is not a number gives 0).
  void SetShininess(float value);
  float GetShininess() const { return shininess_; }
  float GetShininessExponent() const { return exponent_; }
  // Also the diffuse alpha.
  void SetOpacity(float opacity);
  float GetOpacity() const { return opacity_; }

  void SetTransparent(bool on) { transparent_ = on; }
  bool IsTransparent() const { return transparent_; }
  void SetTransparencyMode(int mode) { transparencyMode_ = mode; }
  int GetTransparencyMode() const { return transparencyMode_; }
  void SetBlendMode(int mode) { blendMode_ = mode; }
  int GetBlendMode() const { return blendMode_; }
  void SetMode(int mode) { mode_ = mode; }
  int GetMode() const { return mode_; }

  // Per-material GL state. Values outside the ranges are refused (false) and
  // the material keeps its value.
  bool SetDepthSelector(int selector);  // 0…7
  int GetDepthSelector() const { return depthSelector_; }
  bool SetLateMode(int mode);  // 0…3
  int GetLateMode() const { return lateMode_; }
  void SetColourMask(int mask) { colourMask_ = mask & MaskAll; }
  int GetColourMask() const { return colourMask_; }
  // Factor 0 turns stippling off.
  void SetStipple(int factor, unsigned short pattern);
  int GetStippleFactor() const { return stippleFactor_; }
  unsigned short GetStipplePattern() const { return stipplePattern_; }
  bool HasStipple() const { return stippleFactor_ > 0; }
  void SetLineWidth(float width) { lineWidth_ = width; }
  float GetLineWidth() const { return lineWidth_; }

  // Textures. A texture given as a shared bitmap (ShareTexture1, as the
  // material reader gives them) lives as long as any material that uses it
  // (copies of a material share it); one given as a plain pointer is the
  // giver's, who keeps it alive while the material uses it. Giving again a
  // bitmap the material already holds keeps the way it holds it.
  void SetTexture1(rBitmap* bitmap);
  void ShareTexture1(std::shared_ptr<rBitmap> bitmap);
  rBitmap* GetTexture1() const { return textures_.empty() ? nullptr : textures_[0].get(); }
  // The environment projection: the first texture is projected as the
  // surroundings' reflection (sphere mapped) rather than laid on flat. The
  // switch is the material's own, kept with or without a texture; it goes
  // only with a first texture that is removed (RemoveTexture).
  void SetEnvironmentProjection(bool on) { sphereMap_ = on; }
  bool GetEnvironmentProjection() const { return sphereMap_; }
  // A first texture drawn sphere mapped.
  bool IsSphereMap() const { return sphereMap_ && !textures_.empty(); }
  // Appends a texture (null and duplicates are ignored); answers its index.
  int AddTexture(rBitmap* bitmap);
  void RemoveTexture(rBitmap* bitmap);
  int GetTextureCount() const { return int(textures_.size()); }
  rBitmap* GetTexture(int i) const { return i >= 0 && i < GetTextureCount() ? textures_[i].get() : nullptr; }

  // Marks for the material lists.
  enum MarkBits { Hidden = 1, System = 2, Unlisted = 4 };
  bool IsHidden() const { return (marks_ & Hidden) != 0; }
  void SetHidden(bool on) { SetMark(Hidden, on); }
  bool IsSystem() const { return (marks_ & System) != 0; }
  void SetSystem(bool on) { SetMark(System, on); }
  bool IsUnlisted() const { return (marks_ & Unlisted) != 0; }
  void SetUnlisted(bool on) { SetMark(Unlisted, on); }

private:
  void SetMark(int bit, bool on) { on ? marks_ |= bit : marks_ &= ~bit; }

  rString name_;
  float colours_[4][4];
  float shininess_ = 0.0f;
  float exponent_ = 0.0f;
  float opacity_ = 1.0f;
  bool transparent_ = false;
  int transparencyMode_ = 0;
  int blendMode_ = 0;
  int mode_ = 0;
  int depthSelector_ = 2;
  int lateMode_ = 0;
  int colourMask_ = MaskAll;
  int stippleFactor_ = 0;
  unsigned short stipplePattern_ = 0xFFFF;
  float lineWidth_ = 1.0f;
  // Holds a plain pointer without owning it; the same pointer held shared
  // keeps its owner.
  std::shared_ptr<rBitmap> Hold(rBitmap* bitmap) const;

  std::vector<std::shared_ptr<rBitmap>> textures_;
  bool sphereMap_ = false;
  int marks_ = 0;
};
