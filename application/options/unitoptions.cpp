/*
 * Builds the options dialog, fills its controls from the environment each time it is shown, and
 * writes them back when "Ok" or "Apply" is pressed. The constructor builds the three pages first,
 * then settles which tabs show and fills the fixed lists, since both steps need the pages'
 * controls. ApplyAll runs the write side in a set order, and a failed check ends it before the
 * later steps. The two root fields hold whole lists as text, which the list editor splits into
 * rows and joins again, and which ApplyPathSettings takes apart piece by piece. The folder
 * chooser, the colour dialog and the dialogs built at run time are reached through the hooks set
 * in the constructor.
 */
#include "options/unitoptions.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "catalogue/unitbrowser.h"
#include "commands/rcommander.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/rdirectory.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "simcontext/rsimcontext.h"
#include "startup/rdirectorybrowser.h"
#include "startup/rproductselection.h"
#include "startup/unitsplash.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormOptions", TFormOptions)

namespace {

using StringList = rTStoreList<rStoreString>;

// Text crosses between Qt and the foundation's strings as UTF-8 in both directions, so names with
// accents or other scripts survive the round trip through the environment.
QString Q(const rString& s) { return QString::fromUtf8(s.c_str()); }
rString R(const QString& s) { return rString(s.toUtf8().constData()); }
QString T(const char* text) { return QString::fromUtf8(rxlt(text)); }

// Translates both the text and the caption itself, so callers hand over the plain literals and not
// the result of T.
void Inform(const char* text, const char* caption) {
  dIzuzDialog::GetGlobal()->Message(rxlt(text), rxlt(caption), dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
}

// The hourglass for the length of a scope, whatever way it is left.
struct BusyCursor {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. That is why
  // copying is ruled out: a copy's destructor would take off a cursor it never put on.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// The program's own address, against which typed folders and web addresses
// are resolved.
rUri ProgramUri() { return rUri::FromLocalPath(R(QCoreApplication::applicationFilePath())); }

// Whether a typed text is an address with a scheme ("http://...",
// "moxel:..."); anything else is a folder path. A one-letter scheme would be
// a drive letter, which this platform has none of.
bool HasScheme(const QString& text) {
  const rUri u(R(text));
  return u.GetScheme().Length() > 1 && u.GetParseState() != rUri::Invalid;
}

// A typed folder or address resolved against base: a folder path becomes a
// file address whatever its names hold ("#" and "%" included); a relative
// path lies under base's folder.
rUri ResolveTyped(const QString& text, const rUri& base) {
  // The scheme is tested first, so an address is never mistaken for a relative folder. With the
  // program at "/opt/app/program", the text "materials" has no scheme and is not absolute, so it
  // becomes the file address of "/opt/app/materials".
  if (HasScheme(text)) return rUri(base, R(text).c_str());
  if (QDir::isAbsolutePath(text)) return rUri::FromLocalPath(R(text));
  // The base is a file, the program itself, so absolutePath drops its name and leaves the folder
  // it lies in.
  const QString baseFolder = QFileInfo(Q(base.GetLocalPath())).absolutePath();
  return rUri::FromLocalPath(R(QDir(baseFolder).absoluteFilePath(text)));
}

// How an address is shown in a path field: a file address as its folder
// path, any other as its text.
QString ShownAddress(const rUri& u) {
  if (u.GetScheme().Equals(rString("file"))) {
    const rString local = u.GetLocalPath();
    // A file address without a local path falls through to its full text, so that the field still
    // shows something.
    if (!local.IsEmpty()) return Q(local);
  }
  return Q(u.GetString());
}

// Takes the text up to the next delimiter off the front of source (the
// whole text when there is none) and answers it trimmed.
QString TakeToken(QString& source, QChar delimiter) {
  // Two calls take one "name,path" piece off a list: from "A,/x;B,/y" the call with "," answers
  // "A", the one with ";" answers "/x", and "B,/y" remains. Without a delimiter the source is
  // emptied, which is what ends the callers' loops.
  const int at = source.indexOf(delimiter);
  QString token = at < 0 ? source : source.left(at);
  source = at < 0 ? QString() : source.mid(at + 1);
  return token.trimmed();
}

// Works on a copy, so the caller's address keeps its form. A missing entry and an entry of another
// type both answer false.
bool IsFolder(const rUri& address) {
  rUri u(address);
  u.ChangeToFile();
  rFileSystem::Entry entry;
  return u.GetEntry(entry) == rUri::EntryExists && entry.type == rFileSystem::Directory;
}

// The type is checked as well as the existence, so a folder that happens to be called "moxel.map"
// does not count as a map.
bool IsFile(const rUri& address) {
  rFileSystem::Entry entry;
  return address.GetEntry(entry) == rUri::EntryExists && entry.type == rFileSystem::File;
}

}  // namespace

// --- the form --------------------------------------------------------------------------------------------

TFormOptions::TFormOptions(QWidget* owner) : QDialog(owner), mainForm_(FindMainForm(owner)) {
  // The pointer is a QPointer and turns null when the main window is destroyed, so the methods
  // below test it again before each use.
  rASSERT(mainForm_);
  setObjectName("FormOptions");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(T("Options"));
  setFixedSize(499, 451);

  RunDialog = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
  // The colour dialog answers an invalid colour when it is cancelled; the caller's colour is then
  // left as it was.
  AskColor = [this](QColor& c) {
    const QColor chosen = QColorDialog::getColor(c, this, T("Color"));
    if (!chosen.isValid()) return false;
    c = chosen;
    return true;
  };
  // The directory browser is created further down. The hook reads the member when it is called,
  // not when it is set, so this order does no harm. The chosen path is written only after a
  // confirmed choice.
  AskFolder = [this](const QString& title, const QString& start, QString& chosen) {
    directoryBrowser_->SetTitle(title);
    directoryBrowser_->SetInitialDir(start);
    if (!directoryBrowser_->Execute()) return false;
    chosen = directoryBrowser_->GetFullPath();
    return true;
  };

  directoryBrowser_ = new rDirectoryBrowser(this);
  directoryBrowser_->setObjectName("DirectoryBrowser");
  directoryBrowser_->SetRoot(rDirectoryBrowser::brDesktop);
  directoryBrowser_->SetTitle("Select a directory...");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  pages_->setFixedHeight(401);
  layout->addWidget(pages_);
  // The order of the tabs matters: ShowProductPages addresses the "Simulation" page by its index,
  // 2.
  pages_->addTab(BuildGeneralPage(), T("General"));
  pages_->addTab(BuildWorldPage(), T("3D World"));
  pages_->addTab(BuildSimulationPage(), T("Simulation"));
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto button = [this, buttons](const char* name, const char* text) {
    auto* b = new QPushButton(T(text), this);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  QPushButton* ok = button("ButtonOk", "Ok");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { ApplyAll(true); });
  connect(button("ButtonCancel", "Cancel"), &QPushButton::clicked, this, &QDialog::reject);
  connect(button("ButtonApply", "Apply"), &QPushButton::clicked, this, [this] { ApplyAll(false); });
  layout->addLayout(buttons);

  // Needs the tabs to be in place, since it hides one of them by index.
  ShowProductPages();

  // Needs all the pages to be built, since it fills combo boxes that the page builders create.
  FormCreate();
}

// The family is read from the product's Family record when there is one, else from its own
// FamilyName. Without a main window or a product selection the name stays empty, which differs
// from "ZEMO", so the page stays visible.
void TFormOptions::ShowProductPages() {
  // The "ZEMO" family keeps its clock format out of sight. Decided once, as
  // the dialog is made: the main window makes it before it takes its own
  // product when none was chosen, so that one stands in for it then.
  rString family;
  if (mainForm_)
    if (rProductSelection* selection = mainForm_->GetCurrentProduct()) {
      const rProductInfo product =
          selection->GetProduct().InternalName.IsEmpty() ? mainForm_->OwnProduct() : selection->GetProduct();
      family = product.Family ? product.Family->FamilyName : product.FamilyName;
    }
  pages_->setTabVisible(2, family != rString("ZEMO"));
}

TFormOptions::~TFormOptions() = default;

// The lists are filled once and not at each showing. For the time scale the position in the list
// is the stored value itself: the entry for ClockHint(2) stands at index 2 and is written as 2, so
// these entries must not be sorted or have others put between them.
void TFormOptions::FormCreate() {
  comboBoxMajorLineStyle_->clear();
  for (const char* item : {"Center Only", "Every 5th Line", "Every 10th Line", "None"})
    comboBoxMajorLineStyle_->addItem(T(item));
  comboBoxDisplayThreshold_->clear();
  for (const char* item : {"1 pixel", "5 pixels", "10 pixels", "15 pixels", "20 pixels"})
    comboBoxDisplayThreshold_->addItem(T(item));
  timeScaleComboBox_->clear();
  for (int i = 0; i < 5; ++i) timeScaleComboBox_->addItem(T(rSimContext::ClockHint(i)));
}

QWidget* TFormOptions::BuildGeneralPage() {
  auto* page = new QWidget;
  page->setObjectName("TabSheetGeneral");
  auto* layout = new QVBoxLayout(page);

  auto* paths = new QGroupBox(T("Moxelbook Paths"), page);
  paths->setObjectName("GroupBoxPaths");
  auto* grid = new QGridLayout(paths);
  // Builds one line of the grid, with label, field and narrow button in columns 0 to 2, and
  // answers the field and the button so that the caller can keep the one and connect the other.
  // The group box owns all three.
  auto row = [paths, grid](int r, const char* label, const char* editName, const char* buttonName) {
    auto* l = new QLabel(T(label), paths);
    auto* e = new QLineEdit(paths);
    e->setObjectName(editName);
    auto* b = new QPushButton(T("..."), paths);
    b->setObjectName(buttonName);
    b->setFixedWidth(24);
    grid->addWidget(l, r, 0);
    grid->addWidget(e, r, 1);
    grid->addWidget(b, r, 2);
    return std::pair{e, b};
  };
  auto [materials, materialsBrowse] = row(0, "Materials:", "EditMaterialUri", "ButtonMaterialsBrowse");
  auto [bitmaps, bitmapsBrowse] = row(1, "Bitmaps:", "EditBitmapUri", "ButtonBitmapsBrowse");
  auto [roots, rootsBrowse] = row(2, "Local Moxel:", "EditRootUri", "ButtonRootBrowse");
  auto [web, webBrowse] = row(3, "Web Moxel:", "EditWebRootUri", "ButtonWebRootBrowse");
  editMaterialUri_ = materials;
  editBitmapUri_ = bitmaps;
  editRootUri_ = roots;
  editWebRootUri_ = web;
  // The materials title is the design's own and stays untranslated.
  connect(materialsBrowse, &QPushButton::clicked, this,
          [this] { BrowseFolder(editMaterialUri_, "Select a directory for Materials"); });
  connect(bitmapsBrowse, &QPushButton::clicked, this,
          [this] { BrowseFolder(editBitmapUri_, T("Select a directory for Bitmaps")); });
  // These two fields hold lists and not a single folder, so their buttons open the list editor
  // instead of the folder chooser.
  connect(rootsBrowse, &QPushButton::clicked, this, [this] { EditRootList(false); });
  connect(webBrowse, &QPushButton::clicked, this, [this] { EditRootList(true); });
  layout->addWidget(paths);

  auto* misc = new QGroupBox(T("Miscellaneous Settings"), page);
  misc->setObjectName("GroupBoxMisc");
  auto* form = new QFormLayout(misc);
  comboBoxLanguages_ = new QComboBox(misc);
  comboBoxLanguages_->setObjectName("ComboBoxLanguages");
  // Editable, so that a configured language without a file in the listing can still be shown and
  // kept.
  comboBoxLanguages_->setEditable(true);
  form->addRow(T("Language:"), comboBoxLanguages_);
  layout->addWidget(misc);
  layout->addStretch(1);
  return page;
}

QWidget* TFormOptions::BuildSimulationPage() {
  auto* page = new QWidget;
  page->setObjectName("TabSheetSimulation");
  auto* layout = new QVBoxLayout(page);
  auto* time = new QGroupBox(T("Time"), page);
  time->setObjectName("GroupBoxTime");
  auto* form = new QFormLayout(time);
  timeScaleComboBox_ = new QComboBox(time);
  timeScaleComboBox_->setObjectName("TimeScaleComboBox");
  form->addRow(T("Scale:"), timeScaleComboBox_);
  layout->addWidget(time);
  layout->addStretch(1);
  return page;
}

// A spontaneous show comes from the window system, for instance when a minimised window is
// restored. Reloading then would throw away what the user has typed and not yet applied, so only a
// show made by the program loads the controls.
void TFormOptions::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  LoadPathSettings();
  LoadWorldSettings();
  LoadTimeScale();
  LoadLanguages();
}

// Pressing Enter in a field triggers the default button without moving the focus, so the check
// made on leaving the field may not have run; hence the look at the focused field. After that,
// ApplyPathSettings is the one step that can refuse. It comes before the world and the clock so
// that a refusal leaves both untouched, and accept comes last so that the dialog then stays open.
bool TFormOptions::ApplyAll(bool close) {
  // A numeric field still holding the focus has not been checked yet: the
  // world must never take a refused text.
  if (auto* field = qobject_cast<QLineEdit*>(focusWidget()))
    if (field == editSpacingX_ || field == editSpacingY_ || field == editFloorSizeX_ || field == editFloorSizeY_ ||
        field == editMajorLineWidth_)
      if (!NumericFieldExit(field)) return false;
  if (mainForm_) mainForm_->RequestRender(false);
  if (!ApplyPathSettings()) return false;
  ApplyWorldSettings();
  ApplyTimeScale();
  if (close) accept();
  return true;
}

// The field's present text is where the chooser starts. A cancelled choice leaves the field as it
// is.
void TFormOptions::BrowseFolder(QLineEdit* field, const QString& title) {
  QString chosen;
  if (AskFolder && AskFolder(title, field->text(), chosen)) field->setText(chosen);
}

// --- "General": paths and languages ---------------------------------------------------------------------

void TFormOptions::LoadPathSettings() {
  rEnvironment* env = rEnvironment::GetGlobal();
  editMaterialUri_->setText(ShownAddress(rUri(rEnvironment::GetValue<rStoreString>(env, "Moxel.MaterialUri"))));
  editBitmapUri_->setText(ShownAddress(rUri(rEnvironment::GetValue<rStoreString>(env, "Moxel.BitmapUri"))));

  const rCatalogueList listed = rEnvironment::GetValue<rCatalogueList>(env, "Moxel.List");
  QStringList web;
  // Each root becomes one "name,address" piece, and the pieces are joined by ";". This is the form
  // ApplyPathSettings and the list editor take apart again, so the three must agree on both
  // delimiters.
  for (int i = 0; i < listed.Count(); ++i) web << Q(listed[i].Name) + "," + Q(listed[i].Uri.GetString());
  editWebRootUri_->setText(web.join(';'));

  if (env->IsSet("Moxel.RootList")) {
    const StringList roots = rEnvironment::GetValue<StringList>(env, "Moxel.RootList");
    const StringList names = rEnvironment::GetValue<StringList>(env, "Moxel.RootNames");
    QStringList local;
    for (int j = 0; j < roots.Count(); ++j) {
      const QString path = ShownAddress(rUri(roots[j]));
      // Roots and names are two lists paired by index. When there are fewer names than roots, the
      // path stands in for the missing name: a root "/data/more" without a name is shown as
      // "/data/more,/data/more".
      local << (names.Count() > j ? Q(names[j]) : path) + "," + path;
    }
    editRootUri_->setText(local.join(';'));
  }
}

void TFormOptions::LoadLanguages() {
  rEnvironment* env = rEnvironment::GetGlobal();
  rUri base(rEnvironment::GetValue<rStoreString>(env, "L10n.Base"));
  base.ChangeToDir();
  const rDirectory listing = base.GetDir();
  comboBoxLanguages_->clear();
  comboBoxLanguages_->setEditText(QString());
  const auto& entries = listing.GetEntries();
  for (int i = 0; i < entries.Count(); ++i) {
    if (entries[i].type != rFileSystem::File) continue;
    const QString name = Q(entries[i].name);
    // The ending is looked for in any case and must close the name: in "German.nwd" it is found at
    // 6, and 6 + 4 is the length 10, so "German" is listed. "German.nwd.bak" is 14 long and is
    // passed over.
    const int at = name.toLower().indexOf(".nwd");
    if (at >= 0 && at + 4 == name.size()) comboBoxLanguages_->addItem(name.left(at));
  }
  // Set after the list is filled, because adding the first item to an empty combo box makes that
  // item current and puts its text into the edit field.
  comboBoxLanguages_->setEditText(Q(rEnvironment::GetValue<rStoreString>(env, "L10n.Language")));
}

void TFormOptions::LoadTimeScale() {
  rEnvironment* env = rEnvironment::GetGlobal();
  int scale = 1;
  if (env->IsSet("CurrentProduct.Simulation.SimulationScale"))
    scale = rEnvironment::GetValue<rStoreInt>(env, "CurrentProduct.Simulation.SimulationScale").value;
  // A stored value outside the list selects nothing, so Apply leaves it as
  // it is: the dialog must not rewrite a setting the user never touched.
  timeScaleComboBox_->setCurrentIndex(scale >= 0 && scale < timeScaleComboBox_->count() ? scale : -1);
}

// Everything is read from the fields into local values and checked first. The first write to the
// environment comes after the last "return false", so a refusal leaves the stored settings whole.
// New checks belong above that point.
bool TFormOptions::ApplyPathSettings() {
  BusyCursor busy;
  rEnvironment* env = rEnvironment::GetGlobal();
  const rUri program = ProgramUri();
  const rUri bitmaps = ResolveTyped(editBitmapUri_->text().trimmed(), program);
  const rUri materials = ResolveTyped(editMaterialUri_->text().trimmed(), program);

  // Bitmaps first, then materials; addresses of other schemes go unchecked.
  // The folder looked for is the one the address names, so a relative text
  // is checked where it will be read from.
  if (bitmaps.GetScheme().Equals(rString("file")) && !IsFolder(bitmaps)) {
    Inform("Bitmaps path is not valid.\nPlease correct before proceeding.", "Information");
    return false;
  }
  if (materials.GetScheme().Equals(rString("file")) && !IsFolder(materials)) {
    Inform("Materials path is not valid.\nPlease correct before proceeding.", "Information");
    return false;
  }

  StringList roots, names;
  bool anyValid = false;
  // Each call of TakeToken shortens the text, so the loop ends. An empty field never enters it and
  // is refused below for want of a valid root.
  for (QString text = editRootUri_->text(); !text.isEmpty();) {
    const QString name = TakeToken(text, ',');
    const QString path = TakeToken(text, ';');
    // A name and a root are added in every pass, even for a piece that names no folder. This keeps
    // the two lists the same length, which LoadPathSettings relies on to pair them by index.
    names.Add(rStoreString(R(name)));
    // A piece without a path is resolved against "file:" as it stands, and
    // written as parsed; it names no folder, so it is no valid root.
    const rUri root = path.isEmpty()  ? rUri(rUri(rString("file:")), "")
                      : HasScheme(path) ? rUri(R(path))
                                        : rUri::FromLocalPath(R(path));
    roots.Add(rStoreString(root.GetString()));
    // One existing folder is enough. The other roots are stored as typed, so a folder that is
    // absent at the moment does not drop out of the list.
    if (IsFolder(root)) anyValid = true;
  }
  if (!anyValid) {
    Inform("There must be at least one valid root path.\nPlease correct before proceeding.", "Information");
    return false;
  }

  // The old web roots' maps leave the component map; its first entry, the
  // map the catalogue writes, always stays.
  StringList maps;
  if (env->IsSet("Moxel.ComponentMap")) maps = rEnvironment::GetValue<StringList>(env, "Moxel.ComponentMap");
  // This must be read before the new list is written further down, because it tells which maps the
  // previous web roots brought in.
  const rCatalogueList old = rEnvironment::GetValue<rCatalogueList>(env, "Moxel.List");
  for (int i = 0; i < old.Count(); ++i) {
    const rString oldMap = (old[i].Uri + "moxel.map").GetString();
    // The search starts at 1 to spare the first entry. Entries are compared as text, so the
    // address built here has to be spelled like the one stored when the root was added. RemoveAt
    // shifts the later entries down, and the loop is left at once, so each old root removes at
    // most one map.
    for (int k = 1; k < maps.Count(); ++k)
      if (maps[k] == oldMap) {
        maps.RemoveAt(k);
        break;
      }
  }

  // The new web roots; each one whose folder holds a map puts it right
  // after the first entry, in the order of the roots.
  rCatalogueList listed;
  // Where the next map goes. With the maps "own" and "x" and two roots that have maps A and B, A
  // goes in at 1 and B at 2, giving own, A, B, x. Counting up after each map keeps the order of
  // the roots; inserting at 1 each time would reverse it.
  int position = 1;
  for (QString text = editWebRootUri_->text(); !text.isEmpty();) {
    const QString name = TakeToken(text, ',');
    const QString address = TakeToken(text, ';');
    TFormBrowser::cataloguedata record;
    record.Name = R(name);
    // An empty address resolves to the program's own file, which lists
    // nothing as a folder: the root stays, as configured.
    record.Uri = address.isEmpty() ? rUri(program, "") : ResolveTyped(address, program);
    const rUri map(record.Uri, "moxel.map");
    if (IsFile(map)) {
      // InsertAt is used for places inside the list; when the position has reached the end, the
      // map is appended instead.
      if (position < maps.Count())
        maps.InsertAt(rStoreString(map.GetString()), position);
      else
        maps.Add(rStoreString(map.GetString()));
      ++position;
    }
    // The root is listed whether or not a map was found; only the component map depends on that.
    listed.Add(record);
  }
  // The list is changed where it lies: its readers look at it afresh and
  // need no notice.
  const bool inPlace =
      env->IsSet("Moxel.List") && env->GetKeyFlags("Moxel.List") == rEnvironment::Persisted &&
      rEnvironment::WithValue<rCatalogueList>(env, "Moxel.List", [&listed](rCatalogueList& held) { held = listed; });
  // Changing the held list replaces its value alone, so it is done only when the key already
  // exists with exactly the Persisted flag. In the other cases, and when WithValue answers false,
  // the key is set as a whole.
  if (!inPlace) rEnvironment::SetValue(env, "Moxel.List", listed, rEnvironment::Persisted);

  // Worked out before "Moxel.RootList" is overwritten below; afterwards the two lists would be
  // equal. The comparison goes by position, so swapped roots count as a change while a new name
  // alone does not. When the counts differ the loop does not start, so the shorter list is not
  // read past its end.
  bool rootsChanged = !env->IsSet("Moxel.RootList");
  if (!rootsChanged) {
    const StringList held = rEnvironment::GetValue<StringList>(env, "Moxel.RootList");
    rootsChanged = held.Count() != roots.Count();
    for (int i = 0; !rootsChanged && i < roots.Count(); ++i) rootsChanged = !(held[i] == roots[i]);
  }

  // All these keys are written before the browser is refreshed and the map command runs, so that
  // whatever those read from the environment is already the new state.
  rEnvironment::SetValue(env, "Moxel.ComponentMap", maps, rEnvironment::Persisted);
  rEnvironment::SetValue(env, "Application.NoRebuildMoxel", rStoreInt(0), rEnvironment::RunTime);
  rEnvironment::SetValue(env, "Moxel.BitmapUri", rStoreString(bitmaps.GetString()), rEnvironment::Persisted);
  rEnvironment::SetValue(env, "Moxel.MaterialUri", rStoreString(materials.GetString()), rEnvironment::Persisted);
  rEnvironment::SetValue(env, "Moxel.RootList", roots, rEnvironment::Persisted);
  rEnvironment::SetValue(env, "Moxel.RootNames", names, rEnvironment::Persisted);

  if (auto* browser = qobject_cast<TFormBrowser*>(GetFormByName("FormBrowser"))) browser->RefreshMoxelbook1Click();
  // The command runs when the local roots changed; a change of web roots, materials or bitmaps
  // alone does not start it.
  if (rootsChanged && mainForm_ && mainForm_->GetCommandManager())
    mainForm_->GetCommandManager()->Execute(rString("simGenerateMoxelMap"));

  const QString language = comboBoxLanguages_->currentText();
  // Compared with the stored value first, so the notice appears only when the language really
  // changed and not at every "Apply".
  if (language != Q(rEnvironment::GetValue<rStoreString>(env, "L10n.Language"))) {
    rEnvironment::SetValue(env, "L10n.Language", rStoreString(R(language)), rEnvironment::Persisted);
    Inform("The language will be changed, next time you start the program.", "Changing Language");
  }
  return true;
}

void TFormOptions::ApplyTimeScale() {
  BusyCursor busy;
  const int index = timeScaleComboBox_->currentIndex();
  if (index < 0) return;
  // The choice is stored before the simulation context is looked for, so it is kept even when
  // there is none to take it over at once.
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "CurrentProduct.Simulation.SimulationScale", rStoreInt(index),
                         rEnvironment::Persisted);
  rSimContext* sim = mainForm_ ? mainForm_->GetSimContext() : nullptr;
  if (!sim) return;
  sim->SetTimeScale(index);
  if (sim->SimTimeStaticText) sim->SimTimeStaticText->setToolTip(timeScaleComboBox_->currentText());
}

// --- the root-list editor ---------------------------------------------------------------------------------

void TFormOptions::EditRootList(bool web) {
  QLineEdit* field = web ? editWebRootUri_ : editRootUri_;
  QDialog form(this);
  form.setObjectName(web ? "WebRootListForm" : "RootListForm");
  form.setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  form.setWindowTitle(T(web ? "Moxelbook Web Root Directories" : "Moxelbook Root Directories"));
  form.resize(400, 200);
  form.setMinimumSize(400, 200);

  auto* grid = new QGridLayout(&form);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* list = new QListWidget(&form);
  list->setObjectName("RootList");
  grid->addWidget(list, 0, 0);
  auto* side = new QWidget(&form);
  side->setFixedWidth(84);
  const struct {
    int tag;
    const char* text;
    const char* name;
  } sideButtons[] = {{1, "Add", web ? "WebRootAdd" : "RootAdd"},
                     {2, "Remove", "RootRemove"},
                     {3, "Move Up", "RootMoveUp"},
                     {4, "Move Down", "RootMoveDown"}};
  for (const auto& s : sideButtons) {
    auto* b = new QPushButton(T(s.text), side);
    b->setObjectName(s.name);
    // The tag sets the place as well as the action: "Move Up" with tag 3 sits at 4 + 2 * 30 = 64.
    b->setGeometry(4, 4 + (s.tag - 1) * 30, 75, 25);
    const int tag = s.tag;
    connect(b, &QPushButton::clicked, this, [this, tag, list, web] { RootListButton(tag, list, web); });
  }
  grid->addWidget(side, 0, 1);
  auto* bottom = new QWidget(&form);
  bottom->setFixedHeight(30);
  auto* ok = new QPushButton(T("OK"), bottom);
  ok->setObjectName("OK");
  ok->setGeometry(4, 4, 75, 25);
  auto* cancel = new QPushButton(T("Cancel"), bottom);
  cancel->setObjectName("Cancel");
  cancel->setGeometry(100, 4, 75, 25);
  connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
  grid->addWidget(bottom, 1, 0, 1, 2);

  const QString text = field->text();
  // Splitting an empty text would give one empty row, hence the test. Otherwise "A,/x;B,/y"
  // becomes the rows "A,/x" and "B,/y".
  if (!text.isEmpty()) list->addItems(text.split(';'));
  if (RunDialog && RunDialog(form)) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    field->setText(items.join(';'));
  }
}

// Every tag needs a list, even 11, which does not touch it: a null list returns before the switch.
// Remove and the two moves also need a row that is both current and selected, and do nothing
// otherwise.
void TFormOptions::RootListButton(int tag, QListWidget* list, bool web) {
  if (!list) return;
  const int row = list->currentRow();
  const bool selected = row >= 0 && list->currentItem() && list->currentItem()->isSelected();
  switch (tag) {
    case 1:
      // The flag is turned round, since the add dialog asks whether the root is local.
      AddRootDialog(!web, list);
      break;
    case 2:
      // takeItem hands the item over to the caller, so it has to be deleted here.
      if (selected) delete list->takeItem(row);
      break;
    case 3:
    case 4: {
      // Taking the item out and putting it back at the target swaps it with its neighbour. In A,
      // B, C, moving B down takes row 1, leaves A, C and inserts at 2, giving A, C, B. The bounds
      // are checked before the item is taken, so the first row cannot go up nor the last one down.
      const int to = tag == 3 ? row - 1 : row + 1;
      if (!selected || to < 0 || to >= list->count()) break;
      QListWidgetItem* item = list->takeItem(row);
      list->insertItem(to, item);
      // The moved row does not stay selected, so a further move needs a new selection.
      list->clearSelection();
      list->setCurrentRow(-1);
      break;
    }
    case 11: {
      QString chosen;
      // The address field is tested again after the chooser returns: it is held by a QPointer,
      // which turns null if the field is destroyed while the chooser is open.
      if (AskFolder && AskFolder(T("Select a directory for Root"), addressEdit_ ? addressEdit_->text() : QString(),
                                 chosen) &&
          addressEdit_)
        addressEdit_->setText(chosen);
      break;
    }
    default:
      break;
  }
}

void TFormOptions::AddRootDialog(bool local, QListWidget* list) {
  QDialog form(this);
  form.setObjectName(local ? "AddRootForm" : "AddWebRootForm");
  form.setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  form.setWindowTitle(T(local ? "Add Root" : "Add Web Root"));
  // The labels take the room their captions need (translated ones too);
  // the fields the rest.
  auto* grid = new QGridLayout(&form);
  grid->setContentsMargins(8, 10, 8, 8);
  grid->setHorizontalSpacing(6);
  auto* description = new QLineEdit(&form);
  description->setObjectName("DescriptionEdit");
  auto* address = new QLineEdit(&form);
  address->setObjectName("AddressEdit");
  // The two labels are the form's own words and stay untranslated.
  auto* l1 = new QLabel("Description:", &form);
  l1->setObjectName("DescriptionLabel");
  auto* l2 = new QLabel("Address:", &form);
  l2->setObjectName("AddressLabel");
  grid->addWidget(l1, 0, 0);
  grid->addWidget(description, 0, 1, 1, 2);
  grid->addWidget(l2, 1, 0);
  // A web root gets no browse button, so its field also takes the third column.
  grid->addWidget(address, 1, 1, 1, local ? 1 : 2);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(T("OK"), &form);
  ok->setObjectName("OK");
  auto* cancel = new QPushButton(T("Cancel"), &form);
  cancel->setObjectName("Cancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  grid->addLayout(buttons, 2, 0, 1, 3);
  connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
  addressEdit_ = nullptr;
  // The member is set for the local form alone. It is how the "..." button, handled in
  // RootListButton under tag 11, finds the field to fill; it is cleared again as soon as the
  // dialog has been answered.
  if (local) {
    addressEdit_ = address;
    auto* browse = new QPushButton(T("..."), &form);
    browse->setObjectName("AddressBrowse");
    browse->setFixedSize(21, 21);
    grid->addWidget(browse, 1, 2);
    connect(browse, &QPushButton::clicked, this, [this, list] { RootListButton(11, list, false); });
  }
  form.setMinimumWidth(420);
  // Measured after all the widgets are in the grid, so that the fixed height fits them with the
  // current font and captions.
  form.setFixedHeight(form.sizeHint().height());
  const bool confirmed = RunDialog && RunDialog(form);
  addressEdit_ = nullptr;
  if (!confirmed) return;
  // One row in the form the list editor joins: "Main" and "/data/moxel" give "Main,/data/moxel".
  // Blanks round either part stay in the row and are dropped when ApplyPathSettings reads the
  // field.
  list->addItem(description->text() + "," + address->text());
  // The new row becomes the current one, so Remove and the moves act on it straight away.
  list->setCurrentRow(list->count() - 1);
}
