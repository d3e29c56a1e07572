// The catalogue browser's data side: the root record and its storable
// list, the first-start defaults, the root set, the folder scan, reading a
// folder's component entries and their icons.
#include <QApplication>
#include <QBitmap>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <exception>
#include <memory>
#include <vector>

#include "catalogue/unitbrowser.h"
#include "foundation/rdialog.h"
#include "foundation/rdirectory.h"
#include "foundation/renvironment.h"
#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "mainwindow/rskinloader.h"
#include "mainwindow/unitmain.h"
#include "scene/rbitmap.h"
#include "scene/rmessage.h"
#include "scene/rprogresscontext.h"
#include "service/rbitmapreader.h"
#include "service/rcomponentdata.h"
#include "startup/rparameterinfo.h"

// The registrations: one sentry per type (the foundation's, shared by every
// unit that builds the type), the list's first.
template class rTStoreBase<rTStoreList<TFormBrowser::cataloguedata>>;
template class rTStoreBase<TFormBrowser::cataloguedata>;

namespace {

using StringList = rTStoreList<rStoreString>;

// Tree images: a folder, a selected folder, a root, a selected root.
enum { kFolderImage = 0, kFolderSelectedImage = 1, kRootImage = 2, kRootSelectedImage = 3 };

// A stored-string element renamed to name.
rXMLTree::Element* Named(const rString& text, const char* name) {
  rXMLTree::Element* e = rStoreString(text).Serialize();
  e->SetName(name);
  return e;
}

bool EndsWithIC(const rString& text, const char* ending) {
  const std::string s(text.c_str()), e(ending);
  if (s.size() < e.size()) return false;
  return rString(s.substr(s.size() - e.size()).c_str()).EqualsIC(rString(ending));
}

// The name of the listing's "component.dat" file (any case), or empty.
rString ComponentDatName(const rDirectory& directory) {
  for (int i = 0; i < directory.GetCount(); ++i) {
    const rFileSystem::Entry& e = directory.GetAt(i);
    if (e.type == rFileSystem::File && e.name.EqualsIC(rString("component.dat"))) return e.name;
  }
  return rString();
}

// Whether the address can name a folder of the file system at all (an
// empty or invalid address names none: it must not list the current one).
bool NamesFolder(const rUri& address) {
  const int state = address.GetParseState();
  return state != rUri::Empty && state != rUri::Invalid && !TFormBrowser::IsWebAddress(address);
}

// The picture scaled to size x size, transparent where it has the colour of
// its pixel (0, 0); null when it cannot be converted.
QPixmap MaskedIcon(const rBitmap& bitmap, int size) {
  rBitmap scaled(bitmap);
  scaled.Scale(size, size);
  const QImage image = rBitmapToTBitmap(&scaled);
  if (image.isNull()) return QPixmap();
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, 0), Qt::MaskInColor)));
  return pixmap;
}

void NoteReadError(const rString& text) { rMessageContext::Get()->AddNote(rString(rxlt("Error Reading: %1", text.c_str()))); }

// The tree node that owns its folder record.
class rCatalogueNode : public QTreeWidgetItem {
public:
  explicit rCatalogueNode(std::unique_ptr<TFormBrowser::cataloguedata> record) : record_(std::move(record)) {
    record_->Node = this;
  }
  ~rCatalogueNode() override = default;
  TFormBrowser::cataloguedata* Record() const { return record_.get(); }

private:
  std::unique_ptr<TFormBrowser::cataloguedata> record_;
};

}  // namespace

// --- the record ------------------------------------------------------------

TFormBrowser::cataloguedata::cataloguedata(const rXMLTree::Element* element) {
  if (!element) throw rStorableException(Format("Missing %s element", GetXMLName()));
  // Each field is read from its own element; a missing one stays empty. A
  // record without its name or address is a damaged one: the user is told,
  // and the record keeps what it has.
  bool whole = true;
  try {
    if (const rXMLTree::Element* name = element->FirstSubElementWithName("Name"))
      Name = rStoreString(name);
    else
      whole = false;
    if (const rXMLTree::Element* uri = element->FirstSubElementWithName("Uri"))
      Uri = rUri(rString(rStoreString(uri)));
    else
      whole = false;
  } catch (const std::exception&) {
    whole = false;
  }
  if (!whole) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Moxel Catalogue error"), rxlt("Error"), dIzuzDialog::Error,
                                      dIzuzDialog::ButtonsOK);
  }
}

TFormBrowser::cataloguedata& TFormBrowser::cataloguedata::operator=(const cataloguedata& o) {
  if (this == &o) return *this;
  ClearEntries();
  Name = o.Name;
  Uri = o.Uri;
  ReadStamp = 0.0;
  Node = nullptr;
  Scanned = false;
  return *this;
}

TFormBrowser::cataloguedata::~cataloguedata() { ClearEntries(); }

void TFormBrowser::cataloguedata::ClearEntries() {
  for (int i = 0; i < Entries.Count(); ++i) delete Entries[i];
  Entries.Clear();
}

rXMLTree::Element* TFormBrowser::cataloguedata::Serialize() const {
  auto record = std::make_unique<rXMLTree::Element>(GetXMLName());
  record->Append(Named(Name, "Name"));
  record->AppendText("\n");
  record->Append(Named(Uri.GetString(), "Uri"));
  record->AppendText("\n");
  return record.release();
}

// --- roots -----------------------------------------------------------------

bool TFormBrowser::IsWebAddress(const rUri& address) {
  return address.GetScheme().EqualsIC(rString("http"));
}

TFormBrowser::cataloguedata* TFormBrowser::RecordOf(QTreeWidgetItem* node) {
  auto* n = dynamic_cast<rCatalogueNode*>(node);
  return n ? n->Record() : nullptr;
}

namespace {

const char* const kDefaultRootNames[] = {"Local Components", "My Components", "My Layouts"};

// The addresses of the three default folder roots, in the order of their
// names: the component folder's "Moxel/", the user's components, the user's
// layouts. One whose key is not known yet is empty.
std::vector<rString> DefaultFolderRoots(rEnvironment* env) {
  rString local = rEnvironment::GetValue<rStoreString>(env, "Moxel.RootUri");
  if (!local.IsEmpty()) {
    if (!EndsWithIC(local, "/") && !EndsWithIC(local, "\\")) local += "/";
    local += "Moxel/";
  }
  return {local, rEnvironment::GetValue<rStoreString>(env, "Moxel.MyComponents"),
          rEnvironment::GetValue<rStoreString>(env, "Moxel.MyLayouts")};
}

}  // namespace

void TFormBrowser::WriteFirstStartDefaults(const rString& webCat) {
  rEnvironment* env = rEnvironment::GetGlobal();
  if (env->IsSet("Moxel.List")) return;
  const rUri web(webCat);

  // Without a configured web catalogue the web root's address is empty: it
  // names no folder and lists nothing.
  rCatalogueList listed;
  listed.Add(cataloguedata(rString(rxlt("Web Resources")), web));
  rEnvironment::SetValue<rCatalogueList>(env, "Moxel.List", listed, 1);

  StringList names;
  for (const char* name : kDefaultRootNames) names.Add(rStoreString(rxlt(name)));
  rEnvironment::SetValue<StringList>(env, "Moxel.RootNames", names, 1);

  // A folder whose key is not known yet is written empty (it lists
  // nothing); one that does not exist lists nothing either.
  StringList roots;
  for (const rString& address : DefaultFolderRoots(env)) roots.Add(rStoreString(address));
  rEnvironment::SetValue<StringList>(env, "Moxel.RootList", roots, 1);

  // The map is written to the first entry: it must be the catalogue's own
  // file, never one under the web catalogue, which cannot be written.
  const rString own("moxel:moxel.map");
  StringList maps;
  maps.Add(rStoreString(own));
  const StringList held = rEnvironment::GetValue<StringList>(env, "Moxel.ComponentMap");
  for (int i = 0; i < held.Count(); ++i)
    if (held[i] != own) maps.Add(held[i]);
  if (!webCat.IsEmpty()) maps.Add(rStoreString(rUri(web, "moxel.map").GetString()));
  rEnvironment::SetValue<StringList>(env, "Moxel.ComponentMap", maps, 1);
}

void TFormBrowser::InitCatalogue() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  try {
    if (main_) main_->ShowSplashProgress(rString(rxlt("Initializing Moxelbook...")));
    RemoveAllRoots();
    rEnvironment* env = rEnvironment::GetGlobal();
    bool folders = true;
    if (!env->IsSet("Moxel.RootNames")) {
      if (env->IsSet("Moxel.RootList"))
        rEnvironment::SetValue<StringList>(env, "Moxel.RootNames", rEnvironment::GetValue<StringList>(env, "Moxel.RootList"), 1);
      else
        folders = false;
    }
    if (folders) {
      const StringList list = rEnvironment::GetValue<StringList>(env, "Moxel.RootList");
      const StringList names = rEnvironment::GetValue<StringList>(env, "Moxel.RootNames");
      for (int j = 0; j < list.Count(); ++j) AddRoot(names.Count() > j ? names[j] : list[j], rUri(list[j]));
    }
    AddListedRoots();
  } catch (const std::exception&) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Error Initializing UnitBrowser"), rxlt("Error"), dIzuzDialog::Error,
                                      dIzuzDialog::ButtonsOK);
  }
}

bool TFormBrowser::AddRoot(const rString& name, const rUri& address) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  RemoveRoot(address);
  QTreeWidgetItem* node = AddNode(nullptr, std::make_unique<cataloguedata>(name, address), kRootImage, kRootSelectedImage);
  ScanSubfolders(node, true);
  roots_.Add(RecordOf(node));
  return true;
}

int TFormBrowser::FindRoot(const rUri& address) const {
  rUri wanted(address);
  wanted.ChangeToFile();
  const rString text = wanted.GetString();
  for (int i = 0; i < roots_.Count(); ++i) {
    rUri root(roots_[i]->Uri);
    root.ChangeToFile();
    if (root.GetString() == text) return i;
  }
  return -1;
}

bool TFormBrowser::RemoveRoot(const rUri& address) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const int i = FindRoot(address);
  if (i < 0) return false;
  ForgetShownEntries();
  const QSignalBlocker quiet(tree_);
  delete roots_[i]->Node;  // frees the record
  roots_.RemoveAt(i);
  return true;
}

void TFormBrowser::RemoveAllRoots() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ForgetShownEntries();
  const QSignalBlocker quiet(tree_);
  while (roots_.Count() > 0) {
    delete roots_[roots_.Count() - 1]->Node;
    roots_.RemoveAt(roots_.Count() - 1);
  }
}

void TFormBrowser::AddListedRoots() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  const rCatalogueList listed = rEnvironment::GetValue<rCatalogueList>(rEnvironment::GetGlobal(), "Moxel.List");
  for (int i = 0; i < listed.Count(); ++i) AddRoot(listed[i].Name, listed[i].Uri);
}

QTreeWidgetItem* TFormBrowser::AddNode(QTreeWidgetItem* parent, std::unique_ptr<cataloguedata> record, int image,
                                       int selected) {
  auto* node = new rCatalogueNode(std::move(record));
  node->setText(0, QString::fromUtf8(node->Record()->Name.c_str()));
  node->setIcon(0, folderImages_.at(std::size_t(image)));
  node->setData(0, Qt::UserRole, selected);
  node->setData(0, Qt::UserRole + 1, image);
  if (parent)
    parent->addChild(node);
  else
    tree_->addTopLevelItem(node);
  return node;
}

// --- the folder scan -------------------------------------------------------

bool TFormBrowser::HasComponentDat(const rDirectory& directory) { return !ComponentDatName(directory).IsEmpty(); }

void TFormBrowser::ScanSubfolders(QTreeWidgetItem* node, bool deep) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  cataloguedata* record = RecordOf(node);
  if (!record || record->Scanned) return;
  record->Scanned = true;
  if (!NamesFolder(record->Uri)) return;  // a web root has no folders
  rUri folder(record->Uri);
  folder.ChangeToDir();
  const rDirectory listing = folder.GetDir();
  for (int i = 0; i < listing.GetCount(); ++i) {
    const rFileSystem::Entry& e = listing.GetAt(i);
    if (e.type != rFileSystem::Directory || e.name == rString(".") || e.name == rString("..")) continue;
    const rDirectory sub(listing, e.name.c_str());
    if (HasComponentDat(sub)) continue;  // a component: an entry of this folder
    rUri address = sub.GetUri(".");
    address.ChangeToDir();
    QTreeWidgetItem* child =
        AddNode(node, std::make_unique<cataloguedata>(e.name, address), kFolderImage, kFolderSelectedImage);
    if (deep) ScanSubfolders(child, false);
  }
}

// --- entries ---------------------------------------------------------------

void TFormBrowser::ReadFolder(cataloguedata* record) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!record) return;
  rProgressContext::Instance progress(rString(rxlt("Reading Moxelbook directory")), false, false);
  if (record == shown_) ForgetShownEntries();
  record->ClearEntries();
  if (!NamesFolder(record->Uri)) return;  // a web root has no entries
  rFileSystem::Entry self;
  if (record->Uri.GetEntry(self) == rUri::EntryExists) record->ReadStamp = self.modified > 0 ? double(self.modified) : 1.0;
  rUri folder(record->Uri);
  folder.ChangeToDir();
  const rDirectory listing = folder.GetDir();
  progress.Reset(listing.GetCount());
  for (int i = 0; i < listing.GetCount(); ++i) {
    const rFileSystem::Entry& e = listing.GetAt(i);
    if (e.type == rFileSystem::File) {
      if (EndsWithIC(e.name, ".zip") || EndsWithIC(e.name, ".nwm")) {
        rUri file = listing.GetUri(e.name.c_str());
        file.SetFragment("component.dat");
        ReadComponentData(file, record->Entries);
      }
    } else if (e.name != rString(".") && e.name != rString("..")) {
      const rDirectory sub(listing, e.name.c_str());
      const rString dat = ComponentDatName(sub);
      if (!dat.IsEmpty()) ReadComponentData(sub.GetUri(dat.c_str()), record->Entries);
    }
    progress.Advance(1);
  }
}

bool TFormBrowser::ReadComponentData(const rUri& address, rTQTable<componentdata*>& entries) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  try {
    rComponentData data;
    {
      // A file named like a component may be anything: only a regular file
      // of a bounded size is opened.
      std::unique_ptr<rStream> s(address.OpenNamed(0));
      if (!s || !s->Assert()) return false;
      *s >> data;
    }
    rUri plain(address);
    plain.SetFragment("");
    for (int i = 0; i < data.GetItemCount(); ++i) {
      const rComponentData::Item& item = *data.GetItem(i);
      auto entry = std::make_unique<componentdata>();
      entry->Name = item.name;
      const rString icon = item.icon.GetParseState() == rUri::Empty ? rString() : item.icon.GetString();
      entry->ImageIndex = icon.IsEmpty() ? -1 : LoadIcon(icon);
      entry->Description = item.description;
      entry->Uri = plain;
      entries.Add(entry.release());
    }
    return true;
  } catch (const rMessage& m) {
    NoteReadError(m.GetText());
  } catch (const std::exception& e) {
    NoteReadError(rString(e.what()));
  }
  return false;
}

int TFormBrowser::LoadIcon(const rString& address) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  try {
    // The service library's reader knows every picture format of the
    // catalogue (Targa too) and refuses files and pictures beyond its bounds.
    rBitmap* read = nullptr;
    if (rBitmapReader::ReadBitmap(rUri(address), &read, rBitmapReader::NoShare, nullptr) != rBitmapReader::ReadOk ||
        !read)
      return -1;
    const std::unique_ptr<rBitmap> bitmap(read);
    if (bitmap->IsEmpty()) return -1;
    const QPixmap large = MaskedIcon(*bitmap, 64), small = MaskedIcon(*bitmap, 24);
    if (large.isNull() || small.isNull()) return -1;
    largeIcons_.push_back(large);
    smallIcons_.push_back(small);
    return int(largeIcons_.size()) - 1;
  } catch (const rMessage& m) {
    NoteReadError(m.GetText());
  } catch (const std::exception& e) {
    NoteReadError(rString(e.what()));
  }
  return -1;
}
