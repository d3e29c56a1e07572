#pragma once
// Creating behaviours by type name.
//
// rFunctionalityFactory::NewInstance(type) tries, in this order:
//   1. the built-in names: one fixed list of the system's own behaviour
//      classes. Each class enters its creator in the factory's table where
//      the class is built (see rTFunctionalityRegistration below); a listed
//      name whose class is not registered (not built yet) goes on to 2.;
//   2. the behaviour modules (module type 13) of the plug-in module list;
//   3. a plug-in library named by the type, bound through its "_NWM" entry
//      points. Libraries are only ever loaded from the trusted plug-in
//      folders (rDllLoader); anything else fails with "Dll loading error".
// A type that none of them makes gives null.
//
// rFunctionalityLoader::Load reads one "Functionality" block (the keyword is
// read by the caller): the quoted type, for the logic-library types the
// quoted library location, then the block itself. A type that cannot be
// created is reported and its block skipped, so the rest of the node reads
// normally.
//
// Registering a class, in the class's own source file:
//
//   static const rTFunctionalityRegistration<rSimContainer> reg("rSimContainer");
//   // or with a creator of one's own:
//   static const rFunctionalityRegistration reg2("rSimKinController",
//       [] () -> rFunctionality* { return new rSimKinController(true); });
#include <cstdint>

#include "foundation/rstring.h"
#include "rt/rtdllfactory.h"

class rFunctionality;
class rModule;
class rSimNode;
class rStream;

class rFunctionalityFactory {
public:
  using Creator = rFunctionality* (*)();

  rFunctionalityFactory() = default;
  rFunctionalityFactory(const rFunctionalityFactory&) = delete;
  rFunctionalityFactory& operator=(const rFunctionalityFactory&) = delete;

  // A new behaviour, not attached to a node, or null.
  rFunctionality* NewInstance(const rString& type);
  // A behaviour from the first behaviour module (type 13) that declares the
  // type; null when none does or the module made nothing. Waits for the
  // background loading of the plug-ins first.
  rFunctionality* CreateFromModule(const char* type);
  // The module-list predicate: module is an rFunctionalityModule whose
  // declared type equals the text argument points at (an rString).
  static bool TestFuncModule(rModule* module, void* argument);

  // --- the table of built-in classes (process-wide) ---
  // Enters the creator of a built-in type name. False (nothing entered) for
  // a name that is not one of the built-in names, for a null creator and for
  // a name that already has a creator (the first one stays).
  static bool RegisterType(const char* name, Creator creator);
  // The creator registered for type; null when none.
  static Creator FindType(const rString& type);
  // True when type is one of the built-in names (registered or not).
  static bool IsBuiltInName(const rString& type);
  // The built-in names, ':'-separated, in list order.
  static const char* BuiltInNames();

  // The status (0 none, 1 "Dll loading error", 2 "Object instance creation
  // error") and message of the last library attempt.
  const rTDllFactory<rFunctionality>& GetDllFactory() const { return dll_; }

private:
  rTDllFactory<rFunctionality> dll_{rPluginKind::Behaviour};
};

// Registers a creator at library start-up (a static object).
class rFunctionalityRegistration {
public:
  rFunctionalityRegistration(const char* name, rFunctionalityFactory::Creator creator) {
    registered = rFunctionalityFactory::RegisterType(name, creator);
  }
  bool registered;
};

// Registers T, made with its default constructor, under name.
template <class T>
class rTFunctionalityRegistration : public rFunctionalityRegistration {
public:
  explicit rTFunctionalityRegistration(const char* name) : rFunctionalityRegistration(name, &Create) {}
  static rFunctionality* Create() { return new T; }
};

class rFunctionalityLoader {
public:
  virtual ~rFunctionalityLoader() = default;

  // Reads one behaviour block after its keyword. The caller appends a
  // non-null result to the node's behaviours; null means the block was
  // skipped. Throws rMessage for a damaged block ("File corrupted") and
  // passes on what the behaviour's own Read throws.
  static rFunctionality* Load(rStream* stream, rSimNode* node);

  static rFunctionalityFactory m_function_factory;
  static rString m_status;
};

// Behaviours whose code lives in a logic library ("rSimLogic",
// "rKinematicsInterface", "rSimLogicAdapter") take the library location the
// loader read before their block: location is the location as stored, and
// saveName the library's bare file name.
class rLogicLibraryUser {
public:
  virtual ~rLogicLibraryUser() = default;
  virtual void SetLibraryLocation(const rString& location, const rString& saveName) = 0;
};
