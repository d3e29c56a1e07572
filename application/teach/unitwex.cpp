#include "teach/unitwex.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QEvent>
#include <algorithm>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QIcon>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSize>
#include <QSizePolicy>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>
#include <initializer_list>
#include <cmath>

#include "commands/rcommander.h"
#include "commands/rfiledialogsupport.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "editors/rpropertypanel.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/timagelist.h"
#include "mainwindow/unitmain.h"
#include "scene/rlayer.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/interface/rplugplaycommand.h"
#include "startup/rparameterinfo.h"
#include "scene/rvariablespace.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"
#include "simulation/commands/rtcprotatecommand.h"
#include "simulation/commands/rtcptranslatecommand.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/commands/rwexselection.h"
#include "simulation/wex/commands/rwexdragcommand.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "teach/rwexselectors.h"
#include "teach/rwexstatementgrid.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormWEX", TFormWEX)

namespace {

// The jog rows under the jog buttons: the area asks for the rows' whole
// height and scrolls them when it gets less.
class JogRowsArea final : public QScrollArea {
public:
  explicit JogRowsArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  QSize sizeHint() const override {
    // The property panel fixes its height to its rows.
    const int rows = widget() ? widget()->minimumHeight() : 0;
    return {QScrollArea::sizeHint().width(), rows + 2 * frameWidth()};
  }
  QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), 0}; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool eaten = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::Resize) updateGeometry();
    return eaten;
  }
};

struct WexActionRow {
  const char* name;
  const char* caption;
  const char* hint;
  int tag;
  int kind;  // statement kind of an add action, 0 for none
};

// The window's actions; a Tag of -1 marks an action without a rule.
const WexActionRow kWexActions[] = {
    {"wexJogJoint", "Jog Joints", "Jog Joints by Dragging with Mouse", 0, 0},
    {"wexProgramNew", "New Program", "New Program", 4, 0},
    {"wexProgramLoad", "Load Program", "Load Program", 4, 0},
    {"wexProgramSave", "Save Program", "SaveProgram", 1, 0},
    {"wexProgramDelete", "Delete Program", "Delete Program", 1, 0},
    {"wexProgramSaveAsNex", "Export to Nexcode", "Export to Nexcode", 1, 0},
    {"wexRoutineNew", "New Sequence", "New Sequence", 1, 0},
    {"wexRoutineDelete", "Delete Sequence", "Delete Sequence", 2, 0},
    {"wexRoutineCopy", "Copy Sequence", "Copy Sequence", 2, 0},
    {"wexRoutineCut", "Cut Sequence", "Cut Sequence", 2, 0},
    {"wexRoutinePaste", "Paste Sequence", "Paste Sequence", 5, 0},
    {"wexRoutineRename", "Rename Sequence", "Rename Sequence", 2, 0},
    {"wexStatementAddPtp", "PTP", "Add Point To Point Motion", 10, rWexStatementGrid::StatementPtp},
    {"wexStatementAddLinear", "Linear", "Add Linear Motion Statement", 14, rWexStatementGrid::StatementLinear},
    {"wexStatementAddHome", "Move Home", "Add Move Home Statement", 10, rWexStatementGrid::StatementHome},
    {"wexStatementAddGrasp", "Grasp", "Grasp an Item with a Gripper", 22, rWexStatementGrid::StatementGrasp},
    {"wexStatementAddRelease", "Release", "Release grasped item", 38, rWexStatementGrid::StatementRelease},
    {"wexStatementAddSetBase", "Set Base", "Change base location", 14, rWexStatementGrid::StatementSetBase},
    {"wexStatementAddSetTool", "Set Tool", "Change tool location", 14, rWexStatementGrid::StatementSetTool},
    {"wexStatementAddSetBin", "Bin Out", "Set Bin Out", 6, rWexStatementGrid::StatementSetOutput},
    {"wexStatementAddWaitBin", "Bin In", "Wait For Binary Input", 6, rWexStatementGrid::StatementWaitInput},
    {"wexStatementAddCallRoutine", "Call Routine", "Call a Subroutine", 6, rWexStatementGrid::StatementCall},
    {"wexStatementAddDelay", "Delay", "Add Delay Statement", 2, rWexStatementGrid::StatementDelay},
    {"wexStatementAddComment", "Comment", "Add Comment Statement", 2, rWexStatementGrid::StatementComment},
    {"wexStatementAddHalt", "Halt Simulation", "Halt the Simulation", 6, rWexStatementGrid::StatementHalt},
    {"wexStatementAddStartRemoteRoutine", "Start Remote Routine", "Start a Remote Routine", 6,
     rWexStatementGrid::StatementRemoteCall},
    {"wexStatementAddWaitRemoteRoutine", "Wait for Remote Routine", "Wait for Remote Routine to Complete", 6,
     rWexStatementGrid::StatementRemoteWait},
    {"wexStatementDelete", "Delete", "Delete Current Statement", 3, 0},
    {"wexConnectComponents", "wexConnectComponents", "wexConnectComponents", -1, 0},
    {"wexRoutineViewSmall", "wexRoutineViewSmall", "wexRoutineViewSmall", -1, 0},
};

const char* const kTagProperty = "zsTag";

// The routine pictures (ImageListRoutine) by image index: 0 a sequence,
// 1 cut, 2 copy, 3 paste, 4 new, 5 delete, 6 the current sequence.
QImage WexRoutinePicture(int index) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A sheet with lines of text; the current sequence's sheet is yellow with
  // a green arrow pointing at it.
  auto sheet = [&p](const QRectF& r, const QColor& paper) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(paper);
    p.drawRect(r);
    p.setPen(QPen(QColor(70, 120, 200), 1));
    for (double y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
      p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
  };
  switch (index) {
    case 1:  // scissors
      p.setPen(QPen(QColor(60, 60, 60), 1.5));
      p.drawLine(QPointF(4, 1), QPointF(10, 11));
      p.drawLine(QPointF(12, 1), QPointF(6, 11));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(2.5, 10.5, 4, 4));
      p.drawEllipse(QRectF(9.5, 10.5, 4, 4));
      break;
    case 2:
      sheet(QRectF(1.5, 1.5, 8, 10), Qt::white);
      sheet(QRectF(6.5, 4.5, 8, 10), Qt::white);
      break;
    case 3:
      p.setPen(QPen(QColor(90, 60, 20), 1));
      p.setBrush(QColor(190, 140, 70));
      p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
      sheet(QRectF(6.5, 6.5, 8, 8.5), Qt::white);
      break;
    case 4:
      sheet(QRectF(2.5, 3.5, 9, 11), Qt::white);
      p.setPen(QPen(QColor(230, 170, 0), 2));
      p.drawLine(QPointF(12, 1), QPointF(12, 7));
      p.drawLine(QPointF(9, 4), QPointF(15, 4));
      break;
    case 5:
      p.setPen(QPen(QColor(200, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
      p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
      break;
    case 6:
      sheet(QRectF(5.5, 1.5, 9, 13), QColor(255, 236, 120));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 150, 50));
      p.drawPolygon(QPolygonF({QPointF(0.5, 4.5), QPointF(5.5, 8), QPointF(0.5, 11.5)}));
      break;
    default:
      sheet(QRectF(3.5, 1.5, 9, 13), Qt::white);
      break;
  }
  return image;
}

// The pictures of the program actions by their image index in the window's
// action images: 22 load (an open folder), 23 save (a disk), 25 export to
// Nexcode (a sheet with an arrow to the controller). The sequence actions
// take the routine pictures (cut, copy, paste, new, delete).
QImage WexProgramPicture(int index) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case 22:  // load: an open folder
      p.setPen(QPen(QColor(120, 90, 20), 1));
      p.setBrush(QColor(240, 200, 90));
      p.drawRect(QRectF(1.5, 4.5, 12, 9));
      p.setBrush(QColor(255, 225, 130));
      p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
      break;
    case 23:  // save: a disk
      p.setPen(QPen(QColor(30, 50, 110), 1));
      p.setBrush(QColor(70, 110, 200));
      p.drawRect(QRectF(1.5, 1.5, 13, 13));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(QRectF(4.5, 9.5, 7, 5));
      break;
    default:  // export: a sheet and an arrow
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 1.5, 8, 12));
      p.setPen(QPen(QColor(70, 120, 200), 1));
      for (double y = 4.5; y < 12; y += 2.5) p.drawLine(QPointF(3, y), QPointF(8, y));
      p.setPen(QPen(QColor(200, 90, 20), 2));
      p.drawLine(QPointF(8, 10), QPointF(14, 10));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(200, 90, 20));
      p.drawPolygon(QPolygonF({QPointF(12, 6.5), QPointF(15.5, 10), QPointF(12, 13.5)}));
      break;
  }
  return image;
}

// The large pictures of the jog buttons (32 by 32): 0 jog joints (an arm
// with a curved arrow at its joint), 1 translate the tool (four arrows),
// 2 rotate the tool (a circular arrow).
QImage WexJogPicture(int index) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor arm(230, 120, 20), mark(40, 80, 170);
  auto arrowHead = [&p](QPointF tip, QPointF from, const QColor& c) {
    const QPointF d = tip - from;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0) return;
    const QPointF u(d.x() / len, d.y() / len), n(-u.y(), u.x());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({tip, tip - u * 6 + n * 4, tip - u * 6 - n * 4}));
  };
  switch (index) {
    case 0: {
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.setBrush(QColor(90, 90, 90));
      p.drawRect(QRectF(4.5, 25.5, 12, 5));
      p.setPen(QPen(arm, 5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(10, 25), QPointF(10, 14));
      p.drawLine(QPointF(10, 14), QPointF(24, 8));
      p.setPen(QPen(mark, 2));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(2, 6, 16, 16), 30 * 16, 120 * 16);
      arrowHead(QPointF(3.5, 11), QPointF(5, 8), mark);
      break;
    }
    case 1: {
      p.setPen(QPen(mark, 2.5));
      p.drawLine(QPointF(16, 5), QPointF(16, 27));
      p.drawLine(QPointF(5, 16), QPointF(27, 16));
      arrowHead(QPointF(16, 2), QPointF(16, 10), mark);
      arrowHead(QPointF(16, 30), QPointF(16, 22), mark);
      arrowHead(QPointF(2, 16), QPointF(10, 16), mark);
      arrowHead(QPointF(30, 16), QPointF(22, 16), mark);
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.setBrush(arm);
      p.drawEllipse(QRectF(12, 12, 8, 8));
      break;
    }
    default: {
      p.setPen(QPen(mark, 2.5));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(5, 5, 22, 22), 60 * 16, 280 * 16);
      arrowHead(QPointF(24, 5.5), QPointF(18, 4.5), mark);
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.setBrush(arm);
      p.drawEllipse(QRectF(12, 12, 8, 8));
      break;
    }
  }
  return image;
}

// The statement pictures by image index (the grid's and the statement
// actions'), drawn here: a tinted 16-pixel tile with a short mark. A skin
// may replace them.
QVector<QPixmap> WexStatementPictures() {
  struct Mark {
    const char* text;
    QColor colour;
  };
  const QColor motion(70, 120, 200), signal(60, 150, 90), flow(180, 120, 40), grip(170, 70, 150), other(110, 110, 110);
  const Mark marks[] = {{"C", flow},   {"#", other},  {"G", grip},   {"I", signal}, {"", other},   {"P", motion},
                        {"L", motion}, {"O", signal}, {"R", grip},   {"D", flow},   {"H", QColor(200, 50, 50)},
                        {"X", other},  {"S", flow},   {"W", flow},   {"M", motion}, {"B", motion}, {"T", motion}};
  QVector<QPixmap> out;
  for (const Mark& m : marks) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(m.colour);
    painter.setPen(m.colour.darker(140));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = painter.font();
    f.setPixelSize(10);
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, m.text);
    out << p;
  }
  return out;
}
const char* const kKindProperty = "zsStatementKind";

QString WexRoutineCaption(const rWexRoutine* routine) {
  const rString name(routine->name);
  return name.IsEmpty() ? QStringLiteral("Main") : QString::fromUtf8(name.c_str());
}

void WexCollectExecutors(rSimNode* node, QList<rWexExecutor*>& out) {
  for (rFunctionality* f = node->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f))
    if (auto* e = dynamic_cast<rWexExecutor*>(f)) out << e;
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) WexCollectExecutors(c, out);
}

}  // namespace

// --- construction -----------------------------------------------------------------

TFormWEX::TFormWEX(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormWEX");
  setWindowTitle(rxlt("Teach"));
  resize(220, 628);

  AskText = [this](const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString got = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok) value = got;
    return ok;
  };
  AskFile = [this](bool save, const rString& filter, int entry, QString& file) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    rFileDialogSupport::SetFilter(&dialog, filter, entry);
    if (save) dialog.setDefaultSuffix("wex");
    if (!file.isEmpty()) dialog.selectFile(file);
    return rFileDialogSupport::Run(&dialog, file);
  };

  BuildFrame();

  mainWindow_ = FindMainWindow(owner);
  if (!rASSERT(mainWindow_)) return;
  commander_ = mainWindow_->GetCommandManager();
  if (!rASSERT(commander_)) return;
  for (rCommandToolButton* b : findChildren<rCommandToolButton*>()) b->SetCommandManager(commander_);
  RegisterOwnCommands();
  rSimContext* context = mainWindow_->GetSimContext();
  grid_->SetSimContext(context);
  // A skin may bring its own billboard pictures; the program draws them
  // otherwise.
  QImage normal = mainWindow_->LoadSkinBitmap("imgWexProgramBillboard.tga");
  QImage active = mainWindow_->LoadSkinBitmap("imgWexProgramActiveBillboard.tga");
  if (normal.isNull()) normal = rWexBillboards::DefaultPicture(false);
  if (active.isNull()) active = rWexBillboards::DefaultPicture(true);
  billboards_ = std::make_unique<rWexBillboards>(&commander_->GetManager(), normal, active);
  billboards_->SetBindHandler([this](rWexExecutor* executor) { BindExecutor(executor, true); });
  billboards_->SetRemovedHandler([this](rWexExecutor* gone) {
    // The bound executor's own death is handled by OnExecutorDestroyed;
    // another's dying still unbinds, as the table of programs changed.
    if (!boundResource_ || gone == executor_) return;
    interactive_ = false;
    BindExecutor(nullptr, false);
    interactive_ = !running_;
  });

  rSelectionPool* pool = commander_->GetManager().GetSelectionPool();
  rASSERT(pool && pool->GetSelectionClass(rWexStatementSelection::ClassID));
  if (pool) {
    if (auto* world = dynamic_cast<rSimWorldSelection*>(pool->GetSelectionClass(rSimWorldSelection::ClassID)))
    {
      Connect(world->GetResourceRemovedEvent(), this, &TFormWEX::OnResourceRemoved, &worldLinks_);
      Connect(world->GetResourceAddedEvent(), this, &TFormWEX::OnResourceAdded, &worldLinks_);
    }
    if (rSelection* s = pool->GetSelectionClass(rWexProgramSelection::ClassID))
      Connect(s->GetSelectionChangedEvent(), this, &TFormWEX::OnProgramSelectionChanged, &worldLinks_);
    if (rSelection* s = pool->GetSelectionClass(rWexStatementSelection::ClassID))
      Connect(s->GetSelectionChangedEvent(), this, &TFormWEX::OnStatementSelectionChanged, &worldLinks_);
  }
  if (context) Connect(context->Simulation.GetRunStateEvent(), this, &TFormWEX::OnRunStateChanged, &worldLinks_);
  // A gripper docked or undocked by plug-and-play brings or takes the
  // routes that Grasp and Release need.
  if (auto* plugPlay = dynamic_cast<rPlugPlayCommand*>(commander_->GetManager().ResolveCommand("simPlugPlay"))) {
    Connect(plugPlay->GetDockedEvent(), this, &TFormWEX::OnPlugPlayDocking, &worldLinks_);
    Connect(plugPlay->GetUnDockedEvent(), this, &TFormWEX::OnPlugPlayDocking, &worldLinks_);
  }
  controllerWatch_.SetOwner(this, &TFormWEX::ControllerDied);
  running_ = context && context->Simulation.IsRunning();
  interactive_ = !running_;

  // The jog strip takes the product's colour 3.
  if (rParameterInfo* parameters = mainWindow_->GetParameters()) {
    const QColor colour = parameters->GetColor(3);
    for (QWidget* w : {panelColor_, panelColorTopBorder_, static_cast<QWidget*>(jogBar_)}) {
      QPalette palette = w->palette();
      palette.setColor(QPalette::Window, colour);
      palette.setColor(QPalette::Button, colour);
      w->setPalette(palette);
      w->setAutoFillBackground(true);
    }
  }
  // Entering the window gives the selection focus to the robot's positions,
  // tools, bases, sequences and programs; programs first.
  appContext_ = new rAppContext(this);
  appContext_->setObjectName("rAppContext1");
  appContext_->SetRegName("Wex");
  for (const char* group : {"WexPositionOrder", "WexToolOrder", "WexBaseOrder", "WexRoutineSelection",
                            "WexProgramSelection", "DefaultOrder"})
    appContext_->AddSelGroup(group);
  appContext_->SetCurrentGroup(4);
  connect(appContext_, &rAppContext::OnActivated, this, [this](QObject*) {
    if (InFront()) FormShow();
  });
  connect(appContext_, &rAppContext::OnDeactivated, this, [this](QObject*) { FormHide(); });
  mainWindow_->RegisterAppContext(appContext_);
  RefreshItemStates();
}

TFormWEX::~TFormWEX() {
  controllerWatch_ = nullptr;
  UnRegisterOwnCommands();
  worldLinks_.DisconnectAll();
  executorLinks_.DisconnectAll();
  // The billboards let go of their handles while the manager lives.
  billboards_.reset();
  if (grid_) {
    grid_->SetPoint(nullptr);
    grid_->SetRoutine(nullptr);
  }
}

QAction* TFormWEX::MakeAction(const char* name, const char* caption, const char* hint, int tag) {
  auto* action = new QAction(rxlt(caption), this);
  action->setObjectName(name);
  action->setToolTip(rxlt(hint));
  action->setProperty(kTagProperty, tag);
  actions_[rString(name)] = action;
  return action;
}

void TFormWEX::BuildFrame() {
  for (const WexActionRow& row : kWexActions) {
    QAction* a = MakeAction(row.name, row.caption, row.hint, row.tag);
    a->setProperty(kKindProperty, row.kind);
  }
  // The statement and action pictures ("imlStatements", drawn here; a skin
  // may replace them): 0 to 16 the statements' as the grid shows them, then
  // 17 cut, 18 copy, 19 paste, 20 new, 22 load, 23 save and 25 export. The
  // sequence and program buttons thus show pictures, and the narrow
  // window's bar holds all eight.
  statementImages_ = new TImageList(this);
  statementImages_->setObjectName("imlStatements");
  for (const QPixmap& picture : WexStatementPictures()) statementImages_->Add(picture.toImage());
  while (statementImages_->Count() <= 25) {
    const int i = statementImages_->Count();
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    if (i >= 17 && i <= 20) picture = WexRoutinePicture(i - 16);  // cut, copy, paste, new
    if (i == 22 || i == 23 || i == 25) picture = WexProgramPicture(i);
    statementImages_->Add(picture);
  }
  // The buttons are made with their pictures: a bar laid out with captions
  // would keep the window at their width.
  ApplyStatementImages();
  auto on = [this](const char* name, void (TFormWEX::*handler)()) {
    connect(Action(name), &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  on("wexProgramNew", &TFormWEX::wexProgramNewExecute);
  on("wexProgramLoad", &TFormWEX::wexProgramLoadExecute);
  on("wexProgramSave", &TFormWEX::wexProgramSaveExecute);
  on("wexProgramDelete", &TFormWEX::wexProgramDeleteExecute);
  on("wexProgramSaveAsNex", &TFormWEX::wexProgramSaveAsNexExecute);
  on("wexRoutineNew", &TFormWEX::wexRoutineNewExecute);
  on("wexRoutineRename", &TFormWEX::wexRoutineRenameExecute);
  on("wexRoutineDelete", &TFormWEX::wexRoutineDeleteExecute);
  on("wexRoutineCopy", &TFormWEX::wexRoutineCopyExecute);
  on("wexRoutineCut", &TFormWEX::wexRoutineCutExecute);
  on("wexRoutinePaste", &TFormWEX::wexRoutinePasteExecute);
  connect(Action("wexJogJoint"), &QAction::triggered, this, [this] { DefActionExecute(Action("wexJogJoint")); });
  for (const WexActionRow& row : kWexActions)
    if (row.kind) {
      const int kind = row.kind;
      connect(Action(row.name), &QAction::triggered, this, [this, kind] { AddStatement(kind); });
    }
  connect(Action("wexStatementDelete"), &QAction::triggered, this, [this] {
    if (!grid_->GetStatement() || running_) return;
    grid_->DeleteStatement(grid_->GetStatement());
    MarkModified();
    RefreshItemStates();
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* panelProgram = new QWidget(this);
  panelProgram->setObjectName("PanelProgram");
  panelProgram->setFixedHeight(33);
  auto* label = new QLabel(rxlt("No Program Selected"), panelProgram);
  label->setObjectName("ResourceLabel");
  label->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(panelProgram))->addWidget(label);
  resourceLabel_ = label;
  panelProgram->hide();
  column->addWidget(panelProgram);

  // Everything below waits for a bound robot: the line says how to bind one.
  bindHint_ = new QLabel(rxlt("No robot is bound. To teach a robot, click its program billboard (the square "
                              "on the robot) in the 3D view; click it again to let the robot go."),
                         this);
  bindHint_->setObjectName("LabelBindHint");
  bindHint_->setWordWrap(true);
  bindHint_->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
  bindHint_->setMargin(4);
  column->addWidget(bindHint_);

  // Jog: the command buttons and the parameter panel of the teach point.
  auto* panelJog = new QWidget(this);
  panelJog->setObjectName("PanelJog");
  // At least the design's 144; where the window has room the panel grows
  // to show every row (a robot's six joints), in a short window the rows
  // scroll.
  panelJog->setMinimumHeight(144);
  panelJog->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* grbJog = new QGroupBox(rxlt("Jog"), panelJog);
  grbJog->setObjectName("grbJog");
  (new QVBoxLayout(panelJog))->addWidget(grbJog);
  panelJog->layout()->setContentsMargins(0, 0, 0, 0);
  auto* jogColumn = new QVBoxLayout(grbJog);
  panelColor_ = new QFrame(grbJog);
  panelColor_->setObjectName("PanelColor");
  static_cast<QFrame*>(panelColor_)->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panelColor_->setMinimumHeight(64);
  auto* colorColumn = new QVBoxLayout(panelColor_);
  colorColumn->setContentsMargins(0, 0, 0, 0);
  colorColumn->setSpacing(0);
  panelColorTopBorder_ = new QWidget(panelColor_);
  panelColorTopBorder_->setObjectName("PanelColorTopBorder");
  panelColorTopBorder_->setFixedHeight(4);
  colorColumn->addWidget(panelColorTopBorder_);
  jogBar_ = new QToolBar(panelColor_);
  jogBar_->setObjectName("ToolBarJog");
  jogBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  struct JogButton {
    const char* name;
    const char* caption;
    const char* command;
    int tag;
  };
  // The large jog pictures live in an image list of their own, which a skin
  // can replace.
  jogImages_ = new TImageList(this);
  jogImages_->setObjectName("ImageListJog32");
  for (int i = 0; i < 3; ++i) jogImages_->Add(WexJogPicture(i));
  const std::initializer_list<JogButton> jogButtons = {
      JogButton{"rCommandToolButtonJogJoints", "Jog Joints", "wexJogJoint", 8},
      JogButton{"rCommandToolButtonTrnTool", "Trn Tool", "wexTcpTranslate", 12},
      JogButton{"rCommandToolButtonRotTool", "Rot Tool", "wexTcpRotate", 12}};
  for (const JogButton& j : jogButtons) {
    auto* b = new rCommandToolButton(jogBar_);
    b->setObjectName(j.name);
    b->setText(rxlt(j.caption));
    b->setIcon(QIcon(QPixmap::fromImage(jogImages_->GetShownImage(int(&j - jogButtons.begin())))));
    b->setIconSize(QSize(32, 32));
    // The caption under the large picture, on a button of at least the
    // design's 54 by 52.
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumSize(54, 52);
    b->SetCommandName(j.command);
    b->setProperty(kTagProperty, j.tag);
    jogBar_->addWidget(b);
  }
  // A skin's pictures reach the buttons when it replaces the list's images.
  connect(jogImages_, &TImageList::Changed, this, [this] {
    const char* const names[] = {"rCommandToolButtonJogJoints", "rCommandToolButtonTrnTool",
                                 "rCommandToolButtonRotTool"};
    for (int i = 0; i < 3; ++i)
      if (auto* b = jogBar_->findChild<rCommandToolButton*>(names[i]))
        b->setIcon(QIcon(QPixmap::fromImage(jogImages_->GetShownImage(i))));
  });
  colorColumn->addWidget(jogBar_);
  jogColumn->addWidget(panelColor_);
  auto* rows = new JogRowsArea(grbJog);
  rows->setObjectName("ScrollBoxJogRows");
  paramPanel_ = new rPropertyPanel();
  paramPanel_->setObjectName("ParamPanel");
  rows->setWidget(paramPanel_);
  jogColumn->addWidget(rows);
  column->addWidget(panelJog);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  splitter->setChildrenCollapsible(false);

  // Sequences.
  auto* panelRoutine = new QWidget(splitter);
  panelRoutine->setObjectName("PanelRoutine");
  panelRoutine->setMinimumHeight(85);
  auto* groupRoutine = new QGroupBox(rxlt("Sequences"), panelRoutine);
  groupRoutine->setObjectName("GroupBoxRoutine");
  (new QVBoxLayout(panelRoutine))->addWidget(groupRoutine);
  panelRoutine->layout()->setContentsMargins(0, 0, 0, 0);
  auto* routineColumn = new QVBoxLayout(groupRoutine);
  // The sequence and program buttons as a flat row of small pictures, so
  // all eight stay in sight in the narrow window.
  auto* bar1 = new QWidget(groupRoutine);
  bar1->setObjectName("ToolBar1");
  auto* bar1Row = new QHBoxLayout(bar1);
  bar1Row->setContentsMargins(0, 0, 0, 0);
  bar1Row->setSpacing(0);
  auto addButton = [this, bar1, bar1Row](const char* action) {
    auto* button = new QToolButton(bar1);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    button->setDefaultAction(Action(action));
    bar1Row->addWidget(button);
    return button;
  };
  for (const char* n : {"wexRoutineNew", "wexRoutineCut", "wexRoutineCopy", "wexRoutinePaste", "wexRoutineDelete"})
    addButton(n);
  auto* separator = new QFrame(bar1);
  separator->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  bar1Row->addSpacing(2);
  bar1Row->addWidget(separator);
  bar1Row->addSpacing(2);
  for (const char* n : {"wexProgramLoad", "wexProgramSave"}) addButton(n);
  addButton("wexProgramSaveAsNex")->setObjectName("ToolButtonWexToNex");
  bar1Row->addStretch(1);
  routineColumn->addWidget(bar1);
  sequences_ = new QListWidget(groupRoutine);
  sequences_->setObjectName("ListViewSequences");
  routineImages_ = new TImageList(this);
  routineImages_->setObjectName("ImageListRoutine");
  for (int i = 0; i <= 6; ++i) routineImages_->Add(WexRoutinePicture(i));
  BuildRoutineMenu();
  sequences_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sequences_, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { routineMenu_->popup(sequences_->viewport()->mapToGlobal(at)); });
  ShowLargeSequenceIcons(true);
  connect(sequences_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (!refreshingList_) ListViewSequencesSelectItem(item);
  });
  connect(sequences_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!refreshingList_) ListViewSequencesEdited(item);
  });
  routineColumn->addWidget(sequences_);

  // Statements.
  auto* panelStatements = new QWidget(splitter);
  panelStatements->setObjectName("PanelStatements");
  panelStatements->setMinimumHeight(120);
  auto* groupStatements = new QGroupBox(rxlt("Statements"), panelStatements);
  groupStatements->setObjectName("GroupBoxStatements");
  (new QVBoxLayout(panelStatements))->addWidget(groupStatements);
  panelStatements->layout()->setContentsMargins(0, 0, 0, 0);
  auto* statementColumn = new QVBoxLayout(groupStatements);
  auto* parameters = new QWidget(groupStatements);
  parameters->setObjectName("PanelStatementParameters");
  parameters->setFixedHeight(24);
  BuildStatementPanels(parameters);
  BuildMotionPanel(parameters);
  statementColumn->addWidget(parameters);
  // The statement buttons wrap after Halt into a second row, so every
  // button stays in sight in the narrow window. Each button carries its own
  // name, so a skin, a caption table or a hidden-element list can name it;
  // the last three stay hidden.
  auto* bar2 = new QWidget(groupStatements);
  bar2->setObjectName("ToolBar2");
  auto* bar2Rows = new QVBoxLayout(bar2);
  bar2Rows->setContentsMargins(0, 0, 0, 0);
  bar2Rows->setSpacing(0);
  QHBoxLayout* bar2Row = nullptr;
  struct StatementButton {
    const char* button;
    const char* action;
    bool shown;
    bool wraps;  // the first button of a new row
  };
  for (const StatementButton& b :
       {StatementButton{"ToolButtonPtp", "wexStatementAddPtp", true, true},
        StatementButton{"ToolButtonLin", "wexStatementAddLinear", true, false},
        StatementButton{"ToolButtonGrasp", "wexStatementAddGrasp", true, false},
        StatementButton{"ToolButton1Release", "wexStatementAddRelease", true, false},
        StatementButton{"ToolButtonCall", "wexStatementAddCallRoutine", true, false},
        StatementButton{"ToolButtonComment", "wexStatementAddComment", true, false},
        StatementButton{"ToolButtonDelay", "wexStatementAddDelay", true, false},
        StatementButton{"ToolButtonStop", "wexStatementAddHalt", true, false},
        StatementButton{"ToolButtonSetOutput", "wexStatementAddSetBin", true, true},
        StatementButton{"ToolButtonWaitInput", "wexStatementAddWaitBin", true, false},
        StatementButton{"ToolButtonCallRemote", "wexStatementAddStartRemoteRoutine", true, false},
        StatementButton{"ToolButtonWaitRemote", "wexStatementAddWaitRemoteRoutine", true, false},
        StatementButton{"ToolButtonDelete", "wexStatementDelete", true, false},
        StatementButton{"ToolButtonSetBase", "wexStatementAddSetBase", false, false},
        StatementButton{"ToolButtonSetTool", "wexStatementAddSetTool", false, false},
        StatementButton{"ToolButtonHome", "wexStatementAddHome", false, false}}) {
    if (b.wraps || !bar2Row) {
      if (bar2Row) bar2Row->addStretch(1);
      bar2Row = new QHBoxLayout;
      bar2Row->setSpacing(0);
      bar2Rows->addLayout(bar2Row);
    }
    auto* button = new QToolButton(bar2);
    button->setObjectName(b.button);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    button->setDefaultAction(Action(b.action));
    bar2Row->addWidget(button);
    if (!b.shown) button->hide();
  }
  if (bar2Row) bar2Row->addStretch(1);
  statementColumn->addWidget(bar2);
  grid_ = new rWexStatementGrid(groupStatements);
  grid_->setObjectName("WexStatementGrid");
  grid_->setToolTip(rxlt("Click To Select or Drag to Move a Statement"));
  ApplyStatementImages();
  connect(statementImages_, &TImageList::Changed, this, [this] { ApplyStatementImages(); });
  grid_->OnStatmentChanged = [this](QObject*) { OnGridStatementChanged(); };
  grid_->OnStatementSelected = [this](QObject*) {
    if (interactive_ && commander_) commander_->GetManager().Abort();
  };
  grid_->installEventFilter(this);
  statementColumn->addWidget(grid_, 1);
  column->addWidget(splitter, 1);
}

void TFormWEX::ApplyStatementImages() {
  if (grid_) {
    grid_->Images.clear();
    for (int i = 0; i <= 16 && i < statementImages_->Count(); ++i)
      grid_->Images << QPixmap::fromImage(statementImages_->GetShownImage(i));
    grid_->update();
  }
  // Each action's picture by its image number of the design.
  const std::pair<const char*, int> images[] = {{"wexProgramNew", 20},
                                                {"wexProgramLoad", 22},
                                                {"wexProgramSave", 23},
                                                {"wexProgramDelete", 11},
                                                {"wexProgramSaveAsNex", 25},
                                                {"wexRoutineNew", 20},
                                                {"wexRoutineDelete", 11},
                                                {"wexRoutineCopy", 18},
                                                {"wexRoutineCut", 17},
                                                {"wexRoutinePaste", 19},
                                                {"wexStatementAddPtp", 5},
                                                {"wexStatementAddLinear", 6},
                                                {"wexStatementAddHome", 6},
                                                {"wexStatementAddGrasp", 2},
                                                {"wexStatementAddRelease", 8},
                                                {"wexStatementAddSetBase", 8},
                                                {"wexStatementAddSetTool", 8},
                                                {"wexStatementAddSetBin", 7},
                                                {"wexStatementAddWaitBin", 3},
                                                {"wexStatementAddCallRoutine", 0},
                                                {"wexStatementAddDelay", 9},
                                                {"wexStatementAddComment", 1},
                                                {"wexStatementAddHalt", 10},
                                                {"wexStatementAddStartRemoteRoutine", 12},
                                                {"wexStatementAddWaitRemoteRoutine", 13},
                                                {"wexStatementDelete", 11}};
  for (const auto& [name, image] : images)
    if (QAction* action = Action(name))
      action->setIcon(QIcon(QPixmap::fromImage(statementImages_->GetShownImage(image))));
}

void TFormWEX::BuildRoutineMenu() {
  routineMenu_ = new QMenu(this);
  routineMenu_->setObjectName("PopupMenuRoutine");
  auto* views = new QActionGroup(this);
  auto view = [this, views](const char* object, const char* caption, bool large) {
    QAction* a = routineMenu_->addAction(rxlt(caption));
    a->setObjectName(object);
    a->setCheckable(true);
    a->setChecked(large);
    views->addAction(a);
    connect(a, &QAction::triggered, this, [this, large] { ShowLargeSequenceIcons(large); });
  };
  view("SmallIcons1", "Small Icons", false);
  view("LargeIcons1", "Large Icons", true);
  routineMenu_->addSeparator();
  // Each entry runs the window's action and follows its state; the menu
  // shows the routine pictures, not the action's own.
  auto entry = [this](const char* object, const char* name, int image) {
    QAction* action = Action(name);
    if (!action) return;
    QAction* a = routineMenu_->addAction(action->text());
    a->setObjectName(object);
    if (image >= 0) a->setIcon(QIcon(QPixmap::fromImage(routineImages_->GetShownImage(image))));
    auto follow = [a, action] {
      a->setText(action->text());
      a->setEnabled(action->isEnabled());
      a->setVisible(action->isVisible());
    };
    follow();
    connect(action, &QAction::changed, a, follow);
    connect(a, &QAction::triggered, action, [action] { action->trigger(); });
  };
  entry("NewSequence1", "wexRoutineNew", 4);
  entry("CutRoutine1", "wexRoutineCut", -1);
  entry("CopySequence1", "wexRoutineCopy", 2);
  entry("PasteSequence1", "wexRoutinePaste", 3);
  entry("Delete1", "wexRoutineDelete", 5);
  entry("RenameSequence1", "wexRoutineRename", -1);
  routineMenu_->addSeparator();
  entry("Load1", "wexProgramLoad", -1);
  entry("Save1", "wexProgramSave", -1);
}

void TFormWEX::ShowLargeSequenceIcons(bool large) {
  // Small icons: picture left of the name, items in rows; large icons:
  // picture above the name, items on a grid. Both take the routine pictures.
  sequences_->setViewMode(large ? QListView::IconMode : QListView::ListMode);
  sequences_->setFlow(QListView::LeftToRight);
  sequences_->setWrapping(true);
  sequences_->setMovement(QListView::Static);
  sequences_->setResizeMode(QListView::Adjust);
  sequences_->setIconSize(QSize(16, 16));
  sequences_->setSpacing(large ? 4 : 2);
}

void TFormWEX::SetSequenceImage(QListWidgetItem* item, int image) {
  item->setData(Qt::UserRole, image);
  item->setIcon(QIcon(QPixmap::fromImage(routineImages_->GetShownImage(image))));
}

QAction* TFormWEX::Action(const char* name) const {
  auto it = actions_.find(rString(name));
  return it == actions_.end() ? nullptr : it->second;
}

QList<rWexExecutor*> TFormWEX::WorldExecutors() const {
  QList<rWexExecutor*> out;
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  if (context && context->Simulation.GetWorld()) WexCollectExecutors(context->Simulation.GetWorld(), out);
  return out;
}

void TFormWEX::DefActionExecute(QAction* action) {
  if (action && commander_) commander_->GetManager().Execute(action->objectName().toUtf8().constData(), 0, nullptr);
}

// --- messages ------------------------------------------------------------------------

void TFormWEX::Warn(const char* text) {
  dIzuzDialog::GetGlobal()->Message(text, rxlt("Teach"), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
}

void TFormWEX::Inform(const char* text) {
  dIzuzDialog::GetGlobal()->Message(text, rxlt("Teach"), dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
}

bool TFormWEX::Confirm(const char* text) {
  return dIzuzDialog::GetGlobal()->Message(text, rxlt("Confirm"), dIzuzDialog::Confirmation,
                                           dIzuzDialog::ButtonsYesNo) == dIzuzDialog::AnswerYes;
}

void TFormWEX::MarkModified() {
  if (commander_) commander_->GetManager().SetWorldModified();
}

// --- binding -------------------------------------------------------------------------

void TFormWEX::ShowPaths(bool on) {
  if (!program_) return;
  if (rWexRoutine* main = program_->GetMainRoutine()) main->SetPathVisibility(on);
  for (int i = 0; i < program_->GetRoutineCount(); ++i) program_->GetRoutine(i)->SetPathVisibility(on);
}

void TFormWEX::BindExecutor(rWexExecutor* executor, bool create) {
  if (selectionLevel_ == 1 && executor == executor_) executor = nullptr;
  if (boundResource_) ShowPaths(false);
  DropTeachPoint();
  controllerWatch_ = nullptr;
  grid_->SetRoutine(nullptr);
  boundResource_ = nullptr;
  executorLinks_.DisconnectAll();
  program_ = nullptr;
  routine_ = nullptr;
  statement_ = nullptr;
  static_cast<QLabel*>(resourceLabel_)->setText(QString());

  if (billboards_) billboards_->SetActive(executor_, false);
  executor_ = executor;
  if (billboards_ && executor_) billboards_->SetActive(executor_, true);
  if (executor_) {
    boundResource_ = executor_->GetResource();
    if (boundResource_) static_cast<QLabel*>(resourceLabel_)->setText(QString::fromUtf8(boundResource_->GetName()));
    program_ = executor_->GetProgram();
    controllerWatch_ = executor_->GetController();
    Connect(executor_->GetRoutineEvent(), this, &TFormWEX::OnExecutorRoutine, &executorLinks_);
    Connect(executor_->GetStatementEvent(), this, &TFormWEX::OnExecutorStatementIndex, &executorLinks_);
    Connect(executor_->GetDestroyEvent(), this, &TFormWEX::OnExecutorDestroyed, &executorLinks_);
    if (!program_ && create) {
      const rString component = boundResource_ ? rString(boundResource_->GetName()) : rString();
      program_ = executor_->NewProgram((component + "_Program").c_str());
      MarkModified();
    }
    if (executor_->GetController()) CreateTeachPoint();
  }
  RefreshRoutineList();
  if (program_ && program_->GetRoutineCount() > 0) {
    SetCurrentRoutine(nullptr);
    ShowPaths(true);
  } else {
    SetCurrentRoutine(program_ ? program_->GetMainRoutine() : nullptr);
  }
  if (program_) {
    selectionLevel_ = 1;
    if (!inProgramSelection_ && commander_) {
      inProgramSelection_ = true;
      rCommandManager& m = commander_->GetManager();
      if (rSelectionController* focus = m.GetSelectionController()) focus->SetCurrentFocusGroup("WexProgramSelection");
      if (auto* s = dynamic_cast<rWexProgramSelection*>(
              m.GetSelectionPool()->GetSelectionClass(rWexProgramSelection::ClassID)))
        s->SetCurrentProgram(program_);
      inProgramSelection_ = false;
    }
  } else {
    selectionLevel_ = 0;
  }
  // The program drags move the bound program's positions.
  if (commander_) {
    rCommandManager& m = commander_->GetManager();
    for (const char* name : {"SimTranslateProgram", "SimRotateProgram"})
      if (auto* drag = dynamic_cast<rWexProgramDragCommand*>(m.ResolveCommand(name))) drag->SetProgram(program_);
    // A TCP jog that was running goes on with the new robot's chain, or
    // ends when no robot is bound.
    for (rCommand* jog : {static_cast<rCommand*>(tcpTranslate_), static_cast<rCommand*>(tcpRotate_)})
      if (jog && jog->IsActive()) {
        if (boundResource_) m.Execute(jog, 0, nullptr);
        else m.Abort();
      }
  }
  RefreshItemStates();
}

void TFormWEX::SetCurrentRoutine(rWexRoutine* routine) {
  selectionLevel_ = 2;
  if (routine_ && routine_ != routine) routine_->SetPathVisibility(false);
  routine_ = routine;
  if (routine_) routine_->SetPathVisibility(true);
  grid_->SetRoutine(routine_);
  if (routine_) {
    const QString caption = WexRoutineCaption(routine_);
    const bool held = refreshingList_;
    refreshingList_ = true;
    for (int i = 0; i < sequences_->count(); ++i) {
      QListWidgetItem* item = sequences_->item(i);
      const bool current = item->text() == caption;
      SetSequenceImage(item, current ? 6 : 0);
      if (current) sequences_->setCurrentItem(item);
    }
    refreshingList_ = held;
  }
  RunSelectionBaseCommand();
  statement_ = nullptr;
  if (TFormMain* main = interactive_ ? LiveMainWindow() : nullptr) main->RequestRender(false);
  RefreshItemStates();
}

void TFormWEX::RunSelectionBaseCommand() {
  if (!interactive_ || !commander_) return;
  rCommandManager& m = commander_->GetManager();
  rSelectionPool* pool = m.GetSelectionPool();
  rCommand* working = m.GetConcreteCommand(false);
  if (!pool || !working || !pool->GetCurrent()) return;
  // The group the working command runs for (the first class that offers
  // it names it), run again for the class current now: a Translate of
  // components goes on as a Translate of what the sequence shows.
  for (int i = 0; i < pool->Count(); ++i)
    if (rSelection::CmdEntry* entry = pool->Get(i)->FindEntry(working)) {
      rCommand* command = pool->GetCurrent()->GetCommand(entry->name.c_str());
      if (command && command != working) m.Execute(command, 0, nullptr);
      return;
    }
}

// --- enabling ------------------------------------------------------------------------

void TFormWEX::RefreshItemStates() {
  statement_ = grid_->GetStatement();
  if (bindHint_) bindHint_->setVisible(!executor_);
  int gripper = 0;
  if (executor_) {
    if (!executor_->FindPublishedStandardAction("GRIPPER_GRASP").IsEmpty()) gripper |= 16;
    if (!executor_->FindPublishedStandardAction("GRIPPER_RELEASE").IsEmpty()) gripper |= 32;
  }
  auto allowed = [&](int tag) {
    if (tag < 0) return false;
    bool on = true;
    switch (tag & 3) {
      case 1: on = program_ != nullptr; break;
      case 2: on = routine_ != nullptr; break;
      case 3: on = statement_ != nullptr; break;
      default: break;
    }
    if (on) switch (tag & 12) {
        case 4: on = executor_ != nullptr; break;
        case 8: on = executor_ && executor_->GetController(); break;
        case 12: on = chain_ != nullptr; break;
        default: break;
      }
    if (on && (tag & 48) && (tag & 48 & gripper) != (tag & 48)) on = false;
    return on && !running_;
  };
  for (auto& [name, action] : actions_) action->setEnabled(allowed(action->property(kTagProperty).toInt()));
  for (rCommandToolButton* b : jogBar_->findChildren<rCommandToolButton*>())
    b->setEnabled(allowed(b->property(kTagProperty).toInt()));
  // The controls without an action (Tag 0) follow the same rule: while the
  // simulation runs the jog rows, the sequence list and the statement grid
  // take no input, so nothing of the teach point or the program changes
  // under the running robot.
  for (QWidget* control : {static_cast<QWidget*>(findChild<QScrollArea*>("ScrollBoxJogRows")),
                           static_cast<QWidget*>(sequences_), static_cast<QWidget*>(grid_)})
    if (control) control->setEnabled(allowed(0));
  // Paste needs a copied sequence (and, as everything, a stopped simulation).
  Action("wexRoutinePaste")->setEnabled(!running_ && program_ && program_->GetClipboardRoutine());
  RefreshCallRoutineCombo();
}

void TFormWEX::RefreshCallRoutineCombo() {
  RefreshStatementPanels();
  const bool isMain = program_ && routine_ == program_->GetMainRoutine();
  const int subroutines = program_ ? program_->GetRoutineCount() : 0;
  // Both only ever disable further: a running program keeps its sequences.
  QAction* del = Action("wexRoutineDelete");
  del->setEnabled(del->isEnabled() && program_ && routine_ && !isMain);
  QAction* call = Action("wexStatementAddCallRoutine");
  call->setEnabled(call->isEnabled() && program_ && routine_ && (subroutines >= 2 || (subroutines == 1 && isMain)));
}

// --- outside events ------------------------------------------------------------------

void TFormWEX::OnRunStateChanged(Kinetra*, bool running) {
  running_ = running;
  interactive_ = !running;
  RefreshItemStates();
}

void TFormWEX::OnProgramSelectionChanged(rSelection* selection) {
  if (inProgramSelection_) return;
  auto* s = dynamic_cast<rWexProgramSelection*>(selection);
  if (!s || !s->GetCurrentProgram()) return;
  inProgramSelection_ = true;
  if (auto* executor = dynamic_cast<rWexExecutor*>(s->GetCurrentProgram()->GetExecutor()))
    BindExecutor(executor, false);
  inProgramSelection_ = false;
}

void TFormWEX::OnStatementSelectionChanged(rSelection* selection) {
  auto* s = dynamic_cast<rWexStatementSelection*>(selection);
  if (!s || !routine_) return;
  rWexStatement* statement = s->GetCurrentStatement();
  if (statement && grid_->IndexOfStatement(statement) < 0) return;
  statementSelectionEcho_ = true;
  grid_->SetStatement(statement);
  OnGridStatementChanged();
  statementSelectionEcho_ = false;
}

void TFormWEX::OnResourceAdded(rSimResource*) {
  // A layout opened or a component dropped while the window is shown: its
  // programs get billboards too. A load adds many components at once, so
  // the billboards are built again once, after the last.
  if (!billboards_ || !billboards_->IsShown() || billboardsPending_) return;
  billboardsPending_ = true;
  QTimer::singleShot(0, this, [this] {
    billboardsPending_ = false;
    if (!billboards_->IsShown() || !BuildBillboards()) return;
    if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
  });
}

bool TFormWEX::BuildBillboards() {
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  if (!billboards_ || !context || !context->Simulation.GetWorld()) return false;
  billboards_->Show(context->Simulation.GetWorld(), executor_);
  billboards_->GetLayer()->SetVisibility(true);
  return true;
}

void TFormWEX::OnResourceRemoved(rSimResource* resource) {
  if (executor_ && boundResource_ == resource) BindExecutor(nullptr, false);
}

void TFormWEX::OnExecutorRoutine(rWexRoutine* routine) {
  if (routine != routine_) SetCurrentRoutine(routine);
}

void TFormWEX::OnExecutorStatementIndex(int index) {
  if (!routine_) return;
  statementSelectionEcho_ = true;
  grid_->SetStatement(index >= 0 && index < routine_->GetStatementCount() ? routine_->GetStatement(index) : nullptr);
  OnGridStatementChanged();
  statementSelectionEcho_ = false;
}

void TFormWEX::OnExecutorDestroyed(rWexExecutor* executor) {
  if (executor != executor_) return;
  // Nothing of the dying executor may be touched any more.
  executorLinks_.DisconnectAll();
  DropTeachPoint();
  controllerWatch_ = nullptr;
  grid_->SetRoutine(nullptr);
  executor_ = nullptr;
  boundResource_ = nullptr;
  program_ = nullptr;
  routine_ = nullptr;
  statement_ = nullptr;
  selectionLevel_ = 0;
  static_cast<QLabel*>(resourceLabel_)->setText(QString());
  RefreshRoutineList();
  RefreshItemStates();
}

void TFormWEX::OnPlugPlayDocking(rSimResourceSelection*) { RefreshItemStates(); }

int TFormWEX::ControllerDied(rSmartPtrTarget*, rTSmartCallback<rSimController, TFormWEX>*) {
  OnControllerGone();
  return 0;
}

void TFormWEX::OnControllerGone() {
  // The point's variables belong to the dying controller's world: the panel
  // lets go of them before anything else is touched.
  paramPanel_->Associate(nullptr);
  ReleaseTeachPoint();
  interactive_ = false;
  BindExecutor(nullptr, false);
  interactive_ = !running_;
  RefreshItemStates();
}

void TFormWEX::OnGridStatementChanged() {
  statement_ = grid_->GetStatement();
  ShowStatementParameters();
  RefreshItemStates();
}

TFormMain* TFormWEX::LiveMainWindow() const {
  // While the main window is being destroyed it is no longer a TFormMain
  // (its own part is gone), and it hides its children then.
  return mainWindow_ ? qobject_cast<TFormMain*>(static_cast<QObject*>(mainWindow_)) : nullptr;
}

// --- showing -------------------------------------------------------------------------

void TFormWEX::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A tab among others is shown before the dock layout has put the one in
  // front and moved the others out of sight: it is looked at once that is
  // over. A window of its own is in front at once.
  if (!IsTabbed()) FollowFront();
  QTimer::singleShot(0, this, [this] { FollowFront(); });
}

void TFormWEX::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  FormHide();
}

bool TFormWEX::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    disconnect(dockWatch_);
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget()))
      dockWatch_ = connect(dock, &QDockWidget::visibilityChanged, this, [this] {
        // Tab switches show, hide and move the dock windows on the way.
        QTimer::singleShot(0, this, [this] { FollowFront(); });
      });
  }
  return QWidget::event(event);
}

bool TFormWEX::InFront() const { return isVisible() && !visibleRegion().isEmpty(); }

bool TFormWEX::IsTabbed() const {
  auto* dock = qobject_cast<QDockWidget*>(parentWidget());
  auto* main = dock ? qobject_cast<QMainWindow*>(dock->parentWidget()) : nullptr;
  return main && !main->tabifiedDockWidgets(dock).isEmpty();
}

void TFormWEX::FollowFront() {
  const bool front = InFront();
  if (front && !billboardsShown_) FormShow();
  else if (!front && billboardsShown_) FormHide();
}

void TFormWEX::FormShow() {
  if (!billboardsShown_) {
    if (billboards_ && !billboards_->IsShown()) BuildBillboards();
    const QList<rWexExecutor*> executors = WorldExecutors();
    if (executors.size() == 1 && !program_) BindExecutor(executors.front(), true);
  }
  if (selectionLevel_ == 1) ShowPaths(true);
  else if (selectionLevel_ == 2 && routine_) routine_->SetPathVisibility(true);
  if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
  billboardsShown_ = true;
  FormResize();
}

bool TFormWEX::eventFilter(QObject* watched, QEvent* event) {
  // The main window's Delete is a shortcut of its own: the grid claims the
  // key first, and deletes as the statement bar's Delete does.
  if (watched == grid_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
      event->accept();
      if (event->type() == QEvent::KeyPress) {
        QAction* del = Action("wexStatementDelete");
        if (del && del->isEnabled()) del->trigger();
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFormWEX::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The jog bar takes its new width when the layout has run.
  QTimer::singleShot(0, this, [this] { FormResize(); });
}

void TFormWEX::FormResize() {
  auto* jogJoints = jogBar_->findChild<rCommandToolButton*>("rCommandToolButtonJogJoints");
  if (!jogJoints) return;
  // The width of one space in the button's caption, measured as the button
  // grows by it.
  const QString xs(34, QLatin1Char('X'));
  jogJoints->setText(xs);
  const int w1 = jogJoints->sizeHint().width();
  jogJoints->setText(xs + QLatin1Char(' '));
  const int w2 = jogJoints->sizeHint().width();
  const QString caption = QString::fromUtf8(rxlt("Jog Joints"));
  jogJoints->setText(caption);
  const int w = jogJoints->sizeHint().width();
  const int space = w2 - w1 > 0 ? w2 - w1 : 1;
  const int fillers = (jogBar_->width() - 3 * w) / (3 * space);
  if (fillers > 0) {
    const int before = fillers / 2;
    jogJoints->setText(QString(before, QLatin1Char(' ')) + caption + QString(fillers - before, QLatin1Char(' ')));
  }
  // The three buttons sit in the middle of the bar.
  const int indent = std::max(0, (jogBar_->width() - 3 * jogJoints->sizeHint().width()) / 2);
  jogBar_->setContentsMargins(indent, 0, 0, 0);
}

void TFormWEX::FormHide() {
  TFormMain* main = LiveMainWindow();
  if (!main) {
    billboardsShown_ = false;
    return;
  }
  main->RequestRender(false);
  // Picks of statements and programs mean nothing without the window: the
  // pool goes back to components.
  if (rSelectionPool* pool = commander_ ? commander_->GetManager().GetSelectionPool() : nullptr) {
    rSelection* current = pool->GetCurrent();
    const rString kind = current ? rString(current->GetClass()) : rString();
    if (kind == rWexStatementSelection::ClassID || kind == rWexProgramSelection::ClassID) {
      if (rSelection* resources = pool->GetSelectionClass(rSimResourceSelection::ClassID)) pool->SetCurrent(resources);
      commander_->GetManager().Abort();
    }
  }
  if (billboards_ && billboards_->IsShown()) {
    billboards_->Hide();
    billboards_->GetLayer()->SetVisibility(false);
  }
  billboardsShown_ = false;
}
