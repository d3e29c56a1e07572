#pragma once
// An XML document as the libraries keep it: elements with attributes in name
// order and owned children (elements and character data) in document order.
// Documents are parsed from a stream and written back to one; a document that
// does not parse leaves IsGood false and a LastError text with its position.
//
// Writing reproduces the children exactly as they stand: the storables put
// their own line breaks between items, so the writer adds no indentation.
#include "foundation/rstring.h"
#include "rt/rtqtable.h"
#include "rt/rtsorted.h"

class rStream;

class rXMLTree {
public:
  class Element;

  // A child of an element: an Element or a CharData.
  class Content {
  public:
    virtual ~Content();
    // markup true: the XML text of this content (escaped, with tags);
    // markup false: the plain text it holds (for an element, all character
    // data below it in document order).
    virtual rString ToString(bool markup = true) const = 0;
    virtual Content* Clone() const = 0;

    // The element behind this content, or null for character data.
    Element* AsElement();
    const Element* AsElement() const;
  };

  // Text between tags.
  class CharData : public Content {
  public:
    explicit CharData(const char* text = "") : text_(text) {}
    explicit CharData(const rString& text) : text_(text) {}
    rString ToString(bool markup = true) const override;
    CharData* Clone() const override { return new CharData(text_); }

    const rString& GetText() const { return text_; }
    void SetText(const rString& text) { text_ = text; }

  private:
    rString text_;
  };

  class Element : public Content {
  public:
    using AttributeMap = rTMap<rString, rString>;  // name -> value, in name order
    using ContentTable = rTQTable<Content*>;

    explicit Element(const char* name = "") : name_(name) {}
    explicit Element(const rString& name) : name_(name) {}
    // Deep copy.
    Element(const Element& other);
    Element& operator=(const Element&) = delete;
    ~Element() override;

    rString ToString(bool markup = true) const override;
    Element* Clone() const override { return new Element(*this); }

    // Name
    const rString& GetName() const { return name_; }
    void SetName(const rString& name) { name_ = name; }

    // Attributes
    const AttributeMap& GetAttributes() const { return attributes_; }
    void SetAttribute(const rString& name, const rString& value) { attributes_.Insert(name, value); }
    // Sets attributes given in any order, sorting them once (a name given
    // twice keeps its last value). Sorts pairs in place.
    void SetAttributes(rTQTable<AttributeMap::Pair>& pairs) { attributes_.InsertAll(pairs); }
    // The value, or null when the element has no such attribute.
    const char* GetAttribute(const char* name) const;
    bool HasAttribute(const char* name) const { return GetAttribute(name) != nullptr; }
    bool RemoveAttribute(const char* name) { return attributes_.Remove(rString(name)); }

    // Children, owned by the element.
    int ChildCount() const { return children_.Count(); }
    Content* GetChild(int i) const { return i >= 0 && i < children_.Count() ? children_[i] : nullptr; }
    const ContentTable& GetChildren() const { return children_; }
    // Takes ownership; null is ignored. Answers the content.
    Content* Append(Content* content);
    Element* AppendElement(const rString& name) { return static_cast<Element*>(Append(new Element(name))); }
    void AppendText(const rString& text) { Append(new CharData(text)); }
    // Hands the child at i back to the caller (null when out of range).
    Content* Detach(int i);
    // Deletes the child at i, or the given child; false when absent.
    bool Remove(int i);
    bool Remove(Content* content);
    void Clear();

    // The character data directly below this element, concatenated.
    rString GetText() const;
    // Replaces every child by one text (none for an empty text).
    void SetText(const rString& text);

    // The first child element with this name, or null when there is none.
    Element* FirstSubElementWithName(const char* name) const;
    // As above, but a missing child throws rStorableException naming it.
    Element& RequiredSubElement(const char* name) const;
    // The first child that is an element, or null.
    Element* FirstSubElement() const;

    // Range-for over the children.
    Content* const* begin() const { return children_.begin(); }
    Content* const* end() const { return children_.end(); }

  private:
    void WriteMarkup(std::string& out) const;
    void CollectText(std::string& out) const;

    rString name_;
    AttributeMap attributes_;
    ContentTable children_;
  };

  rXMLTree();
  // Takes ownership of root.
  explicit rXMLTree(Element* root);
  ~rXMLTree();
  rXMLTree(const rXMLTree&) = delete;
  rXMLTree& operator=(const rXMLTree&) = delete;

  // Parses the rest of the stream. On failure the tree is empty, IsGood is
  // false and LastError tells what and where; the stream itself is not failed.
  bool Read(rStream& s);
  bool ReadText(const rString& text);
  bool IsGood() const { return good_; }
  const rString& LastError() const { return error_; }
  // The last read failed only because the text holds no element (nothing,
  // or only a declaration, comments, white space or loose text).
  bool HeldNoElement() const { return noElement_; }

  // Writes the declaration (unless switched off) and the top-level elements.
  void Write(rStream& s) const;
  rString ToString() const;

  // The first top-level element, or null.
  Element* GetRoot() const { return document_.FirstSubElement(); }
  // Replaces the whole document by root (owned; null empties it).
  void SetRoot(Element* root);
  // Hands the first top-level element over to the caller.
  Element* DetachRoot();
  // Every top-level element, in document order (comments and processing
  // instructions are not kept).
  const Element& GetDocument() const { return document_; }
  Element& GetDocument() { return document_; }

  // Writers whose readers expect fixed first bytes switch the
  // "<?xml ...?>" declaration off.
  void SetDeclaration(bool on) { declaration_ = on; }
  bool GetDeclaration() const { return declaration_; }

private:
  Element document_;
  bool good_ = true;
  bool noElement_ = false;
  bool declaration_ = true;
  rString error_;
};

// Writes the document; a write failure shows in the stream's state.
rStream& operator<<(rStream& s, const rXMLTree& tree);
// Parses the document; a malformed document fails the stream with
// LastError as its text.
rStream& operator>>(rStream& s, rXMLTree& tree);
