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
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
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

// The splitter beside the right side: the strip between the view and the
// dock windows at the right, through which their width is dragged. The
// strip itself is the main window's; this control stands for it, and while
// it is disabled the strip takes no drag (and shows no resize cursor).
class rDockSplitter : public QWidget {
public:
  explicit rDockSplitter(QMainWindow* window) : QWidget(window), window_(window) {
    setObjectName("SplitterRight");
    setFixedSize(0, 0);
    hide();
    window->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != static_cast<QObject*>(window_) || isEnabled()) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        return OnStrip(static_cast<QMouseEvent*>(event)->position().toPoint());
      case QEvent::MouseMove: {
        // A move without a button is a hover; a drag begun elsewhere goes on.
        auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() != Qt::NoButton || !OnStrip(move->position().toPoint())) return false;
        window_->unsetCursor();
        return true;
      }
      case QEvent::HoverEnter:
      case QEvent::HoverMove:
        if (!OnStrip(static_cast<QHoverEvent*>(event)->position().toPoint())) return false;
        window_->unsetCursor();
        return true;
      default:
        return false;
    }
  }

private:
  // Whether the window's point lies between the view and the dock windows
  // docked at the right.
  bool OnStrip(const QPoint& at) const {
    QWidget* centre = window_->centralWidget();
    if (!centre) return false;
    int right = -1;
    for (QDockWidget* dock : window_->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
      if (dock->isVisible() && !dock->isFloating() && window_->dockWidgetArea(dock) == Qt::RightDockWidgetArea)
        right = right < 0 ? dock->x() : std::min(right, dock->x());
    const QRect view = centre->geometry();
    return right > view.right() && at.x() > view.right() && at.x() < right && at.y() >= view.top() &&
           at.y() <= view.bottom();
  }

  QMainWindow* window_;  // the parent
};

// Draws the tabs of the tabbed dock windows: the style draws each tab's
// frame, the caption is drawn here on one line, centred, with no mnemonic
// taken from an "&" in it; the tab in front is filled with the window's
// brush and its caption sits a little higher.
class rDockTabPainter : public QObject {
public:
  explicit rDockTabPainter(TFormMain* window) : QObject(window) {
    window->installEventFilter(this);
    for (QTabBar* bar : window->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) Take(bar);
  }

  // The caption's rectangle of the tab in front is raised this far.
  static constexpr int kActiveRaise = 3;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished) {
      // The window makes a tab bar when it first tabs dock windows together;
      // it is whole when it is polished, before it first paints.
      if (auto* bar = qobject_cast<QTabBar*>(static_cast<QChildEvent*>(event)->child())) Take(bar);
      return false;
    }
    if (event->type() == QEvent::Paint)
      if (auto* bar = qobject_cast<QTabBar*>(watched)) {
        Paint(bar);
        return true;
      }
    return false;
  }

private:
  void Take(QTabBar* bar) {
    bar->removeEventFilter(this);
    bar->installEventFilter(this);
  }

  static void Paint(QTabBar* bar) {
    QStylePainter painter(bar);
    const int count = bar->count();
    if (bar->drawBase() && count > 0) {
      QStyleOptionTabBarBase base;
      base.initFrom(bar);
      base.shape = bar->shape();
      base.documentMode = bar->documentMode();
      const int overlap = bar->style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, bar);
      base.rect = bar->rect();
      if (base.shape == QTabBar::RoundedSouth || base.shape == QTabBar::TriangularSouth)
        base.rect.setHeight(overlap);
      else
        base.rect.setTop(base.rect.bottom() - overlap + 1);
      for (int i = 0; i < count; ++i) base.tabBarRect |= bar->tabRect(i);
      base.selectedTabRect = bar->tabRect(bar->currentIndex());
      painter.drawPrimitive(QStyle::PE_FrameTabBarBase, base);
    }
    for (int i = 0; i < count; ++i) {
      QStyleOptionTab tab;
      tab.initFrom(bar);
      tab.shape = bar->shape();
      tab.rect = bar->tabRect(i);
      tab.documentMode = bar->documentMode();
      const bool active = i == bar->currentIndex();
      if (active) tab.state |= QStyle::State_Selected;
      tab.position = count == 1 ? QStyleOptionTab::OnlyOneTab
                     : i == 0   ? QStyleOptionTab::Beginning
                     : i == count - 1 ? QStyleOptionTab::End
                                      : QStyleOptionTab::Middle;
      painter.drawControl(QStyle::CE_TabBarTabShape, tab);
      QRect text = tab.rect;
      if (active) {
        // Inside the tab's frame, as the window's own background.
        painter.fillRect(tab.rect.adjusted(1, 1, -1, -1), bar->palette().brush(QPalette::Window));
        text.setTop(text.top() - kActiveRaise);
      }
      painter.setPen(bar->palette().color(bar->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                          QPalette::WindowText));
      painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, bar->tabText(i));
    }
  }
};

void TFormMain::WatchTopPanels() {
  periph_->topWatch = std::make_unique<rTopPanelWatch>(this);
  periph_->topWatch->FitTopPanels();
  new rDockSplitter(this);
  new rDockTabPainter(this);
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
    if (!visible || (periph_ && (periph_->firstSwitchDue || periph_->startTabDue))) return;
    QTimer::singleShot(0, dock, [this, dock] {
      if (periph_ && (periph_->firstSwitchDue || periph_->startTabDue)) return;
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
  // to the front once the window is on screen. That is where the start puts
  // it, not a tab the user brings to the front: it switches no context.
  if (!first) return;
  if (periph_) periph_->startTabDue = true;
  QTimer::singleShot(0, first, [this, first] {
    first->raise();
    // After the looks at the window in front that the raise queued.
    QTimer::singleShot(0, this, [this] {
      if (periph_) periph_->startTabDue = false;
    });
  });
}

// Here, where the top panels' watch is a complete type.
rMainPeriphery::rMainPeriphery() = default;
rMainPeriphery::~rMainPeriphery() = default;
