#pragma once
// The set of variables of a component, behaviour or feature. Variables entered
// with Add belong to the space; those entered with AddVar are borrowed (a
// behaviour's members, named "Behaviour::Variable") and are not written with
// the space's block. Changes of the variables reach the owner through its
// callback, coalesced while a batch is open.
#include <memory>
#include <vector>

#include "foundation/rstring.h"
#include "foundation/rxmltree.h"
#include "rt/rtcmdevent.h"
#include "rt/rtiterator.h"

class rStream;
class rVariable;

class rVariableSpace {
public:
  using ChangeCallback = void (*)(void* owner, rVariable* variable);

  rVariableSpace();
  // Deletes the owned variables and lets the borrowed ones go, without
  // events or callbacks.
  virtual ~rVariableSpace();
  rVariableSpace(const rVariableSpace&) = delete;
  rVariableSpace& operator=(const rVariableSpace&) = delete;

  // --- contents (the space's own variables, in the order entered) ---
  virtual int Count() const;
  // The variable at i, or null outside 0..Count()-1.
  virtual rVariable* operator[](int i) const;
  // The first variable of that name, or null. Filtered spaces also look in
  // their base space.
  virtual rVariable* Find(const char* name) const;
  int IndexOf(const rVariable* v) const;
  // Takes ownership. A variable already in this space is not entered twice.
  void Add(rVariable* v);
  // Enters a variable the caller keeps owning.
  void AddVar(rVariable* v);
  // Takes the variable out; deletes it when the space owned it and
  // deleteOwned is true. Answers whether it was there.
  bool Remove(rVariable* v, bool deleteOwned = true);
  bool Owns(const rVariable* v) const;
  // Removes every variable (events fire; owned ones are deleted).
  void Clear();
  rTIterator<rVariable*> Begin();
  rTIterator<rVariable*> End();

  // --- owner ---
  void SetOwner(void* owner, ChangeCallback callback);
  void* GetOwner() const { return owner_; }
  void SetName(const char* name) { name_ = name ? name : ""; }
  const rString& GetName() const { return name_; }
  // (space, variable, added): fired after an add and before a removal,
  // also when a variable dies in the space (then only its name and address
  // may be used).
  rTCmdEvent3<rVariableSpace*, rVariable*, bool> addRemoveEvent;

  // --- batches: changes are told to the owner once per variable, at the
  // BatchEnd that closes the outermost batch, in the order of first change ---
  void BatchBegin();
  // Lets every variable resolve what it read (references); final is false
  // while more input may follow.
  void Resolve(bool final = true);
  void BatchEnd();
  bool InBatch() const { return batch_ > 0; }

  // --- the block "VariableSpace "<name>" { Variable "<type>" { ... } ... }" ---
  // Reading starts after the keyword, or after the name item that follows
  // it (a name item is read and dropped). Existing names only receive
  // values; unknown types and keys are skipped with a message on the
  // stream's message context. Answers false when the stream failed or the
  // block is malformed.
  bool Read(rStream* s);
  // Writes the owned variables; answers whether the stream has no error.
  bool Write(rStream* s) const;

  // Values as XML: appends <VALUE name="...">text</VALUE> to into, one per
  // variable, in the order of the space.
  void SerializeValues(rXMLTree::Element& into) const;
  // Gives each VALUE child of from to the variable of its name, in document
  // order; answers the number of values taken.
  int ReadValues(const rXMLTree::Element& from);

  // Called by rVariable::NotifyChange.
  void VariableChanged(rVariable* v);

private:
  friend class rVariable;
  struct Entry {
    rVariable* var;
    bool owned;
  };
  struct IterAdapter;
  // Lookup aids of a large space (by name, and the waiting changes); a
  // small one searches its few entries instead.
  struct Index;
  void Enter(rVariable* v, bool owned);
  // Takes the entry at i out of vars_, the index and the waiting changes.
  void EraseAt(int i);
  // Called by a dying variable: forget it without events.
  void Forget(rVariable* v);
  // Called by a variable of the space whose name changed from old.
  void Renamed(rVariable* v, const rString& old);
  bool IsPending(rVariable* v) const;
  void Unpend(rVariable* v);
  // Builds or drops the index as the space grows or shrinks.
  void FitIndex();
  bool ReadVariable(rStream* s, const rString& type);

  std::vector<Entry> vars_;
  rString name_;
  void* owner_ = nullptr;
  ChangeCallback callback_ = nullptr;
  int batch_ = 0;
  // The changes still to tell are pending_[pendingHead_...]: taken off the
  // front without moving the rest.
  unsigned pendingHead_ = 0;
  std::vector<rVariable*> pending_;
  std::unique_ptr<Index> index_;
};

// A space that answers its own variables first, then those of a base space
// (the variables of the component a feature or a joint set works on).
class rFilterVarSpace : public rVariableSpace {
public:
  void SetVarSpace(rVariableSpace* base) { base_ = base; }
  rVariableSpace* GetVarSpace() const { return base_; }
  rVariable* Find(const char* name) const override;

private:
  rVariableSpace* base_ = nullptr;
};
