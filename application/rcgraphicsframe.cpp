/*
 * Draws the bound context's display graph through an OpenGL panel and hands the panel's mouse
 * events to the context's command manager. The context comes through BindSimContext and the
 * traverser through the panel's callbacks, in either order; whichever comes second joins the two,
 * and Paint does nothing until both are there. The view commands work on windowData_, which
 * SyncCamera copies to camera_ before each drawing. Render requests only schedule a panel update,
 * so the drawing itself stays in Paint.
 */
#include "rcgraphicsframe.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rthread.h"
#include "rcommander.h"
#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "rsimcontext.h"
#include "rt/rtcmdevent.h"
#include "scene/rdsgnode.h"
#include "scene/rdsgtraverser.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "service/rmatreader.h"

namespace {
// A release this soon after the press is a click.
constexpr double kClickTime = 0.2;

// Packs modifiers and buttons into one bit set, so Shift with the left button held gives Shift |
// LeftButton. Other keys and buttons are dropped.
int StateBits(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  int s = 0;
  if (mods & Qt::ShiftModifier) s |= rCommandEvent::Shift;
  if (mods & Qt::AltModifier) s |= rCommandEvent::Alt;
  if (mods & Qt::ControlModifier) s |= rCommandEvent::Ctrl;
  if (buttons & Qt::LeftButton) s |= rCommandEvent::LeftButton;
  if (buttons & Qt::MiddleButton) s |= rCommandEvent::MiddleButton;
  if (buttons & Qt::RightButton) s |= rCommandEvent::RightButton;
  return s;
}
}  // namespace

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
    // Without tracking, Qt reports moves only while a button is held, and MouseMove would miss a
    // hovering cursor.
    panel_->setMouseTracking(true);
    backLayout->addWidget(panel_);
    panel_->installEventFilter(this);
    panel_->OnContextReady = [this] { ContextReady(); };
    panel_->OnPaint = [this] { Paint(); };
    panel_->OnResize = [this] { Resized(); };
    panel_->OnError = [this] { PanelError(); };
    // A context made again (the window recreated) brings a new traverser.
    panel_->OnInit = [this] {
      // The first traverser is taken by ContextReady, which sets the flag afterwards.
      if (contextReady_) TakeTraverser();
    };
    panel_->OnContextGone = [this] { DropTraverser(); };
  }

  // Starting values only: SyncCamera overwrites them from windowData_ at each paint.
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
  // The panel is a grandchild widget and is deleted by the base class destructor, after this
  // class's members are gone. Cleared callbacks keep it from calling into them.
  panel_->OnInit = nullptr;
  panel_->OnContextGone = nullptr;
  panel_->OnContextReady = nullptr;
  panel_->OnPaint = nullptr;
  panel_->OnResize = nullptr;
  panel_->OnError = nullptr;
}

void TCGraphicsFrame::BindSimContext(rSimContext* context) {
  if (simContext_) {
    simContext_->RemoveCamera(&camera_);
    // The context may hold another traverser by now; only this view's own is withdrawn.
    if (simContext_->GetDsgTraverser() == traverser_) simContext_->SetDsgTraverser(nullptr);
    renderClient_.DisconnectAll();
    windowData_.SetDisplayGraph(nullptr);
  }
  simContext_ = context;
  if (!context) return;
  context->AddCamera(&camera_);
  Connect(context->GetRenderEvent(), this, &TCGraphicsFrame::OnRender, &renderClient_);
  Connect(context->GetDirectRenderEvent(), this, &TCGraphicsFrame::OnDirectRender, &renderClient_);
  windowData_.SetDisplayGraph(&context->DsgGraph);
  // Without a traverser yet, TakeTraverser makes these two calls later.
  if (traverser_) {
    context->SetDsgTraverser(traverser_);
    context->ReadEnvironment();
  }
}

void TCGraphicsFrame::ContextReady() {
  TakeTraverser();
  rEnvironment* env = rEnvironment::GetGlobal();
  // Written only when the setting is absent, so a value already there is kept.
  if (!env->IsSet("Render.DisplayAllErrorMessages"))
    rEnvironment::SetValue(env, "Render.DisplayAllErrorMessages", rStoreInt(0), rEnvironment::Persisted);
  contextReady_ = true;
}

void TCGraphicsFrame::TakeTraverser() {
  rOpenGLRenderView* view = panel_ ? panel_->GetRenderView() : nullptr;
  if (!view) return;
  traverser_ = view->GetTraverser();
  rMaterial* def = rMatReader::FindMaterial("#DEFAULT", true);
  rMatReader::SetDefault(def);
  traverser_->SetDefaultMaterial(def);
  windowData_.SetTraverser(traverser_);
  // Mesh caches are built and dropped by the traverser of the main view.
  if (!rRenderPlatform::GetPlatform()) rRenderPlatform::SetPlatform(traverser_);
  if (simContext_) {
    simContext_->SetDsgTraverser(traverser_);
    simContext_->ReadEnvironment();
  }
}

// Withdraws the traverser from the platform, the context and the view data, the first two only
// where they still hold this one. Nulling it makes a second call harmless and stops Paint until a
// new one is taken.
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
  // The cast keeps the fraction: 800 by 600 gives 1.33, where integer division would give 1. At
  // height 0 the last aspect stays.
  if (panel_ && panel_->height() > 0) camera_.SetAspect(double(panel_->width()) / panel_->height());
}

void TCGraphicsFrame::Paint() {
  if (!simContext_ || !traverser_) return;
  const double t0 = rTime::Clock();
  simContext_->UpdateDsg();
  // The first paint that finds something in the world fits the view to it
  // (the layout of the command line loads after the window is shown).
  if (!filled_) filled_ = FillWorld();
  // Must follow FillWorld, which changes the view data; otherwise the first fitted frame would be
  // drawn with the old camera.
  SyncCamera();
  traverser_->SetFrontBuffer(0);
  traverser_->SetClearFlags(3);
  traverser_->RenderBegin(&simContext_->DsgGraph, &camera_, nullptr);
  lastRenderDuration_ = rTime::Clock() - t0;
  ++renderCount_;
}

void TCGraphicsFrame::RenderFull() {
  // A traverser is only ever taken from panel_, so this test covers a missing panel too.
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
  // program down.
  qWarning("OpenGL view: %s", qPrintable(panel_->GetErrorText()));
}

namespace {
// Grows box by the geometry of every shown element below node.
void AddGeometry(rDsgNode* node, rBBox& box) {
  for (rDsgNode* n = node->firstChild; n; n = n->next) {
    rDsgElement* e = n->AsElement();
    // Skips the whole subtree of a hidden element, since the recursion comes after this line. A
    // node that is no element adds nothing itself but is still descended into.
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

bool TCGraphicsFrame::FillWorld() {
  rBBox box;
  if (simContext_)
    if (rDsgNode* root = simContext_->DsgGraph.GetRootNode()) {
      simContext_->UpdateDsg();
      // The world's own geometry is the floor, which the view is not fitted to.
      AddGeometry(root, box);
    }
  rVector centre(0.0);
  double size = 2500.0;
  if (box.IsValid()) {
    centre = box.GetCenter();
    // The lower limit of 100 keeps a box that is a single point from giving a size of zero.
    size = std::max(box.GetHalfDiagonal().Length(), 100.0);
  }
  windowData_.SetLookAt(centre, false);
  windowData_.MoveToFill(size * 1.2, false);
  // Keep the world between the clipping planes.
  const double d = windowData_.GetDistance();
  // With size 1000 and d 6000, near is (6000 - 4000) * 0.5 = 1000 and far is 10000. With d 3000
  // the near term is negative, and the limit of 1 applies.
  windowData_.SetPerspective(windowData_.GetFieldOfView(), std::max(1.0, (d - 4 * size) * 0.5), d + 4 * size);
  windowData_.UpdateCamera();
  return box.IsValid();
}

bool TCGraphicsFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_) switch (event->type()) {
      case QEvent::MouseButtonPress:
        MouseDown(static_cast<QMouseEvent*>(event));
        // True ends the event here, so the panel's own mouse handlers do not see it.
        return true;
      case QEvent::MouseMove:
        MouseMove(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseButtonRelease:
        MouseUp(static_cast<QMouseEvent*>(event));
        return true;
      default:
        break;
    }
  return QFrame::eventFilter(watched, event);
}

void TCGraphicsFrame::Process() {
  if (!simContext_) return;
  if (rCommander* commander = simContext_->GetCommandManager()) commander->ProcessEvent(&input_, &windowData_);
}

void TCGraphicsFrame::MouseDown(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  panel_->setFocus();
  windowData_.UpdateCursor(p.x(), p.y());
  if (e->buttons() & Qt::LeftButton) windowData_.SetPreviousCursor(p.x(), p.y());
  input_.Set(rCommandEvent::Press, StateBits(e->modifiers(), e->buttons()), 0, p.x(), p.y());
  Process();
  // Taken after Process, so time spent in a command does not count against the click.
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
  // At a release Qt's buttons() no longer holds the button let go; button() adds it back so that
  // the command sees which one it was.
  int state = StateBits(e->modifiers(), e->buttons() | e->button());
  // Only time decides: a press at 10.00 released at 10.15 is a click, at 10.25 it is not, however
  // far the cursor moved. The initial -1 keeps a release without any earlier press from counting.
  if (lastPress_ >= 0.0 && now - lastPress_ < kClickTime) state |= rCommandEvent::Click;
  input_.Set(rCommandEvent::Release, state, 0, p.x(), p.y());
  Process();
}
