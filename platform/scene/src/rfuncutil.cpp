/*
 * Supplies the type descriptors by which the function registry tells argument and result types
 * apart. For each supported type, GetGlobal returns one static descriptor, which carries the
 * type's name and turns an untyped value into text through the matching ValueText. Callers may
 * compare descriptors by address.
 */
#include "scene/rfuncutil.h"

#include <charconv>

#include "foundation/rmatrix.h"
#include "foundation/ruri.h"
#include "foundation/rvector.h"

namespace {

template <class T>
rString ValueText(const T& v);

template <>
rString ValueText(const int& v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the length is passed along.
  return rString(buf, std::size_t(r.ptr - buf));
}
template <>
rString ValueText(const short& v) {
  return ValueText(int(v));
}
template <>
rString ValueText(const double& v) {
  char buf[32];
  // Gives the shortest text that reads back as the same double, such as 0.1, whatever the locale.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return rString(buf, std::size_t(r.ptr - buf));
}
template <>
rString ValueText(const bool& v) {
  return rString(v ? "1" : "0");
}
template <>
rString ValueText(const rString& v) {
  return v;
}
template <>
rString ValueText(const rVector& v) {
  return v.ToText();
}
template <>
rString ValueText(const rMatrix& v) {
  return v.ToText();
}
template <>
rString ValueText(const rUri& v) {
  return v.GetString();
}

template <class T>
class TypedUtil : public rTValueFuncUtil<T> {
public:
  using rTValueFuncUtil<T>::rTValueFuncUtil;
  // The pointer must refer to a T, as nothing here checks it.
  rString ToText(const void* v) const override { return ValueText(*static_cast<const T*>(v)); }
};

}  // namespace

#define ZS_FUNCUTIL(T, NAME)                    \
  template <>                                   \
  const rFuncUtil* rTFuncUtil<T>::GetGlobal() { \
    static const TypedUtil<T> d(NAME);          \
    return &d;                                  \
  }

ZS_FUNCUTIL(int, "int")
ZS_FUNCUTIL(double, "double")
ZS_FUNCUTIL(bool, "bool")
ZS_FUNCUTIL(rString, "string")
ZS_FUNCUTIL(rVector, "vector")
ZS_FUNCUTIL(rMatrix, "matrix")
ZS_FUNCUTIL(rUri, "uri")
ZS_FUNCUTIL(short, "button")
#undef ZS_FUNCUTIL
