/*
 * Keeps a table of keys and texts, filled from tab-separated lines and looked up by whole key.
 * Read unescapes both halves of a line and merges them into a hash map, and operator[] hands out
 * texts from that map. Lock belongs after the reading: once its flag is set, Read refuses and
 * leaves the table as it was.
 */
#include "foundation/rstrtrie.h"

#include <atomic>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/rstream.h"

namespace {
// Marked transparent, as std::equal_to<> is, so that find takes a string_view without building a
// std::string for it.
struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};
}  // namespace

// A hash map behind the trie's name: lookups are by whole key only.
struct rStrTrie::Impl {
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> table;
  std::atomic<bool> locked{false};
};

rStrTrie::rStrTrie() : impl_(std::make_unique<Impl>()) {}

rStrTrie::rStrTrie(rStream& s) : rStrTrie() { Read(s); }

rStrTrie::~rStrTrie() = default;

void rStrTrie::Lock() { impl_->locked.store(true, std::memory_order_release); }

bool rStrTrie::IsLocked() const { return impl_->locked.load(std::memory_order_acquire); }

int rStrTrie::Count() const { return int(impl_->table.size()); }

rStrTrieEntry rStrTrie::operator[](const char* key) const {
  if (!key) return rStrTrieEntry();
  auto it = impl_->table.find(std::string_view(key));
  return rStrTrieEntry(it == impl_->table.end() ? nullptr : it->second.c_str());
}

// Keeps a key or text on one line and free of tabs, which Read takes as the separator. The
// backslash is doubled so that Unescape can tell it from an escape.
rString rStrTrie::Escape(const rString& text) {
  std::string out;
  for (char c : text.View()) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return rString(std::move(out));
}

rString rStrTrie::Unescape(const rString& text) {
  std::string out;
  std::string_view v = text.View();
  for (std::size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\\' && i + 1 < v.size()) {
      char n = v[i + 1];
      // Pairs are taken from the left: backslash, backslash, t gives a backslash and a t, not a
      // tab.
      if (n == 't' || n == 'n' || n == '\\') {
        out += n == 't' ? '\t' : n == 'n' ? '\n' : '\\';
        ++i;
        continue;
      }
    }
    out += c;  // any other backslash stays literal
  }
  return rString(std::move(out));
}

bool rStrTrie::Read(rStream& s) {
  if (IsLocked()) {
    error_ = "The table is locked";
    return false;
  }
  if (s.GetError()) {
    error_ = s.GetErrorText().IsEmpty() ? rString("Stream not readable") : s.GetErrorText();
    return false;
  }
  rString line;
  bool first = true;
  while (s.ReadLine(line)) {
    std::string_view v = line.View();
    if (first && v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);  // byte order mark
    first = false;
    if (v.empty() || v.front() == '#') continue;
    std::size_t tab = v.find('\t');
    if (tab == std::string_view::npos) continue;
    rString key = Unescape(rString(v.substr(0, tab)));
    rString text = Unescape(rString(v.substr(tab + 1)));
    // A repeated key takes the later text.
    impl_->table.insert_or_assign(std::move(key.Str()), std::move(text.Str()));
  }
  // The loop also ends on a read error; rows stored before it stay in the table.
  if (s.GetError()) {
    error_ = s.GetErrorText();
    return false;
  }
  error_ = rString();
  return true;
}
