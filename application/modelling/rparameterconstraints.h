#pragma once
// What the parameter frame knows of a parameter (an rVariable of a
// component's variable space) apart from its widgets: the type text and
// pictures shown in its row, its constraint kind, the rules for its name,
// the order of the rows after a drag, and the objects that carry a
// constraint.
//
// A constraint is the class of the parameter object: a plain rTVariable<T>,
// a range rTLimitVariable<T> (Integer and Real) or a set of allowed values
// rTStepVariable<T> (Integer, Real and String). Changing the constraint
// therefore swaps the object in its space for one of the other class with
// the same name and flags; the frame keeps the one it took out, so that
// switching back restores the limits or values entered before.
#include <vector>

#include "foundation/rstring.h"

class rVariable;
class rVariableSpace;

// The constraint kind of a parameter: the low two bits hold the constraint;
// NoRange and NoSet say which constraints its value type cannot take.
enum rParameterConstraint : int {
  ParamConstraintNone = 0,
  ParamConstraintRange = 1,
  ParamConstraintSet = 2,
  ParamConstraintMask = 3,
  ParamNoRange = 4,
  ParamNoSet = 8,
  ParamNoConstraint = ParamNoRange | ParamNoSet,
};

// The value type a constraint can be put on.
enum class rParameterValueType { Other, Integer, Real, String };

struct rParameterType {
  rString word;    // "Integer", "Real", "Boolean", ..., "Other"
  rString text;    // the word, then " Range" or " Set" (never translated)
  int image = -1;  // type picture; -1 for "Other"
  int kind = ParamNoConstraint;
  rParameterValueType value = rParameterValueType::Other;
};

// The type of v by its run-time class; the first matching class wins (a
// memo is a string, a range or set of int an int). Null is "Other".
rParameterType rDescribeParameter(const rVariable* v);
// The state picture of a flag word (0 to 6).
int rParameterStateImage(unsigned flags);

// A parameter name is an identifier (an ASCII letter or "_", then letters,
// digits or "_") that no parameter of space other than except carries
// (case counts).
bool rIsValidParameterName(const rString& text, rVariableSpace* space, const rVariable* except);
// Why text is no valid name (translated, naming the text), or empty when it
// is one: empty, not an identifier, or taken by another parameter.
rString rParameterNameProblem(const rString& text, rVariableSpace* space, const rVariable* except);
// "<word>_<n>" for the first n from 1 that is a valid new name.
rString rNewParameterName(const char* word, rVariableSpace* space);

// The rows' old indices in their new order after the row at s was dropped on
// the row at t (-1: where no row is, which moves it to the top). Nothing
// moves when t equals s or s is outside the rows.
std::vector<int> rReorderedRows(int count, int s, int t);

// The objects of another constraint for v, with v's name, flags and value;
// null when v's class cannot take that constraint.
//   plain: a copy as rTVariable<int|double|rString>;
//   range: rTLimitVariable<int> 0..100 or rTLimitVariable<double> 0..1;
//   set:   an rTStepVariable of v's value type without allowed values.
rVariable* rMakePlainParameter(const rVariable* v);
rVariable* rMakeRangeParameter(const rVariable* v);
rVariable* rMakeSetParameter(const rVariable* v);
// Copies the value of from to to when both hold the same value type.
void rCopyParameterValue(const rVariable* from, rVariable* to);
// An allowed value typed for a set of the type: the leading number of the
// text (0 when it starts with none). False when that number is no int or no
// finite real number.
bool rReadSetInteger(const rString& text, int& value);
bool rReadSetReal(const rString& text, double& value);
