/*
 * Mirrors the controller's selection groups in a drop-down list and turns a user's choice into a
 * call of SetFocus. The items show descriptions while names_ holds the registered names at the
 * same positions, so an insertion or removal has to touch both. Change looks the name up by the
 * current index.
 */
#include "commandwidgets/rselectioncombobox.h"

#include "foundation/rassert.h"
#include "commands/rcommander.h"
#include "service/rcommandmanager.h"
#include "service/rselectioncontroller.h"

rSelectionComboBox::rSelectionComboBox(QWidget* owner) : QComboBox(owner) {
  setEditable(false);
  // activated comes from the user only; a choice made by the code (the first
  // entry of a filled list) changes no focus.
  connect(this, &QComboBox::activated, this, [this](int) { Change(); });
}

rSelectionComboBox::~rSelectionComboBox() = default;

void rSelectionComboBox::SetCommandManager(rCommander* commander) {
  if (commander == commander_) return;
  controllerLinks_.DisconnectAll();
  commander_ = commander;
  clear();
  names_.clear();
  if (!commander) return;
  rSelectionController* c = commander->GetManager().GetSelectionController();
  for (int i = 0; i < c->GetGroupCount(); ++i) {
    rSelectionGroup* g = c->GetGroupAt(i);
    // A null group is left out of both lists, which keeps their positions equal.
    if (!g) continue;
    addItem(QString::fromUtf8(g->GetDescription().c_str()));
    names_.append(QString::fromUtf8(g->GetName().c_str()));
  }
  if (count() > 0 && currentIndex() < 0) setCurrentIndex(0);
  Connect(c->GetGroupEvent(), this, &rSelectionComboBox::OnGroupRegistered, &controllerLinks_);
}

void rSelectionComboBox::OnGroupRegistered(const char* name, rSelectionGroup* group, bool registered) {
  const QString key = QString::fromUtf8(name ? name : "");
  if (registered) {
    names_.append(key);
    addItem(QString::fromUtf8(group ? group->GetDescription().c_str() : name));
    if (currentIndex() < 0) setCurrentIndex(0);
    return;
  }
  // The position found here serves both removals; a name that is not listed is ignored.
  const int at = int(names_.indexOf(key));
  if (at < 0) return;
  removeItem(at);
  names_.removeAt(at);
}

void rSelectionComboBox::Change() {
  if (!commander_) return;
  const int at = currentIndex();
  if (at < 0 || at >= names_.size()) return;
  rSelectionController* c = commander_->GetManager().GetSelectionController();
  if (!rASSERT(c)) return;
  // With entry 2 chosen, names_[2] goes to the controller rather than the text shown, since a
  // description may differ from the name.
  c->SetFocus(names_[at].toUtf8().constData());
}

rCommander* rSelectionComboBox::GetCommandManager() const { return commander_; }
