/*
 * Describes the texts a value may take through a count, a text per index and a membership test.
 * rSetDomain derives membership from the other two, and rStringSetDomain keeps its own list.
 * rResolverDomain stores no texts but asks its resolver at each call.
 */
#include "scene/rdomain.h"

#include "scene/rpointerresolver.h"

rDomain::~rDomain() = default;

bool rSetDomain::SIsInside(const rString& text) const {
  const int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (SGetValueAtIndex(i) == text) return true;
  return false;
}

rStringSetDomain::rStringSetDomain(std::vector<rString> values) {
  // Add drops repeats, so "a", "b", "a" leaves two values in first-seen order.
  for (rString& v : values) Add(v);
}

rString rStringSetDomain::SGetValueAtIndex(int index) const {
  if (index < 0 || index >= GetCount()) return rString();
  return values_[std::size_t(index)];
}

bool rStringSetDomain::SIsInside(const rString& text) const {
  for (const rString& v : values_)
    if (v == text) return true;
  return false;
}

bool rStringSetDomain::Add(const rString& text) {
  if (SIsInside(text)) return false;
  values_.push_back(text);
  return true;
}

int rResolverDomain::GetCount() const {
  rPointerResolver* resolver_ = Source();
  // Without a resolver the domain acts as an empty one.
  if (!resolver_) return 0;
  int n = 0;
  for (auto it = resolver_->Begin(), end = resolver_->End(); it != end; ++it) ++n;
  return n;
}

rString rResolverDomain::SGetValueAtIndex(int index) const {
  rPointerResolver* resolver_ = Source();
  if (!resolver_ || index < 0) return rString();
  int i = 0;
  // Each lookup walks from the start, so reading all n values by index takes time in the order of
  // n squared.
  for (auto it = resolver_->Begin(), end = resolver_->End(); it != end; ++it, ++i)
    if (i == index) return resolver_->MakeReference(it->GetPointer());
  return rString();
}

bool rResolverDomain::SIsInside(const rString& text) const {
  rPointerResolver* resolver_ = Source();
  // Resolves the text instead of comparing it with the listed references; a null reference is
  // never inside.
  return resolver_ && !rPointerResolver::IsNullReference(text.c_str()) &&
         resolver_->ResolveReference(text.c_str()) != nullptr;
}
