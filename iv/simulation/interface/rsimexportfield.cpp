/*
 * Joins two export lists through a pair of fields and lends items from one list to the other. A
 * field knows its list either as a live pointer or, after copying or reading, as a stored id that
 * Resolve turns into the pointer; Connect refuses until both fields have live lists. Connect links
 * the two fields, registers each with its own list and then adds the items, and UnConnect works on
 * the same peer and list pointers. The tool and base kinds at the end add strict list types,
 * matching and reference clones through shared templates.
 */
#include "simulation/interface/rsimexportfield.h"

#include <typeinfo>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/interface/rsimexportlist.h"
#include "simulation/interface/rsiminterface.h"

rSimExportField::rSimExportField() = default;

// The copy gets no live list: a resolved list is turned back into an id through the source's
// owner, otherwise the stored id is taken over. Resolve must run before the copy can connect,
// unless SetList is called on it.
rSimExportField::rSimExportField(rSimExportField& source)
    : rSimInterfaceField(source), rSmartTarget(), export_(source.export_) {
  rSimInterface* owner = source.GetOwner();
  auto* behaviour = dynamic_cast<rFunctionality*>(source.list_);
  if (behaviour && owner)
    storedList_ = owner->ConvertPointerPersistent(behaviour);
  else
    storedList_ = source.storedList_;
}

// At this point virtual calls reach rSimExportField's own UnConnect, not one of a derived class.
rSimExportField::~rSimExportField() { Unconnect(); }

// Only the pointer is cleared. SetList had already set the stored id to 0, so a later Resolve does
// not look for the dead behaviour.
int rSimExportField::OnGuardDead(rSmartPtrTarget*, rTSmartCallback<rFunctionality, rSimExportField>*) {
  list_ = nullptr;
  return 0;
}

void rSimExportField::SetList(rSimExportList* list) {
  list_ = list;
  // A set list replaces the id, so StoredList() is nonzero only while a list waits to be resolved.
  storedList_ = 0;
  // The list class is not itself a behaviour, so the guard watches the behaviour that derives from
  // it. Assigning a new guard replaces the watch on the previous list.
  guard_ = rTSmartCallback<rFunctionality, rSimExportField>(dynamic_cast<rFunctionality*>(list), this,
                                                            &rSimExportField::OnGuardDead);
}

rSimExportList* rSimExportField::GetList() const { return list_; }

void rSimExportField::Resolve() {
  rSimInterface* owner = GetOwner();
  if (!storedList_ || !owner) return;
  SetList(dynamic_cast<rSimExportList*>(owner->ConvertPointerNative(storedList_)));
}

bool rSimExportField::AddItems(rSimExportList* from, rSimExportList* to) {
  if (!from || !to) return true;
  // The items are collected first because AddItem may run an ItemAdded handler, and because adding
  // to the list being walked would lengthen the loop. Only own items pass: a list with two own
  // items and one imported item lends two, so loans are not handed on.
  std::vector<rSimExportable*> own;
  for (int i = 0; i < from->Count(); ++i)
    if (rSimExportable* item = from->GetItem(i); item && item->Owner() == from) own.push_back(item);
  for (rSimExportable* item : own) to->AddItem(item);
  return true;
}

bool rSimExportField::RemoveItems(rSimExportList* from, rSimExportList* owner) {
  if (!from) return true;
  for (int i = 0; i < from->Count(); ++i) {
    rSimExportable* item = from->GetItem(i);
    if (item && item->Owner() == owner) {
      from->RemoveItem(i);
      // The next entry has moved into position i. In x, y, z with y and z to be removed, y goes at
      // 1, i drops to 0 and the loop returns to 1, where z now stands.
      --i;
    }
  }
  return true;
}

// The owner named in each item is not changed, so moved items still belong to from.
bool rSimExportField::MoveItems(rSimExportList* from, rSimExportList* to) {
  AddItems(from, to);
  return RemoveItems(from, from);
}

bool rSimExportField::Connect(rSimInterfaceField* other) {
  if (peer_ || !list_) return false;
  auto* b = dynamic_cast<rSimExportField*>(other);
  // Both lists must be there: the peer's list may be gone or unresolved.
  if (!b || b == this || b->peer_ || !b->list_) return false;
  // Links and registrations are in place before the items are added, so ItemAdded handlers already
  // find the fields connected.
  peer_ = b;
  b->peer_ = this;
  list_->AddExporter(this);
  b->list_->AddExporter(b);
  if (export_)
    AddItems(list_, b->list_);
  else
    AddItems(b->list_, list_);
  return true;
}

bool rSimExportField::UnConnect(rSimInterfaceField* other) {
  if (!peer_) return false;
  auto* b = dynamic_cast<rSimExportField*>(other);
  if (!b || !b->peer_) return false;
  if (export_)
    RemoveItems(b->list_, list_);
  else
    RemoveItems(list_, b->list_);
  if (list_) list_->RemoveExporter(this);
  if (b->list_) b->list_->RemoveExporter(b);
  peer_ = nullptr;
  b->peer_ = nullptr;
  return true;
}

void rSimExportField::Unconnect() {
  if (!peer_) return;
  // UnConnect clears peer_ when it succeeds, so the peer is remembered here; an unchanged peer_
  // afterwards shows that the call refused.
  rSimExportField* peer = peer_;
  UnConnect(peer);
  // Whatever the kind answered, neither side may keep a pointer to the other.
  if (peer_ == peer) {
    peer_ = nullptr;
    if (peer->peer_ == this) peer->peer_ = nullptr;
    if (list_) list_->RemoveExporter(this);
    if (peer->list_) peer->list_->RemoveExporter(peer);
  }
}

bool rSimExportField::WriteContent(rStream* s) {
  if (!rSimInterfaceField::WriteContent(s)) return false;
  rSimInterface* owner = GetOwner();
  if (!rASSERT(owner)) return false;
  *s << "Export " << (export_ ? "1\n" : "0\n");
  auto* behaviour = dynamic_cast<rFunctionality*>(list_);
  // A field that was read but not yet resolved has no live list, so its stored id is written back
  // unchanged.
  unsigned long long id = behaviour ? owner->ConvertPointerStream(behaviour) : storedList_;
  *s << "Container " << id << "\n";
  return s->Assert();
}

bool rSimExportField::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Export:Container")) {
    case 1: {
      long long v = 0;
      if (!s->ReadInt(v)) return false;
      export_ = v != 0;
      return s->Assert();
    }
    case 2: {
      long long v = 0;
      if (!s->ReadInt(v)) return false;
      // No behaviour has a negative id, so such an id names no list; it is
      // kept as none, since the unsigned store would write it back as a
      // number the reader refuses.
      storedList_ = v < 0 ? 0 : std::uintptr_t(v);
      // The earlier list no longer counts once a new id is read; the field stays without a list
      // until Resolve.
      list_ = nullptr;
      return s->Assert();
    }
    default:
      return rSimInterfaceField::ReadToken(s, key);
  }
}

// --- tool and base export fields ---------------------------------------------------

namespace {

// The stored list behaviour of field, taken as an L; null when it is none.
template <class L>
L* ResolvedList(rSimInterface* owner, std::uintptr_t id) {
  // A behaviour of another list type gives null, so a field cannot end up holding a list of the
  // wrong kind.
  return owner && id ? dynamic_cast<L*>(owner->ConvertPointerNative(id)) : nullptr;
}

template <class F>
bool KindMatch(F* self, rSimInterfaceField* other) {
  // The types must be exactly equal, so a class derived from F does not match; this also makes the
  // static_cast below valid.
  if (!other || typeid(*other) != typeid(F)) return false;
  auto* b = static_cast<F*>(other);
  // Export flags 1 and 0, or 1 and 1, match; 0 and 0 do not, as neither side would lend.
  return self->GetList() && b->GetList() && (self->GetExport() || b->GetExport());
}

template <class F>
F* KindReferenceClone(F* self) {
  auto* copy = new F(*self);
  copy->SetSection(self->GetSection());
  // The copy constructor leaves only an id; setting the live list lets the clone connect at once,
  // as sections made from a template need.
  copy->SetList(self->GetList());
  return copy;
}

}  // namespace

void rSimToolExportField::Resolve() {
  rSimInterface* owner = GetOwner();
  if (!rASSERT(owner)) return;
  // Tested first so that a list which is already live is not replaced by null.
  if (StoredList()) SetList(ResolvedList<rSimToolList>(owner, StoredList()));
}

bool rSimToolExportField::Match(rSimInterfaceField* other) { return KindMatch(this, other); }

rSimInterfaceField* rSimToolExportField::ReferenceClone() { return KindReferenceClone(this); }

void rSimBaseExportField::Resolve() {
  rSimInterface* owner = GetOwner();
  if (!rASSERT(owner)) return;
  if (StoredList()) SetList(ResolvedList<rSimBaseList>(owner, StoredList()));
}

bool rSimBaseExportField::Match(rSimInterfaceField* other) { return KindMatch(this, other); }

rSimInterfaceField* rSimBaseExportField::ReferenceClone() { return KindReferenceClone(this); }
