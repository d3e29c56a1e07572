// Docking of the main window's tool windows: dock windows at the left and
// right sides, tabbed together, arranged by the window's creation at every
// start. A tool window once docked stays docked for the life of the
// main window: it cannot be torn off, floated or dragged elsewhere. The tool-bar panels at the top take
// tool bars only and close when their last one leaves.
#include <QByteArray>
#include <QChildEvent>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "mainwindow/rformcomponents.h"
#include "mainwindow/rhiddenelementloader.h"
#include "toolwindows/rformregistry.h"
#include "startup/rparameterinfo.h"
#include "mainwindow/unitmain.h"
#include "mainwindow/unitmainperiph.h"

namespace {
// The narrowest a docked side may become.
constexpr int kMinDockedWidth = 220;

void LimitDockWidth(QMainWindow* window, QDockWidget* dock) {
  dock->setMaximumWidth(dock->isFloating() ? QWIDGETSIZE_MAX : std::max(kMinDockedWidth, window->width() / 2));
}

// The selection bar's width while no tool window is docked at the left.
constexpr int kSelectionBarWidth = 185;

bool HasWidgetChild(const QWidget* panel) {
  return panel && !panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

}  // namespace

// Watches the top panels (a panel whose last tool bar left closes, and opens
// again when one docks) and the dock windows at the left (the selection bar
// above them takes their width).
class rTopPanelWatch : public QObject {
public:
  explicit rTopPanelWatch(TFormMain* window) : window_(window) {
    top_ = window->findChild<QWidget*>("PanelTop");
    top2_ = window->findChild<QWidget*>("PanelTop2");
    selection_ = window->findChild<QWidget*>("PanelSelectionBar");
    dyna_ = window->findChild<QWidget*>("PanelDynaBar");
    bar_ = window->findChild<QToolBar*>("ToolBarTop");
    for (QWidget* w : {top_, top2_, selection_, dyna_})
      if (w) w->installEventFilter(this);
  }

  // The left side's width goes to the selection bar above it.
  void FitSelectionBar() {
    if (!selection_) return;
    int width = 0;
    for (QDockWidget* dock : window_->findChildren<QDockWidget*>())
      if (!dock->isFloating() && dock->isVisible() && window_->dockWidgetArea(dock) == Qt::LeftDockWidgetArea)
        width = std::max(width, dock->width());
    selection_->setFixedWidth(width > 0 ? width : kSelectionBarWidth);
  }

  void FitTopPanels() {
    if (top_) top_->setMaximumHeight(HasWidgetChild(top_) ? QWIDGETSIZE_MAX : 0);
    if (top2_) top2_->setFixedHeight(HasWidgetChild(selection_) || HasWidgetChild(dyna_) ? 30 : 0);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::ChildRemoved || type == QEvent::ChildAdded) &&
        static_cast<QChildEvent*>(event)->child()->isWidgetType())
      // Children come and go in steps (a tool bar being built, a form moving
      // between panels): the panels are fitted once the step is over.
      QTimer::singleShot(0, this, [this] { FitTopPanels(); });
    else if (type == QEvent::Resize && qobject_cast<QDockWidget*>(watched))
      FitSelectionBar();
    else if ((type == QEvent::ShowToParent || type == QEvent::HideToParent) && (watched == top_ || watched == top2_))
      // With both panels hidden (View > Tool Bar) their strip goes too.
      if (bar_ && top_ && top2_) bar_->setVisible(!top_->isHidden() || !top2_->isHidden());
    return false;
  }

private:
  TFormMain* window_;
  QPointer<QWidget> top_, top2_, selection_, dyna_;
  QPointer<QToolBar> bar_;
};

void TFormMain::WatchTopPanels() {
  periph_->topWatch = std::make_unique<rTopPanelWatch>(this);
  periph_->topWatch->FitTopPanels();
}

QDockWidget* TFormMain::DockToolForm(QWidget* form, Qt::DockWidgetArea area) {
  if (!form) return nullptr;
  const QString name = form->objectName();
  auto* dock = findChild<QDockWidget*>("Dock" + name);
  if (dock && dock->widget() == form) return dock;
  // Only a window of its own docks at the sides (never a part of one), and
  // only at the sides: the top panels are for tool bars.
  if (!IsForm(form)) return nullptr;
  if (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea) area = Qt::LeftDockWidgetArea;
  dock = new QDockWidget(form->windowTitle().isEmpty() ? name : form->windowTitle(), this);
  dock->setObjectName("Dock" + name);
  // Docked for good: no floating and no dragging out.
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  // The form keeps its name (lookups by name still find it) and becomes the
  // dock window's content. A form the product hides (its hidden elements)
  // stays hidden, and its dock window with it.
  const bool productHidden = rHiddenElementLoader::IsHiddenWhole(form);
  form->setParent(dock, Qt::Widget);
  if (!productHidden) form->show();
  dock->setWidget(form);
  dock->setMinimumWidth(kMinDockedWidth);
  QDockWidget* neighbour = nullptr;
  for (QDockWidget* other : findChildren<QDockWidget*>())
    if (other != dock && !other->isFloating() && dockWidgetArea(other) == area) neighbour = other;
  addDockWidget(area, dock);
  if (neighbour) tabifyDockWidget(neighbour, dock);
  if (productHidden) dock->hide();
  // A docked side is kept between the narrowest useful width and half the
  // window as it is when the form is docked there (set again at the next
  // docking, not as the window is resized); a floating window is free.
  auto limit = [this, dock] { LimitDockWidth(this, dock); };
  limit();
  connect(dock, &QDockWidget::dockLocationChanged, this, limit);
  connect(dock, &QDockWidget::topLevelChanged, this, limit);
  if (periph_ && periph_->topWatch) {
    dock->installEventFilter(periph_->topWatch.get());
    connect(dock, &QDockWidget::dockLocationChanged, periph_->topWatch.get(), &rTopPanelWatch::FitSelectionBar);
    connect(dock, &QDockWidget::topLevelChanged, periph_->topWatch.get(), &rTopPanelWatch::FitSelectionBar);
  }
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
  QDockWidget* first = nullptr;
  for (int n = 1;; ++n) {
    const rString name = parameters_->GetTabPanelName(n);
    if (name.IsEmpty()) break;
    if (QWidget* form = GetFormByName(name))
      if (QDockWidget* dock = DockToolForm(form); dock && !first) first = dock;
  }
  // Tabbed windows show the one docked last; the product's first tab panel
  // is the one it means to show first. Raising a dock window brings its tab
  // to the front once the window is on screen.
  if (first) QTimer::singleShot(0, first, [first] { first->raise(); });
}

// Here, where the top panels' watch is a complete type.
rMainPeriphery::rMainPeriphery() = default;
rMainPeriphery::~rMainPeriphery() = default;
