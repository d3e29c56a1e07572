// Saving support: persistent URIs written relative to their document and read
// back against it (in folders and inside a zip), the save context on a stream,
// and plug-in objects keeping their library loaded.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/rdllloader.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "scene/rdllobject.h"
#include "scene/rsaveable.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

struct FileSaveable : rSaveable {
  bool SaveToStream(rStream* s) override {
    s->WriteText("content");
    return s->Assert();
  }
  rString GetSaveName() override { return "logic.so"; }
  bool HasChanged() override { return false; }
};

std::string FileUri(const std::string& path) { return "file://" + path; }

// Writes one persistent URI into a new document at docUri, with a save
// context on the stream; answers the document's text.
std::string WriteDoc(const std::string& docUri, const rPersistantUri& p, rSaveable* s, rSaveContext* ctx) {
  std::unique_ptr<rStream> out(rUri(docUri.c_str()).Open(14));
  EXPECT_TRUE(out->Assert()) << out->GetErrorText().c_str();
  if (ctx) ctx->AddToStream(out.get());
  EXPECT_TRUE(p.Write(out.get(), s));
  out.reset();
  std::unique_ptr<rStream> in(rUri(docUri.c_str()).Open(0));
  return in->ReadAll().c_str();
}

rPersistantUri ReadDoc(const std::string& docUri) {
  std::unique_ptr<rStream> in(rUri(docUri.c_str()).Open(0));
  EXPECT_TRUE(in->Assert()) << in->GetErrorText().c_str();
  rPersistantUri p;
  EXPECT_TRUE(p.Read(in.get()));
  return p;
}

TEST(PersistantUri, FileRoundTripIsRelativeToTheDocument) {
  zstest::TempDir dir;
  const std::string root = dir.Path().string();
  fs::create_directories(root + "/a");
  fs::create_directories(root + "/b");
  struct Case {
    const char* target;    // relative to the temporary folder, or a full URI
    const char* written;   // the quoted text in the document
    const char* readInB;   // what a copy of the document in b/ reads
  } cases[] = {
      {"a/lib/logic.so", "\"lib/logic.so\"", "b/lib/logic.so"},
      {"shared/x.so", "\"../shared/x.so\"", "shared/x.so"},
      {"moxel:Moxel/x.rsl", "\"moxel:Moxel/x.rsl\"", "moxel:Moxel/x.rsl"},
  };
  for (const Case& c : cases) {
    const std::string target = std::string(c.target).find(':') != std::string::npos
                                   ? c.target
                                   : FileUri(root + "/" + c.target);
    const rPersistantUri p{rUri(target.c_str())};
    FileSaveable saveable;
    rSaveContext ctx;
    const std::string doc = FileUri(root + "/a/doc.txt");
    EXPECT_EQ(WriteDoc(doc, p, &saveable, &ctx), c.written);
    // The saveable was offered under the full URI.
    ASSERT_EQ(ctx.GetSaveableCount(), 1) << c.target;
    EXPECT_EQ(ctx.GetSaveable(0).saveable, &saveable);
    EXPECT_EQ(ctx.GetSaveable(0).uri, p.GetUri());

    EXPECT_EQ(ReadDoc(doc).GetUri().GetString(), rUri(target.c_str()).GetString()) << c.target;
    // The document moves with its files.
    fs::copy_file(root + "/a/doc.txt", root + "/b/doc.txt", fs::copy_options::overwrite_existing);
    const std::string expected = std::string(c.readInB).find(':') != std::string::npos
                                     ? c.readInB
                                     : FileUri(root + "/" + c.readInB);
    EXPECT_EQ(ReadDoc(FileUri(root + "/b/doc.txt")).GetUri().GetString(), rUri(expected.c_str()).GetString());
  }
}

TEST(PersistantUri, ZipEntryRoundTrip) {
  zstest::TempDir dir;
  const std::string zip = FileUri(dir.Path().string() + "/pkg.zip");
  const rPersistantUri p{rUri((zip + "#comp/lib/logic.so").c_str())};
  EXPECT_EQ(WriteDoc(zip + "#comp/doc.rsl", p, nullptr, nullptr), "\"lib/logic.so\"");
  EXPECT_EQ(ReadDoc(zip + "#comp/doc.rsl").GetUri(), p.GetUri());
  // A text that would leave the archive resolves to nothing and is refused.
  {
    std::unique_ptr<rStream> out(rUri((zip + "#comp/bad.rsl").c_str()).Open(14));
    out->WriteText("\"../../../etc/passwd\"");
  }
  std::unique_ptr<rStream> in(rUri((zip + "#comp/bad.rsl").c_str()).Open(0));
  rPersistantUri bad(rUri("keep.so"));
  EXPECT_FALSE(bad.Read(in.get()));
  EXPECT_EQ(bad.GetUri().GetString(), "keep.so");
  EXPECT_FALSE(in->Assert());
}

TEST(PersistantUri, StreamsWithoutAnAddress) {
  rMemoryStream s;
  rPersistantUri empty;
  EXPECT_TRUE(empty.Write(&s));
  rPersistantUri abs{rUri("file:///opt/x.so")};
  s.WriteText(" ");
  abs.Write(&s);
  s.WriteText(" \"rel/y.so\" 42");
  rPersistantUri r1(rUri("old")), r2, r3;
  EXPECT_TRUE(r1.Read(&s));
  EXPECT_TRUE(r1.IsEmpty());
  EXPECT_TRUE(r2.Read(&s));
  EXPECT_EQ(r2.GetUri().GetString(), "file:///opt/x.so");
  EXPECT_TRUE(r3.Read(&s));
  EXPECT_EQ(r3.GetUri().GetString(), "rel/y.so") << "no address to resolve against";
  rPersistantUri r4, r5(rUri("kept"));
  EXPECT_TRUE(r4.Read(&s)) << "an unquoted word of older files reads as the text";
  EXPECT_EQ(r4.GetUri().GetString(), "42");
  EXPECT_FALSE(r5.Read(&s)) << "nothing left";
  EXPECT_EQ(r5.GetUri().GetString(), "kept");
  EXPECT_FALSE(rPersistantUri().Read(nullptr));
}

TEST(SaveContext, LivesOnTheStream) {
  struct Other : rStreamContext {};
  rMemoryStream s;
  EXPECT_EQ(rSaveContext::Get(&s), nullptr);
  EXPECT_EQ(rSaveContext::GetNWID(&s), "");
  rSaveContext::ClearNWID(&s);  // nothing to clear

  rSaveContext ctx;
  ctx.AddToStream(&s);
  EXPECT_EQ(rSaveContext::Get(&s), &ctx);
  ctx.SetNWID("ab12-cd");
  EXPECT_EQ(rSaveContext::GetNWID(&s), "ab12-cd");
  rSaveContext::ClearNWID(&s);
  EXPECT_TRUE(ctx.GetNWID().IsEmpty());

  FileSaveable f;
  ctx.AddSaveable(rUri("file:///x/a.so"), &f);
  ctx.AddSaveable(rUri("file:///x/a.so"), &f);
  ctx.AddSaveable(rUri("file:///x/b.cpp"), &f);
  ctx.AddSaveable(rUri("file:///x/c.cpp"), nullptr);
  EXPECT_EQ(ctx.GetSaveableCount(), 2);

  rSaveContext::RemoveFromStream(&s);
  EXPECT_EQ(rSaveContext::Get(&s), nullptr);
  Other other;
  s.SetContext("rSaveContext", &other);
  EXPECT_EQ(rSaveContext::Get(&s), nullptr) << "another kind under the name is not a save context";
  s.SetContext("rSaveContext", nullptr);
}

// A saveable with chosen answers.
struct Offered : rSaveable {
  Offered(const char* name, bool canSave) : name_(name), canSave_(canSave) {}
  bool SaveToStream(rStream* s) override { return s->Assert(); }
  rString GetSaveName() override { return name_; }
  bool HasChanged() override { return true; }
  bool CanSave() override { return canSave_; }
  rString name_;
  bool canSave_;
};

TEST(SaveContext, PacksWhatItCanWriteIntoTheDocumentsArchive) {
  const std::string archive = "file:///t/new.nwm";
  const std::string doc = archive + "#layout.rsc";
  Offered a("A", true), b("B", true), c("C", true), d("D", false), e("E", false), f("Pick #1", true),
      g("G", true), h("H", true);
  struct Case {
    const char* offered;  // the address offered
    rSaveable* saveable;
    const char* written;  // the reference in the document
    bool packed;
  };
  const Case cases[] = {
      {"file:///src/prog.xml", &a, "prog.xml", true},              // a loose file comes in by its name
      {"file:///t/new.nwm#progs/p.xml", &b, "progs/p.xml", true},  // an entry of this archive keeps its name
      {"file:///other/prog.xml", &c, "prog_2.xml", true},          // a name taken gets a number
      {"file:///o/old.nwm#lib.dat", &d, "lib.dat", true},          // another archive's entry is copied
      {"moxel:Moxel/logic.so", &e, "moxel:Moxel/logic.so", false},  // a library stays where it is
      {"", &f, "Pick _1", true},                                   // no address: the save name, made plain
      {"file:///src/layout.rsc", &g, "layout_2.rsc", true},        // the document's own entries are reserved
      {"file:///src/.hidden", &h, ".hidden_2", true},              // a leading dot is no extension
  };
  rSaveContext ctx;
  ctx.PackInto(rUri(doc.c_str()), {"layout.rsc", "component.dat", ".hidden"});
  EXPECT_TRUE(ctx.IsPacking());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.offered);
    const rPersistantUri p{rUri(k.offered)};
    rMemoryStream one;
    one.SetUriText(doc.c_str());
    ctx.AddToStream(&one);
    ASSERT_TRUE(p.Write(&one, k.saveable));
    EXPECT_EQ(one.GetText(), std::string("\"") + k.written + "\"");
    // The reference read back from the document names where the file is.
    one.SetText(one.GetText());
    rPersistantUri back;
    ASSERT_TRUE(back.Read(&one));
    const rSaveContext::SaveEntry& entry = ctx.GetSaveable(ctx.GetSaveableCount() - 1);
    EXPECT_EQ(back.GetUri(), entry.uri);
    EXPECT_EQ(entry.packed, k.packed);
    EXPECT_EQ(entry.source, rUri(k.offered));
    if (k.packed) {
      EXPECT_EQ(entry.uri.GetString().Str(), archive + "#" + k.written);
    }
    // The same offer again is the same file.
    EXPECT_EQ(ctx.Place(rUri(k.offered), k.saveable), entry.uri);
  }
  EXPECT_EQ(ctx.GetSaveableCount(), int(std::size(cases)));
}

TEST(Saveable, DefaultAnswers) {
  FileSaveable f;
  EXPECT_TRUE(f.CanCopy());
  EXPECT_TRUE(f.CanSave());
  EXPECT_FALSE(f.IsVersionDependent());
  EXPECT_FALSE(f.IsTemporary());
}

// --- rDllObject -----------------------------------------------------------------

bool IsLoaded(const rString& path) {
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

TEST(DllObject, KeepsItsLibraryLoaded) {
  rDllLoader::SetPluginPath({rString(zstest::PluginDir().c_str())});
  rDll* dll = rDllLoader::Load("testmodule");
  ASSERT_NE(dll, nullptr) << rDllLoader::GetLastError().c_str();
  const rString path = dll->GetPath();

  auto object = std::make_unique<rDllObject>();
  object->SetModule(dll);
  EXPECT_EQ(object->GetModule(), dll);
  EXPECT_EQ(dll->GetRefCount(), 1);
  auto copy = std::make_unique<rDllObject>(*object);
  EXPECT_EQ(dll->GetRefCount(), 2);
  object->SetModule(dll);  // the same module again holds once
  EXPECT_EQ(dll->GetRefCount(), 2);

  object.reset();
  rDllLoader::Flush();
  EXPECT_TRUE(IsLoaded(path)) << "the copy still holds it";
  EXPECT_EQ(dll->GetRefCount(), 1);

  copy.reset();
  rDllLoader::Flush();
  EXPECT_FALSE(IsLoaded(path)) << "the last object released it";
}

}  // namespace
