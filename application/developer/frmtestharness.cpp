/*
 * Builds a top-level developer window whose tabs hold the embedded TdlgCTestHarness panel, a
 * memory mark and dump, a command list export and an overview of the loaded modules. The
 * constructor finds the main window from the owner and passes its 3D view to the panel;
 * ShowForView can hand the panel another view later. The command export reads from the main
 * window, not from the panel's view. The module trees stay empty until RefreshLists runs, which
 * rebuilds all three in one pass.
 */
#include "developer/frmtestharness.h"

#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/rcommander.h"
#include "commands/rfiledialogsupport.h"
#include "developer/dlgctestharness.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/rmemdebug.h"
#include "foundation/rmodule.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "toolwindows/rformregistry.h"

// The string equals the object name that the constructor sets, so keep the two the same.
ZS_REGISTER_FORM("frmTstHarness", TfrmTstHarness)

namespace {

QString TestQ(const char* text) { return QString::fromUtf8(text); }
QString TestQ(const rString& text) { return QString::fromUtf8(text.c_str()); }

QPushButton* TestButton(const char* name, const char* text, QWidget* parent) {
  auto* b = new QPushButton(TestQ(rxlt(text)), parent);
  b->setObjectName(name);
  return b;
}

QTreeWidget* TestTree(const char* name, QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(name);
  tree->setHeaderHidden(true);
  return tree;
}

}  // namespace

// Qt::Window makes this a separate window although it has an owner; the owner still deletes it.
TfrmTstHarness::TfrmTstHarness(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("frmTstHarness");
  setWindowTitle(TestQ(rxlt("Test Harness")));
  resize(466, 423);
  RunFileDialog = [](QFileDialog* dialog, QString& chosen) { return rFileDialogSupport::Run(dialog, chosen); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  column->addWidget(pages_);

  auto* old = new QWidget;
  old->setObjectName("TabOld");
  auto* oldColumn = new QVBoxLayout(old);
  oldColumn->setContentsMargins(2, 2, 2, 2);
  frame_ = new TdlgCTestHarness(old);
  oldColumn->addWidget(frame_, 1);
  QPushButton* statistics = TestButton("Button1", "Statistics", old);
  auto* oldRow = new QHBoxLayout;
  oldRow->addStretch(1);
  oldRow->addWidget(statistics);
  oldColumn->addLayout(oldRow);
  pages_->addTab(old, TestQ(rxlt("Old")));

  auto* memory = new QWidget;
  memory->setObjectName("TabMemory");
  auto* memoryColumn = new QVBoxLayout(memory);
  auto* use = new QGroupBox(TestQ(rxlt("Mem use")), memory);
  use->setObjectName("GroupMemUse");
  auto* useRow = new QHBoxLayout(use);
  mark_ = new QToolButton(use);
  mark_->setObjectName("MemMark");
  mark_->setText(TestQ(rxlt("Mark")));
  mark_->setCheckable(true);
  auto* dump = new QToolButton(use);
  dump->setObjectName("MemDump");
  dump->setText(TestQ(rxlt("Dump")));
  useRow->addWidget(mark_);
  useRow->addWidget(dump);
  useRow->addStretch(1);
  memoryColumn->addWidget(use);
  memoryColumn->addStretch(1);
  pages_->addTab(memory, TestQ(rxlt("Memory")));

  auto* commands = new QWidget;
  commands->setObjectName("TabCommands");
  auto* commandsColumn = new QVBoxLayout(commands);
  QPushButton* dumpCommands = TestButton("Button2", "Dump Command List", commands);
  commandsColumn->addWidget(dumpCommands);
  commandsColumn->addStretch(1);
  pages_->addTab(commands, TestQ(rxlt("Commands")));

  auto* modules = new QWidget;
  modules->setObjectName("TabModules");
  auto* modulesColumn = new QVBoxLayout(modules);
  auto* inner = new QTabWidget(modules);
  inner->setObjectName("PageControl2");
  // Created without a parent; addTab hands the tree to the inner tab widget, which then owns it.
  types_ = TestTree("ModTypes", nullptr);
  inner->addTab(types_, TestQ(rxlt("By Type")));
  packages_ = TestTree("ModPkgs", nullptr);
  inner->addTab(packages_, TestQ(rxlt("By DLL")));
  details_ = new QTreeWidget;
  details_->setObjectName("ModDet");
  details_->setRootIsDecorated(false);
  details_->setColumnCount(6);
  // RefreshLists fills its rows by position, so a change to this order has to be made there too.
  details_->setHeaderLabels({TestQ(rxlt("Name")), TestQ(rxlt("Type")), TestQ(rxlt("Ver")), TestQ(rxlt("Pkg")),
                             TestQ(rxlt("Stat")), TestQ(rxlt("Description"))});
  const int widths[5] = {75, 75, 35, 75, 35};
  for (int i = 0; i < 5; ++i) details_->setColumnWidth(i, widths[i]);
  details_->header()->setStretchLastSection(true);  // the description fills the rest
  inner->addTab(details_, TestQ(rxlt("Details")));
  modulesColumn->addWidget(inner, 1);
  QPushButton* refresh = TestButton("Button3", "Refresh Lists", modules);
  modulesColumn->addWidget(refresh);
  pages_->addTab(modules, TestQ(rxlt("Modules")));

  saveDialog_ = new QFileDialog(this);
  saveDialog_->setObjectName("SaveDialog1");
  saveDialog_->setOption(QFileDialog::DontUseNativeDialog);
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);

  connect(statistics, &QPushButton::clicked, this, [this] { StatisticsClick(); });
  // Must be clicked and not toggled, because MarkClick calls setChecked itself and would otherwise
  // be entered again.
  connect(mark_, &QToolButton::clicked, this, [this] { MarkClick(); });
  connect(dump, &QToolButton::clicked, this, [this] { DumpClick(); });
  connect(dumpCommands, &QPushButton::clicked, this, [this] { DumpCommandListClick(); });
  connect(refresh, &QPushButton::clicked, this, [this] { RefreshLists(); });

  main_ = FindMainWindow(owner);
  // Kept at the end, so that without a main window the widgets and connections are complete and
  // only the panel's view is missing.
  if (!rGlobalAssert(main_ != nullptr, "frmtestharness", 27)) return;
  frame_->SetGraphicsFrame(main_->GetGraphicsFrame());
}

TfrmTstHarness::~TfrmTstHarness() = default;

void TfrmTstHarness::ShowForView(TCGraphicsFrame* view) {
  // The view is set before show(), because the panel's render page reads it on its Show event,
  // which show() may deliver at once.
  frame_->SetGraphicsFrame(view);
  show();
  // show() does nothing for a window that is already open, so raising and activating bring it to
  // the front.
  raise();
  activateWindow();
}

void TfrmTstHarness::showEvent(QShowEvent* event) {
  // Centred on the main window, where the user is looking (without a window
  // manager it would open in the screen's corner).
  QRect area;
  if (main_ && main_->isVisible())
    area = main_->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  // The position is the top left corner: a centre of (960, 540) and a size of 466 x 423 give (727,
  // 329). With neither a visible main window nor a screen the rectangle stays invalid and the
  // window is not moved.
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  QWidget::showEvent(event);
}

void TfrmTstHarness::StatisticsClick() {
  // Nothing happens when no form of that name is found.
  if (QWidget* statistics = GetFormByName("FormStatistics")) {
    statistics->show();
    statistics->raise();
  }
}

void TfrmTstHarness::MarkClick() {
  if (!marked_)
    rMemDebug::SetMark();
  else
    rMemDebug::ResetMark();
  marked_ = !marked_;
  // Qt has already flipped the checkable button by the time this runs. Setting it from marked_
  // keeps the display tied to the actual mark state.
  mark_->setChecked(marked_);
}

void TfrmTstHarness::DumpClick() { rMemDebug::DumpUnfreed(); }

// Without a main window or command manager the list is empty, and an empty file still counts as
// success. The error pointer may be null.
bool TfrmTstHarness::WriteCommandList(const QString& path, QString* error) const {
  QStringList names;
  if (rCommander* commander = main_ ? main_->GetCommandManager() : nullptr) {
    const auto& table = commander->GetAvailableCommands();
    for (int i = 0; i < table.Count(); ++i) names << TestQ(table.At(i).key);
  }
  // The sort is case sensitive, so "FooCommand" comes before "simClearWorld".
  names.sort();
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    if (error) *error = file.errorString();
    return false;
  }
  for (const QString& name : names) file.write((name + "\n").toUtf8());
  // Single writes are not checked. The flush forces buffered data out, and the error state still
  // holds an earlier failure, so one test after the loop covers them all.
  if (!file.flush() || file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

void TfrmTstHarness::DumpCommandListClick() {
  QString chosen;
  if (!RunFileDialog || !RunFileDialog(saveDialog_, chosen) || chosen.isEmpty()) return;
  QString error;
  if (!WriteCommandList(chosen, &error)) {
    // Held in a variable so that the bytes behind constData() outlive the message call.
    const QByteArray text = (chosen + ": " + error).toUtf8();
    dIzuzDialog::GetGlobal()->Message(text.constData(), rxlt("Error"), dIzuzDialog::Error, dIzuzDialog::ButtonsOK);
  }
}

void TfrmTstHarness::RefreshLists() {
  types_->clear();
  packages_->clear();
  details_->clear();
  rModuleList* list = rModuleList::GetGlobal();
  list->WaitForPlugins();
  // Finds the node of a package again when further modules of it turn up, also under other types.
  // It is local because clear() has deleted the nodes of the previous run.
  QHash<const rModPackage*, QTreeWidgetItem*> packageNodes;
  for (int type = 0; type < rModule::TypeCount; ++type) {
    const QString typeName = TestQ(rModule::TypeName(type));
    // Disabled types are marked but still listed with their modules.
    auto* typeNode = new QTreeWidgetItem(types_, {rModule::IsTypeEnabled(type) ? typeName : typeName + " <DISABLED>"});
    const rTQTable<rModule*> modules = list->GetModules(type);
    for (int i = 0; i < modules.Count(); ++i) {
      const rModule* module = modules[i];
      const QString name = TestQ(module->GetName());
      const rModPackage* package = module->GetPackage();
      if (package) {
        new QTreeWidgetItem(typeNode, {name + " [" + TestQ(package->GetName()) + "]"});
        // A reference to the slot in the hash, which is null for a package seen for the first
        // time, so the assignment below also stores the new node. It must not be used after
        // another insertion, which may move the slots.
        QTreeWidgetItem*& packageNode = packageNodes[package];
        if (!packageNode) {
          QString text = TestQ(package->GetName()) + ": " + TestQ(package->GetVersion()) + " @ " +
                         TestQ(package->GetPath());
          // The count is filled into its own short string before appending, so a "%1" in the
          // package path is left untouched.
          text += package->IsLoaded() ? QString(" [RefCount: %1]").arg(package->GetRefCount()) : QString(" [Not loaded]");
          packageNode = new QTreeWidgetItem(packages_, {text});
        }
        new QTreeWidgetItem(packageNode, {name + ": " + TestQ(module->GetVersion()) + ": " + typeName});
      } else {
        new QTreeWidgetItem(typeNode, {name + " <Hardcoded>"});
      }
      // "N/L" appears only for modules of a package that is not loaded; hardcoded modules always
      // show their reference count.
      const QString status =
          package && !package->IsLoaded() ? QString("N/L") : QString("RC: %1").arg(module->GetRefCount());
      new QTreeWidgetItem(details_, {name, typeName, TestQ(module->GetVersion()),
                                     package ? TestQ(package->GetName()) : QString("<Hardcoded>"), status,
                                     TestQ(module->GetDescription())});
    }
  }
  // Done after filling, since expandAll affects only the items that exist. The details list is
  // flat and needs none.
  types_->expandAll();
  packages_->expandAll();
}
