/*
 * Keeps one list of interpolator creators for the whole process and runs the queue of two-point
 * segments. A creator enters the list in its constructor and leaves it in its destructor; the
 * resolver and the static lookups search that same list. For motion, Initialize plans between the
 * first two queue entries, Interpolate evaluates that plan at an absolute time, and Advance drops
 * the head and plans the next pair.
 */
#include "simulation/mechanism/rmotioninterpolator.h"

#include <algorithm>
#include <vector>

#include "local/rxlt.h"
#include "rt/rtarrayiterator.h"
#include "rt/rtresolveriterator.h"
#include "scene/rvariable.h"
#include "simulation/mechanism/rjointset.h"

namespace {

constexpr char kPrefix[] = "Interpolator::";

// Built on first use: creators register while the library starts.
std::vector<rMotionInterpolator::Creator*>& Registry() {
  static std::vector<rMotionInterpolator::Creator*> registry;
  return registry;
}

unsigned& NextId() {
  static unsigned next = 1;
  return next;
}

struct RegistryAdapter {
  static int Count(std::vector<rMotionInterpolator::Creator*>& r) { return int(r.size()); }
  static rMotionInterpolator::Creator*& At(std::vector<rMotionInterpolator::Creator*>& r, int i) {
    return r[std::size_t(i)];
  }
};
using RegistryWalk =
    rTArrayIterator<rMotionInterpolator::Creator*, std::vector<rMotionInterpolator::Creator*>, RegistryAdapter>;

}  // namespace

// --- exceptions ---

rMotionInterpolator::InterpolatorException::InterpolatorException(const rString& detail)
    : rException(rString(rxlt("Interpolator error")) + ": " + detail) {}

rMotionInterpolator::UnreachableException::UnreachableException()
    : InterpolatorException(rString(rxlt("Unreachable point"))) {}

// --- creator ---

rMotionInterpolator::Creator::Creator(const char* name, unsigned id) : name_(name ? name : ""), id_(id) {
  RegisterInterpolator(this);
}

rMotionInterpolator::Creator::~Creator() { UnregisterInterpolator(this); }

void rMotionInterpolator::Creator::CreateVars(rJointSet* set) {
  if (!set) return;
  // The prototypes are defined on first use and only once, or the prefix would be put on twice:
  // MaxSpeed becomes Interpolator::MaxSpeed. Each joint set receives clones, so sets do not share
  // values.
  if (!defined_) {
    DefineVars();
    for (int i = 0; i < vars_.Count(); ++i) {
      rVariable* v = vars_[i];
      v->SetName((rString(kPrefix) + v->GetName()).c_str());
      // Prototypes never take part in a component's parameter list.
      v->UnsetFlags(rVariable::Reconfigure);
    }
    defined_ = true;
  }
  for (int i = 0; i < vars_.Count(); ++i) set->AddVar(vars_[i]->Clone());
}

void rMotionInterpolator::Creator::RemoveVars(rJointSet* set) {
  if (!set) return;
  rVariableSpace& space = set->GetVariables();
  // Runs backwards because a removal shifts the entries behind it. The prefix alone decides, so
  // parameters added by another creator go too.
  for (int i = space.Count() - 1; i >= 0; --i) {
    rVariable* v = space[i];
    if (v && v->GetName().StartsWith(kPrefix)) space.Remove(v, true);
  }
}

// --- resolver ---

rMotionInterpolator::InterpolatorResolver::~InterpolatorResolver() { DismissClients(); }

void* rMotionInterpolator::InterpolatorResolver::ResolveName(const char* name) {
  if (!name) return nullptr;
  for (Creator* c : Registry())
    if (c->GetName() == name) return c;
  return nullptr;
}

void* rMotionInterpolator::InterpolatorResolver::ResolveID(unsigned id) {
  for (Creator* c : Registry())
    if (c->GetID() == id) return c;
  return nullptr;
}

rString rMotionInterpolator::InterpolatorResolver::GetName(void* creator) {
  return creator ? static_cast<Creator*>(creator)->GetName() : rString();
}

unsigned rMotionInterpolator::InterpolatorResolver::GetID(void* creator) {
  return creator ? static_cast<Creator*>(creator)->GetID() : unsigned(-1);
}

rPointerResolver::Iterator rMotionInterpolator::InterpolatorResolver::Begin() {
  return rPtrResolverIterator(RegistryWalk::Begin(&Registry()), this);
}

rPointerResolver::Iterator rMotionInterpolator::InterpolatorResolver::End() {
  return rPtrResolverIterator(RegistryWalk::End(&Registry()), this);
}

// --- base ---

rMotionInterpolator::~rMotionInterpolator() = default;

void rMotionInterpolator::Advance(rJointSet*) { PopHead(); }

void rMotionInterpolator::EnsureList() { Registry(); }

bool rMotionInterpolator::RegisterInterpolator(Creator* creator) {
  if (!creator) return true;
  // An id of 0 asks for the next number, counted from 1. Any other id is kept as given and does
  // not advance the counter.
  if (creator->GetID() == 0) creator->SetID(NextId()++);
  Registry().push_back(creator);
  return true;
}

bool rMotionInterpolator::UnregisterInterpolator(Creator* creator) {
  auto& r = Registry();
  auto it = std::find(r.begin(), r.end(), creator);
  if (it != r.end()) r.erase(it);
  return true;
}

rMotionInterpolator::Creator* rMotionInterpolator::FindInterpolator(const char* name) {
  return static_cast<Creator*>(GetResolver()->ResolveName(name));
}

rMotionInterpolator::InterpolatorResolver* rMotionInterpolator::GetResolver() {
  static InterpolatorResolver resolver;
  return &resolver;
}

int rMotionInterpolator::InterpolatorCount() { return int(Registry().size()); }

rMotionInterpolator::Creator* rMotionInterpolator::GetInterpolator(int i) {
  return i >= 0 && i < InterpolatorCount() ? Registry()[std::size_t(i)] : nullptr;
}

// --- two-point segments ---

bool r2PtMotionInterpolator::Initialize(rJointSet* work) {
  // Cleared first, so that after a failed or throwing plan Interpolate refuses to run on the old
  // one.
  initialized_ = false;
  if (queue_.size() < 2 || !work) return false;
  Entry& e0 = queue_[0];
  Entry& e1 = queue_[1];
  if (!e0.point || !e1.point) return false;
  // Keeps the requested duration from going negative: times 5 and 3 become 5 and 5, a request of
  // 0.
  if (e1.time < e0.time) e1.time = e0.time;
  if (!work->MakeComplete()) throw UnreachableException();
  // The order matters. The start point takes its joints from work before it is completed; then
  // work takes over the end point and gets the start's joints back. InitializeAB thus compares two
  // sets that differ in their joints but share whatever else Assign copies from the end point.
  e0.point->AssignJointsOnly(work);
  if (!e0.point->MakeComplete()) throw UnreachableException();
  work->Assign(e1.point);
  work->AssignJointsOnly(e0.point);
  work->MakeComplete();
  if (!e1.point->MakeComplete()) throw UnreachableException();
  if (!InitializeAB(work, e1.point, e1.time - e0.time)) return false;
  // The planned time replaces the requested one: a start at 10 and a plan of 2.5 s end at 12.5.
  // After Advance this entry is the next start, and a following point timed at 11 is raised to
  // 12.5.
  e1.time = e0.time + GetCycleTime();
  initialized_ = true;
  return true;
}

bool r2PtMotionInterpolator::Interpolate(rJointSet* out, double time, bool& done) {
  if (!initialized_ || queue_.size() < 2 || !out) return false;
  // done is only ever set, so the caller has to clear it beforehand. A time exactly at the end
  // does not set it, and a later time is still passed on to InterpolateAB.
  if (time > queue_[1].time) done = true;
  return InterpolateAB(out, time - queue_[0].time);
}

void r2PtMotionInterpolator::Advance(rJointSet* work) {
  rMotionInterpolator::Advance(work);
  // With fewer than two entries left this only clears the plan, and Interpolate then returns
  // false. An unreachable next point throws out of Advance.
  Initialize(work);
}
