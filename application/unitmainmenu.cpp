// The main menu of the main window: file, edit, view, simulation, tools and
// help. Items bound to a command carry the command's name in their data and
// run it by name when chosen; they are enabled exactly when that command is
// registered and enabled, checked again each time their menu opens.
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

#include "local/rxlt.h"
#include "rcommander.h"
#include "rdocuments.h"
#include "rformregistry.h"
#include "rmainshell.h"
#include "rproductselection.h"
#include "rsimcontext.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "unitmain.h"

namespace {

// The handler for opening menus at the end of BuildMenu finds an item's command through this
// property; items without it are passed over.
constexpr const char* kCommandProperty = "zsCommand";
// Marks the items that act on the current selection. The handler for opening menus does not look
// at it, so it leaves their enabled state alone.
constexpr const char* kGroupProperty = "zsCommandGroup";

// The maker's own contact: its home page is the third home-page item.
constexpr const char* kMakerCompany = "Modulons";
constexpr const char* kMakerWebSite = "https://www.modulons.example/";

// The object name is more than a label: the Run handler and SetupProductMenus find their items by
// it, and a renamed item is simply no longer found.
QAction* Item(QMenu* menu, const char* name, const char* caption, const char* hint = nullptr) {
  QAction* a = menu->addAction(QString::fromUtf8(caption));
  a->setObjectName(name);
  if (hint) {
    a->setStatusTip(QString::fromUtf8(hint));
    a->setToolTip(QString::fromUtf8(hint));
  }
  return a;
}

// With a QDialog the call returns when the dialog is closed. Any other form is only shown and the
// call returns at once, so code after it must not count on the user being done. An unknown form
// name does nothing.
void ShowModal(const char* form) {
  QWidget* w = GetFormByName(form);
  if (!w) return;
  if (auto* dialog = qobject_cast<QDialog*>(w)) {
    dialog->exec();
    return;
  }
  // Set before show(), because Qt applies a new modality only to a window that is hidden.
  w->setWindowModality(Qt::ApplicationModal);
  w->show();
}

}  // namespace

void TFormMain::RunCommand(const rString& name) { commandManager_->Execute(name); }

void TFormMain::StopAndResetSimulation() {
  // The run stops first; the reset takes back the halt the stop asked for,
  // so the step timer is stopped here or it would go on ticking an empty
  // engine.
  simContext_->SetRunning(false);
  simContext_->SimReset();
  simContext_->GetStepTimer()->stop();
  RequestRender(false);
}

void TFormMain::BuildMenu() {
  auto* menuBar = new QMenuBar(this);
  menuBar->setObjectName("MainMenu");
  setMenuBar(menuBar);
  auto top = [&](const char* name, const char* text) {
    QMenu* menu = menuBar->addMenu(QString::fromUtf8(text));
    menu->setObjectName(name);
    // The menu and its action get the same name, so a lookup finds it either as a QMenu or as a
    // QAction.
    menu->menuAction()->setObjectName(name);
    return menu;
  };
  // A command-bound item: runs the command by name.
  auto command = [this](QAction* a, const char* name, const char* shortcut = nullptr) {
    a->setProperty(kCommandProperty, QString::fromUtf8(name));
    a->setData(QString::fromUtf8(name));
    // A shortcut fires without the menu being opened, so it meets the enabled state from the last
    // opening, or the initial enabled state if there was none.
    if (shortcut) a->setShortcut(QKeySequence(QString::fromUtf8(shortcut)));
    // The lambda keeps the pointer and not a copy of the text, so name must outlive the menu, as
    // the string literals passed below do. The command is named again at each click, so it may be
    // registered after the menu is built.
    connect(a, &QAction::triggered, this, [this, name] { RunCommand(name); });
    return a;
  };
  // A selection-bound item: runs the current selection's command of a group.
  auto group = [this](QAction* a, const char* groupName) {
    a->setProperty(kGroupProperty, QString::fromUtf8(groupName));
    connect(a, &QAction::triggered, this, [this, groupName] {
      // The selection is looked up at the click, not when the menu is built. With no pool, no
      // current selection or no command for the group, the click does nothing.
      rSelectionPool* pool = commandManager_->GetManager().GetSelectionPool();
      rSelection* current = pool ? pool->GetCurrent() : nullptr;
      if (rCommand* c = current ? current->GetCommand(groupName) : nullptr)
        commandManager_->GetManager().Execute(c, rCommand::SelectionDriven);
    });
    return a;
  };
  // Handlers are tied to triggered, which setChecked does not send, so setting a check mark from
  // code changes the mark and nothing else. The action is returned so that the call can stand
  // inside connect.
  auto toggle = [](QAction* a, bool checked) {
    a->setCheckable(true);
    a->setChecked(checked);
    return a;
  };

  QMenu* file = top("File1", "&File");
  command(Item(file, "miNew", "&New"), "actCmdNew", "Ctrl+N");
  command(Item(file, "miOpen", "Open", "Open a layout"), "actCmdGenericOpen", "Ctrl+O");
  command(Item(file, "miSave", "&Save", "Save Layout"), "actCmdGenericSave", "Ctrl+S");
  command(Item(file, "miSaveAs", "Save As", "Save this layout using a different name."), "actCmdGenericSaveAs");
  command(Item(file, "Import1", "Import"), "actCmdGenericImport");
  QMenu* exportMenu = file->addMenu("Export");
  exportMenu->setObjectName("miExport");
  exportMenu->menuAction()->setObjectName("miExport");
  command(Item(exportMenu, "miExportBOM", "Bill of Materials"), "simExportBom");
  command(Item(exportMenu, "miSaveBitmap", "Bitmap"), "simGenericSaveBitmap");
  command(Item(exportMenu, "miSaveScreen", "Screen Bitmap"), "simGenericSaveScreen");
  command(Item(exportMenu, "miSaveLayoutGeometry", "Layout Geometry"), "simSaveLayoutGeometry");
  file->addSeparator();
  connect(Item(file, "miCredits", "&Credits", "View credit information for this layout."), &QAction::triggered,
          this, [] { ShowModal("FormCredits"); });
  command(Item(file, "miMailLayout", "E-Mail Layout", "Send this layout to someone via e-mail."), "simMailLayout");
  file->addSeparator();
  QAction* exitAction = Item(file, "Exit", "E&xit", "Exit the program.");
  exitAction->setShortcut(QKeySequence("Alt+F4"));
  connect(exitAction, &QAction::triggered, this, &QWidget::close);

  QMenu* edit = top("Edit1", "&Edit");
  QAction* undo = Item(edit, "miUndo", "&Undo", "Undo the most recent change.");
  undo->setShortcut(QKeySequence("Ctrl+Z"));
  undo->setEnabled(false);  // until the manager has something to undo
  connect(undo, &QAction::triggered, this, [this] { commandManager_->Undo(); });
  edit->addSeparator();
  group(Item(edit, "miCut", "Cut"), "Cut");
  group(Item(edit, "miCopy", "Copy"), "Copy");
  group(Item(edit, "miPaste", "Paste"), "Paste");
  group(Item(edit, "miDelete", "Delete"), "Delete");
  // Both group items are created but hidden. Opening the menu changes only whether they are
  // enabled, so they stay out of sight until something shows them.
  command(Item(edit, "miGroup", "Group"), "simResourceGroup")->setVisible(false);
  command(Item(edit, "miUngroup", "Ungroup"), "simResourceUnGroup")->setVisible(false);

  QMenu* view = top("View1", "&View");
  connect(toggle(Item(view, "miToolbar", "&Tool Bar"), true), &QAction::triggered, this, [this](bool on) {
    auto* panelTop = findChild<QWidget*>("PanelTop");
    panelTop->setVisible(on);
    // The second row returns only if the selection panel was not hidden itself. isHidden() is used
    // because isVisible() is also false when just a parent is hidden.
    findChild<QWidget*>("PanelTop2")->setVisible(on && !findChild<QWidget*>("PanelSelectionBar")->isHidden());
  });
  connect(toggle(Item(view, "miTabbedPanel", "T&abbed Panel"), true), &QAction::triggered, this,
          [this](bool on) { findChild<QWidget*>("PanelLeft")->setVisible(on); });
  connect(toggle(Item(view, "miViewMessages", "Message Panel"), true), &QAction::triggered, this, [this](bool on) {
    panelMessages_->setVisible(on);
    auto* splitter = findChild<QSplitter*>("SplitterBottom");
    // Handle 1 is the divider between the first two parts of the splitter; it cannot be dragged
    // while the message panel is off.
    splitter->handle(1)->setEnabled(on);
    if (on) {
      const int total = splitter->height();
      // Turning the panel on shares the height evenly, whatever the split was before. The second
      // part takes the rest, so that an odd height is used in full: 301 gives 150 and 151.
      splitter->setSizes({total / 2, total - total / 2});
    }
  });
  connect(toggle(Item(view, "miStatusBar", "&Status Bar"), true), &QAction::triggered, this,
          [this](bool on) { statusBar()->setVisible(on); });
  view->addSeparator();
  QAction* fill = command(Item(view, "ActionViewFill", "Fill"), "grfFillWorld", "Ctrl+Shift+F");
  fill->setData(QString("grfFillWorld"));
  command(Item(view, "CenterViewAction", "Center View"), "simCenterViewPick");

  QMenu* simulation = top("Simulation1", "&Simulation");
  QAction* run = toggle(Item(simulation, "miRun", "&Run", "Run the simulation."), false);
  connect(run, &QAction::triggered, this, [this] {
    simContext_->SetRunning(true);
    // Qt has already flipped the check mark when this runs. It is set again from the simulation
    // itself, so a start that did not take leaves the item unchecked, and choosing Run during a
    // run leaves it checked.
    findChild<QAction*>("miRun")->setChecked(simContext_->Simulation.IsRunning());
  });
  connect(Item(simulation, "miPause", "&Pause", "Pause the simulation."), &QAction::triggered, this,
          [this] { simContext_->SetRunning(false); });
  connect(Item(simulation, "miReset", "R&eset", "Reset the simulation to it's original state."), &QAction::triggered,
          this, [this] { StopAndResetSimulation(); });
  simulation->addSeparator();
  connect(Item(simulation, "miSaveState", "Save State"), &QAction::triggered, this,
          [this] { simContext_->Simulation.SetInitialState(); });
  connect(toggle(Item(simulation, "miRepeat", "Repeat"), false), &QAction::triggered, this,
          [this](bool on) { simContext_->Simulation.SetLooping(on); });

  QMenu* tools = top("Tools1", "&Tools");
  command(Item(tools, "miMeasure", "Measure", "Measure a distance."), "simMeasure");
  connect(toggle(Item(tools, "miFootprint", "&Footprint", "Show the dimentions of the current layout."), false),
          &QAction::triggered, this, [this](bool on) {
            const auto bits = rFunctionality::FlagType(2 | 1);
            if (on) simContext_->BoundDim.SetFlag(bits);
            else simContext_->BoundDim.ClearFlag(bits);
            RequestRender(false);
          });
  command(Item(tools, "miRefreshComponentMap", "Refresh Component Map", "Refreshes Moxel.map file."),
          "simGenerateMoxelMap");
  connect(Item(tools, "miOptions", "&Options", "Change program options."), &QAction::triggered, this,
          [] { ShowModal("FormOptions"); });
  QMenu* materials = tools->addMenu("Materials");
  materials->setObjectName("Materials1");
  connect(Item(materials, "EditMaterialFile1", "Edit Material File"), &QAction::triggered, this,
          [] { ShowModal("FormMaterial"); });
  connect(Item(materials, "AssignMaterials1", "Assign Materials"), &QAction::triggered, this, [] {
    if (QWidget* w = GetFormByName("FormMaterialAssociate")) {
      // Changing a window flag hides a window that is already open, so show() must come after it.
      // Unlike the forms opened through ShowModal, this one does not block the main window.
      w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
      w->show();
    }
  });
  command(Item(tools, "miRotateLight", "Rotate Light", "Change the orientation of the light."), "simRotateLight");

  QMenu* help = top("Help1", "&Help");
  QAction* contents = Item(help, "miContents", "&Help Document", "View the help document.");
  contents->setShortcut(QKeySequence("F1"));
  connect(contents, &QAction::triggered, this, [this] {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // completeBaseName() drops only the last suffix: a program "Plant.Demo.exe" looks for
    // "Plant.Demo.chm" in its own folder, where baseName() would give just "Plant".
    const QString helpFile = program.absolutePath() + "/" + program.completeBaseName() + ".chm";
    OpenDocument(this, rString(helpFile.toUtf8().constData()));
  });
  connect(Item(help, "miProductHomePage", "Product Homepage"), &QAction::triggered, this,
          [this] { OpenUrlInBrowser(this, currentProduct_->GetProduct().ContactWebSite); });
  connect(Item(help, "miProductHomePage2", "Product HomePage2"), &QAction::triggered, this,
          [this] { OpenUrlInBrowser(this, currentProduct_->GetProduct().SupportWebSite); });
  connect(Item(help, "miModulons", "&Modulons", "Visit the Modulons home page"), &QAction::triggered, this,
          [this] { OpenUrlInBrowser(this, kMakerWebSite); });
  help->addSeparator();
  connect(Item(help, "miAbout", "&About"), &QAction::triggered, this, [] { ShowModal("FormAbout"); });

  // Command-bound items follow their commands each time a menu opens.
  for (QMenu* menu : menuBar->findChildren<QMenu*>()) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      // Each menu refreshes only its own items, and a submenu does so when it opens itself.
      // Separators, toggles and items such as Exit have no command name and keep the state they
      // have. A command that is not registered gives null, which disables its item.
      for (QAction* a : menu->actions()) {
        const QString name = a->property(kCommandProperty).toString();
        if (name.isEmpty()) continue;
        rCommand* c = commandManager_->GetCommand(rString(name.toUtf8().constData()));
        a->setEnabled(c && c->IsEnabled());
      }
    });
  }
}

// Needs the items made by BuildMenu and changes none of them if one is missing. Texts and
// visibility are set afresh each time, so it can be called again after a change of product.
void TFormMain::SetupProductMenus() {
  // Comes before the check for the menu items, so the divider is locked even when they are not
  // there.
  if (auto* splitter = findChild<QSplitter*>("SplitterRight")) splitter->handle(1)->setEnabled(false);
  const rProductInfo& product = currentProduct_->GetProduct();
  QAction* home = findChild<QAction*>("miProductHomePage");
  QAction* home2 = findChild<QAction*>("miProductHomePage2");
  QAction* maker = findChild<QAction*>("miModulons");
  if (!home || !home2 || !maker) return;
  home->setText(QString::fromUtf8(product.FamilyContactCompany.c_str()));
  home2->setText(QString::fromUtf8(product.SupportCompany.c_str()));
  // The texts have to be set first, as the visibility is worked out from them. A company is listed
  // once: if contact and support carry the same name, only the first item shows, and the maker's
  // item shows only if neither of them is the maker. The comparison is exact, so a different
  // spelling or case counts as another company.
  home->setVisible(!home->text().isEmpty());
  home2->setVisible(!home2->text().isEmpty() && home2->text() != home->text());
  const QString makerName = QString::fromUtf8(kMakerCompany);
  maker->setVisible(makerName != home->text() && makerName != home2->text());
}
