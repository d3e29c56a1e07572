/*
 * Constraints are named conditions that sections can carry to narrow what they match. The base
 * class supplies the block reading and writing and answers Match with false, so a derived class
 * has to say when it agrees. The free-axis constraint does so by comparing two axis directions,
 * held as numbers 1 to 6 and saved as words.
 */
#include "simulation/interface/rsiminterfaceconstraint.h"

#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "scene/rtypename.h"
#include "simulation/interface/rsiminterfacesection.h"

// --- base --------------------------------------------------------------------

rSimInterfaceConstraint::rSimInterfaceConstraint() = default;

// Passes on the named part alone; the owning section is not carried over here, unlike in
// ReferenceClone.
rSimInterfaceConstraint::rSimInterfaceConstraint(const rSimInterfaceConstraint& source) : rSimNamedBlock(source) {}

rSimInterfaceConstraint::~rSimInterfaceConstraint() = default;

void rSimInterfaceConstraint::Resolve() {}

void rSimInterfaceConstraint::RemapFeatures() {}

bool rSimInterfaceConstraint::Match(rSimInterfaceConstraint*, rMatrix&) { return false; }

// Null means the class cannot be copied; a derived class that can be overrides this.
rSimInterfaceConstraint* rSimInterfaceConstraint::Clone() { return nullptr; }

// Goes by the run-time class, so derived constraints need no override.
const char* rSimInterfaceConstraint::GetTypeName() const { return rRuntimeClassName(typeid(*this)); }

rSimInterface* rSimInterfaceConstraint::GetOwner() const { return section_ ? section_->GetInterface() : nullptr; }

bool rSimInterfaceConstraint::Read(rStream* s) { return ReadBlock(*this, s); }

bool rSimInterfaceConstraint::Write(rStream* s) { return WriteBlock(*this, s); }

bool rSimInterfaceConstraint::WriteContent(rStream* s) { return WriteName(s); }

bool rSimInterfaceConstraint::ReadToken(rStream* s, rString& key) { return ReadName(s, key); }

// --- free axis -------------------------------------------------------------------

namespace {

// The word of axis value n stands at n - 1. The order must agree with the key list in ReadToken
// and with the arithmetic in AxisVector.
const char* const kAxisWords[] = {"X_PLUS", "X_MINUS", "Y_PLUS", "Y_MINUS", "Z_PLUS", "Z_MINUS"};

// The unit vector of an axis value as (x, y, z).
void AxisVector(int axis, int v[3]) {
  v[0] = v[1] = v[2] = 0;
  if (axis < 1 || axis > 6) return;
  // Pairs of values share a component, odd ones positive and even ones negative: 4 gives component
  // (4 - 1) / 2 = 1 and sign -1, so (0, -1, 0). Values outside 1 to 6 leave the zero vector.
  v[(axis - 1) / 2] = (axis % 2) ? 1 : -1;
}

}  // namespace

rSimFreeAxisConstraint::rSimFreeAxisConstraint() = default;

rSimFreeAxisConstraint::rSimFreeAxisConstraint(const rSimFreeAxisConstraint& source)
    : rSimInterfaceConstraint(source), axis_(source.axis_) {}

rSimFreeAxisConstraint::~rSimFreeAxisConstraint() = default;

bool rSimFreeAxisConstraint::Match(rSimInterfaceConstraint* other, rMatrix&) {
  auto* b = dynamic_cast<rSimFreeAxisConstraint*>(other);
  if (!b) return false;
  rASSERT(b->GetSection() && b->GetSection()->GetFrame());
  int va[3], vb[3];
  AxisVector(axis_, va);
  AxisVector(b->axis_, vb);
  // The dot product refuses equal directions alone: X_PLUS with X_PLUS gives 1, with X_MINUS -1,
  // with Y_PLUS 0. An axis outside 1 to 6 gives 0 and so matches any other.
  return va[0] * vb[0] + va[1] * vb[1] + va[2] * vb[2] <= 0;
}

rSimInterfaceConstraint* rSimFreeAxisConstraint::Clone() { return new rSimFreeAxisConstraint(*this); }

// Unlike Clone, this sets the section explicitly, so the copy refers to the same section as the
// original.
rSimInterfaceConstraint* rSimFreeAxisConstraint::ReferenceClone() {
  auto* copy = new rSimFreeAxisConstraint;
  copy->SetName(GetName());
  copy->SetSection(GetSection());
  copy->axis_ = axis_;
  return copy;
}

bool rSimFreeAxisConstraint::WriteContent(rStream* s) {
  if (!rSimInterfaceConstraint::WriteContent(s)) return false;
  // Without a valid axis the key is left out, and a reader keeps its default.
  if (axis_ >= 1 && axis_ <= 6) {
    *s << "Axis ";
    rString(kAxisWords[axis_ - 1]).Write(*s);
    *s << "\n";
  }
  return s->Assert();
}

bool rSimFreeAxisConstraint::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Axis:") != 1) return rSimInterfaceConstraint::ReadToken(s, key);
  rString word;
  if (!word.Read(*s)) return false;
  // Lowered first, so the case of the letters does not matter: Y_MINUS becomes y_minus, the fourth
  // word, hence 4.
  int axis = word.Lower().KeyIndex("x_plus:x_minus:y_plus:y_minus:z_plus:z_minus");
  // An unknown word throws instead of returning false, and axis_ keeps its former value.
  if (axis < 1)
    throw rMessage(rString(rxlt("Error parsering token '%1' for Axis at rSimFreeAxisConstraint", word.c_str())));
  axis_ = static_cast<signed char>(axis);
  return s->Assert();
}
