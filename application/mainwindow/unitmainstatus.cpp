// The main window's status bar: the labels of the current selection and the
// switches of the editing commands (world or local coordinates, the two
// grids with their steps, robot frame visibility with its menu of frame
// kinds, positions on hold, collision detection, notes, joint-limit check).
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <string>

#include "editors/rvalueedit.h"
#include "mainwindow/relidedlabel.h"
#include "foundation/rassert.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "local/rxlt.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "simcontext/rsimcontext.h"
#include "scene/rlayer.h"
#include "scene/rlayercontrol.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rgeoselection.h"
#include "service/rselection.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimresource.h"
#include "mainwindow/unitmain.h"
#include "mainwindow/unitmainperiph.h"

namespace {

struct FrameKindInfo {
  const char* item;
  const char* caption;
  const char* layer;
  const char* key;
};

// Indexed by TFormMain::FrameKind.
const FrameKindInfo kFrameKinds[TFormMain::FrameKindCount] = {
    {"miPopWexTools", "Wex Tools", "WexTools", "Simulation.FrameVisibility.Wex.Tools"},
    {"miPopWexBases", "Wex Bases", "WexBases", "Simulation.FrameVisibility.Wex.Bases"},
    {"miPopWexPositions", "Wex Positions", "WexPositions", "Simulation.FrameVisibility.Wex.Positions"},
    {"miPopNexTools", "Nex Tools", "NexTools", "Simulation.FrameVisibility.Nex.Tools"},
    {"miPopNexBases", "Nex Bases", "NexBases", "Simulation.FrameVisibility.Nex.Bases"},
    {"miPopNexPositions", "Nex Positions", "NexPositions", "Simulation.FrameVisibility.Nex.Positions"},
};
static_assert(sizeof(rMainPeriphery::frameItems) / sizeof(QAction*) == TFormMain::FrameKindCount);
const char* const kAllFramesKey = "Simulation.FrameVisibility.All";

// The 16-pixel pictures of the status bar's switches, by image index.
enum Image { ImgWorld, ImgLocal, ImgGridTrans, ImgGridRot, ImgFrames, ImgHold, ImgCollision, ImgNotes, ImgLimits };

// A frame's three axes from origin to the given ends, x red, y green, z
// blue.
void DrawAxes(QPainter& g, double width, QPointF origin, QPointF x, QPointF y, QPointF z) {
  g.setPen(QPen(Qt::red, width));
  g.drawLine(origin, x);
  g.setPen(QPen(QColor(0, 150, 0), width));
  g.drawLine(origin, y);
  g.setPen(QPen(Qt::blue, width));
  g.drawLine(origin, z);
}

QIcon StatusIcon(int index) {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 40, 40);
  g.setPen(QPen(ink, 1.2));
  switch (index) {
    case ImgWorld:  // a globe
      g.setBrush(QColor(140, 190, 235));
      g.drawEllipse(QRectF(2, 2, 12, 12));
      g.drawEllipse(QRectF(5, 2, 6, 12));
      g.drawLine(QPointF(2, 8), QPointF(14, 8));
      break;
    case ImgLocal:  // a small frame of three axes on a box
      g.setBrush(QColor(230, 200, 120));
      g.drawRect(QRectF(5, 6, 8, 8));
      DrawAxes(g, 1.5, QPointF(3, 13), QPointF(9, 13), QPointF(3, 2), QPointF(7, 9));
      break;
    case ImgGridTrans:  // a grid
      for (int i = 2; i <= 14; i += 4) {
        g.drawLine(QPointF(i, 2), QPointF(i, 14));
        g.drawLine(QPointF(2, i), QPointF(14, i));
      }
      break;
    case ImgGridRot:  // spokes of a dial
      g.drawEllipse(QRectF(2, 2, 12, 12));
      for (double a = 0; a < 360; a += 45) {
        g.save();
        g.translate(8, 8);
        g.rotate(a);
        g.drawLine(QPointF(0, 0), QPointF(6, 0));
        g.restore();
      }
      break;
    case ImgFrames:  // a frame of three axes
      DrawAxes(g, 1.8, QPointF(4, 12), QPointF(14, 12), QPointF(4, 2), QPointF(10, 6));
      break;
    case ImgHold:  // a pin
      g.setBrush(QColor(210, 60, 60));
      g.drawEllipse(QRectF(4, 2, 8, 8));
      g.drawLine(QPointF(8, 10), QPointF(8, 15));
      break;
    case ImgCollision:  // two boxes that overlap
      g.setBrush(QColor(120, 160, 220));
      g.drawRect(QRectF(2, 5, 7, 7));
      g.setBrush(QColor(240, 200, 60));
      g.drawRect(QRectF(7, 2, 7, 7));
      break;
    case ImgNotes:  // a note with lines
      g.setBrush(QColor(255, 240, 150));
      g.drawRect(QRectF(3, 2, 10, 12));
      for (int y = 5; y <= 11; y += 3) g.drawLine(QPointF(5, y), QPointF(11, y));
      break;
    default:  // joint limits: an arc with two stops
      g.drawArc(QRectF(2, 4, 12, 12), 20 * 16, 140 * 16);
      g.setPen(QPen(Qt::red, 2));
      g.drawLine(QPointF(13, 6), QPointF(15, 9));
      g.drawLine(QPointF(3, 6), QPointF(1, 9));
      break;
  }
  return QIcon(p);
}

QToolButton* CheckButton(QToolBar* bar, const char* name, const char* hint, int image) {
  auto* b = new QToolButton(bar);
  b->setObjectName(name);
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setToolTip(QString::fromUtf8(rxlt(hint)));
  b->setIcon(StatusIcon(image));
  bar->addWidget(b);
  return b;
}

// A number or an expression, kept as typed and shown with two decimals. Any
// step is taken: the editing commands snap to no grid with a step of zero
// or less.
rValueEdit* ValueEdit(QToolBar* bar, const char* name, const char* hint, double value) {
  auto* e = new rValueEdit(bar);
  e->setObjectName(name);
  e->setToolTip(QString::fromUtf8(rxlt(hint)));
  e->SetFormatString("%.2f");
  e->SetValue(value);
  e->setFixedWidth(62);
  bar->addWidget(e);
  return e;
}

// The switches are stored ints: the environment file holds them, and a
// value read back from it is a stored int too.
int EnvInt(const char* key, int fallback) {
  rEnvironment* env = rEnvironment::GetGlobal();
  return env->IsSet(key) ? rEnvironment::GetValue<rStoreInt>(env, key).value : fallback;
}

void SetEnvInt(const char* key, int value) {
  rEnvironment::SetValue(rEnvironment::GetGlobal(), key, rStoreInt(value), rEnvironment::Persisted);
}

// A layer keeps its visibility locked against the objects drawn on it; the
// switches unlock it for the change only.
void SetLockedVisibility(rLayer* layer, bool visible) {
  if (!layer) return;
  layer->SetLocking(false);
  layer->SetVisibility(visible);
  layer->SetLocking(true);
}

}  // namespace

void rMainSelectionListener::OnItemsChanged(rSelection* selection) { window->UpdateSelectionItemLabel(selection); }

void rMainSelectionListener::OnCommandClosed(rCommand*) {
  if (labelled) window->UpdateSelectionItemLabel(labelled);
}

void rMainSelectionListener::OnItemSyncronization(rSimNode::NodeSyncronization kind, rSimNode*, rSimNode*) {
  if (kind == rSimNode::SyncName || kind == rSimNode::SyncBatch) window->UpdateSelectionItemLabel(labelled);
}

namespace {

// The node of a selection's first item, when its items are nodes.
rSimNode* FirstSelectedNode(rSelection* selection) {
  if (auto* components = dynamic_cast<rSimResourceSelection*>(selection)) return components->GetNode(0);
  if (auto* nodes = dynamic_cast<rSimNodeSelection*>(selection)) return nodes->GetNode(0);
  return nullptr;
}

// The component a node belongs to (itself for a component).
rSimResource* ComponentOf(rSimNode* node) {
  for (; node; node = node->GetParent())
    if (rSimResource* component = node->GetResource()) return component;
  return nullptr;
}

}  // namespace

// The application data the switches write; its absence is an internal fault.
static rApplicationData* AppData(rCommander* commander) {
  rSelectionPool* pool = commander->GetManager().GetSelectionPool();
  rSelection* found = pool ? pool->GetSelectionClass(rApplicationData::ClassID) : nullptr;
  rASSERT(found);
  return static_cast<rApplicationData*>(found);
}

void TFormMain::BuildStatusControls() {
  rMainPeriphery& p = *periph_;
  QWidget* panel = findChild<QWidget*>("PanelGridControls");
  auto* bar = new QToolBar(panel);
  bar->setObjectName("ToolBarGridSettings");
  bar->setIconSize(QSize(16, 16));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setStyleSheet("QToolBar { border: 0px; padding: 0px; spacing: 1px; }");
  panel->layout()->addWidget(bar);

  rImageList images;
  for (int i = ImgWorld; i <= ImgLimits; ++i) images << StatusIcon(i);
  // The switches write the application data while the window's periphery
  // lives; a button that follows its command as the window closes (the
  // command dies, the button goes up) reaches nothing.
  auto data = [this]() -> rApplicationData* { return periph_ ? AppData(commandManager_) : nullptr; };

  p.worldLocal = CheckButton(bar, "ToolButtonWorldLocal", "Toggle World/Local Coordinates", ImgWorld);
  connect(p.worldLocal, &QToolButton::clicked, this, [this, data, images](bool local) {
    if (!data()) return;
    // The move commands read the reference system from the application
    // data when they start.
    data()->SetRefCoordSystem(local ? rApplicationData::Local : rApplicationData::World);
    // The drag utilities orient their handles by it; one that is not
    // registered is skipped.
    for (const char* name : {"simTranslate", "simRotate"})
      if (auto* drag = dynamic_cast<rDragUtilityCommand*>(commandManager_->GetCommand(name))) drag->SetUseAbsolute(!local);
    periph_->worldLocal->setIcon(images[local ? ImgLocal : ImgWorld]);
  });

  p.gridTrans = CheckButton(bar, "ToolButtonGridTrans", "Toggle Translational Grid", ImgGridTrans);
  p.gridTransValue = ValueEdit(bar, "ValueEditGridTrans", "Translational Grid Value", 100);
  p.gridRot = CheckButton(bar, "ToolButtonGridRot", "Toggle Rotational Grid", ImgGridRot);
  p.gridRotValue = ValueEdit(bar, "ValueEditGridRot", "Rotational Grid Value", 15);
  connect(p.gridTrans, &QToolButton::toggled, this,
          [data](bool on) {
            if (rApplicationData* d = data()) d->SetTranslationSnap(on);
          });
  connect(p.gridRot, &QToolButton::toggled, this, [data](bool on) {
            if (rApplicationData* d = data()) d->SetRotationSnap(on);
          });
  p.gridTransValue->OnValueChange = [data, edit = p.gridTransValue](QObject*) {
    if (rApplicationData* d = data()) d->SetTranslationStep(edit->GetValue());
  };
  p.gridRotValue->OnValueChange = [data, edit = p.gridRotValue](QObject*) {
    if (rApplicationData* d = data()) d->SetRotationStep(edit->GetValue());
  };

  p.positionVisibility = CheckButton(bar, "ToolButtonPositionVisibility", "Toggle Global Frame Visibility", ImgFrames);
  p.popFrames = new QMenu(this);
  p.popFrames->setObjectName("popFrames");
  for (int k = 0; k < FrameKindCount; ++k) {
    const FrameKindInfo& info = kFrameKinds[k];
    QAction* item = p.popFrames->addAction(QString::fromUtf8(rxlt(info.caption)));
    item->setObjectName(info.item);
    item->setCheckable(true);
    item->setChecked(true);
    p.frameItems[k] = item;
    const auto kind = FrameKind(k);
    connect(item, &QAction::triggered, this, [this, kind, item](bool checked) {
      // The click has toggled the item already; SetFrameLayerVisible decides
      // what it shows (a kind without a layer stays as it was).
      item->setChecked(!checked);
      SetFrameLayerVisible(kind, checked);
      RequestRender(true);
    });
  }
  p.positionVisibility->setMenu(p.popFrames);
  p.positionVisibility->setPopupMode(QToolButton::MenuButtonPopup);
  connect(p.positionVisibility, &QToolButton::clicked, this, &TFormMain::PositionVisibilityClick);

  auto command = [&](const char* name, const char* caption, const char* hint, const char* cmd, int image) {
    auto* b = new rCommandToolButton(bar);
    b->setObjectName(name);
    b->setToolTip(QString::fromUtf8(rxlt(hint)));
    if (caption) b->setText(QString::fromUtf8(rxlt(caption)));
    b->setToolButtonStyle(caption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    b->SetImageList(images);
    b->SetImageIndex(image);
    b->SetCommandName(cmd);
    b->SetCommandManager(commandManager_);
    b->SetToolBar(bar);
    return b;
  };
  command("rCommandToolHold", "Hold", "Lock Positions to World", "simHoldPoints", ImgHold);
  rCommandToolButton* coll =
      command("ToolButtonColl", nullptr, "Toggle Collision Detection", "simCollisionTest", ImgCollision);
  // The button shows the command's own state (it is checked while collision
  // checking is on, also when a click on nothing switches it off later), so
  // the application data follows what the button shows rather than the
  // state before the click.
  connect(coll, &QToolButton::toggled, this,
          [data](bool on) {
            if (rApplicationData* d = data()) d->SetCollisionDetection(on);
          });
  command("rCommandToolButtonShowNotes", nullptr, "Toggle Notes Visibility", "simSetNotesVisibility", ImgNotes);
  command("rCommandToolButtonLimitTest", nullptr, "Toggle Joint Limit Check", "simLimitTest", ImgLimits);

  // The application data starts with what the switches show.
  rApplicationData* start = AppData(commandManager_);
  start->SetRefCoordSystem(rApplicationData::World);
  start->SetTranslationSnap(false);
  start->SetRotationSnap(false);
  start->SetTranslationStep(p.gridTransValue->GetValue());
  start->SetRotationStep(p.gridRotValue->GetValue());
  start->SetCollisionDetection(coll->isChecked());
}

void TFormMain::SetFrameLayerVisible(FrameKind kind, bool visible) {
  if (!periph_ || kind < 0 || kind >= FrameKindCount) return;
  rLayer* layer = rLayerControl::FindLayer(kFrameKinds[kind].layer);
  if (!layer) return;
  QAction* item = periph_->frameItems[kind];
  item->setChecked(visible);
  SetLockedVisibility(layer, item->isChecked());
  SetEnvInt(kFrameKinds[kind].key, item->isChecked() ? 1 : 0);
}

void TFormMain::PositionVisibilityClick(bool down) {
  SetLockedVisibility(rLayerControl::NewLayer("ROOT_FRAME"), down);
  SetLockedVisibility(rLayerControl::FindLayer("RobotFrames"), down);
  for (QAction* item : periph_->frameItems) item->setEnabled(down);
  SetEnvInt(kAllFramesKey, down ? 1 : 0);
  RequestRender(false);
}

void TFormMain::ReadFrameVisibility() {
  if (!periph_) return;
  rEnvironment* env = rEnvironment::GetGlobal();
  if (!env->IsSet(kAllFramesKey)) SetEnvInt(kAllFramesKey, 1);
  const bool all = EnvInt(kAllFramesKey, 1) != 0;
  periph_->positionVisibility->setChecked(all);
  for (FrameKind kind : {NexPositions, NexTools, NexBases, WexPositions, WexTools, WexBases}) {
    const char* key = kFrameKinds[kind].key;
    if (!env->IsSet(key)) {
      SetEnvInt(key, 1);
      continue;
    }
    const bool shown = EnvInt(key, 1) != 0;
    periph_->frameItems[kind]->setChecked(shown);
    if (!shown) SetFrameLayerVisible(kind, false);
  }
  SetLockedVisibility(rLayerControl::NewLayer("ROOT_FRAME"), all);
  SetLockedVisibility(rLayerControl::FindLayer("RobotFrames"), all);
  for (QAction* item : periph_->frameItems) item->setEnabled(all);
}

void TFormMain::OnSelectionClassChanged(rSelection* selectionClass) {
  if (!periph_) return;
  periph_->classLinks.DisconnectAll();
  auto* kind = findChild<QLabel*>("SelectionLabel");
  if (!selectionClass) {
    kind->clear();
    findChild<QLabel*>("SelItemLabel")->clear();
    periph_->itemLinks.DisconnectAll();
    periph_->listener.labelled = nullptr;
    BuildObjectCommandMenu(nullptr);
    return;
  }
  kind->setText(QString::fromUtf8(selectionClass->GetAliasName().c_str()));
  UpdateSelectionItemLabel(selectionClass);
  Connect(selectionClass->GetSelectionChangedEvent(), &periph_->listener, &rMainSelectionListener::OnItemsChanged,
          &periph_->classLinks);
  BuildObjectCommandMenu(selectionClass);
}

void TFormMain::UpdateSelectionItemLabel(rSelection* selectionClass) {
  QString text;
  const int n = selectionClass ? selectionClass->Count() : 0;
  if (n == 1) {
    const rString name = selectionClass->GetItemName(0);
    text = QString::fromUtf8(name.IsEmpty() ? rxlt("1 item") : name.c_str());
  } else if (n >= 2) {
    text = QString::fromUtf8(rxlt("%1 items", std::to_string(n).c_str()));
  }
  findChild<QLabel*>("SelItemLabel")->setText(rShownText(text));
  // A rename does not change the selection: the label follows the named
  // item's component.
  if (!periph_) return;
  periph_->itemLinks.DisconnectAll();
  periph_->listener.labelled = selectionClass;
  if (n != 1) return;
  if (rSimResource* component = ComponentOf(FirstSelectedNode(selectionClass)))
    Connect(*component->GetNodeSyncronizationEvent(), &periph_->listener, &rMainSelectionListener::OnItemSyncronization,
            &periph_->itemLinks);
}
