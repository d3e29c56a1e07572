#pragma once
// rSimFrameContainer: a simple container that places each entering part on
// a frame of the component, chosen by the port number the part arrives
// with, and reports every part it takes in on its component signal.
#include "rt/rtpointervariable.h"
#include "rt/rtsmartlist.h"
#include "service/rfeatures.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rtsimsignal.h"

class rSimFrameContainer : public rSimContainer {
public:
  using FrameList = rTSmartList<rFrameFeature, rFrameFeature, rFrameFeature>;
  using FrameVariable = rTPointerListVariable<rFrameFeature, FrameList, rFeatureNode>;

  rSimFrameContainer();
  rSimFrameContainer(const rSimFrameContainer& o);
  ~rSimFrameContainer() override;

  const char* GetTypeName() const override { return "rSimFrameContainer"; }
  void Resolve() override;
  void Evaluate() override;
  void Open(rSimEngine* engine) override;
  // Under the node, on frame number port (the origin past the frames).
  void Add(rSimResource* part, std::uint16_t port) override;
  using rSimContainer::Add;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rSimFrameContainer(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  int GetFrameCount() const { return frames_.Count(); }
  rFrame* GetFrame(int k) const;
  rFrameFeature* GetFrameFeature(int k) const;
  void AddFrameFeature(rFrameFeature* f);
  void RemoveFrameFeature(rFrameFeature* f);
  void SetComponentSignal(rTSimSignal<rSimResource*>* signal) { signal_ = signal; }
  rTSimSignal<rSimResource*>* GetComponentSignal() const { return signal_.Get(); }
  FrameVariable& Frames() { return framesVar_; }

private:
  rTSmartPtr<rTSimSignal<rSimResource*>> signal_;
  std::int32_t signalId_ = 0;  // the stored id until Resolve
  FrameList frames_;
  FrameVariable framesVar_;
};
