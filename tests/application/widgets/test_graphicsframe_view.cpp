// The 3D view frame's own commands and services without a GL context: the
// camera presets, the view menu and test-window shortcuts, the product
// shortcuts bound after the main window's first show, the hand cursor over
// handles, and which target changes of an object snap redraw the marker.
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "foundation/renvironment.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "startup/rparameterinfo.h"
#include "startup/rproductselection.h"
#include "simcontext/rsimcontext.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rshortcuttable.h"
#include "scene/rgeocontainer.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "cubemesh.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {

// A window standing in for the main window: the view menu and the test
// window it offers to the frame's commands.
class Host : public QWidget {
  Q_OBJECT
public:
  Host() {
    menu = new QMenu(this);
    menu->setObjectName("popViews");
    menu->addAction("Fill World");
  }
  Q_INVOKABLE void ShowTestHarness() { ++harnessShown; }
  QMenu* menu;
  int harnessShown = 0;
};

// A frame in the host, bound to a context registered on a command manager,
// with the product rows of "ZS" bound.
struct Desk {
  Desk() {
    context.SetCommandManager(&commander);
    frame = new TCGraphicsFrame(&host);
    frame->BindSimContext(&context);
    frame->SelectProductShortcuts(rString("ZS"));
  }
  ~Desk() { frame->BindSimContext(nullptr); }
  rCommandManager& Manager() { return commander.GetManager(); }
  void Send(int type, int state, int key, int x = 0, int y = 0) {
    frame->GetInputEvent().Set(type, state, key, x, y);
    frame->ProcessViewEvent();
  }
  rCommander commander;
  rSimContext context;
  Host host;
  TCGraphicsFrame* frame;
};

// Two boxes in the context's world, spanning x 900..3100, y -100..2100,
// z 0..200: the filled view looks at (2000, 1000, 100) from 3.5 times the
// half-diagonal (1100, 1100, 100).
void AddPresetBoxes(rSimContext& context) {
  for (const rVector& at : {rVector(1000, 0, 100), rVector(3000, 2000, 100)}) {
    auto* r = new rSimResource;
    r->SetName("Box");
    rMatrix m;
    m.SetPosition(at.x, at.y, at.z);
    r->Transform()->SetLocalMatrix(m);
    r->GetGeometry()->AllocContainer()->AddSet(zstest::BoxMesh(rVector(100.0), rVector(0.0), true));
    context.Simulation.GetWorld()->AddLastChild(r);
  }
  context.UpdateDsg();
}

TEST(GraphicsFrameView, CameraPresetsSetTheAnglesAndThenFillTheWorld) {
  Desk d;
  AddPresetBoxes(d.context);
  r3dWindowData& view = d.frame->GetWindowData();
  view.SetViewport(0, 0, 400, 300);
  const double distance = 3.5 * rVector(1100, 1100, 100).Length();
  struct Case {
    const char* name;
    void (TCGraphicsFrame::*preset)();
    double h, v;
  };
  const Case cases[] = {
      {"Default", &TCGraphicsFrame::ViewDefault, 30, -30}, {"Top", &TCGraphicsFrame::ViewTop, 0, -90},
      {"Front", &TCGraphicsFrame::ViewFront, 0, 0},        {"Left", &TCGraphicsFrame::ViewLeft, -90, 0},
      {"Right", &TCGraphicsFrame::ViewRight, 90, 0},       {"Back", &TCGraphicsFrame::ViewBack, 180, 0},
      {"Bottom", &TCGraphicsFrame::ViewBottom, 0, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.SetLookAt(rVector(-500, -500, 0), false);
    view.SetAngles(45, -45, false);
    view.SetDistance(777.0, true);
    int fills = 0;
    struct Counter {
      int* fills;
      void On(rCommand*) { ++*fills; }
    } counter{&fills};
    rEventClient client;
    Connect(d.frame->GetFillWorldCommand().GetPostExecuteEvent(), &counter, &Counter::On, &client);
    (d.frame->*c.preset)();
    EXPECT_EQ(fills, 1);
    EXPECT_NEAR(view.GetHorizontalAngle(), c.h, 1e-9);
    EXPECT_NEAR(view.GetVerticalAngle(), c.v, 1e-9);
    EXPECT_NEAR((view.GetLookAt() - rVector(2000, 1000, 100)).Length(), 0.0, 1e-6);
    EXPECT_NEAR(view.GetDistance(), distance, 1e-6 * distance);
    // The camera follows the new angles: it looks from the eye at the
    // look-at point along the preset's line of sight.
    const rVector toCentre = view.GetLookAt() - view.GetEye();
    EXPECT_NEAR(toCentre.Length(), view.GetDistance(), 1e-6 * view.GetDistance());
    r3dWindowData expected;
    expected.SetAngles(c.h, c.v, true);
    EXPECT_NEAR((view.GetViewDirection() - expected.GetViewDirection()).Length(), 0.0, 1e-9);
    // Moving the camera is no undo step.
    EXPECT_FALSE(d.Manager().IsUndoValid());
    EXPECT_FALSE(d.Manager().IsWorldModified());
  }
}

TEST(GraphicsFrameView, RenderEventsAndPresetsBeforeTheViewHasAContextDrawNothing) {
  Desk d;
  ASSERT_EQ(d.frame->GetTraverser(), nullptr);
  d.context.Render();
  d.context.DirectRender();
  d.frame->ViewTop();
  EXPECT_EQ(d.frame->GetRenderCount(), 0);
  // The preset still set the view up: the empty world is shown around the
  // origin, from above.
  EXPECT_NEAR(d.frame->GetWindowData().GetVerticalAngle(), -90.0, 1e-9);
  EXPECT_NEAR(d.frame->GetWindowData().GetLookAt().Length(), 0.0, 1e-9);
}

TEST(GraphicsFrameView, RightClickPopsTheViewMenuAndShiftCtrlF10AsksForTheTestWindow) {
  Desk d;
  ASSERT_NE(d.Manager().ResolveCommand("grfShowMenu"), nullptr);
  ASSERT_NE(d.Manager().ResolveCommand("grfTestHarness"), nullptr);
  // A right press and a slow release are no click: no menu.
  d.Send(rCommandEvent::Press, rCommandEvent::RightButton, 0, 50, 50);
  d.Send(rCommandEvent::Release, rCommandEvent::RightButton, 0, 50, 50);
  EXPECT_FALSE(d.host.menu->isVisible());
  d.Send(rCommandEvent::Release, rCommandEvent::RightButton | rCommandEvent::Click, 0, 50, 50);
  EXPECT_TRUE(d.host.menu->isVisible());
  d.host.menu->hide();

  // Shift+Ctrl+F10: the key down runs the command, the key up nothing; F10
  // without both modifiers nothing.
  d.Send(rCommandEvent::KeyDown, rCommandEvent::Ctrl, 121);
  EXPECT_EQ(d.host.harnessShown, 0);
  d.Send(rCommandEvent::KeyDown, rCommandEvent::Shift | rCommandEvent::Ctrl, 121);
  EXPECT_EQ(d.host.harnessShown, 1);
  d.Send(rCommandEvent::KeyUp, rCommandEvent::Shift | rCommandEvent::Ctrl, 121);
  EXPECT_EQ(d.host.harnessShown, 1);
  // Its key stays out of the environment; the other rows write theirs.
  rEnvironment* env = rEnvironment::GetGlobal();
  EXPECT_FALSE(env->IsSet("ShortCut.All.ZS.TestHarness"));
  EXPECT_TRUE(env->IsSet("ShortCut.All.ZS.Menu"));

  // Unbinding takes the frame's commands off the manager.
  d.frame->BindSimContext(nullptr);
  for (const char* name : {"grfFillWorld", "grfShowMenu", "grfTestHarness"})
    EXPECT_EQ(d.Manager().ResolveCommand(name), nullptr) << name;
}

TEST(GraphicsFrameView, AHoveredHandleShowsTheHandCursorAndAJogHoverDoesToo) {
  Desk d;
  QWidget* w = d.frame->GetCursorWidget();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->testAttribute(Qt::WA_SetCursor));
  rPolyMesh handle;
  d.context.HandleCtrl.GetHoverEvent().Signal(nullptr, &handle);
  EXPECT_TRUE(w->testAttribute(Qt::WA_SetCursor));
  EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
  d.context.HandleCtrl.GetHoverEvent().Signal(nullptr, nullptr);
  EXPECT_FALSE(w->testAttribute(Qt::WA_SetCursor));
  // Either source keeps the hand while the other lets go.
  d.frame->JogHover(true);
  d.context.HandleCtrl.GetHoverEvent().Signal(nullptr, &handle);
  d.context.HandleCtrl.GetHoverEvent().Signal(nullptr, nullptr);
  EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
  d.frame->JogHover(false);
  EXPECT_FALSE(w->testAttribute(Qt::WA_SetCursor));
  // An unbound frame no longer hears the controller.
  d.frame->BindSimContext(nullptr);
  d.context.HandleCtrl.GetHoverEvent().Signal(nullptr, &handle);
  EXPECT_FALSE(w->testAttribute(Qt::WA_SetCursor));
}

TEST(GraphicsFrameView, OnlyTargetChangesThatMoveTheMarkerRedrawIt) {
  Desk d;
  rPolyMesh mesh;
  rPolyPoint* p0 = mesh.AddPoint(0, 0, 0);
  rPolyPoint* p1 = mesh.AddPoint(100, 0, 0);
  rPolyPoint* p2 = mesh.AddPoint(0, 100, 0);
  rPolygon* face = mesh.NewPolygon();
  for (rPolyPoint* p : {p0, p1, p2}) face->AddVertex(p);
  TCGraphicsFrame& f = *d.frame;
  f.SnapActivation(true);
  EXPECT_EQ(f.GetShownSnapPrimitive(), nullptr);
  auto target = [&](const void* primitive, rVector point, bool mark = false) {
    rSnapTargetReport r;
    r.primitive = primitive;
    r.set = &mesh;
    r.point = point;
    r.hasDirection = true;
    r.direction = rVector(0, 0, 1);
    r.mark = mark;
    f.UpdateSnapTarget(r);
  };
  struct Step {
    const char* what;
    const void* primitive;
    rVector point;
    bool mark;
    bool redraws;
  };
  const Step steps[] = {
      {"a face", face, rVector(10, 10, 0), false, true},
      {"the same face and point", face, rVector(10, 10, 0), false, false},
      {"the same face marked", face, rVector(10, 10, 0), true, false},
      {"the same face at a new point", face, rVector(20, 10, 0), false, true},
      {"a vertex", p1, rVector(100, 0, 0), false, true},
      {"nothing", nullptr, rVector(0, 0, 0), false, true},
      {"nothing again", nullptr, rVector(5, 0, 0), false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const int before = f.GetSnapRedraws();
    target(s.primitive, s.point, s.mark);
    EXPECT_EQ(f.GetSnapRedraws() - before, s.redraws ? 1 : 0);
    EXPECT_EQ(f.GetShownSnapPrimitive(), s.primitive);
  }
  // The end takes a shown marker off; an end with none shown redraws
  // nothing.
  target(face, rVector(10, 10, 0));
  int before = f.GetSnapRedraws();
  f.EndSnapFeedback();
  EXPECT_EQ(f.GetSnapRedraws() - before, 1);
  EXPECT_EQ(f.GetShownSnapPrimitive(), nullptr);
  before = f.GetSnapRedraws();
  f.SnapActivation(false);
  EXPECT_EQ(f.GetSnapRedraws(), before);
}

// A product of that internal name, version 1.
rProductInfo Product(const char* name) {
  rProductInfo product;
  product.InternalName = rString(name);
  product.Version = rString("1");
  return product;
}

class ShownMainWindow : public ::testing::Test {
protected:
  void TearDown() override {
    window.reset();
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
};

TEST_F(ShownMainWindow, TheFirstShowBindsTheProductShortcutsAndEachProductChangeRebindsThem) {
  zstest::WriteFile(tmp / "p.ini", "[P]\n");
  QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
  window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(tmp / "Zemostudio")));
  TFormMain& w = *window;
  TCGraphicsFrame* frame = w.GetGraphicsFrame();
  rShortcutTable& table = frame->GetShortcutTable();
  // A product chosen before the first show is bound by the show.
  w.GetCurrentProduct()->SetProduct(Product("ZSA"));
  EXPECT_FALSE(table.HasProductTable());
  const int listeners = w.GetProductChangedListenerCount();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.GetProductChangedListenerCount(), listeners + 1);
  EXPECT_TRUE(table.HasProductTable());
  rEnvironment* env = rEnvironment::GetGlobal();
  EXPECT_TRUE(env->IsSet("ShortCut.All.ZSA.Orbit"));
  EXPECT_FALSE(env->IsSet("ShortCut.All.ZSB.Orbit"));
  // The view's navigation shortcut event is the space bar's.
  ASSERT_NE(frame->GetWindowData().GetShortcutEvent(), nullptr);
  EXPECT_EQ(frame->GetWindowData().GetShortcutEvent()->GetType(), rCommandEvent::Shortcut);
  EXPECT_EQ(frame->GetWindowData().GetShortcutEvent()->GetKey(), 32);

  // A product change re-reads the rows under the new product's keys, with
  // the new product's stored codes.
  rEnvironment::SetValue<rStoreString>(env, "ShortCut.All.ZSB.Orbit", rStoreString("S_ALT | M_LEFT | DOWN"), 1);
  w.GetCurrentProduct()->SetProduct(Product("ZSB"));
  EXPECT_TRUE(env->IsSet("ShortCut.All.ZSB.Pan"));
  bool found = false;
  for (const rShortcutTable::Entry& e : table.GetProductRows())
    if (rString(e.name) == "Orbit") {
      found = true;
      EXPECT_EQ(e.code, rShortcutTable::Down | rShortcutTable::Mouse | rCommandEvent::Alt | rCommandEvent::LeftButton);
    }
  EXPECT_TRUE(found);
  // A second show of the window adds no second listener.
  w.hide();
  w.show();
  EXPECT_EQ(w.GetProductChangedListenerCount(), listeners + 1);
  for (const char* p : {"ZSA", "ZSB"})
    for (const rShortcutTable::Entry& e : rShortcutTable::DefaultProductRows())
      env->SetEntry((rString("ShortCut.All.") + p + "." + e.name).c_str(), nullptr, 0);
}

}  // namespace

#include "test_graphicsframe_view.moc"
