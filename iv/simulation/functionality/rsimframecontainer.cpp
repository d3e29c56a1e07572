/*
 * Sets each part that arrives by port on the frame with the same number, then holds it and reports
 * it on the component signal. Add does the placing and ProcessEvent the reporting. The signal is
 * kept as a number in signalId_ after reading or copying, and becomes a pointer only in Resolve.
 * framesVar_ works on the same frames_ list that the frame methods use.
 */
#include "simulation/functionality/rsimframecontainer.h"

#include <string>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rframe.h"
#include "scene/rmessage.h"
#include "simulation/resource/rsimresource.h"

rSimFrameContainer::rSimFrameContainer() : framesVar_("Frames", &frames_) {
  blocksVar_.SetFlag(1024);
  capacity_.SetFlag(1536);
  connections_.SetFlag(1024);
  framesVar_.SetFlag(512);
  framesVar_.GetFilter().SetResolver(GetFeatureResolver());
  AddVariable(&framesVar_);
}

// framesVar_ is bound to this object's own frames_, so its set-up is repeated here before the
// entries are copied.
rSimFrameContainer::rSimFrameContainer(const rSimFrameContainer& o) : rSimContainer(o), framesVar_("Frames", &frames_) {
  blocksVar_.SetFlag(1024);
  capacity_.SetFlag(1536);
  connections_.SetFlag(1024);
  framesVar_.SetFlag(512);
  framesVar_.GetFilter().SetResolver(GetFeatureResolver());
  AddVariable(&framesVar_);
  framesVar_.CopyFromPtrListVar(&const_cast<rSimFrameContainer&>(o).framesVar_);
  // The copy takes the signal's Id, not its pointer: if the source points to signal 42, the copy
  // holds 42 and reports nothing until its own Resolve.
  signalId_ = o.signal_.Get() ? o.signal_.Get()->GetId() : o.signalId_;
}

rSimFrameContainer::~rSimFrameContainer() = default;

void rSimFrameContainer::Resolve() {
  rSimContainer::Resolve();
  if (!rASSERT(GetResource())) return;
  if (signalId_ != 0) {
    rFunctionality* f = ConvertPointerNative(StoredRef(signalId_));
    auto* signal = dynamic_cast<rTSimSignal<rSimResource*>*>(f);
    // Only a component signal can carry the part; anything else is dropped.
    if (f && !signal)
      if (rMessageContext* context = rMessageContext::Get())
        context->AddMessage(rString(rxlt("\"ResourceSignal\" %1 is not a component signal; it is not used",
                                         std::to_string(signalId_).c_str())));
    signal_ = signal;
    // With the number cleared, a later Resolve keeps the pointer found here.
    signalId_ = 0;
  }
  framesVar_.GetFilter().SetResolver(GetFeatureResolver());
  framesVar_.Validate();
}

void rSimFrameContainer::Evaluate() { rASSERT(GetResource()); }

void rSimFrameContainer::Open(rSimEngine* engine) {
  rSimContainer::Open(engine);
  // Clears the part left from an earlier run without triggering, so the reset is not announced as
  // an arrival.
  if (rTSimSignal<rSimResource*>* s = signal_.Get()) s->SetValue(nullptr);
}

rFrame* rSimFrameContainer::GetFrame(int k) const {
  rFrameFeature* f = GetFrameFeature(k);
  return f ? f->GetFrame() : nullptr;
}

rFrameFeature* rSimFrameContainer::GetFrameFeature(int k) const {
  return k >= 0 && k < frames_.Count() ? frames_[k].Get() : nullptr;
}

void rSimFrameContainer::AddFrameFeature(rFrameFeature* f) {
  if (f) frames_.Add(f);
}

// Later frames move down by one, which changes the ports they serve: after removing frame 1 of
// three, the former frame 2 serves port 1.
void rSimFrameContainer::RemoveFrameFeature(rFrameFeature* f) {
  const int i = frames_.Find(f);
  if (i >= 0) frames_.RemoveAt(i);
}

void rSimFrameContainer::Add(rSimResource* part, std::uint16_t port) {
  Attach(part);
  if (!part) return;
  rFrame* frame = GetFrame(port);
  // Written after Attach because a local matrix is relative to the parent. With two frames, port 2
  // finds none and gets the default matrix.
  part->Transform()->EditLocalMatrix() = frame ? frame->GetMatrix() : rMatrix();
}

double rSimFrameContainer::ProcessEvent(rSimEvent* event, rSimEvent::Type* next) {
  if (next) *next = rSimEvent::Hold;
  if (rTSimSignal<rSimResource*>* s = signal_.Get())
    if (event) s->SetAndTrigger(event->GetPart());
  return 0.0;
}

bool rSimFrameContainer::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("ResourceSignal:Frames")) {
    case 1: {
      int id = 0;
      *s >> id;
      if (s->Assert()) signalId_ = id;
      return s->Assert();
    }
    case 2: {
      rTokenBlock block(s);
      if (!block.Open()) return false;
      rStringToken word;
      // The word before each item, written as Func, is consumed but not checked.
      while (block.Next(word))
        if (!framesVar_.ReadNewItem(s)) return false;
      return block.IsClosed() && s->Assert();
    }
    default: return rSimContainer::ReadToken(s, key);
  }
}

bool rSimFrameContainer::WriteContent(rStream* s) {
  if (!rSimContainer::WriteContent(s)) return false;
  // The resolved signal takes precedence; the bare number is written only while Resolve has not
  // yet used it.
  if (rTSimSignal<rSimResource*>* signal = signal_.Get())
    *s << "ResourceSignal " << int(signal->GetId()) << "\n";
  else if (signalId_ != 0)
    *s << "ResourceSignal " << int(signalId_) << "\n";
  *s << "Frames\n{\n";
  for (int i = 0; i < framesVar_.GetCount(); ++i) {
    *s << "Func ";
    framesVar_.WriteItem(i, s);
    *s << "\n";
  }
  *s << "}\n";
  return s->Assert();
}
