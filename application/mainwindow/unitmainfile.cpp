// The main window's layout files: its file commands, the save question when
// it closes, the caption naming the layout, and the product setup that fills
// in the catalogue folders.
#include <cctype>
#include <string>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rthread.h"
#include "simulation/commands/rpackagereader.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "commands/rcommander.h"
#include "toolwindows/rformregistry.h"
#include "mainwindow/rcataloguefolders.h"
#include "mainwindow/rmainshell.h"
#include "mainwindow/rprogressdisplay.h"
#include "startup/rproductselection.h"
#include "simcontext/rlayoutcommands.h"
#include "simcontext/rsimcontext.h"
#include "startup/rcomponentfolder.h"
#include "startup/rstartup.h"
#include "rt/rtvariable.h"
#include "scene/rmessage.h"
#include "scene/rdsgtraverser.h"
#include "service/rcommandmanager.h"
#include "view3d/rcgraphicsframe.h"
#include "service/rselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "mainwindow/unitmain.h"

namespace {

rSimWorldSelection* WorldSelectionOf(rCommander* commander) {
  if (!commander) return nullptr;
  rSelectionPool* pool = commander->GetManager().GetSelectionPool();
  return pool ? dynamic_cast<rSimWorldSelection*>(pool->GetSelectionClass(rSimWorldSelection::ClassID)) : nullptr;
}

void FindComponent(rSimNode* node, void* found) {
  if (dynamic_cast<rSimResource*>(node)) *static_cast<bool*>(found) = true;
}

QAction* ActionOf(QObject* window, const char* name) { return window->findChild<QAction*>(name); }

// True when the key was missing and is written now.
bool SetMissing(rEnvironment* env, const char* key, const rUri& value) {
  if (env->IsSet(key)) return false;
  rEnvironment::SetValue<rStoreString>(env, key, rStoreString(value.GetString()), 1);
  return true;
}

// Makes a default folder (and the folders above it) that a first start
// names; a failure is a note, the key stays.
void MakeDefaultFolder(const rUri& folder) {
  const rString local = folder.GetLocalPath();
  if (local.IsEmpty()) return;
  const QString path = QString::fromUtf8(local.c_str());
  if (QFileInfo(path).isDir()) return;
  if (!QDir().mkpath(path))
    rMessageContext::Get()->AddNote(rString(rxlt("Cannot create the catalogue folder %1", local.c_str())));
}

}  // namespace

// --- shell commands and links ---------------------------------------------------------

void TFormMain::CreateShellCommands() {
  shell_ = std::make_unique<rMainShell>(this);
  commandManager_->RegisterCommand("actCmdGenericImport", &shell_->import);
  commandManager_->RegisterCommand("actCmdGenericOpen", &shell_->open);
  commandManager_->RegisterCommand("actCmdNew", &shell_->newLayout);
  commandManager_->RegisterCommand("actCmdNewModal", &shell_->newModal);
  commandManager_->RegisterCommand("mainCmdGenericSelectResource", &shell_->selectResource);
  commandManager_->RegisterCommand("simGenericSaveScreen", &shell_->saveScreen);
  // Nothing to save until the world changes.
  shell_->save.SetEnabled(false);
}

void TFormMain::ConnectShellEvents() {
  rCommandManager& manager = commandManager_->GetManager();
  Connect(manager.GetWorldModifiedEvent(), shell_.get(), &rMainShell::OnWorldModified, &shell_->managerClient);
  Connect(manager.GetUndoValidityEvent(), shell_.get(), &rMainShell::OnUndoValidity, &shell_->managerClient);
  Connect(manager.GetKeptOutEvent(), shell_.get(), &rMainShell::OnKeptOut, &shell_->managerClient);
  Connect(shell_->open.GetOpenedEvent(), shell_.get(), &rMainShell::OnOpened, &shell_->managerClient);
  Connect(simContext_->Simulation.GetRunStateEvent(), shell_.get(), &rMainShell::OnRunState,
          &shell_->simulationClient);
  Connect(simContext_->Simulation.GetLoopingEvent(), shell_.get(), &rMainShell::OnLooping, &shell_->simulationClient);
  if (rCommand* map = commandManager_->GetCommand("simGenerateMoxelMap")) {
    Connect(map->GetPreExecuteEvent(), shell_.get(), &rMainShell::OnMapStarted, &shell_->managerClient);
    Connect(map->GetPostExecuteEvent(), shell_.get(), &rMainShell::OnMapEnded, &shell_->managerClient);
  }
  if (rSimWorldSelection* world = WorldSelectionOf(commandManager_)) {
    Connect(world->GetLayoutUri().changeEvent, shell_.get(), &rMainShell::OnLayoutUriChanged, &shell_->managerClient);
    world->GetLayoutUri().NotifyChange();
  }
}

void rMainShell::OnWorldModified(bool modified) { save.SetEnabled(modified); }

void rMainShell::OnUndoValidity(bool valid) {
  if (QAction* undo = ActionOf(window, "miUndo")) undo->setEnabled(valid);
}

void rMainShell::OnRunState(Kinetra* simulation, bool running) {
  if (QAction* run = ActionOf(window, "miRun")) run->setChecked(running);
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  if (!running && simulation && simulation->GetAutoHalted())
    manager.Message(rString(rxlt("Simulation auto-halted, Please reset simulation to start over.")), 0);
  // A running cell takes clicks: the view's input goes to the interactive
  // behaviours, and the editing commands wait for the stop.
  manager.SetInteractiveMode(running);
  manager.LockInteractiveMode(running);
  if (running || keptOutText.isEmpty()) return;
  // Editing works again: the refusal goes, unless something else was shown
  // since.
  if (auto* status = window->findChild<QLabel*>("LabelStatus"); status && status->text() == keptOutText)
    status->clear();
  keptOutText.clear();
}

void rMainShell::OnKeptOut(rCommand*) {
  auto* status = window->findChild<QLabel*>("LabelStatus");
  if (!status) return;
  keptOutText = " " + QString::fromUtf8(rxlt("The layout cannot be edited while the simulation runs; stop it first."));
  status->setText(keptOutText);
}

void rMainShell::OnLooping(Kinetra*, bool looping) {
  if (QAction* repeat = ActionOf(window, "miRepeat")) repeat->setChecked(looping);
}

void rMainShell::OnLayoutUriChanged(rVariable* variable) {
  window->UpdateCaption(variable);
  // New, Open and Clear reset the simulation before they name the layout:
  // the clock shows the time the new layout starts at, not the last run's.
  if (rSimContext* context = window->GetSimContext()) context->ShowClock();
}

bool IsPackageFile(const rUri& file) {
  std::string ending(file.GetString().c_str());
  ending = ending.size() > 4 ? ending.substr(ending.size() - 4) : ending;
  for (char& c : ending) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".nwp";
}

void rMainShell::OnOpened(const rUri&) {
  rSimWorldSelection* world = WorldSelectionOf(window->GetCommandManager());
  if (!world) return;
  // The caption names the layout's own file only: a component file opened
  // on its own leaves the layout untitled, as Save (which asks for a name)
  // takes it.
  window->UpdateCaption(&world->GetLayoutUri());
}

void rMainShell::OnMapStarted(rCommand*) {
  if (mapCursor) return;
  mapCursor = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void rMainShell::OnMapEnded(rCommand*) {
  if (!mapCursor) return;
  mapCursor = false;
  QApplication::restoreOverrideCursor();
}

void rMainShell::OnSnapStarted(rCommand*) {
  if (QWidget* filters = GetFormByName("FormSnapFilters")) filters->setVisible(true);
}

void rMainShell::OnSnapEnded(rCommand*) {
  if (QWidget* filters = GetFormByName("FormSnapFilters")) filters->setVisible(false);
}

// --- closing ------------------------------------------------------------------------------

bool TFormMain::FormCloseQuery() {
  rCommandManager& manager = commandManager_->GetManager();
  if (!manager.IsWorldModified()) return true;
  bool hasComponent = false;
  if (rSimNode* world = simContext_->Simulation.GetWorld()) world->Walk(FindComponent, &hasComponent);
  if (!hasComponent) return true;

  const rString text(rxlt("Save the changes to the layout before exiting?"));
  const rString caption(rxlt("Confirm"));
  const int answer = dIzuzDialog::GetGlobal()->Message(text.c_str(), caption.c_str(), dIzuzDialog::Information,
                                                        dIzuzDialog::ButtonsYesNoCancel);
  if (answer == dIzuzDialog::AnswerYes) {
    const int tried = rLayoutFile::SavesTried();
    commandManager_->Execute("actCmdGenericSave");
    // A save whose dialog was cancelled leaves the world modified, so New
    // asks its own question. A save that was written and failed, here or
    // at that question, keeps the window: closing would throw away the
    // layout the user asked to keep.
    if (rLayoutFile::SaveFailedSince(&manager, tried)) return false;
    commandManager_->Execute("actCmdNew");
    if (rLayoutFile::SaveFailedSince(&manager, tried)) return false;
  } else if (answer != dIzuzDialog::AnswerNo) {
    return false;
  }
  manager.ClearWorldModified();
  commandManager_->Execute("actCmdNew");
  return true;
}

void TFormMain::FormClose() {
  if (rSelectionPool* pool = commandManager_->GetManager().GetSelectionPool()) pool->ClearAllSelections();
  simContext_->SetRunning(false);
  simContext_->SimReset();
  // Background work (an installation, a worker) gets a while to end; a job
  // that does not end then must not hold the window open for ever. What
  // such a job writes becomes final only when it is whole.
  constexpr unsigned long kJobWaitOnExitMs = 5000;
  // An installation given up then leaves no part files in the catalogue.
  if (!rJob::Finish(kJobWaitOnExitMs)) rPackageReader::AbandonInstallations();
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // A close asked for while work on the GUI thread handles the window's
  // input (a load reporting its progress) waits for the operation's end:
  // run in the middle of that work it would reset the world under the load
  // and hide the window with the program still running. (Work of a
  // background job, an installation whose reports are posted to this
  // thread, holds nothing here: the close runs, and waits for the job.)
  if (rProgressDisplay* progress = GetProgressDisplay(); progress && progress->IsBusy() && progress->IsInsideWork()) {
    event->ignore();
    if (!closeDeferred_) {
      closeDeferred_ = true;
      connect(progress, &rProgressDisplay::OperationEnded, this, [this] {
        closeDeferred_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
      }, Qt::SingleShotConnection);
    }
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  QMainWindow::closeEvent(event);
}

// --- caption and product ----------------------------------------------------------------

void TFormMain::UpdateCaption(rVariable* variable) {
  auto* address = dynamic_cast<rTVariable<rUri>*>(variable);
  if (!currentProduct_ || !address) return;
  const rProductInfo& product = currentProduct_->GetProduct();
  rString caption = product.InternalName + " " + product.Version;
  rUri shown(address->GetValue());
  shown.ChangeScheme("moxel");
  shown.ChangeScheme("file");
  if (shown.GetParseState() != rUri::Empty) {
    // A local file is named by its path, as the user knows it.
    const rString path = shown.HasFragment() ? rString() : shown.GetLocalPath();
    caption += rString(": ") + (path.IsEmpty() ? shown.GetString() : path);
  } else {
    caption += rString(": <") + rxlt("Untitled") + ">";
  }
  setWindowTitle(QString::fromUtf8(caption.c_str()));
}

void SetCatalogueFolderKeys(const rString& version) {
  rEnvironment* env = rEnvironment::GetGlobal();
  const rUri program = rUri::FromLocalPath(rString(QCoreApplication::applicationFilePath().toUtf8().constData()));
  // The folder the catalogue lives in (the starter install asks the same).
  rString refusal;
  const rUri components = rComponentFolder(version, &refusal);
  // Said once per program run and setting, though every product change asks.
  static rString told;
  if (!refusal.IsEmpty() && refusal != told)
    if (rMessageContext* messages = rMessageContext::Get()) messages->AddWarning(refusal);
  told = refusal;
  SetMissing(env, "Moxel.RootUri", components);
  // The options dialog accepts only bitmap and material folders that exist:
  // the first start makes the two it names.
  const rUri bitmaps(components, "My Bitmaps/");
  if (SetMissing(env, "Moxel.BitmapUri", bitmaps)) MakeDefaultFolder(bitmaps);
  SetMissing(env, "Moxel.SystemMaterialUri", rUri(program, "../Materials/SystemMaterials.3ds"));
  SetMissing(env, "Moxel.LegacyMaterialUri", rUri(program, "../Materials/LegacyMaterials.3ds"));
  const rUri materials(components, "My Materials/");
  if (SetMissing(env, "Moxel.MaterialUri", materials)) MakeDefaultFolder(materials);
  SetMissing(env, "Moxel.MyComponents", rUri(components, "My Components/"));
  SetMissing(env, "Moxel.MyLayouts", rUri(components, "My Layouts/"));
}

void TFormMain::CurrentProductProductChanged(QObject* sender) {
  const rProductInfo& product = currentProduct_->GetProduct();
  rEnvironment* env = rEnvironment::GetGlobal();

  // The application bears the product's name (the window manager groups
  // its windows by it). Not as Qt's display name: that one is appended to
  // every window title, and the captions name the product already.
  QCoreApplication::setApplicationName(QString::fromUtf8(product.InternalName.c_str()));
  if (rSimWorldSelection* world = WorldSelectionOf(commandManager_))
    world->GetLayoutUri().NotifyChange();
  else
    setWindowTitle(QString::fromUtf8((product.InternalName + " " + product.Version).c_str()));

  SetCatalogueFolderKeys(product.Version);

  // Registering again replaces the entry; the snap links are made anew, so
  // product changes never pile them up.
  commandManager_->RegisterCommand("actCmdGenericSave", &shell_->save);
  commandManager_->RegisterCommand("actCmdGenericSaveAs", &shell_->saveAs);
  commandManager_->RegisterCommand("actCmdPackAndGo", &shell_->packAndGo);
  shell_->productClient.DisconnectAll();
  if (rCommand* snap = commandManager_->GetCommand("simOsnap")) {
    Connect(snap->GetPreExecuteEvent(), shell_.get(), &rMainShell::OnSnapStarted, &shell_->productClient);
    Connect(snap->GetPostExecuteEvent(), shell_.get(), &rMainShell::OnSnapEnded, &shell_->productClient);
    if (graphicsFrame_) graphicsFrame_->HookSnapCommand(snap);
  }

  for (int i = 0; i < productListeners_.Count(); ++i) productListeners_[i](sender);

  if (!env->IsSet("Render.Platform.Optimization"))
    rEnvironment::SetValue<rStoreInt>(env, "Render.Platform.Optimization",
                                      rStoreInt(product.FamilyName == rString("ZEMO") ? 0 : 1), 1);
  rRenderPlatform::SetOptimization(rEnvironment::GetValue<rStoreInt>(env, "Render.Platform.Optimization").value != 0);
}
