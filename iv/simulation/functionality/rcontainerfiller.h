#pragma once
// rContainerFiller: fills the parts that pass it. A passing part carries a
// container behaviour named "Container"; once the behaviour behind the
// filler's output has accepted the part, the filler puts copies of its
// template into that container (a pattern container is filled up) and the
// part moves on. It holds no stock: its capacity answer is the downstream
// behaviour's. A component signal fills the component it carries.
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "scene/rsaveable.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimconnection.h"

class rContainerFiller : public rFunctionality, public rSaveable {
public:
  rContainerFiller();
  rContainerFiller(const rContainerFiller& o);
  ~rContainerFiller() override;

  const char* GetTypeName() const override { return "rContainerFiller"; }
  std::uint16_t Connections() override { return 2; }
  rSimConnection* GetConnection(std::uint16_t port) override;
  void Resolve() override;
  void Configure(rSimEngine* engine) override;
  void Add(rSimResource* part, std::uint16_t port) override;
  void Add(rSimResource* part, const rMatrix* pose) override;
  void Remove(rSimResource* part) override;
  rSimConnection* Destination(rSimResource*) override { return &output_; }
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  using rFunctionality::CheckCapacity;
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rContainerFiller(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  bool SaveToStream(rStream* stream) override;
  rString GetSaveName() override;
  bool HasChanged() override;
  bool CanCopy() override { return false; }
  bool CanSave() override;

  void FillContainer(rSimResource* part);
  // Reads the template; on failure the old one stays (reported).
  bool SetTemplate(const char* file);
  // Empties "Part" and takes the component as the template; the old one is
  // not deleted: it is the caller's.
  void SetTemplate(rSimResource* component);
  rSimResource* GetTemplate() const { return template_; }
  rSimResource* GetCurrentPart() const { return current_; }
  rTVariable<rString>& ContainerName() { return container_; }
  rTVariable<rUri>& Part() { return part_; }

private:
  rSimConnection input_;
  rSimConnection output_;
  rSimResource* current_ = nullptr;
  rTVariable<rString> container_;
  rTVariable<rUri> part_;
  rSimResource* template_ = nullptr;
  rTemplateCycle cycle_;
  rTReferenceVariable<rFunctionality> connections_;
};
