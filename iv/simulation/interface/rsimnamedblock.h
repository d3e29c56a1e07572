#pragma once
// rSimNamedBlock: the name and the block form that interface fields and
// section constraints share. Each is written as its class name, "{", its
// entries with "Name" first, "}"; the entries are read through the item's
// own ReadToken and written through its WriteContent, so every kind adds its
// keys after the base's and passes the ones it does not read on.
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "foundation/rtokenblock.h"

class rSimNamedBlock {
public:
  const rString& GetName() const { return name_; }
  void SetName(const rString& name) { name_ = name; }

protected:
  // Reads item's block; false when a key is refused (item.ReadToken
  // answers false), the stream fails or the block ends before its "}".
  template <class Item>
  static bool ReadBlock(Item& item, rStream* s) {
    rTokenBlock block(s);
    if (!block.Open()) return false;
    rStringToken key;
    while (block.Next(key))
      if (!item.ReadToken(s, key)) return false;
    return block.IsClosed() && s->Assert();
  }
  // "<type name>\n{\n", item's entries, "}\n".
  template <class Item>
  static bool WriteBlock(Item& item, rStream* s) {
    *s << item.GetTypeName() << "\n{\n";
    if (!item.WriteContent(s)) return false;
    *s << "}\n";
    return s->Assert();
  }
  // "Name <name>\n".
  bool WriteName(rStream* s);
  // Reads the name after "Name" or skips a comment; false for any other key.
  bool ReadName(rStream* s, rString& key);

private:
  rString name_;
};
