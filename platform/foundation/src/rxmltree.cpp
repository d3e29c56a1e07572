#include "foundation/rxmltree.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/rbuildbudget.h"
#include "foundation/rexception.h"
#include "foundation/rstream.h"

namespace {

// The parser allocates its copy of the text and its pages of nodes through
// these. Within an operation of the memory budget (every read is one), an
// allocation that would take the operation past its limit fails, and the
// parser stops there ("out of memory") instead of building on: a few
// kilobytes of a compressed entry can hold millions of empty elements.
thread_local bool parserOverBudget = false;

void* budgetedAllocate(std::size_t size) {
  if (rBuildBudget::Active() && rBuildBudget::Exceeded(std::int64_t(size))) {
    parserOverBudget = true;
    return nullptr;
  }
  return std::malloc(size);
}

void budgetedFree(void* block) { std::free(block); }

void useBudgetedAllocation() {
  static const bool installed = [] {
    pugi::set_memory_management_functions(&budgetedAllocate, &budgetedFree);
    return true;
  }();
  (void)installed;
}

// The budget is asked again after this many nodes of the tree are made.
constexpr std::size_t kNodesBetweenChecks = 4096;

void appendCharRef(std::string& out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "&#%u;", unsigned(c));
  out += buf;
}

// Character data: the parser folds "\r\n" and lone "\r" into "\n", so a
// carriage return is written as a reference to survive a round trip.
void escapeText(std::string& out, std::string_view text) {
  for (char ch : text) {
    unsigned char c = (unsigned char)ch;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\n': case '\t': out += ch; break;
      default:
        if (c < 0x20) appendCharRef(out, c);
        else out += ch;
    }
  }
}

void escapeAttribute(std::string& out, std::string_view text) {
  for (char ch : text) {
    unsigned char c = (unsigned char)ch;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c < 0x20) appendCharRef(out, c);
        else out += ch;
    }
  }
}

bool isText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// The attributes of n, sorted once rather than shifted in one by one.
void copyAttributes(const pugi::xml_node& n, rXMLTree::Element& e) {
  rTQTable<rXMLTree::Element::AttributeMap::Pair> pairs;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
    pairs.Add(rXMLTree::Element::AttributeMap::Pair(a.name(), a.value()));
  e.SetAttributes(pairs);
}

// Builds the tree of elements from the parser's nodes, asking the memory
// budget every few thousand nodes; once it is exceeded, stops and names the
// node it stopped at.
struct Converter {
  std::size_t made = 0;
  pugi::xml_node stoppedAt;

  bool Room(const pugi::xml_node& n) {
    if (++made % kNodesBetweenChecks == 0 && rBuildBudget::Exceeded()) stoppedAt = n;
    return !stoppedAt;
  }

  // False when the budget stopped it.
  bool Children(const pugi::xml_node& from, rXMLTree::Element& to) {
    for (pugi::xml_node n = from.first_child(); n;) {
      if (n.type() == pugi::node_element) {
        if (!Room(n)) return false;
        auto* e = to.AppendElement(n.name());
        copyAttributes(n, *e);
        if (!Children(n, *e)) return false;
        n = n.next_sibling();
      } else if (isText(n)) {
        if (!Room(n)) return false;
        // Adjacent text and CDATA sections make one text (comments between
        // them drop out), gathered once instead of copied at every part.
        std::string text = n.value();
        for (n = n.next_sibling(); n && (isText(n) || n.type() != pugi::node_element); n = n.next_sibling())
          if (isText(n)) text += n.value();
        to.AppendText(rString(std::move(text)));
      } else {
        n = n.next_sibling();  // comments, processing instructions, doctype
      }
    }
    return true;
  }
};

// Line and column (both from 1) of a byte offset.
void position(const std::string& text, std::ptrdiff_t offset, int& line, int& column) {
  line = 1;
  column = 1;
  if (offset < 0) return;
  std::size_t end = std::min<std::size_t>(std::size_t(offset), text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if (((unsigned char)text[i] & 0xC0) != 0x80) {
      ++column;  // count characters, not UTF-8 continuation bytes
    }
  }
}

// Elements nested deeper than this are refused: the tree is built, copied,
// written and destroyed recursively, and a hostile document must not run
// the stack out.
constexpr int kMaxDepth = 1024;

// The first node nested deeper than kMaxDepth, or a null node.
pugi::xml_node tooDeep(const pugi::xml_document& doc) {
  pugi::xml_node n = doc.first_child();
  int depth = 1;  // of n below the document
  while (n) {
    if (depth > kMaxDepth) return n;
    if (pugi::xml_node c = n.first_child()) {
      n = c;
      ++depth;
      continue;
    }
    while (depth > 0 && !n.next_sibling()) {
      n = n.parent();
      --depth;
    }
    if (depth == 0) break;
    n = n.next_sibling();
  }
  return pugi::xml_node();
}

// One text item of a document (an element's or attribute's name, an
// attribute's value, a run of character data as the Converter joins it)
// has the budget of a quoted item of the token format: a name or a comment
// of hundreds of megabytes would be copied into the tree and on into every
// window that shows it. The first node holding a longer item, or a null node.
pugi::xml_node tooLong(const pugi::xml_document& doc, std::size_t most) {
  pugi::xml_node n = doc.first_child();
  std::size_t run = 0;  // character data met so far in the current run
  while (n) {
    if (n.type() == pugi::node_element) {
      run = 0;
      if (std::strlen(n.name()) > most) return n;
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (std::strlen(a.name()) > most || std::strlen(a.value()) > most) return n;
    } else if (isText(n)) {
      run += std::strlen(n.value());
      if (run > most) return n;
    }
    if (pugi::xml_node c = n.first_child()) {
      run = 0;
      n = c;
      continue;
    }
    while (n && !n.next_sibling()) {
      n = n.parent();
      run = 0;
    }
    if (n) n = n.next_sibling();
  }
  return pugi::xml_node();
}

// The first item of the element tree longer than most, or null.
const rString* longItem(const rXMLTree::Element& e, std::size_t most) {
  if (std::size_t(e.GetName().Length()) > most) return &e.GetName();
  for (const auto& a : e.GetAttributes())
    if (std::size_t(a.key.Length()) > most || std::size_t(a.value.Length()) > most)
      return std::size_t(a.key.Length()) > most ? &a.key : &a.value;
  for (const rXMLTree::Content* c : e) {
    if (const rXMLTree::Element* child = c->AsElement()) {
      if (const rString* found = longItem(*child, most)) return found;
    } else if (auto* t = dynamic_cast<const rXMLTree::CharData*>(c); t && std::size_t(t->GetText().Length()) > most) {
      return &t->GetText();
    }
  }
  return nullptr;
}

}  // namespace

// --- Content ------------------------------------------------------------------

rXMLTree::Content::~Content() = default;

rXMLTree::Element* rXMLTree::Content::AsElement() { return dynamic_cast<Element*>(this); }
const rXMLTree::Element* rXMLTree::Content::AsElement() const { return dynamic_cast<const Element*>(this); }

rString rXMLTree::CharData::ToString(bool markup) const {
  if (!markup) return text_;
  std::string out;
  escapeText(out, text_.View());
  return rString(std::move(out));
}

// --- Element --------------------------------------------------------------------

rXMLTree::Element::Element(const Element& other) : Content(), name_(other.name_), attributes_(other.attributes_) {
  for (const Content* c : other.children_) Append(c->Clone());
}

rXMLTree::Element::~Element() { Clear(); }

const char* rXMLTree::Element::GetAttribute(const char* name) const {
  const rString* v = attributes_.Lookup(rString(name));
  return v ? v->c_str() : nullptr;
}

rXMLTree::Content* rXMLTree::Element::Append(Content* content) {
  if (content) children_.Add(content);
  return content;
}

rXMLTree::Content* rXMLTree::Element::Detach(int i) {
  if (i < 0 || i >= children_.Count()) return nullptr;
  Content* c = children_[i];
  children_.RemoveAt(i);
  return c;
}

bool rXMLTree::Element::Remove(int i) {
  Content* c = Detach(i);
  delete c;
  return c != nullptr;
}

bool rXMLTree::Element::Remove(Content* content) {
  int i = content ? children_.Find(content) : -1;
  return i >= 0 && Remove(i);
}

void rXMLTree::Element::Clear() {
  for (Content* c : children_) delete c;
  children_.Clear();
}

rString rXMLTree::Element::GetText() const {
  std::string out;
  for (const Content* c : children_)
    if (auto* t = dynamic_cast<const CharData*>(c)) out += t->GetText().Str();
  return rString(std::move(out));
}

void rXMLTree::Element::SetText(const rString& text) {
  Clear();
  if (!text.IsEmpty()) AppendText(text);
}

rXMLTree::Element* rXMLTree::Element::FirstSubElementWithName(const char* name) const {
  for (Content* c : children_) {
    Element* e = c->AsElement();
    if (e && e->name_.Equals(name)) return e;
  }
  return nullptr;
}

rXMLTree::Element& rXMLTree::Element::RequiredSubElement(const char* name) const {
  Element* e = FirstSubElementWithName(name);
  if (!e) throw rStorableException(Format("Element \"%s\" has no child element \"%s\"", name_.c_str(), name ? name : ""));
  return *e;
}

rXMLTree::Element* rXMLTree::Element::FirstSubElement() const {
  for (Content* c : children_)
    if (Element* e = c->AsElement()) return e;
  return nullptr;
}

void rXMLTree::Element::WriteMarkup(std::string& out) const {
  out += '<';
  out += name_.Str();
  for (const auto& a : attributes_) {
    out += ' ';
    out += a.key.Str();
    out += "=\"";
    escapeAttribute(out, a.value.View());
    out += '"';
  }
  if (children_.Count() == 0) {
    out += "/>";
    return;
  }
  out += '>';
  for (const Content* c : children_) {
    if (const Element* e = c->AsElement())
      e->WriteMarkup(out);
    else
      escapeText(out, static_cast<const CharData*>(c)->GetText().View());
  }
  out += "</";
  out += name_.Str();
  out += '>';
}

void rXMLTree::Element::CollectText(std::string& out) const {
  for (const Content* c : children_) {
    if (const Element* e = c->AsElement())
      e->CollectText(out);
    else
      out += static_cast<const CharData*>(c)->GetText().Str();
  }
}

rString rXMLTree::Element::ToString(bool markup) const {
  std::string out;
  if (markup)
    WriteMarkup(out);
  else
    CollectText(out);
  return rString(std::move(out));
}

// --- the document -------------------------------------------------------------

rXMLTree::rXMLTree() = default;

rXMLTree::rXMLTree(Element* root) { SetRoot(root); }

rXMLTree::~rXMLTree() = default;

void rXMLTree::SetRoot(Element* root) {
  document_.Clear();
  document_.Append(root);
}

rXMLTree::Element* rXMLTree::DetachRoot() {
  for (int i = 0; i < document_.ChildCount(); ++i)
    if (document_.GetChild(i)->AsElement()) return static_cast<Element*>(document_.Detach(i));
  return nullptr;
}

bool rXMLTree::ReadText(const rString& text) {
  // Within the operation that reads the document (a layout load, a package
  // read), or an operation of its own.
  rBuildBudget::Scope budget;
  useBudgetedAllocation();
  document_.Clear();
  good_ = true;
  noElement_ = false;
  error_ = rString();
  const std::string& src = text.Str();
  pugi::xml_document doc;
  const unsigned opts = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata;
  parserOverBudget = false;
  pugi::xml_parse_result r = doc.load_buffer(src.data(), src.size(), opts, pugi::encoding_auto);
  if (!r) {
    int line, column;
    position(src, r.offset, line, column);
    good_ = false;
    noElement_ = r.status == pugi::status_no_document_element;
    if (r.status == pugi::status_out_of_memory && parserOverBudget)
      error_ = Format("XML error at line %d, column %d: Document too large: %s", line, column,
                      rBuildBudget::Reason().c_str());
    else
      error_ = Format("XML error at line %d, column %d: %s", line, column, r.description());
    return false;
  }
  if (pugi::xml_node deep = tooDeep(doc)) {
    int line, column;
    position(src, deep.offset_debug(), line, column);
    good_ = false;
    error_ = Format("XML error at line %d, column %d: Elements nested too deeply", line, column);
    return false;
  }
  if (pugi::xml_node item = tooLong(doc, rStream::MaxItemLength())) {
    int line, column;
    position(src, item.offset_debug(), line, column);
    good_ = false;
    error_ = Format("XML error at line %d, column %d: Text too long (more than %zu bytes in one item)", line, column,
                    rStream::MaxItemLength());
    return false;
  }
  // Only elements are kept at the top level; white space between them is
  // layout, not content.
  Converter convert;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (!convert.Room(n)) break;
    auto* e = document_.AppendElement(n.name());
    copyAttributes(n, *e);
    if (!convert.Children(n, *e)) break;
  }
  if (convert.stoppedAt) {
    document_.Clear();
    int line, column;
    position(src, convert.stoppedAt.offset_debug(), line, column);
    good_ = false;
    error_ = Format("XML error at line %d, column %d: Document too large: %s", line, column,
                    rBuildBudget::Reason().c_str());
    return false;
  }
  if (!GetRoot()) {
    good_ = false;
    noElement_ = true;
    error_ = "XML error at line 1, column 1: No document element found";
    return false;
  }
  return true;
}

bool rXMLTree::Read(rStream& s) {
  rBuildBudget::Scope budget;
  noElement_ = false;
  if (s.GetError()) {
    document_.Clear();
    good_ = false;
    error_ = s.GetErrorText().IsEmpty() ? rString("Stream not readable") : s.GetErrorText();
    return false;
  }
  // The text is read in pieces, the budget asked before each time it
  // outgrows its block (the old one is held while it is copied): read
  // whole, a document of hundreds of megabytes would be held twice over
  // before anything could refuse it.
  std::string read;
  char piece[1 << 16];
  for (std::size_t n; (n = s.ReadBytes(piece, sizeof piece)) > 0;) {
    if (read.size() + n > read.capacity() &&
        rBuildBudget::Exceeded(std::int64_t(std::max(2 * read.capacity(), read.size() + n)))) {
      int line, column;
      position(read, std::ptrdiff_t(read.size()), line, column);
      document_.Clear();
      good_ = false;
      error_ = Format("XML error at line %d, column %d: Document too large: %s", line, column,
                      rBuildBudget::Reason().c_str());
      std::string().swap(read);
      if (!s.GetUriText().IsEmpty()) error_ = s.GetUriText() + ": " + error_;
      return false;
    }
    read.append(piece, n);
  }
  if (s.GetError()) {
    document_.Clear();
    good_ = false;
    error_ = s.GetErrorText();
    return false;
  }
  const rString text(std::move(read));
  if (!ReadText(text)) {
    if (!s.GetUriText().IsEmpty()) error_ = s.GetUriText() + ": " + error_;
    return false;
  }
  return true;
}

rString rXMLTree::ToString() const {
  std::string out;
  if (declaration_) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  for (const Content* c : document_) {
    if (const Element* e = c->AsElement()) {
      out += e->ToString(true).Str();
      out += '\n';
    }
  }
  return rString(std::move(out));
}

void rXMLTree::Write(rStream& s) const {
  if (s.GetError()) return;
  // The reader's budget of one item: a longer text would save a file that
  // does not open again.
  const std::size_t most = rStream::MaxItemLength();
  if (const rString* item = longItem(document_, most)) {
    s.SetError(rStream::WriteError,
               Format("Text of %zu bytes too long to write (more than the limit of %zu bytes of one item)",
                      std::size_t(item->Length()), most));
    return;
  }
  rString text = ToString();
  s.WriteBytes(text.c_str(), std::size_t(text.Length()));
}

rStream& operator<<(rStream& s, const rXMLTree& tree) {
  tree.Write(s);
  return s;
}

rStream& operator>>(rStream& s, rXMLTree& tree) {
  if (!tree.Read(s)) s.SetError(rStream::FormatError, tree.LastError());
  return s;
}
