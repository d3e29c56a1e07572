#include "simulation/mechanism/rkinchain.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "rt/rtresolveriterator.h"
#include "scene/rmessage.h"
#include "scene/rtransforms.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimkincontroller.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/interface/rbasenoderesolver.h"
#include "simulation/mechanism/rkincontainer.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rkinnode.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {
const rMatrix& Local(rSimNode* n) { return n->Transform()->GetLocalMatrix(); }

// The name of the component that owns the node's root ("" without one).
rString ComponentName(const rKinNode* n) {
  rSimNode* root = n ? n->GetRootNode() : nullptr;
  rSimResource* component = root ? root->GetResource() : nullptr;
  return component ? rString(component->GetName()) : rString();
}

// The prefix of a node's proxies: its controller's component.
rString ProxyPrefix(const rKinNode* n) {
  rSimResource* component = n->GetContainer() ? n->GetContainer()->GetResource() : nullptr;
  return rString(component ? component->GetName() : "") + "::";
}

// Calls f(variable, proxy name) for every variable of the node's kinematic
// object.
template <class F>
void ForEachObjectVariable(rKinNode* n, F f) {
  rKinObject* object = n ? n->GetKinObject() : nullptr;
  rVariableSpace* space = object ? object->GetVarSpace() : nullptr;
  if (!space) return;
  const rString prefix = ProxyPrefix(n);
  for (int i = 0; i < space->Count(); ++i)
    if (rVariable* v = (*space)[i]) f(v, prefix + v->GetName());
}

// A "VALUE" of the parameter "Base" or "Tool".
bool IsFrameValue(const rXMLTree::Content* c) {
  const rXMLTree::Element* e = c ? c->AsElement() : nullptr;
  if (!e || e->GetName() != "VALUE") return false;
  const char* n = e->GetAttribute("name");
  return n && (rString(n) == "Base" || rString(n) == "Tool");
}

// The text of the last "VALUE" named parameter; false when there is none.
bool FrameName(const rXMLTree::Element& parameters, const char* parameter, rString& name) {
  bool found = false;
  for (const rXMLTree::Content* c : parameters) {
    const rXMLTree::Element* e = c->AsElement();
    if (!e || e->GetName() != "VALUE") continue;
    const char* n = e->GetAttribute("name");
    if (!n || rString(n) != parameter) continue;
    name = e->GetText();
    found = true;
  }
  return found;
}

// The reports of the read under way on this thread, if one collects them.
thread_local rKinChain::FrameReports* currentReports = nullptr;

// A name as a warning shows it: its first line, at most 200 bytes of it
// (never a character cut in two). A name of any length stays as it is in
// the point; only the message is bounded, so that a long name repeated in
// warnings does not fill the message panel.
rString ShownName(const rString& name) {
  constexpr std::size_t kShown = 200;
  std::string s(name.c_str());
  s = s.substr(0, s.find_first_of("\r\n"));
  if (s.size() <= kShown) return rString(s.c_str());
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return rString((s.substr(0, cut) + "...").c_str());
}

// A stored point names a base or tool the robot does not have (renamed,
// deleted, not lent yet, or a file of another robot): the point stands on
// the frame it has and keeps the name.
void ReportUnknownFrame(const rSimController* robot, bool tool, const rString& name, const rSimBaseFrame* kept) {
  if (currentReports) {
    const std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(robot)) + (tool ? "T" : "B") + name.c_str();
    if (!currentReports->insert(key).second) return;
  }
  const char* component = nullptr;
  const char* behaviour = nullptr;
  robot->GetReportNames(component, behaviour);
  const rString who(rxlt("Component '%1', behaviour '%2'", ShownName(component ? component : "").c_str(),
                         ShownName(behaviour ? behaviour : "").c_str()));
  const rString wanted = ShownName(name);
  const rString keptName = ShownName(kept ? kept->GetName() : rString());
  rMessageContext::Get()->AddWarning(rString(
      tool ? rxlt("%1: a robot position names the tool '%2', which the robot does not have; it stands on the "
                  "tool '%3' meanwhile and keeps the name",
                  who.c_str(), wanted.c_str(), keptName.c_str())
           : rxlt("%1: a robot position names the base '%2', which the robot does not have; it stands on the "
                  "base '%3' meanwhile and keeps the name",
                  who.c_str(), wanted.c_str(), keptName.c_str())));
}
}  // namespace

// --- rKinChain::ReportOnce ---

rKinChain::ReportOnce::ReportOnce(FrameReports* reports) : outer_(currentReports) {
  if (reports) currentReports = reports;
}

rKinChain::ReportOnce::~ReportOnce() { currentReports = outer_; }

// --- rKinChain::KinNodeResolver ---

rKinChain::KinNodeResolver::~KinNodeResolver() { DismissClients(); }

void* rKinChain::KinNodeResolver::ResolveName(const char* name) {
  if (!name) return nullptr;
  for (rKinNode* n = chain_->head_; n; n = n->GetNext())
    if (RobotTest(*n) && ComponentName(n) == name) return n;
  return nullptr;
}

void* rKinChain::KinNodeResolver::ResolveID(unsigned id) {
  for (rKinNode* n = chain_->head_; n; n = n->GetNext())
    if (RobotTest(*n) && unsigned(n->GetId()) == id) return n;
  return nullptr;
}

rString rKinChain::KinNodeResolver::GetName(void* node) { return ComponentName(static_cast<rKinNode*>(node)); }

unsigned rKinChain::KinNodeResolver::GetID(void* node) {
  return node ? unsigned(static_cast<rKinNode*>(node)->GetId()) : 0u;
}

rPointerResolver::Iterator rKinChain::KinNodeResolver::Begin() {
  return rRefResolverIterator(chain_->RobotBegin(), this);
}

rPointerResolver::Iterator rKinChain::KinNodeResolver::End() { return rRefResolverIterator(chain_->RobotEnd(), this); }

// --- rKinChain ---

rKinChain::rKinChain() { InitFrames(); }

rKinChain::rKinChain(rSimKinController* robot) : rJointSet(robot) {
  InitFrames();
  InsertNode(robot->CreateKinNode(this));
  // Every other kinematic controller that owns one of the robot's joints,
  // once each, in joint order.
  std::vector<rSimKinController*> candidates;
  for (int i = 0; i < robot->JointCount(); ++i) {
    rSimJointInfo* joint = robot->GetJoint(i);
    auto* k = joint ? dynamic_cast<rSimKinController*>(joint->GetOwner()) : nullptr;
    if (!k || k == robot) continue;
    bool known = false;
    for (auto* c : candidates) known = known || c == k;
    if (!known) candidates.push_back(k);
  }
  // A device fits only beside one already placed: repeat while passes add.
  for (bool changed = true; changed && !candidates.empty();) {
    changed = false;
    for (std::size_t i = 0; i < candidates.size();) {
      rKinContainer& c = candidates[i]->GetContainer();
      if (!c.GetRootNode() || !c.GetFlangeNode()) {
        candidates.erase(candidates.begin() + long(i));
        changed = true;
        break;
      }
      std::unique_ptr<rKinNode> node(candidates[i]->CreateKinNode(this));
      if (InsertNode(node.get())) {
        node.release();
        candidates.erase(candidates.begin() + long(i));
        changed = true;
      } else {
        ++i;
      }
    }
  }
}

rKinChain::rKinChain(const rKinChain& o)
    : rJointSet(o),
      base_(o.base_),
      tool_(o.tool_),
      wantedBase_(o.wantedBase_),
      wantedTool_(o.wantedTool_),
      target_(o.target_),
      nextId_(o.nextId_),
      state_(o.state_) {
  InitFrames();
  for (rKinNode* n = o.head_; n; n = n->GetNext()) {
    auto* copy = new rKinNode(*n, this);
    copy->SetPrevious(tail_);
    if (tail_) tail_->SetNext(copy);
    else head_ = copy;
    tail_ = copy;
    if (n == o.GetMaster()) master_ = copy;
  }
  masterVar_.Set(master_.Get());
  for (rKinNode* n = head_; n; n = n->GetNext()) AddProps(n);
  OnBaseChanged();
  OnToolChanged();
}

rKinChain::~rKinChain() {
  frameClient_.DisconnectAll();
  configClient_.DisconnectAll();
  master_ = nullptr;
  for (rKinNode* n = head_; n;) {
    rKinNode* next = n->GetNext();
    delete n;
    n = next;
  }
}

void rKinChain::InitFrames() {
  if (auto* robot = dynamic_cast<rSimRobotController*>(GetController())) {
    baseVar_.SetSourceResolver(robot->Bases().GetResolver());
    toolVar_.SetSourceResolver(robot->Tools().GetResolver());
  }
  baseVar_.SetFlags(rVariable::Visible | rVariable::Reconfigure);
  toolVar_.SetFlags(rVariable::Visible | rVariable::Reconfigure);
  Connect(baseVar_.changeEvent, this, &rKinChain::OnBaseVarChanged, &frameClient_);
  Connect(toolVar_.changeEvent, this, &rKinChain::OnToolVarChanged, &frameClient_);
  // Held by the chain; the set's variables only list them.
  GetVariables().AddVar(&baseVar_);
  GetVariables().AddVar(&toolVar_);
}

rJointSet* rKinChain::Clone() const {
  auto* copy = new rKinChain(*this);
  std::unique_ptr<rXMLTree::Element> element(Serialize());
  copy->Read(element.get());
  return copy;
}

rXMLTree::Element* rKinChain::Serialize() const {
  std::unique_ptr<rXMLTree::Element> target(rJointSet::Serialize());
  rXMLTree::Element* parameters = target->FirstSubElementWithName("Parameters");
  if (!parameters) return target.release();
  // "Base" and "Tool" stand where the space has them, each with the name of
  // its frame, or with a name that waits for its frame in place of it.
  for (int i = 0; i < parameters->ChildCount(); ++i) {
    rXMLTree::Content* c = parameters->GetChild(i);
    if (!IsFrameValue(c)) continue;
    rXMLTree::Element* value = c->AsElement();
    const bool base = rString(value->GetAttribute("name")) == "Base";
    const rString& wanted = base ? wantedBase_ : wantedTool_;
    const rSimBaseFrame* frame = base ? GetBase() : GetTool();
    value->SetText(!wanted.IsEmpty() ? wanted : frame ? frame->GetName() : rString());
  }
  return target.release();
}

bool rKinChain::Read(const rXMLTree::Element* element) {
  // The frames first: taking one marks the target as the valid part, and
  // the joint values read after them are what the point holds.
  const rXMLTree::Element* parameters = element ? element->FirstSubElementWithName("Parameters") : nullptr;
  if (!parameters) return rJointSet::Read(element);
  ReadFrames(*parameters);
  // The rest without the frames: read as references, a name the robot has
  // no frame of would leave the point without one.
  std::unique_ptr<rXMLTree::Element> rest(element->Clone());
  rXMLTree::Element* restParameters = rest->FirstSubElementWithName("Parameters");
  for (int i = restParameters->ChildCount() - 1; i >= 0; --i)
    if (IsFrameValue(restParameters->GetChild(i))) delete restParameters->Detach(i);
  return rJointSet::Read(rest.get());
}

void rKinChain::ReadFrames(const rXMLTree::Element& parameters) {
  auto* robot = dynamic_cast<rSimRobotController*>(GetController());
  if (!robot) return;
  rString name;
  // An empty name is what a base name never given writes: no frame chosen.
  // A frame the chain has already under that name stays (a copy of a chain
  // keeps its frame even where two frames share a name).
  // A name still missing keeps the point where it stands, and is reported
  // once: a copy of a point that keeps it already says nothing again.
  if (FrameName(parameters, "Base", name) && !name.IsEmpty() && !(GetBase() && GetBase()->GetName() == name)) {
    if (rSimBaseFrame* base = robot->Bases().Get(robot->GetBaseIndexByName(name.c_str()))) {
      SetBase(base);
    } else if (name != wantedBase_) {
      ReportUnknownFrame(robot, false, name, GetBase());
      wantedBase_ = name;
    }
  }
  if (FrameName(parameters, "Tool", name) && !name.IsEmpty() && !(GetTool() && GetTool()->GetName() == name)) {
    if (rSimBaseFrame* tool = robot->Tools().Get(robot->GetToolIndexByName(name.c_str()))) {
      SetTool(tool);
    } else if (name != wantedTool_) {
      ReportUnknownFrame(robot, true, name, GetTool());
      wantedTool_ = name;
    }
  }
}

bool rKinChain::IsCompatible(const rJointSet* other) const {
  return dynamic_cast<const rKinChain*>(other) && rJointSet::IsCompatible(other);
}

bool rKinChain::Assign(rJointSet* other) {
  if (!rJointSet::Assign(other)) return false;
  auto* o = dynamic_cast<rKinChain*>(other);
  if (!o) return true;
  if (o->GetController() == GetController()) {
    SetBase(o->GetBase());
    SetTool(o->GetTool());
  } else if (auto* robot = dynamic_cast<rSimRobotController*>(GetController())) {
    // The other robot's frames by name, among this robot's own.
    rSimBaseFrame* b = o->GetBase();
    rSimBaseFrame* t = o->GetTool();
    SetBase(b ? robot->Bases().Get(robot->GetBaseIndexByName(b->GetName().c_str())) : nullptr);
    SetTool(t ? robot->Tools().Get(robot->GetToolIndexByName(t->GetName().c_str())) : nullptr);
  }
  wantedBase_ = o->wantedBase_;
  wantedTool_ = o->wantedTool_;
  SetTarget(o->GetTarget());
  // The master by its place in the chain.
  int at = 0;
  for (rKinNode* n = o->head_; n && n != o->GetMaster(); n = n->GetNext()) ++at;
  rKinNode* mine = head_;
  for (int i = 0; mine && i < at; ++i) mine = mine->GetNext();
  if (o->GetMaster() && mine) SetMaster(mine);
  state_ = o->state_;
  return true;
}

void rKinChain::SetBase(rSimBaseFrame* frame) {
  // A frame chosen replaces a name that was waiting for its frame.
  wantedBase_ = rString();
  if (frame == GetBase()) return;
  // The state first: the variable's listeners solve from it.
  state_ = frame ? TargetValid : 0;
  baseVar_.Set(frame);
}

void rKinChain::SetTool(rSimBaseFrame* frame) {
  wantedTool_ = rString();
  if (frame == GetTool()) return;
  // The state first: the variable's listeners solve from it.
  state_ = frame ? TargetValid : 0;
  toolVar_.Set(frame);
}

// A frame chosen through the variable (a typed name, SetBase) replaces a
// name that was waiting for its frame too.
void rKinChain::OnBaseVarChanged(rVariable*) {
  wantedBase_ = rString();
  OnBaseChanged();
}

void rKinChain::OnToolVarChanged(rVariable*) {
  wantedTool_ = rString();
  OnToolChanged();
}

void rKinChain::SetTarget(const rMatrix& m) {
  if (notifying_) return;
  target_ = m;
  state_ = TargetValid;
  OnBaseChanged();
  OnToolChanged();
  SignalTarget();
}

// Set while the target-changed event is signalled, cleared also when a
// listener raises: left set, the chain would ignore every target after.
void rKinChain::SignalTarget() {
  struct Notifying {
    explicit Notifying(bool& flag) : flag_(flag) { flag_ = true; }
    ~Notifying() { flag_ = false; }
    Notifying(const Notifying&) = delete;
    Notifying& operator=(const Notifying&) = delete;
    bool& flag_;
  } notifying(notifying_);
  targetEvent_.Signal(this);
}

void rKinChain::OnBaseChanged() { baseRoot_ = FindBaseRoot(GetBase(), baseMatrix_); }
void rKinChain::OnToolChanged() { toolFlange_ = FindToolFlange(GetTool(), toolMatrix_); }

rSimNode* rKinChain::GetRootNode() const { return head_ ? head_->GetRootNode() : nullptr; }
rSimNode* rKinChain::GetFlangeNode() const { return tail_ ? tail_->GetFlangeNode() : nullptr; }

bool rKinChain::InsertNode(rKinNode* n) {
  if (!n) return false;
  if (!head_ && !tail_) {
    head_ = tail_ = n;
    n->SetReversed(false);
  } else {
    rSimNode* root = n->GetRootNode();
    rSimNode* flange = n->GetFlangeNode();
    if (!root || !flange) return false;
    rSimNode* headRoot = head_->GetRootNode();
    if (tail_->GetFlangeNode() && tail_->GetFlangeNode() == root->GetParent()) {
      n->SetReversed(false);
      n->SetPrevious(tail_);
      tail_->SetNext(n);
      tail_ = n;
    } else {
      bool reversed;
      if (!head_->IsReversed() && headRoot && flange->GetFirstChild() == headRoot) {
        reversed = false;  // carries the chain
      } else if (!head_->IsReversed() && headRoot && root->GetParent() == headRoot->GetParent()) {
        reversed = true;  // stands beside it
      } else if (head_->IsReversed() && head_->GetFlangeNode() == root->GetParent()) {
        reversed = true;
      } else {
        return false;
      }
      n->SetReversed(reversed);
      n->SetNext(head_);
      head_->SetPrevious(n);
      head_ = n;
    }
  }
  n->SetId(nextId_++);
  AddProps(n);
  if (!master_) SetMaster(n);
  return true;
}

bool rKinChain::RemoveNode(rKinNode* n) {
  if (!n || (n != head_ && n != tail_)) return false;
  if (head_ == tail_) {
    head_ = tail_ = nullptr;
  } else if (n == head_) {
    head_ = n->GetNext();
    head_->SetPrevious(nullptr);
    n->SetNext(nullptr);
  } else {
    tail_ = n->GetPrevious();
    tail_->SetNext(nullptr);
    n->SetPrevious(nullptr);
  }
  RemProps(n);
  // The master stays as it is: held weakly, it lets go when the node dies,
  // and a master outside the chain makes the evaluations fail.
  return true;
}

bool rKinChain::RobotTest(const rKinNode& n, const int&) {
  return !n.GetKinObject() || dynamic_cast<rKinematics*>(n.GetKinObject()->GetKinematics());
}

void rKinChain::ResetKinematics(rKinContainer* container) {
  // The proxies stand for the variables of the objects being replaced.
  for (rKinNode* n = head_; n; n = n->GetNext()) RemProps(n);
  for (rKinNode* n = head_; n; n = n->GetNext()) n->ResetKinematics(container);
  for (rKinNode* n = head_; n; n = n->GetNext()) AddProps(n);
}

void rKinChain::AddVars(rFunctionality* owner) {
  if (owner) owner->AddVariable(&masterVar_);
}

void rKinChain::RemVars(rFunctionality* owner) {
  if (owner) owner->RemoveVariable(&masterVar_);
}

void rKinChain::AddProps(rKinNode* n) {
  ForEachObjectVariable(n, [this](rVariable* v, const rString& name) {
    Connect(v->changeEvent, this, &rKinChain::OnConfigVarChanged, &configClient_);
    AddVar(new rProxyVariable(name.c_str(), v));
  });
}

void rKinChain::RemProps(rKinNode* n) {
  ForEachObjectVariable(n, [this](rVariable* v, const rString& name) {
    configClient_.DisconnectFrom(v->changeEvent);
    if (rVariable* proxy = GetVariables().Find(name.c_str())) GetVariables().Remove(proxy, true);
  });
}

void rKinChain::OnConfigVarChanged(rVariable*) { configEvent_.Signal(this); }

double* rKinChain::GetJointDest(rSimJointInfo* joint) {
  rSimController* c = GetController();
  if (!joint || !c) return nullptr;
  for (int i = 0; i < c->JointCount() && i < GetJointCount(); ++i)
    if (c->GetJoint(i) == joint) return GetValues() + i;
  return nullptr;
}

void rKinChain::MarkKinJoints() {
  if (!master_) return;
  for (int i = 0; i < master_->GetDestCount(); ++i)
    if (double* d = master_->GetDest(i)) SetMark(int(d - GetValues()), true);
}

void rKinChain::UnmarkKinJoints() {
  for (rKinNode* n = head_; n; n = n->GetNext())
    for (int i = 0; i < n->GetDestCount(); ++i)
      if (double* d = n->GetDest(i)) SetMark(int(d - GetValues()), false);
}

rMatrix rKinChain::Contribution(const rKinNode& n) {
  rKinContainer* c = n.GetContainer();
  if (!n.IsReversed()) return c->GetRootOffset() * n.GetPose() * c->GetFlangeOffset();
  return ~c->GetFlangeOffset() * n.GetPose() * ~c->GetRootOffset();
}

rKinNode* rKinChain::StartNode() const {
  for (rKinNode* n = head_; n; n = n->GetNext())
    if (baseRoot_ && n->GetStartNode() == baseRoot_) return n;
  return nullptr;
}

bool rKinChain::Fail() {
  state_ = (state_ | Failed) & ~TargetValid;
  return false;
}

bool rKinChain::Forward() {
  if (!head_ || !tail_ || !GetBase() || !GetTool()) return Fail();
  rKinNode* start = StartNode();
  if (!start) return Fail();
  target_ = ~baseMatrix_;
  for (rKinNode* n = start; n; n = n->GetNext()) {
    n->Update();
    if (!n->Forward()) {
      // The target holds the walk as far as it went; the state says it
      // failed, and MakeComplete answers false from now on.
      state_ |= Failed;
      return false;
    }
    if (n->GetStartNode() != baseRoot_) target_ *= n->GetOffset();
    target_ *= Contribution(*n);
    if (n->GetEndNode() == toolFlange_) break;
  }
  target_ *= toolMatrix_;
  state_ |= TargetValid;
  SignalTarget();
  return true;
}

bool rKinChain::CalculateMasterTarget() {
  if (!head_ || !tail_ || !GetBase() || !GetTool() || !master_) return false;
  rKinNode* start = StartNode();
  if (!start) return false;
  rMatrix b = ~baseMatrix_;
  rKinNode* n = start;
  for (; n && n != GetMaster(); n = n->GetNext()) {
    if (n->GetEndNode() == toolFlange_) return false;
    n->Update();
    if (!n->Forward()) return false;
    if (n->GetStartNode() != baseRoot_) b *= n->GetOffset();
    b *= Contribution(*n);
  }
  if (!n) return false;  // the master lies before the start node
  rKinNode* m = GetMaster();
  m->Update();
  if (m->GetStartNode() != baseRoot_) b *= m->GetOffset();
  b *= m->GetContainer()->GetRootOffset();
  rMatrix t = m->GetContainer()->GetFlangeOffset();
  if (m->GetContainer()->GetFlangeNode() != toolFlange_) {
    for (rKinNode* k = m->GetNext(); k; k = k->GetNext()) {
      k->Update();
      if (!k->Forward()) return false;
      t *= k->GetOffset();
      t *= Contribution(*k);
      if (k->GetEndNode() == toolFlange_) break;
    }
  }
  t *= toolMatrix_;
  m->SetPose(~b * target_ * ~t);
  return true;
}

bool rKinChain::Inverse() {
  if (!CalculateMasterTarget()) return Fail();
  if (master_->Inverse()) {
    state_ |= JointsValid;
    return true;
  }
  state_ = (state_ & ~JointsValid) | Failed;
  return false;
}

bool rKinChain::NearestConfig() {
  if (!CalculateMasterTarget()) return Fail();
  if (master_->NearestConfig()) {
    state_ |= JointsValid;
    return true;
  }
  state_ = (state_ & ~JointsValid) | Failed;
  return false;
}

bool rKinChain::ConstrainParams() {
  if (!CalculateMasterTarget()) return Fail();
  return master_->ConstrainParams();
}

bool rKinChain::RelaxParams() { return master_ ? master_->RelaxParams() : Fail(); }
bool rKinChain::ResolveJoints() { return master_ ? master_->ResolveJoints() : Fail(); }

bool rKinChain::MakeComplete() {
  if (!(state_ & (JointsValid | TargetValid)) || (state_ & Failed)) return false;
  if ((state_ & JointsValid) && (state_ & TargetValid)) return true;
  if (state_ & JointsValid) return Forward();
  return Inverse();
}

void rKinChain::WriteToController(bool notify) {
  for (rKinNode* n = head_; n; n = n->GetNext()) {
    n->JointsToKinObject();
    n->WriteSecJoints();
  }
  rJointSet::WriteToController(notify);
}

void rKinChain::InitCalcs() {
  rJointSet::InitCalcs();
  for (rKinNode* n = head_; n; n = n->GetNext()) n->Update();
  OnBaseChanged();
  OnToolChanged();
}

rSimNode* rKinChain::FindBaseRoot(rSimBaseFrame* frame, rMatrix& m) {
  if (!frame) return nullptr;
  // A base on a world base node stands at that node's offset in its parent.
  rSimNode* q = frame->GetNode();
  rMatrix p = frame->GetPosition();
  if (auto* izuz = dynamic_cast<dIzuzNode*>(q)) {
    p = izuz->GetOffset() * p;
    q = q->GetParent();
  }
  m = p;
  for (rSimNode* n = q; n; n = n->GetParent()) {
    for (rKinNode* k = head_; k; k = k->GetNext())
      if (k->GetStartNode() == n) return n;
    m = Local(n) * m;
  }
  // The frame lies above the chain: measure the start device's root back to
  // the frame's node.
  m = rMatrix();
  rKinNode* s = StartDevice();
  if (!s) return nullptr;
  for (rSimNode* r = s->GetRootNode(); r; r = r->GetParent()) {
    if (r == q) {
      m = ~m * p;
      return s->GetRootNode();
    }
    m = Local(r) * m;
  }
  m = rMatrix();
  return nullptr;
}

rSimNode* rKinChain::FindToolFlange(rSimBaseFrame* frame, rMatrix& m) {
  if (!frame) return nullptr;
  rSimNode* q = frame->GetNode();
  const rMatrix p = frame->GetPosition();
  m = p;
  for (rSimNode* n = q; n; n = n->GetParent()) {
    for (rKinNode* k = head_; k; k = k->GetNext())
      if (k->GetEndNode() == n) return n;
    m = Local(n) * m;
  }
  // The frame's node carries the start device's flange: the tool is the
  // frame seen from that flange.
  m = rMatrix();
  rKinNode* s = StartDevice();
  if (!s) return nullptr;
  for (rSimNode* r = s->GetFlangeNode(); r; r = r->GetParent()) {
    if (r == q) {
      m = ~m * p;
      return s->GetFlangeNode();
    }
    m = Local(r) * m;
  }
  m = rMatrix();
  return nullptr;
}

rKinNode* rKinChain::StartDevice() const {
  // Evaluation must start where a device is entered: at the root of the
  // first device passed root first (reversed devices before it are entered
  // at their flanges and cannot start it).
  rKinNode* s = head_;
  while (s && s->IsReversed()) s = s->GetNext();
  return s;
}
