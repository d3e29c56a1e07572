#pragma once
// rDsgLight: a light of the display graph, hung below the node it lights
// (the simulation context puts its two lights first under the world's
// display node). The renderer reads its type, intensity, colour, direction
// and position; the light itself only stores them.
//
// Types: 1 ambient (lights everything evenly; direction and position are
// not used), 2 directional (parallel rays coming from the direction, a
// vector that points from the scene towards the light), 3 point (rays from
// the position). Intensity scales the colour; it is kept in 0 .. 1 when set.
#include "foundation/rvector.h"
#include "scene/rdsgnode.h"

class rDsgLight : public rDsgNode {
public:
  enum LightType : unsigned char { Ambient = 1, Directional = 2, Point = 3 };

  rDsgLight() = default;
  explicit rDsgLight(const char* name) : rDsgNode(name) {}
  // A copy has the name and the light settings (no parent, no children).
  rDsgLight(const rDsgLight& o) = default;

  unsigned char GetType() const { return type_; }
  // Types other than 1, 2 and 3 are refused (false, the type stays).
  bool SetType(unsigned char type);

  double GetIntensity() const { return intensity_; }
  // Clamped into 0 .. 1; a value that is not a number is refused (false).
  bool SetIntensity(double intensity);

  const rVector& GetDirection() const { return direction_; }
  // The null vector and vectors with a component that is not finite are
  // refused (false, the direction stays). The vector is kept as given; use
  // GetUnitDirection for its length-1 form.
  bool SetDirection(const rVector& direction);
  rVector GetUnitDirection() const;

  const rVector& GetPosition() const { return position_; }
  void SetPosition(const rVector& position);

  // Colour as red, green, blue in 0 .. 1 (white by default); components are
  // clamped into that range.
  const rVector& GetColor() const { return color_; }
  void SetColor(const rVector& rgb);

  // A light that is off is skipped by the renderer.
  bool IsOn() const { return on_; }
  void SetOn(bool on);

  // Grows on every change of a setting; renderers compare it to know when
  // to reload the light.
  unsigned GetRevision() const { return revision_; }

private:
  unsigned char type_ = Directional;
  double intensity_ = 1.0;
  rVector direction_ = rVector(0.0, 0.0, 1.0);
  rVector position_ = rVector(0.0);
  rVector color_ = rVector(1.0, 1.0, 1.0);
  bool on_ = true;
  unsigned revision_ = 0;
};
