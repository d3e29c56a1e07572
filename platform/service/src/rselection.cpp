#include "service/rselection.h"

#include <algorithm>

#include "service/rcommand.h"

const char* const rSelection::ClassID = "Selection";

rSelection::rSelection(const char* classId, const char* alias)
    : classId_(classId ? classId : ClassID), alias_(alias ? alias : classId_) {}

rSelection::~rSelection() {
  if (pool_) pool_->UnRegister(this);
}

rString rSelection::GetItemName(int) const { return rString(); }

void rSelection::BeginSelection() {
  if (bracket_++ == 0) changing_.Signal(this);
}

void rSelection::EndSelection() {
  if (bracket_ <= 0) return;  // an End without its Begin changes nothing
  if (--bracket_ == 0) changed_.Signal(this);
}

// --- command entries ---------------------------------------------------------

void rSelection::SetCommand(const char* name, rCommand* cmd, int flags) {
  rString key(name);
  for (CmdEntry& e : entries_) {
    if (e.name == key) {
      e.command = cmd;
      e.flags = flags;
      return;
    }
  }
  entries_.push_back(CmdEntry{key, cmd, flags});
}

void rSelection::AddEntry(const char* name, rCommand* cmd, int flags) {
  entries_.push_back(CmdEntry{rString(name), cmd, flags});
}

bool rSelection::TestFlags(int flags, rCommand* cmd) {
  if (flags == 0) return true;
  if (flags & QueryMask) {
    bool enabled = true;
    enableQuery_.Signal(this, cmd, enabled);
    return enabled;
  }
  const int c = Count();
  bool on = (c == 0 && (flags & NoItems)) || (c == 1 && (flags & (OneItem | OneItemAlt))) ||
            (c > 1 && (flags & (SeveralItems | SeveralItemsAlt)));
  if ((flags & NeedsItem) && c < 1) on = false;
  return on;
}

rCommand* rSelection::GetCommand(int index) const {
  return index >= 0 && index < int(entries_.size()) ? entries_[std::size_t(index)].command : nullptr;
}

rCommand* rSelection::GetCommand(const char* name) const {
  for (const CmdEntry& e : entries_)
    if (e.name == name) return e.command;
  return nullptr;
}

bool rSelection::TestCommandEnableStatus(rCommand* cmd) {
  int flags = GetCommandFlags(cmd);
  if (flags < 0) return cmd ? cmd->IsEnabled() : false;
  return TestFlags(flags, cmd);
}

int rSelection::GetCommandFlags(const rCommand* cmd) const {
  for (const CmdEntry& e : entries_)
    if (e.command == cmd) return e.flags;
  return -1;
}

void rSelection::UpdateCommands() {
  // Handlers of the enabled events may change the table: walk a copy.
  std::vector<CmdEntry> entries = entries_;
  for (const CmdEntry& e : entries)
    if (e.command) e.command->SetEnabled(TestFlags(e.flags, e.command));
}

void rSelection::RemoveCommand(const rCommand* cmd) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [cmd](const CmdEntry& e) { return e.command == cmd; }),
                 entries_.end());
}

// --- pool ------------------------------------------------------------------------

rSelectionPool::~rSelectionPool() {
  for (rSelection* s : selections_) s->pool_ = nullptr;
}

bool rSelectionPool::Register(rSelection* sel) {
  if (!sel || sel->pool_) return false;
  selections_.push_back(sel);
  sel->pool_ = this;
  Connect(sel->GetSelectionChangedEvent(), this, &rSelectionPool::OnSelectionChanged, this);
  return true;
}

bool rSelectionPool::UnRegister(rSelection* sel) {
  auto it = std::find(selections_.begin(), selections_.end(), sel);
  if (it == selections_.end()) return false;
  selections_.erase(it);
  sel->pool_ = nullptr;
  // Drop the forwarding connection of this selection.
  rCmdEvent& ev = sel->GetSelectionChangedEvent();
  const rTQTable<rCmdEvent::Entry>& entries = ev.GetEntries();
  for (int i = 0; i < entries.Count(); ++i) {
    rConnection* c = entries[i].connection;
    if (c && c->GetClient() == this) {
      Disconnect(c);
      break;
    }
  }
  if (current_ == sel) {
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

rSelection* rSelectionPool::GetSelection(const char* name) const {
  if (!name) return nullptr;
  for (rSelection* s : selections_)
    if (s->GetAliasName() == name) return s;
  return nullptr;
}

bool rSelectionPool::SetCurrent(rSelection* sel) {
  if (sel && sel->pool_ != this) return false;
  if (sel == current_) return true;
  rSelection* old = current_;
  current_ = sel;
  if (old) old->SetActive(false);
  if (sel) sel->SetActive(true);
  typeChanged_.Signal(sel);
  return true;
}

void rSelectionPool::ClearAllSelections() {
  std::vector<rSelection*> all = selections_;
  for (rSelection* s : all) s->Clear();
}

void rSelectionPool::HilightAll() {
  std::vector<rSelection*> all = selections_;
  for (rSelection* s : all) s->HilightAll();
}

void rSelectionPool::UnHilightAll() {
  std::vector<rSelection*> all = selections_;
  for (rSelection* s : all) s->UnHilightAll();
}

void rSelectionPool::OnSelectionChanged(rSelection* sel) { anyChanged_.Signal(sel); }
