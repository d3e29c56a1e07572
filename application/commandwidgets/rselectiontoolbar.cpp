/*
 * Shows the groups of the selection controller's context as check buttons and keeps them in step
 * with its events. Rebuild creates the buttons and tags them with group name and index;
 * OnFocusEvent and OnEnabledEvent find them again through those tags, not through stored pointers.
 * A click is passed on to the controller, and focus events set the buttons through ApplyState.
 * updating_ marks the stretches in which such code changes them, and OnToolButtonClick ignores
 * clicks during those.
 */
#include "commandwidgets/rselectiontoolbar.h"

#include <QToolButton>

#include "commands/rcommander.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"

namespace {
const char* const kGroup = "selGroup";
const char* const kIndex = "selIndex";
const char* const kIndeterminate = "indeterminate";

// The group property is what makes a tool button one of the class buttons. GroupOf and IndexOf
// need a non-null, tagged button, so this test comes first.
bool HasTag(const QToolButton* b) { return b && b->property(kGroup).isValid(); }
rString GroupOf(const QToolButton* b) { return rString(b->property(kGroup).toString().toStdString()); }
int IndexOf(const QToolButton* b) { return b->property(kIndex).toInt(); }
}  // namespace

rSelectionToolBar::rSelectionToolBar(QWidget* owner) : QToolBar(owner) {}

rSelectionToolBar::~rSelectionToolBar() = default;

rSelectionController* rSelectionToolBar::Controller() const {
  return commander_ ? commander_->GetManager().GetSelectionController() : nullptr;
}

void rSelectionToolBar::SetImages(const rImageList& normal, const rImageList& hot, const rImageList& disabled) {
  images_ = normal;
  hotImages_ = hot;
  disabledImages_ = disabled;
}

void rSelectionToolBar::SetCommandManager(rCommander* commander) {
  if (commander == commander_) return;
  controllerLinks_.DisconnectAll();
  commander_ = commander;
  Rebuild();
  rSelectionController* c = Controller();
  if (!c) return;
  Connect(c->GetFocusEvent(), this, &rSelectionToolBar::OnFocusEvent, &controllerLinks_);
  Connect(c->GetContextEvent(), this, &rSelectionToolBar::OnContextEvent, &controllerLinks_);
  Connect(c->GetGroupEvent(), this, &rSelectionToolBar::OnGroupEvent, &controllerLinks_);
  // The focus is set last, when the buttons exist and the focus link is in place, so that
  // OnFocusEvent can show the outcome.
  if (rSelectionGroup* first = c->GetGroupAt(0)) c->SetFocus(first);
}

// The first line whose name matches, without regard to case, decides. In "PointSelection=12" the
// '=' is at 14, so the name is the 14 characters before it and the result is 12. Blanks are
// trimmed from the value only, and a value that is no number gives -1.
int rSelectionToolBar::ImageIndex(const rString& className) const {
  const QString name = QString::fromUtf8(className.c_str());
  for (const QString& line : selNames_) {
    const int eq = int(line.indexOf('='));
    if (eq < 0 || line.left(eq).compare(name, Qt::CaseInsensitive) != 0) continue;
    bool ok = false;
    const int value = line.mid(eq + 1).trimmed().toInt(&ok);
    return ok ? value : -1;
  }
  return -1;
}

QIcon rSelectionToolBar::Icon(int index) const {
  QIcon icon;
  auto add = [&](const rImageList& list, QIcon::Mode mode) {
    // Each list is checked by itself: an index of -1 adds nothing, and a short hot or disabled
    // list only leaves out that mode.
    if (index >= 0 && index < list.size()) icon.addPixmap(list[index].pixmap(iconSize()), mode);
  };
  add(images_, QIcon::Normal);
  add(hotImages_, QIcon::Active);
  add(disabledImages_, QIcon::Disabled);
  return icon;
}

QList<QToolButton*> rSelectionToolBar::ClassButtons() const {
  QList<QToolButton*> out;
  for (QAction* a : actions())
    if (auto* b = qobject_cast<QToolButton*>(widgetForAction(a)); HasTag(b)) out.append(b);
  return out;
}

void rSelectionToolBar::Rebuild() {
  // A rebuild may come from a click of one of these buttons (a command that
  // changes the context): they go once control is back.
  for (QAction* a : made_) {
    // removeAction takes the button off the bar at once, so ClassButtons no longer finds it; the
    // deferred deletion of the action also deletes the widget it holds.
    removeAction(a);
    a->deleteLater();
  }
  made_.clear();
  groupLinks_.DisconnectAll();
  rSelectionController* c = Controller();
  if (!c) return;
  rSelectionPool* pool = commander_->GetManager().GetSelectionPool();
  rSelection* current = pool ? pool->GetCurrent() : nullptr;
  for (int g = 0; g < c->GetContextCount(); ++g) {
    rSelectionGroup* group = c->GetContextGroup(g);
    if (!group) continue;
    Connect(group->GetEnabledEvent(), this, &rSelectionToolBar::OnEnabledEvent, &groupLinks_);
    if (g > 0) {
      QAction* sep = addSeparator();
      if (QWidget* w = widgetForAction(sep)) w->setFixedWidth(8);
      made_.append(sep);
    }
    bool down = false;
    for (int i = 0; i < group->GetSelectionCount() && !down; ++i) {
      rSelection* s = pool ? pool->GetSelection(group->GetSelection(i).c_str()) : nullptr;
      // The whole group shares this flag: if the current class is the second of three, all three
      // buttons start down. Testing s keeps a class unknown to the pool from matching a null
      // current.
      down = s && s == current;
    }
    for (int i = 0; i < group->GetSelectionCount(); ++i) {
      const rString& name = group->GetSelection(i);
      auto* b = new QToolButton(this);
      b->setCheckable(true);
      b->setAutoRaise(true);
      b->setProperty(kGroup, QString::fromUtf8(group->GetName().c_str()));
      b->setProperty(kIndex, i);
      b->setObjectName(QString::fromUtf8(name.c_str()));
      rSelection* s = pool ? pool->GetSelection(name.c_str()) : nullptr;
      b->setToolTip(QString::fromUtf8((s ? s->GetAliasName() : name).c_str()));
      b->setChecked(down);
      b->setEnabled(group->IsEnabled());
      b->setProperty(kIndeterminate, !group->IsEnabled());
      const int image = ImageIndex(name);
      b->setProperty("imageIndex", image);
      b->setIcon(Icon(image));
      connect(b, &QToolButton::clicked, this, [this, b] { OnToolButtonClick(b); });
      made_.append(addWidget(b));
    }
  }
}

void rSelectionToolBar::OnContextEvent(rSelectionController*) { Rebuild(); }

// State 1 shows the button down, 2 up, and 3 up, disabled and indeterminate; other values leave it
// untouched.
void rSelectionToolBar::ApplyState(QToolButton* b, int state) {
  if (state < 1 || state > 3) return;
  b->setChecked(state == 1);
  b->setProperty(kIndeterminate, state == 3);
  b->setEnabled(state != 3);
}

void rSelectionToolBar::OnFocusEvent(rSelectionGroup* group, rSelectionController::FocusAction action, int index) {
  rSelectionController* c = Controller();
  updating_ = true;
  for (QToolButton* b : ClassButtons()) {
    const bool ofGroup = group && group->GetName() == GroupOf(b);
    // A group focus refreshes the whole bar, and a null group then raises every class button;
    // other actions concern only the button with that group and index.
    if (action == rSelectionController::FocusGroup) {
      if (!ofGroup)
        b->setChecked(false);
      else if (c)
        ApplyState(b, c->GetCurrentFocusState(IndexOf(b)));
    } else if (ofGroup && IndexOf(b) == index) {
      ApplyState(b, int(action));
    }
  }
  updating_ = false;
}

void rSelectionToolBar::OnGroupEvent(const char*, rSelectionGroup* group, bool registered) {
  rSelectionController* c = Controller();
  // A newly registered group takes the focus only when no group holds it.
  if (registered && c && !c->GetCurrentFocus()) c->SetFocus(group);
}

void rSelectionToolBar::OnEnabledEvent(rSelectionGroup* group, bool enabled) {
  for (QToolButton* b : ClassButtons()) {
    if (GroupOf(b) != group->GetName()) continue;
    b->setEnabled(enabled);
    b->setProperty(kIndeterminate, !enabled);
  }
}

void rSelectionToolBar::OnToolButtonClick(QToolButton* b) {
  if (updating_ || !HasTag(b)) return;
  rSelectionController* c = Controller();
  if (!c) return;
  const rString groupName = GroupOf(b);
  const int index = IndexOf(b);
  QPointer<QToolButton> guard(b);
  // A command that saved the focus for its run is picking into it already.
  if (c->GetStackDepth() != 1) {
    // The "Select" command comes from the group's first class, whichever of its buttons was
    // clicked.
    rSelectionGroup* group = c->GetGroup(groupName.c_str());
    rSelectionPool* pool = commander_->GetManager().GetSelectionPool();
    if (group && group->GetSelectionCount() > 0 && pool)
      if (rSelection* first = pool->GetSelection(group->GetSelection(0).c_str()))
        if (rCommand* select = first->GetCommand("Select")) commander_->GetManager().Execute(select, 0, nullptr);
  }
  // Running the command may have rebuilt the bar or ended the commander, so both pointers are
  // checked again.
  if (!commander_ || !guard) return;
  rSelectionGroup* focus = c->GetCurrentFocus();
  if (!focus || focus->GetName() != groupName) {
    c->SetCurrentFocusGroup(groupName.c_str());
  } else {
    // Qt toggles a checkable button before it emits clicked, so isChecked() is already the wanted
    // state: a button that was up asks for Selected.
    c->SetCurrentFocusState(index, b->isChecked() ? rSelectionController::Selected : rSelectionController::NotSelected);
    // The controller may refuse (a class the pool lacks): show what it has.
    if (guard && c->GetCurrentFocus() && c->GetCurrentFocus()->GetName() == groupName) {
      updating_ = true;
      ApplyState(b, c->GetCurrentFocusState(index));
      updating_ = false;
    }
  }
}

rCommander* rSelectionToolBar::GetCommandManager() const { return commander_; }
