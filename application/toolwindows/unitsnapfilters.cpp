/*
 * Builds a tool window of nine checkable buttons and ties the visible ones to the snap flags of
 * the application data. The flags are the lasting state: a click writes the button's new check
 * mark to its flag, and showing the window reads the flags back, so a change made elsewhere while
 * it is open appears at the next show. Button numbers start at 1, while flags, kButtons and
 * buttons_ are indexed from 0. If the main window or the application data is missing, appData_
 * stays null and neither direction does anything.
 */
#include "toolwindows/unitsnapfilters.h"

#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/rassert.h"
#include "commands/rcommander.h"
#include "toolwindows/rformregistry.h"
#include "service/rapplicationdata.h"
#include "service/rselection.h"
#include "mainwindow/unitmain.h"

ZS_REGISTER_FORM("FormSnapFilters", TFormSnapFilters)

namespace {

struct ButtonInfo {
  const char* hint;
  bool active;
};
// The order is binding: entry i becomes ToolButton i+1 with image i+1 and, if active, flag i. The
// entry at index 2, for face centres, is thus ToolButton3, image 3 and flag 2.
const ButtonInfo kButtons[9] = {
    {"Snap on Points", true}, {"Snap on Faces", true}, {"Snap on Face Centers", true},
    {"Snap on Coordinate Systems", true}, {"Edge", false}, {"Edge Midpoint", false},
    {"Line", false}, {"Curve", false}, {"Object Origin", false},
};

// Image 1 points, 2 faces, 3 face centres, 4 coordinate systems; the others
// a plain mark.
QIcon SnapImage(int image) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(30, 60, 130);
  p.setPen(QPen(ink, 1.5));
  switch (image) {
    case 1:
      p.setBrush(ink);
      p.drawEllipse(QPointF(10, 10), 3, 3);
      break;
    case 2:
      p.setBrush(QColor(ink.red(), ink.green(), ink.blue(), 90));
      p.drawPolygon(QPolygonF({{3, 14}, {9, 5}, {17, 7}, {12, 16}}));
      break;
    case 3:
      p.setBrush(QColor(ink.red(), ink.green(), ink.blue(), 60));
      p.drawRect(QRectF(4, 4, 12, 12));
      p.setBrush(ink);
      p.drawEllipse(QPointF(10, 10), 2, 2);
      break;
    case 4:
      p.setPen(QPen(Qt::red, 1.6));
      p.drawLine(5, 15, 16, 15);
      p.setPen(QPen(QColor(0, 150, 0), 1.6));
      p.drawLine(5, 15, 5, 4);
      p.setPen(QPen(Qt::blue, 1.6));
      p.drawLine(5, 15, 12, 9);
      break;
    default:
      p.drawRect(QRectF(6, 6, 8, 8));
      break;
  }
  p.end();
  return QIcon(pixmap);
}

}  // namespace

TFormSnapFilters::TFormSnapFilters(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("FormSnapFilters");
  setWindowTitle("Snap Filters");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSizeConstraint(QLayout::SetFixedSize);
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBar1");
  toolBar_->setIconSize(QSize(20, 20));
  column->addWidget(toolBar_);
  for (int i = 0; i < 9; ++i) {
    auto* b = new QToolButton(toolBar_);
    b->setObjectName(QString("ToolButton%1").arg(i + 1));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolTip(kButtons[i].hint);
    b->setIcon(SnapImage(i + 1));
    b->setProperty("imageIndex", i + 1);
    // A widget in a QToolBar is shown or hidden through the action that addWidget returns, not
    // through its own setVisible.
    QAction* slot = toolBar_->addWidget(b);
    if (!kButtons[i].active) {
      b->setEnabled(false);
      slot->setVisible(false);
    } else {
      // clicked comes from the user only; the setChecked calls in FormShow do not raise it, so
      // reading the flags back never writes them.
      connect(b, &QToolButton::clicked, this, [this, i] { ButtonClick(i + 1); });
    }
    buttons_[i] = b;
  }

  mainWindow_ = FindMainWindow(owner);
  if (!rASSERT(mainWindow_)) return;
  rCommander* commander = mainWindow_->GetCommandManager();
  rSelectionPool* pool = commander ? commander->GetManager().GetSelectionPool() : nullptr;
  appData_ = pool ? dynamic_cast<rApplicationData*>(pool->GetSelectionClass(rApplicationData::ClassID)) : nullptr;
  rASSERT(appData_);
}

TFormSnapFilters::~TFormSnapFilters() = default;

QToolButton* TFormSnapFilters::Button(int number) const {
  return number >= 1 && number <= 9 ? buttons_[number - 1] : nullptr;
}

void TFormSnapFilters::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
  if (mainWindow_) {
    // The size has to be settled first, as rect() is used to find the centre. The window is
    // centred again at each show, even if the user had moved it.
    adjustSize();
    move(mainWindow_->geometry().center() - rect().center());
  }
}

void TFormSnapFilters::FormShow() {
  if (!appData_) return;
  for (int i = 0; i < rApplicationData::SnapFlagCount; ++i) buttons_[i]->setChecked(appData_->GetSnapFlag(i));
}

void TFormSnapFilters::ButtonClick(int number) {
  // The limit is the number of flags and not 9, so a button without a flag cannot write one.
  if (!appData_ || number < 1 || number > rApplicationData::SnapFlagCount) return;
  // Qt flips the check mark before it sends clicked, so isChecked() is already the new state.
  appData_->SetSnapFlag(number - 1, buttons_[number - 1]->isChecked());
}
