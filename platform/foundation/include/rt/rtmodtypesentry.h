#pragma once
// rTModTypeSentry: a module static that registers the creator of module type
// T in rModule::TypeMap. Its finalizer sits on the module clean-up chain;
// when the chain is deleted while the sentry still exists, the finalizer
// clears the type's creator and drops the type's modules from the global
// module list. Whichever of the two goes first detaches itself from the
// other.
#include "foundation/rassert.h"
#include "foundation/rmodule.h"
#include "rt/rtcleanup.h"

template <class T>
class rTModTypeSentry {
public:
  class Finalizer {
  public:
    explicit Finalizer(rTModTypeSentry* s) : sentry(s) {}
    Finalizer(const Finalizer&) = delete;
    Finalizer& operator=(const Finalizer&) = delete;
    ~Finalizer() {
      rTModTypeSentry* s = sentry;
      if (!s) return;
      s->finalizer = nullptr;
      if (s->typeIndex < 0 || s->typeIndex >= rModule::TypeCount) return;
      rModule::TypeMap[s->typeIndex] = nullptr;
      rModuleList::GetGlobal()->UnregisterModuleType(s->typeIndex);
    }
    rTModTypeSentry* sentry;
  };

  explicit rTModTypeSentry(int index) : typeIndex(index) {
    finalizer = rTCleanup<Finalizer>::Register(new Finalizer(this));
    if (rASSERT(typeIndex >= 0 && typeIndex < rModule::TypeCount)) rModule::TypeMap[typeIndex] = &Create;
  }
  rTModTypeSentry(const rTModTypeSentry&) = delete;
  rTModTypeSentry& operator=(const rTModTypeSentry&) = delete;
  ~rTModTypeSentry() {
    if (finalizer) finalizer->sentry = nullptr;
  }

  // The creator: from an XML description, or from the package's module at
  // the index argument points at.
  static rModule* Create(rModPackage* package, bool fromElement, const void* argument) {
    if (fromElement) return new T(package, static_cast<const rXMLTree::Element*>(argument));
    return new T(package, *static_cast<const int*>(argument));
  }

  int typeIndex;
  Finalizer* finalizer = nullptr;
};
