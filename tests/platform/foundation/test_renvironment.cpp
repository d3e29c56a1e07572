/*
 * Checks a typed key-value store that saves itself to an XML file, reads it back and tells
 * listeners about changes. Values set with flag 1 go through the file, while keys with flag 0 and
 * raw pointers stay in memory. Reading merges into what is already set and changes nothing if the
 * file is malformed; writing replaces the target only once the whole text has been produced.
 * Listeners are called before the new value is stored, and may leave during such a call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rfilereplace.h"
#include "foundation/rstream.h"
#include "testsupport.h"

namespace {

using StringMap = rEnvironment::StoreMap;
using StringList = rEnvironment::StoreList;

// Its address serves as a function pointer value; 42 shows that the pointer came back callable.
int answer() { return 42; }

// Records every change it is told about.
struct Recorder : rEnvListener {
  // One line for each change, as "key:old->new". An absent entry is written "null" and an entry
  // that is not a string "?", so a first set of K to one gives "K:null->one".
  std::vector<std::string> log;
  int deaths = 0;
  void OnChange(const char* key, const rBagEntry* oldEntry, const rBagEntry* newEntry) override {
    auto text = [](const rBagEntry* e) -> std::string {
      // The cast gives null for entries of any other type, which keeps the recorder usable on keys
      // that hold no string.
      auto* s = e ? dynamic_cast<const rBag::TEntry<rStoreString>*>(e) : nullptr;
      return !e ? "null" : s ? s->Get()->c_str() : "?";
    };
    log.push_back(std::string(key) + ":" + text(oldEntry) + "->" + text(newEntry));
  }
  void OnDeath() override { ++deaths; }
};

// Used after writes to show that no temporary file stays beside the target.
std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

TEST(rEnvironment, ValuesSurviveWriteAndRead) {
  zstest::TempDir dir;
  const std::string path = dir / "environment.env";
  {
    rEnvironment env;
    // Spaces and quotes in the value check the escaping in the file.
    rEnvironment::SetValue<rStoreString>(&env, "Moxel.ErrorLog", "file:///a b/\"error\".log", 1);
    rEnvironment::SetValue<rStoreInt>(&env, "Cache.Life", 30, 1);
    rEnvironment::SetValue<rStoreDouble>(&env, "World.Scale", 0.1, 1);
    StringList list;
    list.Add("file:///x/moxel.map");
    // An empty element must come back as an element, so that the list still counts 2 after
    // reading.
    list.Add("");
    rEnvironment::SetValue(&env, "Moxel.ComponentMap", list, 1);
    StringMap map;
    map.Insert("id-2", "moxel:b");
    map.Insert("id-1", "moxel:a");
    rEnvironment::SetValue(&env, "Moxel.Map", map, 1);
    rEnvironment::SetValue<rStoreMatrix>(&env, "Camera.Pose", rMatrix(2.0), 1);
    // Never written: run-time keys and pointers, whatever their flag.
    rEnvironment::SetValue<rStoreString>(&env, "Runtime.Secretless", "run-time", 0);
    // Stored with flag 1 on purpose: an address means nothing to a later process, so the type
    // keeps it out of the file and not the flag.
    StoreEnvPointer(&env, "Runtime.AppPointer", static_cast<void*>(&env), 1);
    StoreEnvPointer(&env, "Runtime.Function", &answer, 1);
    EXPECT_EQ(GetEnvPointer<int (*)()>(&env, "Runtime.Function")(), 42);
    EXPECT_EQ(GetEnvPointer<void*>(&env, "Runtime.AppPointer"), &env);

    rString error;
    ASSERT_TRUE(env.Write(path.c_str(), &error)) << error.c_str();
  }
  std::string text = zstest::ReadFile(path);
  for (const char* absent : {"Runtime.Secretless", "run-time", "Runtime.AppPointer", "Runtime.Function"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  // This pins the exact text, with FLAG ahead of NAME and the type given by the element around the
  // value.
  EXPECT_NE(text.find("<KEY FLAG=\"1\" NAME=\"Cache.Life\"><INT>30</INT></KEY>"), std::string::npos) << text;

  rEnvironment env;
  rString error;
  // This environment starts empty, so every value checked below has come from the file.
  ASSERT_TRUE(env.Read(path.c_str(), &error)) << error.c_str();
  EXPECT_TRUE(error.IsEmpty()) << error.c_str();
  EXPECT_EQ(rEnvironment::GetValue<rStoreString>(&env, "Moxel.ErrorLog"), "file:///a b/\"error\".log");
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(&env, "Cache.Life").value, 30);
  // Compared exactly and not within a tolerance: the text must hold enough digits for the same
  // double to come back.
  EXPECT_EQ(rEnvironment::GetValue<rStoreDouble>(&env, "World.Scale").value, 0.1);
  auto list = rEnvironment::GetValue<StringList>(&env, "Moxel.ComponentMap");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "file:///x/moxel.map");
  EXPECT_EQ(list[1], "");
  auto map = rEnvironment::GetValue<StringMap>(&env, "Moxel.Map");
  ASSERT_EQ(map.Count(), 2);
  EXPECT_EQ(map["id-1"], "moxel:a");
  EXPECT_TRUE(rEnvironment::GetValue<rStoreMatrix>(&env, "Camera.Pose") == rMatrix(2.0));
  EXPECT_EQ(env.GetKeyFlags("Cache.Life"), 1);
  for (const char* absent : {"Runtime.Secretless", "Runtime.AppPointer", "Runtime.Function"})
    EXPECT_FALSE(env.IsSet(absent)) << absent;
}

TEST(rEnvironment, VectorsKeepTheirFourthComponentThroughTheFile) {
  zstest::TempDir dir;
  const std::string path = dir / "environment.env";
  {
    rEnvironment env;
    // Built from three numbers, the vector has 1 as its fourth, and the file spells it out as "0
    // 0.384314 0.768627 1". The second vector has 0.5 there, which a writer of three components
    // would lose.
    rEnvironment::SetValue(&env, "World.Background.Color", rStoreVector(rVector(0, 0.384314, 0.768627)), 1);
    rEnvironment::SetValue(&env, "Materials.GLASS.Diffuse", rStoreVector(rVector(0.2, 0.4, 0.6, 0.5)), 1);
    rString error;
    ASSERT_TRUE(env.Write(path.c_str(), &error)) << error.c_str();
  }
  const std::string text = zstest::ReadFile(path);
  EXPECT_NE(text.find("<VECTOR>0 0.384314 0.768627 1</VECTOR>"), std::string::npos) << text;
  EXPECT_NE(text.find("<VECTOR>0.2 0.4 0.6 0.5</VECTOR>"), std::string::npos) << text;

  rEnvironment env;
  rString error;
  ASSERT_TRUE(env.Read(path.c_str(), &error)) << error.c_str();
  EXPECT_EQ(rEnvironment::GetValue<rStoreVector>(&env, "World.Background.Color"), rVector(0, 0.384314, 0.768627, 1));
  EXPECT_EQ(rEnvironment::GetValue<rStoreVector>(&env, "Materials.GLASS.Diffuse"), rVector(0.2, 0.4, 0.6, 0.5));

  // A file written with three components still reads, with the fourth at 1.
  zstest::WriteFile(path,
                    "<ENVIRONMENT>\n<KEY FLAG=\"1\" NAME=\"World.Floor.Color\"><VECTOR>0.5 0.25 1</VECTOR></KEY>\n"
                    "</ENVIRONMENT>\n");
  rEnvironment old;
  ASSERT_TRUE(old.Read(path.c_str(), &error)) << error.c_str();
  EXPECT_TRUE(error.IsEmpty()) << error.c_str();
  EXPECT_EQ(rEnvironment::GetValue<rStoreVector>(&old, "World.Floor.Color"), rVector(0.5, 0.25, 1, 1));
}

TEST(rEnvironment, AbsentOrOtherTypedKeysGiveDefaults) {
  rEnvironment env;
  rEnvironment::SetValue<rStoreInt>(&env, "Number", 5, 1);
  // A missing key gives the empty value of the type asked for, so callers who must tell "absent"
  // from "empty" need IsSet.
  EXPECT_EQ(rEnvironment::GetValue<rStoreString>(&env, "Missing"), "");
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(&env, "Missing").value, 0);
  // A type mismatch counts as absent: the stored 5 is not turned into the text "5", and no pointer
  // is made from it.
  EXPECT_EQ(rEnvironment::GetValue<rStoreString>(&env, "Number"), "");
  EXPECT_EQ(GetEnvPointer<void*>(&env, "Number"), nullptr);
  // IsSet matches the exact key only.
  EXPECT_TRUE(env.IsSet("Number"));
  EXPECT_FALSE(env.IsSet("number"));
  EXPECT_FALSE(env.IsSet("Num"));
  EXPECT_EQ(env.GetKeyFlags("Missing"), 0);
}

TEST(rEnvironment, UnregisteredAndUnreadableValuesAreKeptAsTheyStand) {
  // Two values that cannot be turned into typed ones: an element type nobody registered, and an
  // INT whose text is no number. Plain shows that the keys after them are still read.
  const char* file =
      "<ENVIRONMENT>\n"
      "<KEY NAME=\"Moxel.List\" FLAG=\"1\"><LIST:Catalogue>\n<Catalogue><Name>My &amp; yours</Name></Catalogue>\n"
      "</LIST:Catalogue></KEY>\n"
      "<KEY NAME=\"Cache.Life\" FLAG=\"1\"><INT>many</INT></KEY>\n"
      "<KEY NAME=\"Plain\" FLAG=\"1\"><STRING>ok</STRING></KEY>\n"
      "</ENVIRONMENT>\n";
  rEnvironment env;
  rMemoryStream in(file);
  rString notes;
  // Read still succeeds; the unreadable number is only mentioned in the notes.
  ASSERT_TRUE(env.Read(in, &notes));
  EXPECT_NE(notes.Pos("Cache.Life"), -1) << notes.c_str();
  EXPECT_TRUE(env.IsSet("Moxel.List"));
  // Asked for as a number the key gives 0, yet its text "many" is kept and written out again
  // below.
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(&env, "Cache.Life").value, 0);
  EXPECT_EQ(rEnvironment::GetValue<rStoreString>(&env, "Plain"), "ok");

  rMemoryStream out;
  out << env;
  const std::string& text = out.GetText();
  // The element comes back as it was, line breaks included, and "&amp;" is not escaped a second
  // time. A program that does not know the type therefore does not destroy it by saving.
  EXPECT_NE(text.find("<LIST:Catalogue>\n<Catalogue><Name>My &amp; yours</Name></Catalogue>\n</LIST:Catalogue>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<INT>many</INT>"), std::string::npos) << text;
}

TEST(rEnvironment, MalformedFilesChangeNothing) {
  struct Case { const char* text; const char* error; };
  const Case cases[] = {
      {"<ENVIRONMENT>\n<KEY NAME=\"a\" FLAG=\"1\"><STRING>x</STRING>\n</ENVIRONMENT>", "line 3"},
      {"", "line 1"},
      {"<SETTINGS/>", "SETTINGS"},
  };
  for (const auto& c : cases) {
    rEnvironment env;
    rEnvironment::SetValue<rStoreString>(&env, "a", "before", 1);
    rMemoryStream in(c.text);
    in >> env;
    // The operator has no return value to test, so the failure is left on the stream.
    EXPECT_NE(in.GetError(), 0) << c.text;
    EXPECT_NE(in.GetErrorText().Pos(c.error), -1) << in.GetErrorText().c_str();
    // Key "a" appears in the first broken file with value x. It still reads "before", so nothing
    // was applied ahead of the error.
    EXPECT_EQ(rEnvironment::GetValue<rStoreString>(&env, "a"), "before");
  }
  rEnvironment env;
  zstest::TempDir dir;
  rString error;
  EXPECT_FALSE(env.Read((dir / "absent.env").c_str(), &error));
  EXPECT_FALSE(error.IsEmpty());
}

TEST(rEnvironment, ReadingKeepsKeysMissingFromTheFile) {
  rEnvironment env;
  rEnvironment::SetValue<rStoreInt>(&env, "Cache.Life", 7, 1);
  rEnvironment::SetValue<rStoreInt>(&env, "Cache.Size", 100000, 1);
  // The file names only one of the two keys: Cache.Life goes from 7 to 30, while Cache.Size is
  // absent and keeps its 100000.
  rMemoryStream in("<ENVIRONMENT><KEY NAME=\"Cache.Life\"><INT>30</INT></KEY></ENVIRONMENT>");
  in >> env;
  ASSERT_EQ(in.GetError(), 0) << in.GetErrorText().c_str();
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(&env, "Cache.Life").value, 30);
  EXPECT_EQ(env.GetKeyFlags("Cache.Life"), 1);  // FLAG left out: the key was persisted
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(&env, "Cache.Size").value, 100000);
}

TEST(rEnvironment, SetValueCallsListenersWithOldAndNewThenReplaces) {
  rEnvironment env;
  Recorder a, b;
  env.AddListener("K", &a);
  env.AddListener("K", &b);
  // Listening to a second key must not bring extra calls: the log of b has to equal that of a.
  env.AddListener("Other", &b);

  struct Peek : rEnvListener {
    rEnvironment* env = nullptr;
    rString seen;
    void OnChange(const char*, const rBagEntry*, const rBagEntry*) override {
      // Listeners run before the new value is stored.
      seen = rEnvironment::GetValue<rStoreString>(env, "K");
    }
  } peek;
  peek.env = &env;
  env.AddListener("K", &peek);

  rEnvironment::SetValue<rStoreString>(&env, "K", "one", 1);
  rEnvironment::SetValue<rStoreString>(&env, "K", "two", 0);
  rEnvironment::SetValue<rStoreInt>(&env, "Unwatched", 1, 1);
  EXPECT_EQ(a.log, (std::vector<std::string>{"K:null->one", "K:one->two"}));
  EXPECT_EQ(b.log, a.log);
  // At the second set the listener still reads "one", because "two" is stored after all listeners
  // have returned. Code that needs the new value must take it from the newEntry argument.
  EXPECT_EQ(peek.seen, "one");
  // The flag is replaced together with the value: the last set gave 0, so K would no longer be
  // written to a file.
  EXPECT_EQ(env.GetKeyFlags("K"), 0);

  // Removal names the listener and no key. Afterwards a stays at two lines, while b goes on to
  // three.
  env.RemoveListener(&a);
  rEnvironment::SetValue<rStoreString>(&env, "K", "three", 1);
  EXPECT_EQ(a.log.size(), 2u);
  EXPECT_EQ(b.log.size(), 3u);
}

TEST(rEnvironment, ListenersMayLeaveDuringACallAndAreToldOfDeath) {
  // Declared outside the block so that it outlives the environment and can be told of its death.
  Recorder survivor;
  {
    auto env = std::make_unique<rEnvironment>();
    auto victim = std::make_unique<Recorder>();
    struct Remover : rEnvListener {
      std::unique_ptr<Recorder>* victim = nullptr;
      // Destroys a listener that is registered after this one and has not been called yet. The
      // environment must notice this in the middle of its round, or it would call a deleted
      // object.
      void OnChange(const char*, const rBagEntry*, const rBagEntry*) override { victim->reset(); }
    } remover;
    remover.victim = &victim;
    env->AddListener("K", &remover);
    env->AddListener("K", victim.get());
    env->AddListener("K", &survivor);
    rEnvironment::SetValue<rStoreString>(env.get(), "K", "v", 1);  // the victim is destroyed before its turn
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(survivor.log.size(), 1u);
    // remover was declared after env, so it is destroyed first; it is taken off the list while
    // both still exist.
    env->RemoveListener(&remover);
  }
  EXPECT_EQ(survivor.deaths, 1);
  // The link back is cleared as well, so the listener does not keep a pointer to a destroyed
  // environment.
  EXPECT_EQ(survivor.GetEnvironment(), nullptr);
}

TEST(rEnvironment, GetStoreMapCreatesOnceWithoutCallbacks) {
  rEnvironment env;
  Recorder r;
  env.AddListener("Moxel.LocalMap", &r);
  StringMap* first = rEnvironment::GetStoreMap(&env, "Moxel.LocalMap");
  ASSERT_NE(first, nullptr);
  // The second call returns the same pointer, which refers to the map inside the environment and
  // not to a copy.
  EXPECT_EQ(rEnvironment::GetStoreMap(&env, "Moxel.LocalMap"), first);
  EXPECT_TRUE(env.IsSet("Moxel.LocalMap"));
  EXPECT_EQ(env.GetKeyFlags("Moxel.LocalMap"), 0);  // created maps are not stored
  // Creating the map is not reported as a change, although a listener is registered for that very
  // key.
  EXPECT_TRUE(r.log.empty());
  EXPECT_NE(rEnvironment::GetStoreList(&env, "Moxel.RootList"), nullptr);
  // A key of another type gives no map.
  rEnvironment::SetValue<rStoreInt>(&env, "Number", 1, 1);
  // The number is neither replaced nor converted; callers have to expect null when a key already
  // holds another type.
  EXPECT_EQ(rEnvironment::GetStoreMap(&env, "Number"), nullptr);
}

TEST(rEnvironment, StoreMapChangesUnderTheLock) {
  rEnvironment env;
  bool ran = false;
  // The map is created if it is absent, and the function runs while the environment's mutex is
  // held. A false result means that the function was not run.
  ASSERT_TRUE(rEnvironment::WithStoreMap(&env, "Moxel.LocalMap", [&](StringMap& map) {
    map.Insert("id", "moxel:x");
    // Another thread cannot get at the environment meanwhile.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return env.GetMutex().TryLock(); }).get());
    ran = true;
  }));
  EXPECT_TRUE(ran);
  // GetValue returns a copy, so later changes to the stored map do not show in it.
  StringMap copy = rEnvironment::GetValue<StringMap>(&env, "Moxel.LocalMap");
  EXPECT_EQ(copy["id"], "moxel:x");
  rEnvironment::SetValue<rStoreInt>(&env, "Number", 1, 1);
  EXPECT_FALSE(rEnvironment::WithStoreMap(&env, "Number", [](StringMap&) { ADD_FAILURE(); }));
}

namespace {
// A value whose element cannot be made: writing the environment fails midway.
struct Exploding : rStorable {
  rXMLTree::Element* Serialize() const override { throw rException("disk on fire"); }
};
}  // namespace

TEST(rEnvironment, AFailedWriteLeavesTheOldFileWhole) {
  zstest::TempDir dir;
  const std::string path = dir / "environment.env";
  zstest::WriteFile(path, "old content\n");

  rString error;
  EXPECT_FALSE(rReplaceFile(
      path.c_str(),
      [](rStream& s) {
        s << "half of the new ";
        // Sends the first half on before the failure. A writer working directly on the target
        // would already have damaged the old content here.
        s.Flush();
        s.SetError(rStream::WriteError, "injected failure");
        s << "never written";
      },
      &error));
  EXPECT_EQ(error, "injected failure");
  EXPECT_EQ(zstest::ReadFile(path), "old content\n");
  // The partly written text must not stay behind under a temporary name either.
  EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string>{"environment.env"});

  rEnvironment env;
  rEnvironment::SetValue<rStoreString>(&env, "A", "a", 1);
  env.SetEntry("Z", new rBag::TEntry<Exploding>(new Exploding), 1);
  // The exception thrown while the value is serialized does not reach the caller; it becomes a
  // false result with its message in error.
  EXPECT_FALSE(env.Write(path.c_str(), &error));
  EXPECT_EQ(error, "disk on fire");
  EXPECT_EQ(zstest::ReadFile(path), "old content\n");
  EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string>{"environment.env"});

  // A folder that does not exist: nothing is written anywhere.
  EXPECT_FALSE(env.Write((dir / "missing/environment.env").c_str(), &error));
  EXPECT_FALSE(error.IsEmpty());

  // And a good write replaces the file.
  env.SetEntry("Z", new rBag::TEntry<rStoreString>(new rStoreString("z")), 1);
  ASSERT_TRUE(env.Write(path.c_str(), &error)) << error.c_str();
  EXPECT_NE(zstest::ReadFile(path).find("<STRING>z</STRING>"), std::string::npos);
  EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string>{"environment.env"});
}
