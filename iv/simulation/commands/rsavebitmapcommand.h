#pragma once
// rSaveBitmapCommand ("simSaveBitmap"): draws the active 3D view again into
// an offscreen picture of a size the caller chooses (it may be larger than
// the window) and writes it to an image file. Arguments: the target
// address, the bitmap writer (null: the writer named by the environment key
// "Writers.Bitmap.Snapshot", default "rbmp", read and not stored), the
// width and the height in pixels.
//
// The picture keeps the view's angles, distance, centre of interest, field
// of view and clipping planes; its aspect ratio is width / height. Command
// handles and selection highlights are off while it is drawn and come back
// on every path. A writer found gives the address its extension.
//
// Failures: no offscreen target (no renderer, a size <= 0 or beyond the
// renderer's limits) shows the warning box "Failed to create bitmap, try
// with smaller resolution"; no 3D view, traverser or display graph, or a
// picture that cannot be read back, ends without a file; a picture that
// cannot be written (no writer for the address, a folder, an unwritable
// place) is reported as the command's error naming the address and the
// reason. Not undoable.
#include "foundation/ruri.h"
#include "rt/rtcommand.h"

class rBitmap;
class rBitmapReader;
class rCommandManager;

// The screen of an image export: while it lives the command handles are
// hidden and the selection highlights are off; both come back when it goes,
// however the export ends.
class rImageExportScreen {
public:
  explicit rImageExportScreen(rCommandManager* manager);
  ~rImageExportScreen();
  rImageExportScreen(const rImageExportScreen&) = delete;
  rImageExportScreen& operator=(const rImageExportScreen&) = delete;

private:
  rCommandManager* manager_;
};

class rSaveBitmapCommand : public rTCommand4<const rUri&, rBitmapReader*, int, int> {
public:
  rSaveBitmapCommand();
  bool UndoInvalidate() override { return true; }
  void StartState();

  // Divides a length of size pixels into an odd number of equal tiles no
  // larger than largestTile: false for size <= 0; one tile when it fits;
  // else an even size is first made odd (adjusted), and the tile count is
  // the size over the largest tile rounded up and made odd. The state
  // itself draws in one piece and does not use it.
  static bool FindOddTileCount(int size, int largestTile, int& tileCount, int& tileSize, bool& adjusted);
  // Kept for callers; makes nothing.
  void CreateBitmap(int, int) {}

  // The environment's writer name ("Writers.Bitmap.Snapshot", "rbmp" when
  // unset or empty), read without being stored.
  static rString SnapshotWriterName();
  // The export's write step, shared with the screen export: the writer is
  // the preferred one, else the one named by SnapshotWriterName; a writer
  // found gives a copy of target its extension (written gets the address
  // used). False with the reason when the picture could not be written.
  static bool WriteImage(const rUri& target, rBitmapReader* preferred, const rBitmap& bitmap, rUri& written,
                         rString& reason);
};
