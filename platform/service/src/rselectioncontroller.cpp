/*
 * Keeps named groups of selection classes, puts one group in focus and steers the pool's current
 * selection from it. SetFocus computes one state per class of the group, signals, and lets
 * SyncPool make a selected class current. In the other direction, OnTypeChanged marks a class as
 * selected when someone else makes it current; syncing_ keeps the controller from answering its
 * own changes. The pool is reached through the command manager, so without a manager the states
 * are kept but no selection is switched. A context limits which groups the Tab key walks through,
 * and Push and Pop save and restore the focus.
 */
#include "service/rselectioncontroller.h"

#include <algorithm>
#include <string_view>

#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"

// --- rSelectionGroup -----------------------------------------------------------

rSelectionGroup::rSelectionGroup(const char* description) : name_(description), description_(description) {}

rSelectionGroup::~rSelectionGroup() {
  // GroupDying leads to RemoveGroup, which erases the controller from controllers_, so the loop
  // needs a copy.
  std::vector<rSelectionController*> controllers = controllers_;
  for (rSelectionController* c : controllers) c->GroupDying(this);
}

// New classes are appended, so the indexes already used for focus states stay valid. The signal
// lets a controller that has this group in focus add the missing states.
bool rSelectionGroup::AddSelection(const char* className) {
  rString n(className);
  if (n.IsEmpty() || FindSelection(className) >= 0) return false;
  classes_.push_back(n);
  changed_.Signal(this);
  return true;
}

int rSelectionGroup::FindSelection(const char* className) const {
  if (!className) return -1;
  for (std::size_t i = 0; i < classes_.size(); ++i)
    if (classes_[i] == className) return int(i);
  return -1;
}

void rSelectionGroup::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  enabledEvent_.Signal(this, on);
}

// --- context session ---------------------------------------------------------------

void rSelectionController::ContextSession::AddGroup(const char* name) {
  if (!closed_ && name) names_.emplace_back(name);
}

// Names are only collected until now and take effect together. closed_ is set before the call, so
// a handler that closes the session again does not apply it twice.
void rSelectionController::ContextSession::Close() {
  if (closed_) return;
  closed_ = true;
  if (controller_) controller_->ApplyContext(names_);
}

// --- rSelectionController --------------------------------------------------------

rSelectionController::rSelectionController() = default;

rSelectionController::~rSelectionController() {
  SetCommandManager(nullptr);
  // Taking this controller off each group's list first means that the owned groups, deleted with
  // groups_ afterwards, do not call GroupDying on a controller that is going away.
  for (Registered& r : groups_) {
    auto& list = r.group->controllers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void rSelectionController::SetCommandManager(rCommandManager* manager) {
  if (manager == manager_) return;
  rCommandManager* old = manager_;
  // The new manager is stored before the old one is told, so a nested call already sees the new
  // value. The old manager is cleared only if it still points here.
  manager_ = manager;
  BindPool();
  if (old && old->GetSelectionController() == this) old->SetSelectionController(nullptr);
}

rSelectionPool* rSelectionController::GetSelectionPool() const { return manager_ ? manager_->GetSelectionPool() : nullptr; }

void rSelectionController::BindPool() {
  rSelectionPool* pool = GetSelectionPool();
  if (pool == boundPool_) return;
  // poolLinks_ holds just the link to the pool, while group links hang on the controller itself,
  // so changing pools leaves the groups connected.
  poolLinks_.DisconnectAll();
  boundPool_ = pool;
  if (pool) Connect(pool->GetSelectionTypeChangedEvent(), this, &rSelectionController::OnTypeChanged, &poolLinks_);
}

int rSelectionController::IndexOf(const rSelectionGroup* group) const {
  for (std::size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i].group == group) return int(i);
  return -1;
}

// Registers a group the caller keeps owning. It is refused when null, when the name is empty or
// taken, or when the same group is already registered under another name. The group's own name_ is
// overwritten with the name given here.
bool rSelectionController::AddGroup(const char* name, rSelectionGroup* group) {
  rString n(name);
  if (!group || n.IsEmpty() || GetGroup(name) || IndexOf(group) >= 0) return false;
  group->name_ = n;
  group->controllers_.push_back(this);
  Connect(group->GetSelectionChangedEvent(), this, &rSelectionController::OnGroupChanged, this);
  // The table is kept in the order of the names: whatever order the groups
  // come in, the first entry is the same one.
  auto at = std::find_if(groups_.begin(), groups_.end(),
                         [&](const Registered& r) { return std::string_view(n.c_str()) < r.name.c_str(); });
  // Names compare byte by byte, so capitals sort before small letters. With Edge and Node present,
  // Face goes in front of Node at index 1.
  groups_.insert(at, Registered{n, group, nullptr});
  groupEvent_.Signal(n.c_str(), group, true);
  return true;
}

// Creates a group that holds one class and belongs to the controller. Ownership moves into the
// table after the registration, at the position the sorted insert chose; if the registration is
// refused, the local pointer deletes the group.
rSelectionGroup* rSelectionController::AddGroup(const char* name, const char* selectionClass) {
  if (!name || !*name || GetGroup(name)) return nullptr;
  auto group = std::make_unique<rSelectionGroup>(selectionClass);
  group->AddSelection(selectionClass);
  rSelectionGroup* g = group.get();
  if (!AddGroup(name, g)) return nullptr;
  groups_[std::size_t(IndexOf(g))].owned = std::move(group);
  return g;
}

bool rSelectionController::RemoveGroup(const char* name) {
  rSelectionGroup* group = GetGroup(name);
  if (!group) return false;
  // The copy is needed because name may point into the table entry itself, as it does when
  // GroupDying calls, and that entry is erased before the last event uses the name.
  const rString n(name);
  if (focus_ == group) SetFocus(static_cast<rSelectionGroup*>(nullptr));
  auto it = std::find(context_.begin(), context_.end(), group);
  if (it != context_.end()) {
    context_.erase(it);
    contextEvent_.Signal(this);
  }
  // Handlers above may have removed it already.
  int index = IndexOf(group);
  if (index < 0) return true;
  // Ownership is moved out first, so erasing the entry does not delete a group that the steps
  // below and the event still use.
  std::unique_ptr<rSelectionGroup> owned = std::move(groups_[std::size_t(index)].owned);
  groups_.erase(groups_.begin() + index);
  auto& list = group->controllers_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // The group's changed event goes with the group when it is owned; a
  // group that lives on keeps no link to this controller.
  if (!owned) DisconnectFrom(group->GetSelectionChangedEvent());
  groupEvent_.Signal(n.c_str(), group, false);
  return true;  // owned is deleted here, after the event
}

void rSelectionController::GroupDying(rSelectionGroup* group) {
  // A group dies while registered: it leaves as RemoveGroup takes it, but
  // is not deleted here (its owner is deleting it).
  int index = IndexOf(group);
  if (index < 0) return;
  (void)groups_[std::size_t(index)].owned.release();  // being deleted by its owner
  RemoveGroup(groups_[std::size_t(index)].name.c_str());
}

rSelectionGroup* rSelectionController::GetGroup(const char* name) const {
  if (!name) return nullptr;
  for (const Registered& r : groups_)
    if (r.name == name) return r.group;
  return nullptr;
}

rSelectionGroup* rSelectionController::GetGroupAt(int index) const {
  return index >= 0 && index < int(groups_.size()) ? groups_[std::size_t(index)].group : nullptr;
}

bool rSelectionController::SetGroupEnabled(const char* name, bool on) {
  rSelectionGroup* group = GetGroup(name);
  if (!group) return false;
  group->SetEnabled(on);
  return true;
}

rSelectionGroup* rSelectionController::GetContextGroup(int index) const {
  return index >= 0 && index < int(context_.size()) ? context_[std::size_t(index)] : nullptr;
}

// Names that match no group are dropped, and a repeated name keeps its first place: A, X, A, B
// with X unregistered gives A, B. An empty result leaves the focus as it is, while a context
// without the focused group, or with no focus set, moves the focus to its first group.
void rSelectionController::ApplyContext(const std::vector<rString>& names) {
  std::vector<rSelectionGroup*> context;
  for (const rString& n : names) {
    rSelectionGroup* g = GetGroup(n.c_str());
    if (g && std::find(context.begin(), context.end(), g) == context.end()) context.push_back(g);
  }
  context_ = context;
  contextEvent_.Signal(this);
  // Picks must not go to a group the working area does not offer.
  if (!context_.empty() && std::find(context_.begin(), context_.end(), focus_) == context_.end())
    SetFocus(context_.front());
}

// --- focus ---------------------------------------------------------------------------

void rSelectionController::ComputeStates() {
  // states_ runs parallel to the classes of the focus group. Selected goes to the pool's current
  // class if the group has it, otherwise to the first available class. With three classes, the
  // first missing from the pool and the current one outside the group, the result is Unavailable,
  // Selected, NotSelected. Without a pool every class counts as available.
  states_.clear();
  if (!focus_) return;
  rSelectionPool* pool = GetSelectionPool();
  rSelection* current = pool ? pool->GetCurrent() : nullptr;
  const int n = focus_->GetSelectionCount();
  int selected = -1;
  if (current && current->GetClass()) selected = focus_->FindSelection(current->GetClass());
  for (int i = 0; i < n; ++i) {
    bool available = !pool || pool->GetSelectionClass(focus_->GetSelection(i).c_str());
    if (!available) {
      states_.push_back(Unavailable);
      continue;
    }
    if (selected < 0) selected = i;
    states_.push_back(i == selected ? Selected : NotSelected);
  }
}

// Accepts registered groups, or null to drop the focus. The states are ready before the event, and
// SyncPool comes after it and reads focus_ and states_ afresh, so a change made by a handler is
// respected.
bool rSelectionController::SetFocus(rSelectionGroup* group) {
  if (group && IndexOf(group) < 0) return false;
  if (group == focus_) return true;
  focus_ = group;
  ComputeStates();
  focusEvent_.Signal(focus_, FocusGroup, -1);
  SyncPool();
  return true;
}

bool rSelectionController::SetCurrentFocusGroup(const char* name) {
  rSelectionGroup* group = GetGroup(name);
  return group && SetFocus(group);
}

int rSelectionController::GetCurrentFocusState(int index) const {
  return index >= 0 && index < int(states_.size()) ? states_[std::size_t(index)] : 0;
}

rSelection* rSelectionController::GetFocusSelection(int index) const {
  rSelectionPool* pool = GetSelectionPool();
  if (!pool || !focus_ || index < 0 || index >= focus_->GetSelectionCount()) return nullptr;
  return pool->GetSelectionClass(focus_->GetSelection(index).c_str());
}

// Changes one class and leaves the other states alone, so several classes can be Selected at once.
// With a pool bound, a class that has no selection there cannot be selected.
bool rSelectionController::SetCurrentFocusState(int index, FocusAction state) {
  if (!focus_ || index < 0 || index >= int(states_.size())) return false;
  if (state != Selected && state != NotSelected && state != Unavailable) return false;
  if (state == Selected && GetSelectionPool() && !GetFocusSelection(index)) return false;
  rSelectionGroup* group = focus_;
  states_[std::size_t(index)] = state;
  focusEvent_.Signal(group, state, index);
  if (focus_ != group) return true;  // a handler moved the focus on
  rSelectionPool* pool = GetSelectionPool();
  if (!pool) return true;
  if (state == Selected) {
    syncing_ = true;
    pool->SetCurrent(GetFocusSelection(index));
    syncing_ = false;
  } else {
    // A class was taken away, so the pool may need another one: with both of two classes Selected
    // and the first current, deselecting the first makes the second current.
    SyncPool();
  }
  return true;
}

// Leaves the pool alone while its current class is still Selected; otherwise the first Selected
// class that the pool knows becomes current. If there is none, first stays null and the pool ends
// up with no current selection.
void rSelectionController::SyncPool() {
  rSelectionPool* pool = GetSelectionPool();
  if (!pool || !focus_) return;
  rSelection* current = pool->GetCurrent();
  rSelection* first = nullptr;
  for (int i = 0; i < int(states_.size()); ++i) {
    if (states_[std::size_t(i)] != Selected) continue;
    rSelection* s = GetFocusSelection(i);
    if (!s) continue;
    if (s == current) return;  // the current class is still selected
    if (!first) first = s;
  }
  syncing_ = true;
  pool->SetCurrent(first);
  syncing_ = false;
}

void rSelectionController::OnTypeChanged(rSelection* current) {
  // Someone else made a class current: when the focus group has it, show it
  // selected.
  if (syncing_ || !focus_ || !current || !current->GetClass()) return;
  int index = focus_->FindSelection(current->GetClass());
  // The size check covers a group that has just grown and whose states have not followed yet.
  // Classes selected earlier keep their state.
  if (index < 0 || index >= int(states_.size()) || states_[std::size_t(index)] == Selected) return;
  states_[std::size_t(index)] = Selected;
  focusEvent_.Signal(focus_, Selected, index);
}

void rSelectionController::OnGroupChanged(rSelectionGroup* group) {
  if (group != focus_) return;
  // The focus group grew: its new classes get their states.
  rSelectionPool* pool = GetSelectionPool();
  // Both sizes are read again in each round because the event may change them. If a handler moves
  // the focus, states_ already belongs to another group and the loop has to stop.
  while (int(states_.size()) < group->GetSelectionCount()) {
    int i = int(states_.size());
    bool available = !pool || pool->GetSelectionClass(group->GetSelection(i).c_str());
    states_.push_back(available ? NotSelected : Unavailable);
    focusEvent_.Signal(group, FocusAction(states_.back()), i);
    if (focus_ != group) return;
  }
}

// --- input -----------------------------------------------------------------------------

void rSelectionController::ProcessEvent(rCommandEvent* event, rWindowData*, bool& handled) {
  if (!shortcuts_ || !event || event->GetType() != rCommandEvent::Shortcut || event->GetKey() != TabKey) return;
  if (event->GetState() & (rCommandEvent::Alt | rCommandEvent::Ctrl)) return;
  if (context_.empty()) return;
  const int n = int(context_.size());
  auto it = std::find(context_.begin(), context_.end(), focus_);
  // With three groups, Tab goes from 2 to (2 + 1) % 3 = 0 and Shift+Tab from 0 to (0 + 2) % 3 = 2.
  // A focus outside the context gives -1: forward then starts at 0, but backward needs its own
  // case, since the formula would give 1 instead of the last group.
  int at = it == context_.end() ? -1 : int(it - context_.begin());
  int next;
  if (event->GetState() & rCommandEvent::Shift)
    next = at < 0 ? n - 1 : (at + n - 1) % n;
  else
    next = (at + 1) % n;
  SetFocus(context_[std::size_t(next)]);
  handled = true;
}

// --- save stack --------------------------------------------------------------------------

void rSelectionController::Push() {
  // The group is saved by name and not by pointer, so one removed before Pop is simply not found.
  // No focus is saved as an empty name.
  int index = IndexOf(focus_);
  stack_.push_back(State{index >= 0 ? groups_[std::size_t(index)].name : rString(), states_});
}

bool rSelectionController::Pop() {
  if (stack_.empty()) return false;
  // The state leaves the stack before any event fires, so handlers that push or pop work on the
  // remaining ones.
  State saved = std::move(stack_.back());
  stack_.pop_back();
  rSelectionGroup* group = saved.group.IsEmpty() ? nullptr : GetGroup(saved.group.c_str());
  if (group != focus_) SetFocus(group);
  if (!focus_) return true;
  // Only differing states are set, each with its event and pool update. If SetFocus gave Selected,
  // NotSelected and the saved pair is the reverse, the first step leaves the pool without a
  // current class and the second makes the other class current. The double bound allows for a
  // group whose size has changed.
  for (int i = 0; i < int(saved.states.size()) && i < CurrentFocusCount(); ++i) {
    int s = saved.states[std::size_t(i)];
    if (s != states_[std::size_t(i)]) SetCurrentFocusState(i, FocusAction(s));
  }
  return true;
}
