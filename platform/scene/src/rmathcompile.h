#pragma once
// The parser's entry for the library's own callers: compiles a text as
// rMathNode::MakeNode does and tells which names the text looked up in the
// space, for code that reuses a parsed form in another space.
#include <string>
#include <vector>

#include "rt/rtqtable.h"

class rFuncRegistry;
class rFuncUtil;
class rMathNode;
class rVariable;
class rVariableSpace;

namespace rmath {

// A bare name of the text as the space answered it.
struct NameUse {
  std::string name;
  // The variable's value type; null when the space had no such variable and
  // the name was taken as a function without arguments.
  const rFuncUtil* type = nullptr;
  // The name is an expression variable, whose own text was compiled (and
  // checked for cycles) from inside this parse.
  bool expression = false;
};

// MakeNode with the names the text looked up appended to uses (when given).
rMathNode* Compile(const char* text, const rVariableSpace* space,
                   const rTQTable<const rFuncRegistry*>& registries, std::vector<NameUse>* uses);

// Counts every function registered in any registry, so that a kept form
// compiled before a registration is not reused after it.
unsigned FunctionGeneration();

}  // namespace rmath
