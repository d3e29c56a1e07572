// A user logic library: "_NWMNewInstance" makes a logic behaviour that runs
// its own component event once per Interval from the start of a run and
// counts the events in its variable "Ticks".
#include "foundation/rdllloader.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rsimlogic.h"

namespace {

class rTickLogic : public rSimLogic {
public:
  rTickLogic() : rSimLogic("ticklogic.cpp ticklogic.h"), ticksVar_("Ticks", &ticks_) { AddVariable(&ticksVar_); }
  rTickLogic(const rTickLogic& o) : rSimLogic(o), ticksVar_("Ticks", &ticks_) { AddVariable(&ticksVar_); }

  rFunctionality* Clone() override { return new rTickLogic(*this); }

  void Open(rSimEngine* engine) override {
    ticksVar_.SetValue(0);
    // The base queues the event at time 0; it processes from there on.
    GetEvent().SetType(rSimEvent::Processing);
    rSimLogic::Open(engine);
  }
  double ProcessEvent(rSimEvent*, rSimEvent::Type* next) override {
    ticksVar_.SetValue(ticks_ + 1);
    *next = rSimEvent::Processing;
    return 1.0;
  }

private:
  int ticks_ = 0;
  rTVariable<int> ticksVar_;
};

}  // namespace

extern "C" {

const char* _NWMGetName() { return "userlogic"; }
const char* _NWMGetDescription() { return "A user logic library that counts its events"; }
const char* _NWMGetVersion() { return "1.0"; }
// A logic library makes a behaviour.
const char* _NWMGetKind() { return rPluginKind::Behaviour; }
rFunctionality* _NWMNewInstance() { return new rTickLogic; }

}  // extern "C"
