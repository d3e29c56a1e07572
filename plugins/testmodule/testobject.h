#pragma once
// The object the test plug-in makes, as its users see it.
#include "foundation/rdllloader.h"
#include "foundation/rmodule.h"

class TestPluginObject : public rModuleObject {
public:
  ~TestPluginObject() override {
    if (dll_) dll_->Release();
  }
  virtual const char* Hello() const = 0;

  // Binds the object to the library that made it (the plug-in factories).
  void SetModule(rDll* dll) {
    if (dll) dll->AddRef();
    if (dll_) dll_->Release();
    dll_ = dll;
  }
  rDll* GetDll() const { return dll_; }

private:
  rDll* dll_ = nullptr;
};

// What the test library's instance entry makes ("_NWMGetKind").
constexpr char kTestObjectKind[] = "testobject";

// Module types the test library offers.
constexpr int kTestGreeterType = 3;
constexpr int kTestBrokenType = 4;
