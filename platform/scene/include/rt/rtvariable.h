#pragma once
// The value-holding variables: rTVariable<T> (one value), rTStepVariable<T>
// (a value meant to be one of a table of steps, each with an enabled flag),
// rTLimitVariable<T> (a value with inclusive limits) and rTEnumVariable<T>
// (steps with display names). Steps and limits only decide Valid(): a value
// outside them is stored as given and the variable reports itself invalid.
//
// The value text of each type is given by rTVariableValue<T>; the simulation
// library holds the explicit instances and registers their type names with
// the variable factory.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/rarchive.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "foundation/rvector.h"
#include "rt/rtqtable.h"
#include "scene/rfuncutil.h"
#include "scene/rvariable.h"

// Value text and type-name word of one value type. The primary template uses
// the stream operators of T; Name() is given per type below ("rInt" makes
// the type names "rTVariable<rInt>", "rTStepVariable<rInt>", ...).
template <class T>
struct rTVariableValue {
  static void Read(rStream& s, T& v) { s >> v; }
  static void Write(rStream& s, const T& v) { s << v; }
  static const char* Name();
};

// A bool is the digit 0 or 1, read as the number it is: any other number
// or word fails the stream.
template <>
struct rTVariableValue<bool> {
  static void Read(rStream& s, bool& v) {
    long long x = 0;
    if (!s.ReadInt(x)) return;
    if (x != 0 && x != 1) {
      s.SetError(rStream::FormatError, Format("Boolean 0 or 1 expected, found %lld", x));
      return;
    }
    v = x == 1;
  }
  static void Write(rStream& s, const bool& v) { s << v; }
  static const char* Name() { return "rBool"; }
};
template <> inline const char* rTVariableValue<int>::Name() { return "rInt"; }
template <> inline const char* rTVariableValue<double>::Name() { return "rDouble"; }
template <> inline const char* rTVariableValue<rVector>::Name() { return "rVector"; }
template <> inline const char* rTVariableValue<rMatrix>::Name() { return "rMatrix"; }

// Strings are one quoted item.
template <>
struct rTVariableValue<rString> {
  static void Read(rStream& s, rString& v) {
    rString t;
    if (t.Read(s)) v = t;
  }
  static void Write(rStream& s, const rString& v) { v.Write(s); }
  static const char* Name() { return "rString"; }
};

// Addresses are their text as one quoted item.
template <>
struct rTVariableValue<rUri> {
  static void Read(rStream& s, rUri& v) {
    rString t;
    if (t.Read(s)) v.SetString(t.c_str());
  }
  static void Write(rStream& s, const rUri& v) { v.GetString().Write(s); }
  static const char* Name() { return "rUri"; }
};

// The button variable: one integer, kept in its low 16 bits.
template <>
struct rTVariableValue<short> {
  static void Read(rStream& s, short& v) {
    int t = 0;
    s >> t;
    if (s.GetError()) return;
    v = static_cast<short>(static_cast<std::uint16_t>(static_cast<unsigned>(t) & 0xFFFFu));
  }
  static void Write(rStream& s, const short& v) { s << int(v); }
  static const char* Name() { return "rButton"; }
};

// What a step read outside the table gives: T's default value (0, 0.0, an
// empty text), and for vectors and matrices the value built from 0 (the
// null vector, the zero matrix).
template <class T>
T rTZeroValue() {
  return T();
}
template <>
inline rVector rTZeroValue<rVector>() {
  return rVector(0.0);
}
template <>
inline rMatrix rTZeroValue<rMatrix>() {
  return rMatrix(0.0);
}

// Whether steps read from a stream ("StepCount", "Steps") raise the setup
// change, as every other change of the step list does. The program's own
// step variables (vectors and matrices as steps, enumerations of numbers and
// of texts) tell their listeners; the scene library's read their steps
// quietly.
template <class T>
inline constexpr bool rTStepReadNotifies = false;
template <>
inline constexpr bool rTStepReadNotifies<rVector> = true;
template <>
inline constexpr bool rTStepReadNotifies<rMatrix> = true;
template <class T>
inline constexpr bool rTEnumReadNotifies = false;
template <>
inline constexpr bool rTEnumReadNotifies<double> = true;
template <>
inline constexpr bool rTEnumReadNotifies<rString> = true;

// "<kind><<value name>>" as a text that stays valid until the process ends,
// also while libraries unload (factories and the block keep using it).
inline const rString* rTVariableTypeName(const char* kind, const char* valueName) {
  return new rString(rString(kind) + "<" + valueName + ">");
}

// ---------------------------------------------------------------------------

template <class T>
class rTVariable : public rVariable {
public:
  rTVariable() : storage(new T()), owns(true), value(storage) { SetFlags(DefaultFlags); }
  explicit rTVariable(const char* name) : rVariable(name), storage(new T()), owns(true), value(storage) {
    SetFlags(DefaultFlags);
  }
  // Works on the owner's member: writes go there, and the member is left
  // alone when the variable dies. The variable must not outlive it.
  rTVariable(const char* name, T* external) : rVariable(name), storage(external), owns(false), value(external) {
    SetFlags(DefaultFlags);
  }
  // A copy always owns its storage, also when the source works on external
  // storage.
  rTVariable(const rTVariable& o) : rVariable(o), storage(new T()), owns(true), value(storage) {
    SetFlags(o.GetFlags());
    *value = *o.value;
  }
  ~rTVariable() override {
    if (owns) delete storage;
  }

  rVariable* Clone() const override { return new rTVariable(*this); }
  void* GetPtr() override { return storage; }
  bool ReadValue(rStream* s) override {
    if (!s) return false;
    rTVariableValue<T>::Read(*s, *value);
    return s->GetError() == rStream::NoError;
  }
  bool WriteValue(rStream* s) override {
    if (!s) return false;
    rTVariableValue<T>::Write(*s, *value);
    return s->GetError() == rStream::NoError;
  }
  const char* GetTypeName() const override {
    static const rString* const name = rTVariableTypeName("rTVariable", rTVariableValue<T>::Name());
    return name->c_str();
  }
  const rFuncUtil* GetValType() const override { return rTFuncUtil<T>::GetGlobal(); }

  T GetValue() const { return *value; }
  // Stores v and notifies, every time: also an equal or an invalid value.
  void SetValue(T v) {
    *value = std::move(v);
    NotifyChange();
  }

protected:
  T* storage;
  bool owns;
  T* value;
};

// The button variable: a push button's 16-bit value ("rTVariable<rButton>").
using rButtonVariable = rTVariable<short>;

// ---------------------------------------------------------------------------

template <class T>
class rTStepVariable : public rTVariable<T> {
public:
  rTStepVariable() = default;
  explicit rTStepVariable(const char* name) : rTVariable<T>(name) {}
  rTStepVariable(const rTStepVariable& o) : rTVariable<T>(o) {
    for (int i = 0; i < o.steps.Count(); ++i) {
      steps.Add(o.steps[i]);
      enabled.Add(i < o.enabled.Count() ? o.enabled[i] : false);
    }
  }

  rVariable* Clone() const override { return new rTStepVariable(*this); }
  // The value equals a step (the first equal one) and that step is enabled.
  bool Valid() const override {
    int i = GetCurrentStep();
    return i >= 0 && i < enabled.Count() && enabled[i];
  }
  const char* GetTypeName() const override {
    static const rString* const name = rTVariableTypeName("rTStepVariable", rTVariableValue<T>::Name());
    return name->c_str();
  }
  bool WriteContent(rStream* s) override {
    if (!s) return false;
    rVariable::WriteContent(s);
    *s << "StepCount " << steps.Count() << "\n" << "Steps ";
    for (int i = 0; i < steps.Count(); ++i) {
      WriteStep(s, steps[i]);
      *s << " ";
    }
    *s << "\n";
    return s->GetError() == rStream::NoError;
  }
  bool ReadToken(const rString& key, rStream* s) override {
    switch (key.KeyIndex("StepCount:Steps", ':')) {
      case 1: {
        int n = 0;
        if (!ReadStepCount(s, n)) return false;
        steps.Clear();
        enabled.Clear();
        for (int i = 0; i < n; ++i) {
          steps.Add(T());
          enabled.Add(false);
        }
        if constexpr (rTStepReadNotifies<T>) this->NotifySetupChange();
        return true;
      }
      case 2:
        // As many values as there are steps: "StepCount" comes first.
        for (int i = 0; i < steps.Count() && s->GetError() == rStream::NoError; ++i) {
          if (ReadStep(s, &steps[i])) enabled[i] = true;
        }
        if constexpr (rTStepReadNotifies<T>) this->NotifySetupChange();
        return s->GetError() == rStream::NoError;
      default:
        return rVariable::ReadToken(key, s);
    }
  }

  // --- appended virtual operations, in slot order ---
  virtual bool ReadStep(rStream* s, T* step) {
    if (!s || !step) return false;
    rTVariableValue<T>::Read(*s, *step);
    return s->GetError() == rStream::NoError;
  }
  virtual bool WriteStep(rStream* s, T step) {
    if (!s) return false;
    rTVariableValue<T>::Write(*s, step);
    return s->GetError() == rStream::NoError;
  }
  virtual int GetStepCount() const { return steps.Count(); }
  virtual void ClearSteps() {
    steps.Clear();
    enabled.Clear();
    this->NotifySetupChange();
  }
  virtual int AddStep(T v) {
    steps.Add(v);
    enabled.Add(true);
    this->NotifySetupChange();
    return steps.Count();
  }
  // Removes the first step equal to v (nothing, and no notification, when
  // none is); answers the number of steps left.
  virtual int RemoveStep(T v) {
    int i = steps.Find(v);
    if (i < 0) return steps.Count();
    steps.RemoveAt(i);
    if (i < enabled.Count()) enabled.RemoveAt(i);
    this->NotifySetupChange();
    return steps.Count();
  }
  virtual bool SetStep(int index, T v) {
    if (index < 0 || index >= steps.Count()) return false;
    steps[index] = v;
    this->NotifySetupChange();
    return true;
  }
  // The value built from 0 outside the steps.
  virtual T GetStep(int index) const {
    return index >= 0 && index < steps.Count() ? steps[index] : rTZeroValue<T>();
  }
  virtual void DisableStep(int index) {
    if (index >= 0 && index < enabled.Count()) enabled[index] = false;
  }
  virtual void EnableStep(int index) {
    if (index >= 0 && index < enabled.Count()) enabled[index] = true;
  }
  // Both answer the number of flags; neither notifies.
  virtual int DisableAllSteps() {
    for (int i = 0; i < enabled.Count(); ++i) enabled[i] = false;
    return enabled.Count();
  }
  virtual int EnableAllSteps() {
    for (int i = 0; i < enabled.Count(); ++i) enabled[i] = true;
    return enabled.Count();
  }
  // The first step equal to the value, or -1.
  virtual int GetCurrentStep() const { return steps.Find(*this->value); }
  int FindCurrentStep() const { return GetCurrentStep(); }
  virtual bool SelectStep(int index) {
    if (index < 0 || index >= steps.Count()) return false;
    this->SetValue(steps[index]);
    return true;
  }

  bool IsStepEnabled(int index) const { return index >= 0 && index < enabled.Count() && enabled[index]; }

protected:
  // The count of "StepCount": a negative count means no steps (the list is
  // still emptied). A count whose tables (bytesPerStep each) would take more
  // than one file entry's memory budget fails the stream instead of
  // allocating without bound.
  static bool ReadStepCount(rStream* s, int& n, std::size_t bytesPerStep = sizeof(T) + sizeof(bool)) {
    *s >> n;
    if (s->GetError()) return false;
    if (n < 0) n = 0;
    if (std::uint64_t(n) * bytesPerStep > std::uint64_t(rArchiveModule::MaxEntrySize())) {
      s->SetError(rStream::FormatError, Format("Invalid step count %d", n));
      return false;
    }
    return true;
  }

  rTQTable<T> steps;
  rTQTable<bool> enabled;
};

// ---------------------------------------------------------------------------

template <class T>
class rTLimitVariable : public rTVariable<T> {
public:
  rTLimitVariable() : Min(), Max() {}
  explicit rTLimitVariable(const char* name) : rTVariable<T>(name), Min(), Max() {}
  rTLimitVariable(const char* name, T min, T max) : rTVariable<T>(name), Min(min), Max(max) {}
  rTLimitVariable(const rTLimitVariable& o) : rTVariable<T>(o), Min(o.Min), Max(o.Max) {}

  rVariable* Clone() const override { return new rTLimitVariable(*this); }
  // Min <= value <= Max; an unordered value (NaN) is never valid.
  bool Valid() const override { return Min <= *this->value && *this->value <= Max; }
  const char* GetTypeName() const override {
    static const rString* const name = rTVariableTypeName("rTLimitVariable", rTVariableValue<T>::Name());
    return name->c_str();
  }
  bool WriteContent(rStream* s) override {
    if (!s) return false;
    rVariable::WriteContent(s);
    *s << "Min ";
    rTVariableValue<T>::Write(*s, Min);
    *s << "\n" << "Max ";
    rTVariableValue<T>::Write(*s, Max);
    *s << "\n";
    return s->GetError() == rStream::NoError;
  }
  bool ReadToken(const rString& key, rStream* s) override {
    switch (key.KeyIndex("Min:Max", ':')) {
      case 1:
        rTVariableValue<T>::Read(*s, Min);
        return s->GetError() == rStream::NoError;
      case 2:
        rTVariableValue<T>::Read(*s, Max);
        return s->GetError() == rStream::NoError;
      default:
        return rVariable::ReadToken(key, s);
    }
  }

  // --- appended virtual operations, in slot order ---
  virtual T GetMin() const { return Min; }
  virtual T GetMax() const { return Max; }
  // Neither checks Min <= Max nor touches the value.
  virtual void SetMin(T v) {
    Min = v;
    this->NotifySetupChange();
  }
  virtual void SetMax(T v) {
    Max = v;
    this->NotifySetupChange();
  }

protected:
  T Min;
  T Max;
};

// ---------------------------------------------------------------------------

template <class T>
class rTEnumVariable : public rTStepVariable<T> {
public:
  explicit rTEnumVariable(const char* name = nullptr) : rTStepVariable<T>(name) {}
  rTEnumVariable(const rTEnumVariable& o) : rTStepVariable<T>(o) {
    for (int i = 0; i < o.steps.Count(); ++i) names.Add(i < o.names.Count() ? o.names[i] : rString());
  }

  rVariable* Clone() const override { return new rTEnumVariable(*this); }
  const char* GetTypeName() const override {
    static const rString* const name = rTVariableTypeName("rTEnumVariable", rTVariableValue<T>::Name());
    return name->c_str();
  }
  bool WriteContent(rStream* s) override {
    if (!s) return false;
    rVariable::WriteContent(s);
    *s << "StepCount " << this->steps.Count() << "\n" << "Steps ";
    for (int i = 0; i < this->steps.Count(); ++i) {
      NameAt(i).Write(*s);
      *s << " ";
      this->WriteStep(s, this->steps[i]);
      *s << " ";
    }
    *s << "\n";
    return s->GetError() == rStream::NoError;
  }
  bool ReadToken(const rString& key, rStream* s) override {
    switch (key.KeyIndex("StepCount:Steps", ':')) {
      case 1: {
        int n = 0;
        if (!this->ReadStepCount(s, n, sizeof(T) + sizeof(bool) + sizeof(rString))) return false;
        this->steps.Clear();
        this->enabled.Clear();
        names.Clear();
        for (int i = 0; i < n; ++i) {
          this->steps.Add(T());
          this->enabled.Add(false);
          names.Add(rString());
        }
        if constexpr (rTEnumReadNotifies<T>) this->NotifySetupChange();
        return true;
      }
      case 2:
        for (int i = 0; i < this->steps.Count() && s->GetError() == rStream::NoError; ++i) {
          rString name;
          if (!name.Read(*s)) break;
          PadNames();
          names[i] = name;
          if (this->ReadStep(s, &this->steps[i])) this->enabled[i] = true;
        }
        if constexpr (rTEnumReadNotifies<T>) this->NotifySetupChange();
        return s->GetError() == rStream::NoError;
      default:
        return rVariable::ReadToken(key, s);
    }
  }

  void ClearSteps() override {
    names.Clear();
    rTStepVariable<T>::ClearSteps();
  }
  int RemoveStep(T v) override {
    int i = this->steps.Find(v);
    if (i < 0) return this->steps.Count();
    if (i < names.Count()) names.RemoveAt(i);
    this->steps.RemoveAt(i);
    if (i < this->enabled.Count()) this->enabled.RemoveAt(i);
    this->NotifySetupChange();
    return this->steps.Count();
  }

  using rTStepVariable<T>::AddStep;
  using rTStepVariable<T>::SetStep;
  int AddStep(T v, const char* name) { return AddNamedStep(v, name); }
  bool SetStep(int index, T v, const char* name) { return SetNamedStep(index, v, name); }

  // --- appended virtual operations, in slot order ---
  // Steps added without a name (AddStep) keep an empty name, so a named
  // step always gets the name at its own index.
  virtual int AddNamedStep(T v, const char* name) {
    PadNames();
    names.Add(rString(name));
    return this->AddStep(v);
  }
  virtual bool SetNamedStep(int index, T v, const char* name) {
    if (index < 0 || index >= this->steps.Count()) return false;
    PadNames();
    this->steps[index] = v;
    names[index] = rString(name);
    this->NotifySetupChange();
    return true;
  }

  // The name of step index (empty for a step added without one), or null
  // outside the steps.
  const char* GetStepName(int index) const {
    if (index < 0 || index >= this->steps.Count()) return nullptr;
    return index < names.Count() ? names[index].c_str() : "";
  }

protected:
  rString NameAt(int i) const { return i < names.Count() ? names[i] : rString(); }
  void PadNames() {
    while (names.Count() < this->steps.Count()) names.Add(rString());
  }

  rTQTable<rString> names;
};
