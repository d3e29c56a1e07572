/*
 * Keeps an ordered list of selection group names, plus an index and flags that remember the focus.
 * SaveState reads the focus from a controller into those members, and Restore plays them back:
 * groups first, then the focus group, then its states. The order matters because each step builds
 * on the one before.
 */
#include "mainwindow/rappcontext.h"

#include <QMainWindow>
#include <QWidget>
#include <algorithm>

#include "mainwindow/rformcomponents.h"
#include "toolwindows/rformregistry.h"
#include "service/rselectioncontroller.h"

rAppContext::rAppContext(QObject* owner) : QObject(owner) {}

rAppContext::~rAppContext() = default;

void rAppContext::AddSelGroup(const rString& name, int i) {
  // With three groups, i = 1 inserts before the second, while 3 or -1 appends.
  if (i < 0 || i >= int(groups_.size()))
    groups_.push_back(name);
  else
    groups_.insert(groups_.begin() + i, name);
}

void rAppContext::RemoveSelGroup(int i) {
  if (i >= 0 && i < int(groups_.size())) groups_.erase(groups_.begin() + i);
}

QWidget* rAppContext::GetFormA() const {
  // Tool windows docked into the main window are no top-level windows any
  // more; they are still the windows the registry created by name.
  for (auto* w = qobject_cast<QWidget*>(parent()); w; w = w->parentWidget()) {
    if (IsForm(w) || qobject_cast<QMainWindow*>(w)) return w;
    const QString name = w->objectName();
    // The registry must return this very widget; a matching name alone does not make a child the
    // form.
    if (!name.isEmpty() && GetFormByName(rString(name.toStdString())) == w) return w;
  }
  return nullptr;
}

void rAppContext::ClearState() {
  currentGroup_ = 0;
  states_.clear();
}

void rAppContext::SaveState(rSelectionController* controller) {
  // Index 0 also stands when the focus group is missing from groups_.
  currentGroup_ = 0;
  if (!controller) return;
  if (rSelectionGroup* focus = controller->GetCurrentFocusGroup()) {
    auto it = std::find(groups_.begin(), groups_.end(), focus->GetName());
    if (it != groups_.end()) currentGroup_ = int(it - groups_.begin());
  }
  states_.clear();
  for (int i = 0; i < controller->CurrentFocusCount(); ++i)
    states_.push_back(controller->GetCurrentFocusState(i) == rSelectionController::Selected);
}

void rAppContext::Restore(rSelectionController* controller) {
  if (!controller) return;
  {
    // The inner scope ends the session before the focus is set.
    rSelectionController::ContextSession session(controller);
    for (const rString& name : groups_) session.AddGroup(name.c_str());
  }
  // SetCurrentGroup stores any index and groups may have been removed, so the range is checked
  // here.
  if (currentGroup_ >= 0 && currentGroup_ < int(groups_.size()))
    controller->SetCurrentFocusGroup(groups_[std::size_t(currentGroup_)].c_str());
  // Stops at the shorter side: four saved states and two classes restore the first two.
  for (int i = 0; i < int(states_.size()) && i < controller->CurrentFocusCount(); ++i)
    controller->SetCurrentFocusState(i, states_[std::size_t(i)] ? rSelectionController::Selected
                                                                 : rSelectionController::NotSelected);
}
