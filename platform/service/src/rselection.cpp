/*
 * Decides which commands a selection offers and enables, and keeps one of several registered
 * selections current. BeginSelection and EndSelection bracket a change; when the outermost bracket
 * closes with a real change, UpdateCommands retests the command table and the changed event fires,
 * which the pool forwards as its own event. SetCurrent moves the active state between registered
 * selections and refreshes the commands of the new one. Selection and pool hold plain pointers to
 * each other, so each destructor clears the other's side. Signals run handlers in mid-operation,
 * so state is looked up again after several of them.
 */
#include "service/rselection.h"

#include <algorithm>

#include "service/rcommand.h"

const char* const rSelection::ClassID = "Selection";

// The alias falls back to classId_ and so picks up the default class name when both arguments are
// null. Members are initialised in declaration order, so classId_ has to be declared before
// alias_.
rSelection::rSelection(const char* classId, const char* alias)
    : classId_(classId ? classId : ClassID), alias_(alias ? alias : classId_) {}

rSelection::~rSelection() {
  if (pool_) pool_->UnRegister(this);
}

rString rSelection::GetItemName(int) const { return rString(); }

// Brackets nest by a counter. Begin, Begin, End, End runs 1, 2, 1, 0: the changing event fires at
// the first Begin and the changed event at the last End at most. The count is raised before the
// signal, so a handler that opens a bracket itself does not signal again.
void rSelection::BeginSelection() {
  if (bracket_++ == 0) {
    BracketOpened();
    changing_.Signal(this);
  }
}

void rSelection::EndSelection() {
  if (bracket_ <= 0) return;  // an End without its Begin changes nothing
  // BracketChanged is asked only once the count is back at zero. Commands are updated before the
  // signal, so handlers of the changed event find the new enabled states.
  if (--bracket_ == 0 && BracketChanged()) {
    UpdateCommands();
    changed_.Signal(this);
  }
}

void rSelection::AddLayer(const char* name) {
  rString n(name);
  if (n.IsEmpty() || std::find(layers_.begin(), layers_.end(), n) != layers_.end()) return;
  layers_.push_back(n);
  if (pool_) pool_->AddLayer(name);
}

// --- command entries ---------------------------------------------------------

void rSelection::SetCommand(const char* name, rCommand* cmd, int flags) {
  rString key(name);
  // A divider is no command of its own: every "-" draws one more line
  // between the entries around it, so it never replaces an earlier one.
  if (key == rString("-")) {
    entries_.push_back(std::make_shared<CmdEntry>(key, cmd, flags));
    return;
  }
  // Replacing in place keeps the entry's position and the handlers connected to its enableQuery.
  for (const auto& e : entries_) {
    if (e->name == key) {
      e->command = cmd;
      e->flags = flags;
      return;
    }
  }
  entries_.push_back(std::make_shared<CmdEntry>(key, cmd, flags));
}

// Appends even when the name is already taken; lookups by name then still find the earlier entry.
// The returned pointer survives growth of the table, because the vector moves shared pointers and
// not the entries, but it ends with the removal of the entry.
rSelection::CmdEntry* rSelection::AddEntry(const char* name, rCommand* cmd, int flags) {
  rString key(name);
  if (key.IsEmpty()) return nullptr;
  entries_.push_back(std::make_shared<CmdEntry>(key, cmd, flags));
  return entries_.back().get();
}

namespace {

// Each count bit admits one range of c, and one match is enough: with OneItem | SeveralItems, a
// count of 1 passes the second test and a count of 3 the third. NeedsItem is applied last, so it
// overrules NoItems at a count of 0.
bool CountRule(int flags, int c) {
  if (flags == 0) return true;
  bool on = (c == 0 && (flags & rSelection::NoItems)) ||
            (c == 1 && (flags & (rSelection::OneItem | rSelection::OneItemAlt))) ||
            (c > 1 && (flags & (rSelection::SeveralItems | rSelection::SeveralItemsAlt)));
  if ((flags & rSelection::NeedsItem) && c < 1) on = false;
  return on;
}

}  // namespace

bool rSelection::TestFlags(int flags, CmdEntry* entry) {
  if (flags == 0) return true;
  if (!(flags & QueryMask)) return CountRule(flags, Count());
  // Nobody answering leaves the entry enabled: a query entry is restricted
  // only by its handlers.
  bool enabled = true;
  rCommand* cmd = entry ? entry->command : nullptr;
  // The entry may go while a handler runs: keep it alive for the call.
  std::shared_ptr<CmdEntry> hold;
  if (entry) {
    for (const auto& e : entries_)
      if (e.get() == entry) hold = e;
  }
  // The common query goes first and the entry's own query last, so the entry's handlers have the
  // final word on enabled.
  enableQuery_.Signal(this, cmd, enabled);
  if (hold) hold->enableQuery.Signal(this, cmd, enabled);
  return enabled;
}

// Tests the flags passed in, even when the command has an entry with other flags; the entry only
// adds its own query. A command without an entry is put to the common query alone.
bool rSelection::TestFlags(int flags, rCommand* cmd) {
  if (flags == 0) return true;
  if (!(flags & QueryMask)) return CountRule(flags, Count());
  CmdEntry* entry = cmd ? FindEntry(cmd) : nullptr;
  if (entry) return TestFlags(flags, entry);
  bool enabled = true;
  enableQuery_.Signal(this, cmd, enabled);
  return enabled;
}

// The first entry wins when a command is listed under several names, so its flags count for all of
// them. Callers filter out null first, since null would match a divider that has no command.
rSelection::CmdEntry* rSelection::FindEntry(const rCommand* cmd) const {
  for (const auto& e : entries_)
    if (e->command == cmd) return e.get();
  return nullptr;
}

rCommand* rSelection::GetCommand(int index) const {
  return index >= 0 && index < int(entries_.size()) ? entries_[std::size_t(index)]->command : nullptr;
}

rCommand* rSelection::GetCommand(const char* name) const {
  if (!name) return nullptr;
  for (const auto& e : entries_)
    if (e->name == name) return e->command;
  return nullptr;
}

bool rSelection::TestCommandEnableStatus(rCommand* cmd) {
  CmdEntry* entry = cmd ? FindEntry(cmd) : nullptr;
  if (!entry) return cmd ? cmd->IsEnabled() : false;
  return TestFlags(entry->flags, entry);
}

int rSelection::GetCommandFlags(const rCommand* cmd) const {
  const CmdEntry* entry = cmd ? FindEntry(cmd) : nullptr;
  return entry ? entry->flags : -1;
}

void rSelection::UpdateCommands() {
  // Handlers of the queries and of the enabled events may change the table:
  // walk a copy that keeps the entries alive, and skip entries removed
  // meanwhile.
  std::vector<std::shared_ptr<CmdEntry>> entries = entries_;
  for (const auto& e : entries) {
    if (!e->command) continue;
    if (std::find(entries_.begin(), entries_.end(), e) == entries_.end()) continue;
    bool on = TestFlags(e->flags, e.get());
    // TestFlags has just run handlers, so both the command and the entry's place in the table are
    // checked again before the result is applied.
    if (e->command && std::find(entries_.begin(), entries_.end(), e) != entries_.end()) e->command->SetEnabled(on);
  }
}

void rSelection::RemoveCommand(const rCommand* cmd) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [cmd](const auto& e) { return e->command == cmd; }),
                 entries_.end());
}

// --- pool ------------------------------------------------------------------------

rSelectionPool::~rSelectionPool() {
  // Selections may outlive the pool; with pool_ cleared, their destructors no longer call
  // UnRegister on it.
  for (rSelection* s : selections_) s->pool_ = nullptr;
}

// A selection belongs to one pool at a time. Layers it collected before joining are merged here,
// and later ones arrive through its own AddLayer; UnRegister leaves them in the pool.
bool rSelectionPool::Register(rSelection* sel) {
  if (!sel || sel->pool_) return false;
  selections_.push_back(sel);
  sel->pool_ = this;
  for (const rString& layer : sel->layers_) AddLayer(layer.c_str());
  Connect(sel->GetSelectionChangedEvent(), this, &rSelectionPool::OnSelectionChanged, this);
  return true;
}

bool rSelectionPool::UnRegister(rSelection* sel) {
  auto it = std::find(selections_.begin(), selections_.end(), sel);
  if (it == selections_.end()) return false;
  // List entry and back pointer go before the events, so a handler that tries to make sel current
  // again is refused by SetCurrent.
  selections_.erase(it);
  sel->pool_ = nullptr;
  // Drop the forwarding connection of this selection.
  DisconnectFrom(sel->GetSelectionChangedEvent());
  if (current_ == sel) {
    typeChanging_.Signal(sel);
    current_ = nullptr;
    sel->SetActive(false);
    typeChanged_.Signal(nullptr);
  }
  return true;
}

void rSelectionPool::AddLayer(const char* name) {
  rString n(name);
  if (n.IsEmpty() || std::find(layers_.begin(), layers_.end(), n) != layers_.end()) return;
  layers_.push_back(n);
}

rSelection* rSelectionPool::GetSelectionClass(const char* classId) const {
  if (!classId) return nullptr;
  for (rSelection* s : selections_) {
    const char* c = s->GetClass();
    if (c && rString(c) == classId) return s;
  }
  return nullptr;
}

// Runs three full passes, so a class name on a late selection beats an alias on an early one, and
// an alias beats an added name.
rSelection* rSelectionPool::GetSelection(const char* name) const {
  if (!name) return nullptr;
  if (rSelection* s = GetSelectionClass(name)) return s;
  for (rSelection* s : selections_)
    if (s->GetAliasName() == name) return s;
  for (rSelection* s : selections_)
    if (s->HasName(name)) return s;
  return nullptr;
}

void rSelection::AddName(const char* name) {
  if (name && *name && !HasName(name)) names_.emplace_back(name);
}

bool rSelection::HasName(const char* name) const {
  return name && std::find(names_.begin(), names_.end(), rString(name)) != names_.end();
}

// Setting the selection that is already current succeeds without events. Otherwise the old one is
// switched off before the new one is switched on, and the new one's commands are refreshed before
// the type changed event tells others.
bool rSelectionPool::SetCurrent(rSelection* sel) {
  if (sel && sel->pool_ != this) return false;
  if (sel == current_) return true;
  rSelection* old = current_;
  typeChanging_.Signal(old);
  // A handler of the changing event may have unregistered sel.
  if (sel && sel->pool_ != this) return false;
  current_ = sel;
  if (old && old->pool_ == this) old->SetActive(false);
  if (sel) {
    sel->SetActive(true);
    sel->UpdateCommands();
  }
  typeChanged_.Signal(sel);
  return true;
}

void rSelectionPool::ClearAllSelections() {
  std::vector<rSelection*> all = selections_;
  for (rSelection* s : all) s->Clear();
}

void rSelectionPool::HilightAll() {
  // Only an active selection shows its items: lighting up an inactive one
  // (the node selection behind the components, say) would leave marks that
  // its next Clear, which unlights only while active, never takes away.
  std::vector<rSelection*> all = selections_;
  for (rSelection* s : all)
    if (s->IsActive()) s->HilightAll();
}

void rSelectionPool::UnHilightAll() {
  std::vector<rSelection*> all = selections_;
  for (rSelection* s : all) s->UnHilightAll();
}

void rSelectionPool::OnSelectionChanged(rSelection* sel) { anyChanged_.Signal(sel); }
