#pragma once
// A version of four numeric parts, major.minor.release.build ("2.4.1.7").
//
// A text with fewer parts fills the missing ones with 0 ("2.4" is 2.4.0.0).
// An empty text gives the empty version, which sorts below every version
// (files written before they carried a version read as the oldest); so does
// a text that is not a version ("2.x", "1.2.3.4.5", "-1", a part beyond
// 2^31-1), and ParseString answers false for it. Comparison walks the four
// parts in order, the first differing part deciding.
#include <compare>

#include "foundation/rstring.h"

class rVersion {
public:
  rVersion() = default;
  explicit rVersion(const char* text) { ParseString(text); }
  explicit rVersion(const rString& text) { ParseString(text.c_str()); }

  // Replaces this version by the one the text names; false (and the empty
  // version) when the text is empty or not a version. Blanks around the
  // text are ignored.
  bool ParseString(const char* text);

  bool IsEmpty() const { return empty_; }
  // Part i (0 major, 1 minor, 2 release, 3 build); 0 out of range or empty.
  int GetPart(int i) const { return !empty_ && i >= 0 && i < 4 ? parts_[i] : 0; }
  int GetMajor() const { return GetPart(0); }
  int GetMinor() const { return GetPart(1); }

  // "major.minor" ("2.4" for 2.4.1.7); empty text for the empty version.
  rString MainPartToString() const;
  // All four parts ("2.4.0.0" for "2.4"); empty text for the empty version.
  rString ToString() const;

  friend bool operator==(const rVersion& a, const rVersion& b) { return Order(a, b) == 0; }
  friend std::strong_ordering operator<=>(const rVersion& a, const rVersion& b) { return Order(a, b) <=> 0; }

private:
  static int Order(const rVersion& a, const rVersion& b);

  bool empty_ = true;
  int parts_[4] = {0, 0, 0, 0};
};
