// Docking of the main window's tool windows: dock windows at the left and
// right sides, tabbed together, movable to the other side or floating, with
// their places kept in the environment.
#include <QByteArray>
#include <QDockWidget>
#include <QTabWidget>
#include <QTimer>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "rformregistry.h"
#include "rparameterinfo.h"
#include "unitmain.h"
#include "unitmainperiph.h"

namespace {
const char* const kDockingKey = "Application.Docking";
// The narrowest a docked side may become.
constexpr int kMinDockedWidth = 220;
}  // namespace

QDockWidget* TFormMain::DockToolForm(QWidget* form, Qt::DockWidgetArea area) {
  if (!form) return nullptr;
  const QString name = form->objectName();
  auto* dock = findChild<QDockWidget*>("Dock" + name);
  if (dock && dock->widget() == form) return dock;
  dock = new QDockWidget(form->windowTitle().isEmpty() ? name : form->windowTitle(), this);
  dock->setObjectName("Dock" + name);
  dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  // The form keeps its name (lookups by name still find it) and becomes the
  // dock window's content.
  form->setParent(dock, Qt::Widget);
  form->show();
  dock->setWidget(form);
  dock->setMinimumWidth(kMinDockedWidth);
  QDockWidget* neighbour = nullptr;
  for (QDockWidget* other : findChildren<QDockWidget*>())
    if (other != dock && !other->isFloating() && dockWidgetArea(other) == area) neighbour = other;
  addDockWidget(area, dock);
  if (neighbour) tabifyDockWidget(neighbour, dock);
  // The dock window brought to the front decides the application context.
  // Switching tabs shows and hides windows on the way, so the window in
  // front is looked at once the switch is over.
  connect(dock, &QDockWidget::visibilityChanged, this, [this, dock](bool visible) {
    if (!visible) return;
    QTimer::singleShot(0, dock, [this, dock] {
      if (dock->widget() && !dock->visibleRegion().isEmpty()) ActivateFormContext(dock->widget());
    });
  });
  return dock;
}

void TFormMain::DockToolForms() {
  for (int n = 1;; ++n) {
    const rString name = parameters_->GetTabPanelName(n);
    if (name.IsEmpty()) break;
    if (QWidget* form = GetFormByName(name)) DockToolForm(form);
  }
  RestoreDocking();
}

void TFormMain::SaveDocking() {
  if (findChildren<QDockWidget*>().isEmpty()) return;
  const QByteArray state = saveState().toBase64();
  rEnvironment::SetValue<rStoreString>(rEnvironment::GetGlobal(), kDockingKey, rStoreString(state.constData()), 1);
}

bool TFormMain::RestoreDocking() {
  rEnvironment* env = rEnvironment::GetGlobal();
  if (!env->IsSet(kDockingKey)) return false;
  const rString text = rEnvironment::GetValue<rStoreString>(env, kDockingKey);
  // A damaged value is ignored: the windows stay where creation put them.
  return restoreState(QByteArray::fromBase64(QByteArray(text.c_str())));
}
