#pragma once
// rSimInterface: the behaviour through which a component is connected to
// another. It holds an ordered list of sections, each one way of connecting;
// two interfaces are connected when one section of each is connected to the
// other, which connects the sections' fields pairwise (ports, signals, the
// node hierarchy, export lists).
//
// A plain interface takes part in at most one connection at a time: its
// sections are alternatives, the first section that matches is used. The
// dynamic interface (rsimdynamicinterface.h) makes a new section for every
// connection.
//
// Callers ask Match first and Connect only when it answered true. Saved
// connections come back after loading or copying without matching: the
// sections resolve their saved peers and UpdateConnection connects them.
//
// Block keys: "Section" blocks, "AngleTolerance" (written when not 360),
// "Abstract 1", "IndicationDistance" (written when not 600; the variable is
// "IndicateDistance"), "MagnetDistance" (written when not 250); and the older
// single-section form "Frame", "Fields", "Connection", "ConnectionNode",
// "ConnectionSection", which fills the first section.
#include "rt/rtcmdevent.h"
#include "rt/rtqtable.h"
#include "rt/rtvariable.h"
#include "rt/rtpointervariable.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsiminterfacefield.h"
#include "simulation/interface/rsiminterfacesection.h"

class rSimInterface : public rFunctionality {
public:
  using ConnectionEvent = rTCmdEvent3<bool, rSimInterface*, rSimInterfaceSection*>;

  rSimInterface();
  // The four settings and a copy of every section (whose connection becomes
  // saved data); not resolved.
  rSimInterface(const rSimInterface& source);
  ~rSimInterface() override;

  const char* GetTypeName() const override { return "rSimInterface"; }
  rFunctionality* Clone() override;
  void Resolve() override;
  void RemapFeatures() override;
  void Evaluate() override;
  void UnAssociate() override;
  // Sets or clears the on flag only; synchronized behaviours are not
  // switched.
  void Turn(bool on) override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // --- interface operations, in slot order ---
  virtual bool IsAbstract() const;
  virtual bool IsDynamic() const;
  virtual bool IsConnected() const;
  virtual bool Match(const rSimInterface* other);
  virtual bool Connect(rSimInterface* other);
  virtual bool UnConnect(rSimInterface* other);
  virtual void UpdateConnection();
  virtual rSimInterfaceSection* GetTemplateSection() const;
  virtual rSimInterfaceSection* NewDynamicSection();
  virtual int GetConnectedInterfaceCount() const;
  virtual rSimInterface* GetConnectedInterface(int index) const;
  virtual int GetConnectedSectionCount() const;
  virtual rSimInterfaceSection* GetConnectedSection(int index) const;
  virtual void AddSection(rSimInterfaceSection* section);
  virtual void RemoveSection(rSimInterfaceSection* section);
  virtual int SectionCount() const;
  virtual rSimInterfaceSection* GetSection(int index) const;
  virtual int GetSectionIndex(const rSimInterfaceSection* section) const;
  virtual int GetConnectedSectionIndex(const rSimInterfaceSection* section) const;
  virtual void NotifyConnectionChange(bool connected, rSimInterfaceSection* section);

  // Exchanges the sections at positions a and b in place (the editors'
  // reordering); nothing is notified. False, changing nothing, when either
  // position is outside the table.
  bool SwapSections(int a, int b);

  // The first own section that matches a section of other (a dynamic
  // other: its template section); peer receives the other's section.
  rSimInterfaceSection* FindMatchingSection(const rSimInterface* other, rSimInterfaceSection** peer);
  ConnectionEvent& GetInterfaceConnectionEvent() { return connectionEvent_; }

  // --- plug-and-play settings ---
  void SetAngleTolerance(double degrees);
  double GetAngleTolerance() const;
  void SetPlugPlayIndicationDistance(double d);
  double GetPlugPlayIndicationDistance() const;
  void SetPlugPlayMagnetDistance(double d);
  double GetPlugPlayMagnetDistance() const;
  double GetPlugPlayIndicationSquared() const;
  double GetPlugPlayMagnetSquared() const;
  void SetAbstract(bool on) { abstract_.SetValue(on); }

protected:
  bool IsResolved() const { return resolved_; }
  rTQTable<rSimInterfaceSection*>& Sections() { return sections_; }

private:
  void RegisterVariables();
  // The first section, made (with empty saved data) when there is none.
  rSimInterfaceSection* FirstSection();

  rTQTable<rSimInterfaceSection*> sections_;
  rTVariable<bool> abstract_;
  rTVariable<double> indicateDistance_;
  rTVariable<double> magnetDistance_;
  rTVariable<double> angleTolerance_;
  bool resolved_ = false;
  rTReferenceVariable<rSimInterface> sectionsVariable_;
  ConnectionEvent connectionEvent_;
};
