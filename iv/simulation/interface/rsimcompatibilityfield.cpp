/*
 * Decides whether two interface fields are compatible by comparing typed values, and stores those
 * values as text. The template supplies matching, reading and writing for five value types, with
 * small per-type helpers for the type name and the comparison. The bit expression field builds on
 * the unsigned long version: it replaces the comparison by a masked test and adds its own two
 * keys, passing other keys on to the template and from there to the base field.
 */
#include "simulation/interface/rsimcompatibilityfield.h"

#include "foundation/rstream.h"

#include <cstdint>
#include <limits>

namespace {

// Declared without a general body, so a new value type needs its own specialization here before it
// can be instantiated.
template <class T>
const char* CompatibilityName();
template <>
const char* CompatibilityName<bool>() { return "rBoolCompatibilityField"; }
template <>
const char* CompatibilityName<int>() { return "rIntCompatibilityField"; }
template <>
const char* CompatibilityName<double>() { return "rDoubleCompatibilityField"; }
template <>
const char* CompatibilityName<rString>() { return "rStringCompatibilityField"; }
template <>
const char* CompatibilityName<unsigned long>() { return "rBitCompatibilityField"; }

template <class T>
bool Agree(const T& a, const T& b) {
  return a == b;
}
// Bit fields agree when they share a bit.
template <>
bool Agree<unsigned long>(const unsigned long& a, const unsigned long& b) {
  // 6 and 3 share bit 2 and agree; 4 and 3 share none and do not. A value of 0 agrees with
  // nothing, not even another 0.
  return (a & b) != 0;
}

}  // namespace

template <class T>
const char* rTSimCompatibilityField<T>::GetTypeName() const {
  return CompatibilityName<T>();
}

template <class T>
bool rTSimCompatibilityField<T>::Match(rSimInterfaceField* other) {
  // The cast demands the same value type, so an int field does not match a double field even when
  // the numbers are equal. A null field fails here too.
  auto* b = dynamic_cast<rTSimCompatibilityField<T>*>(other);
  return b && Agree<T>(value_, b->value_);
}

template <class T>
bool rTSimCompatibilityField<T>::ReadValue(rStream* s) {
  if constexpr (std::is_same_v<T, rString>) {
    return value_.Read(*s) && s->Assert();
  } else if constexpr (std::is_same_v<T, double>) {
    return s->ReadDouble(value_) && s->Assert();
  } else if constexpr (std::is_same_v<T, bool>) {
    // The standard bool text is the digit 0 or 1, as the writer puts it out.
    long long v = 0;
    if (!s->ReadInt(v) || !s->Assert() || (v != 0 && v != 1)) return false;
    value_ = v == 1;
    return true;
  } else {
    // The stream's own reader of the type: an int outside int's range and an
    // unsigned value that is negative or too large fail the read rather
    // than wrap, and every value the writer puts out reads back.
    T v{};
    *s >> v;
    if (!s->Assert()) return false;
    // Stored only after the stream has been checked, so a failed read keeps the former value.
    value_ = v;
    return true;
  }
}

template <class T>
bool rTSimCompatibilityField<T>::WriteValue(rStream* s) {
  if constexpr (std::is_same_v<T, rString>) {
    value_.Write(*s);
  } else if constexpr (std::is_same_v<T, double>) {
    s->WriteDouble(value_);
  } else if constexpr (std::is_same_v<T, bool>) {
    *s << (value_ ? 1 : 0);
  } else {
    *s << value_;
  }
  return s->Assert();
}

template <class T>
bool rTSimCompatibilityField<T>::WriteContent(rStream* s) {
  *s << "Value ";
  if (!WriteValue(s)) return false;
  *s << "\n";
  return rSimInterfaceField::WriteContent(s);
}

template <class T>
bool rTSimCompatibilityField<T>::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Value") == 1) return ReadValue(s);
  return rSimInterfaceField::ReadToken(s, key);
}

// The template bodies live in this source file, so other sources can link only against the types
// instantiated here.
template class rTSimCompatibilityField<bool>;
template class rTSimCompatibilityField<int>;
template class rTSimCompatibilityField<double>;
template class rTSimCompatibilityField<rString>;
template class rTSimCompatibilityField<unsigned long>;

bool rSimBitExpressionCompatibilityField::Match(rSimInterfaceField* other) {
  // Needs another bit expression field. Only that field's value is used, against this one's mask,
  // result and operation, so a match in one direction does not imply one in the other.
  auto* b = dynamic_cast<rSimBitExpressionCompatibilityField*>(other);
  if (!b) return false;
  const unsigned long mask = GetValue();
  // Going through 32 unsigned bits prevents sign extension where unsigned long is wider: -1
  // becomes 0xFFFFFFFF, not a value with all 64 bits set.
  const unsigned long expected = static_cast<unsigned long>(static_cast<std::uint32_t>(result_));
  // With mask 6 and the other value 3, '&' gives 2 and '|' gives 7; the fields match when the
  // result is exactly that number. Any other operation, the null character included, matches
  // nothing.
  if (operation_ == '&') return (b->GetValue() & mask) == expected;
  if (operation_ == '|') return (b->GetValue() | mask) == expected;
  return false;
}

bool rSimBitExpressionCompatibilityField::WriteContent(rStream* s) {
  *s << "Result " << int(result_) << "\n";
  *s << "Operation ";
  // Written as a string of one character. A null character becomes the empty string, which
  // ReadToken turns back into a null character.
  rString(std::string(1, operation_).c_str()).Write(*s);
  *s << "\n";
  return rTSimCompatibilityField<unsigned long>::WriteContent(s);
}

bool rSimBitExpressionCompatibilityField::ReadToken(rStream* s, rString& key) {
  // KeyIndex gives the 1-based place of the key in the colon-separated list, so the case numbers
  // depend on the order of the names.
  switch (key.KeyIndex("Operation:Result")) {
    case 1: {
      rString op;
      if (!op.Read(*s)) return false;
      operation_ = op.IsEmpty() ? '\0' : op.c_str()[0];
      return s->Assert();
    }
    case 2: {
      // A 32-bit integer: a number outside its range fails the read rather
      // than wrap into another expected result.
      long long v = 0;
      if (!s->ReadInt(v) || v < std::numeric_limits<std::int32_t>::min() ||
          v > std::numeric_limits<std::int32_t>::max())
        return false;
      result_ = std::int32_t(v);
      return s->Assert();
    }
    default:
      return rTSimCompatibilityField<unsigned long>::ReadToken(s, key);
  }
}
