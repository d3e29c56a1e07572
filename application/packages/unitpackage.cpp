/*
 * Shows the contents of a component package and lets the user pick what to install and where. The
 * form listens to the package reader; each read runs the dialog inside the event handler, which
 * hands the choice back through the entry table, the accept flag and the target. The table belongs
 * to the caller and is borrowed only during that handler, so the code that redraws the rows first
 * checks that it is there. Rows and entries share their index, and check marks pass between them
 * by it. While it exists, the form also provides three package commands and a menu entry to the
 * main window.
 */
#include "packages/unitpackage.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/rcommander.h"
#include "commands/rfiledialogsupport.h"
#include "commandwidgets/rcommandaction.h"
#include "foundation/renvironment.h"
#include "local/rxlt.h"
#include "mainwindow/rmenucontext.h"
#include "mainwindow/unitmain.h"
#include "rt/rtstore.h"
#include "simulation/commands/rpackagecommands.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormPackage", TFormPackage)

namespace {

QString Tp(const char* text) { return QString::fromUtf8(rxlt(text)); }

const char* const kSelectText = "Select the components you want to install into your Moxelbook.";
const char* const kNothingText = "No components need to be installed from this package.";

// A key that was never set gives an empty list, so callers can loop over the result without asking
// first.
rEnvironment::StoreList StringListOf(const char* key) {
  rEnvironment* env = rEnvironment::GetGlobal();
  return env->IsSet(key) ? rEnvironment::GetValue<rEnvironment::StoreList>(env, key) : rEnvironment::StoreList();
}

}  // namespace

// Only the low two bits hold the status, so other bits in the value do not disturb the text. What
// is none of the three named states reads as "New".
const char* TFormPackage::StatusText(int status) {
  switch (status & 3) {
    case rPackageReader::Current: return "Current";
    case rPackageReader::Updated: return "Updated";
    case rPackageReader::Old: return "Old";
    default: return "New";
  }
}

TFormPackage::TFormPackage(QWidget* owner)
    : QDialog(owner),
      main_(FindMainWindow(owner)),
      export_(std::make_unique<rExportComponentPackageCommand>()),
      create_(std::make_unique<rCreateComponentPackageCommand>()),
      enumerate_(std::make_unique<rEnumMoxelComponentsCommand>()) {
  setObjectName("FormPackage");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8(rxlt("Component Package %1", "")));
  resize(560, 380);
  // Kept as a replaceable callable, so the dialog can be answered without being shown. The default
  // centres the form on its owner: with an owner of 1000 x 800 at 0,0 and a form of 560 x 380,
  // that is 499 - 279 = 220 and 399 - 189 = 210.
  ShowModal = [](TFormPackage& form) {
    if (QWidget* over = form.parentWidget()) form.move(over->geometry().center() - form.rect().center());
    return form.exec();
  };

  auto* layout = new QVBoxLayout(this);
  auto* top = new QFrame(this);
  top->setObjectName("PanelTop");
  top->setFixedHeight(50);
  auto* topLayout = new QHBoxLayout(top);
  label_ = new QLabel(Tp(kSelectText), top);
  label_->setObjectName("Label1");
  label_->setWordWrap(true);
  topLayout->addWidget(label_);
  layout->addWidget(top);

  list_ = new QTreeWidget(this);
  list_->setObjectName("ComponentList");
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({Tp("Name"), Tp("Destination"), Tp("Revision"), Tp("Status")});
  list_->setColumnWidth(0, 250);
  list_->setColumnWidth(2, 74);
  list_->setColumnWidth(3, 74);
  list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  list_->header()->setStretchLastSection(false);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(list_, 1);

  auto* targetPanel = new QFrame(this);
  targetPanel->setObjectName("Panel1");
  targetPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* targetLayout = new QHBoxLayout(targetPanel);
  auto* targetLabel = new QLabel(Tp("Target Moxel"), targetPanel);
  targetLabel->setObjectName("Label2");
  target_ = new QComboBox(targetPanel);
  target_->setObjectName("TargetCBox");
  targetLayout->addWidget(targetLabel);
  targetLayout->addWidget(target_, 1);
  layout->addWidget(targetPanel);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* install = new QPushButton(Tp("Install"), this);
  install->setObjectName("btnInstall");
  install->setDefault(true);
  auto* cancel = new QPushButton(Tp("Cancel"), this);
  cancel->setObjectName("btnCancel");
  buttons->addWidget(install);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(install, &QPushButton::clicked, this, &QDialog::accept);
  // Another root changes which files would be replaced: the rows follow.
  connect(target_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Outside PackageRead there is no table and the change is ignored. During a read the user's
    // checks are carried over to the rebuilt rows.
    if (entries_) ShowEntries(TargetAt(index), true);
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The export command as an action of the window, bound to the main
  // window's commander below, for whoever wants to offer it.
  exportAction_ = new rCommandAction(this);
  exportAction_->setObjectName("ExportComponentPackageAction");
  exportAction_->setText(Tp("Component Package"));
  exportAction_->SetCommandName("pkgExportComponentPackage");

  menu_ = new rMenuContext(this);
  menu_->setObjectName("MainMenuContext");
  menu_->SetMenus({"File.Export.Layout Components as Package = pkgExportComponentPackage"});

  // The reader is the program's one package reader, kept by the module
  // list; this window only answers its reads while it lives.
  rPackageReader* reader = rPackageReader::Instance();
  // The connection is held by client_, which the destructor uses to cut it again.
  Connect(reader->GetReadEvent(), this, &TFormPackage::PackageRead, &client_);

  // Without a main window the form still answers package reads; it just offers no commands or
  // menu.
  if (!main_) return;
  if (rCommander* commander = main_->GetCommandManager()) {
    // The commander gets plain pointers while the form keeps ownership, so the destructor has to
    // unregister them before the commands are destroyed.
    commander->RegisterCommand("pkgExportComponentPackage", export_.get());
    commander->RegisterCommand("pkgCreateComponentPackage", create_.get());
    commander->RegisterCommand("pkgEnumMoxelComponents", enumerate_.get());
    exportAction_->SetCommandManager(commander);
  }
  main_->AddMenuContext(menu_);
}

TFormPackage::~TFormPackage() {
  // Done first, so that no package read can reach a form that is being taken down.
  client_.DisconnectAll();
  if (!main_) return;
  if (rCommander* commander = main_->GetCommandManager()) {
    // A name is given up only if it still leads to this form's own command; one that has since
    // been registered by somebody else is left in place.
    const std::pair<const char*, rCommand*> owned[] = {{"pkgExportComponentPackage", export_.get()},
                                                       {"pkgCreateComponentPackage", create_.get()},
                                                       {"pkgEnumMoxelComponents", enumerate_.get()}};
    for (auto& [name, command] : owned)
      if (commander->GetCommand(name) == command) commander->UnRegisterCommand(name);
  }
}

// Item 0 is "<Automatic>", so item i belongs to roots_[i - 1]. With two roots, item 1 gives
// roots_[0], while 0, -1 and 3 all give "moxel:".
rUri TFormPackage::TargetAt(int index) const {
  if (index <= 0 || index - 1 >= roots_.Count()) return rUri("moxel:");
  rUri target{rString(roots_[index - 1])};
  target.ChangeToDir();
  return target;
}

// Rebuilds the list from the borrowed table. keepChecks first saves the user's marks into the
// entries; judge compares them anew with the given target, which is skipped when the reader has
// just done so.
void TFormPackage::ShowEntries(const rUri& target, bool keepChecks, bool judge) {
  if (!entries_) return;
  // The icons are fetched on first use; newIcon_ stands for all four, as they are set together.
  if (newIcon_.isNull()) {
    invalidIcon_ = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    newIcon_ = style()->standardIcon(QStyle::SP_FileDialogNewFolder);
    updatedIcon_ = style()->standardIcon(QStyle::SP_ArrowUp);
    oldIcon_ = style()->standardIcon(QStyle::SP_ArrowDown);
  }
  rPackageReader::EntryTable& entries = *entries_;
  // Must run before list_->clear(), which deletes the rows that hold the marks.
  if (keepChecks)
    for (int i = 0; i < entries.Count() && i < list_->topLevelItemCount(); ++i)
      if (entries[i].valid) entries[i].selected = list_->topLevelItem(i)->checkState(0) == Qt::Checked;
  list_->clear();
  bool needed = false;
  // One object for the whole pass, handed to each Judge call so that the entries are judged with
  // shared numbers.
  rPackageReader::FreeNumbers numbers;
  for (rPackageReader::Entry& e : entries) {
    // Judged against the file this target's installation would replace; a
    // row whose judgement stays keeps the user's check.
    const rPackageReader::Entry before = e;
    if (e.valid && judge) {
      rPackageReader::Judge(e, target, nullptr, &numbers);
      // Judging may set a new selection. The user's mark wins only if the status is the same as
      // before; if it went from Current to Old, say, the new judgement's selection stands.
      if (keepChecks && e.status == before.status) e.selected = before.selected;
    }
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, QString::fromUtf8(e.name.c_str()));
    row->setText(1, QString::fromUtf8(e.cataloguePath.c_str()));
    row->setToolTip(1, row->text(1));
    row->setText(2, e.revision < 0 ? Tp("<None>") : QString::number(e.revision));
    if (!e.valid) {
      row->setText(3, Tp("Invalid"));
      row->setToolTip(0, QString::fromUtf8(e.problem.c_str()));
      row->setToolTip(3, QString::fromUtf8(e.problem.c_str()));
      row->setIcon(0, invalidIcon_);
      // An invalid row can be neither checked nor enabled, and the continue below keeps it from
      // counting as needed.
      row->setFlags(row->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
      continue;
    }
    row->setText(3, Tp(StatusText(e.status)));
    const int status = e.status & 3;
    if (status == rPackageReader::New) row->setIcon(0, newIcon_);
    if (status == rPackageReader::Updated) row->setIcon(0, updatedIcon_);
    if (status == rPackageReader::Old) row->setIcon(0, oldIcon_);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, e.selected ? Qt::Checked : Qt::Unchecked);
    // Only new and updated components make an installation necessary; rows that are Current or Old
    // can still be checked by hand.
    needed |= status == rPackageReader::Updated || status == rPackageReader::New;
  }
  needed_ = needed;
  label_->setText(Tp(needed ? kSelectText : kNothingText));
}

// Handles one read from start to end and returns only when the dialog is closed. The results go
// into the reader's own arguments: selected in each entry, accept and target.
void TFormPackage::PackageRead(const rUri& package, rPackageReader::EntryTable& entries, bool& accept, rUri& target) {
  const rEnvironment::StoreList names = StringListOf("Moxel.RootNames");
  // Kept in a member because TargetAt needs the addresses each time the user picks another target.
  roots_ = StringListOf("Moxel.RootList");

  entries_ = nullptr;  // filling the box shows nothing yet
  target_->clear();
  target_->addItem(Tp("<Automatic>"));
  // A root name without an address cannot be chosen.
  for (int i = 0; i < names.Count() && i < roots_.Count(); ++i) target_->addItem(QString::fromUtf8(names[i].c_str()));
  target_->setCurrentIndex(0);
  // With "<Automatic>" as the only item there is nothing to choose.
  target_->setEnabled(target_->count() > 1);
  setWindowTitle(QString::fromUtf8(
      rxlt("Component Package %1", rFileDialogSupport::ShownAddress(package).toUtf8().constData())));

  entries_ = &entries;
  // Drops the borrowed pointer on every way out, so a later change of the target box cannot reach
  // a table that is gone.
  struct Forget {
    TFormPackage* form;
    ~Forget() { form->entries_ = nullptr; }
  } forget{this};
  // The reader judged every entry for the catalogue, the first choice.
  ShowEntries(TargetAt(0), false, false);

  // An empty ShowModal counts as a cancel; target is then left as the caller set it.
  const int result = ShowModal ? ShowModal(*this) : QDialog::Rejected;
  if (result != QDialog::Accepted) {
    accept = false;
    return;
  }
  // Starts from what the last ShowEntries found, and any checked row turns it on as well. A
  // package holding only Current components is thus accepted once the user checks one of them.
  accept = needed_;
  for (int i = 0; i < entries.Count() && i < list_->topLevelItemCount(); ++i) {
    rPackageReader::Entry& e = entries[i];
    // Validity is tested first, because the row of an invalid entry never had a check mark.
    e.selected = e.valid && list_->topLevelItem(i)->checkState(0) == Qt::Checked;
    accept |= e.selected;
  }
  target = TargetAt(target_->currentIndex());
  list_->clear();
}
