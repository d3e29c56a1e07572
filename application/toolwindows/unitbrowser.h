#pragma once
// The catalogue browser window (a shell for now) and the one storable type
// that only the program has: the catalogue root record, kept as the list
// "Moxel.List" in the environment.
//
// XML forms (each "\n" is a text node of its own):
//   <LIST:Catalogue>\n<Catalogue>...</Catalogue>\n ... \n</LIST:Catalogue>
//   <Catalogue><Name>name</Name>\n<Uri>uri text</Uri>\n</Catalogue>
// An empty list is the list element holding one "\n". Reading takes every
// "Catalogue" child of the list, in order, and skips anything else; a record
// takes the first "Name" and "Uri" sub-elements, and a missing one leaves
// its field empty. Both types are registered with the storable registry for
// as long as the program is loaded, so the environment file reads them back.
#include <QWidget>

#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "rt/rtstore.h"

class TFormBrowser : public QWidget {
  Q_OBJECT
public:
  // One catalogue root: a name and the address of its folder.
  class cataloguedata : public rStorable, public rTStoreBase<cataloguedata> {
  public:
    static const char* GetXMLName() { return "Catalogue"; }

    cataloguedata() = default;
    cataloguedata(const rString& name, const rUri& uri) : name(name), uri(uri) {}
    explicit cataloguedata(const rXMLTree::Element* element);
    cataloguedata(const cataloguedata&) = default;
    cataloguedata& operator=(const cataloguedata&) = default;
    ~cataloguedata() override;

    rXMLTree::Element* Serialize() const override;

    rString name;
    rUri uri;
  };

  explicit TFormBrowser(QWidget* owner = nullptr);
  ~TFormBrowser() override;
};

using rCatalogueList = rTStoreList<TFormBrowser::cataloguedata>;
