/*
 * Does the arithmetic of 4x4 poses: products, inverse, moves, angle forms, interpolation and text.
 * Points are column vectors and column 3 is the position, so in a * b the matrix b acts first.
 * Angles are degrees at the interface and radians inside. The angle setters build a 3x3 rotation
 * with the local helpers and store it through SetRotation, while the relative moves multiply from
 * the right. Interpolate combines the inverse with the axis-and-angle helpers.
 */
#include "foundation/rmatrix.h"

#include <cmath>
#include <numbers>

#include "foundation/rstream.h"
#include "rmathtext.h"

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// Below this cos(P) the pose counts as the WPR singularity |P| = 90°. Rounding
// in a product of rotations leaves about 1e-16 there; the limit lies well
// above that and well below any angle a user can enter (about 6e-9°).
constexpr double kGimbalLimit = 1e-10;

// Sine and cosine of an angle in degrees. Multiples of 90° give exact values,
// so that quarter turns produce clean 0/±1 matrices and read back exactly.
void sinCosDeg(double deg, double& s, double& c) {
  // The remainder is then brought into (-180, 180]: 450 gives 90, 270 gives -90 and -180 gives
  // 180, so the exact cases below need to test just four values.
  double r = std::fmod(deg, 360.0);  // exact, in (-360, 360)
  // Both corrections are exact (Sterbenz), and keep sin odd for ±r.
  if (r > 180.0)
    r -= 360.0;
  else if (r <= -180.0)
    r += 360.0;
  if (r == 0.0) {
    s = 0.0;
    c = 1.0;
  } else if (r == 90.0) {
    s = 1.0;
    c = 0.0;
  } else if (r == -90.0) {
    s = -1.0;
    c = 0.0;
  } else if (r == 180.0) {
    s = 0.0;
    c = -1.0;
  } else {
    // Computing 90° this way would give a cosine of about 6e-17 instead of 0, which is why the
    // quarter turns are handled above.
    s = std::sin(r * kDegToRad);
    c = std::cos(r * kDegToRad);
  }
}

// An angle in radians as degrees in (-180, 180], without a negative zero.
double toDeg(double rad) {
  double d = rad * kRadToDeg;
  if (d <= -180.0) d += 360.0;
  if (d > 180.0) d -= 360.0;
  // Adding 0.0 turns -0.0 into +0.0 and changes no other value.
  return d + 0.0;
}

using Mat3 = double[3][3];

void rotX(double deg, Mat3 r) {
  double s, c;
  sinCosDeg(deg, s, c);
  // 0.0 - s instead of -s: for s = 0 it gives +0.0, where -s would leave a negative zero in the
  // matrix. The other two rotations do the same.
  const double v[3][3] = {{1, 0, 0}, {0, c, 0.0 - s}, {0, s, c}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = v[i][j];
}

void rotY(double deg, Mat3 r) {
  double s, c;
  sinCosDeg(deg, s, c);
  const double v[3][3] = {{c, 0, s}, {0, 1, 0}, {0.0 - s, 0, c}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = v[i][j];
}

void rotZ(double deg, Mat3 r) {
  double s, c;
  sinCosDeg(deg, s, c);
  const double v[3][3] = {{c, 0.0 - s, 0}, {s, c, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = v[i][j];
}

// out must be a different array from a and b, since its elements are written while theirs are
// still being read.
void mul3(const Mat3 a, const Mat3 b, Mat3 out) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// Rotation by deg about the unit axis (x, y, z) (Rodrigues).
void rotAxis(double x, double y, double z, double deg, Mat3 r) {
  double s, c;
  sinCosDeg(deg, s, c);
  // The formula holds for a unit axis; with another length the result is no rotation, so callers
  // normalise first.
  const double t = 1.0 - c;
  r[0][0] = c + x * x * t;
  r[0][1] = x * y * t - z * s;
  r[0][2] = x * z * t + y * s;
  r[1][0] = y * x * t + z * s;
  r[1][1] = c + y * y * t;
  r[1][2] = y * z * t - x * s;
  r[2][0] = z * x * t - y * s;
  r[2][1] = z * y * t + x * s;
  r[2][2] = c + z * z * t;
}

// Axis and angle (degrees, [0, 180]) of a rotation matrix.
void axisAngle(const Mat3 r, double axis[3], double& deg) {
  // v = 2·sin(θ)·axis, c = cos(θ)
  const double v[3] = {r[2][1] - r[1][2], r[0][2] - r[2][0], r[1][0] - r[0][1]};
  // The trace of a rotation is 1 + 2·cos(θ). A quarter turn about Z has trace 1, so c = 0, and
  // with vl = 2 the angle is atan2(1, 0) = 90°.
  const double c = (r[0][0] + r[1][1] + r[2][2] - 1.0) / 2.0;
  const double vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (c < 0.0) {
    // Near half a turn v vanishes; the symmetric part (R + Rᵀ)/2 - c·I equals
    // (1 - c)·axis·axisᵀ and gives the axis up to its sign.
    double b[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) b[i][j] = (r[i][j] + r[j][i]) / 2.0 - (i == j ? c : 0.0);
    // The column with the largest diagonal belongs to the largest axis component, so the division
    // below is well conditioned. For half a turn about Z, c = -1 and b is diag(0, 0, 2), so k = 2
    // and the axis is (0, 0, 1).
    int k = 0;
    if (b[1][1] > b[k][k]) k = 1;
    if (b[2][2] > b[k][k]) k = 2;
    double l = std::sqrt(b[0][k] * b[0][k] + b[1][k] * b[1][k] + b[2][k] * b[2][k]);
    if (l > 0.0) {
      for (int i = 0; i < 3; ++i) axis[i] = b[i][k] / l;
      // The column gives the axis up to its sign; v points along the true axis and settles it. At
      // exactly half a turn v is zero, and either sign describes the same rotation.
      if (axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2] < 0.0)
        for (int i = 0; i < 3; ++i) axis[i] = -axis[i];
      // atan2 of sine and cosine stays accurate near 0° and 180°, where acos loses digits.
      deg = std::atan2(vl / 2.0, c) * kRadToDeg;
      return;
    }
  }
  if (vl > 0.0 && std::isfinite(vl)) {
    for (int i = 0; i < 3; ++i) axis[i] = v[i] / vl;
    deg = std::atan2(vl / 2.0, c) * kRadToDeg;
    return;
  }
  // Without a turn no axis is defined, so Z with angle 0 stands in; SetAxisAngle turns that back
  // into the identity rotation.
  axis[0] = 0.0;
  axis[1] = 0.0;
  axis[2] = 1.0;
  deg = 0.0;
}

}  // namespace

// --- construction, products, inverse ------------------------------------------

rMatrix::rMatrix() : rMatrix(1.0) {}

// Puts s on the whole diagonal, the last element included: 1.0 gives the identity, and 0.0 the
// zero matrix that the products and Invert start from.
rMatrix::rMatrix(double s) {
  for (double& d : m_) d = 0.0;
  m_[0] = m_[5] = m_[10] = m_[15] = s;
}

rMatrix operator*(const rMatrix& a, const rMatrix& b) {
  // The product is gathered in its own matrix, so an operand may also be the target, as in
  // operator*= and PreMultiply.
  rMatrix r(0.0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
  return r;
}

// Multiplies from the right, so m acts in this matrix's own frame; PreMultiply works from the
// left, in the outer frame.
rMatrix& rMatrix::operator*=(const rMatrix& m) {
  *this = *this * m;
  return *this;
}

rMatrix& rMatrix::PreMultiply(const rMatrix& m) {
  *this = m * *this;
  return *this;
}

// Works on a copy and assigns it at the very end, so a matrix that cannot be inverted is left
// unchanged when false is returned.
bool rMatrix::Invert() {
  const rMatrix& a = *this;
  rMatrix inv(0.0);
  if (a(3, 0) == 0.0 && a(3, 1) == 0.0 && a(3, 2) == 0.0 && a(3, 3) == 1.0) {
    // Affine: invert the 3x3 part by cofactors, then P' = -R⁻¹·P. Quarter-turn
    // rotations and pure translations come out exact.
    double c[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // The cyclic indices already carry the cofactor's sign. For i = 0, j = 1 they give
        // a(1,2)·a(2,0) - a(1,0)·a(2,2), with no separate factor of -1.
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        c[i][j] = a(i1, j1) * a(i2, j2) - a(i1, j2) * a(i2, j1);
      }
    const double det = a(0, 0) * c[0][0] + a(0, 1) * c[0][1] + a(0, 2) * c[0][2];
    if (det == 0.0 || !std::isfinite(det)) return false;
    // The indices of c are swapped because the inverse is the transposed cofactor matrix divided
    // by the determinant.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) inv(i, j) = c[j][i] / det + 0.0;
    // Uses the inverted 3x3 part, so it must follow the loop above.
    for (int i = 0; i < 3; ++i)
      inv(i, 3) = -(inv(i, 0) * a(0, 3) + inv(i, 1) * a(1, 3) + inv(i, 2) * a(2, 3)) + 0.0;
    inv(3, 3) = 1.0;
  } else {
    // General: Gauss-Jordan with partial pivoting.
    rMatrix w = a;
    inv = rMatrix(1.0);
    for (int col = 0; col < 4; ++col) {
      // Taking the largest remaining entry of the column as pivot limits rounding errors and also
      // copes with a zero on the diagonal.
      int piv = col;
      for (int r = col + 1; r < 4; ++r)
        if (std::fabs(w(r, col)) > std::fabs(w(piv, col))) piv = r;
      const double p = w(piv, col);
      if (p == 0.0 || !std::isfinite(p)) return false;
      if (piv != col)
        for (int j = 0; j < 4; ++j) {
          std::swap(w(piv, j), w(col, j));
          std::swap(inv(piv, j), inv(col, j));
        }
      for (int j = 0; j < 4; ++j) {
        w(col, j) /= p;
        inv(col, j) /= p;
      }
      for (int r = 0; r < 4; ++r) {
        if (r == col) continue;
        // f is saved first, because the loop below overwrites w(r, col) in its course.
        const double f = w(r, col);
        if (f == 0.0) continue;
        for (int j = 0; j < 4; ++j) {
          w(r, j) -= f * w(col, j);
          inv(r, j) -= f * inv(col, j);
        }
      }
    }
  }
  // A tiny determinant or pivot can pass the tests above and still overflow in the division.
  for (double d : inv.m_)
    if (!std::isfinite(d)) return false;
  *this = inv;
  return true;
}

// Cannot report failure: for a singular matrix the result is an unchanged copy. Call Invert where
// that must be noticed.
rMatrix rMatrix::operator~() const {
  rMatrix r(*this);
  r.Invert();
  return r;
}

// Exact comparison: 0.0 equals -0.0, and a NaN makes a matrix unequal even to itself.
bool operator==(const rMatrix& a, const rMatrix& b) {
  for (int k = 0; k < 16; ++k)
    if (a.m_[k] != b.m_[k]) return false;
  return true;
}

// tolRot bounds the difference of each rotation element, not an angle, while tolPos bounds the
// distance between the positions. The last row is not compared. The negated <= makes a NaN count
// as different.
bool rMatrix::Equals(const rMatrix& m, double tolPos, double tolRot) const {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      if (!(std::fabs((*this)(i, j) - m(i, j)) <= tolRot)) return false;
  const double dx = (*this)(0, 3) - m(0, 3), dy = (*this)(1, 3) - m(1, 3), dz = (*this)(2, 3) - m(2, 3);
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= tolPos;
}

// --- columns and position -----------------------------------------------------

void rMatrix::GetPosition(double* x, double* y, double* z) const {
  // Elements are stored column by column, so 12 to 14 are rows 0 to 2 of column 3.
  if (x) *x = m_[12];
  if (y) *y = m_[13];
  if (z) *z = m_[14];
}

void rMatrix::SetPosition(double x, double y, double z) {
  m_[12] = x;
  m_[13] = y;
  m_[14] = z;
}

// Builds a right-handed frame whose A axis points along (i, j, k), which need not be a unit
// vector. A zero or non-finite direction returns false before anything is set.
bool rMatrix::SetIJK(double i, double j, double k) {
  rVector a(i, j, k);
  const double l = a.Length();
  if (!(l > 0.0) || !std::isfinite(l)) return false;
  a *= 1.0 / l;
  rVector n, o;
  const rVector o0 = a.Cross(rVector(1, 0, 0));
  // The length is the sine of the angle between A and X, so a small value means they are nearly
  // parallel and Y takes over. A = (0, 0, 1) gives N = X and O = Y; A = (1, 0, 0) gives N = -Z and
  // O = Y.
  if (o0.Length() > 1e-6) {
    o = o0;
    o.Norm();
    n = o.Cross(a);
  } else {
    n = rVector(0, 1, 0).Cross(a);
    n.Norm();
    o = a.Cross(n);
  }
  SetN(n);
  SetO(o);
  SetA(a);
  return true;
}

void rMatrix::ResetLastColumn() {
  (*this)(3, 0) = 0.0;
  (*this)(3, 1) = 0.0;
  (*this)(3, 2) = 0.0;
  (*this)(3, 3) = 1.0;
}

// --- moves --------------------------------------------------------------------

namespace {
rMatrix fromRotation(const double r[3][3]) {
  rMatrix m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = r[i][j];
  return m;
}
}  // namespace

void rMatrix::RotateRelX(double deg) {
  Mat3 r;
  rotX(deg, r);
  *this *= fromRotation(r);
}

void rMatrix::RotateRelY(double deg) {
  Mat3 r;
  rotY(deg, r);
  *this *= fromRotation(r);
}

void rMatrix::RotateRelZ(double deg) {
  Mat3 r;
  rotZ(deg, r);
  *this *= fromRotation(r);
}

// Moves along the matrix's own axes: after a 90° turn about Z, (1, 0, 0) moves the position by (0,
// 1, 0). TranslateAbs would move the same pose by (1, 0, 0).
void rMatrix::TranslateRel(double x, double y, double z) {
  rMatrix t;
  t.SetPosition(x, y, z);
  *this *= t;
}

void rMatrix::TranslateAbs(double x, double y, double z) {
  rMatrix t;
  t.SetPosition(x, y, z);
  PreMultiply(t);
}

// --- angles -------------------------------------------------------------------

void rMatrix::SetRotation(const double r[3][3]) {
  // Position and last row keep their values, so setting angles turns a pose in place.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) (*this)(i, j) = r[i][j];
}

// Undoes SetWPR, whose rotation is Rz(r)·Ry(p)·Rx(w). As cp is a root and not negative, P comes
// out in [-90°, 90°]. Null pointers skip a value.
void rMatrix::GetWPR(double* w, double* p, double* r, int solution) const {
  const rMatrix& m = *this;
  const double cp = std::sqrt(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0));
  double W, P, R;
  if (cp >= kGimbalLimit) {
    P = std::atan2(-m(2, 0), cp);
    R = std::atan2(m(1, 0), m(0, 0));
    W = std::atan2(m(2, 1), m(2, 2));
  } else if (-m(2, 0) > 0.0) {
    // P = +90°: only W - R is defined, atan2(m01, m11).
    P = std::numbers::pi / 2;
    const double d = std::atan2(m(0, 1), m(1, 1));
    // One of the two angles is free here, and solution decides which becomes 0. A pose set with W
    // = 30°, P = 90°, R = 10° has d = 20°, so solution 1 gives W = 0°, R = -20° and another value
    // W = 20°, R = 0°.
    if (solution == 1) {
      W = 0.0;
      R = -d;
    } else {
      W = d;
      R = 0.0;
    }
  } else {
    // P = -90°: only W + R is defined, atan2(-m01, m11).
    P = -std::numbers::pi / 2;
    const double sum = std::atan2(-m(0, 1), m(1, 1));
    if (solution == 1) {
      W = 0.0;
      R = sum;
    } else {
      W = sum;
      R = 0.0;
    }
  }
  if (w) *w = toDeg(W);
  if (p) *p = toDeg(P);
  if (r) *r = toDeg(R);
}

void rMatrix::SetWPR(double w, double p, double r) {
  Mat3 rz, ry, rx, t, out;
  rotZ(r, rz);
  rotY(p, ry);
  rotX(w, rx);
  // The order matters: the turn about X acts first, then Y, then Z, all about fixed axes. GetWPR
  // relies on exactly this product.
  mul3(rz, ry, t);
  mul3(t, rx, out);
  SetRotation(out);
}

void rMatrix::GetEuler(double* a, double* b, double* c, int solution) const {
  // The Euler angles are the same three turns listed in reverse, with a about Z, b about Y and c
  // about X, so the singularity and the meaning of solution carry over.
  GetWPR(c, b, a, solution);
}

void rMatrix::SetEuler(double a, double b, double c) { SetWPR(c, b, a); }

void rMatrix::GetAxisAngle(double* x, double* y, double* z, double* angle) const {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = (*this)(i, j);
  double axis[3], deg;
  axisAngle(r, axis, deg);
  if (x) *x = axis[0];
  if (y) *y = axis[1];
  if (z) *z = axis[2];
  if (angle) *angle = deg;
}

void rMatrix::SetAxisAngle(double x, double y, double z, double angle) {
  Mat3 r;
  // The axis may have any length above zero. A zero or non-finite one gives no rotation, whatever
  // the angle.
  const double l = std::sqrt(x * x + y * y + z * z);
  if (l > 0.0 && std::isfinite(l))
    rotAxis(x / l, y / l, z / l, angle, r);
  else
    rotAxis(0.0, 0.0, 1.0, 0.0, r);
  SetRotation(r);
}

// --- transforms ---------------------------------------------------------------

rVector rMatrix::Transform(const rVector& p) const {
  // The last row is ignored and nothing is divided by a fourth coordinate, so this suits affine
  // matrices.
  const rMatrix& m = *this;
  return rVector(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
                 m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
                 m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3));
}

// Leaves the position out, since a direction does not depend on where the frame lies. The result
// is not brought back to unit length.
rVector rMatrix::TransformNormal(const rVector& v) const {
  const rMatrix& m = *this;
  return rVector(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
                 m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                 m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

// Takes the half sizes of a box to those of the axis-parallel box around it once turned. The
// absolute values add up the worst case over the corners: h = (1, 1, 0) turned by 45° about Z
// gives about (1.41, 1.41, 0).
rVector rMatrix::DilationProduct(const rVector& h) const {
  const rMatrix& m = *this;
  using std::fabs;
  return rVector(fabs(m(0, 0)) * h.x + fabs(m(0, 1)) * h.y + fabs(m(0, 2)) * h.z,
                 fabs(m(1, 0)) * h.x + fabs(m(1, 1)) * h.y + fabs(m(1, 2)) * h.z,
                 fabs(m(2, 0)) * h.x + fabs(m(2, 1)) * h.y + fabs(m(2, 2)) * h.z);
}

// Makes the axes perpendicular and of unit length: N keeps its direction, O loses its part along
// N, and A is computed anew from both. A mirrored frame therefore comes out right-handed.
rMatrix& rMatrix::Uniform() {
  rVector n = GetN(), o = GetO(), a = GetA();
  // Fall back on the other axes where N or O have collapsed, so that the
  // answer is a rotation whatever came in.
  if (!(n.Length() > 1e-300)) n = o.Cross(a);
  if (!(n.Length() > 1e-300)) n = rVector(1, 0, 0);
  n.Norm();
  o = o - n * n.Dot(o);
  // Measured against the original length of O, which is still stored, because an O nearly parallel
  // to N leaves little but rounding error after the subtraction.
  if (!(o.Length() > 1e-12 * (1.0 + GetO().Length()))) {
    o = a.Cross(n);
    if (!(o.Length() > 1e-300)) {
      // Any perpendicular of N.
      const rVector e = std::fabs(n.x) < 0.9 ? rVector(1, 0, 0) : rVector(0, 1, 0);
      // e is X unless N lies close to X, so removing the part along N leaves a usable length.
      o = e - n * n.Dot(e);
    }
  }
  o.Norm();
  a = n.Cross(o);
  SetN(n);
  SetO(o);
  SetA(a);
  return *this;
}

// The pose of b seen from a, so that a * AtoB(a, b) gives b. This needs an invertible a.
rMatrix rMatrix::AtoB(const rMatrix& a, const rMatrix& b) { return ~a * b; }

rMatrix rMatrix::Interpolate(const rMatrix& a, const rMatrix& b, double r) {
  rMatrix out(a);
  // Returns b bit for bit, last row included; the path through axis and angle below would add
  // rounding. For other values of r the last row is a's.
  if (r == 1.0) {
    out = b;
    return out;
  }
  // Position: (1 - r)·a + r·b, exact at both ends.
  for (int i = 0; i < 3; ++i) out(i, 3) = (1.0 - r) * a(i, 3) + r * b(i, 3);
  // Rotation: turn from a by the fraction r of the rotation that leads to b,
  // about its axis in a's frame.
  const rMatrix d = AtoB(a, b);
  Mat3 dr, step, ar, res;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      dr[i][j] = d(i, j);
      ar[i][j] = a(i, j);
    }
  double axis[3], deg;
  axisAngle(dr, axis, deg);
  // With b turned 80° about Z from a, r = 0.25 gives a step of 20°. Values of r outside 0 to 1
  // continue the turn beyond the two ends.
  rotAxis(axis[0], axis[1], axis[2], r * deg, step);
  // The step is expressed in a's frame, so it multiplies from the right.
  mul3(ar, step, res);
  out.SetRotation(res);
  return out;
}

// --- text ---------------------------------------------------------------------

rString rMatrix::ToText() const { return rNumberListText(m_, 16); }

// Expects the 16 numbers in storage order, column by column, so the position is numbers 13 to 15.
// A bad text leaves m as it was.
bool rMatrix::FromText(std::string_view text, rMatrix& m) { return rParseNumberList(text, m.m_, 16); }

rStream& operator<<(rStream& s, const rMatrix& m) {
  rWriteNumberList(s, m.Data(), 16);
  return s;
}

rStream& operator>>(rStream& s, rMatrix& m) {
  // The result is not looked at here: a failed read leaves m unchanged and shows in the stream's
  // error state, which the caller has to check.
  rReadNumberList(s, m.Data(), 16);
  return s;
}
