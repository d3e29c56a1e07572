/*
 * Links the publishers of two connected components and later removes that link. The publisher
 * reference is live or a stored Id, and a stored one must pass through Resolve before Match and
 * Connect accept the field. Connect records the link on both fields, each from its own side,
 * before it tells the publishers. Unlink works from that record alone, not from the current flags
 * or publisher, and serves UnConnect, a repeated Connect and the destructor.
 */
#include "simulation/interface/rsimwexfield.h"

#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "simulation/functionality/rsmarttargetid.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/wex/publisher/rwexpublisher.h"

rSimWexField::rSimWexField() = default;

// The link record is left at its defaults: the copy starts unlinked, so its destructor cannot
// remove links that belong to the source.
rSimWexField::rSimWexField(const rSimWexField& source)
    : rSimInterfaceField(source), rSmartTarget(), publish_(source.publish_), subscribe_(source.subscribe_) {
  rASSERT(source.GetSection());
  rSimInterface* owner = source.GetOwner();
  if (rWexPublisher* p = source.GetPublisher())
    rSetStoredTarget(publisher_, owner ? owner->ConvertPointerPersistent(p) : rSmartTargetId::Value(0));
  else if (rHoldsStoredTarget(source.publisher_))
    rSetStoredTarget(publisher_, rGetStoredTarget(source.publisher_));
}

rSimWexField::~rSimWexField() {
  // A field that dies while linked takes its links with it.
  if (!peer_.IsNull() || !linkedOwn_.IsNull()) Unlink();
}

rWexPublisher* rSimWexField::GetPublisher() const { return publisher_.Get(); }

void rSimWexField::SetPublisher(rWexPublisher* publisher) { publisher_ = publisher; }

void rSimWexField::Resolve() {
  if (!rASSERT(GetSection())) return;
  // A live reference (a reference clone, a second resolve walk) is kept:
  // dropping it would leave the field unable to connect.
  if (!rHoldsStoredTarget(publisher_)) return;
  rSmartTargetId::Value id = rGetStoredTarget(publisher_);
  rSimInterface* owner = GetOwner();
  // Id 0, a missing component and a behaviour that is no publisher all end as null, which leaves
  // the field not live.
  rFunctionality* f = owner && id ? owner->ConvertPointerNative(id) : nullptr;
  publisher_ = dynamic_cast<rWexPublisher*>(f);
}

bool rSimWexField::Match(rSimInterfaceField* other) {
  if (!other || typeid(*other) != typeid(*this)) return false;
  return IsLive() && static_cast<rSimWexField*>(other)->IsLive();
}

void rSimWexField::Record(rSimWexField* peer, rWexPublisher* own, rWexPublisher* other, bool offered, bool reached) {
  peer_ = peer;
  linkedOwn_ = own;
  linkedPeer_ = other;
  offered_ = offered;
  reached_ = reached;
}

void rSimWexField::Forget() { Record(nullptr, nullptr, nullptr, false, false); }

bool rSimWexField::Connect(rSimInterfaceField* other) {
  // A saved connection is restored without matching: the peer's kind is
  // tested here as well.
  if (!other || typeid(*other) != typeid(*this)) return false;
  auto* b = static_cast<rSimWexField*>(other);
  rWexPublisher* pa = GetPublisher();
  rWexPublisher* pb = b->GetPublisher();
  // Tested before anything is unlinked, so a refused call leaves an existing link in place.
  if (!pa || !pb) return false;
  // Connecting again without unconnecting would double every link.
  if (!peer_.IsNull()) Unlink();
  // The peer may still be linked to a third field, and a field has room for one record only. If
  // the two were linked to each other, the Unlink above has already cleared both.
  if (!b->peer_.IsNull()) b->Unlink();

  pa->AddWexConnection(this);
  pb->AddWexConnection(b);
  // Either side can ask for a direction. With only this field's Publish on, offered is true and
  // reached false: pb becomes a subscriber of pa, and pa a publisher of pb. The peer's Subscribe
  // alone gives the same.
  bool offered = publish_ || b->subscribe_;
  bool reached = subscribe_ || b->publish_;
  // Recorded first: the notifications below may reach code that unconnects.
  Record(b, pa, pb, offered, reached);
  // The directions swap for the peer, since what one side offers the other reaches; this lets
  // either field undo the link.
  b->Record(this, pb, pa, reached, offered);
  if (offered) {
    pa->AddSubscriber(pb);
    pb->AddPublisher(pa);
  }
  if (reached) {
    pb->AddSubscriber(pa);
    pa->AddPublisher(pb);
  }
  return true;
}

void rSimWexField::Unlink() {
  rSimWexField* b = peer_.Get();
  rWexPublisher* pa = linkedOwn_.Get();
  rWexPublisher* pb = linkedPeer_.Get();
  bool offered = offered_;
  bool reached = reached_;
  // The record is held in locals and cleared on both fields before any publisher is called, so a
  // nested unconnect finds no link to remove twice.
  Forget();
  if (b && b->peer_.Get() == this) b->Forget();
  if (pa) pa->RemoveWexConnection(this);
  // The peer's publisher knows this connection by the peer field, so there is nothing to hand it
  // once that field is gone.
  if (pb && b) pb->RemoveWexConnection(b);
  if (offered) {
    if (pa) pa->RemoveSubscriber(pb);
    if (pb) pb->RemovePublisher(pa);
  }
  if (reached) {
    if (pb) pb->RemoveSubscriber(pa);
    if (pa) pa->RemovePublisher(pb);
  }
}

bool rSimWexField::UnConnect(rSimInterfaceField* other) {
  auto* b = dynamic_cast<rSimWexField*>(other);
  // A field linked to one peer and asked to unconnect from another keeps its link.
  if (!b || peer_.Get() != b) return true;
  Unlink();
  return true;
}

rSimInterfaceField* rSimWexField::Clone() { return new rSimWexField(*this); }

rSimInterfaceField* rSimWexField::ReferenceClone() {
  auto* copy = new rSimWexField;
  copy->SetName(GetName());
  copy->SetSection(GetSection());
  copy->publisher_ = GetPublisher();
  copy->publish_ = publish_;
  copy->subscribe_ = subscribe_;
  return copy;
}

bool rSimWexField::WriteContent(rStream* s) {
  if (!rSimInterfaceField::WriteContent(s)) return false;
  if (!rASSERT(GetSection())) return false;
  rSimInterface* owner = GetOwner();
  if (rWexPublisher* p = GetPublisher(); p && owner) *s << "Wex " << (unsigned long long)owner->ConvertPointerStream(p) << "\n";
  *s << "Publish " << (publish_ ? 1 : 0) << "\n";
  *s << "Subscribe " << (subscribe_ ? 1 : 0) << "\n";
  return s->Assert();
}

bool rSimWexField::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Wex:Publish:Subscribe:")) {
    case 1: {
      // Any integer is kept as the placeholder: one that names no behaviour
      // (a negative one included) resolves to nothing, and the field then
      // cannot connect.
      long long id = 0;
      if (!s->ReadInt(id)) return false;
      rSetStoredTarget(publisher_, rSmartTargetId::Value(id));
      return s->Assert();
    }
    // Both flags read alike; the index picks the flag, and a value such as 5 or -1 turns it on
    // just as 1 does.
    case 2:
    case 3: {
      long long v = 0;
      if (!s->ReadInt(v)) return false;
      (key.KeyIndex("Wex:Publish:Subscribe:") == 2 ? publish_ : subscribe_) = v != 0;
      return s->Assert();
    }
    default:
      return rSimInterfaceField::ReadToken(s, key);
  }
}
