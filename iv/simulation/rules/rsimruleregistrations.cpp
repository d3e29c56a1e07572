// The rules' entries in the rule factory, in the lookup order of its
// built-in names, and the behaviours of the rules subsystem (process values
// and statistics; routing is entered with the core). KinetraInit calls
// rRegisterRuleClasses once.
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/kinetrainit.h"
#include "simulation/rules/rsimdistributionrules.h"
#include "simulation/rules/rsimprocessvalue.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rtsimroutevariabletablerule.h"
#include "simulation/rules/rtsimvaluetablerule.h"
#include "simulation/statistics/rsimstatistics.h"

namespace {

template <class T>
void Rule(const char* name) {
  // The lambda captures nothing, so it converts to the plain function pointer that Creator asks
  // for, and every call makes a new rule in its initial state. The name must be one that
  // BuiltInNames lists, because RegisterType refuses any other.
  rRuleFactory::RegisterType(name, []() -> rSimRule* { return new T; });
}

template <class T>
void Behaviour(const char* name) {
  // The static belongs to this instantiation, so there is one registration per T. It is built on
  // the first call and lives until the program ends; a later call with the same T and another name
  // would enter nothing.
  static const rTFunctionalityRegistration<T> registration(name);
}

}  // namespace

void rRegisterRuleClasses() {
  // The string has to equal what the class answers from GetTypeName, since that is the name
  // written in the block header and looked up again on reading. The int table, for example,
  // answers "rSimRouteIntVariableTableRule" from its Names entry. Renaming one side alone would
  // leave written files without a built-in creator.
  Rule<rSimRouteIntVariableTableRule>("rSimRouteIntVariableTableRule");
  Rule<rSimRouteBoolVariableTableRule>("rSimRouteBoolVariableTableRule");
  Rule<rSimRouteCharVariableTableRule>("rSimRouteCharVariableTableRule");
  Rule<rSimRouteDoubleVariableTableRule>("rSimRouteDoubleVariableTableRule");
  Rule<rSimRouteFloatVariableTableRule>("rSimRouteFloatVariableTableRule");
  Rule<rSimRouteStringVariableTableRule>("rSimRouteStringVariableTableRule");
  Rule<rSimRouteFixedRule>("rSimRouteFixedRule");
  Rule<rSimRouteCapacityRule>("rSimRouteCapacityRule");
  Rule<rSimRouteCyclicRule>("rSimRouteCyclicRule");
  Rule<rSimRoutePercentageRule>("rSimRoutePercentageRule");
  Rule<rSimIntValueIntTableRule>("rSimIntValueIntTableRule");
  Rule<rSimIntValueDoubleTableRule>("rSimIntValueDoubleTableRule");
  Rule<rSimIntValueStringTableRule>("rSimIntValueStringTableRule");
  Rule<rSimDoubleValueBoolTableRule>("rSimDoubleValueBoolTableRule");
  Rule<rSimDoubleValueIntTableRule>("rSimDoubleValueIntTableRule");
  Rule<rSimDoubleValueDoubleTableRule>("rSimDoubleValueDoubleTableRule");
  Rule<rSimDoubleValueStringTableRule>("rSimDoubleValueStringTableRule");
  Rule<rSimStringValueBoolTableRule>("rSimStringValueBoolTableRule");
  Rule<rSimStringValueIntTableRule>("rSimStringValueIntTableRule");
  Rule<rSimStringValueDoubleTableRule>("rSimStringValueDoubleTableRule");
  Rule<rSimStringValueStringTableRule>("rSimStringValueStringTableRule");
  Rule<rSimUniformValueRule>("rSimUniformValueRule");
  Rule<rSimNormalValueRule>("rSimNormalValueRule");

  // From here on the entries are behaviours, which go through rTFunctionalityRegistration instead
  // of the rule factory.
  Behaviour<rSimProcessValue>("rSimProcessValue");
  Behaviour<rSimIntProcessValue>("rSimIntProcessValue");
  Behaviour<rSimBoolProcessValue>("rSimBoolProcessValue");
  Behaviour<rSimDoubleProcessValue>("rSimDoubleProcessValue");
  Behaviour<rSimStringProcessValue>("rSimStringProcessValue");
  Behaviour<rSimStatistics>("rSimStatistics");
}
