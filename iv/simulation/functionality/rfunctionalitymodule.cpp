/*
 * Ties a behaviour type name to the plug-in library code that creates such behaviours. The name
 * comes from a library entry, a description element or the caller, and Serialize writes it in the
 * element form that the description constructor reads. Creation looks its library entry up on each
 * call and registers a non-null result with the module.
 */
#include "simulation/functionality/rfunctionalitymodule.h"

#include "simulation/functionality/rfunctionality.h"

rFunctionalityModule::rFunctionalityModule(rModPackage* package, int index) : rModule(package, index) {
  type_ = ModuleType;
  // While the base is being constructed a virtual call cannot reach this class's override, so the
  // type name is read here.
  ReadFromModule();
}

rFunctionalityModule::rFunctionalityModule(rModPackage* package, const rXMLTree::Element* element)
    : rModule(package, element) {
  type_ = ModuleType;
  if (const rXMLTree::Element* name = element ? element->FirstSubElementWithName("FUNC_NAME") : nullptr)
    funcName_ = name->GetText();
}

rFunctionalityModule::rFunctionalityModule(const char* name, const char* version, const char* description,
                                           const char* funcName)
    : rModule(name, version, description, ModuleType), funcName_(funcName) {}

rFunctionalityModule::~rFunctionalityModule() = default;

rXMLTree::Element* rFunctionalityModule::Serialize() const {
  rXMLTree::Element* e = rModule::Serialize();
  e->AppendText("\n");
  e->AppendElement("FUNC_NAME")->SetText(funcName_);
  e->AppendText("\n");
  return e;
}

void rFunctionalityModule::ReadFromModule() {
  rModule::ReadFromModule();
  auto entry = reinterpret_cast<const char* (*)()>(GetEntry("FUGetFuncName"));
  const char* name = entry();
  // A null answer gives an empty name.
  funcName_ = rString(name ? name : "");
}

rFunctionality* rFunctionalityModule::CreateFunctionality() {
  auto entry = reinterpret_cast<rFunctionality* (*)()>(GetEntry("FUCreateFunctionality"));
  rFunctionality* f = entry();
  if (f) RegisterObject(f);
  return f;
}
