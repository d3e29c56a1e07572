#pragma once
// The base of the libraries' exceptions: a text the caller can show.
#include <exception>

#include "foundation/rstring.h"

class rException : public std::exception {
public:
  rException() = default;
  explicit rException(rString text) : text_(std::move(text)) {}
  ~rException() override = default;

  virtual rString GetError() const { return text_; }
  virtual const char* GetType() const { return "rException"; }
  const char* what() const noexcept override { return text_.c_str(); }

protected:
  rString text_;
};

// A storable could not be built from its XML element (absent or malformed).
class rStorableException : public rException {
public:
  using rException::rException;
  const char* GetType() const override { return "rStorableException"; }
};
