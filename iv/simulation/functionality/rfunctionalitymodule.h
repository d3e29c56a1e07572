#pragma once
// rFunctionalityModule: a behaviour module (module type 13) of the plug-in
// module list. It declares one behaviour type name, which the behaviour
// factory compares with, and creates behaviours of that type.
//
// A plug-in library offers such modules through the module discovery entries
// ("NWModuleCount", "NWModuleType" answering 13) and these entries:
//   const char* FUGetFuncName()             the behaviour type name
//   rFunctionality* FUCreateFunctionality()  a new behaviour, or null
// A module description ("<stem>.module.xml") may give the type name instead
// in a "FUNC_NAME" child of its MODULE element; the library is then loaded
// only when a behaviour is created.
#include "foundation/rmodule.h"
#include "foundation/rstring.h"

class rFunctionality;

class rFunctionalityModule : public rModule {
public:
  static constexpr int ModuleType = 13;

  // The index-th module of a package: reads the type name from the library.
  rFunctionalityModule(rModPackage* package, int index);
  // From a description: the type name is the text of "FUNC_NAME".
  rFunctionalityModule(rModPackage* package, const rXMLTree::Element* element);
  // A module made in code.
  rFunctionalityModule(const char* name, const char* version, const char* description, const char* funcName);
  ~rFunctionalityModule() override;

  rXMLTree::Element* Serialize() const override;
  int GetType() const override { return ModuleType; }
  // The base's entries, then "FUGetFuncName".
  void ReadFromModule() override;
  // A new behaviour from "FUCreateFunctionality" (bound to this module so
  // its library stays loaded while the behaviour lives), or null. Throws
  // rException "Missing module entry: ..." when the entry is missing.
  virtual rFunctionality* CreateFunctionality();

  const rString& GetFunctionalityName() const { return funcName_; }

private:
  rString funcName_;
};
