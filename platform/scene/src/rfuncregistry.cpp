/*
 * Keeps tables of typed functions, offers a global table of mathematical ones, and provides the
 * expression node that calls them. A function is found by its name and exact argument types, so
 * one name can have several overloads. A node evaluates its arguments, gathers pointers to their
 * values and hands these to the entry's callback, which writes into a result buffer owned by the
 * node. Nodes point at registry entries, so a registry has to outlive the nodes made from it.
 * Values pass as untyped pointers, and the registered types are what makes the casts in the
 * callbacks valid.
 */
#include "scene/rfuncregistry.h"

#include <atomic>

#include <cmath>
#include <limits>
#include <new>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "rmathcompile.h"

// --------------------------------------------------------------- registry ---

rFuncRegistry::rFuncRegistry(const char* name) : name_(name ? name : "") {}
rFuncRegistry::~rFuncRegistry() = default;

namespace {
// One counter for all registries. It grows with each successful registration, so a changed number
// tells that new functions exist.
std::atomic<unsigned> functionGeneration{0};
}  // namespace

unsigned rmath::FunctionGeneration() { return functionGeneration.load(std::memory_order_acquire); }

bool rFuncRegistry::RegisterFunction(const char* name, std::initializer_list<const rFuncUtil*> argTypes,
                                     const rFuncUtil* resultType, rFuncCallback callback, void* userData,
                                     unsigned flags) {
  return RegisterFunction(name, argTypes.begin(), int(argTypes.size()), resultType, callback, userData, flags);
}

bool rFuncRegistry::RegisterFunction(const char* name, const rFuncUtil* const* argTypes, int argCount,
                                     const rFuncUtil* resultType, rFuncCallback callback, void* userData,
                                     unsigned flags) {
  // A result size of zero is refused along with missing parts, because a node has to allocate room
  // for the result.
  if (!name || !*name || !resultType || !callback || argCount < 0 || resultType->GetSize() == 0) return false;
  for (int i = 0; i < argCount; ++i)
    if (!argTypes[i]) return false;
  // The result type plays no part here: a second function with the same name and arguments is
  // refused even if it returns something else.
  if (Find(name, argTypes, argCount)) return false;
  // Entries are allocated one by one, so a pointer from Find stays valid when the vector grows.
  auto e = std::make_unique<Entry>();
  e->name = name;
  e->args.assign(argTypes, argTypes + argCount);
  e->result = resultType;
  e->callback = callback;
  e->userData = userData;
  e->flags = flags;
  entries_.push_back(std::move(e));
  // Raised after the entry is in place, so whoever sees the new number through FunctionGeneration
  // also sees the entry.
  functionGeneration.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

bool rFuncRegistry::HasName(const char* name) const {
  for (const auto& e : entries_)
    if (e->name == name) return true;
  return false;
}

const rFuncRegistry::Entry* rFuncRegistry::Find(const char* name, const rFuncUtil* const* argTypes,
                                                int argCount) const {
  for (const auto& e : entries_) {
    if (e->name != name || int(e->args.size()) != argCount) continue;
    bool same = true;
    // Types are compared by address, with no conversion: two int arguments do not match an
    // overload for two doubles.
    for (int i = 0; i < argCount && same; ++i) same = e->args[std::size_t(i)] == argTypes[i];
    if (same) return e.get();
  }
  return nullptr;
}

// -------------------------------------------------------------- func node ---

namespace {
// Constructs a value in raw memory. It has to be released with DeleteValue, given the same type,
// as the aligned allocation needs the matching aligned delete.
void* NewValue(const rFuncUtil* type) {
  void* p = ::operator new(type->GetSize(), std::align_val_t(alignof(std::max_align_t)));
  type->Construct(p);
  return p;
}
void DeleteValue(const rFuncUtil* type, void* p) {
  if (!p) return;
  // The destructor has to run before the memory goes; a string value, for one, may hold memory of
  // its own.
  type->Destroy(p);
  ::operator delete(p, std::align_val_t(alignof(std::max_align_t)));
}
}  // namespace

// Takes over the argument nodes, which the destructor deletes. The caller must pass as many as the
// entry has arguments.
rFuncNode::rFuncNode(const rFuncRegistry::Entry* entry, rMathNode* const* args, int argCount)
    : entry_(entry), userData_(entry->userData), args_(args, args + argCount), values_(std::size_t(argCount)) {
  result_ = NewValue(entry_->result);
  for (rMathNode* a : args_) Adopt(a);
}

// Clones the argument tree and makes a result buffer of its own, so the copy and the source can be
// evaluated independently. The value pointers are merely sized here, as Evaluate fills them.
rFuncNode::rFuncNode(const rFuncNode& o)
    : rMathNode(o), entry_(o.entry_), userData_(o.userData_), values_(o.values_.size()) {
  args_.reserve(o.args_.size());
  for (rMathNode* a : o.args_) {
    args_.push_back(a->Clone());
    Adopt(args_.back());
  }
  result_ = NewValue(entry_->result);
}

rFuncNode::~rFuncNode() {
  for (rMathNode* a : args_) delete a;
  DeleteValue(entry_->result, result_);
}

rMathNode* rFuncNode::Clone() const { return new rFuncNode(*this); }

// The returned pointer refers to the node's own buffer, which the next call overwrites. For pow(2,
// 3) values_ points at 2 and 3, and the callback writes 8.
const void* rFuncNode::Evaluate() {
  for (std::size_t i = 0; i < args_.size(); ++i) values_[i] = args_[i]->Evaluate();
  entry_->callback(result_, values_.data(), userData_);
  return result_;
}

bool rFuncNode::ReplaceNode(rMathNode* old, rMathNode* fresh) {
  if (!old || !fresh) return false;
  for (std::size_t i = 0; i < args_.size(); ++i) {
    if (args_[i] != old) continue;
    // The new node must have the exact type the entry expects, since the callback casts without a
    // check. On refusal nothing has changed.
    if (fresh->GetType() != entry_->args[i]) return false;
    args_[i] = fresh;
    // The old node is released from this parent but not deleted here.
    Orphan(old);
    Adopt(fresh);
    return true;
  }
  return false;
}

// Steps through the arguments: null asks for the first, and the last argument or an unknown child
// gives null.
rMathNode* rFuncNode::mni_Next(rMathNode* child) const {
  if (!child) return args_.empty() ? nullptr : args_.front();
  for (std::size_t i = 0; i + 1 < args_.size(); ++i)
    if (args_[i] == child) return args_[i + 1];
  return nullptr;
}

rMathNode* rFuncNode::mni_Prev(rMathNode* child) const {
  if (!child) return args_.empty() ? nullptr : args_.back();
  // Starts at 1 because the first argument has no predecessor and falls through to null.
  for (std::size_t i = 1; i < args_.size(); ++i)
    if (args_[i] == child) return args_[i - 1];
  return nullptr;
}

// ------------------------------------------------------ global functions ---

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
constexpr double kRad = kPi / 180.0;

// These helpers cast without a check; the type used must be the one registered for that argument
// or result.
double D(const void* const* a, int i) { return *static_cast<const double*>(a[i]); }
int I(const void* const* a, int i) { return *static_cast<const int*>(a[i]); }
double& RD(void* r) { return *static_cast<double*>(r); }
int& RI(void* r) { return *static_cast<int*>(r); }
rMatrix& RM(void* r) { return *static_cast<rMatrix*>(r); }

// The result buffer still holds the value of the last call, so these functions reset the matrix
// before setting their part.
void Tx(void* r, const void* const* a, void*) { RM(r) = rMatrix(); RM(r).SetPosition(D(a, 0), 0.0, 0.0); }
void Ty(void* r, const void* const* a, void*) { RM(r) = rMatrix(); RM(r).SetPosition(0.0, D(a, 0), 0.0); }
void Tz(void* r, const void* const* a, void*) { RM(r) = rMatrix(); RM(r).SetPosition(0.0, 0.0, D(a, 0)); }
void Rx(void* r, const void* const* a, void*) { RM(r) = rMatrix(); RM(r).RotateRelX(D(a, 0)); }
void Ry(void* r, const void* const* a, void*) { RM(r) = rMatrix(); RM(r).RotateRelY(D(a, 0)); }
void Rz(void* r, const void* const* a, void*) { RM(r) = rMatrix(); RM(r).RotateRelZ(D(a, 0)); }
void Vec(void* r, const void* const* a, void*) { *static_cast<rVector*>(r) = rVector(D(a, 0), D(a, 1), D(a, 2)); }
void Pos(void* r, const void* const* a, void*) { RM(r) = rMatrix(); RM(r).SetPosition(D(a, 0), D(a, 1), D(a, 2)); }

// Script angles are in degrees, so sin(30) gives 0.5.
void Sin(void* r, const void* const* a, void*) { RD(r) = std::sin(D(a, 0) * kRad); }
void Cos(void* r, const void* const* a, void*) { RD(r) = std::cos(D(a, 0) * kRad); }
void Tan(void* r, const void* const* a, void*) { RD(r) = std::tan(D(a, 0) * kRad); }
// The inverse functions return degrees; an argument outside -1 to 1 gives NaN for asin and acos.
void Asin(void* r, const void* const* a, void*) { RD(r) = std::asin(D(a, 0)) * kDeg; }
void Acos(void* r, const void* const* a, void*) { RD(r) = std::acos(D(a, 0)) * kDeg; }
void Atan(void* r, const void* const* a, void*) { RD(r) = std::atan(D(a, 0)) * kDeg; }
// The first argument is y and the second x: atan2(1, 0) gives 90.
void Atan2(void* r, const void* const* a, void*) { RD(r) = std::atan2(D(a, 0), D(a, 1)) * kDeg; }

void Sqrt(void* r, const void* const* a, void*) { RD(r) = std::sqrt(D(a, 0)); }
void AbsD(void* r, const void* const* a, void*) { RD(r) = std::fabs(D(a, 0)); }
// The most negative int has no positive counterpart; it stays as it is.
void AbsI(void* r, const void* const* a, void*) {
  int v = I(a, 0);
  RI(r) = v < 0 && v != std::numeric_limits<int>::min() ? -v : v;
}
// If one of the two is NaN, fmin and fmax return the other.
void MinD(void* r, const void* const* a, void*) { RD(r) = std::fmin(D(a, 0), D(a, 1)); }
void MaxD(void* r, const void* const* a, void*) { RD(r) = std::fmax(D(a, 0), D(a, 1)); }
void MinI(void* r, const void* const* a, void*) { RI(r) = I(a, 0) < I(a, 1) ? I(a, 0) : I(a, 1); }
void MaxI(void* r, const void* const* a, void*) { RI(r) = I(a, 0) > I(a, 1) ? I(a, 0) : I(a, 1); }
void Floor(void* r, const void* const* a, void*) { RD(r) = std::floor(D(a, 0)); }
void Ceil(void* r, const void* const* a, void*) { RD(r) = std::ceil(D(a, 0)); }
// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
void Round(void* r, const void* const* a, void*) { RD(r) = std::round(D(a, 0)); }
void Pow(void* r, const void* const* a, void*) { RD(r) = std::pow(D(a, 0), D(a, 1)); }
void Exp(void* r, const void* const* a, void*) { RD(r) = std::exp(D(a, 0)); }
// The natural logarithm: 0 gives minus infinity and a negative number NaN.
void Log(void* r, const void* const* a, void*) { RD(r) = std::log(D(a, 0)); }
void Log10(void* r, const void* const* a, void*) { RD(r) = std::log10(D(a, 0)); }
void Deg(void* r, const void* const* a, void*) { RD(r) = D(a, 0) * kDeg; }
void Rad(void* r, const void* const* a, void*) { RD(r) = D(a, 0) * kRad; }
void Pi(void* r, const void* const*, void*) { RD(r) = kPi; }

// Fills the registry it is given and does not ask GetGlobal for it, as that function is still
// initialising its static at this point.
void RegisterGlobals(rFuncRegistry& g) {
  const rFuncUtil* d = rTFuncUtil<double>::GetGlobal();
  const rFuncUtil* i = rTFuncUtil<int>::GetGlobal();
  const rFuncUtil* m = rTFuncUtil<rMatrix>::GetGlobal();
  const rFuncUtil* v = rTFuncUtil<rVector>::GetGlobal();
  const unsigned P = rFuncRegistry::Pure;
  struct One {
    const char* name;
    rFuncCallback f;
  };
  for (const One& o : {One{"Tx", Tx}, One{"Ty", Ty}, One{"Tz", Tz}, One{"Rx", Rx}, One{"Ry", Ry}, One{"Rz", Rz}})
    g.RegisterFunction(o.name, {d}, m, o.f, nullptr, P);
  g.RegisterFunction("Vec", {d, d, d}, v, Vec, nullptr, P);
  g.RegisterFunction("Pos", {d, d, d}, m, Pos, nullptr, P);
  for (const One& o : {One{"sin", Sin}, One{"cos", Cos}, One{"tan", Tan}, One{"asin", Asin}, One{"acos", Acos},
                       One{"atan", Atan}, One{"sqrt", Sqrt}, One{"floor", Floor}, One{"ceil", Ceil},
                       One{"round", Round}, One{"exp", Exp}, One{"log", Log}, One{"log10", Log10},
                       One{"deg", Deg}, One{"rad", Rad}})
    g.RegisterFunction(o.name, {d}, d, o.f, nullptr, P);
  g.RegisterFunction("atan2", {d, d}, d, Atan2, nullptr, P);
  g.RegisterFunction("pow", {d, d}, d, Pow, nullptr, P);
  // abs, min and max exist for int and double, so integer arguments keep an integer result.
  g.RegisterFunction("abs", {i}, i, AbsI, nullptr, P);
  g.RegisterFunction("abs", {d}, d, AbsD, nullptr, P);
  g.RegisterFunction("min", {i, i}, i, MinI, nullptr, P);
  g.RegisterFunction("min", {d, d}, d, MinD, nullptr, P);
  g.RegisterFunction("max", {i, i}, i, MaxI, nullptr, P);
  g.RegisterFunction("max", {d, d}, d, MaxD, nullptr, P);
  // The empty list makes PI a function without arguments, whose callback reads none.
  g.RegisterFunction("PI", {}, d, Pi, nullptr, P);
}
}  // namespace

rFuncRegistry* rFuncRegistry::GetGlobal() {
  // A static initialiser runs once, even with several threads calling, so the functions are
  // registered before anyone gets the pointer.
  static rFuncRegistry* global = [] {
    static rFuncRegistry g("GLOBAL");
    RegisterGlobals(g);
    return &g;
  }();
  return global;
}
