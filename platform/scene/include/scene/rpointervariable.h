#pragma once
// Variables that refer to objects through a resolver (scene/rpointerresolver.h).
// A reference read from a file stays in its stored text until the resolver is
// valid; then it is resolved. The typed templates that hold the target live in
// rt/rtpointervariable.h.
#include <vector>

#include "scene/rdomain.h"
#include "scene/rmultivaluevariable.h"
#include "scene/rpointerresolver.h"
#include "scene/rvariable.h"

// One reference. The target itself is held by the derived template (a weak
// smart pointer, a callback pointer or a plain pointer), which supplies
// AssignTarget and GetRawTarget.
class rPointerVariable : public rVariable, public rPointerResolverClient {
public:
  rPointerVariable(const char* name, rPointerResolver* resolver);
  rPointerVariable(const rPointerVariable&) = delete;
  rPointerVariable& operator=(const rPointerVariable&) = delete;
  ~rPointerVariable() override;

  // --- rVariable ---
  // One quoted reference text (see scene/rpointerresolver.h).
  bool ReadValue(rStream* s) override;
  bool WriteValue(rStream* s) override;
  // A reference has no value type.
  const rFuncUtil* GetValType() const override { return nullptr; }

  // --- slots of the reference ---
  virtual rPointerResolver* GetResolver() const { return resolver_; }
  // The resolver the references are named in (the templates put it behind
  // their own filter); by default SetResolver.
  virtual void SetSourceResolver(rPointerResolver* source) { SetResolver(source); }
  void Validate() override;
  void Invalidate() override;
  void Dismiss() override;
  // Stores target (an object as the resolver hands it out, or null) into the
  // holder, and answers it back from there; null once it died (weak holders).
  virtual void AssignTarget(void* target) = 0;
  virtual void* GetRawTarget() const = 0;

  // --- reference operations ---
  // Becomes a client of resolver (and stops being one of the old resolver);
  // a stored reference is resolved at once when the resolver is valid.
  void SetResolver(rPointerResolver* resolver);
  // The target, after resolving a stored reference when the resolver is valid.
  void* GetValue();
  // Stores target and tells the listeners (NotifyValueSet).
  void SetValue(void* target);
  // Call after the target was stored into the holder from outside: drops a
  // stored reference and fires the change event.
  void NotifyValueSet();
  // Takes over the reference of other by its text, so that a copy in another
  // component refers to the object of the same name there. Without a resolver
  // on other's side the target itself is copied.
  void CopyFromPtrVar(rPointerVariable* other);

  // The reference text of the current value: the stored text while it waits
  // for its resolver, else the text that names the target.
  rString GetReferenceText();
  // True while a stored reference waits to be resolved.
  bool IsPending() const { return pending_; }

private:
  // Resolves the stored text when the resolver is valid. A text that names
  // nothing stays stored (and is written back) while the holder is empty.
  void TryResolve();
  void Store(const rString& text);

  rPointerResolver* resolver_ = nullptr;
  rString stored_;       // the reference text waiting for the resolver
  bool pending_ = false;  // stored_ is the value
  bool failed_ = false;   // stored_ named nothing at the last attempt
};

// A list of references. The entries live in a smart list of the derived
// template; texts read while the resolver is not valid wait in stored form
// and are appended, in their order, when it becomes valid.
// The list text is `{ item item ... }`, one reference text per item.
// As a multi-value variable its values are the entries' reference texts and
// its domain the objects the resolver can name.
class rPointerListVariable : public rValueOrderVariable, public rPointerResolverClient {
public:
  explicit rPointerListVariable(const char* name);
  rPointerListVariable(const rPointerListVariable&) = delete;
  rPointerListVariable& operator=(const rPointerListVariable&) = delete;
  ~rPointerListVariable() override;

  // --- rVariable ---
  // Replaces the whole list by the items between "{" and "}".
  bool ReadValue(rStream* s) override;
  bool WriteValue(rStream* s) override;
  const rFuncUtil* GetValType() const override { return nullptr; }

  // --- rMultiValueVariable ---
  // The reference texts of the objects the current resolver walks.
  rDomain* GetDomain() override { return &domain_; }
  int GetValueCount() override { return GetCount(); }
  bool RemoveValueAt(int index) override;
  bool SwapValues(int a, int b) override;

  // --- slots of the list ---
  virtual int GetCount() = 0;
  // Index checks and notification belong to the template (see there).
  virtual bool RemoveAt(int index) = 0;
  // The reference text of entry index; "" outside the list.
  rString SGetValueAt(int index) override;
  // Resolves text and appends its object; false when it names nothing.
  bool SAddValue(const rString& text) override;
  // Removes the first entry whose object text names; false when none.
  virtual bool SRemoveValue(const rString& text);
  virtual bool Swap(int a, int b) = 0;
  virtual bool Move(int from, int to) = 0;
  // Resolves text and inserts its object at index (0 to count); false when
  // it names nothing or index is outside.
  bool SInsertValue(const rString& text, int index) override;
  // The untyped forms of the template's GetAt, Add, Remove, Insert and SetAt;
  // objects are pointers as the resolver hands them out.
  virtual void* GetRawAt(int index) = 0;
  virtual bool AddRaw(void* object) = 0;
  virtual bool RemoveRaw(void* object) = 0;
  virtual bool InsertRaw(void* object, int index) = 0;
  virtual bool SetRawAt(int index, void* object) = 0;
  void Validate() override;
  void Invalidate() override;
  void Dismiss() override;

  // --- list operations ---
  // Becomes a client of resolver (and stops being one of the old one).
  void SetRes(rPointerResolver* resolver);
  rPointerResolver* GetRes() const { return resolver_; }
  // Takes over other's entries by their texts (see CopyFromPtrVar).
  void CopyFromPtrListVar(rPointerListVariable* other);
  // Reads one reference text and appends it (stored when the resolver is
  // not valid). An empty text adds nothing. False on a stream error.
  bool ReadNewItem(rStream* s);
  // Writes the reference text of entry index as one quoted item.
  bool WriteItem(int index, rStream* s);
  // Texts waiting for the resolver, in reading order.
  int GetPendingCount() const { return int(pending_.size()); }

private:
  void ResolvePending();
  void ClearAll();

  // Follows the list's resolver, whichever it is at the time.
  class ListDomain : public rResolverDomain {
  public:
    explicit ListDomain(const rPointerListVariable* owner) : owner_(owner) {}

  protected:
    rPointerResolver* Source() const override { return owner_->GetRes(); }

  private:
    const rPointerListVariable* owner_;
  };

  rPointerResolver* resolver_ = nullptr;
  std::vector<rString> pending_;
  ListDomain domain_{this};
};
