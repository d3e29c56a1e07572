#pragma once
// The expression language: the data is compiled against a space holding a
// variable of every value type and two expression variables, evaluated,
// copied and evaluated again; it is also taken as the older statement form,
// and as the text of an expression variable that the others name.
#include <memory>
#include <string>
#include <string_view>

#include "foundation/rexception.h"
#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "rt/rtvariable.h"
#include "scene/rexpressionvariable.h"
#include "scene/rmathnode.h"
#include "scene/rvariablespace.h"

namespace zsfuzz {

namespace detail {

inline void CompileAndEvaluate(const char* text, const rVariableSpace& space) {
  try {
    std::unique_ptr<rMathNode> node(rMathNode::MakeNode(text, &space));
    if (!node) return;
    node->GetType();
    for (auto it = node->Begin(); !it.AtEnd(); ++it) (*it).IsConstant();
    try {
      node->Evaluate();
    } catch (const rException&) {
      // A value that cannot be computed; the copy is still evaluated.
    }
    std::unique_ptr<rMathNode> copy(node->Clone());
    copy->Evaluate();
  } catch (const rException&) {
    // A text that does not compile, or a value that cannot be computed.
  }
}

}  // namespace detail

inline void CompileExpression(std::string_view data) {
  const std::string text(data);
  rVariableSpace space;
  auto* a = new rTVariable<double>("a");
  a->SetValue(2.5);
  space.Add(a);
  auto* n = new rTVariable<int>("n");
  n->SetValue(7);
  space.Add(n);
  auto* flag = new rTVariable<bool>("flag");
  flag->SetValue(true);
  space.Add(flag);
  auto* s = new rTVariable<rString>("s");
  s->SetValue("ab");
  space.Add(s);
  auto* v = new rTVariable<rVector>("v");
  v->SetValue(rVector(1, 2, 3));
  space.Add(v);
  auto* m = new rTVariable<rMatrix>("m");
  space.Add(m);
  space.Add(new rExpressionVariable("J1", "a * 2"));
  // X holds the data; Y names it, so X may name Y back.
  auto* x = new rExpressionVariable("X", "");
  space.Add(x);
  auto* y = new rExpressionVariable("Y", "X");
  space.Add(y);

  detail::CompileAndEvaluate(text.c_str(), space);
  try {
    rString converted = rExpressionVariable::ConvertOldText(text.c_str(), "RESULT");
    detail::CompileAndEvaluate(converted.c_str(), space);
  } catch (const rException&) {
    // Statements that do not convert.
  }
  try {
    x->SetExpression(text.c_str());
  } catch (const rException&) {
    // Kept as text; the variable has no value.
  }
  try {
    x->GetPtr();
    y->GetPtr();
  } catch (const rException&) {
    // Asked for a value, a variable answers null; nothing should come here.
  }
}

}  // namespace zsfuzz
