#pragma once
// What the main window keeps for the notes of the components: the pictures
// (billboards) that show each note at the centre of its node in the 3D view,
// the layer they lie on, the command that opens a note when its picture is
// clicked, and the notes' popup menu. Only the main window's own units and
// its tests include this.
#include <cstdint>
#include <list>
#include <memory>

#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rbitmap.h"
#include "scene/rcmdevent.h"
#include "scene/rdsgnode.h"
#include "scene/rmaterial.h"
#include "service/rcommand.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/resource/rsimnode.h"

class QAction;
class QMenu;
class rGeoSet;
class rLayer;
class rSetNotesVisibilityCommand;
class TFormMain;

// Runs when a note's picture is pressed (a handle of the handle
// controller): a plain left press opens the note in the note editor, a
// plain right press opens the notes' popup menu for it.
class NoteHandleCommand : public rCommand {
public:
  explicit NoteHandleCommand(TFormMain* owner);
  // The geometry set of the handle that was hit.
  void SetCommandData(void* data) override;
  std::uintptr_t HandleData() const { return data_; }

private:
  void Start();
  void Click(rCommandEvent* event, rWindowData* window);

  TFormMain* owner_;
  std::uintptr_t data_ = 0;
};

using rNoteCallback = rTSmartCallback<rNote, TFormMain>;

// One note the window shows: a weak link to the note that tells the window
// when the note dies, and its picture (null when the note was made with no
// node to show it on).
struct rNoteEntry {
  std::unique_ptr<rNoteCallback> key;
  rNote* note = nullptr;  // only compared: the link above says whether it lives
  rTSmartPtr<rDsgElement> billboard;
  rGeoSet* mesh = nullptr;
};

struct rMainNotes {
  rTSmartRefPtr<rMaterial> material;
  rTSmartRefPtr<rMaterial> activeMaterial;
  rBitmap bitmap;
  rBitmap activeBitmap;
  rLayer* layer = nullptr;  // registered with the layer control, which keeps it
  std::list<rNoteEntry> entries;
  rTSmartPtr<rSimNode> picked;
  std::unique_ptr<NoteHandleCommand> handle;
  rSetNotesVisibilityCommand* visibility = nullptr;
  QMenu* popNotes = nullptr;
  QAction* deleteNote = nullptr;
  rEventClient links;
};
