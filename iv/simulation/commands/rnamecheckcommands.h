#pragma once
// Name checks run by name through the command manager (command type 3, one
// state each, not undoable).
//
// rGetUniqueResourceNameCommand ("simGetUniqueResourceName", argument
// rString& name): replaces the name by one that no component of the world
// uses: the name followed by " #<n>" with n one above both the highest
// number used with that base and the count of components named exactly so
// (bases compared trimmed and ignoring case); the name unchanged when n is
// 1.
//
// rCheckResourceNameCommand ("simCheckResourceName", arguments root, name,
// found): found tells whether a component below the root (the root
// included) has exactly that name (case counts, no trimming).
//
// rCheckFunctionalityNameCommand ("simCheckFunctionalityName", argument a
// behaviour): makes the behaviour's name unique among the behaviours of its
// component by appending "_2", "_3" ... (case counts); a behaviour without
// component keeps its name.
#include "foundation/rstring.h"
#include "rt/rtcommand.h"

class rFunctionality;
class rSimNode;

// The number of a component name after its "#", read like atol (leading
// blanks, a sign, digits; 0 without digits; beyond the range the bound),
// a negative number taken as 0: counted on from there, it would step down
// onto the bare base. Counting on from the largest number read is done
// unsigned, so it cannot overflow.
unsigned long long rNameNumber(const char* text);

class rGetUniqueResourceNameCommand : public rTCommand1<rString&> {
public:
  rGetUniqueResourceNameCommand();
  void StartState();
  // The unique form of name among the components below world.
  static rString MakeUnique(rSimNode* world, const rString& name);
};

class rCheckResourceNameCommand : public rTCommand3<rSimNode*, rString&, bool&> {
public:
  rCheckResourceNameCommand();
  void StartState();
  static bool Contains(rSimNode* root, const rString& name);
};

class rCheckFunctionalityNameCommand : public rTCommand1<rFunctionality*> {
public:
  rCheckFunctionalityNameCommand();
  void start_state();
  // Gives f a name unique in its component; false when nothing changed.
  static bool MakeUnique(rFunctionality* f);
};
