#pragma once
// The module clean-up chain: objects built on first use that must outlive
// every user (lazily built element names, module type finalizers, class
// managers) are registered here, newest first. Deleting the head deletes
// every registered object, newest first. The libraries register into the
// chain but never delete it, so its objects live until the process ends.
//
// Each deliverable (shared library or program) has its own chain: the head
// and the flag are hidden inline variables, merged within one shared object
// and never across shared objects.

class rCleanup;

namespace rCleanupModule {
#define ZS_CLEANUP_LOCAL __attribute__((visibility("hidden")))
// The newest registration, or null.
inline rCleanup* head ZS_CLEANUP_LOCAL = nullptr;
// Set by every registration; cleared when the chain is deleted.
inline unsigned char flag ZS_CLEANUP_LOCAL = 0;
#undef ZS_CLEANUP_LOCAL
}  // namespace rCleanupModule

class rCleanup {
public:
  rCleanup() = default;
  rCleanup(const rCleanup&) = delete;
  rCleanup& operator=(const rCleanup&) = delete;
  // Derived parts delete their object first; then the rest of the chain goes.
  virtual ~rCleanup() { delete next; }

  // Deletes this deliverable's chain (hosts and tests; the libraries never do).
  static void DeleteModuleChain() {
    rCleanup* h = rCleanupModule::head;
    rCleanupModule::head = nullptr;
    rCleanupModule::flag = 0;
    delete h;
  }

  rCleanup* next = nullptr;
};

template <class T>
class rTCleanup : public rCleanup {
public:
  explicit rTCleanup(T* o) : object(o) {}
  ~rTCleanup() override { delete object; }

  // Puts object at the head of this deliverable's chain and answers it.
  static T* Register(T* object) {
    rCleanupModule::flag = 1;
    auto* c = new rTCleanup<T>(object);
    c->next = rCleanupModule::head;
    rCleanupModule::head = c;
    return object;
  }

  T* object;
};
