#pragma once
// rSimWexField: the interface field that links the robot-program publishers
// of two components (rWexPublisher). It carries no value: it names its own
// component's publisher and says in which direction actions are offered.
// While its section is connected to a section whose field at the same place
// is also a WEX field, the publishers are linked:
//   Publish   - this field's publisher offers its actions to the peer's;
//   Subscribe - this field's publisher reaches the peer's actions.
// Either field may ask for either direction; both directions may hold.
//
// Keys: "Name", "Wex <id>" (the publisher's Id in the component, written
// only while the publisher is live), "Publish 0|1", "Subscribe 0|1" (any
// non-zero value reads as on). After reading or copying the publisher is a
// stored Id until Resolve. A field is live when it names a live publisher;
// only live fields match and connect.
#include "foundation/rsmarttarget.h"
#include "rt/rtsmartptr.h"
#include "simulation/interface/rsiminterfacefield.h"

class rWexPublisher;

class rSimWexField : public rSimInterfaceField, public rSmartTarget {
public:
  rSimWexField();
  // The publisher becomes its Id in the source's component, found again by
  // Resolve in the copy's; both flags are copied. The source must belong to
  // a section.
  rSimWexField(const rSimWexField& source);
  ~rSimWexField() override;

  // The flow kind on purpose: actions pass between the components; there is no robot-language kind.
  int GetType() const override { return FlowKind; }
  // A stored Id becomes the publisher of the owning component with that Id
  // (null when there is none); a live publisher stays.
  void Resolve() override;
  // Both are WEX fields and both are live.
  bool Match(rSimInterfaceField* other) override;
  // Links the two publishers in the directions the flags ask for; false
  // (nothing changed) when either field is not live. A field that is still
  // linked is unlinked from its old peer first, so links never double.
  bool Connect(rSimInterfaceField* other) override;
  using rSimInterfaceField::UnConnect;
  // Removes exactly the links Connect made; always true.
  bool UnConnect(rSimInterfaceField* other) override;
  rSimInterfaceField* Clone() override;
  // Same name, section, live publisher and flags.
  rSimInterfaceField* ReferenceClone() override;
  bool WriteContent(rStream* s) override;
  bool ReadToken(rStream* s, rString& key) override;

  // The live publisher; null while it is a stored Id or gone.
  rWexPublisher* GetPublisher() const;
  void SetPublisher(rWexPublisher* publisher);
  bool IsLive() const { return GetPublisher() != nullptr; }
  bool GetPublish() const { return publish_; }
  void SetPublish(bool on) { publish_ = on; }
  bool GetSubscribe() const { return subscribe_; }
  void SetSubscribe(bool on) { subscribe_ = on; }

private:
  rTSmartPtr<rWexPublisher> publisher_;
  bool publish_ = false;
  bool subscribe_ = false;
  // The link in place, kept on both fields from each one's side: the peer
  // field, the two publishers linked and the directions made (own actions
  // offered to the peer's publisher, the peer's actions reached). Unlinking
  // removes what was made, from whichever side the sections unconnect, even
  // when the flags changed in between.
  void Record(rSimWexField* peer, rWexPublisher* own, rWexPublisher* other, bool offered, bool reached);
  void Forget();
  void Unlink();
  rTSmartPtr<rSimWexField> peer_;
  rTSmartPtr<rWexPublisher> linkedOwn_;
  rTSmartPtr<rWexPublisher> linkedPeer_;
  bool offered_ = false;
  bool reached_ = false;
};
