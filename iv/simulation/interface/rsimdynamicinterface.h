#pragma once
// rSimDynamicInterface: an interface that can be connected to any number of
// other interfaces at once. It holds one template section; every new
// connection makes a fresh section from the template (reference clones of
// its fields: only the kinds that make them, such as signal fields, are
// carried), adds it to the section list and connects it. When the
// connection ends the section is removed and deleted.
//
// The block is the plain interface's, followed by the template under the
// header "TemplateSection".
#include "simulation/interface/rsiminterface.h"

class rSimDynamicInterface : public rSimInterface {
public:
  rSimDynamicInterface();
  rSimDynamicInterface(const rSimDynamicInterface& source);
  ~rSimDynamicInterface() override;

  const char* GetTypeName() const override { return "rSimDynamicInterface"; }
  rFunctionality* Clone() override;
  void Resolve() override;
  void RemapFeatures() override;
  void Evaluate() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  bool IsDynamic() const override { return true; }
  bool IsConnected() const override;
  bool Match(const rSimInterface* other) override;
  bool Connect(rSimInterface* other) override;
  bool UnConnect(rSimInterface* other) override;
  void UpdateConnection() override;
  rSimInterfaceSection* GetTemplateSection() const override;
  rSimInterfaceSection* NewDynamicSection() override;
  int GetConnectedInterfaceCount() const override;
  rSimInterface* GetConnectedInterface(int index) const override;
  int GetConnectedSectionCount() const override;
  // The peer section of the index-th connected section.
  rSimInterfaceSection* GetConnectedSection(int index) const override;
  // Appends without resolving.
  void AddSection(rSimInterfaceSection* section) override;
  void RemoveSection(rSimInterfaceSection* section) override;

  // The section of other that the template matches (a dynamic other: its
  // template); null when none.
  rSimInterfaceSection* FindMatchingSection(const rSimInterface* other) const;
  // other's first section connected to this interface.
  rSimInterfaceSection* FindMatchingConnectedSection(const rSimInterface* other) const;
  // This interface's first section connected to other.
  rSimInterfaceSection* FindMyMatchingConnectedSection(const rSimInterface* other) const;

private:
  // The index-th connected own section, counting in list order.
  rSimInterfaceSection* ConnectedOwn(int index) const;

  rTReferenceVariable<rSimDynamicInterface> dynamicSections_;
  rSimInterfaceSection* template_;
};
