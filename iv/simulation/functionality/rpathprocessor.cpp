/*
 * Binds a behaviour to one frame feature of its component: the reference is read or copied first,
 * looked up in Resolve and written back as "Frame".
 */
#include "simulation/functionality/rpathprocessor.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "service/rfeatures.h"

namespace {
constexpr unsigned kFrameFlags = 520;
}

rPathProcessor::rPathProcessor() : frame_("Frame", &frameHolder_, nullptr) {
  frame_.SetFlags(kFrameFlags);
  frame_.SetSourceResolver(GetFeatureResolver());
  AddVariable(&frame_);
}

rPathProcessor::rPathProcessor(const rPathProcessor& o) : rFunctionality(o), frame_("Frame", &frameHolder_, nullptr) {
  frame_.SetFlags(kFrameFlags);
  frame_.SetSourceResolver(GetFeatureResolver());
  // The copy's variable points at its own holder, so the reference has to be carried over
  // separately.
  frame_.CopyFromPtrVar(&const_cast<rPathProcessor&>(o).frame_);
  AddVariable(&frame_);
}

rPathProcessor::~rPathProcessor() = default;

void rPathProcessor::Resolve() {
  rFunctionality::Resolve();
  // The frame is one of the component's features.
  rASSERT(GetResource());
  // The resolver must be set before Validate, which looks the frame up through it.
  frame_.SetSourceResolver(GetFeatureResolver());
  frame_.Validate();
}

bool rPathProcessor::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Frame") != 1) return rFunctionality::ReadToken(s, key);
  return frame_.ReadValue(s) && s->Assert();
}

bool rPathProcessor::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  // A reference not yet resolved is written too, so saving early does not lose it.
  if (frame_.Get() || frame_.IsPending()) {
    *s << "Frame ";
    frame_.WriteValue(s);
    *s << "\n";
  }
  return s->Assert();
}
