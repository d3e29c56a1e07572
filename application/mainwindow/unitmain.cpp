#include "mainwindow/unitmain.h"
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWindow>
#include <cctype>
#include <string>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSet>
#include <QString>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "mainwindow/rpanelcolour.h"
#include "commands/rcommander.h"
#include "commands/rfirecommand.h"
#include "commands/rgenericsavedialogcommand.h"
#include "commands/rgetplatformdelimitercommand.h"
#include "commands/ropendialogcommand.h"
#include "commands/rsavedialogcommand.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/rcaptionloader.h"
#include "mainwindow/rcataloguefolders.h"
#include "mainwindow/relidedlabel.h"
#include "mainwindow/rformcomponents.h"
#include "mainwindow/rhiddenelementloader.h"
#include "mainwindow/rmainshell.h"
#include "mainwindow/rmenucontext.h"
#include "mainwindow/rskinloader.h"
#include "mainwindow/unitmainperiph.h"
#include "notes/unitmainnotes.h"
#include "scene/rdsgtraverser.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simcontext/rlayoutcommands.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rgeneratemoxelmapcommand.h"
#include "simulation/commands/rmoxelmapfile.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimworld.h"
#include "startup/renvironmentinfo.h"
#include "startup/rparameterinfo.h"
#include "startup/rproductselection.h"
#include "startup/rshutdownguard.h"
#include "startup/rstartup.h"
#include "startup/unitsplash.h"
#include "toolwindows/rformregistry.h"
#include "ropenglpanel.h"
#include "view3d/rcgraphicsframe.h"

namespace {

QWidget* Panel(const char* name, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  return w;
}

void SetBackground(QWidget* w, const QColor& c) {
  if (!w) return;
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
}

// The tool windows opened at creation, each group after its progress text.
struct ToolGroup {
  const char* progress;
  std::initializer_list<const char*> forms;
};

const ToolGroup kToolGroups[] = {
    {"Initializing Text Editor", {"FormEdit"}},
    {"Initializing Material Editor", {"FormMaterial", "FormMaterialAssociate", "FormSaveComponent"}},
    {"Initializing Wizard Mechanism", {"FormWizard", "FormPackageCreate", "FormSaveBitmap"}},
    {"Initializing Selection Tools", {"FormSelectionBar"}},
    {"Initializing Statistics", {"FormStatistics", "FormAbout", "FormCredits"}},
    {"Initializing Dynamic Tools", {"FormDynaBar"}},
    {"Initializing Main Tools", {"FormMainToolBar"}},
    {"Initializing Messaging System", {"FormMessages"}},
    {"Initializing Options", {"FormOptions"}},
    {"Initializing Publishing Tools", {"FormPackage", "FormNote"}},
    {"Initializing Testing Mechanism", {"frmTstHarness"}},
    {"Initializing Snapping Tools", {"FormSnapFilters"}},
};

}  // namespace

TFormMain* FindMainWindow(const QWidget* owner) {
  if (auto* main = qobject_cast<TFormMain*>(const_cast<QWidget*>(owner))) return main;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<TFormMain*>(w)) return main;
  return nullptr;
}

TFormMain::TFormMain(QWidget* owner, rParameterInfo* parameters) : QMainWindow(owner) {
  setObjectName("FormMain");
  setWindowTitle("FormMain");
  resize(800, 600);
  setMinimumSize(800, 600);

  commandManager_ = new rCommander(this);
  commandManager_->setObjectName("CommandManager");
  commandManager_->hide();
  connect(commandManager_, &rCommander::OnRenderRequest, this, [this](QObject*) { RequestRender(true); });
  connect(commandManager_, &rCommander::OnDirectRenderRequest, this,
          [this](QObject*) { RequestDirectRender(true); });

  BuildLayout();

  currentSystem_ = new rEnvironmentInfo(this);
  currentSystem_->setObjectName("CurrentSystem");
  currentProduct_ = new rProductSelection(this);
  currentProduct_->setObjectName("CurrentProduct");
  currentProduct_->SetEnvironment(currentSystem_);
  connect(currentProduct_, &rProductSelection::OnProductChanged, this, &TFormMain::CurrentProductProductChanged);

  // The simulation: its command table and selections are registered on the
  // command manager before the creation sequence runs, so every command of
  // the table exists when the windows look for them.
  simContext_ = new rSimContext(this);
  simContext_->setObjectName("SimContext");
  simContext_->SetAutoResizeFloor(true);
  simContext_->SetSimStep(0.1);
  simContext_->SetSimRunTime(3600);
  simContext_->MinTimeBetweenFrames = 5;
  simContext_->SetEnvironmentInfo(currentSystem_);
  simContext_->SetCommandManager(commandManager_);
  // The 3D view draws the simulation's display graph, and its view data is
  // the one the view commands work on.
  graphicsFrame_->BindSimContext(simContext_);
  simContext_->AppData.SetActiveWindowData(&graphicsFrame_->GetWindowData());
  graphicsFrame_->SetClickSuppressionTime(QApplication::doubleClickInterval() / 1000.0);

  BuildMenu();

  openDialog_ = new QFileDialog(this);
  openDialog_->setObjectName("OpenDialog1");
  openDialog_->setOption(QFileDialog::DontUseNativeDialog);
  openDialog_->setFileMode(QFileDialog::ExistingFile);
  openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  saveDialog_ = new QFileDialog(this);
  saveDialog_->setObjectName("SaveDialog1");
  saveDialog_->setOption(QFileDialog::DontUseNativeDialog);
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);

  callbackTimer_ = new QTimer(this);
  callbackTimer_->setObjectName("CallbackTimer");
  callbackTimer_->setInterval(1);
  connect(callbackTimer_, &QTimer::timeout, this, &TFormMain::RunDeferredCallback);
  progressResetTimer_ = new QTimer(this);
  progressResetTimer_->setObjectName("ProgressResetTimer");
  // "Done." stays a second before the selection labels come back (a timer's
  // own default would take them back at once).
  progressResetTimer_->setInterval(1000);

  if (parameters) parameters->setParent(this);
  parameters_ = parameters ? parameters : new rParameterInfo(this);
  parameters_->setObjectName("CurrentParameters");

  openDialogCommand_ = std::make_unique<rOpenDialogCommand>();
  saveDialogCommand_ = std::make_unique<rSaveDialogCommand>();
  genericSaveDialogCommand_ = std::make_unique<rGenericSaveDialogCommand>();
  platformDelimiterCommand_ = std::make_unique<rGetPlatformDelimiterCommand>();
  generateMoxelMapCommand_ = std::make_unique<rGenerateMoxelMapCommand>();

  ClearFormSlot("FormSplash");
  BuildPeriphery();
  try {
    FormCreate();
  } catch (...) {
    // A step of the creation that fails ends the start (the program shows
    // why and ends): what was made goes in the order the window's end takes
    // it apart, not as the children happen to lie.
    Dismantle();
    throw;
  }
  // The program's own product unless someone chose another before.
  if (currentProduct_->GetProduct().InternalName.IsEmpty()) currentProduct_->SetProduct(OwnProduct());
}

rProductInfo TFormMain::OwnProduct() const {
  rProductInfo product;
  product.InternalName = parameters_->GetProductName().IsEmpty() ? rString("Zemostudio") : parameters_->GetProductName();
  product.Version = rStartup::GetVersionString();
  product.FamilyName = "ZEMO";
  return product;
}

TFormMain::~TFormMain() { Dismantle(); }

void TFormMain::Dismantle() {
  // The status display is a child of this window and so outlives the
  // command manager deleted below; a job still running at the end (an
  // installation given up) leaves it busy, holding the manager switched off.
  if (periph_ && periph_->progress) periph_->progress->Detach();
  // The pictures of the notes go while the world and the manager live.
  DropNotes();
  // The tool windows, floating or docked (a dock window takes its form
  // with it), go before the command manager and the commands they may refer
  // to.
  // A form's selection that is the current class would announce its
  // leaving to the status bar while the docks are half torn down: the pool
  // lets go of its current class first.
  if (commandManager_)
    if (rSelectionPool* pool = commandManager_->GetManager().GetSelectionPool()) pool->SetCurrent(nullptr);
  // The shell keeps the menus in step with the manager and the simulation
  // by searching the window's children, which cannot be searched while a
  // dock window is half torn down; a form may still make the manager
  // report on its way out (the controller window letting go of its frames
  // changes a selection, which empties the undo history).
  if (shell_) {
    shell_->managerClient.DisconnectAll();
    shell_->simulationClient.DisconnectAll();
    shell_->productClient.DisconnectAll();
  }
  const QList<QObject*> children = this->children();
  for (QObject* child : children) {
    if (IsForm(child) || qobject_cast<QDockWidget*>(child)) delete child;
  }
  // The status display and drop target let go of the manager first.
  periph_.reset();
  // The shell's commands and links go while the manager and the simulation
  // they refer to still live.
  shell_.reset();
  // The simulation takes its commands and selections back from the manager
  // before either dies.
  graphicsFrame_->BindSimContext(nullptr);
  // A drag utility still running (a translation left open) hides its
  // handles as its command goes, which asks for a drawing: the context is
  // no longer there to draw while it is being taken apart.
  rSimContext* context = simContext_;
  simContext_ = nullptr;
  delete context;
  delete commandManager_;
  commandManager_ = nullptr;
  // What is left of the end frees memory and writes the settings: a fault
  // there ends the process at once with a failure status.
  if (rShutdownGuard::Armed()) rShutdownGuard::Install();
}

void TFormMain::BuildLayout() {
  // The tool-bar panels run across the whole window above the docked tool
  // windows; the 3D view with the message panel below it fills the middle;
  // the sides belong to the dock windows (DockToolForm), so a side with no
  // tool window takes no room.
  auto* topBar = new QToolBar(this);
  topBar->setObjectName("ToolBarTop");
  topBar->setMovable(false);
  topBar->setFloatable(false);
  topBar->setAllowedAreas(Qt::TopToolBarArea);
  topBar->toggleViewAction()->setVisible(false);
  topBar->setStyleSheet("QToolBar { border: 0px; padding: 0px; spacing: 0px; }");
  auto* top = Panel("PanelTopSite", topBar);
  auto* column = new QVBoxLayout(top);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* panelTop = Panel("PanelTop", top);
  auto* topLayout = new QHBoxLayout(panelTop);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(0);
  panelTop->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  column->addWidget(panelTop);

  auto* panelTop2 = Panel("PanelTop2", top);
  panelTop2->setFixedHeight(30);
  auto* top2Layout = new QHBoxLayout(panelTop2);
  top2Layout->setContentsMargins(0, 0, 0, 0);
  top2Layout->setSpacing(0);
  auto* selectionBar = Panel("PanelSelectionBar", panelTop2);
  selectionBar->setFixedWidth(185);
  new QHBoxLayout(selectionBar);
  selectionBar->layout()->setContentsMargins(0, 0, 0, 0);
  auto* dynaBar = Panel("PanelDynaBar", panelTop2);
  new QHBoxLayout(dynaBar);
  dynaBar->layout()->setContentsMargins(0, 0, 0, 0);
  top2Layout->addWidget(selectionBar);
  top2Layout->addWidget(dynaBar, 1);
  column->addWidget(panelTop2);
  auto* rule = new QFrame(top);
  rule->setObjectName("RuleTop");
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  column->addWidget(rule);
  topBar->addWidget(top);
  addToolBar(Qt::TopToolBarArea, topBar);

  auto* panelMiddle = Panel("PanelMiddle", this);
  auto* middleLayout = new QVBoxLayout(panelMiddle);
  middleLayout->setContentsMargins(0, 0, 0, 0);
  auto* splitterBottom = new QSplitter(Qt::Vertical, panelMiddle);
  splitterBottom->setObjectName("SplitterBottom");
  auto* panelCenter = Panel("PanelCenter", splitterBottom);
  auto* centerLayout = new QVBoxLayout(panelCenter);
  centerLayout->setContentsMargins(0, 0, 0, 0);
  graphicsFrame_ = new TCGraphicsFrame(panelCenter);
  graphicsFrame_->setObjectName("GraphicsFrame1");
  graphicsFrame_->setFocusPolicy(Qt::StrongFocus);
  centerLayout->addWidget(graphicsFrame_);
  panelMessages_ = Panel("PanelMessages", splitterBottom);
  panelMessages_->setToolTip("Command Messages");
  SetBackground(panelMessages_, panelMessages_->palette().color(QPalette::Base));
  auto* messagesLayout = new QVBoxLayout(panelMessages_);
  messagesLayout->setContentsMargins(0, 0, 0, 0);
  splitterBottom->addWidget(panelCenter);
  splitterBottom->addWidget(panelMessages_);
  splitterBottom->setStretchFactor(0, 1);
  splitterBottom->setStretchFactor(1, 0);
  splitterBottom->setSizes({550, 50});
  splitterBottom->setHandleWidth(4);
  middleLayout->addWidget(splitterBottom);
  setCentralWidget(panelMiddle);

  auto* statusBar = new QStatusBar(this);
  statusBar->setObjectName("StatusBar");
  statusBar->setFixedHeight(24);
  statusBar->setSizeGripEnabled(false);
  auto* statusLeft = Panel("PanelStatusLeft", statusBar);
  statusLeft->setFixedWidth(209);
  auto* statusLeftLayout = new QHBoxLayout(statusLeft);
  statusLeftLayout->setContentsMargins(4, 0, 4, 0);
  auto* progress = new QProgressBar(statusLeft);
  progress->setObjectName("ProgressBar");
  progress->setFixedWidth(120);
  progress->setMaximumHeight(14);
  progress->setTextVisible(false);
  progress->setValue(0);
  auto* selectionPanel = Panel("SelectionPanel", statusLeft);
  auto* selectionLayout = new QHBoxLayout(selectionPanel);
  selectionLayout->setContentsMargins(6, 0, 6, 0);
  auto* selectionLabel = new QLabel(selectionPanel);
  selectionLabel->setObjectName("SelectionLabel");
  selectionLabel->setToolTip(QString::fromUtf8(rxlt("Current Selection Type")));
  selectionLabel->setFixedWidth(94);
  // A long name ends in "..." (whole as the tool tip) rather than being cut.
  auto* selItemLabel = new rElidedLabel(selectionPanel);
  selItemLabel->setObjectName("SelItemLabel");
  selItemLabel->setToolTip(QString::fromUtf8(rxlt("Selected Item Name")));
  selectionLayout->addWidget(selectionLabel);
  selectionLayout->addWidget(selItemLabel);
  statusLeftLayout->addWidget(progress);
  statusLeftLayout->addWidget(selectionPanel);
  auto* gridControls = Panel("PanelGridControls", statusBar);
  new QHBoxLayout(gridControls);
  gridControls->layout()->setContentsMargins(0, 0, 0, 0);
  auto* statusRight = Panel("PanelStatusRight", statusBar);
  auto* statusRightLayout = new QHBoxLayout(statusRight);
  statusRightLayout->setContentsMargins(4, 0, 4, 0);
  // The message line: a long message ends in "..." (whole as its tool tip)
  // rather than running past the panel.
  auto* labelStatus = new rElidedLabel(statusRight);
  labelStatus->setObjectName("LabelStatus");
  statusRightLayout->addWidget(labelStatus);
  statusBar->addWidget(statusLeft);
  statusBar->addWidget(gridControls);
  statusBar->addWidget(statusRight, 1);
  setStatusBar(statusBar);
}

void TFormMain::FormCreate() {
  rEnvironment* env = rEnvironment::GetGlobal();

  parameters_->Init();
  if (!env->IsSet("L10n.Language"))
    rEnvironment::SetValue<rStoreString>(env, "L10n.Language", rStoreString(parameters_->GetLanguage()), 1);
  // Untyped, so that any reader finds it without knowing the class library.
  StoreEnvPointer(env, "Runtime.AppPointer", static_cast<void*>(QCoreApplication::instance()), 0);
  rStartup::WriteEnvironment();
  // The catalogue writes its first-start roots when it is made, from these.
  const rString version = currentProduct_->GetProduct().Version;
  SetCatalogueFolderKeys(version.IsEmpty() ? rString(rStartup::GetVersionString()) : version);

  {
    // Every window takes the skin now: its pictures share one memory budget,
    // and those left out are said once, when all are made.
    const rSkinLoader::Session skin;
    if (QWidget* splash = OpenToolForm("FormSplash")) {
      splash->show();
      // The start-up below runs to its end without returning to the event
      // loop, and what the splash draws meanwhile reaches the screen only once
      // the window system has exposed it: on a busy display that comes later,
      // so wait for it here, a second at most.
      QElapsedTimer waited;
      waited.start();
      while (splash->windowHandle() && !splash->windowHandle()->isExposed() && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    for (const ToolGroup& group : kToolGroups) {
      ShowSplashProgress(rxlt(group.progress));
      for (const char* name : group.forms) OpenToolForm(name);
    }
    ShowSplashProgress(rxlt("Initializing Product Tab Pages"));
    for (int n = 1;; ++n) {
      rString name = parameters_->GetTabPanelName(n);
      if (name.IsEmpty()) break;
      OpenToolForm(name);
    }
  }
  // The catalogue's map, once its keys are written (the catalogue browser
  // writes its first-start list): the packages, the layouts and the
  // component saves know the catalogue's components from the first start on.
  rReadMoxelMapAtStart();
  DockToolForms();

  rString templates = parameters_->GetSwitch("st");
  // A template that cannot be written ends the start, as any error of it.
  if (!templates.IsEmpty())
    SaveSkinTemplates(
        rString(QDir::current().absoluteFilePath(QString::fromUtf8(templates.c_str())).toUtf8().toStdString()));
  rStartup::WriteEnvironment();

  ShowSplashProgress(rxlt("Setting Up Color Schemes"));
  ApplyColors();

  openDialogCommand_->SetDialog(openDialog_);
  saveDialogCommand_->SetDialog(saveDialog_);
  genericSaveDialogCommand_->SetDialog(saveDialog_);

  ShowSplashProgress(rxlt("Initializing Commands"));
  commandManager_->RegisterCommand("dlgFileOpen", openDialogCommand_.get());
  commandManager_->RegisterCommand("dlgFileSave", saveDialogCommand_.get());
  commandManager_->RegisterCommand("dlgGenericFileSave", genericSaveDialogCommand_.get());
  commandManager_->RegisterCommand("GetPlatformDelimiter", platformDelimiterCommand_.get());
  commandManager_->RegisterCommand("simGenerateMoxelMap", generateMoxelMapCommand_.get());
  CreateShellCommands();
  ConnectShellEvents();
  ShowSplashProgress(rxlt("Initializing Annotation"));
  BuildNotes();
  // A layout read never reuses a component class loaded before.
  rLayoutReader::cloning_disabled = true;
  // Meshes are left plain while the window comes up, whatever an earlier
  // window or the options left; the product's setup then switches the
  // optimisation as its key says.
  rRenderPlatform::SetOptimization(false);

  {
    rCaptionLoader captions(this);
    captions.Load();
  }
  {
    rHiddenElementLoader hidden(this);
    hidden.SetParameterInfo(parameters_);
    hidden.Load();
  }

  MergeMenuContexts();
  SetupProductMenus();
  StoreEnvPointer(env, "Application.CommandManager", &commandManager_->GetManager(), 0);
}

void TFormMain::ApplyColors() {
  const QColor c0 = parameters_->GetColor(0);
  const QColor c1 = parameters_->GetColor(1);
  const QColor c2 = parameters_->GetColor(2);
  // The top panel lies under the top bar's style sheet.
  rSetPanelColour(findChild<QWidget*>("PanelTop"), c0);
  SetBackground(this, c1);
  SetBackground(findChild<QWidget*>("PanelDynaBar"), c1);
  for (const char* name : {"StatusBar", "PanelStatusLeft", "SelectionPanel", "SelectionLabel", "SelItemLabel"})
    SetBackground(findChild<QWidget*>(name), c2);
}

QWidget* TFormMain::OpenToolForm(const rString& name) {
  CreateFormByName(this, name);
  QWidget* form = GetFormByName(name);
  if (!form) return nullptr;
  auto prepare = [this](QObject* owner) {
    {
      rSkinLoader skin(owner);
      skin.SetSkinFile(parameters_->GetSkinFile());
      skin.Load();
    }
    {
      rCaptionLoader captions(owner);
      captions.Load();
    }
    {
      rHiddenElementLoader hidden(owner);
      hidden.SetParameterInfo(parameters_);
      hidden.Load();
    }
  };
  prepare(form);
  for (QObject* o : OwnedComponents(form))
    if (IsFrame(o)) prepare(o);
  return form;
}

int TFormMain::SaveSkinTemplates(const rString& folder) {
  int written = 0;
  QSet<QObject*> saved;
  auto save = [&](QObject* owner) {
    if (saved.contains(owner)) return;
    saved.insert(owner);
    rSkinLoader skin(owner);
    written += skin.SaveTemplate(folder);
  };
  auto saveForm = [&](QObject* form) {
    save(form);
    for (QObject* inner : OwnedComponents(form))
      if (IsFrame(inner)) save(inner);
  };
  for (QObject* o : OwnedComponents(this)) {
    if (IsForm(o))
      saveForm(o);
    else if (IsFrame(o))
      save(o);
  }
  // A docked tool window is no window of its own any more, but the skin
  // still names its pictures: the windows by name are visited wherever
  // they sit, as long as they are this window's.
  for (const QString& name : QString::fromUtf8(rFormNameList).split(':', Qt::SkipEmptyParts)) {
    QWidget* form = GetFormByName(rString(name.toUtf8().constData()));
    for (QObject* up = form; up; up = up->parent())
      if (up == this) {
        saveForm(form);
        break;
      }
  }
  return written;
}

void TFormMain::RunSession(rStartup& startup, rParameterInfo* parameters,
                           const std::function<void(TFormMain&)>& run) {
  {
    TFormMain window(nullptr, parameters);
    run(window);
  }
  startup.Finish();
}

void TFormMain::ShowMaximizedOnScreen() {
  // Without a window manager "maximised" is only a wish: the window would
  // keep its size hint.
  if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
    setGeometry(screen->availableGeometry());
  showMaximized();
}

void TFormMain::ShowSplashProgress(const rString& text) {
  if (auto* splash = qobject_cast<TFormSplash*>(GetFormByName("FormSplash"))) splash->SetProgressText(text);
}

void TFormMain::RunDeferredCallback() {
  callbackTimer_->stop();
  GiveViewTheKeys();
  commandManager_->Callback();
}

void TFormMain::GiveViewTheKeys() {
  if (QWidget* view = graphicsFrame_->GetPanel())
    view->setFocus(Qt::OtherFocusReason);
  else
    graphicsFrame_->setFocus();
}

void TFormMain::RequestRender(bool skipWhileAnimating) {
  if (skipWhileAnimating && simContext_ && simContext_->Simulation.AnimationRunning()) return;
  if (simContext_) simContext_->Render();
  emit RenderRequested(skipWhileAnimating);
}

void TFormMain::RequestDirectRender(bool skipWhileAnimating) {
  if (skipWhileAnimating && simContext_ && simContext_->Simulation.AnimationRunning()) return;
  if (simContext_) simContext_->DirectRender();
  emit DirectRenderRequested(skipWhileAnimating);
}

void TFormMain::AddProductChangedListener(rNotifyHandler handler) {
  if (handler) productListeners_.Add(std::move(handler));
}

void TFormMain::AddMenuContext(rMenuContext* context) {
  if (context) menuContexts_.Add(context);
}

void TFormMain::MergeMenuContexts() {
  for (int i = 0; i < menuContexts_.Count(); ++i) menuContexts_[i]->AddToMenu(menuBar(), commandManager_);
}

QImage TFormMain::LoadSkinBitmap(const rString& name) {
  rSkinLoader skin(this);
  skin.SetSkinFile(parameters_->GetSkinFile());
  // Billboard pictures are drawn with their own transparency: unconverted.
  return skin.LoadPicture(name);
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
  rCommandManager& manager = commandManager_->GetManager();
  if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier || manager.GetStackDepth() == 0) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  manager.Abort(true);
  // The field the keys were in may go with its command: the keys that
  // follow (Delete, Ctrl+Z) go to the view the command worked in.
  if (QWidget* view = graphicsFrame_->GetPanel()) view->setFocus(Qt::OtherFocusReason);
  event->accept();
}

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Every show ends in the default command, and the splash goes.
  auto finish = [this] {
    commandManager_->GetManager().ExecuteDefaultCommand();
    if (QWidget* splash = GetFormByName("FormSplash")) splash->hide();
  };
  if (!firstShow_) {
    finish();
    return;
  }
  firstShow_ = false;
  graphicsFrame_->ConnectAfterShow();
  // The model file of the command line opens once the window is on screen,
  // so the user sees the window while it loads, and the splash tells what
  // is loading until the product is set up.
  const rString model = parameters_->GetModelFile();
  QTimer::singleShot(0, this, [this, model, finish] {
    if (!model.IsEmpty()) {
      // A path, made absolute against the folder the program started in;
      // its names are kept whatever they hold ("team #1 parts.nwp").
      const rString path(QFileInfo(QString::fromUtf8(model.c_str())).absoluteFilePath().toUtf8().constData());
      ShowSplashProgress(rString(rxlt("Loading ")) + path);
      const rUri address = rUri::FromLocalPath(path);
      rCommandManager& manager = commandManager_->GetManager();
      // A load that fails has reported why (message panel and box) and
      // leaves the empty world and its caption.
      bool layoutFile = true;
      if (rLayoutFile::LoadLayout(manager, address, &layoutFile)) {
        // A package or a wizard never names the layout, and what a
        // wizard placed is new work, saved nowhere yet.
        shell_->OnOpened(layoutFile ? address : rUri());
        // Loading changes nothing of the layout; an edit in the credits
        // shown next does.
        rLayoutFile::NoteOpened(manager, simContext_->Simulation.GetWorld(), layoutFile);
        if (!IsPackageFile(address)) {
          int result = 0;
          FireCommandWithInt(manager, "credShowCredits", result);
        }
      }
    }
    CurrentProductProductChanged(nullptr);
    finish();
  });
}
