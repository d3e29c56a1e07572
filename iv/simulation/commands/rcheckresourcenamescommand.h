#pragma once
// rCheckResourceNamesCommand ("simCheckResourceNames"): after a subtree was
// added to the world, renames its components whose names clash with other
// component names under the world (or with each other). Arguments: the
// subtree and the world.
//
// A name may end in a number after "#": "Robot #3" has the base "Robot" and
// the number 3; a name without "#" has number 1. Bases compare trimmed of
// blanks and ignoring case. A clashing component gets the next free number:
// "<base> #<n>", or the base alone for number 1.
#include "foundation/rstring.h"
#include "rt/rtcommand.h"

class rSimNode;

class rCheckResourceNamesCommand : public rTCommand2<rSimNode*, rSimNode*> {
public:
  // One component name taken apart; ordered by key, then number.
  struct NameEntry {
    rString base;  // up to the first "#", trimmed of " \t\n\r"
    rString key;   // base in lower case
    unsigned long long number = 1;

    NameEntry() = default;
    explicit NameEntry(const char* name);
    bool operator<(const NameEntry& o) const;
    bool operator==(const NameEntry& o) const { return key == o.key && number == o.number; }
    bool operator>(const NameEntry& o) const { return o < *this; }
    bool operator!=(const NameEntry& o) const { return !(*this == o); }
    bool operator<=(const NameEntry& o) const { return !(o < *this); }
    bool operator>=(const NameEntry& o) const { return !(*this < o); }
    // base, then " #<number>" when the number is above 1.
    rString GetName() const;
  };

  rCheckResourceNamesCommand();
  void StartState();
};
