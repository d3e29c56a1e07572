#pragma once
// Variable creators: flow behaviours between two others that mark the parts
// passing through. Every part let go on to the next behaviour gets the
// variable named "VariableName" set to the creator's "Value"; with "Create"
// on, the variable is made where the part has none. A part named by a
// component signal (rTSimSignal<rSimResource*>) is marked the same way.
//
// rSimVariableCreator holds the ports ("Input" Id 0, "Output" Id 1), the
// name and the switches; rTSimVariableCreator<T> adds the value and the work:
//
// | class                          | type name                    |
// | rTSimVariableCreator<int>      | "rSimIntVariableCreator"     |
// | rTSimVariableCreator<bool>     | "rSimBoolVariableCreator"    |
// | rTSimVariableCreator<double>   | "rSimDoubleVariableCreator"  |
// | rTSimVariableCreator<rString>  | "rSimStringVariableCreator"  |
//
// A variable of that name but of another type is left alone.
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimconnection.h"

class rSimVariableCreator : public rFunctionality {
public:
  rSimVariableCreator();
  rSimVariableCreator(const rSimVariableCreator& o);
  ~rSimVariableCreator() override;

  const char* GetTypeName() const override { return "rSimVariableCreator"; }
  std::uint16_t Connections() override { return 2; }
  rSimConnection* GetConnection(std::uint16_t port) override;
  void Resolve() override;
  // The Output port for every part.
  rSimConnection* Destination(rSimResource* part) override;
  // The Output peer's answer while the creator is on and connected; else
  // false with *retry -1.0.
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  rTVariable<rString>& VariableName() { return variableName_; }
  rTVariable<bool>& CreateVariable() { return create_; }
  rTVariable<bool>& Enabled() { return enabled_; }

protected:
  rSimConnection input_;
  rSimConnection output_;
  rTVariable<rString> variableName_;
  rTVariable<bool> create_;
  rTVariable<bool> enabled_;
  rTReferenceVariable<rFunctionality> connections_;

private:
  void InitPorts();
  void RegisterVariables();
};

template <class T>
class rTSimVariableCreator : public rSimVariableCreator {
public:
  rTSimVariableCreator();
  rTSimVariableCreator(const rTSimVariableCreator& o);
  ~rTSimVariableCreator() override;

  const char* GetTypeName() const override;
  // Make the part a child of the creator's node; port and pose are unused.
  void Add(rSimResource* part, std::uint16_t port) override;
  void Add(rSimResource* part, const rMatrix* pose) override;
  void Remove(rSimResource* part) override;
  // Marks the part a component signal names, while enabled.
  void ProcessSignal(rSimSignal* signal) override;
  // Offers the part to the next behaviour: accepted, it is marked and moves
  // on now; refused, it is offered again after the retry time (1 s without).
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  rTVariable<T>& Value() { return value_; }
  // Sets the part's variable to Value, making it when missing and Create
  // is on.
  void Apply(rSimResource* part);

private:
  rTVariable<T> value_;
};

using rSimIntVariableCreator = rTSimVariableCreator<int>;
using rSimBoolVariableCreator = rTSimVariableCreator<bool>;
using rSimDoubleVariableCreator = rTSimVariableCreator<double>;
using rSimStringVariableCreator = rTSimVariableCreator<rString>;

extern template class rTSimVariableCreator<int>;
extern template class rTSimVariableCreator<bool>;
extern template class rTSimVariableCreator<double>;
extern template class rTSimVariableCreator<rString>;
