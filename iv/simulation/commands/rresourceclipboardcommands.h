#pragma once
// The clipboard of whole components: cut ("simResourceCut"), copy
// ("simResourceCopy"), paste ("simResourcePaste") and delete
// ("simResourceDelete"). The clipboard is the clip list of the component
// selection: free-standing trees the selection owns, whose local matrices
// hold the world placement their components had when they were taken.
//
// - Cut and copy replace the clipboard with copies of the selected
//   components (a component travels inside a selected ancestor); cut then
//   deletes the originals. A component held by a container (a part in
//   transit) is left out of the copies; cut deletes one that is selected
//   all the same, and its container lets it go.
// - Paste puts fresh copies of the clipboard into the world, shifted by 2.5
//   times the half-diagonal (x and y only) of the first selected
//   component's bounding box; the copies get names unique in the world
//   ("simCheckResourceNames") before they enter it and become the
//   selection. With nothing selected the copies land exactly over the
//   clipboard's placement; with a selection the shift counts from where the
//   last paste of the same clipboard put its copies, so pasting again steps
//   further instead of stacking copies on one place. The clipboard keeps
//   the placement it was copied at. An empty clipboard changes nothing.
// - Delete removes the selected components, children before parents, and
//   a selected group with everything in it.
//
// None of them records an undo step: each clears the undo history, so an
// undo afterwards never acts on a record of components that are gone.
// The world selection hears of every component that leaves
// (component-removed, parents first, while it is still alive; then
// world-changed with null) or enters (component-added).
#include "foundation/rvector.h"
#include "rt/rtsmartptr.h"
#include "service/rcommand.h"

class rSimNode;
class rSimResourceSelection;
class rSimWorldSelection;

class rResourceCutCommand : public rCommand {
public:
  rResourceCutCommand();
  ~rResourceCutCommand() override;
  bool UndoInvalidate() override { return true; }
  void StartState();
};

class rResourceCopyCommand : public rCommand {
public:
  rResourceCopyCommand();
  ~rResourceCopyCommand() override;
  bool UndoInvalidate() override { return true; }
  void StartState();
};

class rResourcePasteCommand : public rCommand {
public:
  rResourcePasteCommand();
  ~rResourcePasteCommand() override;
  bool UndoInvalidate() override { return true; }
  void StartState();

private:
  // Names the copies under clone, moves them into the world by offset and
  // selects them.
  void PasteCopies(rSimNode& clone, rSimResourceSelection& selection, rSimWorldSelection& worldSelection,
                   const rVector& offset);

  // Where the last paste put its copies, as a shift from the clipboard's
  // placement, and the clipboard it was taken from: a paste with a
  // selection steps on from the last copies, while the clipboard itself
  // keeps the placement it was copied at.
  rVector lastShift_{0.0};
  rTSmartPtr<rSimNode> shiftedClip_;
};

class rResourceDeleteCommand : public rCommand {
public:
  rResourceDeleteCommand();
  ~rResourceDeleteCommand() override;
  bool UndoInvalidate() override { return true; }
  void StartState();
};
