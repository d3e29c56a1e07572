#include "modelling/rfeaturetreeframe.h"

#include <QAction>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/rcommander.h"
#include "editors/robjectpanels.h"
#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "mainwindow/timagelist.h"
#include "rt/rtcommand.h"
#include "scene/rdsgnode.h"
#include "scene/rvariable.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

Q_DECLARE_METATYPE(rCommand*)

namespace {

// The mark the node destructor leaves in a node's id.
constexpr int kDyingNodeId = -2;
// Variables whose change rebuilds the geometry.
constexpr int kRebuildGeometryFlag = 64;

struct FeatureImage {
  const char* className;
  int image;
};
const FeatureImage kFeatureImages[] = {
    {"rPrimitiveBoxFeature", 0},       {"rPrimitiveSphereFeature", 1}, {"rPrimitiveConeFeature", 2},
    {"rPrimitiveCylinderFeature", 3},  {"rGeoFeature", 4},             {"rTransformFeature", 5},
    {"rBooleanFeature", 7},            {"rExtrudeFeature", 11},        {"rSwitchFeature", 12},
    {"rLinearCloneFeature", 23},       {"rAngularCloneFeature", 24},   {"rFrameFeature", 25},
    {"rPlaneFeature", 29},             {"rRevolveFeature", 32},        {"rMirrorFeature", 33},
};

// An arrow from a to b with a small head.
void Arrow(QPainter& p, QPointF a, QPointF b) {
  p.drawLine(a, b);
  const QPointF d = b - a;
  const double length = std::hypot(d.x(), d.y());
  if (length <= 0.0) return;
  const QPointF u = d / length, n(-u.y(), u.x());
  const QPointF head[] = {b, b - u * 3.5 + n * 2.2, b - u * 3.5 - n * 2.2};
  p.save();
  p.setBrush(p.pen().color());
  p.drawPolygon(head, 3);
  p.restore();
}

// A face: a filled quadrilateral leaning back.
void Face(QPainter& p, double dx, double dy) {
  const QPointF quad[] = {{2 + dx, 12 + dy}, {9 + dx, 12 + dy}, {11 + dx, 7 + dy}, {4 + dx, 7 + dy}};
  p.drawPolygon(quad, 4);
}

// The pictures of the features and of the geometry tools that have no
// primitive of their own: a glyph of what each does.
void DrawToolGlyph(QPainter& p, int index, const QColor& colour) {
  const QPen outline(colour.darker(150), 1);
  const QPen stroke(colour.darker(130), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (index) {
    case 4: {  // geometry: a triangulated sheet
      const QPointF tri[] = {{2, 13}, {8, 3}, {14, 13}};
      p.drawPolygon(tri, 3);
      p.drawLine(QPointF(5, 8), QPointF(11, 8));
      p.drawLine(QPointF(5, 8), QPointF(8, 13));
      p.drawLine(QPointF(11, 8), QPointF(8, 13));
      break;
    }
    case 5:  // transform: a cross of arrows
      p.setPen(stroke);
      Arrow(p, QPointF(8, 8), QPointF(14, 8));
      Arrow(p, QPointF(8, 8), QPointF(8, 2));
      Arrow(p, QPointF(8, 8), QPointF(3, 13));
      break;
    case 6:  // slice: a block cut through
      p.drawRect(QRectF(2.5, 4.5, 11, 9));
      p.setPen(QPen(Qt::black, 1, Qt::DashLine));
      p.drawLine(QPointF(1, 15), QPointF(15, 2));
      break;
    case 7:  // boolean: two bodies made one
      p.drawEllipse(QRectF(1.5, 3.5, 8, 8));
      p.drawEllipse(QRectF(6.5, 4.5, 8, 8));
      break;
    case 11:  // extrude: a profile pulled up
      p.drawRect(QRectF(3.5, 10.5, 9, 4));
      p.setPen(stroke);
      Arrow(p, QPointF(8, 10), QPointF(8, 1.5));
      break;
    case 12:  // switch: one of two ways
      p.setPen(stroke);
      p.drawLine(QPointF(2, 8), QPointF(7, 8));
      Arrow(p, QPointF(7, 8), QPointF(14, 3));
      p.setPen(QPen(colour.lighter(130), 1.6, Qt::DotLine));
      p.drawLine(QPointF(7, 8), QPointF(14, 13));
      break;
    case 13: {  // properties: a sheet of lines
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3.5, 1.5, 9, 13));
      p.setPen(outline);
      for (double y : {4.5, 7.5, 10.5}) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
      break;
    }
    case 14:  // create face: a face and a plus
      Face(p, 0, 1);
      p.setPen(QPen(Qt::darkGreen, 1.8));
      p.drawLine(QPointF(12, 1.5), QPointF(12, 7.5));
      p.drawLine(QPointF(9, 4.5), QPointF(15, 4.5));
      break;
    case 16:  // extrude faces: a face pushed out
      Face(p, 0, 2);
      p.setPen(stroke);
      Arrow(p, QPointF(7, 10), QPointF(7, 1.5));
      break;
    case 17:  // faces to a set: a face going into a box
      Face(p, -1, 2);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(9.5, 1.5, 5, 5));
      p.setPen(stroke);
      Arrow(p, QPointF(6, 8), QPointF(11, 4));
      break;
    case 20:  // merge sets: two boxes into one
      p.drawRect(QRectF(1.5, 1.5, 5, 5));
      p.drawRect(QRectF(1.5, 9.5, 5, 5));
      p.drawRect(QRectF(10.5, 5.5, 4.5, 5));
      p.setPen(stroke);
      p.drawLine(QPointF(7, 4), QPointF(9.5, 8));
      p.drawLine(QPointF(7, 12), QPointF(9.5, 8));
      break;
    case 21:  // merge points: points drawn into one
      for (const QPointF& c : {QPointF(2.5, 3), QPointF(13.5, 3), QPointF(2.5, 13), QPointF(13.5, 13)})
        p.drawEllipse(c, 1.5, 1.5);
      p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
      p.setPen(outline);
      for (const QPointF& c : {QPointF(4, 4.5), QPointF(12, 4.5), QPointF(4, 11.5), QPointF(12, 11.5)})
        p.drawLine(c, QPointF(8, 8));
      break;
    case 22:  // reverse face: a face and a turning arrow
      Face(p, 0, 2);
      p.setPen(stroke);
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(5, 1, 9, 8), 200 * 16, 250 * 16);
      Arrow(p, QPointF(12.5, 7.5), QPointF(13.5, 6));
      break;
    case 23:  // linear clone: copies in a row
      for (double x : {1.5, 6.0, 10.5}) p.drawRect(QRectF(x, 5.5, 4, 5));
      break;
    case 24:  // angular clone: copies round a centre
      for (int i = 0; i < 6; ++i) {
        const double a = i * M_PI / 3.0;
        p.drawEllipse(QPointF(8 + 5 * std::cos(a), 8 + 5 * std::sin(a)), 1.8, 1.8);
      }
      break;
    case 25:  // frame: three axes
      p.setPen(QPen(QColor(200, 40, 40), 1.6));
      Arrow(p, QPointF(4, 12), QPointF(14, 12));
      p.setPen(QPen(QColor(40, 150, 40), 1.6));
      Arrow(p, QPointF(4, 12), QPointF(9, 6.5));
      p.setPen(QPen(QColor(40, 70, 200), 1.6));
      Arrow(p, QPointF(4, 12), QPointF(4, 1.5));
      break;
    case 26:  // sets to a new feature: a box going up into a new tree item
      p.drawRect(QRectF(1.5, 8.5, 6, 6));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(9.5, 1.5, 5, 5));
      p.setPen(stroke);
      Arrow(p, QPointF(6, 8), QPointF(10.5, 4.5));
      break;
    case 27: {  // line: a polyline through its points
      const QPointF line[] = {{2, 13}, {6, 5}, {10, 11}, {14, 3}};
      p.setPen(stroke);
      p.drawPolyline(line, 4);
      p.setPen(outline);
      for (const QPointF& c : line) p.drawEllipse(c, 1.3, 1.3);
      break;
    }
    case 28:  // reverse set faces: arrows both ways
      p.drawRect(QRectF(3.5, 6.5, 9, 3));
      p.setPen(stroke);
      Arrow(p, QPointF(6, 6), QPointF(6, 1.5));
      Arrow(p, QPointF(10, 10), QPointF(10, 14.5));
      break;
    case 29: {  // plane
      const QPointF quad[] = {{1, 12}, {10, 12}, {15, 4}, {6, 4}};
      p.drawPolygon(quad, 4);
      break;
    }
    case 30:  // texture coordinates: a checkered face
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          p.setBrush((x + y) % 2 ? QColor(Qt::white) : colour);
          p.drawRect(QRectF(2 + 3 * x, 2 + 3 * y, 3, 3));
        }
      break;
    case 31:  // merge features: two items into one
      p.drawRect(QRectF(1.5, 2.5, 5, 4));
      p.drawRect(QRectF(1.5, 9.5, 5, 4));
      p.drawRect(QRectF(9.5, 5.5, 5, 5));
      p.setPen(stroke);
      p.drawLine(QPointF(7, 4.5), QPointF(9, 7));
      p.drawLine(QPointF(7, 11.5), QPointF(9, 9));
      break;
    case 32:  // revolve: a profile turned round an axis
      p.setPen(QPen(Qt::black, 1, Qt::DashLine));
      p.drawLine(QPointF(8, 1), QPointF(8, 15));
      p.setPen(stroke);
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(2, 4, 12, 8), 200 * 16, 290 * 16);
      Arrow(p, QPointF(3, 9.5), QPointF(2.2, 7.5));
      break;
    case 33: {  // mirror: a shape and its reflection
      const QPointF left[] = {{7, 3}, {7, 13}, {2, 13}};
      p.drawPolygon(left, 3);
      p.setBrush(colour.lighter(150));
      const QPointF right[] = {{9, 3}, {9, 13}, {14, 13}};
      p.drawPolygon(right, 3);
      p.setPen(QPen(Qt::black, 1, Qt::DashLine));
      p.drawLine(QPointF(8, 1), QPointF(8, 15));
      break;
    }
    case 34:  // decompose a set: a box falling apart
      p.drawRect(QRectF(1.5, 1.5, 6, 6));
      p.drawRect(QRectF(8.5, 8.5, 6, 6));
      p.drawRect(QRectF(9.5, 1.5, 5, 5));
      break;
    case 35:  // adjacent faces into a set: two faces sharing an edge
      Face(p, -1, 2);
      p.setBrush(colour.lighter(140));
      Face(p, 5, 2);
      break;
    default:  // an index no tool uses: a plain tile
      p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
      break;
  }
}

// One picture of the list: a small glyph for each index, drawn so that the
// pictures the tool bars and the tree show can be told apart.
QImage FeaturePicture(int index, bool selected) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 120));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  }
  static const QColor colours[] = {QColor(70, 110, 200), QColor(200, 90, 60), QColor(60, 150, 80),
                                   QColor(150, 90, 170), QColor(200, 150, 40), QColor(60, 140, 160)};
  const QColor colour = colours[index % 6];
  p.setPen(QPen(colour.darker(150), 1));
  p.setBrush(colour);
  switch (index) {
    case 0:  // block
      p.drawRect(QRectF(3, 5, 10, 8));
      p.drawLine(QPointF(3, 5), QPointF(6, 2));
      p.drawLine(QPointF(13, 5), QPointF(16, 2));
      break;
    case 1:  // sphere
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      break;
    case 2: {  // cone
      QPainterPath path;
      path.moveTo(8, 2);
      path.lineTo(13.5, 13);
      path.lineTo(2.5, 13);
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case 3:  // cylinder
      p.drawRect(QRectF(3.5, 4, 9, 9));
      p.drawEllipse(QRectF(3.5, 2, 9, 4));
      break;
    case 10:  // root
      p.drawEllipse(QRectF(5, 1.5, 6, 6));
      p.drawLine(QPointF(8, 7.5), QPointF(8, 11));
      p.drawLine(QPointF(3, 11), QPointF(13, 11));
      p.drawRect(QRectF(1.5, 11, 3, 3));
      p.drawRect(QRectF(11.5, 11, 3, 3));
      break;
    default:
      DrawToolGlyph(p, index, colour);
      break;
  }
  return image;
}

QImage GreyPicture(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = out.pixel(x, y);
      const int g = 128 + qGray(c) / 3;
      out.setPixel(x, y, qRgba(g, g, g, qAlpha(c) / 2));
    }
  return out;
}

// The node a display element shows: the group data of a node's display
// group (whose level is one of the node levels); null for other elements.
rSimNode* NodeOfElement(rDsgElement* element) {
  rDsgGroup* group = element ? element->AsGroup() : nullptr;
  if (!group) return nullptr;
  const int level = group->GetLevel();
  const bool nodeLevel = level >= rDsgGroup::WorldLevel && level <= rDsgGroup::LinkLevel && rDsgGroup::IsSingleBit(level);
  return nodeLevel ? static_cast<rSimNode*>(group->GetGroupData()) : nullptr;
}

// The selection-entry flags the frame gives its entries.
constexpr int kTested = 448;  // the enable queries decide
constexpr int kOneOrMore = 56;
constexpr int kMoreThanOne = 40;
constexpr int kExactlyOne = 24;

}  // namespace

// The tree view: hands drags within the tree to the frame's checks.
class TFrameFeature::TreeView : public QTreeWidget {
public:
  TreeView(TFrameFeature* frame) : QTreeWidget(frame), frame_(frame) {}

protected:
  // The drag carries the items' data only: the items themselves change
  // when the model signals, never because a drop elsewhere took them.
  void startDrag(Qt::DropActions) override {
    QTreeWidgetItem* item = currentItem();
    if (!item || !item->parent()) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData({item}));
    drag->setPixmap(item->icon(0).pixmap(16, 16));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->source() != this) {
      event->ignore();
      return;
    }
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (frame_->CanDrop(currentItem(), target))
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dropEvent(QDropEvent* event) override {
    if (event->source() != this) {
      event->ignore();
      return;
    }
    // The frame moves the feature; the tree follows the model's signal.
    frame_->DropOn(itemAt(event->position().toPoint()));
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
  }

private:
  TFrameFeature* frame_;
};

// The shown root feature; the tree is emptied when it dies, so no item
// keeps a dead feature.
class TFrameFeature::RootWatch : public rTSmartCallback<rRootFeature, TFrameFeature::RootWatch> {
public:
  explicit RootWatch(TFrameFeature* frame) : frame_(frame) { SetOwner(this, &RootWatch::Died); }
  int Died(rSmartPtrTarget*, rTSmartCallback*) {
    frame_->RootDied();
    return 0;
  }

private:
  TFrameFeature* frame_;
};

struct TFrameFeature::Selections {
  rSimResourceSelection* components = nullptr;
  rFeatureSelection* features = nullptr;
  rSimNodeSelection* nodes = nullptr;
  rGeoSetSelection* geoSets = nullptr;
  rPolygonSelection* faces = nullptr;
};


TFrameFeature::TFrameFeature(QWidget* owner)
    : TFrame(owner), sel_(std::make_unique<Selections>()), root_(std::make_unique<RootWatch>(this)) {
  setObjectName("FrameFeature");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FeatureView = new TreeView(this);
  FeatureView->setObjectName("FeatureView");
  FeatureView->setHeaderHidden(true);
  FeatureView->setIndentation(19);
  FeatureView->setDragEnabled(true);
  FeatureView->setAcceptDrops(true);
  FeatureView->setDragDropMode(QAbstractItemView::DragDrop);
  FeatureView->setDefaultDropAction(Qt::MoveAction);
  FeatureView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  FeatureView->setContextMenuPolicy(Qt::CustomContextMenu);
  FeatureView->setPalette([this] {
    QPalette palette = FeatureView->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    // The selection shows as clearly without focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    return palette;
  }());
  layout->addWidget(FeatureView);

  PopupMenuFeature = new QMenu(this);
  PopupMenuFeature->setObjectName("PopupMenuFeature");
  miCommandBegin = PopupMenuFeature->addSeparator();
  miCommandBegin->setObjectName("miCommandBegin");
  miCommandEnd = PopupMenuFeature->addSeparator();
  miCommandEnd->setObjectName("miCommandEnd");

  ImageList1 = new TImageList(this);
  ImageList1->setObjectName("ImageList1");
  ImageListDisabled = new TImageList(this);
  ImageListDisabled->setObjectName("ImageListDisabled");
  for (int i = 0; i < ImageCount; ++i) {
    const QImage picture = FeaturePicture(i % SelectedOffset, i >= SelectedOffset);
    ImageList1->Add(picture);
    ImageListDisabled->Add(GreyPicture(picture));
  }

  properties_ = std::make_unique<rFeaturePropertiesCommand>();
  properties_->SetName("Properties");
  RunDialog = [](QDialog& dialog) { return dialog.exec(); };

  connect(FeatureView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) { FeatureViewClick(); });
  connect(FeatureView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { FeatureViewDblClick(); });
  connect(FeatureView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (!filling_) FeatureViewEdited(item, item->text(0));
  });
  connect(FeatureView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (FillContextMenu(pos)) PopupMenuFeature->popup(FeatureView->viewport()->mapToGlobal(pos));
  });
}

TFrameFeature::~TFrameFeature() {
  links_.DisconnectAll();
  rootLink_.DisconnectAll();
  // Entries of the own command leave the selection before it dies, while
  // the selection is still in its manager's pool (and so alive).
  if (commandManager_ && sel_->features &&
      commandManager_->GetManager().GetSelectionPool()->GetSelectionClass(rFeatureSelection::ClassID) == sel_->features)
    sel_->features->RemoveCommand(properties_.get());
  ClearItemRefs();
}

int TFrameFeature::ImageIndex(const char* className) {
  if (!className) return -1;
  for (const FeatureImage& f : kFeatureImages)
    if (std::strcmp(f.className, className) == 0) return f.image;
  return -1;
}

rCommand* TFrameFeature::Named(const char* name) const {
  return commandManager_ ? commandManager_->GetCommand(name) : nullptr;
}

void TFrameFeature::Init() {
  if (initialised_ || !commandManager_) return;
  initialised_ = true;
  rCommandManager& manager = commandManager_->GetManager();
  rSelectionPool* pool = manager.GetSelectionPool();

  sel_->components = dynamic_cast<rSimResourceSelection*>(pool->GetSelectionClass(rSimResourceSelection::ClassID));
  if (rASSERT(sel_->components))
    Connect(sel_->components->GetSelectionChangedEvent(), this, &TFrameFeature::ComponentChanged, &links_);
  sel_->features = dynamic_cast<rFeatureSelection*>(pool->GetSelectionClass(rFeatureSelection::ClassID));
  if (rASSERT(sel_->features))
    Connect(sel_->features->GetSelectionChangedEvent(), this, &TFrameFeature::FeatureChanged, &links_);
  sel_->nodes = dynamic_cast<rSimNodeSelection*>(pool->GetSelectionClass(rSimNodeSelection::ClassID));
  if (rASSERT(sel_->nodes)) Connect(sel_->nodes->GetSelectionChangedEvent(), this, &TFrameFeature::NodeChanged, &links_);
  sel_->geoSets = dynamic_cast<rGeoSetSelection*>(pool->GetSelectionClass(rGeoSetSelection::ClassID));
  rASSERT(sel_->geoSets);
  sel_->faces = dynamic_cast<rPolygonSelection*>(pool->GetSelectionClass(rPolygonSelection::ClassID));
  rASSERT(sel_->faces);

  EnterSelectionEntries();
  Connect(properties_->GetPostExecuteEvent(), this, &TFrameFeature::PostExecute, &links_);
  if (rCommand* create = Named("geoCreateFeature"))
    Connect(create->GetPostExecuteEvent(), this, &TFrameFeature::PostExecute, &links_);
  UpdateFromSelection(true);
}

void TFrameFeature::EnterSelectionEntries() {
  // A command the command table does not hold (yet) has no entry: the menu
  // offers only what can run.
  auto set = [](rSelection* selection, const char* entry, rCommand* command, int flags) {
    rxlt(entry);
    if (selection && command) selection->SetCommand(entry, command, flags);
  };
  using Test = void (TFrameFeature::*)(rSelection*, rCommand*, bool&);
  auto tested = [this](rSelection* selection, const char* entry, rCommand* command, Test test) {
    rxlt(entry);
    if (!selection || !command) return;
    rSelection::CmdEntry* e = selection->AddEntry(entry, command, kTested);
    if (!e) return;
    if (test) Connect(e->GetEnableQueryEvent(), this, test, &links_);
    command->SetEnabled(selection->TestFlags(kTested, e));
  };
  rSelection* features = sel_->features;
  rSelection* sets = sel_->geoSets;
  rSelection* faces = sel_->faces;
  tested(features, "Paste GeoSet", Named("geoGeoSetPaste"), &TFrameFeature::TestPaste);
  tested(features, "Slice Feature", Named("geoClipDivideFeature"), &TFrameFeature::TestSlice);
  tested(features, "Collapse Feature", Named("geoFreezeFeature"), &TFrameFeature::TestCollapse);
  set(features, "Merge Features", Named("geoFeatureMerge"), kMoreThanOne);
  set(features, "Properties", properties_.get(), kExactlyOne);
  set(sets, "Cut", Named("geoGeoSetCut"), kOneOrMore);
  set(sets, "Copy", Named("geoGeoSetCopy"), kOneOrMore);
  set(sets, "Reverse Faces", Named("geoGeoSetReverse"), kOneOrMore);
  set(sets, "Merge Sets", Named("geoGeoSetMerge"), kMoreThanOne);
  tested(sets, "Move Sets To Feature", Named("geoGeoSetMoveFeature"), &TFrameFeature::TestMoveSets);
  set(sets, "Decompose Geoset", Named("geoMergeAdjacentPolygons"), kOneOrMore);
  tested(sets, "Assign Texture Coordinates", Named("geoAssignTextureCoordinate"), &TFrameFeature::TestTexture);
  set(faces, "Move Faces To Geoset", Named("geoPolygonToGeoset"), kOneOrMore);
  set(faces, "Merge Adjacent Faces To Geoset", Named("geoMergeAdjacentPolygonsWithSeed"), kOneOrMore);
}

void TFrameFeature::TestPaste(rSelection*, rCommand*, bool& enabled) {
  // The paste command knows its clipboard.
  enabled = rGeoSetPasteCommand::CheckSelection(sel_->features);
}

void TFrameFeature::TestSlice(rSelection*, rCommand*, bool& enabled) {
  enabled = sel_->features && sel_->features->Count() == 1 &&
            dynamic_cast<rGeoFeature*>(sel_->features->GetFeature(0)) != nullptr;
}

void TFrameFeature::TestCollapse(rSelection*, rCommand*, bool& enabled) {
  enabled = sel_->features && sel_->features->Count() == 1 && sel_->features->GetFeature(0) &&
            !dynamic_cast<rRootFeature*>(sel_->features->GetFeature(0));
}

void TFrameFeature::TestMoveSets(rSelection*, rCommand*, bool& enabled) {
  enabled = sel_->geoSets && sel_->features && sel_->geoSets->Count() > 0 && sel_->features->Count() > 0;
}

void TFrameFeature::TestTexture(rSelection*, rCommand*, bool& enabled) {
  enabled = commandManager_ && sel_->geoSets &&
            commandManager_->GetManager().GetSelectionPool()->GetCurrent() == sel_->geoSets;
}

// --- following the selections -------------------------------------------------

rSimNode* TFrameFeature::GetShownNode() const { return node_.Get(); }
rRootFeature* TFrameFeature::GetShownRoot() const { return root_->Get(); }

void TFrameFeature::ComponentChanged(rSelection*) { UpdateFromSelection(true); }
void TFrameFeature::NodeChanged(rSelection*) { UpdateFromSelection(true); }
void TFrameFeature::FeatureChanged(rSelection*) {
  if (!clicking_) UpdateFromSelection(false);
}

void TFrameFeature::UpdateFromSelection(bool forced) {
  if (busy_ || !initialised_) return;
  // A node being destroyed is half gone while its selection reports it.
  if (sel_->nodes && sel_->nodes->IsReportingDeath()) return;
  busy_ = true;
  rSimNode* node = nullptr;
  rRootFeature* root = nullptr;
  rFeatureSelection* features = sel_->features;
  const int count = features ? features->Count() : 0;
  if (count == 0 || forced) {
    if (sel_->nodes && sel_->nodes->Count() == 1) {
      node = sel_->nodes->GetNode(0);
      if (node && node->GetId() != kDyingNodeId && node->Class()) root = node->Class()->GetRootFeature();
    }
  } else {
    root = features->GetFeature(0) ? features->GetFeature(0)->GetRootFeature() : nullptr;
    for (int i = 1; i < count && root; ++i)
      if (!features->GetFeature(i) || features->GetFeature(i)->GetRootFeature() != root) root = nullptr;
    for (int i = 0; i < count && !node; ++i)
      if (rDsgElement* element = features->GetItemElement(i))
        node = NodeOfElement(element);
    if (node && sel_->nodes) sel_->nodes->SetCurrentNode(node);
  }
  if (!node && !root && sel_->components && sel_->components->Count() == 1) {
    node = sel_->components->GetNode(0);
    if (node && node->GetId() != kDyingNodeId && node->Class()) root = node->Class()->GetRootFeature();
  }
  if (root != GetShownRoot()) {
    rootLink_.DisconnectAll();
    ClearItemRefs();
    root_->Set(root);
    node_ = node;
    if (features) {
      features->SetNode(node ? node->Visualization() : nullptr);
      features->SetRoot(root);
    }
    Rebuild();
    if (root) ConnectRoot(root);
  } else if (!root) {
    ClearItemRefs();
    node_ = nullptr;
    root_->Set(nullptr);
    rootLink_.DisconnectAll();
    Rebuild();
  }
  if (count == 0 && !FeatureView->selectedItems().isEmpty()) {
    FeatureView->clearSelection();
  } else if (count > 0) {
    // Features picked elsewhere (the 3D view) show selected here too.
    filling_ = true;
    for (QTreeWidgetItemIterator it(FeatureView); *it; ++it)
      if (rFeatureNode* f = FeatureOf(*it)) (*it)->setSelected(f->GetNodeSelected());
    filling_ = false;
  }
  busy_ = false;
}

void TFrameFeature::ConnectRoot(rRootFeature* root) {
  Connect(root->GetEvent(), this, &TFrameFeature::OnSyncronization, &rootLink_);
}

void TFrameFeature::RootDied() {
  rootLink_.DisconnectAll();
  current_ = nullptr;
  // The features below the root die with it: the items forget them first.
  filling_ = true;
  for (QTreeWidgetItemIterator it(FeatureView); *it; ++it) (*it)->setData(0, FeatureRole, QVariant());
  FeatureView->clear();
  filling_ = false;
}

void TFrameFeature::ForgetItems(QTreeWidgetItem* item) {
  if (rFeatureNode* f = FeatureOf(item); f && f->GetItem() == item) f->SetItem(nullptr);
  for (int i = 0; i < item->childCount(); ++i) ForgetItems(item->child(i));
}

void TFrameFeature::ExpandAll(QTreeWidgetItem* item) {
  item->setExpanded(true);
  for (int i = 0; i < item->childCount(); ++i) ExpandAll(item->child(i));
}

void TFrameFeature::ClearItemRefs() {
  rRootFeature* root = GetShownRoot();
  if (!root) return;
  root->SetItem(nullptr);
  for (auto it = root->Begin(); !it.AtEnd(); ++it) (*it).SetItem(nullptr);
}

void TFrameFeature::Rebuild() {
  filling_ = true;
  ClearItemRefs();
  FeatureView->clear();
  current_ = nullptr;
  rSimNode* node = node_.Get();
  rRootFeature* root = GetShownRoot();
  if (node && root) {
    FeatureView->clearSelection();
    if (node->GetId() != kDyingNodeId) {
      AddFeature(root, nullptr, false);
      FeatureView->setEnabled(true);
      FeatureView->expandAll();
    }
  }
  filling_ = false;
}

void TFrameFeature::AddFeature(rFeatureNode* feature, QTreeWidgetItem* parent, bool first) {
  const bool isRoot = parent == nullptr;
  auto* item = new QTreeWidgetItem();
  item->setText(0, isRoot ? QStringLiteral("Root") : QString::fromUtf8(feature->GetName().c_str()));
  item->setData(0, FeatureRole, QVariant::fromValue<void*>(feature));
  // The root item is neither renamed nor dragged.
  item->setFlags(isRoot ? (item->flags() | Qt::ItemIsDropEnabled) & ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled)
                        : item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
  const int image = isRoot ? RootImage : ImageIndex(feature->GetClassName());
  const int selectedImage = image < 0 ? -1 : image + SelectedOffset;
  item->setData(0, ImageRole, image);
  item->setData(0, SelectedImageRole, selectedImage);
  if (image >= 0) {
    QIcon icon(QPixmap::fromImage(ImageList1->GetShownImage(image)));
    icon.addPixmap(QPixmap::fromImage(ImageList1->GetShownImage(selectedImage)), QIcon::Selected);
    item->setIcon(0, icon);
  }
  if (isRoot)
    FeatureView->addTopLevelItem(item);
  else if (first)
    parent->insertChild(0, item);
  else
    parent->addChild(item);
  feature->SetItem(item);
  item->setSelected(feature->GetNodeSelected());
  for (rFeatureNode* child = feature->GetFirstChild(); child; child = child->GetNextSibling())
    AddFeature(child, item, false);
}

rFeatureNode* TFrameFeature::FeatureOf(const QTreeWidgetItem* item) {
  return item ? static_cast<rFeatureNode*>(item->data(0, FeatureRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* TFrameFeature::ItemOf(const rFeatureNode* feature) const {
  return feature ? static_cast<QTreeWidgetItem*>(feature->GetItem()) : nullptr;
}

void TFrameFeature::OnSyncronization(rFeatureNode::NodeSyncronization kind, rFeatureNode* feature,
                                     rFeatureNode* other) {
  filling_ = true;
  switch (kind) {
    case rFeatureNode::Rebuild:
      filling_ = false;
      Rebuild();
      break;
    case rFeatureNode::Changed:
      if (QTreeWidgetItem* item = ItemOf(feature)) {
        if (item->parent()) item->setText(0, QString::fromUtf8(feature->GetName().c_str()));
        item->setSelected(feature->GetNodeSelected());
        current_ = feature;
      }
      break;
    case rFeatureNode::Moved: {
      QTreeWidgetItem* target = ItemOf(other);
      if (!feature || !target) break;
      // The item goes where the model put the feature among the new
      // parent's children, with its subtree made anew.
      if (QTreeWidgetItem* item = ItemOf(feature)) {
        ForgetItems(item);
        delete item;
      }
      int index = 0;
      for (rFeatureNode* c = other->GetFirstChild(); c && c != feature; c = c->GetNextSibling())
        if (ItemOf(c)) ++index;
      AddFeature(feature, target, true);
      if (QTreeWidgetItem* made = ItemOf(feature); made && index > 0) {
        target->removeChild(made);
        target->insertChild(std::min(index, target->childCount()), made);
      }
      if (QTreeWidgetItem* made = ItemOf(feature)) ExpandAll(made);
      break;
    }
    case rFeatureNode::Deleted:
      if (QTreeWidgetItem* item = ItemOf(feature)) {
        feature->SetItem(nullptr);
        // Child items still there name features that die with this one.
        ForgetItems(item);
        delete item;
      }
      if (current_ == feature) current_ = nullptr;
      break;
    default:
      break;
  }
  filling_ = false;
}

// --- user actions ---------------------------------------------------------------

void TFrameFeature::FeatureViewClick() {
  rFeatureNode* feature = FeatureOf(FeatureView->currentItem());
  if (!feature || !commandManager_) return;
  clicking_ = true;
  current_ = feature;
  rCommandManager& manager = commandManager_->GetManager();
  if (rSelectionController* controller = manager.GetSelectionController())
    controller->SetCurrentFocusGroup("FeatureSelection");
  rSimNode* node = node_.Get();
  rRootFeature* root = feature->GetRootFeature();
  if (node && root) {
    if (rSimResource* component = node->GetResource()) {
      root->TraverseSetVariableSpace(component->GetVariableSpace());
      root->SetGeometry(node->GetGeometry() ? node->GetGeometry()->AllocContainer() : nullptr);
    }
  }
  if (sel_->features) {
    sel_->features->ClearAndAddFeature(feature);
    sel_->features->UpdateCommands();
  }
  if (manager.GetConcreteCommand(false)) manager.Abort(false);
  commandManager_->Callback();
  commandManager_->RenderScene();
  clicking_ = false;
}

bool TFrameFeature::FillContextMenu(const QPoint& pos) {
  QTreeWidgetItem* item = FeatureView->itemAt(pos);
  if (!item) return false;
  for (QAction* action : CommandActions()) {
    PopupMenuFeature->removeAction(action);
    action->deleteLater();
  }
  // A right click selects the item as a click does.
  if (FeatureView->currentItem() != item) {
    FeatureView->setCurrentItem(item);
    FeatureViewClick();
  }
  if (!item->parent() || !sel_->features || !commandManager_) return false;
  if (rSelectionController* controller = commandManager_->GetManager().GetSelectionController())
    controller->SetCurrentFocusGroup("FeatureSelection");
  sel_->features->UpdateCommands();
  for (int i = 0; i < sel_->features->GetCommandCount(); ++i) {
    const rSelection::CmdEntry& entry = *sel_->features->GetEntry(i);
    QAction* action = nullptr;
    if (entry.name == "-") {
      action = new QAction(PopupMenuFeature);
      action->setSeparator(true);
    } else {
      action = new QAction(QString::fromUtf8(rxlt(entry.name.c_str())), PopupMenuFeature);
      action->setEnabled(entry.command && entry.command->IsEnabled());
      action->setData(QVariant::fromValue(entry.command));
      connect(action, &QAction::triggered, this, [this, action] { RunAction(action); });
    }
    PopupMenuFeature->insertAction(miCommandEnd, action);
  }
  return true;
}

QList<QAction*> TFrameFeature::CommandActions() const {
  QList<QAction*> out;
  bool inside = false;
  for (QAction* action : PopupMenuFeature->actions()) {
    if (action == miCommandBegin) {
      inside = true;
    } else if (action == miCommandEnd) {
      break;
    } else if (inside) {
      out.append(action);
    }
  }
  return out;
}

rCommand* TFrameFeature::CommandOf(const QAction* action) const {
  if (!action || !sel_->features) return nullptr;
  rCommand* command = action->data().value<rCommand*>();
  // Compared, never followed, until the selection vouches for it.
  return command && sel_->features->FindEntry(command) ? command : nullptr;
}

void TFrameFeature::RunAction(QAction* action) {
  rCommand* command = CommandOf(action);
  if (!command || !command->IsEnabled() || !commandManager_) return;
  commandManager_->GetManager().Execute(command, 0, nullptr);
  commandManager_->ExecuteCallback();
}

void TFrameFeature::FeatureViewDblClick() { ShowProperties(); }

void TFrameFeature::NameConflict(const rString& wanted) {
  dIzuzDialog::GetGlobal()->Message(rxlt("Feature name '%1' exists already", wanted.c_str()),
                                    rxlt("Feature Name Conflict"), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
}

bool TFrameFeature::ApplyName(rFeatureNode* feature, const rString& wanted) {
  const rString old = feature->GetName();
  feature->SetName(wanted);
  if (commandManager_)
    commandManager_->GetManager().Execute("simCheckFeatureName", 0, new rTEventParam1<rFeatureNode*>(feature));
  if (feature->GetName() == wanted) return true;
  NameConflict(wanted);
  feature->SetName(old);
  return false;
}

void TFrameFeature::FeatureViewEdited(QTreeWidgetItem* item, const QString& text) {
  rFeatureNode* feature = FeatureOf(item);
  if (!feature) return;
  // The root item's text is not a name.
  if (!item->parent()) {
    filling_ = true;
    item->setText(0, QStringLiteral("Root"));
    filling_ = false;
    return;
  }
  const rString wanted(text.toUtf8().constData());
  if (wanted == feature->GetName()) return;
  const bool taken = !ApplyName(feature, wanted);
  filling_ = true;
  item->setText(0, QString::fromUtf8(feature->GetName().c_str()));
  filling_ = false;
  if (!taken) Raise(OnModified);
}

bool TFrameFeature::CanDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target) const {
  rFeatureNode* moved = FeatureOf(dragged);
  rFeatureNode* onto = FeatureOf(target);
  return moved && onto && moved != onto && !moved->IsAncestorOf(onto);
}

bool TFrameFeature::DropOn(QTreeWidgetItem* target) {
  QTreeWidgetItem* dragged = FeatureView->currentItem();
  rFeatureNode* moved = FeatureOf(dragged);
  rFeatureNode* onto = FeatureOf(target);
  if (!CanDrop(dragged, target)) return false;
  rFeatureNode* oldParent = moved->GetParent();
  if (!moved->Reparent(onto)) return false;
  bool above = false;
  for (rFeatureNode* p = onto->GetParent(); p && !above; p = p->GetParent()) above = p == oldParent;
  if (oldParent && !above) oldParent->LocalUpdate(nullptr);
  moved->LocalUpdate(nullptr);
  if (commandManager_) {
    commandManager_->GetManager().SetWorldModified();
    commandManager_->RenderScene();
  }
  return true;
}

// --- properties dialog ------------------------------------------------------------

void TFrameFeature::PostExecute(rCommand* command) {
  if (auto* create = dynamic_cast<rFeatureCreateCommand*>(command)) {
    // A run that made nothing (refused, or cancelled when asked) opens nothing.
    if (!create->GetCreated()) return;
    current_ = create->GetCreated();
  } else if (sel_->features && sel_->features->Count() == 1 && sel_->features->GetFeature(0)) {
    // "Properties" runs for the selected feature.
    current_ = sel_->features->GetFeature(0);
  }
  ShowProperties();
}

void TFrameFeature::ShowProperties() {
  rFeatureNode* feature = current_;
  if (!feature || !feature->GetParent() || dialog_) return;
  QDialog dialog(this);
  dialog.setObjectName("FeaturePropertiesDialog");
  dialog.setModal(true);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* top = new QFrame(&dialog);
  top->setObjectName("PanelTop");
  top->setFixedHeight(21);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(0);
  auto* label = new QLabel(QString::fromUtf8(rxlt(" Name ")), top);
  label->setObjectName("LabelName");
  auto* name = new QLineEdit(QString::fromUtf8(feature->GetName().c_str()), top);
  name->setObjectName("EditName");
  topLayout->addWidget(label);
  topLayout->addWidget(name, 1);

  auto* panel = new rFeaturePropertyPanel(&dialog);
  panel->setObjectName("FeaturePropertyPanel");
  panel->Associate(feature);

  auto* bottom = new QFrame(&dialog);
  bottom->setObjectName("PanelBottom");
  bottom->setFixedHeight(30);
  auto* close = new QPushButton(QString::fromUtf8(rxlt("Close")), bottom);
  close->setObjectName("ButtonClose");
  close->move(4, 4);
  connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);

  layout->addWidget(top);
  layout->addWidget(panel, 1);
  layout->addWidget(bottom);

  const int nameWidth = panel->GetNameWidth();
  const int labelWidth = std::max(label->sizeHint().width(), nameWidth - 8);
  label->setFixedWidth(labelWidth);
  // The feature's own item: after "geoCreateFeature" the new feature is
  // selected without being the tree's current item.
  QTreeWidgetItem* shown = ItemOf(feature) ? ItemOf(feature) : FeatureView->currentItem();
  if (shown) shown->setExpanded(true);
  const QString itemText = shown ? shown->text(0) : QString();
  dialog.setWindowTitle(QString::fromUtf8(
      rxlt("Properties of %1: %2", itemText.toUtf8().constData(), feature->GetClassName())));
  const int valueWidth =
      std::max(QFontMetrics(name->font()).horizontalAdvance(name->text()) + 8, panel->GetValueWidth());
  const int width = nameWidth + valueWidth > 199 ? nameWidth + valueWidth : 200;
  dialog.resize(width, panel->sizeHint().height() + 55);
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  }

  dialog_ = &dialog;
  dialogName_ = name;
  dialogFeature_ = feature;
  connect(name, &QLineEdit::editingFinished, this, [this] { DialogNameExit(); });
  panel->OnPropertyChange = [this](QObject*, rVariable* variable) { PropertyChanged(variable); };

  RunDialog(dialog);
  // A name typed but not yet applied (the dialog closed from the keyboard)
  // is applied as leaving the field does.
  if (dialogFeature_ && dialogName_->text() != QString::fromUtf8(dialogFeature_->GetName().c_str())) DialogNameExit();
  dialog_ = nullptr;
  dialogName_ = nullptr;
  dialogFeature_ = nullptr;
  Raise(OnModified);
}

void TFrameFeature::DialogNameExit() {
  if (!dialogName_ || !dialogFeature_) return;
  const rString wanted(dialogName_->text().toUtf8().constData());
  if (wanted != dialogFeature_->GetName() && !ApplyName(dialogFeature_, wanted))
    dialogName_->setText(QString::fromUtf8(dialogFeature_->GetName().c_str()));
  if (QTreeWidgetItem* item = ItemOf(dialogFeature_)) {
    filling_ = true;
    item->setText(0, dialogName_->text());
    filling_ = false;
  }
}

void TFrameFeature::PropertyChanged(rVariable* variable) {
  if (!variable || !dialogFeature_) return;
  // The feature's own parameters (its size, its material) shape its
  // geometry, as does a variable flagged "Rebuild geometry". With direct
  // evaluation on, the feature has re-evaluated itself on the change.
  const bool own = dialogFeature_->GetVariableSpace().Owns(variable);
  if (!own && !(variable->GetFlags() & kRebuildGeometryFlag)) return;
  if (!own || !rFeatureNode::GetDirectEvaluation()) dialogFeature_->LocalUpdate(nullptr);
  if (commandManager_) commandManager_->RenderScene();
}

void TFrameFeature::Raise(const NotifyEvent& event) {
  if (event) event(this);
}
