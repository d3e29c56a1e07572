/*
 * Lets a click on a named geometry set switch a list of behaviours on or off together and show the
 * result by material. Entries of the list are read as Ids, turned into weak pointers by Resolve,
 * and turned back into Ids for saving and copying. Open puts everything into the initial state.
 * After that a gesture takes two events: a pick remembers the set that was hit, and a toggle event
 * flips the state, but only while that set is still remembered and alive.
 */
#include "simulation/interactive/rinteractive.h"

#include <cstdlib>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rrayhit.h"
#include "service/rcommandevent.h"
#include "service/rmatreader.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/resource/rsimnode.h"

// --- rInteractive ---

rInteractive::rInteractive() { SetFlag(FlagInteractive); }

rInteractive::rInteractive(const rInteractive& o) : rFunctionality(o), usageTip_(o.usageTip_) {
  SetFlag(FlagInteractive);
}

rInteractive::~rInteractive() = default;

std::uint8_t rInteractive::ProcessInteractive(rCommandEvent*, rWindowData*, rRayHit*) { return 0; }

bool rInteractive::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "UsageTip ";
  usageTip_.Write(*s);
  *s << "\n";
  return s->Assert();
}

bool rInteractive::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("UsageTip:") != 1) return rFunctionality::ReadToken(s, key);
  rString tip;
  *s >> tip;
  if (s->Assert()) usageTip_ = tip;
  return s->Assert();
}

// --- rFunctionalityToggler ---

rFunctionalityToggler::rFunctionalityToggler() = default;

// The copy starts from the source's initial value, not from its present state, and has no picked
// set. Its entries hold Ids only, so they switch nothing until Resolve has run on the copy.
rFunctionalityToggler::rFunctionalityToggler(const rFunctionalityToggler& o)
    : rInteractive(o),
      referenceMode_(o.referenceMode_),
      referenceName_(o.referenceName_),
      initialValue_(o.initialValue_),
      state_(o.initialValue_),
      onMaterial_(o.onMaterial_),
      offMaterial_(o.offMaterial_) {
  // The copy refers to its own component's behaviours by Id, once resolved;
  // an entry whose behaviour is gone has no Id to give.
  for (int i = 0; i < o.GetToggleCount(); ++i)
    if (StoredRef id = o.GetStoredToggle(i)) toggles_.push_back(Toggle{nullptr, id});
}

rFunctionalityToggler::~rFunctionalityToggler() = default;

void rFunctionalityToggler::SetOnMaterial(rMaterial* m) { onMaterial_ = m; }
void rFunctionalityToggler::SetOffMaterial(rMaterial* m) { offMaterial_ = m; }

rFunctionality* rFunctionalityToggler::GetToggle(int i) const {
  return i >= 0 && i < GetToggleCount() ? toggles_[std::size_t(i)].live.Get() : nullptr;
}

// A live behaviour is asked for its present Id, and the stored one counts only while nothing is
// live. The answer 0 means no Id, for a bad index as well as for an empty entry; the copy
// constructor and WriteContent leave such entries out.
rFunctionality::StoredRef rFunctionalityToggler::GetStoredToggle(int i) const {
  if (i < 0 || i >= GetToggleCount()) return 0;
  const Toggle& t = toggles_[std::size_t(i)];
  return t.live.Get() ? ConvertPointerPersistent(t.live.Get()) : t.stored;
}

// An entry added this way is live at once and needs no Resolve; its Id is worked out when it is
// asked for.
void rFunctionalityToggler::AddToggle(rFunctionality* f) { toggles_.push_back(Toggle{f, 0}); }

void rFunctionalityToggler::Resolve() {
  // Without a component there is nothing to look the Ids up in. Leaving here keeps them stored, so
  // a later call can still resolve them.
  if (!rASSERT(GetResource())) return;
  for (Toggle& t : toggles_) {
    // Entries that are already live are passed over, so Resolve may be called again after more
    // entries were added.
    if (t.live.Get()) continue;
    // An Id that names no behaviour leaves the entry empty; switching skips it.
    t.live = ConvertPointerNative(t.stored);
    // From here the entry is the behaviour itself: once it is deleted, the
    // Id read from the file must not come back, since a save or a copy
    // renumbers the behaviours and it would then name another one.
    t.stored = 0;
  }
}

// Each behaviour is told the common state instead of being flipped, so one that was turned
// separately falls back in line at the next switch.
void rFunctionalityToggler::SwitchToggles() {
  for (Toggle& t : toggles_)
    if (rFunctionality* f = t.live.Get()) f->Turn(state_);
}

bool rFunctionalityToggler::ShowState(rGeoSet* set) {
  // Both materials are required. With only one, the set could be changed to one state's look and
  // never back, so nothing is painted and the answer is false.
  if (!set || !onMaterial_.Get() || !offMaterial_.Get() || !dynamic_cast<rPolyMesh*>(set)) return false;
  set->SetMaterial(state_ ? onMaterial_.Get() : offMaterial_.Get());
  return true;
}

void rFunctionalityToggler::Open(rSimEngine*) {
  // A new run forgets the clicks of the last one. The behaviours are switched before geometry and
  // materials are looked at, so they get their initial state even when there is nothing to paint.
  state_ = initialValue_;
  SwitchToggles();
  picked_ = nullptr;
  rSimNode* node = GetNode();
  rGeometry* geometry = node ? node->GetGeometry() : nullptr;
  rGeoContainer* container = geometry ? geometry->GetContainer() : nullptr;
  if (!container || !onMaterial_.Get() || !offMaterial_.Get()) return;
  for (int i = 0; i < container->Count(); ++i) {
    rGeoSet* set = container->GetSet(i);
    if (set && set->GetName() == referenceName_) ShowState(set);
  }
}

std::uint8_t rFunctionalityToggler::ProcessInteractive(rCommandEvent* event, rWindowData* window, rRayHit* hit) {
  // The window is tested before the event, so a call with neither answers NoWindow.
  if (!window) return NoWindow;
  if (!event) return 0;
  switch (event->GetType()) {
    case PickEvent: {
      // The old pick is dropped first. A press that hits nothing, or a set of another name, thus
      // leaves nothing for the following toggle event to act on.
      picked_ = nullptr;
      rGeoSet* set = hit ? hit->GetGeoSet() : nullptr;
      if (!set || set->GetName() != referenceName_) return 0;
      picked_ = set;
      return Taken;
    }
    case ToggleEvent: {
      // The pointer is weak: if the geometry was rebuilt since the pick, it is null here and the
      // state stays as it was.
      rGeoSet* picked = picked_.Get();
      if (!picked) return 0;
      // For example, with state_ true and both materials set, a click on a mesh set makes it
      // false, calls Turn(false) on the list, applies the off material and answers 64 | 1 = 65.
      // Without the materials the behaviours still switch, but the answer is 1.
      state_ = !state_;
      SwitchToggles();
      return ShowState(picked) ? std::uint8_t(Redraw | Taken) : std::uint8_t(Taken);
    }
    default:
      return 0;
  }
}

bool rFunctionalityToggler::WriteContent(rStream* s) {
  if (!rInteractive::WriteContent(s)) return false;
  // Set is the default and is not written. A mode that is neither of the two enumerators is
  // written as Set, so it comes back as SetMode.
  if (referenceMode_ == GeometryMode) *s << "ReferenceMode Geometry\n";
  else if (referenceMode_ != SetMode) *s << "ReferenceMode Set\n";
  *s << "ReferenceName ";
  referenceName_.Write(*s);
  *s << "\n";
  if (rMaterial* m = onMaterial_.Get()) {
    *s << "OnMaterial ";
    m->GetName().Write(*s);
    *s << "\n";
  }
  if (rMaterial* m = offMaterial_.Get()) {
    *s << "OffMaterial ";
    m->GetName().Write(*s);
    *s << "\n";
  }
  *s << "InitialValue " << (initialValue_ ? 1 : 0) << "\n";
  *s << "Toggles\n{\n";
  // Entries without an Id are dropped, so the list read back can be shorter than the one in
  // memory.
  for (int i = 0; i < GetToggleCount(); ++i)
    if (StoredRef id = GetStoredToggle(i)) *s << "Func " << static_cast<unsigned long long>(id) << "\n";
  *s << "}\n";
  return s->Assert();
}

bool rFunctionalityToggler::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("ReferenceMode:ReferenceName:InitialValue:Toggles:OnMaterial:OffMaterial")) {
    case 1: {
      rString word;
      *s >> word;
      word.ToLower();
      // The word is compared in lower case, and any word other than geometry selects SetMode.
      referenceMode_ = word == "geometry" ? GeometryMode : SetMode;
      return true;
    }
    case 2: {
      rString name;
      *s >> name;
      if (s->Assert()) referenceName_ = name;
      return s->Assert();
    }
    case 3: {
      long long v = 0;
      *s >> v;
      // Any nonzero number means on. Only the starting value changes here; state_ takes it over at
      // the next Open.
      initialValue_ = v != 0;
      return s->Assert();
    }
    case 4: {
      rTokenBlock block(s);
      if (!block.Open()) return false;
      rStringToken token;
      while (block.Next(token)) {  // the word Func, or the closing brace
        rStringToken id;
        *s >> id;
        if (!s->Assert()) return false;
        // The Id is only looked up among the component's behaviours, so a
        // text that is no positive number is kept as no Id (an empty entry,
        // skipped when switching) rather than failing the whole component.
        const long long v = std::strtoll(id.c_str(), nullptr, 10);
        // The text "7" is stored as Id 7, while "abc" and "-3" both give 0. The live pointer stays
        // null until Resolve.
        toggles_.push_back(Toggle{nullptr, StoredRef(v > 0 ? v : 0)});
      }
      return block.IsClosed();
    }
    case 5:
    case 6: {
      rString name;
      *s >> name;
      if (!s->Assert()) return false;
      rMaterial* m = rMatReader::FindMaterial(name.c_str(), true);
      // Both keys share the lookup above, and the key's text decides which of the two materials is
      // set.
      if (key == "OnMaterial") onMaterial_ = m;
      else offMaterial_ = m;
      return true;
    }
    default:
      return rInteractive::ReadToken(s, key);
  }
}
