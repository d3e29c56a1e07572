#pragma once
// rSimInterfaceSection: one way in which an interface can be connected - a
// named connector with a frame that places it on the component, an ordered
// list of typed fields and at most one constraint.
//
// Two sections match when they hold as many fields and every field matches
// the one at its position; connecting them connects the fields pairwise and
// either succeeds for every field or is rolled back in reverse order.
//
// Link states: free (link live, no link); saved (not live, the persistent
// connection record: peer interface Id, peer node Id, peer section index,
// from copying or reading); unlinked (not live, no link: the saved peer was
// not found); pending (not live, the peer section, after Resolve);
// connected (live, the peer section). UpdateConnection turns pending links
// into connections without matching. A saved connection to the section's
// own interface, or to a peer that is connected (or waits to connect) to
// another section, is refused with a message and leaves the section free.
#include <cstdint>
#include <memory>

#include "foundation/rstring.h"
#include "rt/rtqtable.h"

class rFrame;
class rFrameFeature;
class rFunctionality;
class rMatrix;
class rSimInterface;
class rSimInterfaceConstraint;
class rSimInterfaceField;
class rSimNode;
class rStream;

class rSimInterfaceSection {
public:
  // The saved form of a link.
  struct PersistentConnection {
    std::int32_t interfaceId = 0;
    std::int32_t nodeId = 0;
    std::int32_t sectionIndex = 0;
  };

  rSimInterfaceSection();
  // Copy for a copied interface owned by owner: name, "Frame", cloned
  // fields and constraint; the source's connection becomes saved data.
  rSimInterfaceSection(rSimInterfaceSection& source, rFunctionality* owner);
  rSimInterfaceSection(const rSimInterfaceSection&) = delete;
  rSimInterfaceSection& operator=(const rSimInterfaceSection&) = delete;
  // A live connection is undone (both interfaces hear of it); fields and
  // constraint are deleted.
  virtual ~rSimInterfaceSection();

  // --- virtual operations, in slot order ---
  virtual void Evaluate();
  virtual void Resolve();
  virtual void RemapFeatures();
  virtual rSimInterfaceSection* ReferenceClone();
  virtual bool Match(rSimInterfaceSection* other, rMatrix* matrix);
  virtual bool Connect(rSimInterfaceSection* other);
  virtual bool UnConnect(rSimInterfaceSection* other);
  virtual bool Read(rStream* s);
  virtual bool Write(rStream* s, const char* header);
  virtual bool WriteContent(rStream* s);
  virtual bool ReadToken(rStream* s, rString& key);

  rSimInterface* GetInterface() const { return owner_; }
  void SetInterface(rSimInterface* owner) { owner_ = owner; }
  // The scene frame of the "Frame" feature; null when unset.
  rFrame* GetFrame() const;
  rFrameFeature* GetFrameFeature() const;
  void SetFrameFeature(rFrameFeature* feature);
  // The "Frame" variable reads its reference from the stream.
  bool ReadFrame(rStream* s);
  // The connected (or pending) peer; null otherwise.
  rSimInterfaceSection* GetConnectedSection() const { return link_; }
  bool IsConnected() const { return connected_; }
  bool IsLinkLive() const { return linkLive_; }
  bool IsResolved() const { return resolved_; }
  const rString& GetName() const { return name_; }
  void SetName(const rString& name) { name_ = name; }

  // --- fields and constraint ---
  void AddField(rSimInterfaceField* field);
  void RemoveField(rSimInterfaceField* field);
  int FieldCount() const { return fields_.Count(); }
  rSimInterfaceField* GetField(int i) const { return fields_[i]; }
  int GetFieldIndex(const rSimInterfaceField* field) const;
  // Exchanges the fields at positions a and b in place; false, changing
  // nothing, when either position is outside the table.
  bool SwapFields(int a, int b);
  void AddConstraint(rSimInterfaceConstraint* constraint);
  void RemoveConstraint(rSimInterfaceConstraint* constraint);
  int ConstraintCount() const { return constraint_ ? 1 : 0; }
  rSimInterfaceConstraint* GetConstraint(int) const { return constraint_; }

  void UnConnectField(int index, rSimInterfaceSection* other);
  void UpdateConnection();

  // --- saved connection data ---
  void AllocatePersistentConnectionData();
  bool HasPersistentConnectionData() const { return record_ != nullptr; }
  const PersistentConnection* GetPersistentConnectionData() const { return record_.get(); }
  void SetPersistentConnectionInterface(std::int32_t id);
  void SetPersistentConnectionNode(std::int32_t id);
  void SetPersistentConnectionSection(int index);
  void MovePersistentConnectionInformation(int index);

  // Only plug-and-play reads and writes it.
  int& WorkCounter() { return work_; }

private:
  struct FrameRef;
  // Posts why the saved connection to peer is not made (why: an English
  // text, translated here).
  void RefuseConnection(rSimInterfaceSection* peer, const char* why) const;

  bool resolved_ = false;
  bool linkLive_ = true;
  std::unique_ptr<FrameRef> frame_;
  bool connected_ = false;
  rSimInterface* owner_ = nullptr;
  rSimInterfaceSection* link_ = nullptr;
  std::unique_ptr<PersistentConnection> record_;
  rTQTable<rSimInterfaceField*> fields_;
  rSimInterfaceConstraint* constraint_ = nullptr;
  rString name_;
  int work_ = 0;
};
