#include "toolwindows/unitbrowser.h"

#include <memory>

#include "foundation/rexception.h"

// The registrations: one sentry per type (the foundation's, shared by every
// unit that builds the type), the list's first.
template class rTStoreBase<rTStoreList<TFormBrowser::cataloguedata>>;
template class rTStoreBase<TFormBrowser::cataloguedata>;

namespace {

// The text of the first sub-element of that name, read as a stored string;
// empty when there is none.
rString SubText(const rXMLTree::Element* element, const char* name) {
  const rXMLTree::Element* sub = element->FirstSubElementWithName(name);
  return sub ? rString(rStoreString(sub)) : rString();
}

// A stored-string element renamed to name.
rXMLTree::Element* Named(const rString& text, const char* name) {
  rXMLTree::Element* e = rStoreString(text).Serialize();
  e->SetName(name);
  return e;
}

}  // namespace

TFormBrowser::cataloguedata::cataloguedata(const rXMLTree::Element* element) {
  if (!element) throw rStorableException(Format("Missing %s element", GetXMLName()));
  name = SubText(element, "Name");
  uri = rUri(SubText(element, "Uri"));
}

TFormBrowser::cataloguedata::~cataloguedata() = default;

rXMLTree::Element* TFormBrowser::cataloguedata::Serialize() const {
  auto record = std::make_unique<rXMLTree::Element>(GetXMLName());
  record->Append(Named(name, "Name"));
  record->AppendText("\n");
  record->Append(Named(uri.GetString(), "Uri"));
  record->AppendText("\n");
  return record.release();
}

TFormBrowser::TFormBrowser(QWidget* owner) : QWidget(owner) {
  setObjectName("FormBrowser");
  // Both storables stay registered while the program is loaded.
  rTouchSentry(&rTStoreBase<rCatalogueList>::sentry);
  rTouchSentry(&rTStoreBase<cataloguedata>::sentry);
}

TFormBrowser::~TFormBrowser() = default;
