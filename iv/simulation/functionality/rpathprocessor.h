#pragma once
// rPathProcessor: a behaviour bound to one frame of a conveyor's path. The
// conveyors that list it call ProcessPathTrigger when a part reaches that
// frame. "Frame" names the frame feature of the component.
#include "rt/rtpointervariable.h"
#include "service/rfeatures.h"
#include "simulation/functionality/rfunctionality.h"

class rPathProcessor : public rFunctionality {
public:
  using FrameVariable = rTPointerVariable<rFrameFeature, rFeatureNode>;

  rPathProcessor();
  rPathProcessor(const rPathProcessor& o);
  ~rPathProcessor() override;

  void Resolve() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  // A part reached the processor's frame on path.
  virtual void ProcessPathTrigger(rFunctionality* path, rSimResource* part) = 0;

  FrameVariable& Frame() { return frame_; }
  rFrameFeature* GetFrameFeature() { return frame_.Get(); }

private:
  rTSmartPtr<rFrameFeature> frameHolder_;
  FrameVariable frame_;
};
