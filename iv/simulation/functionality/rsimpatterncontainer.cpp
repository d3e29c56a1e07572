#include "simulation/functionality/rsimpatterncontainer.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rmemdebug.h"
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

// The copies the fills have made and that are alive, each with the bytes it
// is counted at: one account for every fill, so that many pallets filled
// one after another stay within one budget. A copy that died (its pallet
// left the cell, the run was reset) is swept out of it when the budget is
// reached. Simulation (GUI) thread only.
class FillAccount {
  struct Entry;

public:
  // What the account's own record of a copy takes: its list node and the
  // copy's slot for the weak pointer.
  static constexpr std::size_t EntryBytes = 2 * sizeof(void*) + 2 * sizeof(std::size_t) + 4 * sizeof(void*);

  bool Fits(std::size_t each, std::size_t budget) const { return bytes_ <= budget && each <= budget - bytes_; }
  void Add(rSimNode* copy, std::size_t each) {
    copies_.push_back(Entry{rTSmartPtr<rSimNode>(copy), each});
    bytes_ += each;
  }
  void Sweep() {
    for (auto it = copies_.begin(); it != copies_.end();) {
      if (it->copy.IsNull()) {
        bytes_ -= it->bytes;
        it = copies_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::size_t Bytes() {
    Sweep();
    return bytes_;
  }

private:
  struct Entry {
    rTSmartPtr<rSimNode> copy;
    std::size_t bytes;
  };
  // A list: entries never move, so their weak pointers are never copied.
  std::list<Entry> copies_;
  std::size_t bytes_ = 0;
};

FillAccount& Account() {
  static FillAccount account;
  return account;
}
}  // namespace

std::size_t rSimPatternContainer::FillBudget() { return fillBudget.load(); }
void rSimPatternContainer::SetFillBudget(std::size_t bytes) { fillBudget.store(bytes); }
std::size_t rSimPatternContainer::FilledBytes() { return Account().Bytes(); }

std::size_t rSimPatternContainer::CopyBytes(rSimResource* item) {
  return item ? NodesOf(item) * sizeof(rSimResource) : 0;
}

bool rSimPatternContainer::Fill(rSimResource* item) {
  if (!item) return false;
  // A pattern's counts are a file's: the places they give are many more
  // than the copies memory holds. The copies stop at the budget, counted
  // at what a copy really takes: the first copy is measured (its nodes,
  // behaviours, variables, geometry and its place in the container), and
  // never below the nodes' own size.
  FillAccount& account = Account();
  std::size_t each = std::max<std::size_t>(CopyBytes(item), 1);
  bool measured = false, swept = false;
  auto fits = [&] {
    if (!account.Fits(each, FillBudget()) && !swept) {
      account.Sweep();
      swept = true;
    }
    return account.Fits(each, FillBudget());
  };
  auto full = [&] {
    // Once per run (every fill while no run is set up).
    rSimEngine* engine = GetResource() ? GetResource()->GetEngine() : nullptr;
    rLocationPattern* p = pattern_.Get();
    if (!engine || engine->FirstReport(this, "Fill budget"))
      rMessageContext::Get()->AddWarning(
          rString(rxlt("%1: the pattern has %2 places and %3 parts are held; the parts that fills hold take their "
                       "memory budget of %4 bytes, the other places are left free",
                       rBehaviourName(this).c_str(), Format("%d", p ? p->GetCapacity() : 0).c_str(),
                       Format("%d", Count()).c_str(), Format("%zu", FillBudget()).c_str())));
  };
  rMatrix at, above;
  while (GetFreePosition(at, above)) {
    if (!fits()) {
      full();
      break;
    }
    const std::size_t before = rMemDebug::BytesInUse();
    auto* copy = dynamic_cast<rSimResource*>(item->SharedCloneTree(nullptr, true));
    if (!rASSERT(copy)) break;
    if (!measured) {
      // The copy is held only when what it really took fits.
      const std::size_t made = rMemDebug::BytesInUse();
      each = std::max(each, (made > before ? made - before : 0) + FillAccount::EntryBytes);
      if (!fits()) {
        delete copy;
        full();
        break;
      }
    }
    copy->SetHolder(this);
    copy->SetEngine(GetResource() ? GetResource()->GetEngine() : nullptr);
    copy->SetType(rSimEvent::Idle);
    rSimContainer::Add(copy, &at);
    if (!measured) {
      const std::size_t after = rMemDebug::BytesInUse();
      if (after > before) each = std::max(each, after - before + FillAccount::EntryBytes);
      measured = true;
    }
    account.Add(copy, each);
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
