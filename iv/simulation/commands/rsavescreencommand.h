#pragma once
// rSaveScreenCommand ("simSaveScreen"): draws the active 3D view again
// through its own traverser, without command handles and selection
// highlights, reads the picture back at window size and writes it to an
// image file. Arguments: the target address and the bitmap writer (null:
// the writer named by "Writers.Bitmap.Snapshot", as for "simSaveBitmap").
//
// The picture's width is cut down to a multiple of 8 by resampling the
// whole picture to that width at its own height; a window under 8 pixels
// wide writes nothing. Handles and highlights come back on every path and
// the view is drawn again with them. No 3D view, traverser or display graph,
// or a picture that cannot be read back, ends without a file; a picture
// that cannot be written is reported as the command's error naming the
// address and the reason. Not undoable.
#include "foundation/ruri.h"
#include "rt/rtcommand.h"

class rBitmapReader;

class rSaveScreenCommand : public rTCommand2<const rUri&, rBitmapReader*> {
public:
  rSaveScreenCommand();
  bool UndoInvalidate() override { return true; }
  void StartState();
};
