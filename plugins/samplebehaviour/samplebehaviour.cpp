// A behaviour module for the tests and samples: the library offers one
// behaviour module (type 13) whose behaviour, "rSampleBehaviour", counts the
// parts it is given and keeps that count in its block as "Count".
#include "foundation/rdllloader.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "simulation/functionality/rfunctionality.h"

namespace {

class rSampleBehaviour : public rFunctionality {
public:
  rSampleBehaviour() = default;
  rSampleBehaviour(const rSampleBehaviour& o) : rFunctionality(o), count_(o.count_) {}

  const char* GetTypeName() const override { return "rSampleBehaviour"; }
  rFunctionality* Clone() override { return new rSampleBehaviour(*this); }
  void Add(rSimResource*, std::uint16_t) override { ++count_; }

  bool ReadToken(rStream* s, rString& key) override {
    if (key == "Count") {
      *s >> count_;
      return s->GetError() == rStream::NoError;
    }
    return rFunctionality::ReadToken(s, key);
  }
  bool WriteContent(rStream* s) override {
    rFunctionality::WriteContent(s);
    *s << "Count " << count_ << "\n";
    return s->GetError() == rStream::NoError;
  }

private:
  int count_ = 0;
};

}  // namespace

extern "C" {

const char* _NWMGetName() { return "samplebehaviour"; }
const char* _NWMGetDescription() { return "A behaviour module that counts parts"; }
const char* _NWMGetVersion() { return "1.0"; }
const char* _NWMGetKind() { return rPluginKind::Behaviour; }
rFunctionality* _NWMNewInstance() { return new rSampleBehaviour; }

int NWModuleCount() { return 1; }
int NWModuleType(int) { return 13; }

const char* FUGetFuncName() { return "rSampleBehaviour"; }
rFunctionality* FUCreateFunctionality() { return new rSampleBehaviour; }

}  // extern "C"
