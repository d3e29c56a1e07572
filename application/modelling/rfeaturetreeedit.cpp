#include "modelling/rfeaturetreeframe.h"

// The user's actions on the feature tree: a click selects, a right click
// opens the selection's command menu, F2 or a slow second click renames in
// place, a double click opens the properties dialog, and a drag re-parents.

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QString>
#include <QTimer>
#include <QTreeWidget>
#include <QVariant>

#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "rt/rtcommand.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "service/rgeoselection.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

Q_DECLARE_METATYPE(rCommand*)

// The tree view: hands drags within the tree to the frame's checks, and
// renames in place on F2 or on a slow second click of the left button. A
// second click waits out the double-click time before the rename starts,
// so a double click (which opens the properties dialog) and a right click
// start none.
class TFrameFeature::TreeView : public QTreeWidget {
public:
  TreeView(TFrameFeature* frame) : QTreeWidget(frame), frame_(frame) {
    rename_.setSingleShot(true);
    connect(&rename_, &QTimer::timeout, this, [this] {
      if (renameIndex_.isValid() && renameIndex_ == currentIndex()) QTreeWidget::edit(renameIndex_);
    });
  }
  // Whether a rename by a slow click is waiting to start.
  bool RenamePending() const { return rename_.isActive(); }

protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    if (trigger != SelectedClicked) return QTreeWidget::edit(index, trigger, event);
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    // Only a second click: on the item that was selected before the press.
    if (!mouse || mouse->button() != Qt::LeftButton || !(editTriggers() & SelectedClicked) || index != pressedSelected_)
      return false;
    renameIndex_ = index;
    rename_.start(QApplication::doubleClickInterval());
    return false;
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Any press ends a waiting rename.
    rename_.stop();
    const QModelIndex at = indexAt(event->position().toPoint());
    pressedSelected_ = at.isValid() && selectionModel()->isSelected(at) ? QPersistentModelIndex(at) : QPersistentModelIndex();
    QTreeWidget::mousePressEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    rename_.stop();
    QTreeWidget::mouseDoubleClickEvent(event);
  }

  // The drag carries the items' data only: the items themselves change
  // when the model signals, never because a drop elsewhere took them.
  void startDrag(Qt::DropActions) override {
    QTreeWidgetItem* item = currentItem();
    if (!item || !item->parent()) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData({item}));
    drag->setPixmap(item->icon(0).pixmap(16, 16));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->source() != this) {
      event->ignore();
      return;
    }
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (frame_->CanDrop(currentItem(), target))
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dropEvent(QDropEvent* event) override {
    if (event->source() != this) {
      event->ignore();
      return;
    }
    // The frame moves the feature; the tree follows the model's signal.
    frame_->DropOn(itemAt(event->position().toPoint()));
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
  }

private:
  TFrameFeature* frame_;
  QTimer rename_;
  QPersistentModelIndex renameIndex_;
  QPersistentModelIndex pressedSelected_;
};

// The shown root feature; the tree is emptied when it dies, so no item

QTreeWidget* TFrameFeature::NewTreeView() { return new TreeView(this); }

void TFrameFeature::FeatureViewClick() {
  rFeatureNode* feature = FeatureOf(FeatureView->currentItem());
  if (!feature || !commandManager_) return;
  clicking_ = true;
  current_ = feature;
  rCommandManager& manager = commandManager_->GetManager();
  if (rSelectionController* controller = manager.GetSelectionController())
    controller->SetCurrentFocusGroup("FeatureSelection");
  rSimNode* node = node_.Get();
  rRootFeature* root = feature->GetRootFeature();
  if (node && root) {
    if (rSimResource* component = node->GetResource()) {
      root->TraverseSetVariableSpace(component->GetVariableSpace());
      root->SetGeometry(node->GetGeometry() ? node->GetGeometry()->AllocContainer() : nullptr);
    }
  }
  if (sel_->features) {
    sel_->features->ClearAndAddFeature(feature);
    sel_->features->UpdateCommands();
  }
  // A command that gives way to others goes with the gesture in progress
  // (the manager starts afresh); any other running command is aborted.
  rCommand* running = manager.GetConcreteCommand(false);
  if (running && running->SupportsOverrideActivation())
    manager.Reset();
  else
    manager.Abort(false);
  commandManager_->Callback();
  commandManager_->RenderScene();
  clicking_ = false;
}

bool TFrameFeature::FillContextMenu(const QPoint& pos) {
  QTreeWidgetItem* item = FeatureView->itemAt(pos);
  if (!item) return false;
  for (QAction* action : CommandActions()) {
    PopupMenuFeature->removeAction(action);
    action->deleteLater();
  }
  // A right click selects the item as a click does.
  if (FeatureView->currentItem() != item) {
    FeatureView->setCurrentItem(item);
    FeatureViewClick();
  }
  if (!item->parent() || !sel_->features || !commandManager_) return false;
  PopupMenuFeature->setToolTipsVisible(true);
  if (rSelectionController* controller = commandManager_->GetManager().GetSelectionController())
    controller->SetCurrentFocusGroup("FeatureSelection");
  sel_->features->UpdateCommands();
  for (int i = 0; i < sel_->features->GetCommandCount(); ++i) {
    const rSelection::CmdEntry& entry = *sel_->features->GetEntry(i);
    QAction* action = nullptr;
    if (entry.name == "-") {
      action = new QAction(PopupMenuFeature);
      action->setSeparator(true);
    } else {
      action = new QAction(QString::fromUtf8(rxlt(entry.name.c_str())), PopupMenuFeature);
      action->setEnabled(entry.command && entry.command->IsEnabled());
      // A greyed entry says why, on hover and in the status bar.
      const QString why = action->isEnabled() ? QString() : DisabledReason(entry.name);
      action->setToolTip(why);
      action->setStatusTip(why);
      action->setData(QVariant::fromValue(entry.command));
      connect(action, &QAction::triggered, this, [this, action] { RunAction(action); });
    }
    PopupMenuFeature->insertAction(miCommandEnd, action);
  }
  return true;
}

QString TFrameFeature::DisabledReason(const rString& entry) const {
  rFeatureSelection* features = sel_->features;
  const int count = features ? features->Count() : 0;
  rFeatureNode* one = count == 1 ? features->GetFeature(0) : nullptr;
  const char* why = nullptr;
  if (entry == "Slice Feature") {
    if (count != 1)
      why = "Slice Feature needs one selected feature";
    else if (one)
      why = "Slice Feature cuts geometry features only: collapse '%1' into geometry first";
  } else if (entry == "Collapse Feature") {
    if (count != 1)
      why = "Collapse Feature needs one selected feature";
    else if (one && !one->GetParent())
      why = "The root feature cannot be collapsed";
  }
  if (!why) return QString();
  return QString::fromUtf8(rxlt(why, one ? one->GetName().c_str() : ""));
}

QList<QAction*> TFrameFeature::CommandActions() const {
  QList<QAction*> out;
  bool inside = false;
  for (QAction* action : PopupMenuFeature->actions()) {
    if (action == miCommandBegin) {
      inside = true;
    } else if (action == miCommandEnd) {
      break;
    } else if (inside) {
      out.append(action);
    }
  }
  return out;
}

rCommand* TFrameFeature::CommandOf(const QAction* action) const {
  if (!action || !sel_->features) return nullptr;
  rCommand* command = action->data().value<rCommand*>();
  // Compared, never followed, until the selection vouches for it.
  return command && sel_->features->FindEntry(command) ? command : nullptr;
}

void TFrameFeature::RunAction(QAction* action) {
  rCommand* command = CommandOf(action);
  if (!command || !command->IsEnabled() || !commandManager_) return;
  commandManager_->GetManager().Execute(command, 0, nullptr);
  commandManager_->ExecuteCallback();
}

void TFrameFeature::FeatureViewDblClick() { ShowProperties(); }

void TFrameFeature::NameConflict(const rString& wanted) {
  dIzuzDialog::GetGlobal()->Message(rxlt("Feature name '%1' exists already", wanted.c_str()),
                                    rxlt("Feature Name Conflict"), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
}

bool TFrameFeature::ApplyName(rFeatureNode* feature, const rString& wanted) {
  const rString old = feature->GetName();
  feature->SetName(wanted);
  if (commandManager_)
    commandManager_->GetManager().Execute("simCheckFeatureName", 0, new rTEventParam1<rFeatureNode*>(feature));
  if (feature->GetName() == wanted) return true;
  NameConflict(wanted);
  feature->SetName(old);
  return false;
}

void TFrameFeature::FeatureViewEdited(QTreeWidgetItem* item, const QString& text) {
  rFeatureNode* feature = FeatureOf(item);
  if (!feature) return;
  const rString wanted(text.toUtf8().constData());
  if (wanted == feature->GetName()) return;
  const bool taken = !ApplyName(feature, wanted);
  filling_ = true;
  item->setText(0, QString::fromUtf8(feature->GetName().c_str()));
  filling_ = false;
  if (!taken) Raise(OnModified);
}

bool TFrameFeature::CanDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target) const {
  rFeatureNode* moved = FeatureOf(dragged);
  rFeatureNode* onto = FeatureOf(target);
  return moved && onto && moved != onto && !moved->IsAncestorOf(onto);
}

bool TFrameFeature::DropOn(QTreeWidgetItem* target) {
  QTreeWidgetItem* dragged = FeatureView->currentItem();
  rFeatureNode* moved = FeatureOf(dragged);
  rFeatureNode* onto = FeatureOf(target);
  if (!CanDrop(dragged, target)) return false;
  rFeatureNode* oldParent = moved->GetParent();
  if (!moved->Reparent(onto)) return false;
  bool above = false;
  for (rFeatureNode* p = onto->GetParent(); p && !above; p = p->GetParent()) above = p == oldParent;
  if (oldParent && !above) oldParent->LocalUpdate(nullptr);
  moved->LocalUpdate(nullptr);
  if (commandManager_) {
    commandManager_->GetManager().SetWorldModified();
    commandManager_->RenderScene();
  }
  return true;
}
