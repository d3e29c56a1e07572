#pragma once
// Loading plug-in libraries. Only libraries inside the trusted plug-in
// folders are ever loaded: the "PlugIn.Path" folders (by default "Plugins"
// beside the program's folder) and $XDG_DATA_HOME/Modulons/<version>/Plugins.
// A library is named by a bare name (tried as "lib<name>.so", then
// "<name>.so" in the trusted folders), by a path relative to a trusted
// folder, or by an absolute path or file URI whose real path (links
// resolved) lies inside one. Anything else gives null and the message
// "Dll loading error"; it is never opened.
#include <atomic>
#include <vector>

#include "foundation/rstring.h"

class rDllLoader;
class rUri;

// What a plug-in library's instance entry "_NWMNewInstance" makes. A library
// states it with the entry
//   const char* _NWMGetKind()   // one of these texts
// beside the four "_NWM" entries. The entry returns a pointer of the kind's
// base class; a factory calls it through that function type, so it asks
// for the kind first (rDll::GetInstanceEntry). A library without the kind
// entry states nothing and is called as whatever factory names it.
namespace rPluginKind {
inline constexpr char Behaviour[] = "behaviour";  // rFunctionality (also logic libraries)
inline constexpr char Node[] = "node";            // rSimNode
inline constexpr char Rule[] = "rule";            // rSimRule
inline constexpr char Attribute[] = "attribute";  // rSimAttribute
}  // namespace rPluginKind

// One loaded library. The loader keeps it until Flush finds it unused.
class rDll {
public:
  rDll(const rDll&) = delete;
  rDll& operator=(const rDll&) = delete;

  // The address of an export, or null.
  void* GetSymbol(const char* name) const;
  // The kind the library states ("_NWMGetKind"); empty when it states none.
  rString GetKind() const;
  // The instance entry "_NWMNewInstance" unless the library states that it
  // makes objects of another kind than kind; then null, with the reason
  // (naming the library, the kind it states and kind) in *refusal. A
  // library that states no kind gives its entry (null when it has none).
  void* GetInstanceEntry(const char* kind, rString* refusal = nullptr) const;
  // The library's real path.
  const rString& GetPath() const { return path_; }

  // Users that keep the library's code in use hold a reference.
  void AddRef() { refs_.fetch_add(1); }
  void Release() { refs_.fetch_sub(1); }
  int GetRefCount() const { return refs_.load(); }

  // Filled when the library is bound through its entry points.
  rString name;
  rString description;
  rString version;
  void* newInstance = nullptr;  // the address of the instance-creation entry

private:
  friend class rDllLoader;
  rDll(void* handle, rString path) : handle_(handle), path_(std::move(path)) {}
  ~rDll() = default;

  void* handle_;
  rString path_;
  std::atomic<int> refs_{0};
};

class rDllLoader {
public:
  // The library named by pathOrName (a bare name, a path or a file URI), or
  // null. The same file loads once; later loads answer the same record. With
  // hold, the answered record carries one reference for the caller, taken
  // before any Flush can see it.
  static rDll* Load(const rString& pathOrName, bool hold = false);
  static rDll* Load(const char* pathOrName, bool hold = false) { return Load(rString(pathOrName), hold); }
  // A file URI, or a relative one holding a bare name or relative path. An
  // archive entry (a fragment) or another scheme never names a library.
  static rDll* Load(const rUri& uri, bool hold = false);
  // Closes every loaded library that nobody references.
  static void Flush();

  // The real path of the library pathOrName names inside a trusted folder,
  // or "" when it names none (nothing is opened).
  static rString FindTrusted(const rString& pathOrName);
  // True when path (or file URI) is a file inside a trusted folder.
  static bool IsTrusted(const rString& path);

  // Replaces the "PlugIn.Path" folders (paths or file URIs); the XDG folder
  // is always trusted as well.
  static void SetPluginPath(const std::vector<rString>& folders);
  // The trusted folders that exist, as real paths, in search order.
  static std::vector<rString> GetTrustedFolders();

  // The message of the calling thread's last failed Load ("" after a
  // success), and what caused it.
  static rString GetLastError();
  static rString GetLastErrorDetail();
};
