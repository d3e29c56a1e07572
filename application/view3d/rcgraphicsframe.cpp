#include "view3d/rcgraphicsframe.h"

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <GL/gl.h>
#include <algorithm>
#include <cmath>

#include "catalogue/ruridragobject.h"
#include "commands/rcommander.h"
#include "commands/rfirecommand.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rthread.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "rt/rtcmdevent.h"
#include "scene/rdsgnode.h"
#include "scene/rdsgtraverser.h"
#include "scene/rfont.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rlineset.h"
#include "scene/rmessage.h"
#include "scene/rpolymesh.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rmatreader.h"
#include "service/rnavigationcommands.h"
#include "service/rshortcuttable.h"
#include "simcontext/rdroprules.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rjointjogcommand.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rproductselection.h"

namespace {
// Zoom limits: out to this many world radii (plus the look-at point's
// distance from the world's centre), in to this fraction of the world's
// radius but never nearer than kMinDistance; a world smaller than
// kMinWorldRadius counts as that large.
constexpr double kMaxDistanceFactor = 10.0;
constexpr double kMinDistanceFactor = 1e-4;
constexpr double kMinDistance = 1.0;
constexpr double kMinWorldRadius = 100.0;
// A release this soon after the press is a click.
constexpr double kClickTime = 0.2;
// Moves closer than this (pixels) to a click, right after it, are dropped.
constexpr int kClickSlop = 5;

// The view handed to a centre-view command that a shortcut of this frame
// started (the frame passes itself as the argument).
r3dWindowData* FrameWindowData(void* commandData) {
  auto* p = dynamic_cast<rTEventParam1<TCGraphicsFrame*>*>(static_cast<rEventParam*>(commandData));
  return p && p->Get1() ? &p->Get1()->GetWindowData() : nullptr;
}

}  // namespace

int TCGraphicsFrame::StateBits(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  int s = 0;
  if (mods & Qt::ShiftModifier) s |= rCommandEvent::Shift;
  if (mods & Qt::AltModifier) s |= rCommandEvent::Alt;
  if (mods & Qt::ControlModifier) s |= rCommandEvent::Ctrl;
  if (buttons & Qt::LeftButton) s |= rCommandEvent::LeftButton;
  if (buttons & Qt::MiddleButton) s |= rCommandEvent::MiddleButton;
  if (buttons & Qt::RightButton) s |= rCommandEvent::RightButton;
  return s;
}

int TCGraphicsFrame::VirtualKey(int k, bool keypad) {
  if (keypad) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return 96 + (k - Qt::Key_0);
    switch (k) {
      case Qt::Key_Asterisk: return 106;
      case Qt::Key_Plus: return 107;
      case Qt::Key_Minus: return 109;
      case Qt::Key_Period:
      case Qt::Key_Comma: return 110;
      case Qt::Key_Slash: return 111;
      case Qt::Key_Enter: return 13;
      default: break;
    }
  }
  // Letters and digits have the same codes in both worlds.
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
  // Qt names the character a key types; the code is the key's own, so a
  // shifted digit or symbol gives the code of the key it is typed on (the
  // US layout's keys).
  switch (k) {
    case Qt::Key_ParenRight: return 0x30;
    case Qt::Key_Exclam: return 0x31;
    case Qt::Key_At: return 0x32;
    case Qt::Key_NumberSign: return 0x33;
    case Qt::Key_Dollar: return 0x34;
    case Qt::Key_Percent: return 0x35;
    case Qt::Key_AsciiCircum: return 0x36;
    case Qt::Key_Ampersand: return 0x37;
    case Qt::Key_Asterisk: return 0x38;
    case Qt::Key_ParenLeft: return 0x39;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    default: break;
  }
  switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    default: return 0;
  }
}

// --- grfShowMenu, grfTestHarness ---------------------------------------------------------

rShowViewMenuCommand::rShowViewMenuCommand() : rTCommand1<TCGraphicsFrame*>(rCommand::SubStep) {
  // Showing a menu changes nothing of the layout.
  SetDoesNotChangeWorld(true);
  AddState(&rShowViewMenuCommand::Start);
}

void rShowViewMenuCommand::Start() {
  SetNextState(nullptr);
  Param* p = GetParam();
  TCGraphicsFrame* frame = p ? p->Get1() : nullptr;
  if (!frame) return;
  // Not exec(): the command runs inside the view's input handling, which
  // must not spin a nested event loop.
  if (auto* menu = frame->window()->findChild<QMenu*>("popViews")) menu->popup(QCursor::pos());
}

rShowTestHarnessCommand::rShowTestHarnessCommand() : rTCommand1<TCGraphicsFrame*>(rCommand::SubStep) {
  SetDoesNotChangeWorld(true);
  AddState(&rShowTestHarnessCommand::Start);
}

void rShowTestHarnessCommand::Start() {
  SetNextState(nullptr);
  Param* p = GetParam();
  TCGraphicsFrame* frame = p ? p->Get1() : nullptr;
  if (!frame) return;
  // The test window belongs to the main window; a window without one
  // (a bare view) has nothing to show.
  QWidget* main = frame->window();
  if (main->metaObject()->indexOfMethod("ShowTestHarness()") >= 0)
    QMetaObject::invokeMethod(main, "ShowTestHarness", Qt::DirectConnection);
}

TCGraphicsFrame::TCGraphicsFrame(QWidget* parent) : QFrame(parent) {
  setObjectName("CGraphicsFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* back = new QFrame(this);
  back->setObjectName("BackPanel");
  back->setFrameShape(QFrame::Panel);
  back->setFrameShadow(QFrame::Sunken);
  layout->addWidget(back);
  auto* backLayout = new QVBoxLayout(back);
  backLayout->setContentsMargins(0, 0, 0, 0);
  // The offscreen platform cannot show GL widgets; there the frame stays an
  // empty panel (the view data and camera still work).
  if (QGuiApplication::platformName() != "offscreen") {
    panel_ = new rOpenGLPanel(back);
    panel_->setObjectName("rOpenGLPanel1");
    panel_->setMouseTracking(true);
    panel_->setFocusPolicy(Qt::StrongFocus);
    backLayout->addWidget(panel_);
    panel_->installEventFilter(this);
    panel_->setAcceptDrops(true);
    panel_->OnContextReady = [this] { ContextReady(); };
    panel_->OnPaint = [this] { Paint(); };
    panel_->OnResize = [this] { Resized(); };
    panel_->OnError = [this] { PanelError(); };
    panel_->OnDropFiles = [this] { return PanelDroppedFiles(); };
    // A context made again (the window recreated) brings a new traverser.
    panel_->OnInit = [this] {
      if (contextReady_) TakeTraverser();
    };
    panel_->OnContextGone = [this] { DropTraverser(); };
  }
  // Kept hidden: the performance event is there for whoever shows it.
  auto* label = new QLabel("LabelPerformance", panel_ ? static_cast<QWidget*>(panel_) : back);
  label->setObjectName("LabelPerformance");
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->hide();
  dropInterface_ = new QLabel(panel_ ? static_cast<QWidget*>(panel_) : back);
  dropInterface_->setObjectName("LabelDropInterface");
  dropInterface_->setStyleSheet(
      "QLabel { background: #fffbe0; color: #202020; border: 1px solid #806000; padding: 1px 4px; }");
  dropInterface_->setAttribute(Qt::WA_TransparentForMouseEvents);
  dropInterface_->hide();
  resize(615, 295);

  // Frame names and texts without a font of their own.
  font2D_ = new rFont2D(rString("Arial"), 16);
  shortcuts_ = std::make_unique<rShortcutTable>();
  fillWorld_.SetWindowData(&windowData_);
  Connect(fillWorld_.GetPreExecuteEvent(), this, &TCGraphicsFrame::FitBeforeFill, &fillClient_);
  Connect(fillWorld_.GetPostExecuteEvent(), this, &TCGraphicsFrame::FitAfterFill, &fillClient_);
  rSetCenterViewLookup(&FrameWindowData);

  camera_.SetFieldOfView(35.0);
  camera_.SetAspect(1.0);
  camera_.SetNear(25.0);
  camera_.SetFar(5000.0);
  windowData_.SetShortcutEvent(&shortcutEvent_);
  windowData_.SetPerspective(35.0, 25.0, 5000.0);
  windowData_.SetVerticalAngle(-30.0, false);
  windowData_.SetDistance(15000.0, false);
  windowData_.UpdateCamera();
}

TCGraphicsFrame::~TCGraphicsFrame() {
  BindSimContext(nullptr);
  DropTraverser();
  if (!panel_) return;
  panel_->OnInit = nullptr;
  panel_->OnContextGone = nullptr;
  panel_->OnContextReady = nullptr;
  panel_->OnPaint = nullptr;
  panel_->OnResize = nullptr;
  panel_->OnError = nullptr;
  panel_->OnDropFiles = nullptr;
}

void TCGraphicsFrame::BindSimContext(rSimContext* context) {
  if (simContext_) {
    simContext_->RemoveCamera(&camera_);
    if (simContext_->GetDsgTraverser() == traverser_) simContext_->SetDsgTraverser(nullptr);
    renderClient_.DisconnectAll();
    commandClient_.DisconnectAll();
    if (rCommander* c = simContext_->GetCommandManager()) {
      for (const char* name : {"grfFillWorld", "grfShowMenu", "grfTestHarness"}) c->UnRegisterCommand(name);
    }
    navigation_ = nullptr;
    if (promptShown_)
      if (QLabel* label = GetPromptLabel()) label->setText(statusBeforePrompt_);
    promptShown_ = false;
    prompt_.clear();
    handleHover_ = false;
    jogHover_ = false;
    UpdateCursor();
    windowData_.SetDisplayGraph(nullptr);
  }
  simContext_ = context;
  if (!context) return;
  if (rCommander* c = context->GetCommandManager()) {
    c->RegisterCommand("grfFillWorld", &fillWorld_);
    c->RegisterCommand("grfShowMenu", &showMenu_);
    c->RegisterCommand("grfTestHarness", &testHarness_);
    rCommandManager& m = c->GetManager();
    // The space bar brings back the last navigation mode; before there was
    // one it runs the orbit tool once.
    navigation_ = m.ResolveCommand("simOrbit");
    Connect(m.GetCommandEvent(), this, &TCGraphicsFrame::CommandStarted, &commandClient_);
    Connect(m.GetCommandClosedEvent(), this, &TCGraphicsFrame::CommandClosed, &commandClient_);
    // The hand pointer shows where a drag would jog a joint.
    if (auto* jog = dynamic_cast<rJointJogCommand*>(m.ResolveCommand("wexJogJoint")))
      Connect(jog->GetHoverEvent(), this, &TCGraphicsFrame::JogHover, &commandClient_);
  }
  context->AddCamera(&camera_);
  Connect(context->GetRenderEvent(), this, &TCGraphicsFrame::OnRender, &renderClient_);
  Connect(context->GetDirectRenderEvent(), this, &TCGraphicsFrame::OnDirectRender, &renderClient_);
  windowData_.SetDisplayGraph(&context->DsgGraph);
  if (traverser_) {
    context->SetDsgTraverser(traverser_);
    context->ReadEnvironment();
  }
  Connect(context->HandleCtrl.GetHoverEvent(), this, &TCGraphicsFrame::HandleHover, &renderClient_);
}

void TCGraphicsFrame::ContextReady() {
  TakeTraverser();
  rEnvironment* env = rEnvironment::GetGlobal();
  if (env->IsSet("Render.DisplayAllErrorMessages"))
    displayAllErrors_ = rEnvironment::GetValue<rStoreInt>(env, "Render.DisplayAllErrorMessages").value != 0;
  else
    rEnvironment::SetValue(env, "Render.DisplayAllErrorMessages", rStoreInt(0), rEnvironment::Persisted);
  contextReady_ = true;
}

namespace {

// The size below which the view leaves out small objects, as the options
// dialog stored it. Any number is taken: a large one leaves out more, a
// negative or NaN one nothing, and the dialog shows one it does not list as
// its first entry.
void ReadSizeCullThreshold(rOpenGLTraverser* traverser) {
  rEnvironment* env = rEnvironment::GetGlobal();
  const char* const key = "Render.Platform.SetSizeCull.Threshold";
  if (!env->IsSet(key)) return;
  traverser->SetDetailThreshold(rEnvironment::GetValue<rStoreDouble>(env, key).value);
}

}  // namespace

void TCGraphicsFrame::TakeTraverser() {
  rOpenGLRenderView* view = panel_ ? panel_->GetRenderView() : nullptr;
  if (!view) return;
  traverser_ = view->GetTraverser();
  rMaterial* def = rMatReader::FindMaterial("#DEFAULT", true);
  rMatReader::SetDefault(def);
  traverser_->SetDefaultMaterial(def);
  traverser_->SetDefaultFont2D(font2D_.Get());
  windowData_.SetTraverser(traverser_);
  ReadSizeCullThreshold(traverser_);
  // Mesh caches are built and dropped by the traverser of the main view.
  if (!rRenderPlatform::GetPlatform()) rRenderPlatform::SetPlatform(traverser_);
  if (simContext_) {
    simContext_->SetDsgTraverser(traverser_);
    simContext_->ReadEnvironment();
  }
}

void TCGraphicsFrame::DropTraverser() {
  if (!traverser_) return;
  if (rRenderPlatform::GetPlatform() == traverser_) rRenderPlatform::SetPlatform(nullptr);
  if (simContext_ && simContext_->GetDsgTraverser() == traverser_) simContext_->SetDsgTraverser(nullptr);
  windowData_.SetTraverser(nullptr);
  traverser_ = nullptr;
}

void TCGraphicsFrame::SyncCamera() {
  camera_.SetViewMatrix(windowData_.GetViewMatrix());
  camera_.SetFieldOfView(windowData_.GetFieldOfView());
  camera_.SetNear(windowData_.GetNear());
  camera_.SetFar(windowData_.GetFar());
  camera_.SetOrthographic(windowData_.IsOrthographic());
  if (panel_ && panel_->height() > 0) camera_.SetAspect(double(panel_->width()) / panel_->height());
}

void TCGraphicsFrame::Paint() {
  if (!simContext_ || !traverser_) return;
  const double t0 = rTime::Clock();
  simContext_->UpdateDsg();
  // A paint never moves the camera: fitting the view is the user's Fill
  // ("grfFillWorld") and the view presets. The world moves and the camera with it: the clipping planes and zoom
  // limits follow on every paint.
  FitToWorld(windowData_, WorldBound(windowData_));
  SyncCamera();
  traverser_->SetFrontBuffer(0);
  traverser_->SetClearFlags(3);
  traverser_->RenderBegin(&simContext_->DsgGraph, &camera_, nullptr);
  int polygons = traverser_->GetDrawnPolygons();
  // Nothing is drawn into the visible buffer: the sets of the front pass go
  // over the picture of every paint, before it is shown, and so does the
  // snap marker.
  traverser_->SetFrontBuffer(-1);
  traverser_->SetClearFlags(0);
  traverser_->RenderBegin(&simContext_->DsgGraph, &camera_, nullptr);
  polygons += traverser_->GetDrawnPolygons();
  traverser_->SetFrontBuffer(0);
  traverser_->SetClearFlags(3);
  snap_.Draw(traverser_);
  lastRenderDuration_ = rTime::Clock() - t0;
  ++renderCount_;
  performance_.Signal(lastRenderDuration_ > 0.0 ? 1.0 / lastRenderDuration_ : -1.0, polygons);
}

void TCGraphicsFrame::ViewPreset(double horizontal, double vertical) {
  windowData_.SetAngles(horizontal, vertical, false);
  rCommander* c = simContext_ ? simContext_->GetCommandManager() : nullptr;
  if (c && c->GetManager().IsEnabled()) {
    c->Execute("grfFillWorld");
  } else {
    FitView(windowData_);
  }
  if (traverser_) panel_->update();
}

void TCGraphicsFrame::RequestFillWorld() {
  rCommander* c = simContext_ ? simContext_->GetCommandManager() : nullptr;
  if (c) {
    c->Execute("grfFillWorld");
  } else {
    FitView(windowData_);
  }
  if (traverser_) panel_->update();
}

void TCGraphicsFrame::FitBeforeFill(rCommand*) {
  if (simContext_) simContext_->UpdateDsg();
  FitToWorld(windowData_, WorldBound(windowData_));
}

void TCGraphicsFrame::FitAfterFill(rCommand*) { FitToWorld(windowData_, WorldBound(windowData_)); }

void TCGraphicsFrame::ConnectAfterShow() {
  windowData_.SetShortcutEvent(&shortcutEvent_);
  shortcutEvent_.Set(rCommandEvent::Shortcut, 0, 32, 0, 0);
  rCommander* c = simContext_ ? simContext_->GetCommandManager() : nullptr;
  windowData_.SetNavigationCommand(c ? c->GetManager().ResolveCommand("actCmdNavigate") : nullptr);
  auto* main = qobject_cast<TFormMain*>(window());
  if (!main || connectedAfterShow_) return;
  connectedAfterShow_ = true;
  QPointer<TCGraphicsFrame> self(this);
  main->AddProductChangedListener([self](QObject* sender) {
    if (self) self->SelectProductShortcuts(sender);
  });
  // A product chosen before the window was shown counts as well.
  SelectProductShortcuts(main->GetCurrentProduct());
}

void TCGraphicsFrame::SelectProductShortcuts(QObject* sender) {
  auto* product = qobject_cast<rProductSelection*>(sender);
  if (!product)
    if (auto* main = qobject_cast<TFormMain*>(window())) product = main->GetCurrentProduct();
  SelectProductShortcuts(product ? product->GetProduct().InternalName : rString());
}

// --- cursor feedback -----------------------------------------------------------------------

QWidget* TCGraphicsFrame::GetCursorWidget() { return panel_ ? static_cast<QWidget*>(panel_) : this; }

void TCGraphicsFrame::HandleHover(rCommand*, rGeoSet* geometry) {
  handleHover_ = geometry != nullptr;
  UpdateCursor();
}

void TCGraphicsFrame::JogHover(bool on) {
  jogHover_ = on;
  UpdateCursor();
}

void TCGraphicsFrame::UpdateCursor() {
  QWidget* w = GetCursorWidget();
  if (handleHover_ || jogHover_)
    w->setCursor(Qt::PointingHandCursor);
  else
    w->unsetCursor();
}

// --- object-snap target feedback (rsnapfeedback.h) -------------------------------------------

void TCGraphicsFrame::ResetSnapFeedback() { snap_.Reset(); }
void TCGraphicsFrame::UpdateSnapTarget(const rSnapTargetReport& report) { snap_.Update(report); }
void TCGraphicsFrame::EndSnapFeedback() { snap_.End(); }
void TCGraphicsFrame::SnapActivation(bool on) { snap_.Activate(on); }
void TCGraphicsFrame::HookSnapCommand(rCommand* command) {
  snapClient_.DisconnectAll();
  auto* snap = dynamic_cast<rOsnapCommand*>(command);
  if (!rASSERT(snap)) return;
  Connect(snap->GetPreExecuteEvent(), this, &TCGraphicsFrame::OnSnapStarted, &snapClient_);
  Connect(snap->GetPostExecuteEvent(), this, &TCGraphicsFrame::OnSnapEnded, &snapClient_);
  Connect(snap->GetTargetChangedEvent(), this, &TCGraphicsFrame::OnSnapTarget, &snapClient_);
  Connect(snap->GetActivationEvent(), this, &TCGraphicsFrame::OnSnapActivation, &snapClient_);
}

void TCGraphicsFrame::OnSnapTarget(rOsnapCommand* command) {
  const rOsnapTarget& t = command->GetTarget();
  rSnapTargetReport report;
  report.primitive = t.valid ? t.primitive : nullptr;
  report.set = t.set;
  report.element = t.element;
  report.point = t.point;
  report.hasDirection = t.hasNormal;
  report.direction = t.normal;
  report.mark = t.mark;
  UpdateSnapTarget(report);
}

void TCGraphicsFrame::RepaintForSnap() {
  if (traverser_) panel_->update();
}

void TCGraphicsFrame::RenderFull() {
  if (traverser_) panel_->update();
}

void TCGraphicsFrame::RenderDirect() {
  // Without front-buffer drawing a direct render is a repaint as well.
  if (traverser_) panel_->update();
}

void TCGraphicsFrame::Resized() {
  windowData_.SetViewport(0, 0, panel_->width(), panel_->height());
  if (panel_->height() > 0) camera_.SetAspect(double(panel_->width()) / panel_->height());
}

void TCGraphicsFrame::PanelError() {
  // The panel keeps the text; the view stays blank rather than taking the
  // program down. Before the context is ready every error is shown (the
  // view cannot work); later ones only with "Render.DisplayAllErrorMessages".
  qWarning("OpenGL view: %s", qPrintable(panel_->GetErrorText()));
  if (contextReady_ && !displayAllErrors_) return;
  // The panel's error box: the caption names the error. Before the context
  // is ready the box also says what an exception would have said; none is
  // raised, since one thrown through the event loop ends the program.
  QString text = panel_->GetErrorText();
  if (!contextReady_) text += "\n" + tr("Unable to initialize OpenGL context.");
  // Not modal: an error raised inside a paint must not spin a nested loop.
  auto* box = new QMessageBox(QMessageBox::Information, "OpenGL Context Error in : " + panel_->GetErrorText(), text,
                              QMessageBox::Ok, this);
  box->setObjectName("OpenGLErrorBox");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

namespace {
// Grows box by the geometry of every shown element below node.
void AddGeometry(rDsgNode* node, rBBox& box) {
  for (rDsgNode* n = node->firstChild; n; n = n->next) {
    rDsgElement* e = n->AsElement();
    if (e && !e->IsShown()) continue;
    if (e) {
      // An element counts with its place even when it has no geometry yet.
      box.Add(e->GetWorldMatrix().GetP());
      if (rGeoContainer* c = e->GetGeoContainer()) box.Add(c->GetBBox(), e->GetWorldMatrix());
    }
    AddGeometry(n, box);
  }
}
}  // namespace

namespace {
// True when a shown element below node draws geometry (has a bound).
bool DrawsGeometry(rDsgNode* node) {
  for (rDsgNode* n = node->firstChild; n; n = n->next) {
    rDsgElement* e = n->AsElement();
    if (e && !e->IsShown()) continue;
    if (e)
      if (rGeoContainer* c = e->GetGeoContainer())
        if (c->GetBBox().IsValid()) return true;
    if (DrawsGeometry(n)) return true;
  }
  return false;
}
}  // namespace

bool TCGraphicsFrame::FillWorld() {
  if (simContext_) simContext_->UpdateDsg();
  // Components without geometry alone would fit the view onto a bare patch
  // of floor around their places, so the view stays until something with a
  // bound is there.
  rDsgGraph* graph = windowData_.GetDisplayGraph();
  rDsgNode* root = graph ? graph->GetRootNode() : nullptr;
  if (!root || !DrawsGeometry(root)) return false;
  return FitView(windowData_);
}

rBBox TCGraphicsFrame::WorldBound(r3dWindowData& view) {
  rBBox box;
  rDsgGraph* graph = view.GetDisplayGraph();
  rDsgNode* root = graph ? graph->GetRootNode() : nullptr;
  if (!root) return box;
  AddGeometry(root, box);
  // The world's own geometry: the floor and what is drawn on it.
  if (rDsgElement* e = root->AsElement())
    if (rGeoContainer* c = e->GetGeoContainer()) box.Add(c->GetBBox(), e->GetWorldMatrix());
  return box;
}

void TCGraphicsFrame::FitToWorld(r3dWindowData& view, const rBBox& world) {
  // Zooming stops where the world would be a speck (out) and just short of
  // the look-at point (in).
  const double radius = std::max(world.IsValid() ? world.GetHalfDiagonal().Length() : 0.0, kMinWorldRadius);
  const double offset = world.IsValid() ? (view.GetLookAt() - world.GetCenter()).Length() : 0.0;
  // Zooming out reaches at least the distance "grfFillWorld" shows an
  // empty world from (where the view starts), so the fill is never cut
  // short by the limit.
  view.SetDistanceLimits(std::max(radius * kMinDistanceFactor, kMinDistance),
                         std::max(kMaxDistanceFactor * radius + offset, rFillWorldCommand::EmptyWorldDistance));
  view.SetDistance(view.GetDistance(), false);
  view.UpdateCamera();
  view.FitClipPlanes(world);
}

bool TCGraphicsFrame::FitView(r3dWindowData& view) {
  rBBox box;
  if (rDsgGraph* graph = view.GetDisplayGraph())
    if (rDsgNode* root = graph->GetRootNode())
      // The world's own geometry is the floor, which the view is not fitted to.
      AddGeometry(root, box);
  rVector centre(0.0);
  double size = 2500.0;
  if (box.IsValid()) {
    centre = box.GetCenter();
    size = std::max(box.GetHalfDiagonal().Length(), 100.0);
  }
  view.SetLookAt(centre, false);
  view.MoveToFill(size * 1.2, false);
  view.UpdateCamera();
  // The clipping planes and zoom limits follow the whole world, floor
  // included (every paint fits them again).
  FitToWorld(view, WorldBound(view));
  return box.IsValid();
}

bool TCGraphicsFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_) switch (event->type()) {
      case QEvent::MouseButtonPress:
        MouseDown(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseMove:
        MouseMove(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseButtonRelease:
        MouseUp(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseButtonDblClick:
        MouseDouble(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::KeyPress:
        Key(static_cast<QKeyEvent*>(event), rCommandEvent::KeyDown);
        return true;
      case QEvent::KeyRelease:
        Key(static_cast<QKeyEvent*>(event), rCommandEvent::KeyUp);
        return true;
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return FileDrag(static_cast<QDropEvent*>(event));
      case QEvent::DragLeave:
        ShowDropInterface(nullptr);
        break;
      default:
        break;
    }
  return QFrame::eventFilter(watched, event);
}

void TCGraphicsFrame::Process() { ProcessViewEvent(); }

void TCGraphicsFrame::ProcessViewEvent() {
  const double now = rTime::Clock();
  // A click often comes with a twitch of the pointer: small moves right
  // after it would start a drag.
  if (now < clickWindowEnd_ && input_.GetType() == rCommandEvent::Move) {
    const double dx = input_.GetX() - clickX_, dy = input_.GetY() - clickY_;
    if (int(std::sqrt(dx * dx + dy * dy)) < kClickSlop) {
      input_.Reset();
      return;
    }
  }
  if (input_.GetType() == rCommandEvent::Release && input_.TestState(rCommandEvent::Click)) {
    clickWindowEnd_ = now + clickWindow_;
    clickX_ = input_.GetX();
    clickY_ = input_.GetY();
  }
  rCommander* commander = simContext_ ? simContext_->GetCommandManager() : nullptr;
  if (commander) {
    rCommandManager& m = commander->GetManager();
    m.HandleClickEvent(&input_);
    // A running cell's behaviours come first: what they take is theirs. A
    // click they take would otherwise also start the selection's Select,
    // which then waits for a release that never reaches it.
    if (m.OfferInteractive(&input_, &windowData_)) {
      input_.Reset();
      return;
    }
    if (simContext_->SelectionCtrl.GetShortcutsEnabled()) {
      const rShortcutTable::Outcome out = shortcuts_->Match(
          input_, m, [this]() -> rEventParam* { return new rTEventParam1<TCGraphicsFrame*>(this); });
      if (out.toggle) rShortcutTable::ToggleNavigation(m, navigation_);
    }
    bool handled = false;
    simContext_->HandleCtrl.ProcessEvent(&input_, &windowData_, handled);
    simContext_->SelectionCtrl.ProcessEvent(&input_, &windowData_, handled);
    commander->ProcessEvent(&input_, &windowData_);
  }
  input_.Reset();
}

void TCGraphicsFrame::SelectProductShortcuts(const rString& shortName) { shortcuts_->SelectProduct(shortName); }

void TCGraphicsFrame::CommandStarted(rCommand* command) {
  // A command run as the navigation mode is what the space bar brings back.
  if (!simContext_ || !command) return;
  if (rCommander* c = simContext_->GetCommandManager())
    if (c->GetManager().GetNonToolType() == rCommand::NavigationMode) navigation_ = command;
  ShowPrompt(nullptr);
}

void TCGraphicsFrame::CommandClosed(rCommand* command) { ShowPrompt(command); }

QLabel* TCGraphicsFrame::GetPromptLabel() const {
  // The main window's status text; a bare view has none.
  QWidget* top = window();
  return top && top != this ? top->findChild<QLabel*>("LabelStatus") : nullptr;
}

void TCGraphicsFrame::ShowPrompt(rCommand* closing) {
  // The prompt of the command the user works in (not a view tool on top of
  // it) while it runs; the status text that was there comes back after.
  rCommander* c = simContext_ ? simContext_->GetCommandManager() : nullptr;
  rCommand* working = c ? c->GetManager().GetConcreteCommand(false) : nullptr;
  if (working == closing || (working && !working->IsActive())) working = nullptr;
  prompt_ = working && !working->GetPrompt().IsEmpty() ? QString::fromUtf8(rxlt(working->GetPrompt().c_str()))
                                                        : QString();
  QLabel* label = GetPromptLabel();
  if (!label) return;
  if (!prompt_.isEmpty()) {
    if (!promptShown_) statusBeforePrompt_ = label->text();
    promptShown_ = true;
    label->setText(" " + prompt_);
  } else if (promptShown_) {
    promptShown_ = false;
    label->setText(statusBeforePrompt_);
  }
}

void TCGraphicsFrame::MouseDouble(QMouseEvent* e) {
  // Qt reports the second press of a double click on its own; it is a press
  // with the double-click bit, and so is its release.
  const QPoint p = e->position().toPoint();
  windowData_.UpdateCursor(p.x(), p.y());
  input_.Set(rCommandEvent::Press, StateBits(e->modifiers(), e->buttons()) | rCommandEvent::DoubleClick, 0, p.x(),
             p.y());
  Process();
  lastPress_ = rTime::Clock();
  doubleDown_ = true;
}

void TCGraphicsFrame::Key(QKeyEvent* e, int type) {
  // A held key repeats its press; the releases in between are not real.
  if (type == rCommandEvent::KeyUp && e->isAutoRepeat()) return;
  const int vk = VirtualKey(e->key(), e->modifiers() & Qt::KeypadModifier);
  if (!vk) return;
  input_.Set(type, StateBits(e->modifiers(), QGuiApplication::mouseButtons()), vk, 0, 0);
  Process();
}

void TCGraphicsFrame::MouseDown(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  panel_->setFocus();
  windowData_.UpdateCursor(p.x(), p.y());
  if (e->buttons() & Qt::LeftButton) windowData_.SetPreviousCursor(p.x(), p.y());
  input_.Set(rCommandEvent::Press, StateBits(e->modifiers(), e->buttons()), 0, p.x(), p.y());
  Process();
  lastPress_ = rTime::Clock();
}

void TCGraphicsFrame::MouseMove(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  windowData_.UpdateCursor(p.x(), p.y());
  input_.Set(rCommandEvent::Move, StateBits(e->modifiers(), e->buttons()), 0, p.x(), p.y());
  Process();
}

void TCGraphicsFrame::MouseUp(QMouseEvent* e) {
  const double now = rTime::Clock();
  const QPoint p = e->position().toPoint();
  windowData_.UpdateCursor(p.x(), p.y());
  int state = StateBits(e->modifiers(), e->buttons() | e->button());
  if (lastPress_ >= 0.0 && now - lastPress_ < kClickTime) state |= rCommandEvent::Click;
  if (doubleDown_) state |= rCommandEvent::DoubleClick;
  doubleDown_ = false;
  input_.Set(rCommandEvent::Release, state, 0, p.x(), p.y());
  Process();
}

// --- drops ---------------------------------------------------------------

void TCGraphicsFrame::SetAllowFileDrops(bool on) {
  allowFileDrops_ = on;
  if (panel_) panel_->SetAllowFileDrops(on);
}

// Whether a drop is handled now: shell drops are further switched by the
// panel's acceptance (AllowFileDrops), catalogue drags are not.
bool TCGraphicsFrame::CanTakeDrags() const {
  rCommander* c = simContext_ ? simContext_->GetCommandManager() : nullptr;
  return c && c->GetManager().IsEnabled() && !dropBusy_;
}

// A catalogue entry is taken only outside a command's step, as the
// catalogue starts its drags and double-clicks.
bool TCGraphicsFrame::CanTakeCatalogueDrop() const {
  return CanTakeDrags() && !simContext_->GetCommandManager()->GetManager().IsInsideCommand();
}

bool TCGraphicsFrame::FileDrag(QDropEvent* e) {
  const QMimeData* data = e->mimeData();
  // Only the catalogue's own drag object is this class; the toolkit hands
  // drags from other programs over as its own data.
  if (const auto* entry = dynamic_cast<const rUriDragObject*>(data)) {
    if (!CanTakeCatalogueDrop()) {
      ShowDropInterface(nullptr);
      e->ignore();
      return true;
    }
    e->acceptProposedAction();
    const QPoint at = e->position().toPoint();
    if (e->type() == QEvent::Drop) {
      ShowDropInterface(nullptr);
      if (DropCatalogueEntry(entry->GetUri(), at)) TakeKeyboard();
    } else {
      ShowDropInterface(&at);
    }
    return true;
  }
  // Files from the shell are the panel's to take (OnDropFiles).
  return false;
}

// The source learns the drop was taken only when a file was loaded.
bool TCGraphicsFrame::PanelDroppedFiles() {
  if (DropFiles(panel_->GetDropList(), panel_->GetDropPoint()) == 0) return false;
  TakeKeyboard();
  return true;
}

// After a drop the user goes on with the component in the view (Escape,
// Delete, Ctrl+Z), not in the window the drag came from.
void TCGraphicsFrame::TakeKeyboard() {
  if (panel_) panel_->setFocus(Qt::OtherFocusReason);
}

rVector TCGraphicsFrame::FloorPointAt(const QPoint& panelPoint) const {
  rVector point(0.0);
  if (!windowData_.MapXYToFloor(panelPoint.x(), panelPoint.y(), point)) point = rVector(0.0);
  return point;
}

// The release of a drop is the release of a plug-and-play drag that began
// where the component landed: where plug-and-play shows a snap, the dropped
// component connects there.
void TCGraphicsFrame::PlugDropInPlace() {
  rCommandManager& manager = simContext_->GetCommandManager()->GetManager();
  if (auto* plug = dynamic_cast<rPlugPlayCommand*>(manager.ResolveCommand("simPlugPlay"))) {
    windowData_.UpdateCamera();
    plug->PlugInPlace(&windowData_);
    RenderFull();
  }
}

void TCGraphicsFrame::ShowDropInterface(const QPoint* panelPoint) {
  if (!dropInterface_) return;
  rSimInterfaceSection* section = nullptr;
  if (panelPoint && simContext_) {
    windowData_.UpdateCamera();
    section = rPlugPlayCommand::FreeSectionNear(simContext_->Simulation.GetWorld(), &windowData_, panelPoint->x(),
                                                panelPoint->y(), rPlugPlayCommand::DropRadius, nullptr);
  }
  if (!section) {
    dropInterface_->hide();
    return;
  }
  dropInterface_->setText(QString::fromUtf8(rPlugPlayCommand::SectionLabel(section).c_str()));
  dropInterface_->adjustSize();
  dropInterface_->move(*panelPoint + QPoint(14, -dropInterface_->height() - 6));
  dropInterface_->show();
  dropInterface_->raise();
}

bool TCGraphicsFrame::DropCatalogueEntry(const rUri& address, const QPoint& panelPoint) {
  if (!CanTakeCatalogueDrop()) return false;
  rCommandManager& manager = simContext_->GetCommandManager()->GetManager();
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) {
      flag = true;
      QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Busy() {
      QApplication::restoreOverrideCursor();
      flag = false;
    }
  } busy(dropBusy_);
  FireCommandWithUriAndPoint(manager, "simLoadLayoutToPos", address, FloorPointAt(panelPoint));
  simContext_->GetCommandManager()->Execute(rString("simPlugPlay"));
  // Dropped over an interface, the entry connects there; elsewhere it is
  // plugged where it landed.
  if (auto* plug = dynamic_cast<rPlugPlayCommand*>(manager.ResolveCommand("simPlugPlay"))) {
    windowData_.UpdateCamera();
    plug->PlugDropAt(&windowData_, panelPoint.x(), panelPoint.y());
    RenderFull();
  }
  return true;
}

int TCGraphicsFrame::DropFiles(const QStringList& paths, const QPoint& panelPoint) {
  if (!CanTakeDrags()) return 0;
  rCommandManager& manager = simContext_->GetCommandManager()->GetManager();
  // The load commands may pump window messages: a second drop waits out
  // the first, and the flag and cursor come back however the loads end.
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) {
      flag = true;
      QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Busy() {
      QApplication::restoreOverrideCursor();
      flag = false;
    }
  } busy(dropBusy_);
  // Every file of one drop lands at the same point.
  const rVector point = FloorPointAt(panelPoint);
  int loaded = 0;
  for (const QString& path : paths) {
    const rDropItem item = ClassifyDroppedFile(rString(path.toUtf8().toStdString()));
    // A device or a pipe is never opened; it is reported as a failed load
    // is, and plug-and-play runs after it all the same (nothing new lands,
    // so nothing is plugged in place).
    if (item.kind == rDropItem::Refused) {
      ReportRefusedDrop(item);
      simContext_->GetCommandManager()->Execute(rString("simPlugPlay"));
      continue;
    }
    FireCommandWithUriAndPoint(manager, item.kind == rDropItem::Layout ? "simLoadLayoutToPos" : "simLoadGeometry",
                               item.address, point);
    simContext_->GetCommandManager()->Execute(rString("simPlugPlay"));
    PlugDropInPlace();
    ++loaded;
  }
  return loaded;
}
