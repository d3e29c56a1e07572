// The program billboards on the sample robot cell: one billboard per WEX
// executor under its component, placed by the corner table, the bound one
// with the active material, a dying executor taking its billboard along,
// hiding and showing again, and the click on a billboard binding its
// executor through the handle command.
#include <gtest/gtest.h>

#include <QImage>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/rcommander.h"
#include "foundation/ruri.h"
#include "rt/rtcommand.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rpolymesh.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "service/rwindowdata.h"
#include "simcontext/rsimcontext.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "teach/rwexbillboards.h"
#include "testsupport.h"

namespace {

struct BillboardCellDesk {
  BillboardCellDesk() {
    context.SetCommandManager(&commander);
    const rUri uri(("file://" + zstest::SamplePath("robotcell.nwm")).c_str());
    loaded = commander.GetManager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri));
  }
  rSimNode* World() { return context.Simulation.GetWorld(); }
  rSimNode* Component(const char* name) {
    for (rSimNode* c = World()->GetFirstChild(); c; c = c->GetNextSibling())
      if (std::string(c->GetName(nullptr)) == name) return c;
    return nullptr;
  }
  rWexExecutor* Executor(const char* name) {
    rSimNode* node = Component(name);
    return node ? dynamic_cast<rWexExecutor*>(node->FindFunctionality("Program")) : nullptr;
  }
  rCommandManager& Manager() { return commander.GetManager(); }
  int HandleCount(rWexBillboards& b) { return Manager().GetHandleController()->GetHandleCount(b.GetHandleCommand()); }

  rCommander commander;
  rSimContext context;
  bool loaded = false;
};

// Every executor of the world with the component that holds it, found
// through each node's own link to its component.
void CollectBillboardExecutors(rSimNode* node, std::map<rWexExecutor*, rSimNode*>& out) {
  for (auto* f = static_cast<rFunctionality*>(node->Functionalities().head); f;
       f = rTDLinkList<rFunctionality>::Next(f))
    if (auto* e = dynamic_cast<rWexExecutor*>(f)) out[e] = node->GetResource();
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) CollectBillboardExecutors(c, out);
}

bool IsWexBillboardChild(rDsgNode* parent, rDsgNode* child) {
  for (rDsgNode* c = parent->firstChild; c; c = c->next)
    if (c == child) return true;
  return false;
}

rPolyMesh* BillboardMesh(rWexBillboards& b, int i) {
  rDsgGroup* element = b.GetBillboard(i);
  if (!element || !element->GetGeoContainer()) return nullptr;
  return dynamic_cast<rPolyMesh*>(element->GetGeoContainer()->GetSet(0));
}

// The four corners (x, y, z, u, v) of billboard i in polygon order.
std::vector<std::vector<double>> BillboardCorners(rWexBillboards& b, int i) {
  std::vector<std::vector<double>> out;
  rPolyMesh* mesh = BillboardMesh(b, i);
  if (!mesh || mesh->PolygonCount() != 1) return out;
  rPolygon* polygon = mesh->GetPolygon(0);
  for (int v = 0; v < polygon->VertexCount(); ++v) {
    const rPolyPoint* p = polygon->GetVertex(v)->GetPoint();
    out.push_back({p->position.x, p->position.y, p->position.z, p->u, p->v});
  }
  return out;
}

std::vector<std::vector<double>> ExpectedWexCorners(int hw, int hh, int ox, int oy) {
  return {{double(ox - hw), double(-hh - oy), 0, 0, 0},
          {double(ox - hw), double(hh - oy), 0, 0, 1},
          {double(ox + hw), double(hh - oy), 0, 1, 1},
          {double(ox + hw), double(-hh - oy), 0, 1, 0}};
}

QImage BillboardPicture(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

}  // namespace

// Each executor gets one billboard under its own component's display node,
// sized from the normal picture (32 × 32 half-sizes without one); a second
// executor on a component lies half a billboard right and down.
TEST(WexBillboards, EveryExecutorGetsABillboardPlacedByTheCornerTable) {
  struct Case {
    const char* name;
    QImage picture;
    int hw, hh;
  };
  const Case cases[] = {{"no picture", QImage(), 32, 32},
                        {"odd picture", BillboardPicture(41, 21, Qt::green), 20, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BillboardCellDesk desk;
    ASSERT_TRUE(desk.loaded) << desk.commander.Error().c_str();
    rSimNode* robot1 = desk.Component("Robot1");
    ASSERT_NE(robot1, nullptr);
    // A second executor on Robot1, after its own.
    auto* second = new rWexExecutor;
    ASSERT_TRUE(robot1->AddFunctionality(second));

    std::map<rWexExecutor*, rSimNode*> expected;
    CollectBillboardExecutors(desk.World(), expected);
    ASSERT_NE(expected.count(desk.Executor("Robot1")), 0u);
    ASSERT_NE(expected.count(desk.Executor("Robot2")), 0u);
    ASSERT_NE(expected.count(desk.Executor("Gripper")), 0u);

    rWexBillboards billboards(&desk.Manager(), c.picture, QImage());
    EXPECT_EQ(billboards.GetHalfWidth(), c.hw);
    EXPECT_EQ(billboards.GetHalfHeight(), c.hh);
    billboards.Show(desk.World(), nullptr);
    ASSERT_EQ(billboards.GetCount(), int(expected.size()));
    ASSERT_EQ(billboards.GetExecutorCount(), int(expected.size()));
    EXPECT_EQ(desk.HandleCount(billboards), int(expected.size()));

    std::map<rSimNode*, int> placeInComponent;
    for (int i = 0; i < billboards.GetCount(); ++i) {
      rWexExecutor* e = billboards.GetExecutor(i);
      ASSERT_NE(expected.count(e), 0u) << i;
      rSimNode* component = expected[e];
      EXPECT_TRUE(IsWexBillboardChild(component->Visualization(), billboards.GetBillboard(i))) << i;
      const int place = placeInComponent[component]++;
      EXPECT_EQ(BillboardCorners(billboards, i), ExpectedWexCorners(c.hw, c.hh, place * c.hw, place * c.hh)) << i;
      EXPECT_EQ(BillboardMesh(billboards, i)->GetLayer(), billboards.GetLayer());
    }
    EXPECT_EQ(placeInComponent[robot1], 2);
    EXPECT_EQ(billboards.IndexOf(second), billboards.IndexOf(desk.Executor("Robot1")) + 1);
    ASSERT_NE(billboards.GetLayer(), nullptr);
    EXPECT_FALSE(billboards.GetLayer()->GetVisibility());
  }
}

// The bound executor shows the active material; binding another moves it;
// hiding takes every billboard and handle away and showing builds them again.
TEST(WexBillboards, TheBoundExecutorIsActiveAndHideTakesEverythingAway) {
  BillboardCellDesk desk;
  ASSERT_TRUE(desk.loaded) << desk.commander.Error().c_str();
  rWexExecutor* robot1 = desk.Executor("Robot1");
  rWexExecutor* robot2 = desk.Executor("Robot2");
  ASSERT_TRUE(robot1 && robot2);
  const QImage normal = BillboardPicture(16, 16, Qt::blue);
  const QImage active = BillboardPicture(16, 16, Qt::red);
  rWexBillboards billboards(&desk.Manager(), normal, active);
  ASSERT_NE(billboards.GetNormalMaterial()->GetTexture1(), nullptr);
  ASSERT_NE(billboards.GetActiveMaterial()->GetTexture1(), nullptr);
  EXPECT_NE(billboards.GetNormalMaterial()->GetTexture1(), billboards.GetActiveMaterial()->GetTexture1());

  const int childrenBefore = desk.Component("Robot2")->Visualization()->GetChildCount();
  billboards.Show(desk.World(), robot2);
  auto materialOf = [&](rWexExecutor* e) { return BillboardMesh(billboards, billboards.IndexOf(e))->GetMaterial(); };
  EXPECT_EQ(materialOf(robot2), billboards.GetActiveMaterial());
  EXPECT_EQ(materialOf(robot1), billboards.GetNormalMaterial());

  billboards.SetActive(robot2, false);
  billboards.SetActive(robot1, true);
  EXPECT_EQ(materialOf(robot2), billboards.GetNormalMaterial());
  EXPECT_EQ(materialOf(robot1), billboards.GetActiveMaterial());

  const int count = billboards.GetCount();
  billboards.Hide();
  EXPECT_FALSE(billboards.IsShown());
  EXPECT_EQ(billboards.GetCount(), 0);
  EXPECT_EQ(billboards.GetExecutorCount(), count);
  EXPECT_EQ(desk.HandleCount(billboards), 0);
  EXPECT_EQ(desk.Component("Robot2")->Visualization()->GetChildCount(), childrenBefore);
  // Without billboards there is nothing to colour.
  billboards.SetActive(robot2, true);

  billboards.Show(desk.World(), robot1);
  EXPECT_EQ(billboards.GetCount(), count);
  EXPECT_EQ(desk.HandleCount(billboards), count);
  EXPECT_EQ(materialOf(robot1), billboards.GetActiveMaterial());
}

// An executor that dies takes its own billboard and handle along, the
// others keep theirs in step, and the window hears which one went.
TEST(WexBillboards, AnExecutorThatDiesLosesItsBillboard) {
  BillboardCellDesk desk;
  ASSERT_TRUE(desk.loaded) << desk.commander.Error().c_str();
  rSimNode* robot1 = desk.Component("Robot1");
  auto* doomed = new rWexExecutor;
  ASSERT_TRUE(robot1->AddFunctionality(doomed));
  rWexBillboards billboards(&desk.Manager(), QImage(), QImage());
  std::vector<rWexExecutor*> gone;
  billboards.SetRemovedHandler([&](rWexExecutor* e) { gone.push_back(e); });
  std::vector<rWexExecutor*> bound;
  billboards.SetBindHandler([&](rWexExecutor* e) { bound.push_back(e); });
  billboards.Show(desk.World(), doomed);
  const int count = billboards.GetCount();
  const int index = billboards.IndexOf(doomed);
  ASSERT_GE(index, 0);
  rDsgGroup* itsBillboard = billboards.GetBillboard(index);
  const int robot1Children = robot1->Visualization()->GetChildCount();

  robot1->RemoveFunctionality(doomed);
  delete doomed;
  EXPECT_EQ(gone, std::vector<rWexExecutor*>{doomed});
  EXPECT_EQ(billboards.GetCount(), count - 1);
  EXPECT_EQ(billboards.GetExecutorCount(), count - 1);
  EXPECT_EQ(billboards.IndexOf(doomed), -1);
  EXPECT_EQ(desk.HandleCount(billboards), count - 1);
  EXPECT_EQ(robot1->Visualization()->GetChildCount(), robot1Children - 1);
  EXPECT_FALSE(IsWexBillboardChild(robot1->Visualization(), itsBillboard));
  // Entries and billboards still pair up: each billboard picks its own.
  for (int i = 0; i < billboards.GetCount(); ++i) {
    bound.clear();
    billboards.PickSet(BillboardMesh(billboards, i));
    EXPECT_EQ(bound, std::vector<rWexExecutor*>{billboards.GetExecutor(i)}) << i;
  }

  // A component deleted while shown takes its executor's billboard along.
  rWexExecutor* gripper = desk.Executor("Gripper");
  rSimNode* gripperNode = desk.Component("Gripper");
  ASSERT_TRUE(gripper && gripperNode);
  gone.clear();
  gripperNode->Detach();
  delete gripperNode;
  EXPECT_EQ(gone, std::vector<rWexExecutor*>{gripper});
  EXPECT_EQ(billboards.GetCount(), count - 2);
  EXPECT_EQ(desk.HandleCount(billboards), count - 2);

  // Hidden, an executor that dies only leaves the list.
  billboards.Hide();
  rWexExecutor* robot2 = desk.Executor("Robot2");
  rSimNode* robot2Node = desk.Component("Robot2");
  gone.clear();
  robot2Node->RemoveFunctionality(robot2);
  delete robot2;
  EXPECT_EQ(gone, std::vector<rWexExecutor*>{robot2});
  EXPECT_EQ(billboards.GetExecutorCount(), count - 3);
  EXPECT_EQ(billboards.GetCount(), 0);
}

// The handle command waits for a press: the press binds the executor of
// the billboard that was picked, or none for geometry of no billboard, and
// ends the command; other events are let by.
TEST(WexBillboards, ThePressOnABillboardBindsItsExecutor) {
  BillboardCellDesk desk;
  ASSERT_TRUE(desk.loaded) << desk.commander.Error().c_str();
  rWexBillboards billboards(&desk.Manager(), QImage(), QImage());
  std::vector<rWexExecutor*> bound;
  billboards.SetBindHandler([&](rWexExecutor* e) { bound.push_back(e); });
  billboards.Show(desk.World(), nullptr);
  ASSERT_GE(billboards.GetCount(), 3);
  rPolyMesh stranger;

  struct Case {
    const char* name;
    int billboard;  // -1: a geometry set of no billboard
  };
  const Case cases[] = {{"first", 0}, {"last", billboards.GetCount() - 1}, {"no billboard", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bound.clear();
    rWexProgHandleCommand* handle = billboards.GetHandleCommand();
    handle->SetCommandData(c.billboard >= 0 ? static_cast<rGeoSet*>(BillboardMesh(billboards, c.billboard))
                                            : static_cast<rGeoSet*>(&stranger));
    ASSERT_TRUE(desk.Manager().Execute(handle));
    rWindowData window;
    rCommandEvent move(rCommandEvent::Move, 0, 0, 5, 5);
    desk.Manager().ProcessEvent(&move, &window);
    EXPECT_TRUE(bound.empty());
    EXPECT_EQ(handle->GetRunType(), rCommand::SubStep);
    rCommandEvent press(rCommandEvent::Press, rCommandEvent::LeftButton, 0, 5, 5);
    desk.Manager().ProcessEvent(&press, &window);
    rWexExecutor* want = c.billboard >= 0 ? billboards.GetExecutor(c.billboard) : nullptr;
    EXPECT_EQ(bound, std::vector<rWexExecutor*>{want});
    EXPECT_EQ(handle->GetRunType(), -1);  // ended
  }
}
