#pragma once
// The selection tool bar: one check button per selection class of every
// group of the selection controller's current context, groups apart by an
// 8-pixel separator. A button is down while its class is selected in the
// focus group; clicking a button of another group gives that group the
// focus, clicking one of the focus group selects or deselects its class.
// The bar rebuilds at every context change and follows the controller's
// focus and the groups' enabled events.
//
// Each class button carries its group's name and its index in the group
// (properties "selGroup" and "selIndex"); separators carry neither. A button
// of a disabled group is disabled and marked indeterminate (property
// "indeterminate"). Hints are the classes' alias names (the class name when
// the pool does not know the class); images come from the image map SelNames
// ("PointSelection=12": the index into the bar's image lists; a class missing
// from the map gets no image).
//
// GUI thread only. The bar does not own the commander.
#include <QPointer>
#include <QStringList>
#include <QToolBar>

#include "foundation/rstring.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "rt/rtcmdevent.h"
#include "service/rselectioncontroller.h"

class QToolButton;
class rCommander;

class rSelectionToolBar : public QToolBar {
  Q_OBJECT
public:
  explicit rSelectionToolBar(QWidget* owner = nullptr);
  ~rSelectionToolBar() override;

  rCommander* GetCommandManager() const;
  // When different: rebuilds for the new commander, links to its selection
  // controller's focus, context and group events, and gives the focus to the
  // controller's first registered group.
  void SetCommandManager(rCommander* commander);
  const QStringList& GetSelNames() const { return selNames_; }
  void SetSelNames(const QStringList& lines) { selNames_ = lines; }
  // The image lists the map's indices point into: normal, hot and disabled.
  void SetImages(const rImageList& normal, const rImageList& hot, const rImageList& disabled);

  void Rebuild();
  // The class buttons, in bar order.
  QList<QToolButton*> ClassButtons() const;

  void OnContextEvent(rSelectionController* controller);
  void OnFocusEvent(rSelectionGroup* group, rSelectionController::FocusAction action, int index);
  void OnGroupEvent(const char* name, rSelectionGroup* group, bool registered);
  void OnEnabledEvent(rSelectionGroup* group, bool enabled);
  void OnToolButtonClick(QToolButton* button);

private:
  rSelectionController* Controller() const;
  int ImageIndex(const rString& className) const;
  QIcon Icon(int index) const;
  void ApplyState(QToolButton* button, int state);

  QPointer<rCommander> commander_;
  bool updating_ = false;
  rEventClient controllerLinks_;
  rEventClient groupLinks_;
  QStringList selNames_;
  rImageList images_, hotImages_, disabledImages_;
  QList<QAction*> made_;
};
