#pragma once
// What loading a file into the world takes, whichever command does it: the
// world it goes into (the simulation reset first), the components the world
// held before, so that the ones the load added can be told apart, and the
// record a loaded component's class keeps of where it came from. A load is
// one operation of the memory budget (foundation/rbuildbudget.h): every
// reader it reaches shares it.
#include <vector>

#include "foundation/rbuildbudget.h"

class Kinetra;
class rCommand;
class rComponentData;
class rSimNode;
class rSimResource;
class rSimWorldSelection;
class rUri;
template <class T>
class rTSmartRefPtr;

struct rLayoutLoad {
  rBuildBudget::Scope budget;
  rSimWorldSelection* worldSelection = nullptr;
  rSimNode* world = nullptr;
  Kinetra* simulation = nullptr;     // null when the application has none
  std::vector<rSimResource*> before;  // sorted by address
  // Set by Read: the file is a layout file, one that a layout read whole
  // into the world takes as its address. Packages and wizards are not.
  bool layoutFile = false;
  // Set by Read: the reader's user declined the read (a cancelled package
  // install), so nothing was loaded.
  bool declined = false;

  // Finds the world through the command's selections, resets the
  // simulation and notes the components there now. False (asserted) when
  // there is no world to load into.
  bool Begin(const rCommand& command);
  // The components now in the world that were not there at Begin, in
  // pre-order.
  std::vector<rSimResource*> Added() const;
  // Reads the file into the world (classes shared): the component read, or
  // null for a layout merged into the world (or a file that only acts
  // through its read, layoutFile false), with the file's record. A read
  // that throws takes whatever it had added out of the world again,
  // outermost first, and throws on.
  rSimNode* Read(const rUri& from, rTSmartRefPtr<rComponentData>* record);
};

// The components of the tree under world, in pre-order.
std::vector<rSimResource*> rComponentsOf(rSimNode* world);

// Records on the loaded component's class the address it was read from and,
// when the address names a catalogue entry and the class has no record with
// an id yet, a shared record for that entry.
void rRecordLoadedClass(rSimNode* node, const rUri& from);
