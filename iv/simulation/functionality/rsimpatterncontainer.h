#pragma once
// rSimPatternContainer: a simple container with a location pattern. Filling
// it places copies of a component at every free place of the pattern, one
// after another, until the pattern is full ("Capacity" is not consulted) or
// the copies held would pass the fill's memory budget.
// Parts entering by the input lie at the origin as in the simple container.
// A component signal fills it with the component it carries.
#include <cstddef>

#include "rt/rtsmartrefptr.h"
#include "simulation/functionality/rlocationpattern.h"
#include "simulation/functionality/rsimcontainer.h"

class rSimPatternContainer : public rSimContainer {
public:
  rSimPatternContainer();
  rSimPatternContainer(const rSimPatternContainer& o);
  ~rSimPatternContainer() override;

  const char* GetTypeName() const override { return "rSimPatternContainer"; }
  void SetName(const char* name) override;
  void Resolve() override;
  void RemapFeatures() override;
  void Evaluate() override;
  void Associate() override;
  void UnAssociate() override;
  void ProcessSignal(rSimSignal* signal) override;
  rFunctionality* Clone() override { return new rSimPatternContainer(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  void SetPattern(rLocationPattern* pattern);
  rLocationPattern* GetPattern() const { return pattern_.Get(); }
  // Copies of item at every free place; false without an item. The copies
  // that all fills have made and that are still alive stay within one
  // memory budget, each counted at what the first copy of its fill was
  // measured to take (at least CopyBytes): the places beyond it are left
  // free, with a warning (once per run).
  bool Fill(rSimResource* item);
  // The bytes a copy of item takes at least: a component node for every
  // node of its tree.
  static std::size_t CopyBytes(rSimResource* item);
  // 256 MiB unless set (tests set less).
  static constexpr std::size_t DefaultFillBudget = std::size_t(256) << 20;
  static std::size_t FillBudget();
  static void SetFillBudget(std::size_t bytes);
  // The bytes the live copies of all fills are counted at.
  static std::size_t FilledBytes();
  bool Empty() { return false; }
  bool GetFreePosition(rMatrix& at, rMatrix& above);
  rSimResource* GetAvailableItem(rMatrix& at, rMatrix& above);

private:
  rTSmartRefPtr<rLocationPattern> pattern_;
  rTReferenceVariable<rSimPatternContainer> patternVar_;
};
