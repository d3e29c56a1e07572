#pragma once
// A point or direction in 3D: x, y, z and the homogeneous w, which is 1 for
// every vector made here (arithmetic and reading keep it at 1).
// Text form: "x y z" in the stream's number format; reading sets w = 1.
#include <string_view>

#include "foundation/rstring.h"

class rStream;

class rVector {
public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 1.0;

  rVector() = default;
  // Every coordinate s: rVector(0) is the origin / null vector.
  explicit rVector(double s) : x(s), y(s), z(s) {}
  rVector(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}
  rVector(double vx, double vy, double vz, double vw) : x(vx), y(vy), z(vz), w(vw) {}

  rVector& operator+=(const rVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
  rVector& operator-=(const rVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  rVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  friend rVector operator+(rVector a, const rVector& b) { a += b; return a; }
  friend rVector operator-(rVector a, const rVector& b) { a -= b; return a; }
  friend rVector operator*(rVector a, double s) { a *= s; return a; }
  friend rVector operator*(double s, rVector a) { a *= s; return a; }
  rVector operator-() const { return rVector(-x, -y, -z, w); }

  double Dot(const rVector& v) const { return x * v.x + y * v.y + z * v.z; }
  rVector Cross(const rVector& v) const {
    return rVector(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
  }
  // Squared length of (x, y, z).
  double Square() const { return x * x + y * y + z * z; }
  double Length() const;
  // Scales (x, y, z) to length 1; the null vector stays null. Answers *this.
  rVector& Norm();

  // Exact comparison of all four doubles.
  friend bool operator==(const rVector& a, const rVector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  }
  friend bool operator!=(const rVector& a, const rVector& b) { return !(a == b); }

  // "x y z" in the shortest round-trip form.
  rString ToText() const;
  // Exactly three numbers separated by blanks (leading and trailing blanks
  // allowed); v keeps its value and the answer is false otherwise.
  static bool FromText(std::string_view text, rVector& v);
};

rStream& operator<<(rStream& s, const rVector& v);
// Reads three numbers; on failure the stream fails and v keeps its value.
rStream& operator>>(rStream& s, rVector& v);
