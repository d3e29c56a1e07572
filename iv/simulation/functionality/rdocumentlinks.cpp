/*
 * Gives a component two kinds of documentation text, a list of links and a note, and saves both
 * with it. Each class follows the same path: its constructors enter its own variable in the base's
 * list, ReadToken takes its own key and hands the rest to rFunctionality, and WriteContent lets
 * the base write first and then adds its own keys in the form ReadToken accepts. Link edits go
 * straight to the table, while the note's text is set through its variable.
 */
#include "simulation/functionality/rdocumentlinks.h"

#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "scene/rvariable.h"
#include "simulation/functionality/rfunctionalityfactory.h"

namespace {

// The link editor of the program recognises the list by these bits.
constexpr unsigned LinksVariableFlags = rVariable::WriteDisconnected | rVariable::NotListed;  // 520

}  // namespace

// ---------------------------------------------------------------------------
// rDocumentLinks

rDocumentLinks::rDocumentLinks() : linksVariable_("Links", this) { Init(); }

rDocumentLinks::rDocumentLinks(const rDocumentLinks& o)
    : rFunctionality(o), links_(o.links_), linksVariable_("Links", this) {
  // The base copy constructor does not take over the source's variable list, so the copy has to
  // enter its own variable here.
  Init();
}

rDocumentLinks::~rDocumentLinks() = default;

void rDocumentLinks::Init() {
  linksVariable_.SetFlag(LinksVariableFlags);
  AddVariable(&linksVariable_);
}

rFunctionality* rDocumentLinks::Clone() { return new rDocumentLinks(*this); }

void rDocumentLinks::SetLinkDescription(int i, rString text) {
  if (i >= 0 && i < links_.Count()) links_[i].description = std::move(text);
}

void rDocumentLinks::SetLinkUri(int i, rString text) {
  if (i >= 0 && i < links_.Count()) links_[i].uri = std::move(text);
}

int rDocumentLinks::AddLink(rString description, rString uri) {
  links_.Add(rLink{std::move(description), std::move(uri)});
  return links_.Count() - 1;
}

bool rDocumentLinks::RemoveLink(int i) {
  if (i < 0 || i >= links_.Count()) return false;
  links_.RemoveAt(i);
  return true;
}

void rDocumentLinks::ClearLinks() { links_.Clear(); }

bool rDocumentLinks::ReadToken(rStream* s, rString& key) {
  if (key != "Link") return rFunctionality::ReadToken(s, key);
  rTokenBlock block(s);
  rStringToken word(rStringToken::DefaultWhiteSpace);
  if (!block.Open(word)) return false;
  rString description;
  rString uri;
  // A group cut short by the end of the text ends the loop as well: the
  // stream fails and the block's reader reports it.
  while (block.Next(word)) {
    // A quoted word is a value, not a key: after an unknown key its text is skipped here, even if
    // it reads "Uri".
    if (word.IsQuoted()) continue;
    switch (word.KeyIndex("Description:Uri")) {
      case 1: description.Read(*s); break;
      case 2: uri.Read(*s); break;
      default: break;
    }
  }
  // Both strings start empty, so a block without a Uri still gives a link, with an empty address.
  AddLink(description, uri);
  return s->Assert();
}

bool rDocumentLinks::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  // Written in list order, and AddLink appends on reading, so a link keeps its index across a
  // save.
  for (int i = 0; i < links_.Count(); ++i) {
    *s << "Link\n{\n";
    *s << "Description ";
    links_[i].description.Write(*s);
    *s << "\nUri ";
    links_[i].uri.Write(*s);
    *s << "\n}\n";
  }
  return s->Assert();
}

// ---------------------------------------------------------------------------
// rNote

rNote::rNote() : note_("Note") { AddVariable(&note_); }

rNote::rNote(const rNote& o) : rFunctionality(o), note_(o.note_) { AddVariable(&note_); }

rNote::~rNote() = default;

rFunctionality* rNote::Clone() { return new rNote(*this); }

const char* rNote::GetText() const {
  // The cast is needed because GetPtr is called on a non-const variable; the text is only read.
  return static_cast<const rString*>(const_cast<rMemoVariable&>(note_).GetPtr())->c_str();
}

// Null counts as empty text.
void rNote::SetText(const char* text) { note_.SetValue(rString(text ? text : "")); }

bool rNote::ReadToken(rStream* s, rString& key) {
  if (key != "Note") return rFunctionality::ReadToken(s, key);
  rString text;
  // When the read fails the note keeps its former text.
  if (text.Read(*s)) note_.SetValue(text);
  return s->Assert();
}

bool rNote::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Note ";
  note_.GetValue().Write(*s);
  *s << "\n";
  return s->Assert();
}
