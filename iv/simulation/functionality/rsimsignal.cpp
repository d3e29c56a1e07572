#include "simulation/functionality/rsimsignal.h"

#include <cstdint>
#include <limits>
#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "rt/rtptrresolver.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/interface/rsimsignalfield.h"
#include "simulation/resource/rsimresource.h"

namespace {
// The variable flag that keeps "Connections" out of the parameter tabs.
constexpr unsigned kNotListed = 512;
}  // namespace

// --- construction ---

rSimSignal::rSimSignal() : connections_("Connections", &listeners_) {
  connections_.SetFlag(kNotListed);
  connections_.GetFilter().SetResolver(GetFunctionalityResolver());
  AddVariable(&connections_);
}

rSimSignal::rSimSignal(const rSimSignal& o)
    : rFunctionality(o), rSimBaseEvent(o), connections_("Connections", &listeners_) {
  connections_.SetFlag(kNotListed);
  connections_.GetFilter().SetResolver(GetFunctionalityResolver());
  AddVariable(&connections_);

  // The listeners are taken over by name, so that the copy of a component
  // tells the copies of the listeners. Listeners in other components are
  // left behind: the copy is not joined to them.
  auto& source = const_cast<rSimSignal&>(o);
  rSimResource* home = o.GetResource();
  bool allHome = true;
  for (int i = 0; i < source.listeners_.Count(); ++i) {
    rFunctionality* f = source.listeners_[i].Get();
    if (f && f->GetResource() != home) allHome = false;
  }
  if (allHome) {
    // Also keeps references the source read but has not resolved yet.
    connections_.CopyFromPtrListVar(&source.connections_);
    return;
  }
  rTPointerListVariable<rFunctionality> kept("Connections", nullptr);
  kept.GetFilter().SetResolver(source.connections_.GetFilter().GetResolver());
  for (int i = 0; i < source.listeners_.Count(); ++i) {
    rFunctionality* f = source.listeners_[i].Get();
    if (f && f->GetResource() == home) kept.Add(f);
  }
  connections_.CopyFromPtrListVar(&kept);
}

rSimSignal::~rSimSignal() {
  rSimSignal::Close(GetEngine());
}

rFunctionality* rSimSignal::Clone() { return new rSimSignal(*this); }

rSimSignal::rSimSignalData* rSimSignal::NewData() { return new rSimSignalData; }

// --- lifecycle ---

void rSimSignal::Resolve() {
  rFunctionality::Resolve();
  connections_.GetFilter().SetResolver(GetFunctionalityResolver());
  // References that named nothing at an earlier attempt get another chance
  // now that the component is complete.
  connections_.Validate();
}

void rSimSignal::Open(rSimEngine* engine) {
  SetEngine(engine);
  if (!IsScheduled()) SetTime(0.0);
}

void rSimSignal::Close(rSimEngine*) {
  if (IsScheduled() && GetEngine()) GetEngine()->RemoveEvent(this);
}

bool rSimSignal::Process() {
  Trigger();
  return false;
}

// --- the trigger ---

void rSimSignal::ScheduleTrigger() {
  rSimEngine* engine = GetEngine();
  if (!engine) return;
  // A pending trigger stays at the head: moving it to the current time
  // could put it behind events of the same time.
  if (IsScheduled()) return;
  SetTime(engine->GetTime());
  engine->AddImmediateEvent(this);
}

int rSimSignal::GetCurrentInvocation() const {
  if (!data_) throw rSmartPtrException();
  return data_->invocation;
}

void rSimSignal::AssignNewInvocation(bool reset) {
  if (!data_) throw rSmartPtrException();
  std::int32_t& n = data_->invocation;
  if (reset || n == std::numeric_limits<std::int32_t>::max())
    n = 0;
  else
    ++n;
}

void rSimSignal::Trigger() {
  AssignNewInvocation(false);
  const std::int32_t invocation = GetCurrentInvocation();

  // Every signal this trigger visits directly is marked first, so that a
  // normal link leading back to one of them does not tell its listeners a
  // second time: each signal of the group is told once per change.
  lastInvocation_ = invocation;
  rSimSignal* p = next_.Get();
  for (; p && p != this; p = p->next_.Get()) p->lastInvocation_ = invocation;
  const bool ring = p == this;
  if (!ring)
    for (p = previous_.Get(); p && p != this; p = p->previous_.Get()) p->lastInvocation_ = invocation;

  // Listeners may destroy signals (this one too): the walks hold them weakly.
  rTSmartPtr<rSimSignal> self(this);
  rTSmartPtr<rSimSignal> at(next_.Get());
  while (at.Get() && at.Get() != this) {
    at->ProcessNormalSignal(nullptr);
    if (!self.Get()) return;
    at = at.Get() ? at->next_.Get() : nullptr;
  }
  if (!ring) {
    at = previous_.Get();
    while (at.Get() && at.Get() != this) {
      at->ProcessNormalSignal(nullptr);
      if (!self.Get()) return;
      at = at.Get() ? at->previous_.Get() : nullptr;
    }
  }
  ProcessNormalSignal(nullptr);
}

void rSimSignal::ProcessNormalSignal(rSimSignal*) {
  if (data_) {
    const std::int32_t invocation = GetCurrentInvocation();
    for (int i = 0; i < links_.Count(); ++i) {
      rSimSignal* linked = links_[i].Get();
      if (!linked || linked->lastInvocation_ == invocation) continue;
      linked->lastInvocation_ = invocation;
      rTSmartPtr<rSimSignal> self(this);
      linked->ProcessNormalSignal(nullptr);
      if (!self.Get()) return;
    }
  }
  ProcessSignal(nullptr);
}

void rSimSignal::ProcessSignal(rSimSignal*) {
  rTSmartPtr<rSimSignal> self(this);
  for (int i = 0; self.Get() && i < listeners_.Count(); ++i)
    if (rFunctionality* f = listeners_[i].Get()) f->ProcessSignal(this);
}

// --- data ---

bool rSimSignal::IsCyclic(rSimSignal* candidate, const SignalTable& table) { return table.Find(candidate) >= 0; }

void rSimSignal::AssignSignalData(rSimSignal* s, rSimSignalData* data, SignalTable& table) {
  if (!rASSERT(s)) return;
  for (int i = 0; i < s->links_.Count(); ++i) {
    rSimSignal* linked = s->links_[i].Get();
    if (!linked || IsCyclic(linked, table)) continue;
    table.Add(linked);
    AssignSignalData(linked, data, table);
    table.RemoveAt(table.Count() - 1);
  }
  s->lastInvocation_ = 0;
  s->data_ = data;
}

void rSimSignal::MergeData(rSimSignal* other) {
  if (!rASSERT(other)) return;
  rTSmartRefPtr<rSimSignalData> data(other->data_);
  SignalTable table;
  rSimSignal* p = next_.Get();
  for (; p && p != this; p = p->next_.Get()) {
    table.Add(p);
    AssignSignalData(p, data.Get(), table);
  }
  if (p != this) {
    table.Clear();
    for (p = previous_.Get(); p && p != this; p = p->previous_.Get()) {
      table.Add(p);
      AssignSignalData(p, data.Get(), table);
    }
  }
  AssignSignalData(this, data.Get(), table);
  if (data_) AssignNewInvocation(true);
}

void rSimSignal::SplitData(rSimSignal* other) {
  if (!rASSERT(other)) return;
  const bool forward = other == next_.Get();
  const bool backward = !forward && other == previous_.Get();
  rTSmartRefPtr<rSimSignalData> fresh(NewData());
  SignalTable table;
  if (!forward && !backward) {
    table.Add(other);
    AssignSignalData(other, fresh.Get(), table);
  } else {
    // On a ring, cutting one bus link leaves every member joined through
    // the other way round: the group keeps its data.
    auto step = [forward](rSimSignal* s) { return forward ? s->next_.Get() : s->previous_.Get(); };
    rSimSignal* p = other;
    while (p && p != this) p = step(p);
    if (p != this) {
      for (p = other; p && p != this; p = step(p)) {
        table.Add(p);
        AssignSignalData(p, fresh.Get(), table);
      }
    }
  }
  if (data_) AssignNewInvocation(true);
  if (other->data_) other->AssignNewInvocation(true);
}

// --- joins ---

void rSimSignal::Connect(rSimSignalField* ownField, rSimSignal* other, rSimSignalField* otherField) {
  if (!rASSERT(other && other != this)) return;
  // Joined signals share one data object: they must be of one class.
  if (!rASSERT(typeid(*this) == typeid(*other))) return;
  const int kind = ownField ? ownField->GetBusKind() : rSimSignalField::Normal;
  const int otherKind = otherField ? otherField->GetBusKind() : rSimSignalField::Normal;
  MergeData(other);
  if (kind != rSimSignalField::Normal && kind != otherKind) {
    if (kind == rSimSignalField::Begin) {
      next_ = other;
      other->previous_ = this;
    } else {
      previous_ = other;
      other->next_ = this;
    }
    return;
  }
  links_.Add(other);
  other->links_.Add(this);
}

void rSimSignal::UnConnect(rSimSignal* other) {
  if (!rASSERT(other)) return;
  if (other != next_.Get() && other != previous_.Get()) {
    RemoveLink(other);
    other->RemoveLink(this);
    SplitData(other);
    return;
  }
  const bool wasNext = other == next_.Get();
  SplitData(other);
  if (wasNext) {
    other->previous_ = nullptr;
    next_ = nullptr;
  } else {
    other->next_ = nullptr;
    previous_ = nullptr;
  }
}

void rSimSignal::RemoveLink(rSimSignal* other) {
  int i = links_.Find(other);
  if (i >= 0) links_.RemoveAt(i);
}

// --- listeners ---

bool rSimSignal::ChangeSignal(rFunctionality* oldListener, rFunctionality* newListener) {
  int i = listeners_.Find(oldListener);
  if (i < 0) return false;
  listeners_[i] = newListener;
  return true;
}

int rSimSignal::RemoveSignal(rFunctionality* listener) {
  int i = listeners_.Find(listener);
  if (i < 0) return -1;
  listeners_.RemoveAt(i);
  return i;
}

void rSimSignal::AddSignalListener(rFunctionality* listener) {
  if (rASSERT(listener)) connections_.Add(listener);
}

// --- token format ---

bool rSimSignal::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Connections\n{\n";
  for (int i = 0; i < listeners_.Count(); ++i) {
    rFunctionality* f = listeners_[i].Get();
    // Listeners in other components are joined again by the interfaces.
    if (!f || f->GetResource() != GetResource()) continue;
    connections_.WriteItem(i, s);
    *s << "\n";
  }
  *s << "}\n";
  return s->Assert();
}

bool rSimSignal::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Connections:") == 1) {
    bool ok = connections_.ReadValue(s);
    return ok && s->Assert();
  }
  return rFunctionality::ReadToken(s, key);
}
