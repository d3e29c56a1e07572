/*
 * Builds the strip with the selection tool bar, draws its icons in code and places it in the main
 * window's dock. Class names and pictures are joined only by index: a number in DefaultSelNames is
 * a place in the list from SelectionImages, which is filled by DrawGlyph under the same number.
 * The constructor first sets up the widgets with their names and images, and only then looks for
 * the main window, which supplies the command manager, the dock panel and the colour. Without a
 * main window it stops there, and the bar stays an undocked child of its owner.
 */
#include "toolwindows/unitselectionbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "mainwindow/rpanelcolour.h"
#include "foundation/rassert.h"
#include "toolwindows/rformregistry.h"
#include "startup/rparameterinfo.h"
#include "commandwidgets/rselectiontoolbar.h"
#include "mainwindow/unitmain.h"

ZS_REGISTER_FORM("FormSelectionBar", TFormSelectionBar)

namespace {

// The orientation is that of the stripe, while the colour changes across it: Horizontal gives 64
// by 30 pixels shaded from top to bottom, Vertical gives 6 by 30 shaded from left to right.
QPixmap Stripe(const QColor& from, const QColor& to, Qt::Orientation orientation) {
  QPixmap p(orientation == Qt::Horizontal ? 64 : 6, 30);
  QPainter painter(&p);
  QLinearGradient g(0, 0, orientation == Qt::Horizontal ? 0 : p.width(), orientation == Qt::Horizontal ? p.height() : 0);
  g.setColorAt(0, from);
  g.setColorAt(1, to);
  painter.fillRect(p.rect(), g);
  return p;
}

// One glyph per kind of selectable thing, drawn in the given ink.
void DrawGlyph(QPainter& p, int index, const QColor& ink) {
  // The coordinates in the cases are made for the 20 by 20 pixmap of SelectionImages; another icon
  // size needs a scaled painter.
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(ink, 1.6);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The ink at an alpha of 90 out of 255, about a third, so that outlines and inner lines stay
  // visible on the filled area.
  const QColor fill = QColor(ink.red(), ink.green(), ink.blue(), 90);
  switch (index) {
    case 0: {  // components: a box
      p.setBrush(fill);
      // The six corners are the outline of the box; the three lines below meet at (10, 11), its
      // front corner, and make it look solid.
      p.drawPolygon(QPolygonF({{4, 8}, {10, 5}, {16, 8}, {16, 15}, {10, 18}, {4, 15}}));
      p.drawLine(QPointF(4, 8), QPointF(10, 11));
      p.drawLine(QPointF(16, 8), QPointF(10, 11));
      p.drawLine(QPointF(10, 11), QPointF(10, 18));
      break;
    }
    case 2:  // positions: a cross hair
      p.drawEllipse(QPointF(10, 10), 5, 5);
      p.drawLine(10, 2, 10, 18);
      p.drawLine(2, 10, 18, 10);
      break;
    case 3:  // tools: a flange with a tip
      p.drawLine(4, 5, 16, 5);
      p.drawLine(10, 5, 10, 17);
      p.drawLine(7, 17, 13, 17);
      break;
    case 4:  // bases: a foot
      p.setBrush(fill);
      p.drawRect(QRectF(4, 13, 12, 4));
      p.drawLine(10, 13, 10, 4);
      break;
    case 5:  // nodes: a ring with its centre
      p.drawEllipse(QPointF(10, 10), 6, 6);
      p.setBrush(ink);
      p.drawEllipse(QPointF(10, 10), 1.8, 1.8);
      break;
    case 6:  // features: stacked layers
      p.setBrush(fill);
      // Each layer lies 2 to the right of the last and 4 above it: the corners are (4, 12), (6, 8)
      // and (8, 4).
      for (int k = 0; k < 3; ++k) p.drawRect(QRectF(4 + k * 2, 12 - k * 4, 10, 4));
      break;
    case 7:  // geometry sets: a cluster
      p.setBrush(fill);
      p.drawEllipse(QPointF(7, 12), 3.5, 3.5);
      p.drawEllipse(QPointF(13, 12), 3.5, 3.5);
      p.drawEllipse(QPointF(10, 7), 3.5, 3.5);
      break;
    case 8:  // polygons
      p.setBrush(fill);
      p.drawPolygon(QPolygonF({{3, 16}, {10, 4}, {17, 16}}));
      break;
    case 9:  // edges: a segment between two corners
      p.drawLine(4, 16, 16, 4);
      p.setBrush(ink);
      p.drawRect(QRectF(2.5, 14.5, 3, 3));
      p.drawRect(QRectF(14.5, 2.5, 3, 3));
      break;
    case 10:  // lines: a polyline
      p.drawPolyline(QPolygonF({{3, 15}, {8, 6}, {12, 13}, {17, 4}}));
      break;
    case 12:  // points
      p.setBrush(ink);
      p.drawEllipse(QPointF(10, 10), 3, 3);
      break;
    case 13:  // programs: a page
      p.setBrush(fill);
      p.drawRect(QRectF(5, 3, 10, 14));
      for (int y = 7; y <= 13; y += 3) p.drawLine(7, y, 13, y);
      break;
    case 14:  // routines: braces
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
      // Starting at 90 and sweeping 180 draws the left half of the ellipse, starting at 270 the
      // right half.
      p.drawArc(QRectF(3, 3, 8, 14), 90 * 16, 180 * 16);
      p.drawArc(QRectF(9, 3, 8, 14), 270 * 16, 180 * 16);
      break;
    case 15:  // connections: two linked rings
      p.drawEllipse(QPointF(7, 10), 4, 4);
      p.drawEllipse(QPointF(13, 10), 4, 4);
      break;
    // Indexes 1 and 11 have no glyph of their own and end here. DefaultSelNames uses neither, but
    // the list still needs an entry for them so that later pictures keep their places.
    default:
      p.drawRect(QRectF(5, 5, 10, 10));
      break;
  }
}

}  // namespace

QStringList TFormSelectionBar::DefaultSelNames() {
  // Several classes may share a picture: 2, 3 and 4 are each used twice. A new index also needs a
  // case in DrawGlyph and, above 15, a longer loop in SelectionImages.
  return {"SimResourceSelection=0",  "PointSelection=12",       "EdgeSelection=9",        "PolygonSelection=8",
          "FeatureSelection=6",      "GeoSetSelection=7",       "LineSelection=10",       "NexBaseSelection=4",
          "NexToolSelection=3",      "NexPositionSelection=2",  "WexStatementSelection=2", "SimNodeSelection=5",
          "SimToolSelection=3",      "SimBaseSelection=4",      "WexProgramSelection=13", "WexRoutineSelection=14",
          "Nex1ConnectionSelection=15"};
}

rImageList TFormSelectionBar::SelectionImages(ImageKind kind) {
  const QColor ink = kind == ImageKind::Normal ? QColor(20, 50, 120)
                     : kind == ImageKind::Hot  ? QColor(200, 90, 0)
                                               : QColor(150, 150, 150);
  rImageList list;
  // Pictures are appended in order, so the place in the list equals the glyph index.
  for (int i = 0; i < 16; ++i) {
    QPixmap pixmap(20, 20);
    // A new QPixmap has undefined content, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    DrawGlyph(painter, i, ink);
    // The painter has to let go of the pixmap before the icon takes a copy of it.
    painter.end();
    list.append(QIcon(pixmap));
  }
  return list;
}

TFormSelectionBar::TFormSelectionBar(QWidget* owner) : QWidget(owner) {
  setObjectName("FormSelectionBar");
  setWindowTitle("SelectionBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* stripe = new QLabel(this);
  stripe->setObjectName("ImageLeftStripe");
  stripe->setPixmap(Stripe(QColor(90, 110, 150), QColor(150, 170, 210), Qt::Vertical));
  stripe->setScaledContents(true);
  stripe->setFixedWidth(6);
  row->addWidget(stripe);
  auto* middle = new QWidget(this);
  middle->setObjectName("ImageMiddlePart");
  auto* inner = new QHBoxLayout(middle);
  inner->setContentsMargins(2, 0, 2, 0);
  row->addWidget(middle, 1);

  toolBar_ = new rSelectionToolBar(middle);
  toolBar_->setObjectName("rSelectionToolBar1");
  toolBar_->setIconSize(QSize(20, 20));
  toolBar_->setFixedHeight(27);
  toolBar_->setStyleSheet("QToolBar { border: none; background: transparent; }");
  toolBar_->SetSelNames(DefaultSelNames());
  toolBar_->SetImages(SelectionImages(ImageKind::Normal), SelectionImages(ImageKind::Hot),
                      SelectionImages(ImageKind::Disabled));
  inner->addWidget(toolBar_);
  inner->addStretch(1);

  mainWindow_ = FindMainWindow(owner);
  if (!rASSERT(mainWindow_)) return;
  toolBar_->SetCommandManager(mainWindow_->GetCommandManager());
  if (QWidget* dock = mainWindow_->findChild<QWidget*>("PanelSelectionBar")) {
    // setParent hides the widget, which is why show() follows at the end. The panel gets a layout
    // only if it has none, since a widget can hold just one.
    setParent(dock);
    if (!dock->layout()) new QHBoxLayout(dock);
    dock->layout()->setContentsMargins(0, 0, 0, 0);
    dock->layout()->addWidget(this);
    show();
  }
  if (rParameterInfo* parameters = mainWindow_->GetParameters()) {
    // The bar's tool bar is transparent: its buttons stand on this colour.
    rSetPanelColour(this, parameters->GetColor(0));
  }
}

TFormSelectionBar::~TFormSelectionBar() = default;
