#include "simulation/functionality/rresourcesensor.h"

#include "foundation/rstream.h"

namespace {
constexpr unsigned kSensorFlags = 520;
}

rResourceSensor::rResourceSensor()
    : componentVar_("ComponentSignal", &component_, nullptr), boolVar_("BoolSignal", &bool_, nullptr),
      boolValue_("BoolSignalValue") {
  boolValue_.SetValue(true);
  AddSensorVariables();
}

rResourceSensor::rResourceSensor(const rResourceSensor& o)
    : rPathProcessor(o), componentVar_("ComponentSignal", &component_, nullptr), boolVar_("BoolSignal", &bool_, nullptr),
      boolValue_("BoolSignalValue") {
  auto& src = const_cast<rResourceSensor&>(o);
  boolValue_.SetValue(src.boolValue_.GetValue());
  AddSensorVariables();
  componentVar_.CopyFromPtrVar(&src.componentVar_);
  boolVar_.CopyFromPtrVar(&src.boolVar_);
}

void rResourceSensor::AddSensorVariables() {
  componentVar_.SetFlags(kSensorFlags);
  boolVar_.SetFlags(kSensorFlags);
  boolValue_.SetFlags(kSensorFlags);
  componentVar_.SetSourceResolver(GetFunctionalityResolver());
  boolVar_.SetSourceResolver(GetFunctionalityResolver());
  AddVariable(&componentVar_);
  AddVariable(&boolVar_);
  AddVariable(&boolValue_);
}

rResourceSensor::~rResourceSensor() = default;

void rResourceSensor::Resolve() {
  rPathProcessor::Resolve();
  componentVar_.SetSourceResolver(GetFunctionalityResolver());
  boolVar_.SetSourceResolver(GetFunctionalityResolver());
  componentVar_.Validate();
  boolVar_.Validate();
}

void rResourceSensor::Open(rSimEngine*) {
  if (auto* c = componentVar_.Get()) c->SetValue(nullptr);
  if (auto* b = boolVar_.Get()) b->SetValue(false);
}

void rResourceSensor::ProcessPathTrigger(rFunctionality*, rSimResource* part) {
  if (auto* c = componentVar_.Get()) c->SetAndTrigger(part);
  if (auto* b = boolVar_.Get()) b->SetAndTrigger(boolValue_.GetValue());
}

bool rResourceSensor::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("ResourceSignal:BoolSignal:BoolSignalValue")) {
    case 1: return componentVar_.ReadValue(s) && s->Assert();
    case 2: return boolVar_.ReadValue(s) && s->Assert();
    case 3: {
      int v = 0;
      *s >> v;
      if (s->Assert()) boolValue_.SetValue(v != 0);
      return s->Assert();
    }
    default: return rPathProcessor::ReadToken(s, key);
  }
}

bool rResourceSensor::WriteContent(rStream* s) {
  if (!rPathProcessor::WriteContent(s)) return false;
  if (componentVar_.Get() || componentVar_.IsPending()) {
    *s << "ResourceSignal ";
    componentVar_.WriteValue(s);
    *s << "\n";
  }
  if (boolVar_.Get() || boolVar_.IsPending()) {
    *s << "BoolSignal ";
    boolVar_.WriteValue(s);
    *s << "\n";
  }
  *s << "BoolSignalValue " << (boolValue_.GetValue() ? 1 : 0) << "\n";
  return s->Assert();
}
