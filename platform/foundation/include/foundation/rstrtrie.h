#pragma once
// A table of translations: key text -> translated text, read from the
// localisation table form (UTF-8 lines "key<TAB>translation"; "\t", "\n" and
// "\\" escaped in both; "#" in column 0 starts a comment line). Fill it, Lock
// it, then any thread may read it.
#include <memory>

#include "foundation/rstring.h"

class rStream;

// The answer of a lookup: the translation, or null when the key is absent.
class rStrTrieEntry {
public:
  explicit rStrTrieEntry(const char* text = nullptr) : text_(text) {}
  operator const char*() const { return text_; }

private:
  const char* text_;
};

class rStrTrie {
public:
  rStrTrie();
  // Reads the table; IsGood tells whether that worked.
  explicit rStrTrie(rStream& s);
  ~rStrTrie();
  rStrTrie(const rStrTrie&) = delete;
  rStrTrie& operator=(const rStrTrie&) = delete;

  // Adds the lines of a table (a later line with the same key replaces an
  // earlier one). Lines without a tab are skipped. False when the trie is
  // locked or the stream failed; LastError says why.
  bool Read(rStream& s);
  bool IsGood() const { return error_.IsEmpty(); }
  const rString& LastError() const { return error_; }

  // No more changes from now on; lookups are then safe from any thread.
  void Lock();
  bool IsLocked() const;

  int Count() const;
  // The translation of key; the pointer stays valid while the trie lives.
  rStrTrieEntry operator[](const char* key) const;

  // The table form of one field, and back ("\t", "\n", "\\").
  static rString Escape(const rString& text);
  static rString Unescape(const rString& text);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  rString error_;
};
