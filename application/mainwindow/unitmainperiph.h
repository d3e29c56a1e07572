#pragma once
// What the main window keeps for its periphery: the progress display of the
// status bar, the 3D view's text drop target, the view's popup menu with its
// object commands and attachments, and the application contexts. Only the
// main window's own units include this.
#include <QPointer>
#include <map>
#include <memory>

#include "mainwindow/rappcontext.h"
#include "mainwindow/rprogressdisplay.h"
#include "view3d/rtextdroptarget.h"
#include "scene/rcmdevent.h"
#include "simulation/resource/rsimnode.h"

class QAction;
class rCommand;
class rValueEdit;
class QMenu;
class QToolButton;
class rSelection;
class TFormMain;
class rTopPanelWatch;

// Hands the selection events the popup follows to the window.
struct rMainSelectionListener {
  TFormMain* window = nullptr;
  void OnResourceChanged(rSelection* selection);
  void OnClassChanged(rSelection* selection);
  void OnItemsChanged(rSelection* selection);
  // The component of the one selected item was renamed (or rebuilt).
  void OnItemSyncronization(rSimNode::NodeSyncronization kind, rSimNode* node, rSimNode* other);
  // Names the item again after every command (renames of features and
  // frames signal nothing else).
  void OnCommandClosed(rCommand* command);
  // The selection class whose item the status bar names.
  rSelection* labelled = nullptr;
};

struct rMainPeriphery {
  rMainPeriphery();
  ~rMainPeriphery();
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
  // The link to the current selection class, remade when the class changes.
  rEventClient classLinks;
  // The link to the component of the one item the status bar names, remade
  // with the label.
  rEventClient itemLinks;

  // The status bar's switches.
  QToolButton* worldLocal = nullptr;
  QToolButton* gridTrans = nullptr;
  QToolButton* gridRot = nullptr;
  rValueEdit* gridTransValue = nullptr;
  rValueEdit* gridRotValue = nullptr;
  QToolButton* positionVisibility = nullptr;
  QMenu* popFrames = nullptr;
  QAction* frameItems[6] = {};

  // The top panels and the left side (unitmaindock.cpp).
  std::unique_ptr<rTopPanelWatch> topWatch;

  rAppContext* defaultContext = nullptr;
  std::map<QWidget*, QPointer<rAppContext>> contexts;
  QPointer<rAppContext> current;
  QPointer<QWidget> pendingForm;
  // The first switch (to the default context) waits for the 3D view's
  // context: a tab that comes to the front before it is the window's own
  // arrangement, not a change of page.
  bool firstSwitchDue = false;
  // While the start brings the first tab panel to the front: that tab is
  // in front from the start, not brought there by the user.
  bool startTabDue = false;
};
