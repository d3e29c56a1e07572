#pragma once
// Documentation a component carries, shown in its property sheet and taking
// no part in a run:
// - rDocumentLinks: a list of links, each a description and the address of
//   a document (manual, data sheet, web page). The property sheet edits the
//   list through the reference variable "Links", which refers to the
//   behaviour itself.
// - rNote: one free, multi-line text in the variable "Note".
//
// Keys after the base keys (strings quoted with the string's escapes):
//   Link
//   {
//   Description "Manual"
//   Uri "http://example.com/manual.pdf"
//   }
//   Note "first line\nsecond line"
#include "foundation/rstring.h"
#include "rt/rtqtable.h"
#include "scene/rmemovariable.h"
#include "rt/rtpointervariable.h"
#include "simulation/functionality/rfunctionality.h"

class rDocumentLinks : public rFunctionality {
public:
  struct rLink {
    rString description;
    rString uri;
  };

  rDocumentLinks();
  // The base copy and a copy of the links; the copy's "Links" refers to the
  // copy.
  rDocumentLinks(const rDocumentLinks& o);
  ~rDocumentLinks() override;

  const char* GetTypeName() const override { return "rDocumentLinks"; }
  rFunctionality* Clone() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  int GetLinkCount() const { return links_.Count(); }
  // i must lie in 0 .. count - 1.
  rString GetLinkDescription(int i) const { return links_[i].description; }
  rString GetLinkUri(int i) const { return links_[i].uri; }
  // Change link i; an index outside 0 .. count - 1 does nothing.
  void SetLinkDescription(int i, rString text);
  void SetLinkUri(int i, rString text);
  // Appends a link; answers its index.
  int AddLink(rString description, rString uri);
  // Removes link i (later links move up); false for an index outside the
  // list.
  bool RemoveLink(int i);
  void ClearLinks();

  rTReferenceVariable<rDocumentLinks>* GetLinksVariable() { return &linksVariable_; }

private:
  void Init();

  rTQTable<rLink> links_;
  rTReferenceVariable<rDocumentLinks> linksVariable_;
};

class rNote : public rFunctionality {
public:
  rNote();
  rNote(const rNote& o);
  ~rNote() override;

  const char* GetTypeName() const override { return "rNote"; }
  rFunctionality* Clone() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // The text, valid until it changes.
  const char* GetText() const;
  // Sets the text through the variable, which tells its listeners.
  void SetText(const char* text);

  rMemoVariable* GetNoteVariable() { return &note_; }

private:
  rMemoVariable note_;
};
