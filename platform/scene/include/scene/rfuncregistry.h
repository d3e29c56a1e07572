#pragma once
// Functions of the expression language. A registry maps a name and argument
// types to a callback; the global registry holds the built-in functions, and
// callers add local registries ("INPUT", "VALUE") that are searched first.
// A function without arguments may also be written as a bare name ("PI").
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/rstring.h"
#include "scene/rmathnode.h"

// Computes a function's value. result points to a constructed value of the
// result type; args[i] to the value of argument i, of the registered type;
// userData is the function node's user data (the registration's by default).
using rFuncCallback = void (*)(void* result, const void* const* args, void* userData);

class rFuncRegistry {
public:
  enum Flags : unsigned {
    // The result depends on the arguments only, so calls with constant
    // arguments are computed once, at compile time.
    Pure = 1,
  };

  struct Entry {
    rString name;
    std::vector<const rFuncUtil*> args;
    const rFuncUtil* result = nullptr;
    rFuncCallback callback = nullptr;
    void* userData = nullptr;
    unsigned flags = 0;
  };

  explicit rFuncRegistry(const char* name = "");
  ~rFuncRegistry();
  rFuncRegistry(const rFuncRegistry&) = delete;
  rFuncRegistry& operator=(const rFuncRegistry&) = delete;

  // The built-in functions (docs/expressions.md).
  static rFuncRegistry* GetGlobal();

  // Adds a function. A second registration of the same name and argument
  // types is refused (false); the first stays. Null types or callback are
  // refused as well.
  bool RegisterFunction(const char* name, std::initializer_list<const rFuncUtil*> argTypes,
                        const rFuncUtil* resultType, rFuncCallback callback, void* userData = nullptr,
                        unsigned flags = 0);
  bool RegisterFunction(const char* name, const rFuncUtil* const* argTypes, int argCount,
                        const rFuncUtil* resultType, rFuncCallback callback, void* userData = nullptr,
                        unsigned flags = 0);

  const rString& GetName() const { return name_; }
  int Count() const { return int(entries_.size()); }
  const Entry& operator[](int i) const { return *entries_[std::size_t(i)]; }
  bool HasName(const char* name) const;
  // The function of that name taking exactly these argument types, or null.
  const Entry* Find(const char* name, const rFuncUtil* const* argTypes, int argCount) const;

private:
  rString name_;
  std::vector<std::unique_ptr<Entry>> entries_;
};

// A call of a registered function. The node keeps the registry entry it was
// compiled against; the registry must outlive the tree.
class rFuncNode : public rMathNode {
public:
  // Takes ownership of the argument nodes, whose types must be the entry's.
  rFuncNode(const rFuncRegistry::Entry* entry, rMathNode* const* args, int argCount);
  rFuncNode(const rFuncNode& o);
  ~rFuncNode() override;

  rMathNode* Clone() const override;
  const void* Evaluate() override;
  bool ReplaceNode(rMathNode* old, rMathNode* fresh) override;
  const rFuncUtil* GetType() const override { return entry_->result; }
  rMathNode* mni_Next(rMathNode* child) const override;
  rMathNode* mni_Prev(rMathNode* child) const override;

  const rFuncRegistry::Entry* GetEntry() const { return entry_; }
  const rString& GetName() const { return entry_->name; }
  rFuncCallback GetCallback() const { return entry_->callback; }
  void* GetUserData() const { return userData_; }
  void SetUserData(void* data) { userData_ = data; }
  int ArgCount() const { return int(args_.size()); }
  rMathNode* GetArg(int i) const { return args_[std::size_t(i)]; }

private:
  const rFuncRegistry::Entry* entry_;
  void* userData_;
  std::vector<rMathNode*> args_;
  std::vector<const void*> values_;
  // The result, built by the result type's descriptor.
  void* result_;
};
