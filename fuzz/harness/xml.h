#pragma once
// XML documents and the storables built from their elements: the document
// is parsed, every element whose name is a registered storable is built and
// written back, and a document that parsed must parse again from the text
// it writes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/rexception.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/rxmltree.h"
#include "support.h"

namespace zsfuzz {

inline void ReadXml(std::string_view data) {
  rMemoryStream s{std::string(data)};
  rXMLTree tree;
  if (!tree.Read(s)) return;

  // Every element below the document, walked without recursion: the tree
  // may be as deep as the reader allows.
  std::vector<const rXMLTree::Element*> todo;
  for (rXMLTree::Content* c : tree.GetDocument())
    if (const rXMLTree::Element* e = c->AsElement()) todo.push_back(e);
  while (!todo.empty()) {
    const rXMLTree::Element* e = todo.back();
    todo.pop_back();
    for (rXMLTree::Content* c : *e)
      if (const rXMLTree::Element* child = c->AsElement()) todo.push_back(child);
    if (!rFindStorableCreator(e->GetName().c_str())) continue;
    try {
      std::unique_ptr<rBagEntry> value(rCreateStorable(e));
      if (rStorable* storable = value ? value->GetStorable() : nullptr) {
        std::unique_ptr<rXMLTree::Element> back(storable->Serialize());
        if (back) back->ToString();
      }
    } catch (const rException&) {
      // Malformed content of a storable.
    }
  }

  rString text = tree.ToString();
  rXMLTree again;
  if (!again.ReadText(text)) RoundTripFailed("a document that parsed does not parse from its own text", data, again.LastError().Str());
}

}  // namespace zsfuzz
