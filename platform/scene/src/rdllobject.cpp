/*
 * Holds one counted reference on a module; copying, assigning and destroying all go through
 * SetModule, which keeps the count balanced.
 */
#include "scene/rdllobject.h"

#include "foundation/rdllloader.h"

rDllObject::rDllObject(const rDllObject& o) { SetModule(o.module_); }

rDllObject& rDllObject::operator=(const rDllObject& o) {
  SetModule(o.module_);
  return *this;
}

rDllObject::~rDllObject() { SetModule(nullptr); }

void rDllObject::SetModule(rDll* module) {
  if (module == module_) return;
  if (module) module->AddRef();
  // The member changes before the old module is released, so it never names a module already given
  // up.
  rDll* old = module_;
  module_ = module;
  if (old) old->Release();
}
