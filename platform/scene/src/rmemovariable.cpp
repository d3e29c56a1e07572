#include "scene/rmemovariable.h"

namespace {

rVariable* CreateMemo() { return new rMemoVariable(); }

// Memo parameters are read back through the factory like the typed ones.
struct MemoRegistration {
  MemoRegistration() { rVariable::RegisterType("rMemoVariable", &CreateMemo); }
  ~MemoRegistration() { rVariable::UnregisterType("rMemoVariable", &CreateMemo); }
} memoRegistration;

}  // namespace
