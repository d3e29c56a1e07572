#pragma once
// rMotionInterpolator: the base of the interpolators that move a controller's
// joints from one motion point (rJointSet) to the next, and the registry of
// interpolator types by name.
//
// An interpolator holds a queue of points, each with the time at which it is
// to be reached (callers queue the first at 0). The contract of a type:
//   - the caller queues at least two points and calls Initialize(work), which
//     plans the segment between the first two with the parameters of the
//     second; afterwards GetCycleTime() is the segment's duration and the
//     second entry's time is the first's plus that duration;
//   - Interpolate(out, t, done) writes the joint values at time t of the
//     queue's time line and sets done once t lies beyond the second entry;
//   - Advance(work) drops the first entry and plans the next segment.
// Interpolate before a successful Initialize, or with fewer than two points,
// writes nothing and answers false. The queue refers to points it does not
// own: the caller keeps them alive while they are queued.
//
// Types are registered by name through their Creator (the library registers
// "Joint" at start-up). A joint set names its type in its "Interpolator"
// variable; the creator gives the set the type's parameters, each under the
// name "Interpolator::" followed by the parameter's own name.
#include <deque>
#include <typeinfo>

#include "foundation/rexception.h"
#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"
#include "scene/rpointerresolver.h"
#include "scene/rvariablespace.h"

class rJointSet;
class rSimController;

class rMotionInterpolator {
public:
  struct Entry {
    rJointSet* point;
    double time;
  };

  // A type of interpolator: its name, an id (handed out on registration when
  // 0) and the prototypes of its parameters, defined on first use.
  class Creator : public rSmartTarget {
  public:
    // Registers the creator; unregistered by the destructor.
    Creator(const char* name, unsigned id);
    Creator(const Creator&) = delete;
    Creator& operator=(const Creator&) = delete;
    ~Creator() override;

    virtual rMotionInterpolator* Create(rSimController* controller) = 0;
    virtual void DefineVars() = 0;
    virtual bool IsInstance(rMotionInterpolator* object) = 0;

    unsigned GetID() const { return id_; }
    void SetID(unsigned id) { id_ = id; }
    const rString& GetName() const { return name_; }
    // Adds a copy of every parameter prototype to the set, in prototype
    // order (defining the prototypes on the first call).
    void CreateVars(rJointSet* set);
    // Removes and destroys every parameter of the set ("Interpolator::...").
    static void RemoveVars(rJointSet* set);
    rVariableSpace& GetPrototypes() { return vars_; }

  private:
    rString name_;
    unsigned id_;
    bool defined_ = false;
    rVariableSpace vars_;
  };

  template <class T>
  class TCreator : public Creator {
  public:
    TCreator(const char* name, unsigned id = 0) : Creator(name, id) {}
    ~TCreator() override = default;
    rMotionInterpolator* Create(rSimController* controller) override { return new T(controller); }
    void DefineVars() override { T::CreateVars(&GetPrototypes()); }
    bool IsInstance(rMotionInterpolator* object) override { return object && typeid(*object) == typeid(T); }
  };

  // Pointer variables refer to creators by name and id through this.
  class InterpolatorResolver : public rPointerResolver {
  public:
    InterpolatorResolver() : rPointerResolver(true) {}
    ~InterpolatorResolver() override;
    void* ResolveName(const char* name) override;
    void* ResolveID(unsigned id) override;
    rString GetName(void* creator) override;
    unsigned GetID(void* creator) override;
    Iterator Begin() override;
    Iterator End() override;
  };

  class InterpolatorException : public rException {
  public:
    // "Interpolator error: <detail>", translated.
    explicit InterpolatorException(const rString& detail);
    const char* GetType() const override { return "InterpolatorException"; }
  };
  // A motion point that cannot be reached.
  class UnreachableException : public InterpolatorException {
  public:
    UnreachableException();
    const char* GetType() const override { return "UnreachableException"; }
  };

  rMotionInterpolator() = default;
  rMotionInterpolator(const rMotionInterpolator&) = delete;
  rMotionInterpolator& operator=(const rMotionInterpolator&) = delete;
  virtual ~rMotionInterpolator();

  // --- virtual operations, in slot order ---
  // Drops the first queued point.
  virtual void Advance(rJointSet* work);
  virtual bool Initialize(rJointSet* work) = 0;
  virtual double GetCycleTime() const = 0;
  virtual bool Interpolate(rJointSet* out, double time, bool& done) = 0;
  virtual bool UsesKinematics() const = 0;

  // --- the queue ---
  void PushTail(rJointSet* point, double time) { queue_.push_back(Entry{point, time}); }
  void PopHead() {
    if (!queue_.empty()) queue_.pop_front();
  }
  void PopTail() {
    if (!queue_.empty()) queue_.pop_back();
  }
  void Clear() { queue_.clear(); }
  // The points after the first (-1 for an empty queue).
  int PointsToGo() const { return int(queue_.size()) - 1; }
  int EntryCount() const { return int(queue_.size()); }
  const Entry& GetEntry(int i) const { return queue_[std::size_t(i)]; }

  // --- the registry ---
  static void EnsureList();
  static bool RegisterInterpolator(Creator* creator);
  static bool UnregisterInterpolator(Creator* creator);
  // The first registered creator of that name, or null.
  static Creator* FindInterpolator(const char* name);
  static InterpolatorResolver* GetResolver();
  static int InterpolatorCount();
  static Creator* GetInterpolator(int i);

protected:
  std::deque<Entry> queue_;
};

// The base of types that plan one segment between the first two queued
// points: the motion starts from the working set's current values, uses the
// target point's parameters (the working set takes them over) and lasts at
// least the requested time (the second entry's time minus the first's).
class r2PtMotionInterpolator : public virtual rMotionInterpolator {
public:
  bool Initialize(rJointSet* work) override;
  bool Interpolate(rJointSet* out, double time, bool& done) override;
  void Advance(rJointSet* work) override;
  // Plans a motion from a to b lasting at least requested seconds.
  virtual bool InitializeAB(rJointSet* a, rJointSet* b, double requested) = 0;
  // Joint values at t seconds from the motion's start.
  virtual bool InterpolateAB(rJointSet* out, double t) = 0;
  ~r2PtMotionInterpolator() override = default;

protected:
  bool initialized_ = false;
};
