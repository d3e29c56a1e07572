#include "mainwindow/rhiddenelementloader.h"

#include <QAction>
#include <QWidget>
#include <algorithm>

#include "commandwidgets/rcmdflyoutbutton.h"
#include "mainwindow/rformcomponents.h"
#include "startup/rparameterinfo.h"

namespace {

rString Name(const QObject* o) { return rString(o->objectName().toUtf8().toStdString()); }

}  // namespace

rHiddenElementLoader::rHiddenElementLoader(QObject* owner) : QObject(owner) {}

rHiddenElementLoader::~rHiddenElementLoader() = default;

void rHiddenElementLoader::SetParameterInfo(rParameterInfo* parameters) {
  parameters_ = parameters;
  names_.clear();
  if (!parameters) return;
  for (int n = 1;; ++n) {
    rString name = parameters->GetHiddenElement(n);
    if (name.IsEmpty()) break;
    names_.push_back(name);
  }
}

bool rHiddenElementLoader::IsListed(const rString& name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

void rHiddenElementLoader::Load() {
  QObject* owner = parent();
  if (!parameters_ || names_.empty() || !owner) return;
  if (auto* w = qobject_cast<QWidget*>(owner); w && IsListed(Name(w))) {
    w->setVisible(false);
    return;
  }
  rString prefix = Name(owner) + "_";
  for (QObject* o : OwnedComponents(owner)) {
    if (o == this || o->objectName().isEmpty()) continue;
    const rString name = prefix + Name(o);
    if (auto* flyOut = qobject_cast<rCmdFlyOutButton*>(o)) {
      if (IsListed(name)) {
        flyOut->setVisible(false);
        continue;
      }
      // From the last entry down, so the numbers left to test still name
      // the entries of the design.
      QStringList commands = flyOut->GetCommands();
      QStringList captions = flyOut->GetCaptions();
      bool removed = false;
      for (qsizetype k = commands.size() - 1; k >= 0; --k) {
        if (!IsListed(name + "_" + rString(std::to_string(k)))) continue;
        commands.removeAt(k);
        if (k < captions.size()) captions.removeAt(k);
        removed = true;
      }
      if (removed) {
        flyOut->SetCommands(commands);
        flyOut->SetCaptions(captions);
        flyOut->Resolve();
      }
      continue;
    }
    if (!IsListed(name)) continue;
    if (auto* w = qobject_cast<QWidget*>(o)) w->setVisible(false);
    else if (auto* a = qobject_cast<QAction*>(o)) a->setVisible(false);
  }
}
