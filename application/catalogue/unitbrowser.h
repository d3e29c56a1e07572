#pragma once
// The catalogue browser ("Moxel"): the folders of components and layouts
// under a few configured roots, docked at the left of the main window.
//
// Roots come from the environment: "Moxel.RootList" (addresses) paired by
// position with "Moxel.RootNames" (names; a missing name is the address),
// then the records of "Moxel.List" (the web catalogue by default). A later
// root with the same address (compared as file addresses) replaces an
// earlier one and takes its place at the end. On the first start (no
// "Moxel.List") the defaults are written; "moxel:moxel.map" then leads
// "Moxel.ComponentMap", so the component map is written into the catalogue.
//
// The tree keeps its nodes in the order they were added and holds one level
// more than is open: a root gets two levels of subfolders at once, opening
// a node scans its children. A subfolder holding "component.dat" (any case)
// is a component, shown as an entry of its parent, not as a node. A folder
// already on the way from its root (a symbolic-link cycle) gets no node.
// A folder's entries are read once, when it is first selected, and again
// after "Refresh Directory": one entry per item of each component file
// (".nwm", ".zip", any case; ".nwp" packages are skipped) and of each
// component folder, with its icon added to both icon lists again on every
// reading.
//
// A web root ("http" or "https") has no folders and no entries: selecting
// it shows its page in a text browser that runs no script. The pictures and
// style sheets the page names are fetched before it is shown, only from the
// origin (scheme, host, port) of a configured web root, redirections
// included, and within bounds (count and bytes, each handed to the reader);
// the view itself loads nothing, neither a local file nor a "data:"
// address. A page whose markup plainly would hold the program up is refused
// before it reaches a document (catalogue/rwebmarkup.h); any other is read,
// laid out and its pictures decoded first by the helper, within bounds it
// cannot pass, and shown only when the helper finished it, with what the
// helper read and decoded, each address once (catalogue/rweblayout.h). A
// page with all it names is done within one time bound, with a progress
// window from which the user can cancel it (which kills the helper). Every link is decided
// here: a component or package link (".nwm", ".nwp", any case) from the
// origin of a configured web root is downloaded (redirected only within
// those origins) and loaded after the user confirmed its address; any other
// web link is shown in place of the page; a mail link opens through the
// desktop; nothing else is followed.
//
// A double-click on an entry fires "simLoadLayout" with its address, then
// "simPlugPlay"; dragging it onto the 3D view loads it at the floor point
// ("simLoadLayoutToPos", through rUriDragObject). Both do nothing while the
// command manager is disabled or inside a command.
//
// XML forms of the root record (each "\n" is a text node of its own):
//   <LIST:Catalogue>\n<Catalogue>...</Catalogue>\n ... \n</LIST:Catalogue>
//   <Catalogue><Name>name</Name>\n<Uri>uri text</Uri>\n</Catalogue>
// An empty list is the list element holding one "\n". Reading takes every
// "Catalogue" child of the list, in order, and skips anything else; a record
// takes the first "Name" and then the first "Uri" sub-element; a missing one
// is the "Moxel Catalogue error" box, and the record keeps what was read
// before (a missing name leaves both fields empty). Both types are
// registered with the storable registry for as long as the program is
// loaded, so the environment file reads them back.
//
// Everything runs on the GUI thread; the window's recursive lock guards the
// records and entries.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "rt/rtenvevent.h"
#include "rt/rtqtable.h"
#include "rt/rtstore.h"

class QListView;
class QMenu;
class QMimeData;
class QModelIndex;
class QStackedWidget;
class QStandardItemModel;
class QTextBrowser;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TFormMain;
class rAppContext;
class rCatalogueWebView;

class TFormBrowser : public QWidget {
  Q_OBJECT
public:
  // One component entry of a folder: one item of a component file.
  class componentdata {
  public:
    rString Name;
    rString Description;
    // The component file itself, or a component folder's "component.dat";
    // no fragment.
    rUri Uri;
    // Index into both icon lists; -1 without an icon.
    int ImageIndex = -1;
  };

  // A catalogue folder: a root, or a subfolder shown in the tree. Only Name
  // and Uri are stored; a copy is a fresh record of the same folder (not on
  // a node, unread, without entries).
  class cataloguedata : public rStorable, public rTStoreBase<cataloguedata> {
  public:
    static const char* GetXMLName() { return "Catalogue"; }

    cataloguedata() = default;
    cataloguedata(const rString& name, const rUri& uri) : Name(name), Uri(uri) {}
    explicit cataloguedata(const rXMLTree::Element* element);
    cataloguedata(const cataloguedata& o) : rStorable(), Name(o.Name), Uri(o.Uri) {}
    cataloguedata& operator=(const cataloguedata& o);
    ~cataloguedata() override;

    rXMLTree::Element* Serialize() const override;
    // Frees the entries.
    void ClearEntries();

    rString Name;
    rUri Uri;
    // 0 while the entries are unread.
    double ReadStamp = 0.0;
    QTreeWidgetItem* Node = nullptr;  // not owned: the node owns the record
    bool Scanned = false;
    rTQTable<componentdata*> Entries{8};  // owned
  };

  // The main window is the owner when that is one, else the application's
  // main window; with neither, creation is an internal fault (rASSERT).
  explicit TFormBrowser(QWidget* owner = nullptr);
  ~TFormBrowser() override;

  // --- the catalogue ---
  // The first-start defaults, written only when "Moxel.List" is not set;
  // webCatalogue is the product's web catalogue address (none when empty).
  static void WriteFirstStartDefaults(const rString& webCatalogue);
  // Rebuilds the roots and the top of the tree from the keys; a failure
  // ends it with the "Error Initializing UnitBrowser" box.
  void InitCatalogue();
  bool AddRoot(const rString& name, const rUri& address);
  int FindRoot(const rUri& address) const;
  bool RemoveRoot(const rUri& address);
  void RemoveAllRoots();
  void AddListedRoots();
  void ScanSubfolders(QTreeWidgetItem* node, bool deep);
  void ReadFolder(cataloguedata* record);
  bool ReadComponentData(const rUri& address, rTQTable<componentdata*>& entries);
  int LoadIcon(const rString& address);
  static bool HasComponentDat(const class rDirectory& directory);
  // Whether the address is a web root ("http" or "https").
  static bool IsWebAddress(const rUri& address);

  const rTQTable<cataloguedata*>& GetRoots() const { return roots_; }
  QTreeWidget* GetTree() const { return tree_; }
  // The record a node carries, or null.
  static cataloguedata* RecordOf(QTreeWidgetItem* node);
  int GetIconCount() const { return int(largeIcons_.size()); }
  const QPixmap& GetLargeIcon(int i) const { return largeIcons_.at(std::size_t(i)); }
  const QPixmap& GetSmallIcon(int i) const { return smallIcons_.at(std::size_t(i)); }

  // --- the window ---
  void tvCatalogueChange(QTreeWidgetItem* node);
  void tvCatalogueExpanded(QTreeWidgetItem* node);
  void lvCatalogueDblClick();
  void lvCatalogueColumnClick(int column);
  // The list's view styles: 0 large icons, 1 small icons, 2 list, 3 details.
  void SetViewStyle(int style);
  int GetViewStyle() const { return viewStyle_; }
  void RefreshSelectedFolder();
  void RefreshMoxelbook1Click();
  // The drag object for the selected entry: an rUriDragObject while the
  // command manager is enabled and not inside a command and an entry is
  // selected, else a plain one that the 3D view refuses. The caller owns it.
  QMimeData* lvCatalogueStartDrag();
  // A link of the web page (resolved against the page), as a click on it.
  void CppWebBrowser1BeforeNavigate2(const QUrl& url);
  // Selects the entry at a row of the list (the order shown).
  bool SelectEntryRow(int row);

  QListView* GetListView() const { return list_; }
  QTreeView* GetDetailsView() const { return details_; }
  QStandardItemModel* GetListModel() const { return model_; }
  QTextBrowser* GetWebView() const;
  // The entry a row of the list shows, or null.
  componentdata* EntryAtRow(int row) const;
  // Whether the web page (true) or the list (false) is showing.
  bool IsWebViewShown() const;

  // Links that leave the catalogue open through this (QDesktopServices by
  // default); answers the hook it replaces. An empty hook restores the
  // default.
  using OpenUrlHook = std::function<bool(const QUrl&)>;
  static OpenUrlHook SetOpenUrlHook(OpenUrlHook hook);

  // Told on the GUI thread, with the key and the new list, when
  // "Moxel.RootList" changes. The roots themselves are rebuilt only by
  // InitCatalogue (at creation and on "Refresh Moxelbook").
  using RootListEvent = rTEnvEvent<rTStoreList<rStoreString>>;
  RootListEvent::ChangeEvent& GetRootListEvent() { return rootListEvent_.GetChangeEvent(); }

private:
  // The browser's own listener of the root list: nothing to do.
  void OnRootListChanged(const char* key, const rTStoreList<rStoreString>* list);
  void BuildControls();
  void FillList(cataloguedata* record);
  // Empties the list (which points into a record's entries) before those
  // entries or their record go; with nodes going, without change events.
  void ForgetShownEntries();
  void UpdateListIcons();
  void ShowWeb(bool web);
  bool CommandsFree() const;
  // source: where the component comes from when address is a copy of it.
  void LoadAndPlace(const rUri& address, const rUri& source = rUri());
  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, std::unique_ptr<cataloguedata> record, int image, int selected);
  // The addresses of the web roots, and whether an address has the origin
  // (scheme, host, port) of one of them.
  std::vector<QUrl> WebRootOrigins() const;
  static bool IsOfOrigin(const std::vector<QUrl>& origins, const QUrl& url);
  bool IsFromWebRoot(const QUrl& url) const;
  // Fetches the page and what it names from the catalogue's web sites, then
  // shows it; fetched runs once the transfers are over (also on failure).
  // A page that cannot be read is the "Web components unavailable" box.
  bool ShowWebPage(const QUrl& url, const std::function<void()>& fetched);

  TFormMain* main_ = nullptr;
  std::recursive_mutex lock_;
  rTQTable<cataloguedata*> roots_{8};
  int sortColumn_ = 0;
  int viewStyle_ = 0;
  std::vector<QPixmap> largeIcons_, smallIcons_;
  std::vector<QIcon> folderImages_;

  QTreeWidget* tree_ = nullptr;
  QStackedWidget* lower_ = nullptr;
  QListView* list_ = nullptr;
  QTreeView* details_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  rCatalogueWebView* web_ = nullptr;
  QUrl webPage_;  // the address of the page shown
  cataloguedata* shown_ = nullptr;  // the record whose entries the list shows
  QMenu* lvPopupMenu_ = nullptr;
  QMenu* tvPopupMenu_ = nullptr;
  rAppContext* appContext_ = nullptr;
  RootListEvent rootListEvent_{"Moxel.RootList", false};
  rEventClient envLinks_;
};

using rCatalogueList = rTStoreList<TFormBrowser::cataloguedata>;
