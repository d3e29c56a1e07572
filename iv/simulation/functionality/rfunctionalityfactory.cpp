#include "simulation/functionality/rfunctionalityfactory.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/rexception.h"
#include "foundation/rmodule.h"
#include "foundation/rstream.h"
#include "foundation/rtokenizer.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "simulation/resource/rcreatortable.h"
#include "scene/rmessage.h"
#include "service/rcomponentdata.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalitymodule.h"
#include "simulation/resource/rsimplugintrust.h"
#include "simulation/resource/rsimtokens.h"
#include "simulation/kinetrainit.h"

namespace {

// The system's own behaviour classes, grouped by the area that builds them.
constexpr const char kBuiltInNames[] =
    // material flow
    "rAccuMovementPath:rMovementPath:rResourceCreator:rResourceSensor:rSimContainer:rVariableChanger:"
    "rBiDirectionalPath:rSimPatternContainer:rContainerFiller:rResourceFeeder:rBucketMoverPath:"
    "rSimFrameContainer:rSimFlowProxy:rSimCapacityBlock:"
    // typed signals and buffer signals
    "rSimBoolSignal:rSimDoubleSignal:rSimStringSignal:rSimFramePtrSignal:rSimResourcePtrSignal:"
    "rSimMatrixSignal:rSimFunctionalityPtrSignal:rSimIntSignal:"
    "rSimBufferBoolSignal:rSimBufferDoubleSignal:rSimBufferStringSignal:rSimBufferFramePtrSignal:"
    "rSimBufferResourcePtrSignal:rSimBufferIntSignal:"
    // signal maps
    "rSimBoolSignalMap:rSimDoubleSignalMap:rSimStringSignalMap:"
    // variable creators
    "rSimIntVariableCreator:rSimBoolVariableCreator:rSimDoubleVariableCreator:rSimStringVariableCreator:"
    // keyframer, particles, signal adapter, toggler
    "rVariableKeyframer:rParticleSystem:rSignalAdapter:rFunctionalityToggler:"
    // logic adapter, tracks, manipulators, sensors, grabbers
    "rSimLogicAdapter:rSimPositionTrack:rSimVisibilityTrack:rJointManipulator:rTrackFunctionality:"
    "rRayCastSensor:rToolContainer:rSimGrabber:rSimVolumeSensor:rProcessPoint:rSimCollisionSensor:"
    // rules, routing and process values
    "rSimRouting:rSimProcessValue:rSimStatistics:rSimIntProcessValue:rSimBoolProcessValue:"
    "rSimStringProcessValue:rSimDoubleProcessValue:"
    // controllers and kinematics
    "rSimRobotController:rSimController:rJogInfo:rKinCartesian:rKinScara:rKinArticulated:rKinDelta:"
    "rKinParallellogram:rKinTricept:rMechanism:rSimKinController:"
    // interfaces
    "rSimInterface:rSimDynamicInterface:dIzuzContainer:"
    // robot language
    "rWexExecutor:rWexPublisher:"
    // document links and notes
    "rDocumentLinks:rNote";

// Types whose code lives in a logic library: the library location follows
// the type in the block.
constexpr const char kLogicTypes[] = "rSimLogic:rKinematics:rKinematicsInterface:rSimLogicAdapter";
// The version a logic library would have to be found for.
constexpr const char kSystemVersion[] = "2.4";
enum LogicType { NotLogic = 0, Logic = 1, Kinematics = 2, KinematicsInterface = 3, LogicAdapter = 4 };

// Registration runs while the library starts, before the static objects of
// other units may be built, so the table is built on first use.
rTCreatorTable<rFunctionalityFactory::Creator>& GetTable() {
  static rTCreatorTable<rFunctionalityFactory::Creator> table;
  return table;
}

rFunctionality* LoadHook(rStream* s, rSimNode* node) { return rFunctionalityLoader::Load(s, node); }

}  // namespace

// Node blocks hand their "Functionality" blocks to this loader (called by
// KinetraInit).
void rInstallFunctionalityLoader() { rSimTokens::SetFunctionalityLoader(&LoadHook); }

rFunctionalityFactory rFunctionalityLoader::m_function_factory;
rString rFunctionalityLoader::m_status;

const char* rFunctionalityFactory::BuiltInNames() { return kBuiltInNames; }

bool rFunctionalityFactory::IsBuiltInName(const rString& type) {
  return !type.IsEmpty() && type.KeyIndex(kBuiltInNames) > 0;
}

bool rFunctionalityFactory::RegisterType(const char* name, Creator creator) {
  if (!name || !creator || !IsBuiltInName(rString(name))) return false;
  return GetTable().Add(name, creator);
}

rFunctionalityFactory::Creator rFunctionalityFactory::FindType(const rString& type) {
  return GetTable().Find(type);
}

rFunctionality* rFunctionalityFactory::NewInstance(const rString& type) {
  if (Creator create = FindType(type)) return create();
  if (rFunctionality* f = CreateFromModule(type.c_str())) return f;
  return dll_.NewInstance(type);
}

rFunctionality* rFunctionalityFactory::CreateFromModule(const char* type) {
  rModuleList* list = rModuleList::GetGlobal();
  list->WaitForPlugins();
  rString name(type);
  rModule* module = list->FindModule(rFunctionalityModule::ModuleType, &TestFuncModule, &name);
  auto* fm = dynamic_cast<rFunctionalityModule*>(module);
  if (!fm) return nullptr;
  try {
    return fm->CreateFunctionality();
  } catch (const rException&) {
    // A module whose library lacks the creation entry makes nothing; the
    // factory goes on to its next source.
    return nullptr;
  }
}

bool rFunctionalityFactory::TestFuncModule(rModule* module, void* argument) {
  auto* fm = dynamic_cast<rFunctionalityModule*>(module);
  const auto* name = static_cast<const rString*>(argument);
  return fm && name && fm->GetFunctionalityName() == *name;
}

rFunctionality* rFunctionalityLoader::Load(rStream* stream, rSimNode* node) {
  rString type;
  type.Read(*stream);
  int logic = type.KeyIndex(kLogicTypes);
  rString location;
  if (logic != NotLogic) {
    location.Read(*stream);
    rUri uri(stream->GetUri(), location.c_str());
    if (!rComponentData::MapUri(uri)) {
      // A logic library is only ever taken from the trusted plug-in
      // folders; one that is refused or missing fails the load, with the
      // reason beneath.
      rMessage failure(rString(rxlt("Error loading logic DLL")) + ": " + location, rSimPlugins::RefusedLocation(uri));
      failure.SetDetail(rString(rxlt("Unable to find current version")) + ": " + kSystemVersion);
      throw failure;
    }
    location = uri.GetString();
  }
  if (type == "rSimController") type = rString("rSimKinController");

  bool byLocation = logic == Logic || logic == Kinematics || logic == KinematicsInterface;
  const rString& name = byLocation ? location : type;
  std::unique_ptr<rFunctionality> f(m_function_factory.NewInstance(name));
  if (f) {
    f->SetNode(node, false);
    f->Read(stream);
    if (logic != NotLogic) {
      rUri stored = rComponentData::UnmapUri(rUri(location));
      rString storedText = stored.GetString();
      // The library's bare file name: the location relative to its folder.
      rString saveName = stored - rUri(stored, ".");
      if (auto* user = dynamic_cast<rLogicLibraryUser*>(f.get())) user->SetLibraryLocation(storedText, saveName);
    }
    return f.release();
  }

  const rTDllFactory<rFunctionality>& dll = m_function_factory.GetDllFactory();
  if (dll.GetStatus() == rTDllFactory<rFunctionality>::LoadError && rSimPlugins::IsLibraryLocation(name))
    rSimPlugins::ReportRefused(stream, name);
  rString unknown = rString(rxlt("Unknown functionality type")) + ": " + type;
  // A library that makes something else than behaviours says so beneath.
  if (dll.GetStatus() == rTDllFactory<rFunctionality>::KindError)
    rSimTokens::MessagesOf(stream)->AddMessage(rMessage(unknown, dll.GetMessage(), 0));
  else
    rSimTokens::MessagesOf(stream)->AddMessage(unknown);
  rSimTokens::SkipSection(stream);
  return nullptr;
}
