// The handle controller's register: handles by command, geometry set and
// subtree, visibility of all handles, elements that die while registered,
// ending the run of a handle command, picking handles in a 3D view (hover
// and press) and the command manager's handle controller.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "controllerbinding.h"
#include "boxscene.h"
#include "service/r3dwindowdata.h"

#include "scene/rdsgnode.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"

namespace {

// A command that waits for input after its first state, as handle commands do.
class WaitingCommand : public rCommand {
public:
  WaitingCommand() : rCommand(Interactive) { AddState(&WaitingCommand::Start); }
  int closed = 0;
  void Close() override { ++closed; }

private:
  void Start() { ProcessEventMethod(&WaitingCommand::OnInput); }
  void OnInput(rCommandEvent*, rWindowData*) {}
};

// A small display tree: root with children a and b; a has a child a1.
// Each element carries one mesh.
struct Scene {
  Scene() {
    root.AddLastChild(a);
    root.AddLastChild(b);
    a->AddLastChild(a1);
  }
  ~Scene() { root.DetachChildren(), a->DetachChildren(), delete a, delete b, delete a1; }
  rDsgElement root{"root"};
  rDsgElement* a = new rDsgElement("a");
  rDsgElement* b = new rDsgElement("b");
  rDsgElement* a1 = new rDsgElement("a1");
  rPolyMesh meshA, meshB, meshA1, meshRoot;
};

TEST(HandleController, RegisterAndUnregister) {
  Scene s;
  rCommand notes, program;
  rHandleController hc;
  EXPECT_FALSE(hc.RegisterHandle(nullptr, s.a, &s.meshA, 0, 3));
  EXPECT_FALSE(hc.RegisterHandle(&notes, nullptr, &s.meshA, 0, 3));
  EXPECT_FALSE(hc.RegisterHandle(&notes, s.a, nullptr, 0, 3));
  EXPECT_EQ(hc.GetHandleCount(), 0);

  auto fill = [&] {
    hc.UnRegisterHandle(&notes);
    hc.UnRegisterHandle(&program);
    ASSERT_TRUE(hc.RegisterHandle(&notes, &s.root, &s.meshRoot, 0, 3));
    ASSERT_TRUE(hc.RegisterHandle(&notes, s.a, &s.meshA, 0, 3));
    ASSERT_TRUE(hc.RegisterHandle(&notes, s.a1, &s.meshA1, 0, 3));
    ASSERT_TRUE(hc.RegisterHandle(&notes, s.b, &s.meshB, 0, 3));
    ASSERT_TRUE(hc.RegisterHandle(&program, s.a1, &s.meshA1, 1, 3));
    ASSERT_TRUE(hc.RegisterHandle(&program, s.b, &s.meshB, 0, 3));
  };
  fill();
  // The same handle again is kept once.
  ASSERT_TRUE(hc.RegisterHandle(&notes, s.a, &s.meshA, 1, 3));
  EXPECT_EQ(hc.GetHandleCount(), 6);
  EXPECT_EQ(hc.GetHandleCount(&notes), 4);
  EXPECT_EQ(hc.FindHandleCommand(s.a, &s.meshA), &notes);
  EXPECT_EQ(hc.FindHandleCommand(s.a, &s.meshB), nullptr);

  struct Case {
    const char* name;
    int (*drop)(rHandleController&, rCommand&, rCommand&, Scene&);
    int removed, notesLeft, programLeft;
  };
  const Case cases[] = {
      {"whole command", [](rHandleController& h, rCommand& n, rCommand&, Scene&) { return h.UnRegisterHandle(&n); }, 4,
       0, 2},
      {"one set of one command",
       [](rHandleController& h, rCommand&, rCommand& p, Scene& sc) { return h.UnRegisterHandleSet(&p, &sc.meshB); }, 1,
       4, 1},
      {"set the command has not",
       [](rHandleController& h, rCommand&, rCommand& p, Scene& sc) { return h.UnRegisterHandleSet(&p, &sc.meshA); }, 0,
       4, 2},
      {"subtree of a",
       [](rHandleController& h, rCommand& n, rCommand&, Scene& sc) { return h.UnRegisterAllChildNodeHandles(&n, sc.a); },
       2, 2, 2},
      {"whole tree",
       [](rHandleController& h, rCommand& n, rCommand&, Scene& sc) {
         return h.UnRegisterAllChildNodeHandles(&n, &sc.root);
       },
       4, 0, 2},
      {"leaf", [](rHandleController& h, rCommand&, rCommand& p,
                  Scene& sc) { return h.UnRegisterAllChildNodeHandles(&p, sc.a1); },
       1, 4, 1},
      {"null node",
       [](rHandleController& h, rCommand& n, rCommand&, Scene&) { return h.UnRegisterAllChildNodeHandles(&n, nullptr); },
       0, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill();
    EXPECT_EQ(c.drop(hc, notes, program, s), c.removed);
    EXPECT_EQ(hc.GetHandleCount(&notes), c.notesLeft);
    EXPECT_EQ(hc.GetHandleCount(&program), c.programLeft);
  }
}

TEST(HandleController, VisibilityReachesEveryHandle) {
  Scene s;
  rCommand cmd;
  rHandleController hc;
  hc.RegisterHandle(&cmd, s.a, &s.meshA, 0, 3);
  hc.SetHandleVisibility(false);
  EXPECT_FALSE(hc.GetHandleVisibility());
  EXPECT_FALSE(s.a->IsShown());
  EXPECT_TRUE(s.b->IsShown());
  // Registered while hidden: hidden at once.
  hc.RegisterHandle(&cmd, s.b, &s.meshB, 0, 3);
  EXPECT_FALSE(s.b->IsShown());
  hc.SetHandleVisibility(true);
  EXPECT_TRUE(s.a->IsShown());
  EXPECT_TRUE(s.b->IsShown());
  EXPECT_TRUE(s.root.IsShown());
}

TEST(HandleController, ElementThatDiesLeavesTheRegister) {
  Scene s;
  rCommand cmd;
  rHandleController hc;
  auto* doomed = new rDsgElement("doomed");
  rPolyMesh mesh;
  hc.RegisterHandle(&cmd, doomed, &mesh, 0, 3);
  hc.RegisterHandle(&cmd, s.b, &s.meshB, 0, 3);
  delete doomed;
  EXPECT_EQ(hc.GetHandleCount(), 1);
  // Nothing reaches the dead element.
  hc.SetHandleVisibility(false);
  EXPECT_FALSE(s.b->IsShown());
  EXPECT_EQ(hc.UnRegisterHandle(&cmd), 1);
  EXPECT_EQ(hc.GetHandleCount(), 0);
}

// Many elements come and go: each live registration is counted once, one
// registered again is updated in place, and a new element that happens to
// take a dead one's address is registered anew.
TEST(HandleController, ManyRegistrationsWhileElementsComeAndGo) {
  rCommand cmd;
  rHandleController hc;
  rPolyMesh mesh;
  std::vector<rDsgElement*> live;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 200; ++i) {
      auto* e = new rDsgElement("e");
      ASSERT_TRUE(hc.RegisterHandle(&cmd, e, &mesh, 0, 3));
      ASSERT_TRUE(hc.RegisterHandle(&cmd, e, &mesh, 1, 3));  // the same registration
      live.push_back(e);
    }
    // Every other element dies.
    for (std::size_t i = 0; i < live.size(); i += 2) delete live[i], live[i] = nullptr;
    std::erase(live, nullptr);
    EXPECT_EQ(hc.GetHandleCount(), int(live.size()));
  }
  for (rDsgElement* e : live) EXPECT_EQ(hc.FindHandleCommand(e, &mesh), &cmd);
  EXPECT_EQ(hc.UnRegisterHandle(&cmd), int(live.size()));
  for (rDsgElement* e : live) delete e;
}

TEST(HandleController, FocusServiceAndEventsWithoutHandles) {
  rHandleController hc;
  int hovers = 0;
  struct Hover : rEventClient {
    void On(rCommand*, rGeoSet*) { ++*count; }
    int* count = nullptr;
  } listener;
  listener.count = &hovers;
  Connect(hc.GetHoverEvent(), &listener, &Hover::On, &listener);
  EXPECT_TRUE(hc.GetHandleFocusEventService());
  hc.SetHandleFocusEventService(false);
  EXPECT_FALSE(hc.GetHandleFocusEventService());
  hc.SetHandleFocusEventService(true);
  // Nothing was hovered, so nothing is reported.
  EXPECT_EQ(hovers, 0);

  rCommandEvent ev;
  bool handled = false;
  hc.ProcessEvent(&ev, nullptr, handled);
  EXPECT_FALSE(handled);
}

TEST(HandleController, AbortEndsOnlyARunningHandleCommand) {
  Scene s;
  rCommandManager manager;
  rHandleController hc;
  WaitingCommand handleCmd, otherCmd;
  EXPECT_FALSE(hc.AbortHandleCommands());  // no manager
  hc.SetCommandManager(&manager);
  EXPECT_EQ(hc.GetCommandManager(), &manager);
  hc.RegisterHandle(&handleCmd, s.a, &s.meshA, 0, 3);

  ASSERT_TRUE(manager.Execute(&otherCmd));
  ASSERT_EQ(manager.GetStackDepth(), 1);
  EXPECT_FALSE(hc.AbortHandleCommands());
  EXPECT_EQ(manager.GetStackDepth(), 1);
  EXPECT_EQ(otherCmd.closed, 0);
  manager.Abort();

  ASSERT_TRUE(manager.Execute(&handleCmd));
  ASSERT_EQ(manager.GetStackDepth(), 1);
  EXPECT_TRUE(hc.AbortHandleCommands());
  EXPECT_EQ(manager.GetStackDepth(), 0);
  EXPECT_EQ(handleCmd.closed, 1);
}

// A handle command as the views use them: it notes the geometry set it was
// started with and waits for input.
class HandleCommand : public rCommand {
public:
  HandleCommand() : rCommand(SubStep) { AddState(&HandleCommand::Start); }
  std::vector<void*> startedWith;

private:
  void Start() {
    startedWith.push_back(GetCommandData());
    ProcessEventMethod(&HandleCommand::OnInput);
  }
  void OnInput(rCommandEvent*, rWindowData*) {}
};

// Boxes "left" at x -3 and "right" at x 3 seen from (0, -10, 0) along +Y in
// a 200 x 100 view with a 90 degree field of view: their centres show at
// window x 85 and 115, y 50; the centre (100, 50) is between them.
struct PickFixture {
  PickFixture() {
    view.SetViewport(0, 0, 200, 100);
    view.SetPerspective(90.0, 1.0, 1000.0);
    view.SetLookAt(rVector(0.0, 0.0, 0.0), false);
    view.SetAngles(0.0, 0.0, false);
    view.SetDistance(10.0);
    left = scene.AddBox("left", -3, 0, 0);
    right = scene.AddBox("right", 3, 0, 0);
    hc.RegisterHandle(&leftCmd, left, boxscene::Scene::MeshOf(left), 0, 3);
    hc.RegisterHandle(&rightCmd, right, boxscene::Scene::MeshOf(right), 0, 3);
    Connect(hc.GetHoverEvent(), &listener, &Listener::On, &listener);
  }
  // Sends one event at (x, y); answers the handled flag.
  bool Send(int type, int x, int y, int state = 0, bool handled = false) {
    rCommandEvent ev;
    ev.Set(type, state, 0, x, y);
    view.UpdateCursor(x, y);
    hc.ProcessEvent(&ev, &view, handled);
    return handled;
  }
  struct Listener : rEventClient {
    void On(rCommand* c, rGeoSet* g) { hovers.emplace_back(c, g); }
    std::vector<std::pair<rCommand*, rGeoSet*>> hovers;
  } listener;

  boxscene::Scene scene;
  rDsgElement *left, *right;
  r3dWindowData view;
  HandleCommand leftCmd, rightCmd;
  rHandleController hc;
};

TEST(HandleController, HoverFiresOncePerChangeOfTheHoveredHandle) {
  PickFixture f;
  rGeoSet* leftMesh = boxscene::Scene::MeshOf(f.left);
  rGeoSet* rightMesh = boxscene::Scene::MeshOf(f.right);
  using Hover = std::pair<rCommand*, rGeoSet*>;
  const Hover none{nullptr, nullptr}, overLeft{&f.leftCmd, leftMesh}, overRight{&f.rightCmd, rightMesh};
  struct Step {
    const char* what;
    int x;
    std::vector<Hover> fired;
  };
  const Step steps[] = {
      {"between the boxes: nothing hovered before or now", 100, {}},
      {"onto the left handle", 85, {overLeft}},
      {"within the left handle", 83, {}},
      {"straight onto the right handle", 115, {overRight}},
      {"off every handle", 100, {none}},
      {"again off", 100, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    f.listener.hovers.clear();
    EXPECT_FALSE(f.Send(rCommandEvent::Move, s.x, 50));
    EXPECT_EQ(f.listener.hovers, s.fired);
  }

  // With the focus service off nothing is reported; turned on again, the
  // handle under the pointer is reported with the next move.
  f.listener.hovers.clear();
  f.hc.SetHandleFocusEventService(false);
  f.Send(rCommandEvent::Move, 85, 50);
  EXPECT_TRUE(f.listener.hovers.empty());
  f.hc.SetHandleFocusEventService(true);
  f.Send(rCommandEvent::Move, 85, 50);
  EXPECT_EQ(f.listener.hovers, std::vector<Hover>{overLeft});

  // Hidden handles cannot be hovered; key events and other windows leave
  // the hover alone.
  f.listener.hovers.clear();
  rCommandEvent key;
  key.Set(rCommandEvent::KeyDown, 0, 0, 115, 50);
  bool handled = false;
  f.hc.ProcessEvent(&key, &f.view, handled);
  rWindowData flat;
  f.hc.ProcessEvent(&key, &flat, handled);
  EXPECT_TRUE(f.listener.hovers.empty());
  f.hc.SetHandleVisibility(false);
  f.Send(rCommandEvent::Move, 85, 50);
  EXPECT_EQ(f.listener.hovers, std::vector<Hover>{none});
}

TEST(HandleController, PressOnAHandleRunsItsCommandWithItsSet) {
  PickFixture f;
  rCommandManager manager;
  f.hc.SetCommandManager(&manager);
  rGeoSet* rightMesh = boxscene::Scene::MeshOf(f.right);

  // Beside the handles: not handled, nothing runs.
  EXPECT_FALSE(f.Send(rCommandEvent::Press, 100, 50, rCommandEvent::LeftButton));
  EXPECT_EQ(manager.GetStackDepth(), 0);
  // Already handled by someone before: the handle leaves it.
  EXPECT_TRUE(f.Send(rCommandEvent::Press, 115, 50, rCommandEvent::LeftButton, true));
  EXPECT_EQ(manager.GetStackDepth(), 0);

  EXPECT_TRUE(f.Send(rCommandEvent::Press, 115, 50, rCommandEvent::RightButton));
  ASSERT_EQ(manager.GetStackDepth(), 1);
  EXPECT_EQ(manager.GetActiveCommand(), &f.rightCmd);
  EXPECT_EQ(f.rightCmd.startedWith, std::vector<void*>{rightMesh});
  EXPECT_TRUE(f.leftCmd.startedWith.empty());
  // A second press on the running command's handle does not start it again.
  EXPECT_TRUE(f.Send(rCommandEvent::Press, 115, 50, rCommandEvent::LeftButton));
  EXPECT_EQ(f.rightCmd.startedWith.size(), 1u);
  EXPECT_TRUE(f.hc.AbortHandleCommands());
  f.hc.SetCommandManager(nullptr);
}

TEST(HandleController, ManagerHasItsOwnUntilOneIsSetAndNeverPointsAtADeadOne) {
  ExpectManagerBinding<rHandleController>(&rCommandManager::GetHandleController, &rCommandManager::SetHandleController, /*resetWithOwn=*/true);
}

}  // namespace
