/*
 * Computes length, normalisation and text forms for a three-number vector, and holds the
 * number-list helpers behind them. String conversion and the stream operators both reduce the
 * vector to a plain array and pass it to those helpers. The two readers collect into a local
 * buffer first, so a list that fails part way leaves the destination unchanged.
 */
#include "foundation/rvector.h"

#include <cmath>

#include "foundation/rstream.h"
#include "rmathtext.h"

// hypot: no overflow or underflow in the squares of very large or small coordinates.
double rVector::Length() const { return std::hypot(x, y, z); }

rVector& rVector::Norm() {
  double l = Length();
  // A zero, infinite or NaN length leaves the vector as it was, so callers can't assume unit
  // length afterwards. (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
  if (l > 0.0 && std::isfinite(l)) {
    x /= l;
    y /= l;
    z /= l;
  }
  return *this;
}

rString rVector::ToText() const {
  const double v[3] = {x, y, z};
  return rNumberListText(v, 3);
}

bool rVector::FromText(std::string_view text, rVector& v) {
  double d[3];
  if (!rParseNumberList(text, d, 3)) return false;
  v = rVector(d[0], d[1], d[2]);
  return true;
}

rStream& operator<<(rStream& s, const rVector& v) {
  const double d[3] = {v.x, v.y, v.z};
  rWriteNumberList(s, d, 3);
  return s;
}

rStream& operator>>(rStream& s, rVector& v) {
  double d[3];
  if (rReadNumberList(s, d, 3)) v = rVector(d[0], d[1], d[2]);
  return s;
}

// --- number lists shared with rMatrix ------------------------------------------

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

bool rParseNumberList(std::string_view text, double* out, int n) {
  double tmp[16];
  if (n < 0 || n > 16) return false;
  std::size_t i = 0;
  int count = 0;
  for (;;) {
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i == text.size()) break;
    std::size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    // The count is tested before tmp is written, so a surplus number fails instead of running past
    // the buffer: with n = 3, "1 2 3 4" fails at the fourth.
    if (count == n || !rTextToDouble(text.substr(start, i - start), tmp[count])) return false;
    ++count;
  }
  if (count != n) return false;
  for (int k = 0; k < n; ++k) out[k] = tmp[k];
  return true;
}

rString rNumberListText(const double* v, int n) {
  rString t;
  for (int k = 0; k < n; ++k) {
    if (k) t += ' ';
    t += rDoubleToText(v[k]);
  }
  return t;
}

void rWriteNumberList(rStream& s, const double* v, int n) {
  for (int k = 0; k < n; ++k) {
    if (k) s.PutChar(' ');
    s.WriteDouble(v[k]);
  }
}

bool rReadNumberList(rStream& s, double* out, int n) {
  double tmp[16];
  if (n < 0 || n > 16 || s.GetError()) return false;
  // A failure here leaves out alone, but numbers already read are not put back into the stream.
  for (int k = 0; k < n; ++k)
    if (!s.ReadDouble(tmp[k])) return false;
  for (int k = 0; k < n; ++k) out[k] = tmp[k];
  return true;
}
