#pragma once
// What the main window keeps for its periphery: the progress display of the
// status bar, the 3D view's text drop target, the view's popup menu with its
// object commands and attachments, and the application contexts. Only the
// main window's own units include this.
#include <QPointer>
#include <map>

#include "rappcontext.h"
#include "rprogressdisplay.h"
#include "rtextdroptarget.h"
#include "scene/rcmdevent.h"

class QAction;
class QMenu;
class rSelection;
class TFormMain;

// Hands the selection events the popup follows to the window.
struct rMainSelectionListener {
  TFormMain* window = nullptr;
  void OnResourceChanged(rSelection* selection);
  void OnClassChanged(rSelection* selection);
};

struct rMainPeriphery {
  rProgressDisplay* progress = nullptr;
  TTextDropTarget* textDrop = nullptr;
  QMenu* popViews = nullptr;
  QAction* objectCmdBegin = nullptr;
  QAction* objectCmdEnd = nullptr;
  QAction* addNote = nullptr;
  QMenu* attachments = nullptr;
  // Links to the selections (object commands, attachments).
  rMainSelectionListener listener;
  rEventClient links;

  rAppContext* defaultContext = nullptr;
  std::map<QWidget*, QPointer<rAppContext>> contexts;
  QPointer<rAppContext> current;
  QPointer<QWidget> pendingForm;
};
