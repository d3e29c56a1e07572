// The main window's periphery: the status bar's progress display, drops on
// the 3D view, the view's popup menu (object commands and attachments) and
// the application contexts of the tool windows.
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>

#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "startup/rdocuments.h"
#include "simcontext/rdroprules.h"
#include "commands/rfirecommand.h"
#include "ropenglpanel.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcmdevent.h"
#include "scene/rprogresscontext.h"
#include "service/rcommandmanager.h"
#include "service/rgeoselection.h"
#include "service/rselection.h"
#include "simulation/commands/rloadlayouttoposcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "mainwindow/unitmain.h"
#include "mainwindow/unitmainperiph.h"

namespace {

QAction* CommandAction(QMenu* menu, const char* caption, const char* command, const char* hint, TFormMain* w) {
  QAction* a = menu->addAction(QString::fromUtf8(rxlt(caption)));
  a->setObjectName(command);
  if (hint) a->setStatusTip(QString::fromUtf8(rxlt(hint)));
  QObject::connect(a, &QAction::triggered, w, [w, command] { w->RunCommand(rString(command)); });
  return a;
}

// The depth-first walk of the tree below node, node first; the nodes beside
// node (the world's other components) are not part of it.
template <class F>
void VisitTree(rSimNode* node, F&& visit) {
  visit(node);
  for (rSimNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) VisitTree(child, visit);
}

// The address a relative link of node is read against: the file of the
// component the node belongs to, as a file address.
rUri AttachmentBase(rSimNode* node) {
  rSimResource* component = node->GetResource();
  rSimNodeClass* cls = component ? component->Class() : node->Class();
  rUri base = cls ? cls->GetSourceUri() : rUri();
  base.ChangeScheme("file");
  return base;
}

}  // namespace

void rMainSelectionListener::OnResourceChanged(rSelection* selection) {
  rSimNode* node = nullptr;
  if (selection && selection->Count() == 1)
    if (auto* resources = dynamic_cast<rSimResourceSelection*>(selection)) node = resources->GetNode(0);
  // "Ungroup" is offered for one selected group only.
  if (auto* ungroup = window->findChild<QAction*>("miUngroup")) ungroup->setVisible(dynamic_cast<rSimGroup*>(node));
  window->BuildAttachmentsMenu(node);
}

void rMainSelectionListener::OnClassChanged(rSelection* selection) { window->OnSelectionClassChanged(selection); }

void TFormMain::BuildPeriphery() {
  periph_ = std::make_unique<rMainPeriphery>();
  rMainPeriphery& p = *periph_;

  // Status bar: progress of long work.
  rProgressDisplay::Widgets widgets;
  widgets.bar = findChild<QProgressBar*>("ProgressBar");
  widgets.selectionPanel = findChild<QWidget*>("SelectionPanel");
  widgets.status = findChild<QLabel*>("LabelStatus");
  widgets.resetTimer = progressResetTimer_;
  if (widgets.bar) widgets.bar->hide();
  p.progress = new rProgressDisplay(this, widgets, &commandManager_->GetManager());
  p.progress->setObjectName("ProgressDisplay");
  p.progress->Listen(rProgressContext::Get());

  // Drops on the 3D view: text through the drop target, files through the
  // view itself; both are off while a long operation runs.
  p.textDrop = new TTextDropTarget(this);
  p.textDrop->setObjectName("TextDropTarget1");
  p.textDrop->SetDropTarget(graphicsFrame_->GetPanel() ? static_cast<QWidget*>(graphicsFrame_->GetPanel())
                                                       : static_cast<QWidget*>(graphicsFrame_));
  p.textDrop->OnDrop = [this](QObject* sender, int x, int y, TShiftState shift, const rString& text) {
    return TextDropTarget1Drop(sender, x, y, shift, text);
  };
  p.progress->SetDropSwitch([this](bool on) {
    if (periph_ && periph_->textDrop) periph_->textDrop->SetActive(on);
    graphicsFrame_->SetAllowFileDrops(on);
  });

  // The 3D view's popup menu.
  p.popViews = new QMenu(this);
  p.popViews->setObjectName("popViews");
  QMenu* m = p.popViews;
  CommandAction(m, "Orbit", "simOrbit", "Drag mouse to Orbit 3D World", this)->setObjectName("miPopupOrbit");
  CommandAction(m, "Pan", "simPan", "Drag mouse to Pan 3D World", this)->setObjectName("miPopupPan");
  CommandAction(m, "Zoom", "simZoom", "Drag mouse to Zoom 3D World", this)->setObjectName("miPopupZoom");
  m->addSeparator();
  // The View menu's "Fill" action, with the popup's own hint: the item shows
  // the action's caption and state and runs it.
  QAction* viewFill = findChild<QAction*>("ActionViewFill");
  QAction* fill = m->addAction(viewFill ? viewFill->text() : QString::fromUtf8(rxlt("Fill")));
  fill->setObjectName("miPopupFill");
  fill->setStatusTip(QString::fromUtf8(rxlt("Position Camera to Display all Components")));
  if (viewFill) {
    fill->setEnabled(viewFill->isEnabled());
    connect(viewFill, &QAction::changed, fill, [fill, viewFill] {
      fill->setText(viewFill->text());
      fill->setEnabled(viewFill->isEnabled());
    });
    connect(fill, &QAction::triggered, viewFill, [viewFill] { viewFill->trigger(); });
  } else {
    connect(fill, &QAction::triggered, this, [this] { graphicsFrame_->RequestFillWorld(); });
  }
  CommandAction(m, "Center View", "simCenterViewPick", nullptr, this)->setObjectName("miPopupCenter");
  QMenu* views = m->addMenu(QString::fromUtf8(rxlt("Standard &Views")));
  views->setObjectName("miPopupStandardViews");
  struct Preset {
    const char* caption;
    const char* hint;
    void (TCGraphicsFrame::*view)();
  };
  const Preset presets[] = {{"Default", "Change to Default View", &TCGraphicsFrame::ViewDefault},
                            {"Front", "Change to Front View", &TCGraphicsFrame::ViewFront},
                            {"Back", "Change to Back View", &TCGraphicsFrame::ViewBack},
                            {"Top", "Change to Top VIew", &TCGraphicsFrame::ViewTop},
                            {"Bottom", "Change to Bottom View", &TCGraphicsFrame::ViewBottom},
                            {"Left", "Change to Left View", &TCGraphicsFrame::ViewLeft},
                            {"Right", "Change to Right View", &TCGraphicsFrame::ViewRight}};
  for (const Preset& preset : presets) {
    QAction* a = views->addAction(QString::fromUtf8(rxlt(preset.caption)));
    a->setStatusTip(QString::fromUtf8(rxlt(preset.hint)));
    auto view = preset.view;
    connect(a, &QAction::triggered, this, [this, view] { (graphicsFrame_->*view)(); });
  }
  // Kept hidden: a product's hidden-element list or skin may name it.
  QAction* dump = views->addAction(QStringLiteral("DumpBitmap"));
  dump->setObjectName("DumpBitmap");
  dump->setVisible(false);
  m->addSeparator();
  CommandAction(m, "Interact", "wexJogJoint", nullptr, this)->setObjectName("miPopupInteract");
  p.addNote = m->addAction(QString::fromUtf8(rxlt("Add Note")));
  p.addNote->setObjectName("miAddNote");
  p.addNote->setVisible(false);
  p.objectCmdBegin = m->addSeparator();
  p.objectCmdBegin->setObjectName("miObjectCmdBegin");
  p.objectCmdEnd = m->addSeparator();
  p.objectCmdEnd->setObjectName("miObjectCmdEnd");
  p.attachments = m->addMenu(QString::fromUtf8(rxlt("Attachments")));
  p.attachments->setObjectName("miPopupAttachments");
  p.attachments->menuAction()->setObjectName("miPopupAttachments");
  p.attachments->setEnabled(false);
  connect(m, &QMenu::aboutToShow, this, [this] {
    if (rSelectionPool* pool = commandManager_->GetManager().GetSelectionPool())
      if (pool->GetCurrent()) BuildObjectCommandMenu(pool->GetCurrent());
    // The links as they are now: one added, changed or removed since the
    // component was selected shows (and opens) as it is.
    if (rSelection* resources = simContext_->FindSelection(rSimResourceSelection::ClassID))
      periph_->listener.OnResourceChanged(resources);
  });

  // The popup follows the current selection class and the component
  // selection.
  p.listener.window = this;
  if (rSelectionPool* pool = commandManager_->GetManager().GetSelectionPool())
    Connect(pool->GetSelectionTypeChangedEvent(), &p.listener, &rMainSelectionListener::OnClassChanged, &p.links);
  if (rSelection* resources = simContext_->FindSelection(rSimResourceSelection::ClassID))
    Connect(resources->GetSelectionChangedEvent(), &p.listener,
            &rMainSelectionListener::OnResourceChanged, &p.links);
  // A rename of what is selected that no node synchronisation tells (a
  // feature's, a frame's) is done by a command: the label follows it then.
  Connect(commandManager_->GetManager().GetCommandClosedEvent(), &p.listener,
          &rMainSelectionListener::OnCommandClosed, &p.links);

  // Application contexts: the main window's own; a dock window brought to
  // the front switches to its form's (DockToolForm).
  p.defaultContext = new rAppContext(this);
  p.defaultContext->setObjectName("DefaultContext");
  p.defaultContext->SetRegName("Default");
  p.defaultContext->AddSelGroup("DefaultOrder");
  // The first switch comes when the 3D view's context is ready, after the
  // view's own set-up; no context is current before it. A view whose
  // context cannot be made lets the first page change switch; a view with
  // no panel at all (a platform without OpenGL) is ready at once.
  if (rOpenGLPanel* panel = graphicsFrame_->GetPanel()) {
    p.firstSwitchDue = true;
    auto ready = std::move(panel->OnContextReady);
    panel->OnContextReady = [this, ready] {
      if (ready) ready();
      if (!periph_) return;
      periph_->firstSwitchDue = false;
      SelectAppContext(periph_->defaultContext);
    };
    auto failed = std::move(panel->OnError);
    panel->OnError = [this, failed] {
      if (periph_) periph_->firstSwitchDue = false;
      if (failed) failed();
    };
  } else {
    SelectAppContext(p.defaultContext);
  }
  // The status bar's switches, the frame visibility of the last run, and the
  // labels of the selection class current now.
  BuildStatusControls();
  ReadFrameVisibility();
  WatchTopPanels();
  if (rSelectionPool* pool = commandManager_->GetManager().GetSelectionPool())
    OnSelectionClassChanged(pool->GetCurrent());
}

rProgressDisplay* TFormMain::GetProgressDisplay() const { return periph_ ? periph_->progress : nullptr; }
TTextDropTarget* TFormMain::GetTextDropTarget() const { return periph_ ? periph_->textDrop : nullptr; }
QMenu* TFormMain::GetViewMenu() const { return periph_ ? periph_->popViews : nullptr; }

bool TFormMain::TextDropTarget1Drop(QObject*, int x, int y, int, const rString& text) {
  const rDropItem item = ClassifyDroppedText(text);
  QWidget* client = graphicsFrame_->GetPanel() ? static_cast<QWidget*>(graphicsFrame_->GetPanel())
                                               : static_cast<QWidget*>(graphicsFrame_);
  const QPoint at = client->mapFromGlobal(QPoint(x, y));
  // The cursor and the command manager come back however the load ends.
  struct Cursor {
    Cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Cursor() { QApplication::restoreOverrideCursor(); }
  } cursor;
  rProgressDisplay::Busy busy(periph_->progress);
  // A text that would hold the program (a device, a pipe) is never opened;
  // it is reported as a failed load is, and plug-and-play runs all the same.
  if (item.kind == rDropItem::Refused) {
    ReportRefusedDrop(item);
  } else {
    const rVector point = graphicsFrame_->FloorPointAt(at);
    FireCommandWithUriAndPoint(commandManager_->GetManager(),
                               item.kind == rDropItem::Layout ? "simLoadLayoutToPos" : "simLoadGeometry",
                               item.address, point);
    // A package or a wizard that placed nothing leaves nothing to place.
    auto* load =
        dynamic_cast<rLoadLayoutToPosCommand*>(commandManager_->GetManager().ResolveCommand("simLoadLayoutToPos"));
    if (item.kind == rDropItem::Layout && load && load->PlacedNothing()) return true;
  }
  commandManager_->Execute(rString("simPlugPlay"));
  return item.kind != rDropItem::Refused;
}

void TFormMain::BuildObjectCommandMenu(rSelection* selectionClass) {
  if (!periph_) return;
  QMenu* m = periph_->popViews;
  QList<QAction*> all = m->actions();
  const int begin = all.indexOf(periph_->objectCmdBegin), end = all.indexOf(periph_->objectCmdEnd);
  for (int i = begin + 1; i < end; ++i) {
    m->removeAction(all[i]);
    delete all[i];
  }
  if (!selectionClass) return;
  // A single feature that was not picked in a view gives the feature
  // commands nothing to work on: they show, but cannot run.
  bool allEnabled = true;
  if (rSelectionPool* pool = commandManager_->GetManager().GetSelectionPool())
    if (auto* features = dynamic_cast<rFeatureSelection*>(pool->GetSelectionClass(rFeatureSelection::ClassID)))
      if (features->Count() == 1 && !features->GetItemElement(0)) allEnabled = false;
  selectionClass->UpdateCommands();
  for (int i = 0; i < selectionClass->GetCommandCount(); ++i) {
    const rSelection::CmdEntry& entry = *selectionClass->GetEntry(i);
    if (entry.name == rString("-")) {  // a divider of the table
      auto* divider = new QAction(m);
      divider->setSeparator(true);
      m->insertAction(periph_->objectCmdEnd, divider);
      continue;
    }
    if (!entry.command) continue;
    auto* a = new QAction(QString::fromUtf8(rxlt(entry.name.c_str())), m);
    a->setObjectName("miObjectCmd");
    a->setEnabled(allEnabled && entry.command->IsEnabled());
    // The command rides in the action's data; the click finds it again in
    // the class's table before running it, so a command that went away is
    // never called.
    a->setData(QVariant::fromValue(static_cast<void*>(entry.command)));
    rSelection* owner = selectionClass;
    connect(a, &QAction::triggered, this, [this, a, owner] {
      if (!a->isEnabled()) return;
      auto* command = static_cast<rCommand*>(a->data().value<void*>());
      rSelectionPool* pool = commandManager_->GetManager().GetSelectionPool();
      bool known = false;
      for (int k = 0; pool && k < pool->Count(); ++k) known = known || pool->Get(k) == owner;
      if (!known || !owner->FindEntry(command)) return;
      commandManager_->Execute(command, 0, nullptr);
    });
    m->insertAction(periph_->objectCmdEnd, a);
  }
  // The node under the view's mouse is picked again (and "Add Note" follows
  // it) whenever the commands are rebuilt.
  UpdatePickedNode();
}

void TFormMain::BuildAttachmentsMenu(rSimNode* node) {
  if (!periph_) return;
  QMenu* menu = periph_->attachments;
  menu->clear();
  menu->setEnabled(false);
  rSimResource* component = node ? node->GetResource() : nullptr;
  if (!component) return;
  VisitTree(static_cast<rSimNode*>(component), [&](rSimNode* n) {
    for (rFunctionality* f = static_cast<rFunctionality*>(n->Functionalities().head); f;
         f = rTDLinkList<rFunctionality>::Next(f)) {
      auto* links = dynamic_cast<rDocumentLinks*>(f);
      if (!links) continue;
      // A relative link is read against the file of the component it
      // belongs to.
      const rUri base = AttachmentBase(n);
      for (int i = 0; i < links->GetLinkCount(); ++i) {
        QAction* a = menu->addAction(QString::fromUtf8(links->GetLinkDescription(i).c_str()));
        const rString address = links->GetLinkUri(i);
        a->setData(QString::fromUtf8(address.c_str()));
        a->setStatusTip(QString::fromUtf8(address.c_str()));
        connect(a, &QAction::triggered, this, [this, base, address] {
          // A plain absolute path is a local file, never an entry of the
          // component's own file.
          const rUri target = address.StartsWith("/")         ? rUri::FromLocalPath(address)
                              : base.GetString().IsEmpty() ? rUri(address)
                                                           : rUri(base, address.c_str());
          OpenAttachment(this, target.GetString());
        });
        menu->setEnabled(true);
      }
    }
  });
}

void TFormMain::RegisterAppContext(rAppContext* context) {
  if (!periph_ || !context) return;
  QWidget* form = context->GetFormA();
  periph_->contexts[form] = context;
  if (periph_->current == periph_->defaultContext && form && form == periph_->pendingForm) ActivateFormContext(form);
}

void TFormMain::ActivateFormContext(QWidget* form) {
  if (!periph_) return;
  rAppContext* target = periph_->defaultContext;
  auto found = periph_->contexts.find(form);
  if (found != periph_->contexts.end() && found->second) {
    periph_->pendingForm = nullptr;
    target = found->second;
  } else {
    periph_->pendingForm = form;
  }
  if (target == periph_->current) return;
  if (periph_->current) emit periph_->current->OnDeactivated(this);
  SetAppContext(target);
  emit target->OnActivated(this);
}

void TFormMain::SetAppContext(rAppContext* context) {
  if (!periph_ || context == periph_->current) return;
  rSelectionController* controller = commandManager_->GetManager().GetSelectionController();
  if (periph_->current) periph_->current->SaveState(controller);
  periph_->current = context;
  if (context) context->Restore(controller);
}

void TFormMain::SelectAppContext(rAppContext* context) {
  if (!context) return;
  QWidget* form = context->GetFormA();
  auto* dock = form ? qobject_cast<QDockWidget*>(form->parentWidget()) : nullptr;
  if (dock && dock->widget() == form)
    dock->raise();
  else
    SetAppContext(context);
}

rAppContext* TFormMain::GetCurrentAppContext() const { return periph_ ? periph_->current.data() : nullptr; }
rAppContext* TFormMain::GetDefaultContext() const { return periph_ ? periph_->defaultContext : nullptr; }
