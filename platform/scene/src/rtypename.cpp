#include "scene/rtypename.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {
// The demangler writes "A<B, C<D>>" or "A<B, C<D> >" depending on its
// version; stored names must not depend on the compiler.
std::string storedForm(const std::string& demangled) {
  std::string out;
  out.reserve(demangled.size());
  for (std::size_t i = 0; i < demangled.size(); ++i) {
    char c = demangled[i];
    if (c == ' ' && i > 0 && demangled[i - 1] == ',') continue;
    if (c == '>' && !out.empty() && out.back() == '>') out += ' ';
    out += c;
  }
  return out;
}
}  // namespace

const char* rRuntimeClassName(const std::type_info& type) {
  static std::mutex lock;
  static auto* names = new std::map<std::string, std::string>;  // outlives every caller
  std::lock_guard<std::mutex> guard(lock);
  auto it = names->find(type.name());
  if (it != names->end()) return it->second.c_str();
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string readable = status == 0 && demangled ? storedForm(demangled) : type.name();
  std::free(demangled);
  return names->emplace(type.name(), readable).first->second.c_str();
}
