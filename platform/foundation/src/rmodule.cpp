/*
 * Finds plug-in libraries and keeps the modules they offer. LoadPlugins starts a scan as a job;
 * the scan walks the trusted folders and turns each library, or the XML description beside it,
 * into modules through the creators in TypeMap, which must be filled in beforehand because a type
 * without one is skipped. A module holds a bare pointer to its package, which opens its library on
 * demand and closes it when no registered object is left, unless frozen. The list owns modules and
 * packages alike. Its getters do not wait for a running scan, so call WaitForPlugins first for a
 * full result.
 */
#include "foundation/rmodule.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/rdllloader.h"
#include "foundation/renvironment.h"
#include "foundation/rthread.h"
#include "foundation/rtexthook.h"

namespace {
// A module type number from a description; anything that is not a whole
// number of the type table (text, overflow) is -1, never another type.
int ParseModuleType(const char* text) {
  int type = -1;
  const char* end = text + std::strlen(text);
  auto r = std::from_chars(text, end, type);
  // The pointer test refuses trailing text: "13x" parses as 13 but stops before the end, so the
  // result is -1.
  if (r.ec != std::errc() || r.ptr != end || type < 0 || type >= rModule::TypeCount) return -1;
  return type;
}
}  // namespace

// ---------------------------------------------------------------- packages

rModPackage::rModPackage(const rString& path) : path_(path) {
  int slash = path.LastPos('/');
  // "plug/a.so" has its last slash at 4, so the name is "a.so"; a description's LIBRARY is
  // compared with this form.
  name_ = slash < 0 ? path : path.Substring(slash + 1);
}

rModPackage::~rModPackage() {
  if (dll_) dll_->Release();
}

rString rModPackage::GetVersion() const {
  rMutexLock lock(mutex_);
  return version_;
}

bool rModPackage::IsLoaded() const {
  rMutexLock lock(mutex_);
  return dll_ != nullptr;
}

bool rModPackage::Load() {
  rMutexLock lock(mutex_);
  if (dll_) return true;
  // The loader checks again that the file lies in a trusted folder.
  dll_ = rDllLoader::Load(path_, true);
  if (!dll_) return false;
  if (auto version = reinterpret_cast<const char* (*)()>(dll_->GetSymbol("_NWMGetVersion"))) {
    const char* v = version();
    // Unload does not clear version_, so GetVersion keeps answering after the library is closed.
    version_ = v ? v : "";
  }
  return true;
}

// The returned address is good only as long as the library stays open, so hold a reference or
// freeze the package while using it.
void* rModPackage::GetSymbol(const char* name) {
  rMutexLock lock(mutex_);
  // Load takes the same mutex again, so mutex_ must be recursive; holding it across both calls
  // keeps another thread from unloading in between.
  if (!Load()) return nullptr;
  return dll_->GetSymbol(name);
}

void rModPackage::AddRef() {
  rMutexLock lock(mutex_);
  refs_.fetch_add(1);
}

void rModPackage::Release() {
  rMutexLock lock(mutex_);
  // fetch_sub returns the count before the drop, so 1 means the last user has just gone.
  if (refs_.fetch_sub(1) <= 1) Unload();
}

void rModPackage::Unload() {
  rMutexLock lock(mutex_);
  if (!dll_ || frozen_ || refs_.load() > 0) return;
  dll_->Release();
  dll_ = nullptr;
}

void rModPackage::Freeze() {
  rMutexLock lock(mutex_);
  frozen_ = true;
}

// ----------------------------------------------------------------- modules

rModule::Creator rModule::TypeMap[rModule::TypeCount] = {};

rString rModule::TypeName(int type) {
  if (type < 0 || type >= TypeCount) return rString();
  if (type == 9) return "Layout Reader";
  if (type == 13) return "Behaviour";
  return rString("Type ") + rString(std::to_string(type).c_str());
}

bool rModule::IsTypeEnabled(int type) { return type >= 0 && type < TypeCount && TypeMap[type] != nullptr; }

rModule::rModule(rModPackage* package, int index) : package_(package), index_(index) {}

rModule::rModule(rModPackage* package, const rXMLTree::Element* element) : package_(package) {
  if (!element) return;
  auto text = [element](const char* name) {
    const char* v = element->GetAttribute(name);
    return rString(v ? v : "");
  };
  name_ = text("NAME");
  version_ = text("VERSION");
  description_ = text("DESCRIPTION");
  // Without a TYPE attribute type_ keeps its default; an unreadable one sets -1, which matches no
  // TypeMap slot.
  if (const char* t = element->GetAttribute("TYPE")) type_ = ParseModuleType(t);
}

rModule::rModule(const char* name, const char* version, const char* description, int type)
    : type_(type), name_(name), version_(version), description_(description) {}

rModule::~rModule() = default;

rXMLTree::Element* rModule::Serialize() const {
  auto* e = new rXMLTree::Element("MODULE");
  e->SetAttribute("TYPE", Format("%d", GetType()));
  e->SetAttribute("NAME", name_);
  e->SetAttribute("VERSION", version_);
  e->SetAttribute("DESCRIPTION", description_);
  if (package_) e->SetAttribute("LIBRARY", package_->GetName());
  return e;
}

// A module without a package has nothing to load and counts as loaded.
bool rModule::LoadModule() { return !package_ || package_->Load(); }

void rModule::ReadFromModule() {
  static const char* const kEntries[] = {"_NWMGetName", "_NWMGetDescription", "_NWMGetVersion", "_NWMNewInstance"};
  void* entries[4];
  // All four entries are fetched before a field is set, so a missing one throws and leaves the
  // module unchanged. The last entry is only checked for presence.
  for (int i = 0; i < 4; ++i) entries[i] = GetEntry(kEntries[i]);
  auto text = [](void* entry) {
    const char* t = reinterpret_cast<const char* (*)()>(entry)();
    return rString(t ? t : "");
  };
  name_ = text(entries[0]);
  description_ = text(entries[1]);
  version_ = text(entries[2]);
}

rString rModule::ModFuncName(const char* base) { return rString(base); }

void rModule::ThrowUp(const char* entry) {
  throw rException(rLocalText("Missing module entry: %1", entry ? entry : ""));
}

void* rModule::GetEntry(const char* base) {
  rString name = ModFuncName(base);
  void* entry = package_ ? package_->GetSymbol(name.c_str()) : nullptr;
  if (!entry) ThrowUp(name.c_str());
  return entry;
}

void rModule::RegisterObject(rModuleObject* object) {
  // Registering again with the same module must not count twice, since the object's destructor
  // gives back just one count.
  if (!object || object->module_ == this) return;
  if (object->module_) object->module_->Unref();
  object->module_ = this;
  refs_.fetch_add(1);
  // The package counts the objects of all its modules together, so one idle module cannot close a
  // library that another still uses.
  if (package_) package_->AddRef();
}

void rModule::Unref() {
  refs_.fetch_sub(1);
  if (package_) package_->Release();
}

rModuleObject::rModuleObject(const rModuleObject& o) {
  // The copy registers itself and so holds its own count; a copied pointer alone would be given
  // back twice.
  if (o.module_) o.module_->RegisterObject(this);
}

rModuleObject::~rModuleObject() {
  if (module_) module_->Unref();
}

// ------------------------------------------------------------- module list

namespace {
// True on a thread while it runs a scan (creators run there).
thread_local bool tlScanning = false;
}  // namespace

class rModuleList::Scan : public rRunnable {
public:
  explicit Scan(rModuleList* list) : list_(list) {}
  void Run() override {
    tlScanning = true;
    try {
      list_->ScanFolders();
    } catch (...) {
      // A failure to list a folder ends the scan; what was found stays.
    }
    tlScanning = false;
    // Set even after a failed scan, or WaitForPlugins would block for good.
    done.Set();
  }
  rEvent done{true, false};

private:
  rModuleList* list_;
};

rModuleList::rModuleList() = default;

rModuleList::~rModuleList() {
  // The scan adds to both tables, so it must end before they are emptied. Modules are deleted
  // before the packages they point to.
  WaitForPlugins();
  for (rModule* m : modules_) delete m;
  for (rModPackage* p : packages_) delete p;
}

rModuleList* rModuleList::GetGlobal() {
  // Never destroyed: modules may be in use while the statics go away.
  static rModuleList* global = new rModuleList;
  return global;
}

void rModuleList::SetPluginFolders(const std::vector<rString>& folders) { rDllLoader::SetPluginPath(folders); }

// The list takes ownership of the module until TakeModuleType hands it to a caller.
void rModuleList::AddModule(rModule* module) {
  if (!module) return;
  rMutexLock lock(mutex_);
  modules_.push_back(module);
}

rModule* rModuleList::FindModule(int type, Predicate pred, void* argument) const {
  // This is a copy of the table, so pred runs without mutex_ held here. The module returned is
  // still owned by the list and dies if its type is unregistered.
  rTQTable<rModule*> of = GetModules(type);
  for (rModule* m : of)
    if (!pred || pred(m, argument)) return m;
  return nullptr;
}

rTQTable<rModule*> rModuleList::GetModules(int type) const {
  rMutexLock lock(mutex_);
  rTQTable<rModule*> out;
  for (rModule* m : modules_)
    if (m->GetType() == type) out.Add(m);
  return out;
}

rTQTable<rModPackage*> rModuleList::GetPackages() const {
  rMutexLock lock(mutex_);
  rTQTable<rModPackage*> out;
  for (rModPackage* p : packages_) out.Add(p);
  return out;
}

std::vector<rModule*> rModuleList::TakeModuleType(int type) {
  rMutexLock lock(mutex_);
  // The partition is stable, so kept and taken modules both stay in the order they were added:
  // types 9, 13, 9 with type 9 leave the 13 and take both nines.
  auto keep = std::stable_partition(modules_.begin(), modules_.end(),
                                    [type](rModule* m) { return m->GetType() != type; });
  std::vector<rModule*> taken(keep, modules_.end());
  modules_.erase(keep, modules_.end());
  return taken;
}

void rModuleList::UnregisterModuleType(int type) {
  for (rModule* m : TakeModuleType(type)) delete m;
}

void rModuleList::LoadPlugins() {
  rMutexLock lock(scanMutex_);
  // An earlier scan must finish before the folders change and scan_ and job_ are replaced.
  // WaitForPlugins locks scanMutex_ again, so that mutex must be recursive.
  WaitForPlugins();
  // "PlugIn.Path", when the environment holds it, names the trusted folders:
  // one folder, or several separated by ';'.
  rEnvironment* env = rEnvironment::GetGlobal();
  if (env && env->IsSet("PlugIn.Path")) {
    rString path = rEnvironment::GetValue<rString>(env, "PlugIn.Path");
    std::vector<rString> folders;
    rString rest = path;
    while (!rest.IsEmpty()) {
      rString left, right;
      rest.SplitFirst(';', left, right);
      left.Trim();
      // Blank pieces are dropped, so "/a; ;/b" yields two folders.
      if (!left.IsEmpty()) folders.push_back(left);
      rest = right;
    }
    SetPluginFolders(folders);
  }
  scan_ = new Scan(this);
  job_ = new rJob(scan_);
}

void rModuleList::WaitForPlugins() {
  // A creator running on the scan itself must not wait for it.
  if (tlScanning) return;
  rMutexLock lock(scanMutex_);
  // Deleting a job that has not begun would cancel it: wait for the end.
  if (scan_) scan_->done.Wait();
  // The job was given scan_ to run, so it goes before the runnable it refers to.
  delete job_;
  job_ = nullptr;
  delete scan_;
  scan_ = nullptr;
}

void rModuleList::FreezePlugins() {
  // Set before the packages are walked, so that a package the scan adds later is frozen by the
  // scan itself.
  frozen_ = true;
  for (rModPackage* p : GetPackages()) p->Freeze();
}

rTQTable<rString> rModuleList::GetScanErrors() const {
  rMutexLock lock(mutex_);
  return errors_;
}

void rModuleList::AddScanError(const rString& text) {
  rMutexLock lock(mutex_);
  errors_.Add(text);
}

void rModuleList::ScanFolders() {
  namespace fs = std::filesystem;
  for (const rString& folder : rDllLoader::GetTrustedFolders()) {
    std::vector<std::string> libraries;
    std::error_code ec;
    // With ec passed, a folder that cannot be opened is skipped instead of throwing and ending the
    // whole scan.
    for (fs::directory_iterator it(folder.Str(), ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0 && it->is_regular_file(ec))
        libraries.push_back(name);
    }
    // Directory order is unspecified; sorting keeps the order of the modules the same from run to
    // run.
    std::sort(libraries.begin(), libraries.end());
    for (const std::string& name : libraries) ScanPackage(folder + "/" + name);
  }
}

void rModuleList::ScanPackage(const rString& path) {
  {
    rMutexLock lock(mutex_);
    // A later LoadPlugins meets the same paths again; a library already listed is not added twice.
    for (rModPackage* p : packages_)
      if (p->GetPath() == path) return;
  }
  // Cuts the ".so" that ScanFolders has checked for: "plug/a.so" gives "plug/a.module.xml".
  rString description = path.Substring(0, path.Length() - 3) + ".module.xml";
  std::error_code ec;
  if (std::filesystem::is_regular_file(description.Str(), ec)) {
    ScanDescription(path, description);
    return;
  }

  auto* package = new rModPackage(path);
  // This first GetSymbol opens the library; if that fails, both symbols are null and the package
  // is dropped below.
  auto count = reinterpret_cast<int (*)()>(package->GetSymbol("NWModuleCount"));
  auto typeOf = reinterpret_cast<int (*)(int)>(package->GetSymbol("NWModuleType"));
  int made = 0;
  if (count && typeOf) {
    int n = count();
    for (int i = 0; i < n; ++i) {
      int type = typeOf(i);
      if (type < 0 || type >= rModule::TypeCount || !rModule::TypeMap[type]) continue;
      try {
        // The flag tells the creator what the pointer is: false for an index, true for an XML
        // element. The index is the loop variable itself, so it must be read before the creator
        // returns.
        rModule* m = rModule::TypeMap[type](package, false, &i);
        if (m) {
          AddModule(m);
          ++made;
        }
      } catch (const rException& e) {
        AddScanError(package->GetName() + ": " + e.GetError());
      }
    }
  }
  if (!made) {
    // Not a module package (or none of its types is known here).
    delete package;
    return;
  }
  {
    rMutexLock lock(mutex_);
    packages_.push_back(package);
  }
  // Testing frozen_ after the insertion leaves no gap: either FreezePlugins finds the package in
  // the list, or the flag is seen here. A frozen package stays open through the Unload below.
  if (frozen_) package->Freeze();
  package->Unload();
}

void rModuleList::ScanDescription(const rString& library, const rString& descriptionPath) {
  std::ifstream in(descriptionPath.Str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  rXMLTree tree;
  rString fileName = descriptionPath.Substring(descriptionPath.LastPos('/') + 1);
  if (!tree.ReadText(rString(text.str())) || !tree.GetRoot() || tree.GetRoot()->GetName() != "MODULES") {
    // A file that parses but has another root leaves no parser error, hence the fixed text.
    AddScanError(fileName + ": " + (tree.LastError().IsEmpty() ? rString("no MODULES element") : tree.LastError()));
    return;
  }
  auto* package = new rModPackage(library);
  int made = 0;
  for (rXMLTree::Content* c : *tree.GetRoot()) {
    rXMLTree::Element* e = c->AsElement();
    if (!e || e->GetName() != "MODULE") continue;
    // A description binds modules to the library it is named after only.
    const char* lib = e->GetAttribute("LIBRARY");
    if (lib && package->GetName() != lib) {
      AddScanError(fileName + ": LIBRARY " + lib + " is not " + package->GetName());
      continue;
    }
    const char* typeText = e->GetAttribute("TYPE");
    int type = typeText ? ParseModuleType(typeText) : -1;
    if (type < 0 || type >= rModule::TypeCount || !rModule::TypeMap[type]) continue;
    try {
      // The tree is local to this call, so a creator must not keep the element pointer.
      rModule* m = rModule::TypeMap[type](package, true, e);
      if (m) {
        AddModule(m);
        ++made;
      }
    } catch (const rException& ex) {
      AddScanError(fileName + ": " + ex.GetError());
    }
  }
  if (!made) {
    delete package;
    return;
  }
  rMutexLock lock(mutex_);
  packages_.push_back(package);
  if (frozen_) package->Freeze();
}
