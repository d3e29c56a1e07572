// The 3D view frame without a GL context: how Qt input becomes view input
// events, fitting the view to the world (the frame's own fit
// and "grfFillWorld") and the Escape and space-bar shortcuts run through the
// frame's event chain.
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "simcontext/rsimcontext.h"
#include "scene/rcmdevent.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rnavigationcommands.h"
#include "scene/rgeocontainer.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "cubemesh.h"
#include "testsupport.h"

namespace {

TEST(GraphicsFrameInput, QtKeysBecomeVirtualKeyCodes) {
  struct Case {
    int qt;
    bool keypad;
    int vk;
  };
  const Case cases[] = {
      {Qt::Key_A, false, 0x41},      {Qt::Key_X, false, 0x58},        {Qt::Key_0, false, 0x30},
      {Qt::Key_9, false, 0x39},      {Qt::Key_0, true, 96},           {Qt::Key_9, true, 105},
      {Qt::Key_Escape, false, 27},   {Qt::Key_Space, false, 32},      {Qt::Key_Delete, false, 46},
      {Qt::Key_Backspace, false, 8}, {Qt::Key_Return, false, 13},     {Qt::Key_Enter, true, 13},
      {Qt::Key_F1, false, 112},      {Qt::Key_F10, false, 121},       {Qt::Key_F12, false, 123},
      {Qt::Key_Left, false, 37},     {Qt::Key_Down, false, 40},       {Qt::Key_PageUp, false, 33},
      {Qt::Key_Home, false, 36},     {Qt::Key_End, false, 35},        {Qt::Key_Insert, false, 45},
      {Qt::Key_Control, false, 17},  {Qt::Key_Shift, false, 16},      {Qt::Key_Alt, false, 18},
      {Qt::Key_Asterisk, true, 106}, {Qt::Key_Plus, true, 107},       {Qt::Key_Minus, true, 109},
      {Qt::Key_Period, true, 110},   {Qt::Key_Slash, true, 111},      {Qt::Key_NumLock, false, 144},
      // Keys of the main block outside letters and digits have codes too,
      // and a shifted key gives the code of the key it is typed on.
      {Qt::Key_F13, false, 124},     {Qt::Key_F24, false, 135},       {Qt::Key_Comma, false, 0xBC},
      {Qt::Key_Less, false, 0xBC},   {Qt::Key_Period, false, 0xBE},   {Qt::Key_Minus, false, 0xBD},
      {Qt::Key_Equal, false, 0xBB},  {Qt::Key_Plus, false, 0xBB},     {Qt::Key_Semicolon, false, 0xBA},
      {Qt::Key_Slash, false, 0xBF},  {Qt::Key_QuoteLeft, false, 0xC0}, {Qt::Key_BracketLeft, false, 0xDB},
      {Qt::Key_Backslash, false, 0xDC}, {Qt::Key_BracketRight, false, 0xDD}, {Qt::Key_Apostrophe, false, 0xDE},
      {Qt::Key_Exclam, false, 0x31}, {Qt::Key_ParenRight, false, 0x30}, {Qt::Key_Asterisk, false, 0x38},
      {Qt::Key_unknown, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qt);
    EXPECT_EQ(TCGraphicsFrame::VirtualKey(c.qt, c.keypad), c.vk);
  }
}

TEST(GraphicsFrameInput, ModifiersAndButtonsBecomeStateBits) {
  EXPECT_EQ(TCGraphicsFrame::StateBits({}, {}), 0);
  EXPECT_EQ(TCGraphicsFrame::StateBits(Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, {}), 7);
  EXPECT_EQ(TCGraphicsFrame::StateBits(Qt::ControlModifier, Qt::LeftButton), 4 | 8);
  EXPECT_EQ(TCGraphicsFrame::StateBits(Qt::KeypadModifier, Qt::MiddleButton | Qt::RightButton), 16 | 32);
}

// Two elements placed at (1000, 0, 0) and (3000, 2000, 0) below a root.
struct SmallWorld {
  rDsgGraph graph;
  rDsgElement root{"root"}, a{"a"}, b{"b"};
  SmallWorld() {
    root.AllocTransform();
    rMatrix m;
    m.SetPosition(1000, 0, 0);
    a.AllocTransform()->SetLocalMatrix(m);
    m.SetPosition(3000, 2000, 0);
    b.AllocTransform()->SetLocalMatrix(m);
    root.AddChild(&a);
    root.AddChild(&b);
    graph.SetRootNode(&root);
    rDsgUpdateInfo info;
    rTransforms start;
    info.PushTransforms(&start);
    info.force = true;
    graph.Update(info);
  }
  ~SmallWorld() { root.DetachChildren(); }
};

TEST(GraphicsFrameFillWorld, FitsThePlacesBelowTheRootAndAnEmptyWorldShowsTheOrigin) {
  r3dWindowData view;
  view.SetViewport(0, 0, 400, 300);
  view.SetPerspective(35.0, 25.0, 5000.0);
  EXPECT_FALSE(TCGraphicsFrame::FitView(view));  // no graph at all
  EXPECT_NEAR(view.GetLookAt().Length(), 0.0, 1e-9);

  SmallWorld w;
  view.SetDisplayGraph(&w.graph);
  EXPECT_TRUE(TCGraphicsFrame::FitView(view));
  EXPECT_NEAR(view.GetLookAt().x, 2000.0, 1e-6);
  EXPECT_NEAR(view.GetLookAt().y, 1000.0, 1e-6);
  // Both places lie between the clipping planes.
  for (const rVector& p : {rVector(1000, 0, 0), rVector(3000, 2000, 0)}) {
    const double d = (p - view.GetEye()).Length();
    EXPECT_GT(d, view.GetNear());
    EXPECT_LT(d, view.GetFar());
  }
}

// A frame bound to a context registered on a command manager.
struct Desk {
  Desk() {
    context.SetCommandManager(&commander);
    frame.BindSimContext(&context);
  }
  ~Desk() { frame.BindSimContext(nullptr); }
  rCommandManager& Manager() { return commander.GetManager(); }
  rCommander commander;
  rSimContext context;
  TCGraphicsFrame frame;
};

// A component of the context's world holding a box of those half sizes
// about at.
rSimResource* FrameFillBox(rSimContext& context, const rVector& half, const rVector& at) {
  auto* r = new rSimResource;
  r->SetName("Box");
  rMatrix m;
  m.SetPosition(at.x, at.y, at.z);
  r->Transform()->SetLocalMatrix(m);
  r->GetGeometry()->AllocContainer()->AddSet(zstest::BoxMesh(half, rVector(0.0), true));
  context.Simulation.GetWorld()->AddLastChild(r);
  context.UpdateDsg();
  return r;
}

// Every corner of the box (centre c, half sizes e) lies between the view's
// clipping planes.
void ExpectFillBetweenClipPlanes(const r3dWindowData& view, const rVector& c, const rVector& e) {
  for (int i = 0; i < 8; ++i) {
    const rVector corner(c.x + (i & 1 ? e.x : -e.x), c.y + (i & 2 ? e.y : -e.y), c.z + (i & 4 ? e.z : -e.z));
    const double depth = (corner - view.GetEye()).Dot(view.GetViewDirection());
    EXPECT_GT(depth, view.GetNear()) << i;
    EXPECT_LT(depth, view.GetFar()) << i;
  }
}

TEST(GraphicsFrameFillWorld, GrfFillWorldFramesTheComponentsWithinTheZoomLimitsAndClippingPlanes) {
  Desk d;
  r3dWindowData& view = d.frame.GetWindowData();
  view.SetViewport(0, 0, 400, 300);
  ASSERT_EQ(d.Manager().ResolveCommand("grfFillWorld"), &d.frame.GetFillWorldCommand());
  EXPECT_EQ(d.frame.GetFillWorldCommand().GetWindowData(), &view);
  // A floor of 100 x 100: the zoom limits of so small a world would stop
  // far short of the distance an empty world is shown from.
  d.context.Floor.SetSizeX(100.0);
  d.context.Floor.SetSizeY(100.0);
  d.context.UpdateDsg();
  d.frame.RequestFillWorld();
  EXPECT_NEAR(view.GetLookAt().Length(), 0.0, 1e-9);
  EXPECT_NEAR(view.GetDistance(), 15000.0, 1e-6);
  EXPECT_LT(view.GetNear(), 15000.0);
  EXPECT_GT(view.GetFar(), 15000.0);
  // The camera moves only: nothing to undo, nothing to save.
  EXPECT_FALSE(d.Manager().IsUndoValid());
  EXPECT_FALSE(d.Manager().IsWorldModified());

  // A component far out, added after the limits were fitted to the small
  // world: the fill still goes back to 3.5 half-diagonals of the
  // components' box (floor left out), and all of it is drawn.
  FrameFillBox(d.context, rVector(500.0), rVector(0.0, 0.0, 500.0));
  FrameFillBox(d.context, rVector(500.0), rVector(60000.0, 0.0, 500.0));
  const rVector centre(30000.0, 0.0, 500.0), half(30500.0, 500.0, 500.0);
  ASSERT_TRUE(d.Manager().Execute("grfFillWorld"));
  EXPECT_NEAR((view.GetLookAt() - centre).Length(), 0.0, 1e-6);
  EXPECT_NEAR(view.GetDistance(), 3.5 * half.Length(), 1e-6 * half.Length());
  ExpectFillBetweenClipPlanes(view, centre, half);
  EXPECT_FALSE(d.Manager().IsUndoValid());

  // Unbinding takes the command off the manager.
  d.frame.BindSimContext(nullptr);
  EXPECT_EQ(d.Manager().ResolveCommand("grfFillWorld"), nullptr);
}

TEST(GraphicsFrameShortcuts, SpaceTogglesTheNavigationModeAndEscapeAborts) {
  Desk d;
  // Before any navigation mode ran, the space bar runs the orbit tool once.
  rCommand* orbitTool = d.Manager().ResolveCommand("simOrbit");
  ASSERT_NE(orbitTool, nullptr);
  EXPECT_EQ(d.frame.GetRememberedNavigation(), orbitTool);
  auto key = [&](int type, int vk) {
    d.frame.GetInputEvent().Set(type, 0, vk, 0, 0);
    d.frame.ProcessViewEvent();
    EXPECT_EQ(d.frame.GetInputEvent(), rCommandEvent());  // reset after use
  };
  key(rCommandEvent::KeyDown, 32);
  ASSERT_EQ(d.Manager().GetStackDepth(), 1);
  EXPECT_EQ(d.Manager().GetStackCommand(0), orbitTool);
  EXPECT_NE(d.Manager().GetNonToolType(), rCommand::NavigationMode);
  key(rCommandEvent::KeyUp, 32);
  EXPECT_EQ(d.Manager().GetStackDepth(), 1);
  // The space bar again (or held down) runs the tool again: the manager
  // refuses it while it waits, and the waiting tool goes on.
  struct Errors : rEventClient {
    std::vector<std::string> texts;
    void On(int, const rString& text) { texts.push_back(text.c_str()); }
  } errors;
  Connect(d.Manager().GetErrorEvent(), &errors, &Errors::On, &errors);
  key(rCommandEvent::KeyDown, 32);
  key(rCommandEvent::KeyDown, 32);
  ASSERT_EQ(errors.texts.size(), 2u);
  EXPECT_NE(errors.texts[0].find("Command already running"), std::string::npos) << errors.texts[0];
  ASSERT_EQ(d.Manager().GetStackDepth(), 1);
  EXPECT_EQ(d.Manager().GetStackCommand(0), orbitTool);
  // Escape aborts it.
  key(rCommandEvent::KeyDown, 27);
  EXPECT_EQ(d.Manager().GetStackDepth(), 0);

  // A command run as the navigation mode is remembered for the space bar.
  rOrbitCommand orbit;
  orbit.SetOption(1);
  d.Manager().Execute(&orbit, 0);
  EXPECT_EQ(d.frame.GetRememberedNavigation(), &orbit);
  key(rCommandEvent::KeyDown, 27);
  key(rCommandEvent::KeyDown, 32);
  EXPECT_EQ(d.Manager().GetNonToolType(), rCommand::NavigationMode);
  // The space bar again leaves the navigation mode; Escape does too.
  key(rCommandEvent::KeyDown, 32);
  EXPECT_NE(d.Manager().GetNonToolType(), rCommand::NavigationMode);
  key(rCommandEvent::KeyDown, 32);
  ASSERT_EQ(d.Manager().GetNonToolType(), rCommand::NavigationMode);
  key(rCommandEvent::KeyDown, 27);
  EXPECT_EQ(d.Manager().GetNonToolType(), 0);
}

TEST(GraphicsFrameShortcuts, SmallMovesRightAfterAClickAreDropped) {
  Desk d;
  d.frame.SetClickSuppressionTime(60.0);
  rCommandEvent& e = d.frame.GetInputEvent();
  // A Ctrl+left drag starts the orbit tool through the frame's product rows.
  d.frame.SelectProductShortcuts("ZS");
  e.Set(rCommandEvent::Release, rCommandEvent::LeftButton | rCommandEvent::Click, 0, 100, 100);
  d.frame.ProcessViewEvent();
  r3dWindowData& view = d.frame.GetWindowData();
  view.UpdateCursor(100, 100);
  // A press and moves within the window: the first move (3.6 px) is dropped,
  // the one at 5.66 px goes through.
  e.Set(rCommandEvent::Press, rCommandEvent::Ctrl | rCommandEvent::LeftButton, 0, 100, 100);
  d.frame.ProcessViewEvent();
  const double h0 = view.GetHorizontalAngle();
  e.Set(rCommandEvent::Move, rCommandEvent::Ctrl | rCommandEvent::LeftButton, 0, 102, 103);
  d.frame.ProcessViewEvent();
  EXPECT_EQ(view.GetHorizontalAngle(), h0);
  e.Set(rCommandEvent::Move, rCommandEvent::Ctrl | rCommandEvent::LeftButton, 0, 104, 104);
  d.frame.ProcessViewEvent();
  EXPECT_NE(view.GetHorizontalAngle(), h0);
}

}  // namespace
