/*
 * Keeps a container's parts at the places a location pattern gives, and can fill its free places
 * with copies of one item. Lifecycle calls run the base container's step first, then pass the same
 * step to the pattern, if one is set. Patterns come in through SetPattern, also when a container
 * is copied or read from a stream. A signal carrying an item leads ProcessSignal to Fill, which
 * takes a place from GetFreePosition, adds a copy there and asks again. The pattern judges what is
 * free from parts_.
 */
#include "simulation/functionality/rsimpatterncontainer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rbuildbudget.h"
#include "foundation/rmemdebug.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"

rSimPatternContainer::rSimPatternContainer() : patternVar_("Pattern", this) {
  patternVar_.SetFlags(520);
  AddVariable(&patternVar_);
}

rSimPatternContainer::rSimPatternContainer(const rSimPatternContainer& o)
    : rSimContainer(o), patternVar_("Pattern", this) {
  patternVar_.SetFlags(520);
  AddVariable(&patternVar_);
  // The pattern is cloned, not shared, so that each container is associated with a pattern object
  // of its own.
  if (rLocationPattern* p = o.pattern_.Get()) SetPattern(p->Clone());
}

rSimPatternContainer::~rSimPatternContainer() {
  // The pattern is reference counted and may outlive this container, so the association made in
  // SetPattern is undone here.
  if (rLocationPattern* p = pattern_.Get()) p->UnAssociate(this);
}

void rSimPatternContainer::SetName(const char* name) {
  rSimContainer::SetName(name);
  if (rLocationPattern* p = pattern_.Get()) p->SetName(name, this);
}

void rSimPatternContainer::Resolve() {
  rSimContainer::Resolve();
  if (rLocationPattern* p = pattern_.Get()) p->Resolve(this);
}

void rSimPatternContainer::RemapFeatures() {
  rSimContainer::RemapFeatures();
  if (rLocationPattern* p = pattern_.Get()) p->RemapFeatures(this);
}

void rSimPatternContainer::Evaluate() {
  rSimContainer::Evaluate();
  if (rLocationPattern* p = pattern_.Get()) p->Evaluate(this);
}

void rSimPatternContainer::Associate() {
  rSimContainer::Associate();
  if (rLocationPattern* p = pattern_.Get()) p->Associate(this);
}

void rSimPatternContainer::UnAssociate() {
  rSimContainer::UnAssociate();
  if (rLocationPattern* p = pattern_.Get()) p->UnAssociate(this);
}

void rSimPatternContainer::SetPattern(rLocationPattern* pattern) {
  if (pattern == pattern_.Get()) return;
  // The old pattern is let go before the assignment below, which may drop the last reference to
  // it.
  if (rLocationPattern* old = pattern_.Get()) old->UnAssociate(this);
  pattern_ = pattern;
  if (pattern) pattern->Associate(this);
}

bool rSimPatternContainer::GetFreePosition(rMatrix& at, rMatrix& above) {
  rLocationPattern* p = pattern_.Get();
  // False without a pattern as well as when no place is free; either ends the loop in Fill.
  return p && p->PutItemPosition(&parts_, at, above);
}

rSimResource* rSimPatternContainer::GetAvailableItem(rMatrix& at, rMatrix& above) {
  rLocationPattern* p = pattern_.Get();
  return p ? p->GetItemPosition(&parts_, at, above) : nullptr;
}

bool rSimPatternContainer::Fill(rSimResource* item) {
  if (!item) return false;
  // A pattern's counts are a file's: the places they give are many more
  // than the copies memory holds, and many pallets may be filled one after
  // another. The copies stop once what the run (or the operation around the
  // fill) has built passes the one memory budget, counted from what the
  // allocator holds; the allocator is asked every megabyte's worth of
  // copies, each counted at what the first one took.
  constexpr std::size_t kAskEvery = std::size_t(1) << 20;
  rBuildBudget::Scope scope;
  std::size_t each = 0;  // measured on the first copy
  std::size_t sinceAsked = 0;
  const auto full = [this] {
    // Once per run (every fill while no run is set up).
    rSimEngine* engine = GetResource() ? GetResource()->GetEngine() : nullptr;
    rLocationPattern* p = pattern_.Get();
    if (!engine || engine->FirstReport(this, "Fill budget"))
      rMessageContext::Get()->AddWarning(rString(
          rxlt("%1: the pattern has %2 places and %3 parts are held; more copies would pass the memory budget (%4), "
               "the other places are left free",
               rBehaviourName(this).c_str(), Format("%d", p ? p->GetCapacity() : 0).c_str(),
               Format("%d", Count()).c_str(), rBuildBudget::Reason().c_str())));
  };
  rMatrix at, above;
  while (GetFreePosition(at, above)) {
    // If the first copy took 4096 bytes, 256 copies make up the megabyte and the budget is asked
    // before copy 257. A copy larger than a megabyte has it asked before each further one.
    if (each > 0 && sinceAsked >= kAskEvery) {
      if (rBuildBudget::Exceeded(std::int64_t(each))) {
        full();
        break;
      }
      sinceAsked = 0;
    }
    const std::size_t before = rMemDebug::BytesInUse();
    auto* copy = dynamic_cast<rSimResource*>(item->SharedCloneTree(nullptr, true));
    if (!rASSERT(copy)) break;
    if (each == 0) {
      // The first copy is held only when what it took is within the budget.
      const std::size_t after = rMemDebug::BytesInUse();
      // The floor of sizeof(rSimResource) keeps the size above zero even when the allocator shows
      // no growth, so this measurement runs once and sinceAsked does advance.
      each = std::max<std::size_t>(after > before ? after - before : 0, sizeof(rSimResource));
      if (rBuildBudget::Exceeded()) {
        // The copy has not been added to the container yet, so it must be deleted here.
        delete copy;
        full();
        break;
      }
    }
    copy->SetHolder(this);
    copy->SetEngine(GetResource() ? GetResource()->GetEngine() : nullptr);
    copy->SetType(rSimEvent::Idle);
    rSimContainer::Add(copy, &at);
    sinceAsked += each;
  }
  // True says only that an item was given: it is also returned without a pattern and after the
  // budget stopped the copies.
  return true;
}

void rSimPatternContainer::ProcessSignal(rSimSignal* signal) {
  // The exact type is compared, so a signal of a class derived from the resource signal is ignored
  // too.
  if (!signal || typeid(*signal) != typeid(rTSimSignal<rSimResource*>)) return;
  if (rSimResource* item = static_cast<rTSimSignal<rSimResource*>*>(signal)->GetValue()) Fill(item);
}

bool rSimPatternContainer::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Pattern") != 1) return rSimContainer::ReadToken(s, key);
  rString type;
  *s >> type;
  if (!s->Assert()) return false;
  rLocationPattern* p = nullptr;
  switch (type.KeyIndex("rGridLocationPattern:rGenericPattern")) {
    case 1: p = new rGridLocationPattern; break;
    case 2: p = new rGenericPattern; break;
    default: return false;
  }
  // The pattern is set before it is read, so the container already holds it if Read fails; the
  // former pattern is gone by then.
  SetPattern(p);
  return p->Read(*s, this);
}

bool rSimPatternContainer::WriteContent(rStream* s) {
  if (!rSimContainer::WriteContent(s)) return false;
  if (rLocationPattern* p = pattern_.Get()) {
    *s << "Pattern ";
    // The type name goes first because ReadToken chooses the class to create by it.
    rString(p->GetTypeName()).Write(*s);
    *s << "\n";
    p->Write(*s);
  }
  return s->Assert();
}
