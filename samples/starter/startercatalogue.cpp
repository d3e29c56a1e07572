#include "startercatalogue.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/renvironment.h"
#include "foundation/rmatrix.h"
#include "foundation/rtexthook.h"
#include "rt/rtcmdevent.h"
#include "rt/rtstore.h"
#include "scene/rbitmap.h"
#include "scene/rmessage.h"
#include "service/rbitmapreader.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rcheckresourcenamescommand.h"
#include "simulation/commands/rgeneratemoxelmapcommand.h"
#include "simulation/commands/rloadlayoutcommand.h"
#include "simulation/commands/rpackagesave.h"
#include "simulation/commands/rsavecomponentcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace fs = std::filesystem;

namespace starter {

namespace {

// --- the token text of features and behaviours ------------------------------------------

// Feature ids are unique within a node class; one counter per class.
struct Ids {
  int next = 1;
  int operator()() { return next++; }
};

std::string Q(const std::string& text) { return "\"" + text + "\""; }

std::string Box(Ids& id, const char* name, const std::string& l, const std::string& w, const std::string& h,
                const char* material) {
  std::ostringstream s;
  s << "Feature \"rPrimitiveBoxFeature\"\n{\nName " << Q(name) << "\nId " << id() << "\nLength " << Q(l)
    << "\nWidth " << Q(w) << "\nHeight " << Q(h) << "\nMaterial " << Q(material) << "\n}\n";
  return s.str();
}

std::string Cylinder(Ids& id, const char* name, const std::string& r, const std::string& h, const char* material) {
  std::ostringstream s;
  s << "Feature \"rPrimitiveCylinderFeature\"\n{\nName " << Q(name) << "\nId " << id() << "\nRadius " << Q(r)
    << "\nHeight " << Q(h) << "\nSections \"24\"\nMaterial " << Q(material) << "\n}\n";
  return s.str();
}

std::string Cone(Ids& id, const char* name, const std::string& bottom, const std::string& top, const std::string& h,
                 const char* material) {
  std::ostringstream s;
  s << "Feature \"rPrimitiveConeFeature\"\n{\nName " << Q(name) << "\nId " << id() << "\nBottomRadius " << Q(bottom)
    << "\nTopRadius " << Q(top) << "\nHeight " << Q(h) << "\nSections \"4\"\nMaterial " << Q(material) << "\n}\n";
  return s.str();
}

std::string Frame(Ids& id, const char* name) {
  std::ostringstream s;
  s << "Feature \"rFrameFeature\"\n{\nName " << Q(name) << "\nId " << id() << "\nFrame " << Q(name) << "\n}\n";
  return s.str();
}

// A transform feature holding the features of inner.
std::string Place(Ids& id, const char* name, const std::string& transform, const std::string& inner) {
  std::ostringstream s;
  s << "Feature \"rTransformFeature\"\n{\nName " << Q(name) << "\nId " << id() << "\nTransform " << Q(transform)
    << "\n" << inner << "}\n";
  return s.str();
}

std::string FlowSection(const char* name, const char* frame, int behaviour, int port) {
  std::ostringstream s;
  s << "Section\n{\nName " << Q(name) << "\nFrame " << Q(frame) << "\nFields\n{\nrSimFlowField\n{\nName \"Parts\"\nFunc "
    << behaviour << "\nPort " << port << "\n}\n}\n}\n";
  return s.str();
}

std::string HierarchyField(bool mount, const char* node, const char* frame) {
  std::ostringstream s;
  s << "rSimHierarchyField\n{\nName \"Mount\"\nMount " << (mount ? 1 : 0) << "\nNode " << Q(node) << "\nFrame "
    << Q(frame) << "\n}\n";
  return s.str();
}

std::string Interface(int id, const char* name, const std::string& sections) {
  std::ostringstream s;
  s << "Functionality \"rSimInterface\"\n{\nId " << id << "\nName " << Q(name) << "\nFlags 6\n" << sections << "}\n";
  return s.str();
}

// An interface without a place, connected by picking components rather
// than by moving them, with one section holding a bool signal.
std::string AbstractSignalInterface(int id, const char* name, int signal) {
  std::ostringstream s;
  s << "Functionality \"rSimInterface\"\n{\nId " << id << "\nName " << Q(name) << "\nFlags 6\nAbstract 1\n"
    << "Section\n{\nName \"Signal\"\nFields\n{\nrSimSignalField\n{\nName \"Signal\"\nSignal " << signal
    << "\n}\n}\n}\n}\n";
  return s.str();
}

// A bool signal map over ports 0 to ports - 1 with the given (port, signal
// id) entries.
std::string BoolSignalMap(int id, const char* name, int ports, const std::vector<std::pair<int, int>>& fields,
                          const char* listener) {
  std::ostringstream s;
  s << "Functionality \"rSimBoolSignalMap\"\n{\nId " << id << "\nName " << Q(name) << "\nMaxPorts " << ports << "\n";
  if (!fields.empty()) {
    s << "Fields\n{\n";
    for (const auto& [port, signal] : fields) s << "Signal " << port << " " << signal << "\n";
    s << "}\n";
  }
  s << "Listeners { " << Q(listener) << " }\n}\n";
  return s.str();
}

std::string Statistics(int id) {
  std::ostringstream s;
  s << "Functionality \"rSimStatistics\"\n{\nId " << id << "\nName \"Statistics\"\n}\n";
  return s.str();
}

// A whole component: its features, behaviours and parameters.
std::string Component(const char* name, const std::string& features, const std::string& behaviours,
                      const std::string& variables = std::string()) {
  std::ostringstream s;
  s << "#!COMPONENT\nNode \"rSimResource\"\n{\nName " << Q(name) << "\nId 1\nNodeClass\n{\nId 1\n"
    << features << "}\n"
    << behaviours << "Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nVariableSpace \"\"\n{\n"
    << variables << "}\n}\n";
  return s.str();
}

// A parameter's name must differ from the feature parameters that use it (a
// box's "Length" given as "Length" would name itself).
std::string DoubleParameter(const char* name, double value) {
  std::ostringstream s;
  // Visible and editable (60); a change rebuilds the geometry (0x40) and
  // reconfigures the behaviours (0x80), so the path follows the frames.
  s << "Variable \"rTVariable<rDouble>\"\n{\nName " << Q(name) << "\nFlags 252\nGroup 0\nValue " << value << "\n}\n";
  return s.str();
}

// The height of every belt's top: feeders, conveyors and sinks meet there.
constexpr const char* kBeltTop = "700";

// --- the components ---------------------------------------------------------------------

std::string ConveyorText() {
  Ids id;
  std::string f;
  f += Place(id, "BeltPlace", "Tx(ConveyorLength/2).Tz(670)", Box(id, "Belt", "ConveyorLength", "400", "30", "dark grey"));
  f += Place(id, "RailLeftPlace", "Tx(ConveyorLength/2).Ty(215).Tz(640)", Box(id, "RailLeft", "ConveyorLength", "30", "90", "grey"));
  f += Place(id, "RailRightPlace", "Tx(ConveyorLength/2).Ty(-215).Tz(640)", Box(id, "RailRight", "ConveyorLength", "30", "90", "grey"));
  f += Place(id, "TailRollerPlace", "Tz(670).Ty(200).Rx(90)", Cylinder(id, "TailRoller", "30", "400", "grey"));
  f += Place(id, "HeadRollerPlace", "Tx(ConveyorLength).Tz(670).Ty(200).Rx(90)", Cylinder(id, "HeadRoller", "30", "400", "grey"));
  for (const char* side : {"Left", "Right"}) {
    const std::string y = side[0] == 'L' ? "170" : "-170";
    f += Place(id, side[0] == 'L' ? "TailLegLeft" : "TailLegRight", "Tx(60).Ty(" + y + ")",
               Box(id, "Leg", "50", "40", "640", "grey"));
    f += Place(id, side[0] == 'L' ? "HeadLegLeft" : "HeadLegRight", "Tx(ConveyorLength-60).Ty(" + y + ")",
               Box(id, "Leg", "50", "40", "640", "grey"));
  }
  f += Place(id, "StartPlace", std::string("Tz(") + kBeltTop + ")", Frame(id, "Start"));
  f += Place(id, "EndPlace", std::string("Tx(ConveyorLength).Tz(") + kBeltTop + ")", Frame(id, "End"));
  f += Place(id, "SensorPlacePlace", std::string("Tx(ConveyorLength/2).Tz(") + kBeltTop + ")", Frame(id, "SensorPlace"));

  std::string b;
  b += "Functionality \"rMovementPath\"\n{\nId 1\nName \"Belt\"\nFlags 8194\nContainerFlags 1\nCapacity 999999\n"
       "CapacityBlocks { }\nSpeed 300\n"
       "Connection \"Input\"\n{\nId 0\nType 1\nName \"Input\"\n}\n"
       "Connection \"Output\"\n{\nId 1\nType 2\nName \"Output\"\n}\n"
       "Path\n{\nFrames\n{\nFrame { Name \"Start\" }\nFrame { Name \"End\" }\n}\n}\nRetainOffset 0\n}\n";
  b += Interface(2, "In", FlowSection("In", "Start", 1, 0));
  b += Interface(3, "Out", FlowSection("Out", "End", 1, 1));
  b += Interface(4, "SensorMount",
                 "Section\n{\nName \"Sensor\"\nFrame \"SensorPlace\"\nFields\n{\n" +
                     HierarchyField(true, "Conveyor", "SensorPlace") + "}\n}\n");
  b += Statistics(5);
  return Component("Conveyor", f, b, DoubleParameter("ConveyorLength", 2000));
}

std::string PartText() {
  Ids id;
  return Component("Part", Box(id, "Shape", "200", "150", "100", "red"), "");
}

std::string FeederText() {
  Ids id;
  std::string f;
  f += Place(id, "BodyPlace", "Tx(-250)", Box(id, "Body", "500", "500", kBeltTop, "yellow"));
  f += Place(id, "HopperPlace", std::string("Tx(-250).Tz(") + kBeltTop + ").Rz(45)",
             Cone(id, "Hopper", "200", "330", "260", "yellow"));
  f += Place(id, "ExitPlace", std::string("Tz(") + kBeltTop + ")", Frame(id, "Exit"));
  std::string b;
  b += "Functionality \"rResourceCreator\"\n{\nId 1\nName \"Source\"\nFlags 2\n"
       "Connection \"Output\"\n{\nId 0\nType 3\nName \"Output\"\n}\n"
       "Template \"Part.rsc\"\nInterval 4\nLimit 100000\n}\n";
  b += Interface(2, "Out", FlowSection("Out", "Exit", 1, 0));
  b += Statistics(3);
  return Component("Feeder", f, b);
}

std::string SinkText() {
  Ids id;
  std::string f;
  f += Place(id, "ChutePlace", "Tx(-200).Tz(560).Ry(30)", Box(id, "Chute", "330", "360", "12", "grey"));
  f += Place(id, "FloorPlace", "Tx(150)", Box(id, "BinFloor", "500", "500", "20", "green"));
  f += Place(id, "BackPlace", "Tx(390)", Box(id, "WallBack", "20", "500", "450", "green"));
  f += Place(id, "FrontPlace", "Tx(-90)", Box(id, "WallFront", "20", "500", "450", "green"));
  f += Place(id, "LeftPlace", "Tx(150).Ty(240)", Box(id, "WallLeft", "500", "20", "450", "green"));
  f += Place(id, "RightPlace", "Tx(150).Ty(-240)", Box(id, "WallRight", "500", "20", "450", "green"));
  f += Place(id, "EntryPlace", std::string("Tx(-350).Tz(") + kBeltTop + ")", Frame(id, "Entry"));
  std::string b;
  b += "Functionality \"rSimContainer\"\n{\nId 1\nName \"Sink\"\nFlags 2\nContainerFlags 1\nCapacity 999999\n"
       "CapacityBlocks { }\n"
       "Connection \"Input\"\n{\nId 0\nType 1\nName \"Input\"\n}\n"
       "Connection \"Output\"\n{\nId 1\nType 2\nName \"Output\"\n}\n}\n";
  b += Interface(2, "In", FlowSection("In", "Entry", 1, 0));
  b += Statistics(3);
  return Component("Sink", f, b);
}

std::string SensorText() {
  Ids id;
  std::string f;
  f += Place(id, "PostPlace", "Ty(-260).Tz(-60)", Box(id, "Post", "40", "40", "400", "grey"));
  f += Place(id, "ArmPlace", "Ty(-130).Tz(340)", Box(id, "Arm", "40", "300", "30", "grey"));
  f += Place(id, "HeadPlace", "Tz(300)", Box(id, "Head", "60", "60", "40", "blue"));
  f += Frame(id, "Base");
  // The ray looks down along its frame's +Z at the belt below the head.
  f += Place(id, "EyePlace", "Tz(300).Rx(180)", Frame(id, "Eye"));
  std::string b;
  b += "Functionality \"rSimResourcePtrSignal\"\n{\nId 1\nName \"Seen\"\n}\n";
  b += "Functionality \"rSimBoolSignal\"\n{\nId 2\nName \"Hit\"\n}\n";
  // The ray ends on the belt's top, 300 below the eye, and sees parts only:
  // a robot reaching into it, or the belt itself, is never taken for a part.
  b += "Functionality \"rRayCastSensor\"\n{\nId 3\nName \"RaySensor\"\nFlags 2\nFrame \"Eye\"\n"
       "ResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\nTransformUpdate 1\nShowRay 1\nSampling 1\n"
       "SampleFrequency 0.05\nMaxRange 300\nRangeThreshold 300\nPartsOnly 1\nRayMaterial \"red\"\n}\n";
  b += Interface(4, "Mount",
                 "Section\n{\nName \"Sensor\"\nFrame \"Base\"\nFields\n{\n" + HierarchyField(false, "Sensor", "Base") +
                     "}\n}\n");
  // "Hit" reaches a robot's input through this interface, connected with
  // the connect-abstract-interfaces tool.
  b += AbstractSignalInterface(5, "HitOut", 2);
  return Component("Sensor", f, b);
}

std::string TableText() {
  Ids id;
  std::string f;
  // 1000 by 600, its top 760 high: with its middle 500 from the robot, as
  // far as the belt's centre line on the other side, the robot reaches over
  // its top as over the belt, and its near edge keeps clear of the robot's
  // foot.
  f += Place(id, "TopPlace", "Tz(720)", Box(id, "Top", "1000", "600", "40", "white"));
  int n = 0;
  for (const char* at : {"Tx(450).Ty(250)", "Tx(450).Ty(-250)", "Tx(-450).Ty(250)", "Tx(-450).Ty(-250)"}) {
    const std::string name = "Leg" + std::to_string(++n);
    f += Place(id, (name + "Place").c_str(), at, Box(id, name.c_str(), "60", "60", "720", "grey"));
  }
  return Component("Table", f, "");
}

// Grasp asks the grabber to take what lies between the jaws (output 0
// true) and waits for its done signal (input 0); Release lets the held part
// go where it is (output 0 false) and waits the same way.
const char* const kGripperProgram = R"(<?xml version="1.0"?>
<wxf2_Program version="2.4">
<wxf2_ProgramName>Jaws</wxf2_ProgramName>
<wxf2_MainRoutine>
<wxf2_RoutineBody>
</wxf2_RoutineBody>
</wxf2_MainRoutine>
<wxf2_SubRoutine>
<wxf2_SubRoutineName>Grasp%GRIPPER_GRASP</wxf2_SubRoutineName>
<wxf2_RoutineBody>
<wxf2_SetBinaryOutputStatement>
<wxf2_BinaryOutputNumber>0</wxf2_BinaryOutputNumber>
<wxf2_BinaryOutputValue>1</wxf2_BinaryOutputValue>
</wxf2_SetBinaryOutputStatement>
<wxf2_WaitForBinaryInputStatement>
<wxf2_BinaryInputNumber>0</wxf2_BinaryInputNumber>
<wxf2_BinaryTriggerType>1</wxf2_BinaryTriggerType>
</wxf2_WaitForBinaryInputStatement>
</wxf2_RoutineBody>
</wxf2_SubRoutine>
<wxf2_SubRoutine>
<wxf2_SubRoutineName>Release%GRIPPER_RELEASE</wxf2_SubRoutineName>
<wxf2_RoutineBody>
<wxf2_SetBinaryOutputStatement>
<wxf2_BinaryOutputNumber>0</wxf2_BinaryOutputNumber>
<wxf2_BinaryOutputValue>0</wxf2_BinaryOutputValue>
</wxf2_SetBinaryOutputStatement>
<wxf2_WaitForBinaryInputStatement>
<wxf2_BinaryInputNumber>0</wxf2_BinaryInputNumber>
<wxf2_BinaryTriggerType>1</wxf2_BinaryTriggerType>
</wxf2_WaitForBinaryInputStatement>
</wxf2_RoutineBody>
</wxf2_SubRoutine>
</wxf2_Program>
)";

// The robot's program starts empty: the user teaches it.
const char* const kRobotProgram = R"(<?xml version="1.0"?>
<wxf2_Program version="2.4">
<wxf2_ProgramName>Robot</wxf2_ProgramName>
<wxf2_MainRoutine>
<wxf2_RoutineBody>
</wxf2_RoutineBody>
</wxf2_MainRoutine>
</wxf2_Program>
)";

std::string GripperText() {
  Ids id;
  std::string f;
  f += Frame(id, "MountFace");
  f += Cylinder(id, "Adapter", "42", "20", "dark grey");
  // The fingers stand 166 apart: the starter's part (150 wide) fits between.
  f += Place(id, "BodyPlace", "Tz(20)", Box(id, "Body", "80", "210", "50", "yellow"));
  f += Place(id, "FingerLeftPlace", "Ty(90).Tz(70)", Box(id, "FingerLeft", "30", "14", "70", "grey"));
  f += Place(id, "FingerRightPlace", "Ty(-90).Tz(70)", Box(id, "FingerRight", "30", "14", "70", "grey"));
  // The tool point lies where the robot's tool frame is, 100 beyond the
  // flange: between the fingers, 40 short of their tips.
  f += Place(id, "TcpPlace", "Tz(100)", Frame(id, "TCP"));
  // The jaw sensor looks from the body's face along the fingers to their
  // tips (70): only a part between the jaws is within its reach.
  f += Place(id, "JawEyePlace", "Tz(72)", Frame(id, "JawEye"));
  std::string b;
  b += "Functionality \"rWexExecutor\"\n{\nId 1\nName \"Program\"\nFlags 2\nProgram \"GripperProgram.xml\"\n"
       "Looping 0\nActionMode 1\nSignalMapBoolIn \"GripperIn\"\nSignalMapBoolOut \"GripperOut\"\n}\n";
  // The grabber: output 0 asks for a grab (true) or a release (false); the
  // grab switches the jaw sensor on for one look, and the part it sees is
  // taken into the jaws (nothing when it sees none, which the sensor answers
  // so that the grab completes, or when the jaws are full); a release hands the held part to the world where it is. Each
  // completes with a pulse of "GraspDone" on input 0.
  b += "Functionality \"rSimContainer\"\n{\nId 3\nName \"Jaws\"\nFlags 2\nContainerFlags 1\nCapacity 1\n"
       "CapacityBlocks { }\n}\n";
  b += "Functionality \"rSimBoolSignal\"\n{\nId 4\nName \"GraspRequest\"\nConnections\n{\n\"Grabber\"\n}\n}\n";
  b += "Functionality \"rSimResourcePtrSignal\"\n{\nId 5\nName \"BetweenJaws\"\nConnections\n{\n\"Grabber\"\n}\n}\n";
  // The inputs name the executor, which hears them through its input map.
  b += "Functionality \"rSimBoolSignal\"\n{\nId 6\nName \"GraspDone\"\nConnections\n{\n\"Program\"\n}\n}\n";
  b += "Functionality \"rSimBoolSignal\"\n{\nId 7\nName \"Look\"\nConnections\n{\n\"JawSensor\"\n}\n}\n";
  b += "Functionality \"rRayCastSensor\"\n{\nId 8\nName \"JawSensor\"\nFlags 0\nFrame \"JawEye\"\n"
       "ResourceSignal \"BetweenJaws\"\nTransformUpdate 1\nShowRay 0\nSampling 0\nMaxRange 70\nRangeThreshold 70\nPartsOnly 1\nAnswerMiss 1\n}\n";
  b += "Functionality \"rSimGrabber\"\n{\nId 9\nName \"Grabber\"\nFlags 2\nContainerFunctionality \"Jaws\"\n"
       "GrabReleaseSignalIn \"GraspRequest\"\nComponentSignalIn \"BetweenJaws\"\nDoneSignal \"GraspDone\"\n"
       "GrabTriggerSignal \"Look\"\nGrabMode TRIGGER\nReleaseMode WORLD\n}\n";
  b += BoolSignalMap(10, "GripperOut", 1, {{0, 4}}, "Program");
  b += BoolSignalMap(11, "GripperIn", 1, {{0, 6}}, "Program");
  b += Interface(2, "ToRobot",
                 "Section\n{\nName \"Tool\"\nFrame \"MountFace\"\nFields\n{\n" +
                     HierarchyField(false, "Gripper", "MountFace") +
                     "rSimWexField\n{\nName \"Program\"\nWex 1\nPublish 1\nSubscribe 0\n}\n}\n}\n");
  return Component("Gripper", f, b);
}

// The robot's arm is the sample six-axis arm on a taller column; the shipped robot adds a
// frame on the flange face, its program, the tool interface, statistics and
// the jog descriptions of its links.
// Plug-and-play places a section's frame relative to its component, so the
// tool section's frame ("ToolPoint") lies in the robot's own class where
// the flange face is at the home pose (toolPoint, a transform text); the
// mount itself hangs the tool on the flange link at "FlangeFace".
// The sample arm's shoulder stands 400 above the floor: with the tool
// pointing down it reaches no higher than the belt's top, so the shipped
// robot stands on a column 300 taller, which puts its shoulder level with
// the belt and a part on the belt or the table within a pick from above.
// The solver's first link length and the base link's offset grow with it.
bool RaiseShoulder(std::string& text, std::string& why) {
  const std::pair<const char*, const char*> edits[] = {
      {"Name \"Column\"\nId 3\nRadius \"140\"\nHeight \"260\"\n", "Name \"Column\"\nId 3\nRadius \"140\"\nHeight \"560\"\n"},
      {"\nLinkLength1 400\n", "\nLinkLength1 700\n"},
      {"\nOffset \"Tz(400)\"\nJointTransform \"Rz(-J1)\"\n", "\nOffset \"Tz(700)\"\nJointTransform \"Rz(-J1)\"\n"},
  };
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) {
      why = std::string("the arm's base is not the sample's: ") + from;
      return false;
    }
    text.replace(at, std::string(from).size(), to);
  }
  return true;
}

// The sample arm turns its joints at 100 degrees a second: from the table to
// the belt on its other side (half a turn) it would take 2 s each way, and a
// pick and place would outlast the 4 s between two of the feeder's parts.
// The shipped robot turns them twice as fast and speeds up and slows down
// at 1000 degrees a second squared.
bool SpeedUp(std::string& text, std::string& why) {
  const std::string from = "\nMaxSpeed 100\nMaxAcceleration 500\nMaxDeceleration 500\n";
  const std::string to = "\nMaxSpeed 200\nMaxAcceleration 1000\nMaxDeceleration 1000\n";
  int joints = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
    ++joints;
  }
  if (joints == 6) return true;
  why = "the arm's joints are not the sample's: " + std::to_string(joints) + " of 6 have its speeds";
  return false;
}

bool RobotText(const std::string& arm, const std::string& toolPoint, std::string& text, std::string& why) {
  text = arm;
  if (!RaiseShoulder(text, why) || !SpeedUp(text, why)) return false;
  const std::string flange = "Name \"Flange\"\nId 7\nNodeClass\n{\nId 7\n";
  const size_t at = text.find(flange);
  const size_t location = text.find("\nLocation ");
  if (at == std::string::npos || location == std::string::npos || location > at) {
    why = "the arm has no flange link or no location";
    return false;
  }
  text.insert(at + flange.size(), "Feature \"rFrameFeature\"\n{\nName \"FlangeFace\"\nId 3\nFrame \"FlangeFace\"\n}\n");
  const std::string root = "NodeClass\n{\nId 1\n";
  const size_t own = text.find(root);
  if (own == std::string::npos || own > at) {
    why = "the arm has no class of its own";
    return false;
  }
  Ids id;
  id.next = 100;
  text.insert(own + root.size(), Place(id, "ToolPointPlace", toolPoint, Frame(id, "ToolPoint")));
  std::string b;
  b += "Functionality \"rWexExecutor\"\n{\nId 3\nName \"Program\"\nFlags 2\nProgram \"RobotProgram.xml\"\n"
       "Controller \"Controller\"\nLooping 1\nActionMode 0\nSignalMapBoolIn \"Inputs\"\n"
       "SignalMapBoolOut \"Outputs\"\n}\n";
  // Inputs and outputs 0 to 15; input 1 is wired to "SensorIn", an
  // interface that a sensor's "HitOut" connects to.
  b += "Functionality \"rSimBoolSignal\"\n{\nId 6\nName \"Input1\"\nConnections\n{\n\"Program\"\n}\n}\n";
  b += BoolSignalMap(7, "Inputs", 16, {{1, 6}}, "Program");
  b += BoolSignalMap(8, "Outputs", 16, {}, "Program");
  b += AbstractSignalInterface(9, "SensorIn", 6);
  b += Interface(4, "ToolFlange",
                 "Section\n{\nName \"Tool\"\nFrame \"ToolPoint\"\nFields\n{\n" +
                     HierarchyField(true, "Flange", "FlangeFace") +
                     "rSimWexField\n{\nName \"Program\"\nWex 3\nPublish 0\nSubscribe 1\n}\n}\n}\n");
  b += Statistics(5);
  text.insert(text.find("\nLocation ") + 1, b);
  // Each link turns its joint when dragged in the view; the drag's axis and
  // sign follow the link's joint transform, so the joint turns the way the
  // pointer pulls the link.
  struct Jog {
    const char* transform;
    const char* dof;
    int scale;
  };
  const Jog jogs[6] = {{"Rz(-J1)", "RZ", -1}, {"Ry(J2)", "RY", 1}, {"Ry(J3)", "RY", 1},
                       {"Rx(-J4)", "RX", -1}, {"Ry(J5)", "RY", 1}, {"Rx(-J6).Ry(90)", "RZ", -1}};
  for (int j = 0; j < 6; ++j) {
    const std::string line = std::string("JointTransform \"") + jogs[j].transform + "\"\n";
    const size_t joint = text.find(line);
    if (joint == std::string::npos) {
      why = std::string("the arm has no joint transform ") + jogs[j].transform;
      return false;
    }
    const std::string n = std::to_string(j + 1);
    std::string jog = "Functionality \"rJogInfo\"\n{\nId " + std::to_string(20 + j) + "\nName \"JogJ" + n +
                      "\"\nDof \"" + jogs[j].dof + "\"\n";
    if (jogs[j].scale != 1) jog += "Scale " + std::to_string(jogs[j].scale) + "\n";
    jog += "VariableName \"J" + n + "\"\nMessage \"Drag to turn joint " + n + "\"\n}\n";
    text.insert(joint + line.size(), jog);
  }
  return true;
}

// --- icons ------------------------------------------------------------------------------

struct Rgb {
  unsigned char r, g, b;
};

// A 128 x 128 picture on the snapshot icons' grey; the catalogue takes the
// top-left pixel's colour as transparent.
class Canvas {
public:
  static constexpr int kSize = 128;
  Canvas() : bitmap_(kSize, kSize, 3) { Rect(0, 0, kSize, kSize, {192, 192, 192}); }

  void Rect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(kSize, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(kSize, x1); ++x) Put(x, y, c);
  }
  void Disc(int cx, int cy, int r, Rgb c) {
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && x >= 0 && y >= 0 && x < kSize && y < kSize)
          Put(x, y, c);
  }
  // A thick line from (x0, y0) to (x1, y1).
  void Bar(int x0, int y0, int x1, int y1, int half, Rgb c) {
    const int steps = std::max(1, int(std::hypot(x1 - x0, y1 - y0)));
    for (int i = 0; i <= steps; ++i)
      Disc(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, half, c);
  }
  rBitmap& Bitmap() {
    bitmap_.Changed();
    return bitmap_;
  }

private:
  void Put(int x, int y, Rgb c) {
    unsigned char* p = bitmap_.GetRow(y) + 3 * x;
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
  }
  rBitmap bitmap_;
};

constexpr Rgb kOrange{245, 120, 20}, kDark{60, 60, 64}, kGrey{140, 140, 145}, kYellow{240, 200, 30},
    kRed{210, 40, 40}, kGreen{40, 150, 60}, kBlue{40, 80, 200}, kWhite{245, 245, 240};

void PaintIcon(const std::string& file, Canvas& c) {
  if (file == "Robot6") {
    c.Rect(34, 106, 94, 118, kDark);
    c.Rect(48, 88, 80, 106, kOrange);
    c.Bar(64, 88, 50, 46, 8, kOrange);
    c.Bar(50, 46, 98, 30, 7, kOrange);
    c.Disc(50, 46, 10, kDark);
    c.Disc(98, 30, 6, kDark);
  } else if (file == "Gripper") {
    c.Rect(52, 14, 76, 30, kDark);
    c.Rect(30, 30, 98, 62, kYellow);
    c.Rect(34, 62, 50, 108, kGrey);
    c.Rect(78, 62, 94, 108, kGrey);
  } else if (file == "Conveyor") {
    c.Rect(8, 50, 120, 66, kDark);
    c.Disc(12, 58, 9, kGrey);
    c.Disc(116, 58, 9, kGrey);
    c.Rect(18, 66, 26, 112, kGrey);
    c.Rect(102, 66, 110, 112, kGrey);
    c.Rect(40, 34, 64, 50, kRed);
    c.Rect(78, 34, 102, 50, kRed);
  } else if (file == "Feeder") {
    c.Rect(20, 44, 76, 112, kYellow);
    c.Bar(20, 22, 34, 44, 3, kYellow);
    c.Bar(76, 22, 62, 44, 3, kYellow);
    c.Rect(20, 18, 76, 24, kYellow);
    c.Rect(84, 64, 116, 86, kRed);
  } else if (file == "Sensor") {
    c.Rect(24, 30, 34, 112, kGrey);
    c.Rect(24, 24, 88, 34, kGrey);
    c.Rect(76, 34, 96, 48, kBlue);
    c.Bar(86, 48, 86, 96, 2, kRed);
    c.Rect(50, 96, 120, 108, kDark);
  } else if (file == "Table") {
    c.Rect(12, 44, 116, 56, kWhite);
    c.Rect(20, 56, 30, 112, kGrey);
    c.Rect(98, 56, 108, 112, kGrey);
  } else if (file == "Sink") {
    c.Rect(30, 60, 38, 112, kGreen);
    c.Rect(98, 60, 106, 112, kGreen);
    c.Rect(30, 104, 106, 112, kGreen);
    c.Bar(8, 36, 40, 58, 3, kGrey);
    c.Rect(52, 84, 76, 104, kRed);
  }
}

// --- saving -----------------------------------------------------------------------------

// A library host without a window: the world, the selections the load and
// save commands look for, and the load commands.
struct Host {
  Host() {
    KinetraInit();
    worldSelection.SetWorldRootNode(sim.GetWorld());
    application.SetSimulation(&sim);
    manager.GetSelectionPool()->Register(&worldSelection);
    manager.GetSelectionPool()->Register(&resourceSelection);
    manager.GetSelectionPool()->Register(&application);
    manager.RegisterCommand("simLoadLayout", &load);
    manager.RegisterCommand("simCheckResourceNames", &check);
    Connect(manager.GetErrorEvent(), this, &Host::OnError, &client);
  }
  ~Host() {
    manager.GetSelectionPool()->UnRegister(&application);
    manager.GetSelectionPool()->UnRegister(&resourceSelection);
    manager.GetSelectionPool()->UnRegister(&worldSelection);
  }
  void OnError(int, const rString& text) { lastError = text.Str(); }

  Kinetra sim;
  rCommandManager manager;
  rSimWorldSelection worldSelection;
  rSimResourceSelection resourceSelection;
  KinetraApplicationData application;
  rLoadLayoutCommand load;
  rCheckResourceNamesCommand check;
  rEventClient client;
  std::string lastError;
};

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out.flush());
}

// Loads the component text at source into the world and answers it.
rSimResource* LoadComponent(Host& host, const fs::path& source, std::string& why) {
  host.lastError.clear();
  std::set<rSimNode*> before;
  for (rSimNode* n = host.sim.GetWorld()->GetFirstChild(); n; n = n->GetNextSibling()) before.insert(n);
  const rUri uri = rUri::FromLocalPath(source.string().c_str());
  if (!host.manager.Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri))) {
    why = "cannot load " + source.string() + ": " + host.lastError;
    return nullptr;
  }
  rSimNode* loaded = nullptr;
  for (rSimNode* n = host.sim.GetWorld()->GetFirstChild(); n && !loaded; n = n->GetNextSibling())
    if (!before.count(n)) loaded = n;
  auto* component = dynamic_cast<rSimResource*>(loaded);
  if (!component || !component->GetResourceClass()) why = "no component in " + source.string();
  return component;
}

// Saves the component as a component file through the package save, with
// its catalogue record and its painted icon.
bool SaveComponent(rSimResource* component, const ComponentEntry& entry, const fs::path& target, std::string& why) {
  rSimResourceClass* cls = component->GetResourceClass();
  const rUri uri = rUri::FromLocalPath(target.string().c_str());
  try {
    rMessageLevel level(rLocalText("Saving component to file %1", uri.GetString().c_str()));
    rPackageSave save(uri, level);
    save.SetPreviousPackage(rUri());
    auto* data = new rComponentData(entry.nwid);
    data->SetRevision(1);
    rComponentData::Item item;
    item.name = entry.title;
    item.description = entry.description;
    item.resource = uri;
    item.resource.SetFragment("component.rsc");
    data->AddItem(item);
    cls->SetComponentData(data);
    cls->SetSourceUri(uri);
    rSaveComponentCommand::ComponentSel outside;
    const rString iconEntry("component_icon.png");
    save.Gather(
        "component.rsc", &outside, [&](rStream* s) { return rSimLayoutLoader::WriteComponent(s, component); },
        iconEntry,
        [&](rArchiveWriter& archive, rComponentData::Item& first) {
          Canvas canvas;
          PaintIcon(fs::path(entry.file).stem().string(), canvas);
          const rBitmapReader* png = rBitmapReader::FindWriter("rpngreader");
          std::string bytes;
          if (!png || !png->Encode(canvas.Bitmap(), bytes, nullptr) || !archive.Add(iconEntry, std::move(bytes)))
            throw rMessage(rLocalText("Error writing file"), level);
          first.icon = uri;
          first.icon.SetFragment(iconEntry.c_str());
        },
        *data);
    save.Commit();
  } catch (const rMessage& m) {
    why = "cannot save " + target.string() + ": " + m.GetText().Str();
    return false;
  }
  return true;
}

rSimNode* FindNode(rSimNode* under, const char* name) {
  for (rSimNode* n = under->GetFirstChild(); n; n = n->GetNextSibling()) {
    if (n->GetName() && std::string(n->GetName()) == name) return n;
    if (rSimNode* found = FindNode(n, name)) return found;
  }
  return nullptr;
}

// The flange's placement in the robot at the home pose, as a transform text.
bool FlangeAtHome(const fs::path& robot, std::string& transform, std::string& why) {
  Host host;
  rSimResource* component = LoadComponent(host, robot, why);
  rSimNode* flange = component ? FindNode(component, "Flange") : nullptr;
  if (!flange) {
    if (why.empty()) why = "the robot has no flange";
    return false;
  }
  host.sim.GetWorld()->UpdateGraph(true);
  const rMatrix m = ~component->Transform()->GetWorldMatrix() * flange->Transform()->GetWorldMatrix();
  double w = 0, p = 0, r = 0;
  m.GetWPR(&w, &p, &r);
  const rVector at = m.GetP();
  auto number = [](double v) {
    // Rounded to a thousandth, so that the text does not change with the
    // last bits of the arm's arithmetic.
    std::ostringstream s;
    s << std::round(v * 1000.0) / 1000.0;
    return s.str();
  };
  transform = "Tx(" + number(at.x) + ").Ty(" + number(at.y) + ").Tz(" + number(at.z) + ").Rz(" + number(r) + ").Ry(" +
              number(p) + ").Rx(" + number(w) + ")";
  return true;
}

}  // namespace

const std::vector<ComponentEntry>& Components() {
  static const std::vector<ComponentEntry> list = {
      {"Robot6.nwm", "starter-robot6", "Six-Axis Robot", "A six-axis robot with its controller and a program to teach"},
      {"Gripper.nwm", "starter-gripper", "Gripper", "A two-jaw gripper for the robot's flange, with grasp and release"},
      {"Conveyor.nwm", "starter-conveyor", "Conveyor", "A belt conveyor; its ConveyorLength sets the belt and the path"},
      {"Feeder.nwm", "starter-feeder", "Feeder", "Creates a part every 4 seconds onto the conveyor it feeds"},
      {"Sensor.nwm", "starter-sensor", "Sensor", "A ray sensor that mounts over a conveyor and sees parts pass"},
      {"Table.nwm", "starter-table", "Table", "A work table"},
      {"Sink.nwm", "starter-sink", "Sink", "A bin that takes the parts a conveyor delivers"},
  };
  return list;
}

bool Generate(const std::string& outText, std::vector<std::string>& errors) {
  const fs::path out = fs::absolute(outText);
  const fs::path folder = out / kFolder;
  const fs::path work = out / ".work";
  std::error_code ec;
  // The folder is made anew: saving over an earlier run's files would leave
  // their backups beside them.
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  fs::create_directories(out / fs::path(kMaterialFile).parent_path(), ec);
  fs::remove_all(work, ec);
  fs::create_directories(work, ec);
  if (ec) {
    errors.push_back("cannot make " + work.string() + ": " + ec.message());
    return false;
  }

  // The robot's arm comes from the samples.
  std::string arm;
  {
    std::ifstream in(fs::path(ZS_STARTER_SAMPLES) / "robot6.rsc", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    arm = s.str();
  }
  // A first build of the robot tells where its flange is at the home pose.
  std::string robot, why;
  if (arm.empty() || !RobotText(arm, "", robot, why)) errors.push_back("robot: " + (why.empty() ? "no arm" : why));
  if (!errors.empty()) return false;
  std::string toolPoint;
  if (!WriteText(work / "Robot6.rsc", robot) || !FlangeAtHome(work / "Robot6.rsc", toolPoint, why) ||
      !RobotText(arm, toolPoint, robot, why))
    errors.push_back("robot: " + why);

  const std::pair<const char*, std::string> files[] = {
      {"Robot6.rsc", robot},           {"RobotProgram.xml", kRobotProgram},
      {"Gripper.rsc", GripperText()},  {"GripperProgram.xml", kGripperProgram},
      {"Conveyor.rsc", ConveyorText()}, {"Feeder.rsc", FeederText()},
      {"Part.rsc", PartText()},        {"Sensor.rsc", SensorText()},
      {"Table.rsc", TableText()},      {"Sink.rsc", SinkText()},
  };
  for (const auto& [name, text] : files)
    if (!WriteText(work / name, text)) errors.push_back(std::string("cannot write ") + (work / name).string());
  if (!errors.empty()) return false;

  {
    Host host;
    for (const ComponentEntry& entry : Components()) {
      const std::string stem = fs::path(entry.file).stem().string();
      std::string reason;
      rSimResource* component = LoadComponent(host, work / (stem + ".rsc"), reason);
      if (!component || !SaveComponent(component, entry, folder / entry.file, reason)) errors.push_back(reason);
    }
  }

  // The map over the catalogue just written, as the program builds it.
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "Moxel.RootUri", rStoreString(rUri::FromLocalPath((out.string() + "/").c_str()).GetString()),
                         0);
  rEnvironment::StoreList maps;
  maps.Add(rStoreString(rUri::FromLocalPath((out / kMapFile).string().c_str()).GetString()));
  rEnvironment::SetValue(env, "Moxel.ComponentMap", maps, 0);
  GenerateMoxelMap();
  for (const char* key : {"Moxel.RootUri", "Moxel.ComponentMap", "Moxel.LocalMap", "Application.NoRebuildMoxel"})
    env->SetEntry(key, nullptr, 0);
  if (!fs::is_regular_file(out / kMapFile)) errors.push_back("no catalogue map written");

  rString materialError;
  if (!WriteSystemMaterials(rUri::FromLocalPath((out / kMaterialFile).string().c_str()), &materialError))
    errors.push_back("cannot write the system materials: " + materialError.Str());

  fs::remove_all(work, ec);
  return errors.empty();
}

}  // namespace starter
