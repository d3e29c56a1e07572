// Every node and behaviour class of the simulation core that files name by
// class, entered in the factories' tables, together with the module types
// and the native layout reader. This is the library's one list: a class
// built in the core is registered here, not by a static object of its own
// source file, which a linker may leave out when nothing else refers to it.
// KinetraInit calls rRegisterCoreClasses once.
#include "rt/rtmodtypesentry.h"
#include "simulation/animation/rvariablekeyframer.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rfunctionalitymodule.h"
#include "simulation/functionality/rsignaladapter.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rsimlogicadapter.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rsimvariablecreator.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/interactive/rinteractive.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/kinetrainit.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimnodeloader.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/rules/rsimrouting.h"
#include "simulation/wex/execution/rwexexecutor.h"

namespace {

template <class T>
void Node(const char* name) {
  static const rTSimNodeRegistration<T> registration(name);
}

template <class T>
void Behaviour(const char* name) {
  static const rTFunctionalityRegistration<T> registration(name);
}

}  // namespace

void rRegisterCoreClasses() {
  rInstallNodeLoader();
  rInstallFunctionalityLoader();
  rInstallAttributeLoader();

  Node<rSimWorld>("rSimWorld");
  Node<rSimResource>("rSimResource");
  Node<rSimGroup>("rSimGroup");
  Node<rSimLink>("rSimLink");
  Node<rSimKinLink>("rSimKinLink");
  Node<rSimPivotLink>("rSimPivotLink");

  // Material flow, interfaces, rules and the robot-program executor.
  Behaviour<rSimContainer>("rSimContainer");
  Behaviour<rSimInterface>("rSimInterface");
  Behaviour<rSimRouting>("rSimRouting");
  Behaviour<rWexExecutor>("rWexExecutor");
  // The controller link that lets a NEX controller drive a robot.
  Behaviour<rNex1Connection>("rNex1Connection");
  // Signals.
  Behaviour<rTSimSignal<bool>>("rSimBoolSignal");
  Behaviour<rTSimSignal<int>>("rSimIntSignal");
  Behaviour<rTSimSignal<double>>("rSimDoubleSignal");
  Behaviour<rTSimSignal<rString>>("rSimStringSignal");
  Behaviour<rTSimSignal<rMatrix>>("rSimMatrixSignal");
  Behaviour<rTSimSignal<rFrame*>>("rSimFramePtrSignal");
  Behaviour<rTSimSignal<rSimResource*>>("rSimResourcePtrSignal");
  Behaviour<rTSimSignal<rFunctionality*>>("rSimFunctionalityPtrSignal");
  Behaviour<rTSimBufferSignal<bool>>("rSimBufferBoolSignal");
  Behaviour<rTSimBufferSignal<int>>("rSimBufferIntSignal");
  Behaviour<rTSimBufferSignal<double>>("rSimBufferDoubleSignal");
  Behaviour<rTSimBufferSignal<rString>>("rSimBufferStringSignal");
  Behaviour<rTSimBufferSignal<rFrame*>>("rSimBufferFramePtrSignal");
  Behaviour<rTSimBufferSignal<rSimResource*>>("rSimBufferResourcePtrSignal");
  Behaviour<rTSimSignalMap<bool>>("rSimBoolSignalMap");
  Behaviour<rTSimSignalMap<double>>("rSimDoubleSignalMap");
  Behaviour<rTSimSignalMap<rString>>("rSimStringSignalMap");
  Behaviour<rSignalAdapter>("rSignalAdapter");
  // Variable creators, animation, interaction, logic and documents.
  Behaviour<rTSimVariableCreator<int>>("rSimIntVariableCreator");
  Behaviour<rTSimVariableCreator<bool>>("rSimBoolVariableCreator");
  Behaviour<rTSimVariableCreator<double>>("rSimDoubleVariableCreator");
  Behaviour<rTSimVariableCreator<rString>>("rSimStringVariableCreator");
  Behaviour<rVariableKeyframer>("rVariableKeyframer");
  Behaviour<rFunctionalityToggler>("rFunctionalityToggler");
  Behaviour<rSimLogicAdapter>("rSimLogicAdapter");
  Behaviour<rDocumentLinks>("rDocumentLinks");
  Behaviour<rNote>("rNote");

  // Module types: their creators stay entered while the library is loaded.
  static rTModTypeSentry<rFunctionalityModule> functionalityModules(rFunctionalityModule::ModuleType);
  static rTModTypeSentry<rLayoutReader> layoutReaders(rLayoutReader::ModuleType);
  // The native reader joins the module list; the readers' type sentry takes
  // it out with the other readers at unload.
  rModuleList::GetGlobal()->AddModule(new rNativeLayoutReader);
}
