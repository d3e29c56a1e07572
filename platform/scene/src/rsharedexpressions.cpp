#include "scene/rsharedexpressions.h"

#include <string>

#include "rmathcompile.h"
#include "scene/rexpressionvariable.h"
#include "scene/rfuncregistry.h"
#include "scene/rmathnode.h"
#include "scene/rvariablespace.h"

struct rSharedExpressions::Form {
  std::string text;
  // Bound to no space: never evaluated, only copied.
  std::unique_ptr<rMathNode> tree;
  std::vector<rmath::NameUse> uses;
  unsigned generation = 0;

  // Whether every name of the text means in space what it meant where the
  // form was made.
  bool Fits(const rVariableSpace* space) const {
    if (generation != rmath::FunctionGeneration()) return false;
    for (const rmath::NameUse& use : uses) {
      rVariable* v = space ? space->Find(use.name.c_str()) : nullptr;
      if (!use.type) {
        if (v) return false;
        continue;
      }
      if (!v || dynamic_cast<rExpressionVariable*>(v) || v->GetValType() != use.type) return false;
    }
    return true;
  }
};

rSharedExpressions::rSharedExpressions() = default;
rSharedExpressions::~rSharedExpressions() = default;

int rSharedExpressions::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return int(forms_.size());
}

std::shared_ptr<const rSharedExpressions::Form> rSharedExpressions::Find(const char* text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& f : forms_)
    if (f->text == text) return f;
  return nullptr;
}

rMathNode* rSharedExpressions::Compile(const char* text, const rVariableSpace* space) {
  if (!text) text = "";
  std::shared_ptr<const Form> form = Find(text);
  if (form && form->Fits(space)) {
    std::unique_ptr<rMathNode> copy(form->tree->Clone());
    copy->Remap(space);
    return copy.release();
  }

  rTQTable<const rFuncRegistry*> registries;
  std::vector<rmath::NameUse> uses;
  rFuncRegistry::GetGlobal();  // the built-in functions count before the form is dated
  const unsigned generation = rmath::FunctionGeneration();
  rMathNode* tree = rmath::Compile(text, space, registries, &uses);
  // A form that does not fit this space stays for the spaces it fits, unless
  // functions were registered since it was made.
  if (!tree || (form && form->generation == generation)) return tree;
  // A text that names an expression variable compiles that variable's text
  // as part of its own (and checks for cycles there): it is never shared.
  for (const rmath::NameUse& use : uses)
    if (use.expression) return tree;

  auto made = std::make_shared<Form>();
  made->text = text;
  made->tree.reset(tree->Clone());
  made->tree->Remap(nullptr);  // holds on to no variable of this space
  made->uses = std::move(uses);
  made->generation = generation;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& f : forms_) {
    if (f->text != made->text) continue;
    if (f->generation != made->generation) f = std::move(made);  // the older one is out of date
    return tree;
  }
  if (int(forms_.size()) >= MaxForms) forms_.erase(forms_.begin());
  forms_.push_back(std::move(made));
  return tree;
}
