// The handle controller's register: handles by command, geometry set and
// subtree, visibility of all handles, elements that die while registered,
// and ending the run of a handle command.
#include <gtest/gtest.h>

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

}  // namespace
