#include "view3d/rcgraphicsframe.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>
#include <GL/gl.h>
#include <algorithm>
#include <cmath>

#include "commands/rcommander.h"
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
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rjointjogcommand.h"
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

// The view handed to a centre-view command that a shortcut of this frame
// started (the frame passes itself as the argument).
r3dWindowData* FrameWindowData(void* commandData) {
  auto* p = dynamic_cast<rTEventParam1<TCGraphicsFrame*>*>(static_cast<rEventParam*>(commandData));
  return p && p->Get1() ? &p->Get1()->GetWindowData() : nullptr;
}

}  // namespace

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
