#pragma once
// Hierarchy and configure fields.
//
// rSimHierarchyField makes a connection mechanical: when two sections
// connect, the node of the field whose "Mount" is clear is hung under the
// node of the field whose "Mount" is set, placed so that the two fields'
// frames coincide (without frames it keeps its place in the world); on
// unconnecting it returns under the world root where it stands in the
// world. A mount that would hang a node under itself or its own descendant
// is refused.
//
// rSimConfigureField ties a bool signal to the connection: true while the
// sections are connected, false after. Joining the two fields' signals is
// not implemented; connecting posts a notice that says so.
#include <memory>

#include "rt/rtsmartptr.h"
#include "simulation/interface/rsiminterfacefield.h"

class rFrame;
class rFrameFeature;
class rSimNode;
template <class T>
class rTSimSignal;

class rSimHierarchyField : public rSimInterfaceField {
public:
  rSimHierarchyField();
  // "Mount" and both references (by their texts).
  rSimHierarchyField(rSimHierarchyField& source);
  ~rSimHierarchyField() override;

  int GetType() const override { return HierarchyKind; }
  void Resolve() override;
  // Another hierarchy field, both nodes given, one parent side and one
  // child side.
  bool Match(rSimInterfaceField* other) override;
  bool Connect(rSimInterfaceField* other) override;
  using rSimInterfaceField::UnConnect;
  bool UnConnect(rSimInterfaceField* other) override;
  rSimInterfaceField* Clone() override;
  bool WriteContent(rStream* s) override;
  bool ReadToken(rStream* s, rString& key) override;

  bool GetMount() const { return mount_; }
  void SetMount(bool on) { mount_ = on; }
  rSimNode* GetNode() const;
  void SetNode(rSimNode* node);
  rFrameFeature* GetFrameFeature() const;
  void SetFrameFeature(rFrameFeature* feature);
  // The scene frame of the frame feature; null without one.
  rFrame* GetFrame() const;

private:
  struct Refs;
  bool mount_ = true;
  std::unique_ptr<Refs> refs_;
};

class rSimConfigureField : public rSimInterfaceField {
public:
  rSimConfigureField();
  // The signal as its Id in the source owner's component.
  rSimConfigureField(rSimConfigureField& source);
  ~rSimConfigureField() override;

  int GetType() const override { return ConfigureKind; }
  void Resolve() override;
  bool Match(rSimInterfaceField* other) override;
  // Raises the signal and posts the not-implemented notice.
  bool Connect(rSimInterfaceField* other) override;
  using rSimInterfaceField::UnConnect;
  bool UnConnect(rSimInterfaceField* other) override;
  rSimInterfaceField* Clone() override;
  bool WriteContent(rStream* s) override;
  bool ReadToken(rStream* s, rString& key) override;

  rTSimSignal<bool>* GetSignal() const;
  void SetSignal(rTSimSignal<bool>* signal);

private:
  rTSmartPtr<rFunctionality> signal_;
};
