#pragma once
// rLoadLayoutToPosCommand ("simLoadLayoutToPos"): adds the content of a
// layout or component file to the world at a point the user chose (as a
// rule the floor point under a file dropped on the 3D view). Arguments: the
// file's address and the world point.
//
// A single component is placed with its own orientation at the point,
// becomes the selected component, remembers the file it came from and, for
// a catalogue address, takes the catalogue's record of its identifier. A
// layout's content is added where the layout had it, and the layout's
// record and address become the world's. Every component the load added is
// announced on the world selection's component-added event, after the
// component name check.
//
// A file that does not load leaves the world as it was: whatever part of
// it was read is taken out again, nothing is announced, and the failure is
// reported through the command manager.
#include "foundation/ruri.h"
#include "foundation/rvector.h"
#include "rt/rtcommand.h"

class rLoadLayoutToPosCommand : public rTCommand2<const rUri&, const rVector&> {
public:
  rLoadLayoutToPosCommand();
  void StartLoading();
  bool UndoInvalidate() override { return true; }
  // Whether the last load read a file that acts only through its read and
  // it placed nothing (a package, a wizard cancelled): the world is as it
  // was, so the run does not mark it changed, and nothing waits to be placed.
  bool PlacedNothing() const { return placedNothing_; }

private:
  bool placedNothing_ = false;
};
