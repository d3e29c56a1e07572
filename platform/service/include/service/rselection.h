#pragma once
// Selection classes and the pool that holds them.
//
// A selection class (rSelection) stands for one kind of selectable thing
// (components, features, the application's settings ...). It is found in
// the pool by its class id, a text such as "ApplicationData". Besides its
// items it keeps a table of command entries: the commands that act on the
// selection, each with entry flags that say for which item counts it is
// enabled (TestFlags, docs/formats.md; groups and focus: docs/selections.md).
#include <memory>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"

class rCommand;
class rSelectionPool;

class rSelection : public rEventClient {
public:
  static const char* const ClassID;  // "Selection"

  // Entry flags.
  enum EntryFlags {
    Always = 0,         // enabled whatever the count (no bit set)
    NoItems = 1,        // enabled with no item
    OneItem = 2,        // enabled with one item
    SeveralItems = 4,   // enabled with more than one item
    NeedsItem = 8,      // and only with at least one item
    OneItemAlt = 16,    // one item (used with NeedsItem)
    SeveralItemsAlt = 32,  // more than one item (used with NeedsItem)
    QueryMask = 0x1C0,  // the enable-query event decides
    // The masks entries are given.
    AnyCount = NoItems | OneItem | SeveralItems,                  // 0x7
    OneOrMore = NeedsItem | OneItemAlt | SeveralItemsAlt,         // 0x38
    ExactlyOne = NeedsItem | OneItemAlt,                          // 24
    MoreThanOne = NeedsItem | SeveralItemsAlt                     // 40
  };
  // (selection, command, enabled): handlers may change enabled.
  using EnableQueryEvent = rTCmdEvent3<rSelection*, rCommand*, bool&>;
  // One command entry. Entries keep their address while the selection has
  // them, so callers may hold the pointer AddEntry answers.
  struct CmdEntry {
    CmdEntry(const rString& n, rCommand* c, int f) : name(n), command(c), flags(f) {}
    CmdEntry(const CmdEntry&) = delete;
    CmdEntry& operator=(const CmdEntry&) = delete;
    // The entry's own enable query, asked by TestFlags for flags with bits
    // of QueryMask (after the selection's event).
    EnableQueryEvent& GetEnableQueryEvent() { return enableQuery; }

    rString name;
    rCommand* command = nullptr;
    int flags = 0;
    EnableQueryEvent enableQuery;
  };

  // classId is kept by address: pass a static text (the class's ClassID).
  explicit rSelection(const char* classId, const char* alias = nullptr);
  rSelection(const rSelection&) = delete;
  rSelection& operator=(const rSelection&) = delete;

  // --- virtual operations, in slot order ---------------------------------
  virtual ~rSelection();
  virtual const char* GetClass() const { return classId_; }
  // The pool makes its current class active and the others inactive.
  virtual void SetActive(bool on) { active_ = on; }
  virtual bool CanMultiSelect() const { return true; }
  // The items; the base holds none.
  virtual int Count() const { return 0; }
  virtual void Clear() {}
  virtual int ClipCount() const { return 0; }
  virtual void ClearClip() {}
  virtual rString GetItemName(int index) const;
  // Highlighting of the items in the views; the base shows nothing.
  virtual void HilightAll() {}
  virtual void UnHilightAll() {}

  bool IsActive() const { return active_; }

  // --- change brackets --------------------------------------------------------
  // Begin signals the changing event, the matching End the changed event;
  // nested brackets signal once, at the outermost pair. The outermost End
  // first re-tests the entries' commands (UpdateCommands), so the commands'
  // enabled states follow the selection that changed last. A class that
  // can tell that a bracket left it as it was (BracketChanged false) signals
  // no changed event for it: listeners hear of real changes only.
  void BeginSelection();
  void EndSelection();
  rTCmdEvent1<rSelection*>& GetSelectionChangingEvent() { return changing_; }
  rTCmdEvent1<rSelection*>& GetSelectionChangedEvent() { return changed_; }

  // --- command entries ----------------------------------------------------------
  // Sets the entry of that name (appended when new); a divider "-" is
  // always appended, so a table may hold several.
  void SetCommand(const char* name, rCommand* cmd, int flags);
  // Appends an entry and answers it; give it flag bits of QueryMask to let
  // the enable queries decide its state. Null for an empty name.
  CmdEntry* AddEntry(const char* name, rCommand* cmd, int flags);
  // The selection-wide enable query: asked for every query entry.
  EnableQueryEvent& GetEnableQueryEvent() { return enableQuery_; }
  // Whether an entry with these flags is enabled for the current Count(),
  // c: flags 0 always; flags with bits of QueryMask: the selection's enable
  // query, then the entry's, decide (enabled when nobody answers);
  // otherwise (c = 0 and NoItems) or (c = 1 and OneItem|OneItemAlt) or
  // (c > 1 and SeveralItems|SeveralItemsAlt), and NeedsItem also needs
  // c >= 1. So AnyCount (0x7) is any count, OneOrMore (0x38) one or more,
  // ExactlyOne (24) exactly one, MoreThanOne (40) more than one.
  bool TestFlags(int flags, CmdEntry* entry = nullptr);
  // The same for cmd: the queries see cmd, and cmd's first entry's query
  // is asked.
  bool TestFlags(int flags, rCommand* cmd);
  int GetCommandCount() const { return int(entries_.size()); }
  const CmdEntry& GetEntry(int index) const { return *entries_[std::size_t(index)]; }
  CmdEntry* GetEntry(int index) { return entries_[std::size_t(index)].get(); }
  // cmd's first entry, or null.
  CmdEntry* FindEntry(const rCommand* cmd) const;
  // The command of the entry at index, or of that name (the "Select" entry
  // is the one the selection bar runs); null when none.
  rCommand* GetCommand(int index) const;
  rCommand* GetCommand(const char* name) const;
  // TestFlags of cmd's entry; a command without an entry answers its own
  // enabled state.
  bool TestCommandEnableStatus(rCommand* cmd);
  // The flags of cmd's entry, -1 when it has none.
  int GetCommandFlags(const rCommand* cmd) const;
  // Sets every entry's command enabled as TestFlags answers.
  void UpdateCommands();
  // A command of an entry dies: its entries go.
  void RemoveCommand(const rCommand* cmd);

  // --- display --------------------------------------------------------------------
  // The name shown for the class; the class id when none was given.
  void SetAliasName(const rString& alias) { alias_ = alias; }
  const rString& GetAliasName() const { return alias_; }
  // Further names the pool finds the selection under (GetSelection), kept
  // once each.
  void AddName(const char* name);
  bool HasName(const char* name) const;
  void SetSelectionVisibility(bool on) { visible_ = on; }
  bool GetSelectionVisibility() const { return visible_; }
  // Display layers the selection draws in (kept once each); the pool learns
  // them when the selection is registered, or at once when it already is.
  void AddLayer(const char* name);
  int GetLayerCount() const { return int(layers_.size()); }
  const rString& GetLayer(int index) const { return layers_[std::size_t(index)]; }

  rSelectionPool* GetPool() const { return pool_; }

protected:
  // BracketOpened is called at the outermost Begin, before the changing
  // event; BracketChanged at the outermost End: false there leaves the
  // bracket unsignalled. By default every bracket is a change.
  virtual void BracketOpened() {}
  virtual bool BracketChanged() const { return true; }

private:
  friend class rSelectionPool;
  const char* classId_;
  rString alias_;
  bool active_ = false;
  bool visible_ = true;
  int bracket_ = 0;
  rSelectionPool* pool_ = nullptr;
  std::vector<std::shared_ptr<CmdEntry>> entries_;
  std::vector<rString> layers_;
  std::vector<rString> names_;
  rTCmdEvent1<rSelection*> changing_;
  rTCmdEvent1<rSelection*> changed_;
  EnableQueryEvent enableQuery_;
};

// The selection classes of a command manager. It does not own them; a
// selection that dies leaves its pool.
class rSelectionPool : public rEventClient {
public:
  rSelectionPool() = default;
  ~rSelectionPool() override;
  rSelectionPool(const rSelectionPool&) = delete;
  rSelectionPool& operator=(const rSelectionPool&) = delete;

  // False for null or a selection already in a pool.
  bool Register(rSelection* sel);
  // False when sel is not in this pool. The current class, unregistered,
  // leaves the pool without a current class.
  bool UnRegister(rSelection* sel);
  int Count() const { return int(selections_.size()); }
  rSelection* Get(int index) const { return selections_[std::size_t(index)]; }

  // Display layers the selections draw in, by name (kept once each).
  void AddLayer(const char* name);
  int GetLayerCount() const { return int(layers_.size()); }
  const rString& GetLayer(int index) const { return layers_[std::size_t(index)]; }

  // The first registered selection of that class id, or null.
  rSelection* GetSelectionClass(const char* classId) const;
  // The first registered selection of that class id, else the first with
  // that alias name, else the first that has that name (AddName); null when
  // none.
  rSelection* GetSelection(const char* name) const;

  // The current class must be registered (or null); a change signals the
  // type-changing event (with the old class), makes the new one the only
  // active class, re-tests its entries' commands and signals the
  // type-changed event (with the new class).
  rSelection* GetCurrent() const { return current_; }
  bool SetCurrent(rSelection* sel);

  void ClearAllSelections();
  void HilightAll();
  void UnHilightAll();

  // Any registered selection changed (forwarded changed events).
  rTCmdEvent1<rSelection*>& GetAnySelectionChangedEvent() { return anyChanged_; }
  rTCmdEvent1<rSelection*>& GetSelectionTypeChangingEvent() { return typeChanging_; }
  rTCmdEvent1<rSelection*>& GetSelectionTypeChangedEvent() { return typeChanged_; }

private:
  void OnSelectionChanged(rSelection* sel);

  std::vector<rSelection*> selections_;
  std::vector<rString> layers_;
  rSelection* current_ = nullptr;
  rTCmdEvent1<rSelection*> anyChanged_;
  rTCmdEvent1<rSelection*> typeChanging_;
  rTCmdEvent1<rSelection*> typeChanged_;
};
