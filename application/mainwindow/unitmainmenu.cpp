// The main menu of the main window: file, edit, view, simulation, tools and
// help. Items bound to a command are command actions: they run the command
// by name and follow its enabled and checked events; the edit items follow
// the command the current selection class offers for their group.
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QDockWidget>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <memory>

#include "commands/rcommander.h"
#include "commandwidgets/rcommandaction.h"
#include "commandwidgets/rselcmdtoolbutton.h"
#include "developer/frmtestharness.h"
#include "local/rxlt.h"
#include "mainwindow/rhiddenelementloader.h"
#include "mainwindow/rmainshell.h"
#include "mainwindow/unitmain.h"
#include "ropengltraverser.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simcontext/rsimcontext.h"
#include "startup/rdocuments.h"
#include "startup/rproductselection.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// The maker's own contact: its home page is the third home-page item.
constexpr const char* kMakerCompany = "Modulons";
// The miModulons item opens this address; SetupProductMenus uses the name above to hide that item,
// so name and address must belong to the same maker.
constexpr const char* kMakerWebSite = "https://www.modulons.example/";

// Makes a plain action owned by the menu and wired to nothing: the caller connects its triggered
// signal. The object name is the key other code finds the action by, as rMainShell does with
// miUndo, miRun and miRepeat, so renaming an item silently cuts such a link.
QAction* Item(QMenu* menu, const char* name, const char* caption, const char* hint = nullptr) {
  QAction* a = menu->addAction(QString::fromUtf8(caption));
  a->setObjectName(name);
  // Without a hint the status tip stays empty and Qt derives the tool tip from the caption.
  if (hint) {
    a->setStatusTip(QString::fromUtf8(hint));
    a->setToolTip(QString::fromUtf8(hint));
  }
  return a;
}

// Shows a tool window; a modal one runs modally. A stand-in of a window not
// built yet is never modal: it has nothing to answer.
void ShowToolWindow(const char* form, bool modal) {
  // An unknown form name ends here: the menu item then does nothing.
  QWidget* w = GetFormByName(form);
  if (!w) return;
  if (modal && !qobject_cast<rStandInForm*>(w)) {
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
      // exec runs its own event loop and returns when the dialog is closed, so the show and raise
      // steps below must not follow it.
      dialog->exec();
      return;
    }
    // A window that is no QDialog has no exec. It is made application modal instead, which Qt
    // honours only when set before the window is shown; this call then returns at once, while the
    // window is still open.
    w->setWindowModality(Qt::ApplicationModal);
  }
  w->show();
  // For a window that is already open show changes nothing, so it is also brought to the front and
  // given the focus.
  w->raise();
  w->activateWindow();
}

}  // namespace

void TFormMain::RunCommand(const rString& name) { commandManager_->Execute(name); }

// The cast gives null when the form is missing or of another class, and then nothing is shown.
void TFormMain::ShowTestHarness() {
  if (auto* harness = qobject_cast<TfrmTstHarness*>(GetFormByName("frmTstHarness")))
    harness->ShowForView(graphicsFrame_);
}

void TFormMain::ResetSimulationClick() {
  // Back to the start; a running simulation goes on running from there.
  simContext_->SimReset();
  // Asks for a redraw here because a simulation that is not running may bring no new frame of its
  // own.
  RequestRender(false);
}

// Must run once commandManager_ is set, as its value is handed to the command and selection items
// while the menu is built. The click handlers read graphicsFrame_, simContext_ and currentProduct_
// through this at the moment of the click, so a later change of these is followed.
void TFormMain::BuildMenu() {
  auto* menuBar = new QMenuBar(this);
  menuBar->setObjectName("MainMenu");
  setMenuBar(menuBar);
  auto top = [&](const char* name, const char* text) {
    QMenu* menu = menuBar->addMenu(QString::fromUtf8(text));
    menu->setObjectName(name);
    // Menu and menu action share one name; findChild tells them apart by the type asked for.
    menu->menuAction()->setObjectName(name);
    return menu;
  };
  // A command-bound item: an action of the command manager that runs the
  // command by name and follows its enabled and checked events.
  auto command = [this](QMenu* menu, const char* name, const char* caption, const char* hint,
                        const char* commandName, const char* shortcut = nullptr) {
    // The menu is given as parent because adding an existing action to a menu does not pass
    // ownership; Qt deletes the action along with the menu.
    auto* a = new rCommandAction(menu);
    a->setObjectName(name);
    a->setText(QString::fromUtf8(caption));
    if (hint) {
      a->setStatusTip(QString::fromUtf8(hint));
      a->setToolTip(QString::fromUtf8(hint));
    }
    if (shortcut) a->SetShortCutText(shortcut);
    a->SetCommandName(commandName);
    a->SetCommandManager(commandManager_);
    menu->addAction(a);
    return a;
  };
  // A selection-bound item: runs the current selection class's command of
  // a group.
  auto group = [this](QMenu* menu, const char* name, const char* caption, const char* groupName) {
    // Differs from the command items in what it is bound to: a group name such as "Cut", not a
    // fixed command, so what it runs depends on the selection at that time.
    auto* a = new rSelCmdAction(menu);
    a->setObjectName(name);
    a->setText(QString::fromUtf8(caption));
    a->SetCommandGroup(groupName);
    a->SetCommandManager(commandManager_);
    menu->addAction(a);
    return a;
  };
  // The handlers of these items listen to triggered, which setChecked does not emit. So setting
  // the first state here, or following the simulation in rMainShell::OnRunState and OnLooping,
  // moves the mark without running the handler.
  auto toggle = [](QAction* a, bool checked) {
    a->setCheckable(true);
    a->setChecked(checked);
    return a;
  };

  QMenu* file = top("File1", "&File");
  command(file, "miNew", "&New", nullptr, "actCmdNew", "Ctrl+N");
  command(file, "miOpen", "Open", "Open a layout", "actCmdGenericOpen", "Ctrl+O");
  // Starts out disabled, as CreateShellCommands disables the save command and OnWorldModified
  // enables it once the world changes.
  command(file, "miSave", "&Save", "Save Layout", "actCmdGenericSave", "Ctrl+S");
  command(file, "miSaveAs", "Save As", "Save this layout using a different name.", "actCmdGenericSaveAs");
  command(file, "Import1", "Import", nullptr, "actCmdGenericImport");
  QMenu* exportMenu = file->addMenu("Export");
  exportMenu->setObjectName("miExport");
  exportMenu->menuAction()->setObjectName("miExport");
  command(exportMenu, "miExportBOM", "Bill of Materials", nullptr, "simExportBom");
  command(exportMenu, "miSaveBitmap", "Bitmap", nullptr, "simGenericSaveBitmap");
  command(exportMenu, "miSaveScreen", "Screen Bitmap", nullptr, "simGenericSaveScreen");
  command(exportMenu, "miSaveLayoutGeometry", "Layout Geometry", nullptr, "simSaveLayoutGeometry");
  file->addSeparator();
  connect(Item(file, "miCredits", "&Credits", "View credit information for this layout."), &QAction::triggered,
          this, [] { ShowToolWindow("FormCredits", true); });
  command(file, "miMailLayout", "E-Mail Layout", "Send this layout to someone via e-mail.", "simMailLayout");
  file->addSeparator();
  QAction* exitAction = Item(file, "Exit", "E&xit", "Exit the program.");
  exitAction->setShortcut(QKeySequence("Alt+F4"));
  // Goes through closeEvent like the window's own close button, so the save question and the wait
  // for running work apply here too.
  connect(exitAction, &QAction::triggered, this, &QWidget::close);

  QMenu* edit = top("Edit1", "&Edit");
  QAction* undo = Item(edit, "miUndo", "&Undo", "Undo the most recent change.");
  undo->setShortcut(QKeySequence("Ctrl+Z"));
  // OnUndoValidity finds the item by its name and switches it from then on.
  undo->setEnabled(false);  // until the manager has something to undo
  connect(undo, &QAction::triggered, this, [this] { commandManager_->Undo(); });
  edit->addSeparator();
  group(edit, "miCut", "Cut", "Cut");
  group(edit, "miCopy", "Copy", "Copy");
  group(edit, "miPaste", "Paste", "Paste");
  group(edit, "miDelete", "Delete", "Delete");
  command(edit, "miGroup", "Group", nullptr, "simResourceGroup")->setVisible(false);
  command(edit, "miUngroup", "Ungroup", nullptr, "simResourceUnGroup")->setVisible(false);

  QMenu* view = top("View1", "&View");
  connect(toggle(Item(view, "miToolbar", "&Tool Bar"), true), &QAction::triggered, this, [this](bool on) {
    auto* panelTop = findChild<QWidget*>("PanelTop");
    panelTop->setVisible(on);
    // The second row returns only if the selection bar was not itself hidden. isHidden looks at
    // the bar's own state; isVisible would also be false whenever a parent is hidden.
    findChild<QWidget*>("PanelTop2")->setVisible(on && !findChild<QWidget*>("PanelSelectionBar")->isHidden());
  });
  connect(toggle(Item(view, "miTabbedPanel", "T&abbed Panel"), true), &QAction::triggered, this,
          [this](bool on) {
            // The docked tool windows (a floating one stays as it is, one
            // the product hides stays hidden).
            for (QDockWidget* dock : findChildren<QDockWidget*>())
              if (!dock->isFloating() && !rHiddenElementLoader::IsHiddenWhole(dock->widget())) dock->setVisible(on);
          });
  // The panel comes back with the splitter at half the window's height,
  // wherever it stood before: the messages get room to be read.
  connect(toggle(Item(view, "miViewMessages", "Message Panel"), true), &QAction::triggered, this, [this](bool on) {
    auto* splitter = findChild<QSplitter*>("SplitterBottom");
    panelMessages_->setVisible(on);
    // Handle 1 is the one between the first two panes; with the messages hidden there is nothing
    // for it to drag.
    splitter->handle(1)->setEnabled(on);
    if (!on) return;
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    // The window is taller than the splitter, so half its height is capped at the space the panes
    // share, or the lower size would turn negative. Height 900 with panes of 700 and 0 gives 450
    // above and 250 below; with a total of 400 it gives 400 and 0.
    const int above = qMin(height() / 2, total);
    splitter->setSizes({above, total - above});
  });
  connect(toggle(Item(view, "miStatusBar", "&Status Bar"), true), &QAction::triggered, this,
          [this](bool on) { statusBar()->setVisible(on); });
  view->addSeparator();
  QMenu* standard = view->addMenu("Standard Views");
  standard->setObjectName("miStandardViews");
  standard->menuAction()->setObjectName("miStandardViews");
  struct Preset {
    const char* name;
    const char* caption;
    // A plain function pointer is enough, as the lambdas in the table capture nothing and take the
    // frame as argument.
    void (*apply)(TCGraphicsFrame*);
  };
  static const Preset presets[] = {
      {"ActionViewDefault", "Default", [](TCGraphicsFrame* f) { f->ViewDefault(); }},
      {"ActionViewFront", "Front", [](TCGraphicsFrame* f) { f->ViewFront(); }},
      {"ActionViewBack", "Back", [](TCGraphicsFrame* f) { f->ViewBack(); }},
      {"ActionViewTop", "Top", [](TCGraphicsFrame* f) { f->ViewTop(); }},
      {"ActionViewBottom", "Bottom", [](TCGraphicsFrame* f) { f->ViewBottom(); }},
      {"ActionViewLeft", "Left", [](TCGraphicsFrame* f) { f->ViewLeft(); }},
      {"ActionViewRight", "Right", [](TCGraphicsFrame* f) { f->ViewRight(); }},
  };
  for (const Preset& p : presets) {
    const auto apply = p.apply;
    connect(Item(standard, p.name, p.caption), &QAction::triggered, this, [this, apply] {
      // The frame is looked up at the click; without one the item does nothing.
      if (graphicsFrame_) apply(graphicsFrame_);
    });
  }
  command(view, "ActionViewFill", "Fill", nullptr, "grfFillWorld", "Ctrl+Shift+F");
  command(view, "CenterViewAction", "Center View", nullptr, "simCenterViewPick");
  // Shading of the 3D view: one radio group; each item gives the view's
  // traverser its shading and edge mode and redraws at once, even while a
  // run animates.
  QMenu* shading = view->addMenu("Shading");
  shading->setObjectName("miShading");
  shading->menuAction()->setObjectName("miShading");
  // The exclusive group unchecks the previous item when another is chosen; it belongs to the menu
  // and goes with it.
  auto* shadingGroup = new QActionGroup(shading);
  shadingGroup->setExclusive(true);
  struct Shading {
    const char* name;
    const char* caption;
    // Both numbers go to the traverser unchanged. Neither alone identifies an item: four entries
    // share shading 64 and differ in edges, so the pair has to be kept unique.
    unsigned char shading;
    unsigned char edges;
  };
  static const Shading shadings[] = {
      {"ShadingWireframe", "Wireframe", 1, 1},
      {"ShadingWireframeVisibleFaces", "Wireframe (Visible Faces)", 4, 0},
      {"ShadingHiddenLine", "Hidden Line", 16, 3},
      {"ShadedHiddenLine1", "Shaded Hidden Line", 64, 3},
      {"SmoothwithEdges1", "Shaded with Edges", 64, 1},
      {"Smooth1", "Shaded", 64, 0},
      {"SmoothwithAnalyzeEdges1", "Shaded with Category Edges", 64, 4},
  };
  for (const Shading& s : shadings) {
    // Checks the one entry with 64 and 0, "Smooth1". This sets the mark only and tells the
    // traverser nothing, so it has to agree with the mode the view starts in.
    QAction* a = toggle(Item(shading, s.name, s.caption), s.shading == 64 && s.edges == 0);
    shadingGroup->addAction(a);
    const unsigned char mode = s.shading, edges = s.edges;
    connect(a, &QAction::triggered, this, [this, a, mode, edges] {
      // With no frame or no traverser the modes are not applied, yet the item is still checked and
      // a redraw requested.
      if (graphicsFrame_)
        if (rOpenGLTraverser* t = graphicsFrame_->GetTraverser()) {
          t->SetShadingMode(mode);
          t->SetEdgeMode(edges);
        }
      a->setChecked(true);
      RequestRender(false);
    });
  }

  QMenu* simulation = top("Simulation1", "&Simulation");
  QAction* run = toggle(Item(simulation, "miRun", "&Run", "Run the simulation."), false);
  connect(run, &QAction::triggered, this, [this] {
    simContext_->SetRunning(true);
    // A click flips the check mark before this handler runs. Clicking Run during a run would
    // therefore uncheck it; reading the real state back checks it again, and leaves it unchecked
    // if the simulation did not start.
    findChild<QAction*>("miRun")->setChecked(simContext_->Simulation.IsRunning());
  });
  // Does not touch the mark on Run: OnRunState clears it when the simulation reports the stop.
  connect(Item(simulation, "miPause", "&Pause", "Pause the simulation."), &QAction::triggered, this,
          [this] { simContext_->SetRunning(false); });
  connect(Item(simulation, "miReset", "R&eset", "Reset the simulation to it's original state."), &QAction::triggered,
          this, [this] { ResetSimulationClick(); });
  simulation->addSeparator();
  connect(Item(simulation, "miSaveState", "Save State"), &QAction::triggered, this,
          [this] { simContext_->Simulation.SetInitialState(); });
  // The mark also follows changes made elsewhere, through OnLooping.
  connect(toggle(Item(simulation, "miRepeat", "Repeat"), false), &QAction::triggered, this,
          [this](bool on) { simContext_->Simulation.SetLooping(on); });

  QMenu* tools = top("Tools1", "&Tools");
  command(tools, "miMeasure", "Measure", "Measure a distance.", "simMeasure");
  connect(toggle(Item(tools, "miFootprint", "&Footprint", "Show the dimentions of the current layout."), false),
          &QAction::triggered, this, [this](bool on) {
            // Both bits, 3 together, are set and cleared as one, so switching off takes back
            // exactly what switching on set.
            const auto bits = rFunctionality::FlagType(2 | 1);
            if (on) simContext_->BoundDim.SetFlag(bits);
            else simContext_->BoundDim.ClearFlag(bits);
            RequestRender(false);
          });
  // OnMapStarted and OnMapEnded hang on this same command and show the wait cursor while it runs.
  command(tools, "miRefreshComponentMap", "Refresh Component Map", "Refreshes Moxel.map file.",
          "simGenerateMoxelMap");
  connect(Item(tools, "miOptions", "&Options", "Change program options."), &QAction::triggered, this,
          [] { ShowToolWindow("FormOptions", true); });
  QMenu* materials = tools->addMenu("Materials");
  materials->setObjectName("Materials1");
  connect(Item(materials, "EditMaterialFile1", "Edit Material File"), &QAction::triggered, this,
          [] { ShowToolWindow("FormMaterial", true); });
  connect(Item(materials, "AssignMaterials1", "Assign Materials"), &QAction::triggered, this, [] {
    if (QWidget* w = GetFormByName("FormMaterialAssociate")) {
      // Changing a window flag makes Qt hide a window that is open, so this has to come before
      // ShowToolWindow, which shows it again.
      w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
      ShowToolWindow("FormMaterialAssociate", false);
    }
  });
  command(tools, "miRotateLight", "Rotate Light", "Change the orientation of the light.", "simRotateLight");

  QMenu* help = top("Help1", "&Help");
  QAction* contents = Item(help, "miContents", "&Help Document", "View the help document.");
  contents->setShortcut(QKeySequence("F1"));
  connect(contents, &QAction::triggered, this, [this] { OpenDocument(this, HelpFile()); });
  // This caption and the next are placeholders until SetupProductMenus writes the company names;
  // the addresses are read from the current product at the click.
  connect(Item(help, "miProductHomePage", "Product Homepage"), &QAction::triggered, this,
          [this] { OpenUrlInBrowser(this, currentProduct_->GetProduct().ContactWebSite); });
  connect(Item(help, "miProductHomePage2", "Product HomePage2"), &QAction::triggered, this,
          [this] { OpenUrlInBrowser(this, currentProduct_->GetProduct().SupportWebSite); });
  connect(Item(help, "miModulons", "&Modulons", "Visit the Modulons home page"), &QAction::triggered, this,
          [this] { OpenUrlInBrowser(this, kMakerWebSite); });
  help->addSeparator();
  connect(Item(help, "miAbout", "&About"), &QAction::triggered, this, [] { ShowToolWindow("FormAbout", true); });
}

// Needs the menu built and a current product. It can run again after a product change, because the
// texts and the visibility are set afresh whatever they were before.
void TFormMain::SetupProductMenus() {
  // The right side keeps the width its docking gave it.
  if (auto* splitter = findChild<QWidget*>("SplitterRight")) splitter->setEnabled(false);
  const rProductInfo& product = currentProduct_->GetProduct();
  QAction* home = findChild<QAction*>("miProductHomePage");
  QAction* home2 = findChild<QAction*>("miProductHomePage2");
  QAction* maker = findChild<QAction*>("miModulons");
  // All three items are needed for the comparisons below; if one is missing the captions stay as
  // built.
  if (!home || !home2 || !maker) return;
  home->setText(QString::fromUtf8(product.FamilyContactCompany.c_str()));
  home2->setText(QString::fromUtf8(product.SupportCompany.c_str()));
  home->setVisible(true);
  // A company is listed once: when contact and support are the same, the second item is hidden.
  home2->setVisible(home2->text() != home->text());
  const QString makerName = QString::fromUtf8(kMakerCompany);
  // The maker's item shows only if neither company above is the maker. If support is the maker and
  // the contact is not, the second item stays and this one goes.
  maker->setVisible(makerName != home->text() && makerName != home2->text());
}
