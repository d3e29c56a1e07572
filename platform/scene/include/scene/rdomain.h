#pragma once
// Value sets: which texts are valid values of something (one entry of a
// multi-value variable, a signal reference). A domain editor enters one
// value of a domain; a finite domain (rSetDomain) lists its values so that
// the editor can offer them.
#include <vector>

#include "foundation/rstring.h"

class rPointerResolver;

class rDomain {
public:
  rDomain() = default;
  rDomain(const rDomain&) = default;
  rDomain& operator=(const rDomain&) = default;
  virtual ~rDomain();

  // Whether text is a valid value of the domain.
  virtual bool SIsInside(const rString& text) const = 0;
};

// Every text that is not empty.
class rTextDomain : public rDomain {
public:
  bool SIsInside(const rString& text) const override { return !text.IsEmpty(); }
};

// A finite domain: its values, as texts, in a fixed order.
class rSetDomain : public rDomain {
public:
  virtual int GetCount() const = 0;
  // The value at index; "" outside 0 to GetCount() - 1.
  virtual rString SGetValueAtIndex(int index) const = 0;
  // Whether text equals one of the values.
  bool SIsInside(const rString& text) const override;
};

// A set domain over a list of texts held by the domain. Equal texts are
// kept once.
class rStringSetDomain : public rSetDomain {
public:
  rStringSetDomain() = default;
  explicit rStringSetDomain(std::vector<rString> values);

  int GetCount() const override { return int(values_.size()); }
  rString SGetValueAtIndex(int index) const override;
  bool SIsInside(const rString& text) const override;

  // Appends text unless it is present; answers whether it was appended.
  bool Add(const rString& text);
  void Clear() { values_.clear(); }

private:
  std::vector<rString> values_;
};

// The objects a resolver can name, as their reference texts (see
// scene/rpointerresolver.h), in the resolver's walking order. A text is
// inside when the resolver resolves it to an object. The resolver is not
// owned; without one (or with one that walks nothing) the domain is empty.
class rResolverDomain : public rSetDomain {
public:
  explicit rResolverDomain(rPointerResolver* resolver = nullptr) : resolver_(resolver) {}

  void SetResolver(rPointerResolver* resolver) { resolver_ = resolver; }
  rPointerResolver* GetResolver() const { return resolver_; }

  int GetCount() const override;
  rString SGetValueAtIndex(int index) const override;
  bool SIsInside(const rString& text) const override;

protected:
  // The resolver asked; a subclass may follow an owner's current resolver.
  virtual rPointerResolver* Source() const { return resolver_; }

private:
  rPointerResolver* resolver_;
};
