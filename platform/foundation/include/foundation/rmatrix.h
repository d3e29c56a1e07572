#pragma once
// A 4x4 homogeneous transform of doubles, stored column-major as the columns
// N, O, A (the axes) and P (the position), each (x, y, z, w): the order of
// glLoadMatrixd and of the text form "16 numbers separated by single blanks".
//
// Conventions (all angles in degrees):
// - WPR: W about X, P about Y, R about Z on fixed axes, M = Rz(R)·Ry(P)·Rx(W).
// - Euler (a, b, c): Z-Y'-X'' intrinsic, M = Rz(a)·Ry(b)·Rx(c), so the Euler
//   angles are the WPR angles in reverse order.
// - Read-back: P lies in [-90, 90], the others in (-180, 180]. At |P| = 90 only
//   W+R or W-R is defined: solution 0 puts the angle into W (R = 0),
//   solution 1 into R (W = 0). Elsewhere the solution argument has no effect.
// - Relative moves (RotateRel*, TranslateRel*) multiply on the right and act
//   along the matrix's own axes; absolute moves (TranslateAbs*) multiply on
//   the left and act along the base axes.
#include <string_view>

#include "foundation/rstring.h"
#include "foundation/rvector.h"

class rStream;

class rMatrix {
public:
  // The identity.
  rMatrix();
  // s times the identity: rMatrix(1) is the identity, rMatrix(0) all zero.
  explicit rMatrix(double s);

  // Element access, row 0..3, column 0..3 (0 N, 1 O, 2 A, 3 P).
  double& operator()(int row, int col) { return m_[col * 4 + row]; }
  double operator()(int row, int col) const { return m_[col * 4 + row]; }
  // The 16 doubles, column-major.
  const double* Data() const { return m_; }
  double* Data() { return m_; }

  // Products
  friend rMatrix operator*(const rMatrix& a, const rMatrix& b);
  // T := T·M
  rMatrix& operator*=(const rMatrix& m);
  // T := M·T
  rMatrix& PreMultiply(const rMatrix& m);
  // The inverse; a singular matrix comes back unchanged.
  rMatrix operator~() const;
  // Inverts in place; a singular matrix stays unchanged and the answer is false.
  bool Invert();

  // Exact comparison of all 16 doubles.
  friend bool operator==(const rMatrix& a, const rMatrix& b);
  friend bool operator!=(const rMatrix& a, const rMatrix& b) { return !(a == b); }
  // The positions lie at most tolPos apart (Euclidean) and no x, y or z
  // component of N, O or A differs by more than tolRot.
  bool Equals(const rMatrix& m, double tolPos, double tolRot) const;

  // Columns (x, y, z; the answers have w = 1).
  rVector GetN() const { return Column(0); }
  rVector GetO() const { return Column(1); }
  rVector GetA() const { return Column(2); }
  rVector GetP() const { return Column(3); }
  void SetN(const rVector& v) { SetColumn(0, v); }
  void SetO(const rVector& v) { SetColumn(1, v); }
  void SetA(const rVector& v) { SetColumn(2, v); }
  rVector GetPosition() const { return Column(3); }
  void GetPosition(double* x, double* y, double* z) const;
  void SetPosition(double x, double y, double z);
  void SetPosition(const rVector& p) { SetPosition(p.x, p.y, p.z); }

  // The A axis becomes (i, j, k) normalised; N and O complete a right-handed
  // frame: O = A×X normalised and N = O×A, or, when A lies along X,
  // N = Y×A normalised and O = A×N. The position stays. A null vector leaves
  // the matrix unchanged and answers false.
  bool SetIJK(double i, double j, double k);
  // The projective row becomes (0, 0, 0, 1).
  void ResetLastColumn();

  // Relative moves: T := T·Rot / T := T·Trans (the matrix's own axes).
  void RotateRelX(double deg);
  void RotateRelY(double deg);
  void RotateRelZ(double deg);
  void TranslateRelX(double d) { TranslateRel(d, 0.0, 0.0); }
  void TranslateRelY(double d) { TranslateRel(0.0, d, 0.0); }
  void TranslateRelZ(double d) { TranslateRel(0.0, 0.0, d); }
  void TranslateRel(double x, double y, double z);
  void TranslateRel(const rVector& v) { TranslateRel(v.x, v.y, v.z); }
  // Absolute moves: T := Trans·T (the base axes).
  void TranslateAbs(double x, double y, double z);
  void TranslateAbs(const rVector& v) { TranslateAbs(v.x, v.y, v.z); }
  void TranslateAbsZ(double d) { TranslateAbs(0.0, 0.0, d); }

  // Angles. The setters replace the rotation part and keep the position.
  // Null pointers are skipped.
  void GetWPR(double* w, double* p, double* r, int solution = 0) const;
  void SetWPR(double w, double p, double r);
  void GetEuler(double* a, double* b, double* c, int solution = 0) const;
  void SetEuler(double a, double b, double c);
  // Unit axis and angle in [0, 180]; no rotation gives the axis (0, 0, 1) and 0.
  void GetAxisAngle(double* x, double* y, double* z, double* angle) const;
  // Rotation by angle about (x, y, z); a null axis gives no rotation.
  void SetAxisAngle(double x, double y, double z, double angle);

  // The point p under the affine part: R·p + P.
  rVector Transform(const rVector& p) const;
  // The direction v under the rotation part only: R·v.
  rVector TransformNormal(const rVector& v) const;
  // |R|·h: the half extents of a box with half extents h after the transform.
  rVector DilationProduct(const rVector& h) const;
  // Makes the rotation part orthonormal again: N keeps its direction, O is
  // made perpendicular to it within the N-O plane, A = N×O.
  rMatrix& Uniform();

  // a⁻¹·b: the matrix D with a·D = b.
  static rMatrix AtoB(const rMatrix& a, const rMatrix& b);
  rMatrix AtoB(const rMatrix& b) const { return AtoB(*this, b); }
  // Position linear in r, rotation by slerp (the shorter way round); r = 0
  // gives a, r = 1 gives b.
  static rMatrix Interpolate(const rMatrix& a, const rMatrix& b, double r);

  // The 16 numbers in the shortest round-trip form, column-major N, O, A, P.
  rString ToText() const;
  // Exactly 16 numbers separated by blanks (leading and trailing blanks
  // allowed); m keeps its value and the answer is false otherwise.
  static bool FromText(std::string_view text, rMatrix& m);

private:
  rVector Column(int c) const { return rVector(m_[c * 4], m_[c * 4 + 1], m_[c * 4 + 2]); }
  void SetColumn(int c, const rVector& v) { m_[c * 4] = v.x; m_[c * 4 + 1] = v.y; m_[c * 4 + 2] = v.z; }
  void SetRotation(const double r[3][3]);

  double m_[16];
};

rStream& operator<<(rStream& s, const rMatrix& m);
// Reads exactly 16 numbers; on failure the stream fails and m keeps its value.
rStream& operator>>(rStream& s, rMatrix& m);
