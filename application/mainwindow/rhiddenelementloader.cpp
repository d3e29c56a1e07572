#include "mainwindow/rhiddenelementloader.h"

#include <QAction>
#include <QToolBar>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "commandwidgets/rcmdflyoutbutton.h"
#include "mainwindow/rformcomponents.h"
#include "startup/rparameterinfo.h"

namespace {

// The mark of a window or frame hidden as a whole.
const char* const kHiddenWhole = "zsHiddenElement";

rString Name(const QObject* o) { return rString(o->objectName().toUtf8().toStdString()); }

// A widget put on a tool bar (addWidget) is shown and hidden through the
// bar's action for it: the bar undoes setVisible on the widget itself.
void HideElement(QWidget* w) {
  if (auto* bar = qobject_cast<QToolBar*>(w->parentWidget()))
    for (QAction* a : bar->actions())
      if (bar->widgetForAction(a) == w) {
        a->setVisible(false);
        return;
      }
  w->setVisible(false);
}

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

bool rHiddenElementLoader::IsHiddenWhole(const QObject* owner) {
  return owner && owner->property(kHiddenWhole).toBool();
}

bool rHiddenElementLoader::IsListed(const rString& name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

void rHiddenElementLoader::Load() {
  QObject* owner = parent();
  if (!parameters_ || names_.empty() || !owner) return;
  if (auto* w = qobject_cast<QWidget*>(owner); w && IsListed(Name(w))) {
    w->setVisible(false);
    w->setProperty(kHiddenWhole, true);
    return;
  }
  rString prefix = Name(owner) + "_";
  for (QObject* o : OwnedComponents(owner)) {
    if (o == this || o->objectName().isEmpty()) continue;
    const rString name = prefix + Name(o);
    if (auto* flyOut = qobject_cast<rCmdFlyOutButton*>(o)) {
      if (IsListed(name)) {
        HideElement(flyOut);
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
    if (auto* w = qobject_cast<QWidget*>(o)) HideElement(w);
    else if (auto* a = qobject_cast<QAction*>(o)) a->setVisible(false);
  }
}
