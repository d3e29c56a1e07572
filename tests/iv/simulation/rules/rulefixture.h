#pragma once
// What the rule tests share: writing a rule or a cell to text, reading a
// rule block back through the global loader, and a component with typed
// variables to route or evaluate.
#include <memory>
#include <string>

#include "simulation/resource/rsimresource.h"
#include "simulation/rules/rsimrule.h"

namespace rulefx {

std::string Write(rSimRule& rule);
// Reads "SimRule "<type>" { ... }" through RuleLoader; null when it gave
// none.
std::unique_ptr<rSimRule> Load(const std::string& text);
// Write, read back, write again: the second text.
std::string RoundTrip(rSimRule& rule);

template <class T>
std::unique_ptr<T> Make(const char* name) {
  rSimRule* r = RuleLoader.GetFactory().NewInstance(name);
  auto* typed = dynamic_cast<T*>(r);
  if (!typed) delete r;
  return std::unique_ptr<T>(typed);
}

// A part with variables added on demand.
struct Part {
  rSimResource resource;
  template <class V, class T>
  V* Set(const char* name, const T& value) {
    auto* v = new V(name);
    v->SetValue(value);
    resource.GetVariableSpace()->Add(v);
    return v;
  }
};

}  // namespace rulefx
