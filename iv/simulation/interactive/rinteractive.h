#pragma once
// Interactive behaviours react to mouse input on their component in the 3D
// view while the simulation is shown. rInteractive marks a behaviour
// interactive (flag 512), so that its node hands it the view events, and
// keeps a usage tip. rFunctionalityToggler switches a list of behaviours of
// its component on and off when a named geometry set of the component is
// clicked, and shows the state with an on or an off material on that set.
//
// Answers of ProcessInteractive (combined bit-wise by the node): 1 the event
// was taken, 8 no view data, 64 the geometry changed and must be redrawn.
#include <cstdint>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rgeoset.h"  // the picked set's weak pointer
#include "simulation/functionality/rfunctionality.h"

class rCommandEvent;
class rMaterial;
class rRayHit;
class rWindowData;

class rInteractive : public rFunctionality {
public:
  rInteractive();
  rInteractive(const rInteractive& o);
  ~rInteractive() override;

  void Resolve() override {}
  void RemapFeatures() override {}
  void Evaluate() override {}
  void Associate() override {}
  void UnAssociate() override {}
  void Turn(bool) override {}
  void Configure(rSimEngine*) override {}
  void Open(rSimEngine*) override {}
  void Halt(rSimEngine*) override {}
  void Continue(rSimEngine*) override {}
  void Close(rSimEngine*) override {}
  void Reschedule(rSimResource*) override {}
  bool ProcessSyncronized() override { return false; }
  void ProcessSignal(rSimSignal*) override {}
  void Update(double) override {}
  rFunctionality* Clone() override { return nullptr; }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // A view event on the behaviour's node; answers the bits above.
  virtual std::uint8_t ProcessInteractive(rCommandEvent* event, rWindowData* window, rRayHit* hit);

  const rString& GetUsageTip() const { return usageTip_; }
  void SetUsageTip(const rString& tip) { usageTip_ = tip; }

private:
  rString usageTip_;
};

class rFunctionalityToggler : public rInteractive {
public:
  enum ReferenceModes : std::uint8_t { GeometryMode = 0, SetMode = 1 };
  // The event kinds the toggler reacts to: a press picks, a click toggles.
  enum : int { PickEvent = 0, ToggleEvent = 2 };
  // Answer bits.
  enum : std::uint8_t { Taken = 1, NoWindow = 8, Redraw = 64 };

  rFunctionalityToggler();
  rFunctionalityToggler(const rFunctionalityToggler& o);
  ~rFunctionalityToggler() override;

  const char* GetTypeName() const override { return "rFunctionalityToggler"; }
  void Resolve() override;
  void Open(rSimEngine* engine) override;
  rFunctionality* Clone() override { return new rFunctionalityToggler(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  std::uint8_t ProcessInteractive(rCommandEvent* event, rWindowData* window, rRayHit* hit) override;

  std::uint8_t GetReferenceMode() const { return referenceMode_; }
  void SetReferenceMode(std::uint8_t mode) { referenceMode_ = mode; }
  const rString& GetReferenceName() const { return referenceName_; }
  void SetReferenceName(const rString& name) { referenceName_ = name; }
  bool GetInitialValue() const { return initialValue_; }
  void SetInitialValue(bool on) { initialValue_ = on; }
  bool GetState() const { return state_; }
  rMaterial* GetOnMaterial() const { return onMaterial_.Get(); }
  rMaterial* GetOffMaterial() const { return offMaterial_.Get(); }
  void SetOnMaterial(rMaterial* m);
  void SetOffMaterial(rMaterial* m);
  // The set the last press picked, while it lives (a rebuilt geometry
  // takes it away in the middle of a gesture).
  rGeoSet* GetPicked() const { return picked_.Get(); }

  // The toggled behaviours: live after Resolve (null where an Id named
  // none), stored Ids before.
  int GetToggleCount() const { return int(toggles_.size()); }
  rFunctionality* GetToggle(int i) const;
  StoredRef GetStoredToggle(int i) const;
  void AddToggle(rFunctionality* f);

private:
  struct Toggle {
    rTSmartPtr<rFunctionality> live;
    StoredRef stored = 0;
  };
  void SwitchToggles();
  // Gives a mesh set the material of the present state.
  bool ShowState(rGeoSet* set);

  std::uint8_t referenceMode_ = SetMode;
  rString referenceName_;
  bool initialValue_ = true;
  bool state_ = true;
  std::vector<Toggle> toggles_;
  rTSmartRefPtr<rMaterial> onMaterial_;
  rTSmartRefPtr<rMaterial> offMaterial_;
  rTSmartPtr<rGeoSet> picked_;
};
