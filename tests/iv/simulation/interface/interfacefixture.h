#pragma once
// Two components under a world, each with a container and a bool signal,
// and helpers that give them interfaces with sections of flow and signal
// fields.
#include <string>

#include "foundation/rstream.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsimsignalfield.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace ifx {

// A field of a chosen answer that records its calls in a shared log as
// "<tag>.<call>".
struct ScriptedField : rSimInterfaceField {
  ScriptedField(std::string tag, std::string* log, bool connects = true)
      : tag(std::move(tag)), log(log), connects(connects) {}
  bool Match(rSimInterfaceField*) override { return true; }
  bool Connect(rSimInterfaceField*) override {
    if (log) *log += tag + ".Connect ";
    return connects;
  }
  using rSimInterfaceField::UnConnect;
  bool UnConnect(rSimInterfaceField*) override {
    if (log) *log += tag + ".UnConnect ";
    return true;
  }
  std::string tag;
  std::string* log;
  bool connects;
};

struct Component {
  rSimResource* node = nullptr;
  rSimContainer* container = nullptr;
  rTSimSignal<bool>* signal = nullptr;
};

struct World {
  World();
  // A component with a container and a bool signal, under the world.
  Component Add(const char* name);
  // A section with a flow field on the container's port and a signal field
  // on the component's signal.
  static rSimInterfaceSection* FlowSignalSection(const Component& c, std::uint16_t port);
  // An interface with the given sections, added to the component.
  static rSimInterface* AddInterface(const Component& c, rSimInterfaceSection* s1,
                                     rSimInterfaceSection* s2 = nullptr);
  // Resolves every behaviour of the world (switching interfaces on).
  void Resolve();

  rSimWorld world;
};

// The interface's text written by its WriteContent.
std::string ContentText(rSimInterface* i);

}  // namespace ifx
