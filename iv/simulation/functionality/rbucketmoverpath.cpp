/*
 * Moves parts along a path together with a chain of drawn buckets, driven either by pulses of one
 * bucket pitch or in continuous cycles. One event, drive_, carries the motion of the buckets,
 * while each part is an event of its own; ProcessEvent tells the two apart and plans a part's next
 * segment against the part ahead of it. Evaluate has to run before the motion, because it sets the
 * path, pitch_ and outPosition_ that the planning reads. Turn halts and resumes drive and parts
 * together, and Update turns a given time into poses.
 */
#include "simulation/functionality/rbucketmoverpath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "foundation/rassert.h"
#include "foundation/rbuildbudget.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rmessage.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rtransforms.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rpathhandover.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"

namespace {
constexpr double kTinyWait = 0.001;
constexpr double kPaceWait = 0.0001;   // a part keeping pace with one that is due now
constexpr double kBlockedWait = 0.01;  // the least wait of a blocked part
constexpr double kEndRetry = 0.25;
// Both connections can take and give parts, since the direction decides which end is the entry.
constexpr std::uint8_t kBothWays = rSimConnection::Input | rSimConnection::Output;

rSimEvent* Prev(rSimEvent* e) { return rTDLinkList<rSimEvent>::Prev(e); }
rSimEvent* Next(rSimEvent* e) { return rTDLinkList<rSimEvent>::Next(e); }
using Info = rBucketMoverPath::rMoveInfo;
Info* Rec(const rSimEvent* e) { return e->GetHolderRecord<Info>(); }

// A bucket distance past the path end wraps round to its start; the end
// itself stays where it is.
double Wrap(double p, double length) {
  // For a length of 1000, a distance of 2300 gives 2300 - 2 * 1000 = 300. Exactly 1000 stays 1000,
  // but 2000 gives 0.
  if (length > 0.0 && p > length) return p - length * std::trunc(p / length);
  return p;
}
}  // namespace

rBucketMoverPath::rBucketMoverPath()
    : rConveyorPath("InOut1", kBothWays, "InOut2", kBothWays),
      direction_("Direction"),
      bucketSize_("BucketSize", 1.0, 2147483647.0),
      buckets_("Buckets", 1, INT_MAX),
      pulseDriven_("PulseDriven"),
      frontBucket_("FrontBucket", &frontHolder_, nullptr),
      backBucket_("BackBucket", &backHolder_, nullptr),
      outFrame_("OutFrame", &outHolder_, nullptr),
      status_("StatusSignal", &statusHolder_, nullptr) {
  direction_.SetValue(rBiDirectionalPath::Forward);
  bucketSize_.SetValue(100.0);
  buckets_.SetValue(1);
  pulseDriven_.SetValue(true);
  AddBucketVariables(false);
  // Off until the run opens it.
  SetFlags(FlagLogicalCapacity);
}

rBucketMoverPath::rBucketMoverPath(const rBucketMoverPath& o)
    : rConveyorPath(o),
      direction_("Direction"),
      bucketSize_("BucketSize", 1.0, 2147483647.0),
      buckets_("Buckets", 1, INT_MAX),
      pulseDriven_("PulseDriven"),
      frontBucket_("FrontBucket", &frontHolder_, nullptr),
      backBucket_("BackBucket", &backHolder_, nullptr),
      outFrame_("OutFrame", &outHolder_, nullptr),
      status_("StatusSignal", &statusHolder_, nullptr) {
  auto& src = const_cast<rBucketMoverPath&>(o);
  first_.SetId(0);
  second_.SetId(1);
  direction_.SetValue(src.direction_.GetValue());
  bucketSize_.SetValue(src.bucketSize_.GetValue());
  buckets_.SetValue(src.buckets_.GetValue());
  pulseDriven_.SetValue(src.pulseDriven_.GetValue());
  AddBucketVariables(true);
  CopySensors(o);
  frontBucket_.CopyFromPtrVar(&src.frontBucket_);
  backBucket_.CopyFromPtrVar(&src.backBucket_);
  outFrame_.CopyFromPtrVar(&src.outFrame_);
  status_.CopyFromPtrVar(&src.status_);
  SetFlags(FlagLogicalCapacity);
  // A copy of a continuous drive is on at once, while a copy of a pulse driven one stays off until
  // Open.
  if (!pulseDriven_.GetValue()) SetFlag(FlagOn);
  if (o.GetName()) SetName(o.GetName());
}

// Both constructors call this after setting the plain values. The copy flag changes nothing but
// the flags of the two bucket plates; the order of the list at the end is the order in which the
// properties are added.
void rBucketMoverPath::AddBucketVariables(bool copy) {
  PrepareVariables();
  direction_.AddNamedStep(rBiDirectionalPath::Forward, rxlt("Forward"));
  direction_.AddNamedStep(rBiDirectionalPath::Backward, rxlt("Backward"));
  direction_.AddNamedStep(rBiDirectionalPath::ForwardAuto, rxlt("Forward (Auto)"));
  direction_.AddNamedStep(rBiDirectionalPath::BackwardAuto, rxlt("Backward (Auto)"));
  direction_.SetFlags(3);
  bucketSize_.SetFlags(67);
  buckets_.SetFlags(67);
  pulseDriven_.SetFlags(131);
  frontBucket_.SetFlags(copy ? 584 : 520);
  backBucket_.SetFlags(copy ? 584 : 520);
  outFrame_.SetFlags(520);
  status_.SetFlags(512);
  frontBucket_.SetSourceResolver(GetFeatureResolver());
  backBucket_.SetSourceResolver(GetFeatureResolver());
  outFrame_.SetSourceResolver(GetFeatureResolver());
  status_.SetSourceResolver(GetFunctionalityResolver());
  for (rVariable* v : {static_cast<rVariable*>(&speed_), static_cast<rVariable*>(&direction_),
                       static_cast<rVariable*>(&bucketSize_), static_cast<rVariable*>(&buckets_),
                       static_cast<rVariable*>(&pulseDriven_), static_cast<rVariable*>(&interpolation_),
                       static_cast<rVariable*>(&retainOffset_), static_cast<rVariable*>(&sensorsVar_),
                       static_cast<rVariable*>(path_.GetPathVariable()), static_cast<rVariable*>(&frontBucket_),
                       static_cast<rVariable*>(&backBucket_), static_cast<rVariable*>(&outFrame_),
                       static_cast<rVariable*>(&status_), static_cast<rVariable*>(&connections_)})
    AddVariable(v);
}

rBucketMoverPath::~rBucketMoverPath() {
  // drive_ is a member, so the engine must let go of it before it dies, or the engine would keep a
  // pointer to a destroyed event.
  if (drive_.IsScheduled() && drive_.GetEngine()) drive_.GetEngine()->RemoveEvent(&drive_);
  ClearBuckets(front_);
  ClearBuckets(back_);
}

void rBucketMoverPath::Resolve() {
  rConveyorPath::Resolve();
  frontBucket_.SetSourceResolver(GetFeatureResolver());
  backBucket_.SetSourceResolver(GetFeatureResolver());
  outFrame_.SetSourceResolver(GetFeatureResolver());
  status_.SetSourceResolver(GetFunctionalityResolver());
  frontBucket_.Validate();
  backBucket_.Validate();
  outFrame_.Validate();
  status_.Validate();
}

// The path is initialised first, because the sensor table, the pitch and the position of the out
// frame are all taken from it. Run this again after a change to the path, the bucket count, the
// plates or the out frame, since the values derived here are stored and not worked out on demand.
void rBucketMoverPath::Evaluate() {
  path_.Init(rInterpolator::InterpolationTypes(interpolation_.GetValue()));
  BuildSensorTable();
  const double length = path_.GetLength();
  // A path of 3000 with 6 buckets gives a pitch of 500. The lower bound of 1 avoids a division by
  // zero, as a file can bring in a count of zero or less.
  pitch_ = length / std::max(buckets_.GetValue(), 1);
  DrawBuckets(buckets_.GetValue());
  // Without an out frame, or with one that is not among the path's frames, parts leave at the path
  // end.
  outPosition_ = length;
  if (rFrameFeature* out = outFrame_.Get())
    for (int i = 0; i < path_.GetFrameCount(); ++i)
      if (path_.GetFrameFeature(i) == out) {
        outPosition_ = path_.GetFrameDist(i);
        break;
      }
}

void rBucketMoverPath::ClearBuckets(rTQTable<rDsgElement*>& table) {
  for (int i = 0; i < table.Count(); ++i) {
    // The table owns its elements. Each is taken out of the visualisation before it is deleted, so
    // that the tree keeps no pointer to it.
    table[i]->Unlink();
    delete table[i];
  }
  table.Clear();
}

namespace {
// The sets the plate's feature made in its class geometry: what each bucket
// draws a copy of.
std::vector<rGeoSet*> PlateSets(rFeatureNode* node) {
  // The pointers returned are borrowed from the class geometry. The list is empty when there is no
  // plate, no root feature or no geometry, and such a plate is then not drawn.
  std::vector<rGeoSet*> sets;
  rRootFeature* root = node ? node->GetRootFeature() : nullptr;
  rGeoContainer* geometry = root ? root->GetGeometry() : nullptr;
  if (!geometry) return sets;
  for (int i = 0; i < geometry->Count(); ++i)
    if (geometry->GetSet(i)->GetFeatureObject() == node) sets.push_back(geometry->GetSet(i));
  return sets;
}

// One copy of the plate's sets in a container of its own, which every
// bucket of the plate shares.
rGeometry PlateGeometry(const std::vector<rGeoSet*>& sets) {
  rGeometry geometry;
  rGeoContainer* own = geometry.AllocContainer();
  for (rGeoSet* set : sets) own->AddSet(set->Clone());
  return geometry;
}

// Each bucket has its own transform, so Update can place it by itself, although the geometry is
// shared with the other buckets of the plate.
rDsgElement* NewBucket(const rGeometry& plate) {
  auto* element = new rDsgElement("Bucket");
  element->AllocTransform();
  element->AllocBound();
  element->AllocGeometry()->ShareFrom(plate);
  return element;
}
}  // namespace

void rBucketMoverPath::AppendBucket(rDsgElement* element, rTQTable<rDsgElement*>& table) {
  table.Add(element);
  // After the bucket appended last: the visualisation's children are not
  // walked for every bucket.
  if (rDsgElement* last = lastBucket_.Get(); last && last->parent == GetNode()->Visualization())
    last->AddNext(element);
  else
    GetNode()->Visualization()->AddLastChild(element);
  lastBucket_ = element;
}

// Replaces the buckets of a single table and leaves the other one as it is, unlike DrawBuckets,
// which rebuilds both.
void rBucketMoverPath::ManageBuckets(rFeatureNode* node, int count, rTQTable<rDsgElement*>& table) {
  ClearBuckets(table);
  const std::vector<rGeoSet*> sets = PlateSets(node);
  DrawPlates(count, {{&sets, &table}});
}

void rBucketMoverPath::DrawBuckets(int count) {
  ClearBuckets(front_);
  ClearBuckets(back_);
  const std::vector<rGeoSet*> front = PlateSets(frontBucket_.Get());
  const std::vector<rGeoSet*> back = PlateSets(backBucket_.Get());
  DrawPlates(count, {{&front, &front_}, {&back, &back_}});
}

void rBucketMoverPath::DrawPlates(int count, std::initializer_list<Plate> plates) {
  if (!GetNode() || count <= 0) return;
  // Every bucket shares one copy of its plate's sets, so a bucket costs its
  // element whatever the plate. The count is a file's or a user's (up to
  // 2 147 483 647): the buckets drawn stop once what the load or run has
  // built passes the one memory budget, asked about every so many buckets.
  std::vector<std::pair<rGeometry, rTQTable<rDsgElement*>*>> shared;
  for (const Plate& p : plates)
    if (!p.sets->empty()) shared.emplace_back(PlateGeometry(*p.sets), p.table);
  if (shared.empty()) return;
  constexpr int kAskEvery = 1024;
  rBuildBudget::Scope scope;
  int drawn = 0;
  for (; drawn < count; ++drawn) {
    // The budget is asked before bucket 0, 1024, 2048 and so on. If it is passed while bucket 1500
    // is built, drawing goes on to 2048; if it is already passed at the start, nothing is drawn.
    if (drawn % kAskEvery == 0 && rBuildBudget::Exceeded()) break;
    // Front and back are added in the same round, so an early stop still leaves as many front
    // plates as back plates when both are drawn.
    for (auto& [plate, table] : shared) AppendBucket(NewBucket(plate), *table);
  }
  if (drawn < count) {
    // Without an engine the warning is given each time; during a run FirstReport decides whether
    // it is given.
    rSimEngine* engine = GetResource() ? GetResource()->GetEngine() : nullptr;
    if (!engine || engine->FirstReport(this, "Bucket count"))
      rMessageContext::Get()->AddWarning(rString(rxlt("%1: %2 buckets are not all drawn, %3; %4 buckets are drawn",
                                                      rBehaviourName(this).c_str(), Format("%d", count).c_str(),
                                                      rBuildBudget::Reason().c_str(), Format("%d", drawn).c_str())));
  }
}

void rBucketMoverPath::Open(rSimEngine* engine) {
  engine_ = engine;
  rContainerFunctionality::Open(engine);
  // The drive is on and due at time 0 from the start. Its first event then starts the first cycle
  // of a continuous drive, or turns a pulse driven one off until a signal comes.
  SetFlag(FlagOn);
  driveStartTime_ = driveStartDist_ = driveEndTime_ = driveEndDist_ = driveDist_ = 0.0;
  drive_.SetEngine(engine);
  drive_.SetHolder(this);
  if (engine) drive_.Schedule(rSimEvent::Processing, 0.0);
}

void rBucketMoverPath::Close(rSimEngine* engine) {
  rContainerFunctionality::Close(engine);
  if (drive_.IsScheduled() && drive_.GetEngine()) drive_.GetEngine()->RemoveEvent(&drive_);
}

void rBucketMoverPath::SetDirection(Direction d) {
  // Only the Auto bit of the present value is kept, so a conveyor with automatic direction stays
  // automatic when it is switched.
  direction_.SetValue(int(d) | (direction_.GetValue() & rBiDirectionalPath::Auto));
}

// Interpolates between the start and end of the current motion: from 500 at time 10 to 1000 at
// time 12, time 11 gives 750. When the drive is not scheduled the answer is driveStartDist_, so
// whoever stops the drive has to store the distance reached there.
double rBucketMoverPath::DriveDistanceAt(double t) const {
  if (drive_.IsScheduled() && driveEndTime_ - driveStartTime_ > 0.0)
    return Lerp((t - driveStartTime_) / (driveEndTime_ - driveStartTime_), driveStartDist_, driveEndDist_);
  return driveStartDist_;
}

// Moves the buckets on by n pitches from driveStartDist_. With a pitch of 500 and a speed of 250,
// one pulse takes 2 seconds. The distance keeps growing from pulse to pulse, and Update wraps it
// onto the path.
void rBucketMoverPath::DrivePulses(int n) {
  driveStartTime_ = Now();
  driveEndDist_ = driveStartDist_ + n * pitch_;
  driveEndTime_ = driveStartTime_ + n * pitch_ / GetSpeed();
  if (drive_.GetEngine()) {
    drive_.SetHolder(this);
    drive_.Schedule(rSimEvent::Processing, driveEndTime_);
  }
  // Comes after the scheduling, so that Turn finds the drive event already scheduled and leaves
  // the new times alone; it then only has to set the parts going.
  Turn(true);
}

// The signal's value is not looked at; its arrival is the pulse.
void rBucketMoverPath::ProcessSignal(rSimSignal*) { DrivePulses(1); }

void rBucketMoverPath::Add(rSimResource* part, std::uint16_t port) {
  if (!rASSERT(part) || !rASSERT(GetResource())) return;
  GetResource()->AddChild(part);
  auto* r = new rMoveInfo;
  rSimEvent* e = part;
  e->SetHolderRecord(r);
  // The list runs from the part farthest along the path at its head to the one nearest the start
  // at its tail. A part entering at port 0 therefore goes to the tail, and one entering at port 1
  // goes to the head and starts at the path end. The planning relies on this order: Prev is the
  // part ahead when moving forward, Next when moving backward.
  if (port == 0) {
    parts_.AddTail(e);
  } else {
    parts_.InsertAfter(nullptr, e);
    r->startPos = r->endPos = path_.GetLength();
  }
  r->frameIndex = 0;
  AddLogicalElement(part, false);
}

void rBucketMoverPath::Add(rSimResource* part, const rMatrix* pose) {
  if (!rASSERT(part) || !rASSERT(GetResource())) return;
  GetResource()->AddChild(part);
  auto* r = new rMoveInfo;
  rSimEvent* e = part;
  e->SetHolderRecord(r);
  r->frameIndex = 0;
  if (pose) PlaceRecord(r, *pose, IsForward());
  AddLogicalElement(part, true);
  e->SetType(rSimEvent::Processing);
  // While the conveyor is off, the part is not given to the engine and its time is kept negative,
  // the same sign by which Turn knows a halted drive.
  if (!TestFlag(FlagOn)) {
    e->SetTime(-Now());
  } else {
    // An empty segment ending now makes the part due at once, and its first event plans the real
    // movement. The test for IsScheduled keeps the event from being added twice.
    r->startTime = r->endTime = Now();
    e->SetTime(Now());
    if (e->GetEngine() && !e->IsScheduled()) e->GetEngine()->AddEvent(e);
  }
}

void rBucketMoverPath::Remove(rSimResource* part) {
  if (part) rConveyorPath::Remove(part);
}

bool rBucketMoverPath::CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) {
  // A retry of -1 means that the part is refused without a time at which to ask again. It stays so
  // for a wrong port, a conveyor that is off, a full one or a wrong direction.
  if (retry) *retry = -1.0;
  if (port > 1 || !TestFlag(FlagOn) || !TestFlag(FlagLogicalCapacity) || !CheckLogicalCapacity(part)) return false;
  // In automatic mode the port asking sets the direction. This comes before the direction tests
  // below, so they pass for the port that asked.
  if (direction_.GetValue() & rBiDirectionalPath::Auto)
    SetDirection(port != 0 ? rBiDirectionalPath::Backward : rBiDirectionalPath::Forward);
  // The bucket conveyor has no capacity test point: the nearest part's
  // edge must have cleared the entry.
  double wait = -1.0;
  bool ok = false;
  if (port != 0) {
    if (IsForward()) return false;
    // A part at port 1 comes in where forward parts leave, so the room is measured at outPosition_
    // and not at the path start.
    ok = EntryRoom(part, true, 0, outPosition_, &wait);
  } else {
    if (direction_.GetValue() & rBiDirectionalPath::Backward) return false;
    ok = EntryRoom(part, false, 0, 0.0, &wait);
  }
  if (retry) *retry = ok ? 0.0 : wait;
  return ok;
}

// Returns the delay until the event is due again and sets its type. An event other than drive_ is
// taken as that of a part.
double rBucketMoverPath::ProcessEvent(rSimEvent* event, rSimEvent::Type* type) {
  if (event == &drive_) {
    const double now = drive_.GetTime();
    if (pulseDriven_.GetValue()) {
      // The pulse is over: the buckets stay where it took them.
      driveStartDist_ = driveEndDist_;
      // Equal start and end times make DriveDistanceAt answer driveStartDist_, so Turn(false)
      // below cannot store a position from the middle of the pulse.
      driveStartTime_ = driveEndTime_ = now;
      if (type) *type = rSimEvent::Idle;
      Turn(false);
      if (rTSimSignal<bool>* status = status_.Get()) status->SetAndTrigger(false);
      return 0.0;
    }
    // A continuous drive runs from 0 to the path length and starts over: 3000 at a speed of 300
    // repeats every 10 seconds. Starting over shows no jump, because the pitch divides the length
    // evenly and each bucket takes the place of the next. A path without length gives a cycle of 0
    // and ends as Idle, which keeps the event from repeating at the same instant.
    const double cycle = path_.GetLength() / GetSpeed();
    driveStartTime_ = now;
    driveEndTime_ = now + cycle;
    driveStartDist_ = 0.0;
    driveEndDist_ = path_.GetLength();
    if (type) *type = cycle > 0.0 ? rSimEvent::Processing : rSimEvent::Idle;
    return cycle;
  }
  rMoveInfo* r = StartSegment(event, type);
  if (!r) return 0.0;
  return IsForward() ? PlanForward(event, r, type) : PlanBackward(event, r, type);
}

// Plans one segment towards higher positions, from startPos at startTime. It ends no later than
// the next event of the part ahead, after which that part's new plan is known.
double rBucketMoverPath::PlanForward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type) {
  const double now = r->startTime;
  const double current = r->startPos;
  const double speed = GetSpeed();
  const double h = HalfLength(event->GetPart());
  double delay = 0.0;
  rSimEvent::Type next = rSimEvent::Processing;
  if (rSimEvent* ahead = Prev(event)) {
    const rMoveInfo* ra = Rec(ahead);
    // The limit is the rear edge of the part ahead at the end of its own segment. If that part
    // ends at 1000 with a half length of 100, the limit is 900, and a part of the same size is
    // blocked from position 800 on.
    const double limit = std::max(ra->endPos - HalfLength(ahead->GetPart()), 0.0);
    const double aheadTime = ahead->GetTime();
    if (h + current >= limit) {
      r->endTime = aheadTime;
      r->endPos = current;
      delay = std::max(r->endTime - now, kBlockedWait);
    } else if (aheadTime > now) {
      // Runs until the part ahead is due: from 500 at a speed of 100 with 2 seconds left, the aim
      // is 700. FindNextPosition may return another position, so the delay is worked out from its
      // result to keep time and distance in agreement.
      const double to = FindNextPosition(r, current + speed * (aheadTime - now));
      delay = (to - current) / speed;
      r->endPos = to;
      r->endTime = now + delay;
    } else {
      r->endPos = current;
      delay = kPaceWait;
      r->endTime = now + delay;
    }
  } else {
    // Nothing is ahead, so this part is the next to leave, through the second connection at
    // outPosition_. The handover may change the event type through next.
    delay = rPlanForwardHandover(second_, event, r, outPosition_, h, speed, kEndRetry, &next,
                                 [this](rMoveInfo* m, double p, bool* hit = nullptr) {
                                   return FindNextPosition(m, p, hit);
                                 });
  }
  // A segment that ends before it starts (a blocked part behind one that is
  // late) is a broken plan, not one to correct.
  rASSERT(r->endTime >= now);
  if (type) *type = next;
  return delay;
}

// The mirror of PlanForward: positions fall, the part ahead is the next in the list, and the limit
// is that part's edge towards the path end.
double rBucketMoverPath::PlanBackward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type) {
  const double now = r->startTime;
  const double current = r->startPos;
  const double speed = GetSpeed();
  // The extent of a part along the path: the x of its half diagonal.
  const double h = HalfLength(event->GetPart());
  double delay = 0.0;
  rSimEvent::Type next = rSimEvent::Processing;
  if (rSimEvent* ahead = Next(event)) {
    const rMoveInfo* ra = Rec(ahead);
    const double limit = std::min(ra->endPos + HalfLength(ahead->GetPart()), outPosition_);
    const double aheadTime = ahead->GetTime();
    // A part is free only with a real gap. If the part ahead ends at 300 with a half length of
    // 100, the limit is 400, and a part of the same size at 500 just touches it and is blocked.
    if (current - h > limit) {
      if (aheadTime > now) {
        const double to = FindNextPosition(r, current - speed * (aheadTime - now));
        delay = (current - to) / speed;
        r->endPos = to;
        r->endTime = now + delay;
      } else {
        r->endPos = current;
        delay = kTinyWait;
        r->endTime = now + delay;
      }
    } else {
      // Blocked: a part ahead due now is looked at again at the same
      // instant, after its own event; one due before now is late.
      r->endTime = aheadTime;
      r->endPos = current;
      delay = r->endTime - now;
      if (delay < 0.0) delay = kTinyWait;
    }
  } else {
    // The first part in this direction leaves at the path start through the first connection, so
    // no out position is passed.
    delay = rPlanBackwardHandover(first_, event, r, h, speed, kEndRetry, &next,
                                  [this](rMoveInfo* m, double p, bool* hit = nullptr) {
                                    return FindNextPosition(m, p, hit);
                                  });
  }
  // A segment that ends before it starts (a blocked part behind one that is
  // late) is a broken plan, not one to correct.
  rASSERT(r->endTime >= now);
  if (type) *type = next;
  return delay;
}

void rBucketMoverPath::Turn(bool on) {
  // Without a change of state only the base class is told; drive and parts must not be halted or
  // resumed twice.
  if (on == TestFlag(FlagOn)) {
    rContainerFunctionality::Turn(on);
    return;
  }
  const double now = Now();
  if (on) {
    SetFlag(FlagOn);
    // A negative time on an unscheduled event marks a drive that was halted on its way; one that
    // had finished its pulse is not started again here.
    if (!drive_.IsScheduled() && drive_.GetTime() < 0.0 && drive_.Enable()) {
      // Halting moved the start to the moment of the halt, so end minus start is the time still to
      // run. A pulse from 10 to 12 halted at 11 and resumed at 20 runs from 20 to 21.
      driveEndTime_ = now + (driveEndTime_ - driveStartTime_);
      driveStartTime_ = now;
      drive_.SetTime(driveEndTime_);
      if (drive_.GetEngine()) drive_.GetEngine()->AddEvent(&drive_);
    }
    ResumeParts(now);
  } else {
    ClearFlag(FlagOn);
    if (drive_.IsScheduled()) {
      // Read before Disable, because DriveDistanceAt interpolates only while the event is
      // scheduled and would otherwise give the start of the motion.
      const double at = DriveDistanceAt(now);
      drive_.Disable();
      driveStartDist_ = at;
      driveStartTime_ = now;
    }
    HaltParts(now);
  }
  rContainerFunctionality::Turn(on);
}

void rBucketMoverPath::Update(double time) {
  // The parts always take their kept offset (the identity unless one was
  // kept when they were placed).
  PlaceParts(time, true);
  driveDist_ = DriveDistanceAt(time);
  const double length = path_.GetLength();
  // A path without keys has nothing to interpolate, so the buckets keep their last poses.
  if (path_.GetKeyCount() == 0) return;
  for (int i = 0; i < front_.Count(); ++i) {
    rMatrix m;
    // The front plate runs one bucket size ahead of the back plate with the same index. With a
    // length of 3000, a pitch of 500, a size of 100 and a drive distance of 450, back plate 5
    // stands at 2950 and its front plate at 3050, which wraps to 50.
    path_.Interpolate(Wrap(bucketSize_.GetValue() + driveDist_ + i * pitch_, length), &m);
    front_[i]->GetTransforms()->EditLocalMatrix() = m;
  }
  for (int i = 0; i < back_.Count(); ++i) {
    rMatrix m;
    path_.Interpolate(Wrap(driveDist_ + i * pitch_, length), &m);
    back_[i]->GetTransforms()->EditLocalMatrix() = m;
  }
}

bool rBucketMoverPath::ReadToken(rStream* s, rString& key) {
  // The case numbers are the places of the keys in this list, counted from 1, so a new key belongs
  // at the end or the cases have to be renumbered. Other keys go to the base class.
  switch (key.KeyIndex(
      "Speed:Connection:Direction:StatusSignal:BucketSize:BucketCount:BucketFront:BucketBack:OutFrame:Path:Sensors:"
      "RetainOffset:Interpolation:PulseDriven")) {
    case 1: return ReadSpeed(s);
    case 2: return ReadPorts(s, false);
    case 3: {
      int v = 0;
      *s >> v;
      if (s->Assert()) direction_.SetValue(v);
      return s->Assert();
    }
    case 4: return status_.ReadValue(s) && s->Assert();
    case 5: {
      double v = 0.0;
      *s >> v;
      // A value is taken over only when the stream is still good, so a failed read leaves the old
      // one in place.
      if (s->Assert()) bucketSize_.SetValue(v);
      return s->Assert();
    }
    case 6: {
      int v = 0;
      *s >> v;
      if (!s->Assert()) return false;
      // Kept as read, below one too (no plates are drawn then): the plates
      // drawn when the conveyor is evaluated stay within their budget.
      buckets_.SetValue(v);
      return true;
    }
    case 7: return frontBucket_.ReadValue(s) && s->Assert();
    case 8: return backBucket_.ReadValue(s) && s->Assert();
    case 9: return outFrame_.ReadValue(s) && s->Assert();
    case 10: return path_.ReadReference(*s);
    case 11: return ReadSensors(s);
    case 12: return ReadRetainOffset(s);
    case 13: return ReadInterpolation(s);
    case 14: {
      int v = 0;
      *s >> v;
      if (s->Assert()) pulseDriven_.SetValue(v != 0);
      return s->Assert();
    }
    default: return rContainerFunctionality::ReadToken(s, key);
  }
}

bool rBucketMoverPath::WriteContent(rStream* s) {
  if (!rContainerFunctionality::WriteContent(s)) return false;
  *s << "Speed " << speed_.GetValue() << "\n";
  WritePorts(s);
  *s << "Direction " << direction_.GetValue() << "\n";
  // A reference still pending is written as well, so saving before it has been resolved does not
  // lose it. The three frame references below follow the same rule.
  if (status_.Get() || status_.IsPending()) {
    *s << "StatusSignal ";
    status_.WriteValue(s);
    *s << "\n";
  }
  *s << "BucketSize " << bucketSize_.GetValue() << "\n";
  *s << "BucketCount " << buckets_.GetValue() << "\n";
  // Kept with the layout: a continuous drive must stay continuous.
  *s << "PulseDriven " << (pulseDriven_.GetValue() ? 1 : 0) << "\n";
  for (auto [name, var] : {std::pair<const char*, rPointerVariable*>{"BucketFront ", &frontBucket_},
                           {"BucketBack ", &backBucket_}, {"OutFrame ", &outFrame_}}) {
    if (!var->GetRawTarget() && !var->IsPending()) continue;
    *s << name;
    var->WriteValue(s);
    *s << "\n";
  }
  *s << "Path\n";
  path_.WriteReference(*s);
  WriteSensors(s);
  WritePlacement(s);
  return s->Assert();
}
