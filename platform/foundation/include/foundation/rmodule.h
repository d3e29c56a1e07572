#pragma once
// Modules and plug-ins. A module package is one plug-in library; a module is
// one service a package offers (a layout reader, a behaviour class, ...),
// made by the creator registered for its module type in rModule::TypeMap.
// The module list finds the packages in the trusted plug-in folders on a
// background job and keeps their modules in list order.
//
// Objects made by a module's code hold a reference to the module
// (rModuleObject), and through it to the package, so the library stays
// loaded while they live.
#include <atomic>
#include <vector>

#include "foundation/rexception.h"
#include "foundation/rmutex.h"
#include "foundation/rstring.h"
#include "foundation/rxmltree.h"
#include "rt/rtqtable.h"

class rDll;
class rJob;
class rModule;
class rModuleObject;

// One plug-in library file: loaded on first use, through the trust checks
// of rDllLoader, and kept loaded while something references it.
class rModPackage {
public:
  // path: the library file (a real path inside a trusted folder).
  explicit rModPackage(const rString& path);
  ~rModPackage();
  rModPackage(const rModPackage&) = delete;
  rModPackage& operator=(const rModPackage&) = delete;

  // The file name, e.g. "libreader.so".
  const rString& GetName() const { return name_; }
  // The library's version text ("_NWMGetVersion"), once it has been loaded.
  rString GetVersion() const;
  const rString& GetPath() const { return path_; }
  int GetRefCount() const { return refs_.load(); }
  bool IsLoaded() const;

  // Loads the library when needed; false when it does not load.
  bool Load();
  // The address of an export (loading the library first), or null.
  void* GetSymbol(const char* name);

  void AddRef();
  // At no references the library is let go (unless frozen); the loader
  // closes it on its next Flush.
  void Release();
  // Lets the library go when nothing references it and it is not frozen.
  void Unload();
  // Keeps the library loaded for the life of the process once loaded.
  void Freeze();

private:
  mutable rMutex mutex_;
  rString path_;
  rString name_;
  rString version_;
  rDll* dll_ = nullptr;
  std::atomic<int> refs_{0};
  bool frozen_ = false;
};

class rModule {
public:
  static constexpr int TypeCount = 14;
  // Makes a module of one type: from an XML description (fromElement true,
  // argument an const rXMLTree::Element*) or from a package entry (argument
  // points at the module's int index inside the package).
  using Creator = rModule* (*)(rModPackage* package, bool fromElement, const void* argument);
  // The creator of each module type; null for types nobody registered.
  // Types 9 (layout readers) and 13 (behaviours) are used.
  static Creator TypeMap[TypeCount];
  // The readable name of a module type: "Layout Reader" (9), "Behaviour"
  // (13), "Type <n>" for the others; empty outside 0 .. TypeCount - 1.
  static rString TypeName(int type);
  // A type is enabled while a creator is registered for it in TypeMap.
  static bool IsTypeEnabled(int type);

  // The index-th module of a package; subclasses then read the library
  // (ReadFromModule).
  rModule(rModPackage* package, int index);
  // A module from its description; the library is not touched.
  rModule(rModPackage* package, const rXMLTree::Element* element);
  // A module made in code, without a package.
  rModule(const char* name, const char* version, const char* description, int type);
  virtual ~rModule();
  rModule(const rModule&) = delete;
  rModule& operator=(const rModule&) = delete;

  // The description element "MODULE" with the attributes TYPE, NAME,
  // VERSION, DESCRIPTION and LIBRARY; the caller owns it. Subclasses append
  // their children.
  virtual rXMLTree::Element* Serialize() const;
  virtual int GetType() const { return type_; }
  // Loads the package's library; true for a module without a package.
  virtual bool LoadModule();
  // Reads name, description and version from the library entries
  // "_NWMGetName", "_NWMGetDescription", "_NWMGetVersion"; every one of the
  // four "_NWM" entries must exist, or ThrowUp names the missing one.
  virtual void ReadFromModule();

  // The exported name of an entry: entries are extern "C" and undecorated,
  // so the name is the base name itself.
  static rString ModFuncName(const char* base);
  // Throws rException "Missing module entry: <entry>".
  [[noreturn]] static void ThrowUp(const char* entry);

  // Binds an object made by this module's code; the module (and its
  // library) stays in use until the object lets go (Unref).
  void RegisterObject(rModuleObject* object);
  void Unref();
  int GetRefCount() const { return refs_.load(); }

  const rString& GetName() const { return name_; }
  const rString& GetVersion() const { return version_; }
  const rString& GetDescription() const { return description_; }
  rModPackage* GetPackage() const { return package_; }
  int GetIndex() const { return index_; }

protected:
  // The address of the entry ModFuncName(base) in the package; ThrowUp when
  // it is missing (or the module has no package).
  void* GetEntry(const char* base);

  rModPackage* package_ = nullptr;
  int index_ = 0;
  int type_ = -1;
  rString name_;
  rString version_;
  rString description_;

private:
  std::atomic<int> refs_{0};
};

// An object that belongs to a loaded module and keeps it in use. A copy
// belongs to the same module (its code lives in the same library).
class rModuleObject {
public:
  rModuleObject() = default;
  rModuleObject(const rModuleObject& o);
  rModuleObject& operator=(const rModuleObject&) { return *this; }
  virtual ~rModuleObject();

  rModule* GetModule() const { return module_; }

private:
  friend class rModule;
  rModule* module_ = nullptr;
};

// The process's modules, by type and in list order.
class rModuleList {
public:
  using Predicate = bool (*)(rModule* module, void* argument);

  rModuleList();
  ~rModuleList();
  rModuleList(const rModuleList&) = delete;
  rModuleList& operator=(const rModuleList&) = delete;

  // The list of the process; never destroyed.
  static rModuleList* GetGlobal();

  // The "PlugIn.Path" folders (paths or file URIs) that plug-ins are found
  // and loaded from; $XDG_DATA_HOME/Modulons/<version>/Plugins is always
  // trusted too. The setting is process-wide: it is the loader's trust list.
  void SetPluginFolders(const std::vector<rString>& folders);

  // Takes a module made in code (or by a creator) into the list.
  void AddModule(rModule* module);
  // The first module of the type, in list order, for which pred holds (any
  // module of the type when pred is null); null when none.
  rModule* FindModule(int type, Predicate pred, void* argument) const;
  rTQTable<rModule*> GetModules(int type) const;
  rTQTable<rModPackage*> GetPackages() const;
  // Deletes every module of the type.
  void UnregisterModuleType(int type);
  // Takes every module of the type out of the list, in list order, without
  // deleting it: the caller owns them (and may add them back). A module that
  // a singleton hands out must outlive the singleton's callers, so whoever
  // sets a type's modules aside for a while takes them rather than deleting.
  std::vector<rModule*> TakeModuleType(int type);

  // Scans the trusted folders for packages on a background job; packages
  // already known are skipped. WaitForPlugins waits for the scan; callers
  // that look at the list first wait.
  void LoadPlugins();
  void WaitForPlugins();
  // Keeps every package loaded for the life of the process.
  void FreezePlugins();
  bool IsFrozen() const { return frozen_.load(); }

  // Problems met by the scans (a module description that does not parse, a
  // package whose module could not be made), in the order met.
  rTQTable<rString> GetScanErrors() const;

private:
  class Scan;
  void ScanFolders();
  void ScanPackage(const rString& path);
  void ScanDescription(const rString& library, const rString& descriptionPath);
  void AddScanError(const rString& text);

  mutable rMutex mutex_;
  rMutex scanMutex_;
  std::vector<rModule*> modules_;
  std::vector<rModPackage*> packages_;
  rTQTable<rString> errors_;
  Scan* scan_ = nullptr;
  rJob* job_ = nullptr;
  std::atomic<bool> frozen_{false};
};
