/*
 * Publishes progress as a fraction and a text through event_, and remembers the last pair.
 * Instance objects mark running operations: depth_ counts those open on a context, and just the
 * outermost one announces start and end. One mutex guards this state and is held while handlers
 * run. Code without a context of its own uses the current one, or a built-in one when none is set.
 */
#include "scene/rprogresscontext.h"

#include <atomic>

#include "foundation/rmutex.h"

namespace {
std::atomic<rProgressContext*> g_current{nullptr};

rProgressContext* builtInContext() {
  static rProgressContext context;
  return &context;
}
}  // namespace

rProgressContext::rProgressContext() : mutex_(std::make_unique<rMutex>()) { event_.SetLock(mutex_.get()); }

rProgressContext::~rProgressContext() {
  // The exchange clears the pointer only if this context is still current. It needs a local
  // because a failed exchange overwrites the expected value.
  rProgressContext* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

rProgressContext* rProgressContext::Get() {
  rProgressContext* c = g_current.load();
  return c ? c : builtInContext();
}

void rProgressContext::MakeCurrent() { g_current.store(this); }

rProgressContext* rProgressContext::GetFrom(const rStream* stream) {
  return stream ? dynamic_cast<rProgressContext*>(stream->GetContext("Progress")) : nullptr;
}

void rProgressContext::AttachTo(rStream* stream) {
  if (stream) stream->SetContext("Progress", this);
}

void rProgressContext::Report(double fraction, const rString& text) {
  rMutexLock lock(*mutex_);
  // Stored before signalling, so a handler that asks for the last values gets the new ones.
  lastFraction_ = fraction;
  lastText_ = text;
  event_.Signal(fraction, text);
}

double rProgressContext::GetLastFraction() const {
  rMutexLock lock(*mutex_);
  return lastFraction_;
}

rString rProgressContext::GetLastText() const {
  rMutexLock lock(*mutex_);
  return lastText_;
}

int rProgressContext::GetDepth() const {
  rMutexLock lock(*mutex_);
  return depth_;
}

void rProgressContext::HandleProgress(int) {
  rProgressContext* c = Get();
  rMutexLock lock(*c->mutex_);
  // Repeats the last report, but only while an instance is open.
  if (c->depth_ > 0) c->event_.Signal(c->lastFraction_, c->lastText_);
}

// --- Instance --------------------------------------------------------------------

rProgressContext::Instance::Instance(const rString& text, bool flag1, bool flag2)
    : Instance(rProgressContext::Get(), text, flag1, flag2) {}

rProgressContext::Instance::Instance(rProgressContext* context, const rString& text, bool, bool)
    : context_(context ? context : rProgressContext::Get()), text_(text) {
  rMutexLock lock(*context_->mutex_);
  // Report locks the mutex again, so rMutex must let its holder re-enter. A nested instance raises
  // the depth without reporting; -1.0 marks the start and 2.0 the end.
  if (context_->depth_++ == 0) context_->Report(-1.0, text_);
}

rProgressContext::Instance::~Instance() {
  rMutexLock lock(*context_->mutex_);
  if (--context_->depth_ == 0) context_->Report(2.0, text_);
}

void rProgressContext::Instance::Reset(int count, const rString& text) {
  // A count of zero or less is stored as 0, which reports -1.0 and makes Advance do nothing.
  count_ = count > 0 ? count : 0;
  position_ = 0;
  if (!text.IsEmpty()) text_ = text;
  context_->Report(count_ > 0 ? 0.0 : -1.0, text_);
}

void rProgressContext::Instance::Advance(int n) {
  if (count_ <= 0) return;
  position_ += n;
  // Keeps the fraction within 0 to 1: with a count of 4, going from 3 by 2 is cut to 4 and reports
  // 1.0.
  if (position_ > count_) position_ = count_;
  if (position_ < 0) position_ = 0;
  context_->Report(double(position_) / double(count_), text_);
}

void rProgressContext::Instance::Set(double fraction) { context_->Report(fraction, text_); }
