#include "simulation/functionality/rsimpatterncontainer.h"

#include <algorithm>
#include <atomic>
#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "rt/rttreeiterator.h"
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
  if (rLocationPattern* p = o.pattern_.Get()) SetPattern(p->Clone());
}

rSimPatternContainer::~rSimPatternContainer() {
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
  if (rLocationPattern* old = pattern_.Get()) old->UnAssociate(this);
  pattern_ = pattern;
  if (pattern) pattern->Associate(this);
}

bool rSimPatternContainer::GetFreePosition(rMatrix& at, rMatrix& above) {
  rLocationPattern* p = pattern_.Get();
  return p && p->PutItemPosition(&parts_, at, above);
}

rSimResource* rSimPatternContainer::GetAvailableItem(rMatrix& at, rMatrix& above) {
  rLocationPattern* p = pattern_.Get();
  return p ? p->GetItemPosition(&parts_, at, above) : nullptr;
}

namespace {
std::atomic<std::size_t> fillBudget{rSimPatternContainer::DefaultFillBudget};

std::size_t NodesOf(rSimNode* root) {
  std::size_t count = 0;
  // Walked without recursion: a template's tree may be deep.
  for (rTTreeIterator<rSimNode, rTStdTreeAdapter<rSimNode>> it(root); !it.AtEnd(); ++it) ++count;
  return count;
}
}  // namespace

std::size_t rSimPatternContainer::FillBudget() { return fillBudget.load(); }
void rSimPatternContainer::SetFillBudget(std::size_t bytes) { fillBudget.store(bytes); }

std::size_t rSimPatternContainer::CopyBytes(rSimResource* item) {
  return item ? NodesOf(item) * sizeof(rSimResource) : 0;
}

bool rSimPatternContainer::Fill(rSimResource* item) {
  if (!item) return false;
  // A pattern's counts are a file's: the places they give are many more
  // than the copies memory holds. The parts held stop at the budget.
  const std::size_t each = std::max<std::size_t>(CopyBytes(item), 1);
  const std::size_t affordable = FillBudget() / each;
  rMatrix at, above;
  while (GetFreePosition(at, above)) {
    if (std::size_t(Count()) >= affordable) {
      // Once per run (every fill while no run is set up).
      rSimEngine* engine = GetResource() ? GetResource()->GetEngine() : nullptr;
      rLocationPattern* p = pattern_.Get();
      if (!engine || engine->FirstReport(this, "Fill budget"))
        rMessageContext::Get()->AddWarning(rString(
            rxlt("%1: the pattern has %2 places; the %3 parts held fill the memory budget of %4 bytes, the other "
                 "places are left free",
                 rBehaviourName(this).c_str(), Format("%d", p ? p->GetCapacity() : 0).c_str(),
                 Format("%d", Count()).c_str(), Format("%zu", FillBudget()).c_str())));
      break;
    }
    auto* copy = dynamic_cast<rSimResource*>(item->SharedCloneTree(nullptr, true));
    if (!rASSERT(copy)) break;
    copy->SetHolder(this);
    copy->SetEngine(GetResource() ? GetResource()->GetEngine() : nullptr);
    copy->SetType(rSimEvent::Idle);
    rSimContainer::Add(copy, &at);
  }
  return true;
}

void rSimPatternContainer::ProcessSignal(rSimSignal* signal) {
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
  SetPattern(p);
  return p->Read(*s, this);
}

bool rSimPatternContainer::WriteContent(rStream* s) {
  if (!rSimContainer::WriteContent(s)) return false;
  if (rLocationPattern* p = pattern_.Get()) {
    *s << "Pattern ";
    rString(p->GetTypeName()).Write(*s);
    *s << "\n";
    p->Write(*s);
  }
  return s->Assert();
}
