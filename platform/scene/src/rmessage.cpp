#include "scene/rmessage.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rmutex.h"

namespace {
// The innermost open level of each thread; levels link outwards.
thread_local const rMessageLevel* t_currentLevel = nullptr;
}  // namespace

// --- rMessage --------------------------------------------------------------

rMessage::rMessage() : level_(CurrentLevel()) {}

rMessage::rMessage(const rString& text, int level) : rException(text), level_(level) {}

rMessage::rMessage(const rString& text, const rMessageLevel& level) : rException(text), level_(level.GetDepth()) {}

rMessage::rMessage(const rString& text, const rString& detail, int flags)
    : rException(text), detail_(detail), flags_(flags), level_(CurrentLevel()) {}

rMessage::rMessage(const rString& text, const rMessage& inner, int flags)
    : rException(text), flags_(flags), level_(CurrentLevel()) {
  rMessage* copy = new rMessage(inner);
  AddChild(copy);
}

rMessage::rMessage(const rMessage& o) : rTNode<rMessage>(o), rException(o) {
  CopyFields(o);
  CopyInner(o);
}

rMessage& rMessage::operator=(const rMessage& o) {
  if (this == &o) return *this;
  // o may be one of our own inner messages: copy before dropping them.
  rMessage copy(o);
  DeleteChildren();
  text_ = copy.text_;
  CopyFields(copy);
  CopyInner(copy);
  return *this;
}

rMessage::~rMessage() {
  if (ownsContext_ && parent) {
    rMessage* root = parent;
    while (root->parent) root = root->parent;
    Detach();
    delete root;
  }
}

void rMessage::CopyFields(const rMessage& o) {
  text_ = o.text_;
  detail_ = o.detail_;
  flags_ = o.flags_;
  level_ = o.level_;
}

void rMessage::CopyInner(const rMessage& o) {
  // A worklist instead of recursion: a chain of inner messages may be as
  // long as the nesting of whatever raised it.
  std::vector<std::pair<const rMessage*, rMessage*>> work;  // a source and its copy
  work.emplace_back(&o, this);
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    const rMessage* last = from->firstChild;
    while (last && last->next) last = last->next;
    // AddChild puts a child first: add the copies last to first to keep order.
    for (const rMessage* c = last; c; c = c->prev) {
      auto* copy = new rMessage;
      copy->CopyFields(*c);
      to->AddChild(copy);
      work.emplace_back(c, copy);
    }
  }
}

rString rMessage::GetError() const {
  // Each message's line, then its inner messages' texts, depth first: the
  // walk is iterative, as deep chains must not run the stack out.
  std::string s;
  auto line = [&s](const rMessage* m) {
    s += m->text_.Str();
    if (!m->detail_.IsEmpty()) {
      s += ": ";
      s += m->detail_.Str();
    }
  };
  line(this);
  const rMessage* m = firstChild;
  while (m) {
    s += '\n';
    line(m);
    if (m->firstChild) {
      m = m->firstChild;
      continue;
    }
    while (m != this && !m->next) m = m->parent;
    m = m == this ? nullptr : m->next;
  }
  return rString(std::move(s));
}

rMessage* rMessage::CopyWithContext() const {
  rMessage* copy = new rMessage(*this);
  rMessage* below = copy;
  for (const rMessage* p = parent; p; p = p->parent) {
    rMessage* context = new rMessage;
    context->CopyFields(*p);
    context->AddChild(below);
    below = context;
  }
  copy->ownsContext_ = copy->parent != nullptr;
  return copy;
}

int rMessage::CurrentLevel() {
  const rMessageLevel* l = t_currentLevel;
  return l ? l->GetDepth() : 0;
}

// --- rMessageLevel ---------------------------------------------------------

rMessageLevel::rMessageLevel(const rString& title) : title_(title) { Open(); }

rMessageLevel::rMessageLevel(const rString& title, rStream* stream)
    : title_(title), context_(rMessageContext::GetFrom(stream)) {
  Open();
}

rMessageLevel::rMessageLevel(const rString& title, rMessageContext* context) : title_(title), context_(context) {
  // The title is posted under the outer levels, before this one opens.
  if (context_) context_->AddMessage(title_);
  Open();
}

void rMessageLevel::Open() {
  outer_ = t_currentLevel;
  depth_ = outer_ ? outer_->depth_ + 1 : 1;
  t_currentLevel = this;
}

rMessageLevel::~rMessageLevel() {
  if (t_currentLevel == this) {
    t_currentLevel = outer_;
    return;
  }
  // Closed out of order: unlink it so that the chain never dangles.
  for (const rMessageLevel* l = t_currentLevel; l; l = l->outer_)
    if (l->outer_ == this) {
      const_cast<rMessageLevel*>(l)->outer_ = outer_;
      break;
    }
}

rMessage rMessageLevel::Wrap(const rMessage& m) const {
  if (m.GetLevel() < depth_) return m;
  rMessage wrapped(title_, m, m.GetFlags());
  wrapped.SetLevel(depth_ - 1);
  return wrapped;
}

const rMessageLevel* rMessageLevel::Current() { return t_currentLevel; }

// --- rMessageContext -------------------------------------------------------

namespace {
std::atomic<rMessageContext*> g_current{nullptr};

// Never destroyed: threads and the assertion sink may post until the very end.
rMessageContext* builtInContext() {
  static rMessageContext* context = new rMessageContext("Main Context");
  return context;
}

// Failed internal checks go to the main context's debug channel. A check that
// fails while that report is being delivered is not reported again.
thread_local bool t_inAssertSink = false;
void assertSink(const char* file, int line, const char* text) {
  if (t_inAssertSink) return;
  t_inAssertSink = true;
  try {
    rMessageContext::Get()->AddDebug(
        Format("Assertion failed: %s (%s:%d)", text ? text : "", file ? file : "?", line));
  } catch (...) {
    // Reporting must not turn into a second failure.
  }
  t_inAssertSink = false;
}

struct AssertSinkRegistration {
  AssertSinkRegistration() { rAddAssertSink(&assertSink); }
  ~AssertSinkRegistration() { rRemoveAssertSink(&assertSink); }
} g_assertSinkRegistration;
}  // namespace

rMessageContext::rMessageContext(const rString& name) : name_(name), mutex_(std::make_unique<rMutex>()) {
  event_.SetLock(mutex_.get());
}

rMessageContext::~rMessageContext() {
  rMessageContext* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

rMessageContext* rMessageContext::Get() {
  rMessageContext* c = g_current.load();
  return c ? c : builtInContext();
}

void rMessageContext::MakeCurrent() { g_current.store(this); }

rMessageContext* rMessageContext::GetFrom(const rStream* stream) {
  return stream ? dynamic_cast<rMessageContext*>(stream->GetContext("Messages")) : nullptr;
}

void rMessageContext::AttachTo(rStream* stream) {
  if (stream) stream->SetContext("Messages", this);
}

void rMessageContext::AddMessage(const rString& text) { Post(rMessage(text), 0); }
void rMessageContext::AddMessage(const rMessage& message) { Post(message, 0); }
void rMessageContext::AddNote(const rString& text) { Post(rMessage(text, rString(), 0), 0); }
void rMessageContext::AddWarning(const rString& text) { Post(rMessage(text), rMessage::Warning); }
void rMessageContext::AddWarning(const rMessage& message) { Post(message, rMessage::Warning); }
void rMessageContext::AddError(const rString& text) { Post(rMessage(text), rMessage::Error); }
void rMessageContext::AddError(const rMessage& message) { Post(message, rMessage::Error); }
void rMessageContext::AddDebug(const rString& text) { Post(rMessage(text, rString(), rMessage::Debug), 0); }
void rMessageContext::AddDebug(const rMessage& message) { Post(message, rMessage::Debug); }

namespace {
// Adds flags to a message and its inner messages; a detail text without inner
// message becomes one, so that the panel shows it on a line of its own.
void preparePosted(rMessage* top, int addFlags) {
  // Pre-order without recursion; the walk stays inside top's subtree.
  rMessage* m = top;
  while (m) {
    m->AddFlags(addFlags);
    if (!m->GetDetail().IsEmpty() && !m->firstChild) {
      m->AddChild(new rMessage(m->GetDetail(), rString(), m->GetFlags()));
      m->SetDetail(rString());
    }
    if (m->firstChild) {
      m = m->firstChild;
      continue;
    }
    while (m != top && !m->next) m = m->parent;
    m = m == top ? nullptr : m->next;
  }
}
}  // namespace

void rMessageContext::Post(const rMessage& message, int addFlags) {
  {
    // Without a listener the chain built below would go straight to waste;
    // readers post a debug note for every node they read.
    std::lock_guard<rMutex> lock(*mutex_);
    if (event_.ConnectionCount() == 0) return;
  }
  // The chain is built on the poster's thread from its own open levels: those
  // opened for this context or for none, up to the message's own level.
  rMessage* top = new rMessage(message);
  preparePosted(top, addFlags);
  std::vector<const rMessageLevel*> levels;
  for (const rMessageLevel* l = rMessageLevel::Current(); l; l = l->GetOuter())
    if (l->GetDepth() <= message.GetLevel() && (!l->GetContext() || l->GetContext() == this)) levels.push_back(l);
  rMessage* below = top;
  for (const rMessageLevel* l : levels) {  // innermost first
    rMessage* context = new rMessage(l->GetTitle(), l->GetDepth() - 1);
    context->AddChild(below);
    below = context;
  }
  // The innermost message is the one announced; it owns the chain above it.
  rMessage* posted = top;
  while (posted->firstChild) posted = posted->firstChild;
  posted->ownsContext_ = posted->parent != nullptr;

  struct Free {
    rMessage* m;
    ~Free() { delete m; }
  } free{posted};
  event_.Signal(this, posted);
}
