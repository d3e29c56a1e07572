#pragma once
// rTDllFactory: makes objects of base type T from plug-in libraries that
// export "_NWMGetName", "_NWMGetDescription", "_NWMGetVersion" (texts) and
// "_NWMNewInstance" (a new object); a library may state with "_NWMGetKind"
// what it makes (rPluginKind). Failures are kept as a status and a message:
// 1 "Dll loading error" (no trusted library loaded), 2 "Object instance
// creation error" (the library made no object), 3 the library states
// another kind: its entry is never called, and the message names the class
// asked for, the library and the kinds.
//
// A made object is bound to its library through T::SetModule(rDll*), which
// keeps the library loaded while the object lives. For a T without
// SetModule the library stays loaded for the life of the process.
#include <cstdint>

#include "foundation/rtexthook.h"
#include "foundation/rdllloader.h"
#include "foundation/rstring.h"
#include "foundation/ruri.h"

template <class T>
class rTDllFactory {
public:
  enum Status : std::uint8_t { NoError = 0, LoadError = 1, CreateError = 2, KindError = 3 };

  // kind: what the libraries must state they make (rPluginKind).
  explicit rTDllFactory(const char* kind) : kind_(kind ? kind : "") {}
  rTDllFactory(const rTDllFactory&) = delete;
  rTDllFactory& operator=(const rTDllFactory&) = delete;
  // Lets the loader close the libraries nothing uses any more.
  ~rTDllFactory() { rDllLoader::Flush(); }

  // A new object from the library that name (a library URI) names, or null
  // with the status and message set.
  T* NewInstance(const rString& name) {
    message = rString();
    status = NoError;
    rDllLoader::Flush();
    // Held until the object is bound, so no Flush closes it in between.
    rDll* dll = rDllLoader::Load(rUri(name), true);
    if (!dll) {
      status = LoadError;
      message = rLocalText("Dll loading error");
      return nullptr;
    }
    dll->name = Text(dll, "_NWMGetName");
    dll->description = Text(dll, "_NWMGetDescription");
    dll->version = Text(dll, "_NWMGetVersion");
    // The entry is called as returning a T*: a library that says it makes
    // anything else is refused before it is called.
    rString refusal;
    void* entry = dll->GetInstanceEntry(kind_.c_str(), &refusal);
    if (!entry && dll->GetSymbol("_NWMNewInstance")) {
      status = KindError;
      message = rLocalText("%1 is not made: %2", name.c_str(), refusal.c_str());
      dll->Release();
      return nullptr;
    }
    dll->newInstance = entry;
    // A library without the instance entry makes no object.
    T* object = entry ? reinterpret_cast<T* (*)()>(entry)() : nullptr;
    if (!object) {
      status = CreateError;
      message = rLocalText("Object instance creation error");
    } else if constexpr (requires(T* o, rDll* d) { o->SetModule(d); }) {
      object->SetModule(dll);
    } else {
      dll->AddRef();
    }
    dll->Release();
    return object;
  }

  std::uint8_t GetStatus() const { return status; }
  const rString& GetMessage() const { return message; }

  std::uint8_t status = NoError;
  rString message;

private:
  rString kind_;

  static rString Text(rDll* dll, const char* entry) {
    auto f = reinterpret_cast<const char* (*)()>(dll->GetSymbol(entry));
    const char* t = f ? f() : nullptr;
    return rString(t ? t : "");
  }
};
