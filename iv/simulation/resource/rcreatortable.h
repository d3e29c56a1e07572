#pragma once
// A thread-safe table from a class name to the function that creates it, as
// the factories keep them: the first registration of a name wins. Modules
// register while plug-ins load on another thread, so every access locks.
#include <map>
#include <mutex>
#include <string>

#include "foundation/rstring.h"

template <class Creator>
class rTCreatorTable {
public:
  bool Add(const char* name, Creator creator) {
    std::lock_guard<std::mutex> lock(mutex_);
    return creators_.emplace(name, creator).second;
  }
  // The creator of name, or null.
  Creator Find(const rString& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = creators_.find(name.Str());
    return it == creators_.end() ? nullptr : it->second;
  }

private:
  mutable std::mutex mutex_;
  std::map<std::string, Creator> creators_;
};
