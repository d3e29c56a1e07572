#include "foundation/rsmarttarget.h"

rSmartTarget::~rSmartTarget() { NotifyAll(); }

void rSmartTarget::AddListener(rSmartListener* l) {
  if (l) listeners_.push_back(l);
}

void rSmartTarget::RemoveListener(rSmartListener* l) {
  // Recent registrations are the likeliest to go first.
  for (std::size_t i = listeners_.size(); i > head_; --i) {
    if (listeners_[i - 1] == l) {
      listeners_.erase(listeners_.begin() + std::ptrdiff_t(i - 1));
      return;
    }
  }
}

void rSmartTarget::Invalidate() { NotifyAll(); }

void rSmartTarget::NotifyAll() {
  // Pop each listener before telling it; a listener added meanwhile is told
  // too, one removed meanwhile is not.
  while (head_ < listeners_.size()) {
    rSmartListener* l = listeners_[head_++];
    l->TargetDied(this);
  }
  listeners_.clear();
  head_ = 0;
}
