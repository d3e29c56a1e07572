// A plug-in for the tests: the four instance entries and the kind entry,
// module discovery with two modules (a greeter of type 3 and a module of type
// 4 whose creator asks for an entry the library lacks) and the greeter's own
// entry.
#include "testobject.h"

namespace {

class Greeter : public TestPluginObject {
public:
  const char* Hello() const override { return "hello from the test plug-in"; }
};

}  // namespace

extern "C" {

const char* _NWMGetName() { return "testmodule"; }
const char* _NWMGetDescription() { return "A plug-in for the tests"; }
const char* _NWMGetVersion() { return "1.2.3.4"; }
#ifndef TESTMODULE_NO_KIND
const char* _NWMGetKind() { return kTestObjectKind; }
#endif

TestPluginObject* _NWMNewInstance() {
#ifdef TESTMODULE_NO_INSTANCE
  return nullptr;
#else
  return new Greeter;
#endif
}

// The twin without the kind entry offers no modules: it is only asked for
// objects.
#ifndef TESTMODULE_NO_KIND
int NWModuleCount() { return 2; }
int NWModuleType(int index) { return index == 0 ? kTestGreeterType : kTestBrokenType; }
#endif

const char* TMGetGreeting() { return "hello"; }

}  // extern "C"
