#include "mainwindow/rhiddenelementloader.h"

#include <QAction>
#include <QWidget>
#include <algorithm>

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
    if (o == this || o->objectName().isEmpty() || !IsListed(prefix + Name(o))) continue;
    if (auto* w = qobject_cast<QWidget*>(o)) w->setVisible(false);
    else if (auto* a = qobject_cast<QAction*>(o)) a->setVisible(false);
  }
}
