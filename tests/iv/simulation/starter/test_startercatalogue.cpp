// The starter catalogue the build writes (build/<dir>/starter): every
// component reads back with its record, icon and resolved interfaces and is
// listed in the map; plug-and-play (world distances) snaps a conveyor onto
// the feeder, a second conveyor onto the first, the sink onto the second,
// the sensor over a conveyor and the gripper onto the robot's flange, and
// the snapped line carries parts into the sink past the sensor; the
// conveyor's Length drives its belt and its end; the system materials read
// back as a library; and the first cell a user builds, laid out as the
// guide says, carries parts from the belt onto the table for a minute and
// resets to where it started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "../interface/plugplaydesk.h"
#include "foundation/renvironment.h"
#include "foundation/rxmltree.h"
#include "messagecollector.h"
#include "rt/rtqtable.h"
#include "rt/rtstore.h"
#include "rt/rtvariable.h"
#include "scene/rbitmap.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "service/rbitmapreader.h"
#include "service/rcomponentdata.h"
#include "service/rmatreader.h"
#include "simulation/control/rjoginfo.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rraycastsensor.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/interface/rplugplayhelper.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "startercatalogue.h"
#include "testsupport.h"
#include "../layoutfixture.h"

namespace {

namespace fs = std::filesystem;

fs::path StarterDir() { return fs::path(ZS_STARTER_DIR); }
fs::path ComponentPath(const starter::ComponentEntry& entry) { return StarterDir() / starter::kFolder / entry.file; }

const starter::ComponentEntry& Entry(const char* file) {
  for (const auto& s : starter::Components())
    if (std::string(s.file) == file) return s;
  throw std::runtime_error(file);
}

rSimInterfaceSection* SectionNamed(rSimNode* component, const char* interface) {
  auto* i = dynamic_cast<rSimInterface*>(component->FindFunctionality(interface));
  return i && i->SectionCount() > 0 ? i->GetSection(0) : nullptr;
}

rSimNode* NodeNamed(rSimNode* node, const char* name) {
  if (node->GetName() && std::string(node->GetName()) == name) return node;
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (rSimNode* hit = NodeNamed(c, name)) return hit;
  return nullptr;
}

// The world matrix of a section's frame, as plug-and-play takes it: the
// frame relative to the interface's component.
rMatrix SectionWorld(rSimInterfaceSection* s) {
  return componentfx::WorldOf(s->GetInterface()->GetNode()) * s->GetFrame()->GetMatrix();
}

struct StarterDesk : plugfx::PlugDesk {
  StarterDesk() { plugfx::LookDownFrom300(view, graph); }

  rSimResource* Place(const char* file) {
    const fs::path path = ComponentPath(Entry(file));
    std::set<rSimNode*> before;
    for (rSimNode* n = World()->GetFirstChild(); n; n = n->GetNextSibling()) before.insert(n);
    EXPECT_TRUE(Load(rUri::FromLocalPath(path.string().c_str()))) << path << ": " << lastError;
    for (rSimNode* n = World()->GetFirstChild(); n; n = n->GetNextSibling())
      if (!before.count(n)) return dynamic_cast<rSimResource*>(n);
    return nullptr;
  }

  // Puts moved where its section own lies (100, 60, 0) off peer's section,
  // as a catalogue entry dropped there lands, then plugs it in place as the
  // drop does: answers whether the pair connected. The start already snaps
  // it (within the world magnet, 250), and a drop connects where it snaps.
  bool PlugOnto(rSimResource* moved, rSimInterfaceSection* own, rSimInterfaceSection* peer) {
    World()->UpdateGraph(false);
    rMatrix at = SectionWorld(peer) * ~own->GetFrame()->GetMatrix();
    at.SetPosition(at.GetP() + rVector(100, 60, 0));
    moved->Transform()->SetLocalMatrix(at);
    nodeSelection.Clear();
    Select({moved});
    // Loaded components are resolved already, as the program's are: a drop
    // resolves nothing again.
    World()->UpdateGraph(false);
    helper = std::make_unique<rPlugPlayHelper>();
    helper->SetWorldNode(World());
    helper->SetScreenSpacePlugPlay(false);
    helper->BeginPlugPlay(&resourceSelection, &view, true);
    EXPECT_EQ(helper->GetCurrentStatus(), rPlugPlayHelper::WithinMagnet) << moved->GetName();
    World()->UpdateGraph(false);
    componentfx::ExpectMatrix(SectionWorld(own), SectionWorld(peer), "snapped");
    bool connected = false;
    helper->EndPlugPlay(&resourceSelection, connected, &view);
    return connected && own->GetConnectedSection() == peer;
  }

  // Runs for seconds of simulated time in steps of 0.1 s; check runs after
  // each step.
  template <class F>
  void RunFor(double seconds, F&& check) {
    for (double t = 0.0; t < seconds; t += 0.1) {
      sim.Continue(0.1);
      for (int i = 0; i < 100000 && sim.Simulate(); ++i) {
      }
      check();
    }
  }

  std::unique_ptr<rPlugPlayHelper> helper;
  rDsgGraph graph;
  r3dWindowData view;
};

}  // namespace

TEST(StarterCatalogue, EveryComponentReadsBackWithItsRecordIconAndFramedInterfaces) {
  rXMLTree mapTree;
  ASSERT_TRUE(mapTree.ReadText(zstest::ReadFile(StarterDir() / starter::kMapFile).c_str()));
  ASSERT_NE(mapTree.GetRoot(), nullptr);
  const rEnvironment::StoreMap map(mapTree.GetRoot());

  for (const starter::ComponentEntry& entry : starter::Components()) {
    SCOPED_TRACE(entry.file);
    const fs::path path = ComponentPath(entry);
    ASSERT_TRUE(fs::is_regular_file(path));
    const int mapped = map.FindKey(rStoreString(entry.nwid));
    ASSERT_GE(mapped, 0) << "not in the map";
    EXPECT_EQ(map.At(mapped).value.Str(), std::string("moxel:") + starter::kFolder + "/" + entry.file);

    rUri record = rUri::FromLocalPath(path.string().c_str());
    record.SetFragment("component.dat");
    rComponentData data;
    std::unique_ptr<rStream> in(record.Open(0));
    ASSERT_TRUE(in && in->Assert());
    data.Read(in.get());
    EXPECT_EQ(data.GetId().Str(), entry.nwid);
    ASSERT_EQ(data.GetItemCount(), 1);
    EXPECT_EQ(data.GetItem(0)->name.Str(), entry.title);
    EXPECT_EQ(data.GetItem(0)->description.Str(), entry.description);
    rBitmap icon;
    rString why;
    ASSERT_EQ(rBitmapReader::ReadBitmap(data.GetItem(0)->icon, icon, &why), 0) << why.Str();
    EXPECT_EQ(icon.GetWidth(), 128);

    // It reads and evaluates without a word: no feature names a parameter
    // that cannot be evaluated.
    zstest::MessageCollector messages({.current = true, .only = rMessage::Error | rMessage::Warning});
    StarterDesk d;
    rSimResource* c = d.Place(entry.file);
    ASSERT_NE(c, nullptr);
    d.World()->UpdateGraph(true);
    EXPECT_TRUE(messages.texts.empty()) << messages.All();
    EXPECT_EQ(std::string(c->GetName()) + ".nwm", entry.file);
    EXPECT_EQ(c->GetResourceClass()->GetComponentData()->GetId().Str(), entry.nwid);
    // Abstract interfaces have no place: they connect by picking.
    for (rSimInterface* i = c->IterateInterfaces(nullptr); i; i = c->IterateInterfaces(i))
      for (int s = 0; s < (i->IsAbstract() ? 0 : i->SectionCount()); ++s)
        EXPECT_NE(i->GetSection(s)->GetFrame(), nullptr) << i->GetName() << " has a section without its frame";
  }
}

TEST(StarterCatalogue, TheLineSnapsEndToEndAndCarriesPartsPastTheSensorIntoTheSink) {
  StarterDesk d;
  rSimResource* feeder = d.Place("Feeder.nwm");
  rSimResource* first = d.Place("Conveyor.nwm");
  rSimResource* second = d.Place("Conveyor.nwm");
  rSimResource* sink = d.Place("Sink.nwm");
  rSimResource* sensor = d.Place("Sensor.nwm");
  ASSERT_TRUE(feeder && first && second && sink && sensor);

  EXPECT_TRUE(d.PlugOnto(first, SectionNamed(first, "In"), SectionNamed(feeder, "Out")));
  EXPECT_TRUE(d.PlugOnto(second, SectionNamed(second, "In"), SectionNamed(first, "Out")));
  EXPECT_TRUE(d.PlugOnto(sink, SectionNamed(sink, "In"), SectionNamed(second, "Out")));
  EXPECT_TRUE(d.PlugOnto(sensor, SectionNamed(sensor, "Mount"), SectionNamed(first, "SensorMount")));
  // An end never takes an end of its own kind: the second conveyor's free
  // input does not match the first one's input.
  EXPECT_FALSE(SectionNamed(second, "In")->Match(SectionNamed(first, "In"), nullptr));
  EXPECT_EQ(sensor->GetParent(), first) << "the sensor does not hang on the conveyor";

  auto* sinkContainer = dynamic_cast<rSimContainer*>(sink->FindFunctionality("Sink"));
  auto* hit = dynamic_cast<rTSimSignal<bool>*>(sensor->FindFunctionality("Hit"));
  ASSERT_TRUE(sinkContainer && hit);
  bool seen = false;
  // A part every 4 s; 2 x 2000 at 300 per second: the first is in the sink
  // after about 13.5 s.
  // The feeder makes parts of its own template, which its file carries.
  auto* source = dynamic_cast<rResourceCreator*>(feeder->FindFunctionality("Source"));
  ASSERT_TRUE(source && source->GetTemplate());
  EXPECT_STREQ(source->GetTemplate()->GetName(), "Part");
  d.RunFor(30.0, [&] { seen = seen || hit->GetValue(); });
  EXPECT_TRUE(seen) << "the sensor never saw a part";
  EXPECT_GE(sinkContainer->Count(), 3);
}

TEST(StarterCatalogue, TheGripperMountsOnTheFlangeAndOffersGraspAndReleaseToTheRobotProgram) {
  StarterDesk d;
  rSimResource* robot = d.Place("Robot6.nwm");
  rSimResource* gripper = d.Place("Gripper.nwm");
  ASSERT_TRUE(robot && gripper);
  auto* program = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(program->FindPublishedStandardAction("GRIPPER_GRASP").IsEmpty());

  ASSERT_TRUE(d.PlugOnto(gripper, SectionNamed(gripper, "ToRobot"), SectionNamed(robot, "ToolFlange")));
  rSimNode* flange = gripper->GetParent();
  ASSERT_NE(flange, nullptr);
  EXPECT_STREQ(flange->GetName(), "Flange");
  // The gripper's mount face lies on the flange face.
  componentfx::ExpectMatrix(componentfx::WorldOf(gripper), componentfx::WorldOf(flange), "mounted");
  EXPECT_FALSE(program->FindPublishedStandardAction("GRIPPER_GRASP").IsEmpty());
  EXPECT_FALSE(program->FindPublishedStandardAction("GRIPPER_RELEASE").IsEmpty());
}

// The cell the catalogue exists for, without moving the robot: the robot
// waits on input 1 for the sensor (wired through their abstract signal
// interfaces), then grasps what lies between the jaws and lets it go where
// it is.
TEST(StarterCatalogue, TheRobotWaitsForTheSensorAndTheGripperGraspsAndReleases) {
  StarterDesk d;
  zstest::MessageCollector messages({.current = true, .only = rMessage::Error | rMessage::Warning});
  rSimResource* robot = d.Place("Robot6.nwm");
  rSimResource* gripper = d.Place("Gripper.nwm");
  rSimResource* sensor = d.Place("Sensor.nwm");
  rSimResource* feeder = d.Place("Feeder.nwm");
  ASSERT_TRUE(robot && gripper && sensor && feeder);
  auto* source = dynamic_cast<rResourceCreator*>(feeder->FindFunctionality("Source"));
  ASSERT_TRUE(source && source->GetTemplate());
  // The feeder stays off: the part is one of its parts, put in place.
  source->ClearFlag(rFunctionality::FlagOn);
  auto* part = dynamic_cast<rSimResource*>(source->GetTemplate()->SharedCloneTree(nullptr, true));
  ASSERT_NE(part, nullptr);
  d.World()->AddChild(part);
  ASSERT_TRUE(d.PlugOnto(gripper, SectionNamed(gripper, "ToRobot"), SectionNamed(robot, "ToolFlange")));
  auto* sensorOut = dynamic_cast<rSimInterface*>(sensor->FindFunctionality("HitOut"));
  auto* robotIn = dynamic_cast<rSimInterface*>(robot->FindFunctionality("SensorIn"));
  ASSERT_TRUE(sensorOut && robotIn);
  EXPECT_TRUE(sensorOut->IsAbstract() && robotIn->IsAbstract());
  ASSERT_TRUE(robotIn->Match(sensorOut));
  ASSERT_TRUE(robotIn->Connect(sensorOut));

  auto* program = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
  ASSERT_NE(program, nullptr);
  ASSERT_NE(program->DigitalMapIn().Get(), nullptr) << "the robot has no input map";
  ASSERT_NE(program->DigitalMapOut().Get(), nullptr) << "the robot has no output map";
  EXPECT_GT(program->DigitalMapIn().Get()->GetPortCount(), 1);
  rWexRoutine* main = program->GetProgram()->GetMainRoutine();
  main->AddStatement(new rWexWaitBinStatement(main, 1, true));
  main->AddStatement(new rWexGraspStatement(main, program->FindPublishedStandardAction("GRIPPER_GRASP").c_str()));
  main->AddStatement(new rWexDelayStatement(main, 1.0));
  main->AddStatement(new rWexReleaseStatement(main, program->FindPublishedStandardAction("GRIPPER_RELEASE").c_str()));
  program->GetLoopingVariable()->SetValue(false);

  // The sensor stands apart, looking at the floor.
  rMatrix apart;
  apart.SetPosition(3000, 0, 0);
  sensor->Transform()->SetLocalMatrix(apart);
  feeder->Transform()->SetLocalMatrix(apart * apart);
  // A part between the jaws: 50 beyond the jaw sensor, along its ray; a
  // part, as one let go into the world is, not a component of the layout.
  d.World()->UpdateGraph(true);
  rMatrix between = componentfx::WorldOf(gripper);
  between.TranslateRelZ(72 + 50);
  static_cast<rSimEvent*>(part)->MoveToFunctionality(d.sim.GetWorldContainer(), &between);
  auto* jaws = dynamic_cast<rSimContainer*>(gripper->FindFunctionality("Jaws"));
  auto* hit = dynamic_cast<rTSimSignal<bool>*>(sensor->FindFunctionality("Hit"));
  ASSERT_TRUE(jaws && hit);

  d.RunFor(1.0, [] {});
  EXPECT_EQ(program->GetScheduleState(), rWexExecutor::ScheduleInput) << "the robot does not wait for its input";
  EXPECT_EQ(jaws->Count(), 0);
  EXPECT_FALSE(hit->GetValue());
  // A second part comes under the sensor's eye, 100 below it.
  auto* seen = dynamic_cast<rSimResource*>(source->GetTemplate()->SharedCloneTree(nullptr, true));
  ASSERT_NE(seen, nullptr);
  d.World()->AddChild(seen);
  rMatrix under = componentfx::WorldOf(sensor);
  under.TranslateRelZ(300 - 200);
  static_cast<rSimEvent*>(seen)->MoveToFunctionality(d.sim.GetWorldContainer(), &under);
  int held = 0;
  d.RunFor(3.0, [&] { held = std::max(held, jaws->Count()); });
  EXPECT_EQ(held, 1) << "the gripper never took the part";
  EXPECT_EQ(jaws->Count(), 0) << "the release did not let it go";
  EXPECT_EQ(part->GetParent(), d.sim.GetWorldContainer()->GetNode()) << "released where it is, into the world";
  componentfx::ExpectMatrix(componentfx::WorldOf(part), between, "the part stays where it was held");
  EXPECT_TRUE(messages.texts.empty()) << messages.All();
}

// Every link of the robot jogs its own joint: turning the joint by an angle
// turns the link about the jog's axis by the scaled angle, so a drag turns
// the link the way the pointer pulls it.
TEST(StarterCatalogue, EachRobotLinkJogsItsOwnJointAboutTheJogAxis) {
  StarterDesk d;
  rSimResource* robot = d.Place("Robot6.nwm");
  ASSERT_NE(robot, nullptr);
  auto* controller = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
  ASSERT_NE(controller, nullptr);
  const char* const links[6] = {"Base", "Shoulder", "Elbow", "Forearm", "Wrist", "Flange"};
  for (int j = 0; j < 6; ++j) {
    SCOPED_TRACE(links[j]);
    rSimNode* link = NodeNamed(robot, links[j]);
    ASSERT_NE(link, nullptr);
    auto* jog = dynamic_cast<rJogInfo*>(link->FindFunctionality(("JogJ" + std::to_string(j + 1)).c_str()));
    ASSERT_NE(jog, nullptr);
    rSimJointInfo::JointVar& joint = controller->GetJoint(j)->GetJointVar();
    EXPECT_EQ(static_cast<rVariable*>(jog->GetVariable().Get()), static_cast<rVariable*>(&joint));

    const rMatrix before = componentfx::WorldOf(link);
    const double turn = 15.0;
    joint.SetValue(joint.GetValue() + turn);
    d.sim.Update();
    rMatrix want = before;
    const double angle = jog->GetScale().GetValue() * turn;
    const std::string dof = jog->GetDof().GetValue().Str();
    if (dof == "RX") want.RotateRelX(angle);
    else if (dof == "RY") want.RotateRelY(angle);
    else if (dof == "RZ") want.RotateRelZ(angle);
    else ADD_FAILURE() << "not a turn: " << dof;
    const rMatrix got = componentfx::WorldOf(link);
    EXPECT_TRUE(got.Equals(want, 1e-6, 1e-6)) << "got " << got.ToText().Str() << "\nwant " << want.ToText().Str();
    joint.SetValue(joint.GetValue() - turn);
    d.sim.Update();
  }
}

TEST(StarterCatalogue, TheConveyorLengthDrivesItsEndsFramesAndPath) {
  StarterDesk d;
  rSimResource* feeder = d.Place("Feeder.nwm");
  rSimResource* conveyor = d.Place("Conveyor.nwm");
  rSimResource* sink = d.Place("Sink.nwm");
  ASSERT_TRUE(feeder && conveyor && sink);
  auto* length = dynamic_cast<rTVariable<double>*>(conveyor->GetVariableSpace()->Find("ConveyorLength"));
  ASSERT_NE(length, nullptr);
  for (double value : {3500.0, 800.0}) {
    SCOPED_TRACE(value);
    length->SetValue(value);
    d.World()->UpdateGraph(true);
    EXPECT_NEAR(SectionWorld(SectionNamed(conveyor, "Out")).GetP().x, value, 1e-6);
    EXPECT_NEAR(SectionWorld(SectionNamed(conveyor, "SensorMount")).GetP().x, value / 2, 1e-6);
  }
  ASSERT_TRUE(d.PlugOnto(conveyor, SectionNamed(conveyor, "In"), SectionNamed(feeder, "Out")));
  ASSERT_TRUE(d.PlugOnto(sink, SectionNamed(sink, "In"), SectionNamed(conveyor, "Out")));
  auto* bin = dynamic_cast<rSimContainer*>(sink->FindFunctionality("Sink"));
  ASSERT_NE(bin, nullptr);
  // The first part crosses 800 at 300 per second in under 3 s; on the
  // 2000 the belt was made with it would take more than 6.
  d.RunFor(4.0, [] {});
  EXPECT_EQ(bin->Count(), 1);
}

TEST(StarterCatalogue, TheSystemMaterialsReadBackAsANamedLibrary) {
  rTQTable<rMaterial*> list;
  rString why;
  const rUri file = rUri::FromLocalPath((StarterDir() / starter::kMaterialFile).string().c_str());
  ASSERT_EQ(rMatReader::ReadMatToList(file, list, &why), rMatReader::FileOk) << why.Str();
  std::set<std::string> names;
  bool glassSeeThrough = false;
  for (int i = 0; i < list.Count(); ++i) {
    names.insert(list[i]->GetName().Str());
    if (list[i]->GetName().Str() == "Glass") glassSeeThrough = list[i]->GetOpacity() < 1.0f;
    delete list[i];
  }
  EXPECT_EQ(int(names.size()), starter::MaterialCount()) << "names repeat";
  for (const char* name : {"Steel", "Aluminium", "Plastic Red", "Rubber", "Glass", "Wood"})
    EXPECT_TRUE(names.count(name)) << name;
  EXPECT_TRUE(glassSeeThrough);
}

// The robot picks from above: with the tool pointing straight down, the
// tool point (the controller's tool frame and the gripper's "TCP", 100
// beyond the flange) reaches into a part lying on the belt beside the robot
// and over one on the table on its other side, and lifts it 160 from the
// belt, all 500 from the robot's axis, as the first cell has them; and
// into a part at the belt's middle, 250 further up the belt.
TEST(StarterCatalogue, TheRobotReachesAboveTheBeltAndTheTableWithTheToolPointingDown) {
  StarterDesk d;
  rSimResource* robot = d.Place("Robot6.nwm");
  ASSERT_NE(robot, nullptr);
  auto* controller = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
  ASSERT_NE(controller, nullptr);
  d.sim.Update();
  // Belt top 700 and table top 760, each with a part 100 high on it; the
  // tool point 10 below the part's top.
  const double belt = 700, table = 760, part = 100, reach = 500, lift = 160;
  const struct {
    const char* where;
    double x, y, z;
  } targets[] = {
      {"above the belt", 0, -reach, belt + part - 10},
      {"up from the belt", 0, -reach, belt + part - 10 + lift},
      {"above the table", 0, reach, table + part - 10},
      {"above the belt's middle", -250, -reach, belt + part - 10},
  };
  for (const auto& t : targets) {
    SCOPED_TRACE(t.where);
    rMatrix down;
    down.SetPosition(t.x, t.y, t.z);
    down.RotateRelY(180);
    controller->SetMotionMode(rSimController::JointMotion);
    const double time = controller->MoveTo(down);
    ASSERT_GT(time, 0.0) << "not reachable";
    controller->Update(time);
    rKinChain* point = controller->GetTargetChain();
    ASSERT_NE(point, nullptr);
    point->ReadFromController();
    ASSERT_TRUE(point->Forward());
    const rMatrix got = point->GetTarget();
    EXPECT_TRUE(got.Equals(down, 1e-3, 1e-6)) << "got " << got.ToText().Str();
  }
}

namespace {

// The first cell, laid out as the guide lays it out: the robot at the
// origin, the conveyor along X 500 to its right (its belt's middle, where
// the sensor hangs, 250 up the belt from the robot: a part goes that far
// while the robot turns from the table to the belt), the feeder at the
// conveyor's start, the sink at its end, the table 500 to the robot's left.
// The robot program: wait for input 1, move over the part, grasp, move up,
// move over the table, release; it loops.
struct Layout {
  double robotX = 0, robotY = 0;
  double conveyorX = -1250, conveyorY = -500;
  double tableX = 0, tableY = 500;
  // Targets of the tool (pointing down) in the robot's base.
  double pickX = 0, pickY = -500, pickZ = 790;
  double upZ = 950;
  double placeX = 0, placeY = 500, placeZ = 850;
  // Without it the program grasps at once, whatever lies on the belt.
  bool wait = true;
  // A second grasp while the jaws hold the part.
  bool twice = false;
  // Only the move to "Pick", once: the robot parks there.
  bool park = false;
};

struct StarterCell : StarterDesk {
  explicit StarterCell(const Layout& l = Layout()) : layout(l) {
    robot = Place("Robot6.nwm");
    gripper = Place("Gripper.nwm");
    conveyor = Place("Conveyor.nwm");
    feeder = Place("Feeder.nwm");
    sink = Place("Sink.nwm");
    sensor = Place("Sensor.nwm");
    table = Place("Table.nwm");
    if (!(robot && gripper && conveyor && feeder && sink && sensor && table)) return;
    robot->Transform()->SetLocalMatrix(plugfx::At(l.robotX, l.robotY));
    conveyor->Transform()->SetLocalMatrix(plugfx::At(l.conveyorX, l.conveyorY));
    table->Transform()->SetLocalMatrix(plugfx::At(l.tableX, l.tableY));
    plugged = PlugOnto(gripper, SectionNamed(gripper, "ToRobot"), SectionNamed(robot, "ToolFlange")) &&
              PlugOnto(feeder, SectionNamed(feeder, "Out"), SectionNamed(conveyor, "In")) &&
              PlugOnto(sink, SectionNamed(sink, "In"), SectionNamed(conveyor, "Out")) &&
              PlugOnto(sensor, SectionNamed(sensor, "Mount"), SectionNamed(conveyor, "SensorMount"));
    auto* sensorOut = dynamic_cast<rSimInterface*>(sensor->FindFunctionality("HitOut"));
    auto* robotIn = dynamic_cast<rSimInterface*>(robot->FindFunctionality("SensorIn"));
    plugged = plugged && sensorOut && robotIn && robotIn->Connect(sensorOut);
    program = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
    controller = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
    jaws = dynamic_cast<rSimContainer*>(gripper->FindFunctionality("Jaws"));
    if (!program || !controller) return;
    rWexRoutine* main = program->GetProgram()->GetMainRoutine();
    if (l.park) {
      AddMotion(main, "Pick", l.pickX, l.pickY, l.pickZ);
      program->GetLoopingVariable()->SetValue(false);
      return;
    }
    if (l.wait) main->AddStatement(new rWexWaitBinStatement(main, 1, true));
    AddMotion(main, "Pick", l.pickX, l.pickY, l.pickZ);
    main->AddStatement(new rWexGraspStatement(main, program->FindPublishedStandardAction("GRIPPER_GRASP").c_str()));
    if (l.twice)
      main->AddStatement(new rWexGraspStatement(main, program->FindPublishedStandardAction("GRIPPER_GRASP").c_str()));
    AddMotion(main, "Up", l.pickX, l.pickY, l.upZ);
    AddMotion(main, "Place", l.placeX, l.placeY, l.placeZ);
    main->AddStatement(new rWexReleaseStatement(main, program->FindPublishedStandardAction("GRIPPER_RELEASE").c_str()));
  }

  // A taught position: the tool at (x, y, z) in the robot's base, pointing
  // straight down, as the teach window's typed target puts it.
  void AddMotion(rWexRoutine* routine, const char* name, double x, double y, double z) {
    rJointSet* point = controller->CreatePoint();
    auto* chain = dynamic_cast<rKinChain*>(point);
    ASSERT_NE(chain, nullptr);
    rMatrix down;
    down.SetPosition(x, y, z);
    down.RotateRelY(180);
    chain->SetTarget(down);
    EXPECT_TRUE(chain->Inverse()) << name << " is out of reach";
    auto* motion = new rWexMotionStatement(point, routine);
    motion->GetMarker().SetName(name);
    routine->AddStatement(motion);
    EXPECT_TRUE(motion->IsReachable()) << name;
  }

  // The parts on the table: parts let go into the world over its top.
  int PartsOnTable() {
    int n = 0;
    World()->UpdateGraph(false);
    rSimContainer* world = sim.GetWorldContainer();
    for (int i = 0; i < world->Count(); ++i) {
      const rVector at = componentfx::WorldOf(world->GetPart(i)).GetP();
      if (std::abs(at.x - layout.tableX) < 500 && std::abs(at.y - layout.tableY) < 300 && std::abs(at.z - 760) < 1)
        ++n;
    }
    return n;
  }

  // Where everything stands, what holds it and the robot's joints: what a
  // Reset must bring back.
  struct Snapshot {
    std::vector<rMatrix> places;
    std::vector<rSimNode*> parents;
    std::vector<double> joints;
  };
  Snapshot Snap() {
    World()->UpdateGraph(false);
    Snapshot s;
    for (rSimResource* c : {robot, gripper, conveyor, feeder, sink, sensor, table}) {
      s.places.push_back(componentfx::WorldOf(c));
      s.parents.push_back(c->GetParent());
    }
    for (int j = 0; j < 6; ++j) s.joints.push_back(controller->GetJoint(j)->GetJointVar().GetValue());
    return s;
  }
  void ExpectAsBefore(const Snapshot& before) {
    const Snapshot now = Snap();
    const char* const names[] = {"robot", "gripper", "conveyor", "feeder", "sink", "sensor", "table"};
    for (size_t i = 0; i < before.places.size(); ++i) {
      componentfx::ExpectMatrix(now.places[i], before.places[i], names[i]);
      EXPECT_EQ(now.parents[i], before.parents[i]) << names[i] << " hangs elsewhere";
    }
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(now.joints[j], before.joints[j], 1e-9) << "joint " << j + 1;
    // Parts made in the run are gone from every place.
    EXPECT_EQ(sim.GetWorldContainer()->Count(), 0);
    EXPECT_EQ(jaws->Count(), 0);
    EXPECT_EQ(Container(conveyor, "Belt")->GetPartCount(), 0);
    EXPECT_EQ(Container(sink, "Sink")->GetPartCount(), 0);
    EXPECT_EQ(sim.GetDestroyedStaticComponents().Count(), 0);
  }
  static rContainerFunctionality* Container(rSimResource* c, const char* name) {
    return dynamic_cast<rContainerFunctionality*>(c->FindFunctionality(name));
  }

  Layout layout;
  rSimResource *robot = nullptr, *gripper = nullptr, *conveyor = nullptr, *feeder = nullptr, *sink = nullptr,
               *sensor = nullptr, *table = nullptr;
  bool plugged = false;
  rWexExecutor* program = nullptr;
  rSimRobotController* controller = nullptr;
  rSimContainer* jaws = nullptr;
};

}  // namespace

// The first cell as the guide lays it out, run for 60 simulated seconds: the
// robot waits for the sensor, takes each part from the belt and sets it on
// the table; nothing but parts is ever taken (the conveyor and the table
// never move); Reset brings everything back as it was.
TEST(StarterCatalogue, TheFirstCellCarriesPartsFromTheBeltOntoTheTable) {
  StarterCell cell;
  ASSERT_TRUE(cell.plugged && cell.program && cell.controller && cell.jaws);
  zstest::MessageCollector messages({.current = true, .only = rMessage::Error | rMessage::Warning});
  const StarterCell::Snapshot before = cell.Snap();
  bool moved = false, foreign = false;
  int held = 0;
  cell.RunFor(60.0, [&] {
    cell.World()->UpdateGraph(false);
    moved = moved || !componentfx::WorldOf(cell.conveyor).Equals(before.places[2], 1e-6, 1e-9) ||
            !componentfx::WorldOf(cell.table).Equals(before.places[6], 1e-6, 1e-9);
    held = std::max(held, cell.jaws->Count());
    for (int i = 0; i < cell.jaws->Count(); ++i)
      foreign = foreign || std::string(cell.jaws->GetPart(i)->GetName(nullptr)) != "Part";
  });
  EXPECT_NEAR(cell.sim.GetEngine()->GetTime(), 60.0, 1e-6) << "the run stopped early";
  EXPECT_FALSE(moved) << "the conveyor or the table moved";
  EXPECT_FALSE(foreign) << "the gripper took something else than a part";
  EXPECT_EQ(held, 1);
  // A part every 4 s from 0. The first reaches the sensor at 3.05 s while
  // the robot waits at home, from where it is over the belt in 0.65 s,
  // before the part: that grasp finds nothing (the jaw sensor answers its
  // look with none, and the gripper says so once) and the part goes on into
  // the sink. Each later one is set on the table 2.6 s after it reached the
  // sensor; the one made at 56 s is still on the belt at the end.
  const int onTable = cell.PartsOnTable();
  EXPECT_EQ(onTable, 13);
  EXPECT_EQ(cell.sim.GetWorldContainer()->Count(), onTable) << "a part was let go beside the table";
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Gripper: the grasp took nothing: no part between the jaws"})
      << messages.All();

  cell.sim.Reset();
  cell.ExpectAsBefore(before);
}

// A program that grasps again while the jaws hold the part: the second
// grasp takes nothing and the run goes on, part after part.
TEST(StarterCatalogue, AGraspWithFullJawsTakesNothingAndTheRunGoesOn) {
  Layout layout;
  layout.twice = true;
  StarterCell cell(layout);
  ASSERT_TRUE(cell.plugged && cell.program && cell.controller && cell.jaws);
  int held = 0;
  cell.RunFor(20.0, [&] { held = std::max(held, cell.jaws->Count()); });
  EXPECT_NEAR(cell.sim.GetEngine()->GetTime(), 20.0, 1e-6) << "the run stopped early";
  EXPECT_EQ(held, 1);
  EXPECT_GE(cell.PartsOnTable(), 3) << "the program stopped at the second grasp";
}

// The jaw sensor as it once was (anything within 200) takes the conveyor
// when the program grasps before a part has come; the robot carries it,
// parts on its belt, and lets it go into the world. Each Reset puts the
// conveyor back where it stood, empties its belt and brings back the robot.
TEST(StarterCatalogue, ResetBringsBackAConveyorTheRobotCarried) {
  Layout layout;
  layout.wait = false;
  StarterCell cell(layout);
  ASSERT_TRUE(cell.plugged && cell.program && cell.controller && cell.jaws);
  auto* eye = dynamic_cast<rRayCastSensor*>(cell.gripper->FindFunctionality("JawSensor"));
  ASSERT_NE(eye, nullptr);
  eye->PartsOnly().SetValue(false);
  eye->MaxRange().SetValue(200);
  eye->DetectionThreshold().SetValue(200);
  const StarterCell::Snapshot before = cell.Snap();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    bool carried = false;
    cell.RunFor(9.0, [&] { carried = carried || cell.conveyor->GetParent() != before.parents[2]; });
    ASSERT_TRUE(carried) << "the fault this guards against no longer shows: the conveyor was never taken";
    EXPECT_GT(StarterCell::Container(cell.conveyor, "Belt")->GetPartCount(), 0);
    cell.sim.Reset();
    cell.ExpectAsBefore(before);
  }
}

// The robot parks its gripper in the belt sensor's ray, over the belt's
// middle at the pick height: the sensor for parts looks through it and
// answers the first part when it comes (3.05 s, looked at every 0.1 s),
// and not before; a sensor that sees everything answers at once with what
// is no part (the belt under its eye, the gripper in its ray).
TEST(StarterCatalogue, TheBeltSensorAnswersPartsOnlyWithTheGripperInItsRay) {
  for (bool partsOnly : {true, false}) {
    SCOPED_TRACE(partsOnly ? "parts only" : "everything");
    Layout layout;
    layout.park = true;
    layout.pickX = -250;
    StarterCell cell(layout);
    ASSERT_TRUE(cell.plugged && cell.program && cell.controller && cell.jaws);
    auto* ray = dynamic_cast<rRayCastSensor*>(cell.sensor->FindFunctionality("RaySensor"));
    auto* hit = dynamic_cast<rTSimSignal<bool>*>(cell.sensor->FindFunctionality("Hit"));
    ASSERT_TRUE(ray && hit);
    ray->PartsOnly().SetValue(partsOnly);
    double first = -1;
    rSimResource* seen = nullptr;
    cell.RunFor(4.0, [&] {
      if (first < 0 && hit->GetValue()) {
        first = cell.sim.GetEngine()->GetTime();
        seen = dynamic_cast<rTSimSignal<rSimResource*>*>(cell.sensor->FindFunctionality("Seen"))->GetValue();
      }
    });
    ASSERT_GE(first, 0.0) << "the sensor never answered";
    ASSERT_NE(seen, nullptr);
    if (partsOnly) {
      EXPECT_NEAR(first, 3.1, 1e-6) << "answered before a part came";
      EXPECT_STREQ(seen->GetName(nullptr), "Part");
    } else {
      EXPECT_LT(first, 1.0);
      EXPECT_STRNE(seen->GetName(nullptr), "Part");
    }
  }
}

// The conveyor's belt runs at 300, and a conveyor written out as a component
// file and read back runs at 300 again.
TEST(StarterCatalogue, TheBeltRunsAt300AndReadsBackSo) {
  StarterDesk d;
  rSimResource* conveyor = d.Place("Conveyor.nwm");
  ASSERT_NE(conveyor, nullptr);
  auto* belt = dynamic_cast<rMovementPath*>(conveyor->FindFunctionality("Belt"));
  ASSERT_NE(belt, nullptr);
  EXPECT_EQ(belt->Speed().GetValue(), 300.0);

  zstest::TempDir dir;
  const std::string file = dir / "conveyor.rsc";
  zstest::WriteFile(file, layoutfx::ComponentText(conveyor));
  std::unique_ptr<rSimResource> back(rReadComponentTemplate(file.c_str()));
  ASSERT_NE(back, nullptr);
  auto* again = dynamic_cast<rMovementPath*>(back->FindFunctionality("Belt"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Speed().GetValue(), 300.0);
}
