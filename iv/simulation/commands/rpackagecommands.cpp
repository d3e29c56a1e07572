/*
 * Collects the component files that the world uses and writes them into one package archive. The
 * export command drives the other two: the enumeration fills a map from file name to URI, a file
 * dialog supplies the target, and the create command receives both. CreatePackage opens each
 * component, notes the materials that would stay behind, and copies each archive into a numbered
 * folder. It then adds a list of the folders and a component record. The archive grows under a
 * temporary name and takes the target's name at the end, so a failed run leaves an existing
 * package as it was.
 */
#include "simulation/commands/rpackagecommands.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/rdirectory.h"
#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/rxmltree.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "rt/rttreeiterator.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "scene/rprogresscontext.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "service/rmatreader.h"
#include "simulation/commands/rpackagereader.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/functionality/rcontainerfiller.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

namespace fs = std::filesystem;

namespace {

// The most of a component text read for the materials it names.
constexpr std::size_t kMaxComponentText = std::size_t(64) << 20;

// map[file name] = the "moxel:" URI of the class's component file, when the
// catalogue knows its identifier and the file is there.
// Adds the component's catalogue file under its file name. A package names
// its components by file name, so a second catalogue file of the same name
// replaces the first; what was replaced goes into `replaced`.
void AddComponentClass(rSimNodeClass* nodeClass, rComponentFileMap& map, std::vector<rUri>* replaced) {
  // Nodes whose class is not a component class, or has no catalogue identifier, have no file to
  // pack and are passed over silently.
  auto* cls = dynamic_cast<rSimResourceClass*>(nodeClass);
  rComponentData* data = cls ? cls->GetComponentData() : nullptr;
  if (!data || data->GetId().IsEmpty()) return;
  rUri uri(rString("nwid:") + data->GetId());
  if (!uri.ChangeScheme("moxel")) return;
  rFileSystem::Entry e;
  if (uri.GetEntry(e) != rUri::EntryExists || e.type != rFileSystem::File) return;
  // Two components of the same class give the same URI, which is no conflict. A different URI
  // under the same name is recorded as replaced.
  if (const rUri* had = map.Lookup(e.name); had && replaced && had->GetString() != uri.GetString())
    replaced->push_back(*had);
  map.Insert(e.name, uri);
}

// "Component_n"
rString FolderName(int n) { return Format("Component_%d", n); }

// The bytes of a regular file of dir, at most limit of them; empty when it
// cannot be read.
std::string ReadEntry(rDirectory& dir, const rFileSystem::Entry& e, std::size_t limit) {
  std::string bytes;
  if (e.type != rFileSystem::File) return bytes;
  std::unique_ptr<rStream> in(dir.OpenFile(e.name.c_str(), rUri::Binary, 0));
  if (!in || !in->Assert()) return bytes;
  char buffer[8192];
  while (bytes.size() < limit) {
    // Each read asks for no more than what is left of the limit. With a limit of 10000 the first
    // read asks for 8192 bytes and, if it gets them, the next for 1808. A longer file is cut off
    // there without notice.
    const std::size_t got = in->ReadBytes(buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

// The names of the materials of the system and legacy material files
// ("Moxel.SystemMaterialUri", "Moxel.LegacyMaterialUri"), each once.
std::set<std::string> ShippedMaterialNames() {
  std::set<std::string> names;
  for (const char* key : {"Moxel.SystemMaterialUri", "Moxel.LegacyMaterialUri"}) {
    const rString location = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), key);
    if (location.IsEmpty()) continue;
    rTQTable<rMaterial*> list;
    // A material file that cannot be read adds no names, so its materials may later be reported as
    // left behind.
    if (rMatReader::ReadMatToList(rUri(location), list) != rMatReader::FileOk) continue;
    for (int i = 0; i < list.Count(); ++i) {
      // The name is copied before the material is deleted; the list holds plain pointers that this
      // function has to free.
      names.insert(list[i]->GetName().Str());
      delete list[i];
    }
  }
  return names;
}

// Whether every installation has the material: one of the program's own
// ("#" names, the plain colours, marked system), or one of shipped, the
// names of the material files every installation holds.
bool EveryInstallationHas(const rString& material, const std::set<std::string>& shipped) {
  // An empty name asks for no material, so there is nothing to report as missing.
  if (material.IsEmpty() || material.StartsWith("#")) return true;
  if (rMaterial* m = rMatReader::FindMaterial(material.c_str()); m && m->IsSystem()) return true;
  return shipped.count(material.Str()) > 0;
}

// What a component is called in a message: its record's name, else the
// name of its file.
rString ComponentCalled(rDirectory& root, const rUri& file) {
  rFileSystem::Entry e;
  for (int i = 0; i < root.GetCount(); ++i)
    if (root.GetAt(i).name == "component.dat") e = root.GetAt(i);
  const std::string record = ReadEntry(root, e, 1 << 20);
  if (!record.empty()) {
    rMemoryStream s(record);
    rComponentData data;
    data.Read(&s);
    if (const rComponentData::Item* item = data.GetItem(0); item && !item->name.IsEmpty()) return item->name;
  }
  // Reached when the record is absent, cannot be read or holds no name. A path such as
  // "/lib/table.moxel" gives "table.moxel", and a path without a slash is used whole.
  rString path = file.GetPath();
  const int slash = path.LastPos('/');
  return slash >= 0 ? path.Substring(slash + 1) : path;
}

}  // namespace

// --- pkgEnumMoxelComponents --------------------------------------------------------------

rEnumMoxelComponentsCommand::rEnumMoxelComponentsCommand() : rTCommand1(rCommand::SubStep) {
  SetName("pkgEnumMoxelComponents");
  SetDoesNotChangeWorld(true);
  AddState(&rEnumMoxelComponentsCommand::StartState);
}

void rEnumMoxelComponentsCommand::StartState() {
  Param* p = GetParam();
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  if (!p || !world || !world->GetWorldRootNode()) return;
  rComponentFileMap& map = p->Get1();
  std::vector<rUri> replaced;
  // Visits the whole tree below the world root, since components can hang at any depth.
  for (rTTreeIterator<rSimNode, rTStdTreeAdapter<rSimNode>> it(world->GetWorldRootNode()); !it.AtEnd(); ++it) {
    auto* component = dynamic_cast<rSimResource*>(&*it);
    if (!component) continue;
    for (rSimResource::FunctionalityIterator f(component); f.Valid(); ++f) {
      rSimResource* made = nullptr;
      // A creator or filler makes components while the simulation runs. Their template's class
      // must be packed too, even when no such component stands in the world yet.
      if (auto* creator = dynamic_cast<rResourceCreator*>(&*f)) made = creator->GetTemplate();
      if (auto* filler = dynamic_cast<rContainerFiller*>(&*f)) made = filler->GetTemplate();
      if (made) AddComponentClass(made->Class(), map, &replaced);
    }
    // Added after the templates, so on equal file names the component's own class replaces the
    // template's.
    AddComponentClass(component->Class(), map, &replaced);
  }
  // Left out without a word, such a component would be missing on the
  // machine the package goes to.
  std::set<std::string> said;
  // A replaced file can have come back later. If A gave way to B and B to A, the list holds A and
  // B while the map keeps A: A is skipped because it is the one kept, and B is reported. The set
  // said stops a file that was replaced several times from being reported again.
  for (const rUri& gone : replaced) {
    rFileSystem::Entry e;
    if (gone.GetEntry(e) != rUri::EntryExists) continue;
    const rUri* kept = map.Lookup(e.name);
    if (!kept || kept->GetString() == gone.GetString() || !said.insert(gone.GetString().Str()).second) continue;
    WarningMessage(rLocalText("The component %1 is not packed: %2 has the same file name, and a package holds one "
                              "component of a name",
                              gone.GetString().c_str(), kept->GetString().c_str()));
  }
}

// --- pkgCreateComponentPackage -----------------------------------------------------------

std::vector<rString> rCreateComponentPackageCommand::MaterialNames(const std::string& text) {
  // A small scanner that steps over blanks, quoted texts and comments, and compares the remaining
  // words with "Material". A quoted text after that word is taken as a name. Names come back in
  // order of first appearance, each once.
  std::vector<rString> names;
  std::set<std::string> seen;
  const std::size_t n = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // A quoted text from the quote at i; answers the index after it (n when
  // it is not closed, and then out is emptied).
  auto quoted = [&](std::size_t i, std::string* out) {
    for (++i; i < n; ++i) {
      char c = text[i];
      if (c == '"') return i + 1;
      // A backslash counts as an escape just before a quote or another backslash. The text a\"b is
      // read as a"b, while in a\nb the backslash stays as it is.
      if (c == '\\' && i + 1 < n && (text[i + 1] == '"' || text[i + 1] == '\\')) c = text[++i];
      if (out) *out += c;
    }
    if (out) out->clear();
    return n;
  };
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (blank(c)) {
      ++i;
    } else if (c == '"') {
      // Skipped as a whole, so the word Material or a comment sign inside a quoted text has no
      // effect.
      i = quoted(i, nullptr);
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      i = text.find('\n', i);
      if (i == std::string::npos) i = n;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      i = text.find("*/", i + 2);
      // A comment that is never closed swallows the rest of the text.
      i = i == std::string::npos ? n : i + 2;
    } else {
      // A word ends at a blank or a quote, so Material"Steel" is read like Material "Steel". Whole
      // words are compared, so Materials does not match.
      std::size_t end = i;
      while (end < n && !blank(text[end]) && text[end] != '"') ++end;
      const bool material = text.compare(i, end - i, "Material") == 0;
      i = end;
      if (!material) continue;
      while (i < n && blank(text[i])) ++i;
      // Without a quoted text the keyword names nothing, and scanning goes on at the current
      // character. In Material Material "Steel" the second keyword therefore still finds its name.
      if (i >= n || text[i] != '"') continue;
      std::string name;
      i = quoted(i, &name);
      // An unclosed text was emptied by quoted, so half a name is not reported.
      if (!name.empty() && seen.insert(name).second) names.push_back(rString(name));
    }
  }
  return names;
}

rCreateComponentPackageCommand::rCreateComponentPackageCommand() : rTCommand2(rCommand::SubStep) {
  SetName("pkgCreateComponentPackage");
  SetDoesNotChangeWorld(true);
  AddState(&rCreateComponentPackageCommand::StartState);
}

// Reports the outcome of CreatePackage: the reason on failure, otherwise one warning for each
// material left behind and then a note with the number of components.
void rCreateComponentPackageCommand::StartState() {
  Param* p = GetParam();
  if (!p) return;
  rString failure;
  std::vector<rPackageLeftMaterial> left;
  int packed = 0;
  rMessageContext* messages = rMessageContext::Get();
  if (!CreatePackage(p->Get1(), p->Get2(), &failure, &left, &packed)) {
    messages->AddMessage(rMessage(rLocalText("Unable to create the component package %1.", p->Get1().GetShownText().c_str()),
                                  failure, rMessage::Highlight));
    return;
  }
  rUri written(p->Get1());
  written.SetFragment("");
  // A local path reads better in the messages, and the URI text stands in when there is none.
  const rString where = written.GetLocalPath().IsEmpty() ? written.GetString() : written.GetLocalPath();
  for (const rPackageLeftMaterial& l : left)
    messages->AddWarning(rString(rxlt("Component package %1 leaves the material '%3' of component '%2' behind: "
                                      "a library without it shows it in the default colour",
                                      where.c_str(), l.component.c_str(), l.material.c_str())));
  messages->AddNote(rLocalText(packed == 1 ? "Component package written to %1 (1 component)"
                                           : "Component package written to %1 (%2 components)",
                               where.c_str(), Format("%d", packed).c_str()));
}

// Returns false with the reason in failure. The three pointers may be null: without left the
// search for materials is skipped entirely. A component that cannot be opened is left out and does
// not make the call fail.
bool rCreateComponentPackageCommand::CreatePackage(const rUri& packageIn, const rComponentFileMap& components,
                                                   rString* failure, std::vector<rPackageLeftMaterial>* left,
                                                   int* packed) {
  auto fail = [failure](const rString& why) {
    if (failure) *failure = why;
    return false;
  };
  rUri package(packageIn);
  package.SetFragment("");
  const rString local = package.GetLocalPath();
  if (local.IsEmpty()) return fail(rLocalText("Package: %1 is not a local file", package.GetShownText().c_str()));
  // Made absolute so that a bare file name also has a parent folder, where the temporary file is
  // put.
  const fs::path target = fs::absolute(fs::path(local.Str()));
  if (fs::is_directory(target)) return fail(rLocalText("Package: %1 is a folder", package.GetShownText().c_str()));
  const std::string packageName = target.filename().string();

  // The components that can go in: in the catalogue, archives that open.
  struct Part {
    rUri moxel;
    std::unique_ptr<rDirectory> root;
  };
  std::vector<Part> parts;
  std::int64_t total = 0;
  for (int i = 0; i < components.Count(); ++i) {
    rUri moxel(components.At(i).value);
    moxel.SetFragment("");
    // ChangeScheme may refuse, so an entry that already is a "moxel" URI is let through by the
    // second test.
    if (!moxel.ChangeScheme("moxel") && moxel.GetScheme() != "moxel") continue;
    rUri inside(moxel);
    inside.SetFragment(".");
    auto dir = std::make_unique<rDirectory>(inside);
    if (!dir->IsOk()) continue;
    // Summed for the progress display, over the components that opened.
    total += rGetFolderSize(*dir);
    parts.push_back({moxel, std::move(dir)});
  }
  if (left) {
    // The materials the components name: a package carries none.
    left->clear();
    std::map<std::string, bool> known;
    // The material files are read once, when a name is first judged.
    std::optional<std::set<std::string>> shipped;
    for (const Part& part : parts) {
      std::vector<rString> used;
      for (int e = 0; e < part.root->GetCount(); ++e) {
        const rFileSystem::Entry& entry = part.root->GetAt(e);
        // Looks at the entries of the archive's top folder; the ending is compared in lower case,
        // so ".RSC" counts too.
        if (!entry.name.Lower().EndsWith(".rsc")) continue;
        for (const rString& m : MaterialNames(ReadEntry(*part.root, entry, kMaxComponentText)))
          if (std::find(used.begin(), used.end(), m) == used.end()) used.push_back(m);
      }
      rString called;
      for (const rString& m : used) {
        auto [at, fresh] = known.emplace(m.Str(), false);
        if (fresh) {
          if (!shipped) shipped = ShippedMaterialNames();
          at->second = EveryInstallationHas(m, *shipped);
        }
        if (at->second) continue;
        // The component's name is looked up at its first missing material and reused for the
        // others, so a component that misses none is not read for it.
        if (called.IsEmpty()) called = ComponentCalled(*part.root, part.moxel);
        left->push_back({called, m});
      }
    }
  }

  rProgressContext::Instance progress(rLocalText("Creating package %1", package.GetShownText().c_str()));
  // The progress range is an int. A total of 3221225472 is held at 1073741824, where a plain cast
  // would not fit.
  progress.Reset(int(std::min<std::int64_t>(total, 1 << 30)));

  // Built beside the target and renamed over it when whole.
  const fs::path part = target.parent_path() / ("." + packageName + ".creating");
  const rString partPath(part.string());
  std::error_code ec;
  // Ends a failed build: the archive is committed before the file is removed, and the result of
  // that commit is dropped so that the reason passed in is the one reported.
  auto discard = [&](const rString& why) {
    rString ignored;
    rArchiveModule::Commit(partPath, ignored);
    fs::remove(part, ec);
    return fail(why);
  };
  rString why;
  {
    // This block ends before the rename, so the root directory and the archive instance are gone
    // by the time the file gets its final name.
    rArchiveModule::Instance archives;
    if (!rArchiveModule::CreateEmpty(partPath, why)) return fail(why);
    rUri rootUri = rUri::FromLocalPath(partPath);
    rUri entryRoot(rootUri);
    entryRoot.SetFragment(".");
    rDirectory root(entryRoot);
    if (!root.IsOk()) return discard(root.Explain());

    std::vector<rPackageReader::Line> lines;
    int errors = 0;
    for (std::size_t n = 0; n < parts.size(); ++n) {
      // Folders count from 1: the first part goes into Component_1. The list written to
      // package.dat forms its names from the same index, so the order of parts must not change in
      // between.
      const rString folder = FolderName(int(n) + 1);
      if (!root.CreateDir(folder.c_str(), rDirectory::Create)) return discard(root.Explain());
      rDirectory into(root, folder.c_str());
      // Errors are added up over all components and the copying goes on with the next one.
      errors += rMoveFiles(*parts[n].root, into, [&progress](std::int64_t b) { progress.Advance(int(b)); }, lines);
    }
    // A file that could not be copied is reported; the package holds what
    // was copied.
    if (errors)
      if (rMessageContext* messages = rMessageContext::Get())
        for (const auto& l : lines)
          if (!l.note && l.level == 0) messages->AddMessage(rMessage(l.text, l.detail, rMessage::Highlight));

    rXMLTree tree(new rXMLTree::Element("Package"));
    tree.SetDeclaration(false);
    rXMLTree::Element* description = tree.GetRoot();
    description->AppendText("\n");
    for (std::size_t n = 0; n < parts.size(); ++n) {
      // The list holds the path without leading slashes, so "/lib/table.moxel" is written as
      // "lib/table.moxel".
      rString path = parts[n].moxel.GetPath();
      while (path.StartsWith("/")) path.DeleteSubstring(0, 1);
      rXMLTree::Element* file = description->AppendElement("File");
      file->SetAttribute("moxel", path);
      file->SetAttribute("file", FolderName(int(n) + 1));
      description->AppendText("\n");
    }
    {
      std::unique_ptr<rStream> out(root.OpenFile("package.dat", 15, rDirectory::Create));
      if (out->Assert()) *out << tree;
      // Closed before the error is checked, so a failure that shows up at closing is caught as
      // well.
      out->Close();
      if (out->GetError() != rStream::NoError) return discard(out->GetErrorText());
    }
    {
      // The record gives the package a name, its file name, and points to package.dat as its
      // resource.
      rComponentData record;
      rComponentData::Item item;
      item.name = rString(packageName);
      item.resource = rUri(entryRoot, "package.dat");
      record.AddItem(item);
      std::unique_ptr<rStream> out(root.OpenFile("component.dat", 15, rDirectory::Create));
      if (out->Assert()) record.Write(out.get());
      out->Close();
      if (out->GetError() != rStream::NoError) return discard(out->GetErrorText());
    }
    // Must succeed before the rename, otherwise an incomplete archive could take the place of a
    // good package.
    if (!rArchiveModule::Commit(partPath, why)) return discard(why);
  }
  // An existing package of that name is replaced in this step.
  fs::rename(part, target, ec);
  // The message is turned into a text before discard runs, since removing the file overwrites ec.
  if (ec) return discard(rString(ec.message()));
  rString stale;  // a handle the cache still keeps on a replaced file
  rArchiveModule::Commit(rString(target.string()), stale);
  // Counts the components that opened, which can be fewer than the map holds.
  if (packed) *packed = int(parts.size());
  return true;
}

// --- pkgExportComponentPackage -----------------------------------------------------------

rExportComponentPackageCommand::rExportComponentPackageCommand() : rCommand(rCommand::SelectionDriven) {
  SetName("pkgExportComponentPackage");
  SetDoesNotChangeWorld(true);
  AddState(&rExportComponentPackageCommand::StartState);
}

// Passes its local variables to the other commands by reference: the enumeration fills components,
// and the dialog sets location and accepted.
void rExportComponentPackageCommand::StartState() {
  rCommandManager* manager = GetCommandManager();
  if (!manager) return;
  rComponentFileMap components;
  if (rCommand* enumerate = manager->ResolveCommand("pkgEnumMoxelComponents"))
    manager->Execute(enumerate, 0, new rTEventParam1<rComponentFileMap&>(components));

  rUri location;
  const rString folder = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.MyDocuments");
  // The documents folder, when one is configured, is where the dialog starts; without it the
  // location is passed on empty.
  if (!folder.IsEmpty()) {
    location.SetString(folder.c_str());
    location.ChangeToDir();
  }
  bool accepted = false;
  rString filter = rLocalText("Packages|*.nwp");
  const rString title = rLocalText("Export Component Package");
  rCommand* dialog = manager->ResolveCommand("dlgGenericFileSave");
  if (!dialog) return;
  manager->Execute(dialog, 3,
                   new rTEventParam4<rUri&, bool&, rString&, const rString&>(location, accepted, filter, title));
  // The flag starts as false, so a dialog that ends without setting it writes no package.
  if (!accepted) return;
  if (rCommand* create = manager->ResolveCommand("pkgCreateComponentPackage"))
    manager->Execute(create, 0, new rTEventParam2<const rUri&, const rComponentFileMap&>(location, components));
}
