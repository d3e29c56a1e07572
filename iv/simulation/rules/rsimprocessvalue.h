#pragma once
// Process values: a behaviour that gives its component one named parameter
// whose value is a constant or a value rule (a random processing time, a
// value looked up by a part's variable, ...). The parameter is published as
// a variable of the component while the behaviour belongs to it; others
// find it by name and evaluate it for a part.
//   rSimProcessValue       a double, published under the behaviour's name
//   rTSimProcessValue<T>   int, bool, double or rString, published as
//                          "<name>::Value"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/rules/rsimrulevariables.h"

class rSimProcessValue : public rFunctionality {
public:
  rSimProcessValue() = default;
  rSimProcessValue(const rSimProcessValue& o);
  ~rSimProcessValue() override;

  void SetName(const char* name) override;
  const char* GetTypeName() const override { return "rSimProcessValue"; }
  void Associate() override;
  void UnAssociate() override;
  void Configure(rSimEngine* engine) override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  rFunctionality* Clone() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // The nested value rule's answer for the part, else the stored value.
  double ProcessValue(int port, rSimResource* part, const rFunctionality* owner);
  // The same taken as a delay: a negative answer (a normal draw near zero)
  // counts as 0, never as a negative event time, which would disable the
  // event.
  double ProcessTime(int port, rSimResource* part, const rFunctionality* owner);

  rSimValueVariable& GetValueVariable() { return value_; }

private:
  rSimValueVariable value_;
};

template <class T>
class rTSimProcessValue : public rFunctionality {
public:
  rTSimProcessValue() = default;
  rTSimProcessValue(const rTSimProcessValue& o);
  ~rTSimProcessValue() override;

  void SetName(const char* name) override;
  const char* GetTypeName() const override;
  void Associate() override;
  void UnAssociate() override;
  void Configure(rSimEngine* engine) override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  rFunctionality* Clone() override { return new rTSimProcessValue(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  rTSimValueVariable<T>& GetValueVariable() { return value_; }

private:
  rTSimValueVariable<T> value_;
};

using rSimIntProcessValue = rTSimProcessValue<int>;
using rSimBoolProcessValue = rTSimProcessValue<bool>;
using rSimDoubleProcessValue = rTSimProcessValue<double>;
using rSimStringProcessValue = rTSimProcessValue<rString>;

extern template class rTSimProcessValue<int>;
extern template class rTSimProcessValue<bool>;
extern template class rTSimProcessValue<double>;
extern template class rTSimProcessValue<rString>;
