#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/rstrtrie.h"
#include "foundation/rthread.h"
#include "foundation/ruri.h"
#include "foundation/rtexthook.h"
#include "local/rxlt.h"
#include "local/rxltdetail.h"
#include "local/rxltlanguage.h"
#include "local/rxlttext.h"
#include "testsupport.h"

namespace {

// Runs fn on a thread of its own (and so with a fresh ring buffer) and waits
// for it at most a few seconds; a hung call fails the test instead of
// hanging it.
template <class Fn>
bool RunOnThread(Fn fn) {
  auto task = std::make_shared<std::packaged_task<void()>>(std::move(fn));
  auto done = task->get_future();
  std::thread t([task] { (*task)(); });
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    t.detach();
    return false;
  }
  t.join();
  done.get();  // rethrows a failure of fn
  return true;
}

TEST(rxlt, FormatsPlaceholders) {
  struct Case { const char* key; const char* a1; const char* a2; const char* a3; const char* expected; };
  const Case cases[] = {
      {"Expression is of type %1; must be of type %2", "int", "double", nullptr,
       "Expression is of type int; must be of type double"},
      {"Port%1", "1", nullptr, nullptr, "Port1"},
      {"%2 before %1", "a", "b", nullptr, "b before a"},
      {"plain text", nullptr, nullptr, nullptr, "plain text"},
      {"%%", nullptr, nullptr, nullptr, "%"},
      {"50%% done", nullptr, nullptr, nullptr, "50% done"},
      {"100%", nullptr, nullptr, nullptr, "100"},
      {"%a%b", nullptr, nullptr, nullptr, "ab"},
      {"[%0]", "x", nullptr, nullptr, "[]"},
      {"[%1]", nullptr, nullptr, nullptr, "[]"},  // a null argument inserts nothing
      {"[%1|%2]", "x", nullptr, nullptr, "[x|]"},
      {"[%1|%33|%999999999999]", "x", "y", "z", "[x||]"},
      {"%1%2", "x", "y", nullptr, "xy"},        // a "%" ends the digits of the one before
      {"%1%", "x", nullptr, nullptr, "x"},
      {"%1%%", "x", nullptr, nullptr, "x%"},
      {"%01", "x", nullptr, nullptr, "x"},
      {"%1x%1", "a", "b", nullptr, "axa"},      // two placeholders: two arguments read
  };
  for (const auto& c : cases)
    EXPECT_STREQ(rxlt(c.key, c.a1, c.a2, c.a3), c.expected) << c.key;
}

// A "%" before a non-digit takes no argument: the argument of the first real
// placeholder must not be swallowed by "%s" or "%a".
TEST(rxlt, OnlyPercentDigitTakesAnArgument) {
  EXPECT_STREQ(rxlt("%s of %1 at 100%a", "alpha"), "s of alpha at 100a");
  EXPECT_STREQ(rxlt("%% %1", "x"), "% x");
  // Only one argument is passed, so "%2" has none to insert.
  EXPECT_STREQ(rxlt("%s: [%2]", "x"), "s: []");
  // A placeholder the caller passed nothing for inserts nothing.
  EXPECT_STREQ(rxlt("Speed %1"), "Speed ");
}

TEST(rxlt, FillsAllThirtyTwoPlaceholders) {
  std::string key, expected;
  for (int i = 1; i <= 32; ++i) {
    key += "%" + std::to_string(i) + ",";
    expected += "a" + std::to_string(i) + ",";
  }
  EXPECT_EQ(rxlt(key.c_str(), "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12",
                 "a13", "a14", "a15", "a16", "a17", "a18", "a19", "a20", "a21", "a22", "a23", "a24",
                 "a25", "a26", "a27", "a28", "a29", "a30", "a31", "a32"),
            expected);
}

TEST(rxlt, MoreThanThirtyTwoPlaceholdersAssertsAndLeavesTheModuleUsable) {
  std::string key;
  for (int i = 1; i <= 33; ++i) key += "%1";
  EXPECT_THROW(rxlt(key.c_str(), "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a",
                    "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a",
                    "a", "a", "a"),
               rAssertFailure);
  // Another thread must get through: nothing stayed locked.
  std::string other;
  ASSERT_TRUE(RunOnThread([&other] { other = rxlt("after %1", "assert"); }));
  EXPECT_EQ(other, "after assert");
}

TEST(rxlt, EmptyOrNullKeyGivesEmptyText) {
  EXPECT_STREQ(rxlt(nullptr), "");
  EXPECT_STREQ(rxlt(""), "");
}

TEST(rxlt, ConsecutiveResultsStayIntact) {
  const char* a = rxlt("first %1", "one");
  const char* b = rxlt("second %1", "two");
  EXPECT_STREQ(a, "first one");
  EXPECT_STREQ(b, "second two");
  EXPECT_NE(a, b);
}

TEST(rxlt, ResultCrossingTheEndOfTheRingIsReturnedWholeFromItsStart) {
  ASSERT_TRUE(RunOnThread([] {
    // A fresh thread starts writing at the start of its buffer.
    const std::string chunk(999, 'x');
    const std::string expected = ">" + chunk;  // 1000 characters + zero
    const char* first = rxlt(">%1", chunk.c_str());
    const char* previous = first;
    const std::size_t fit = rxltRingSize / 1001;  // results that fit before the end
    for (std::size_t i = 1; i < fit; ++i) previous = rxlt(">%1", chunk.c_str());
    EXPECT_EQ(previous, first + (fit - 1) * 1001);

    // The next one would cross the end: it starts at the buffer's start,
    // whole, and the result before it is untouched.
    const std::string tail = "tail:" + chunk;
    const char* crossing = rxlt("tail:%1", chunk.c_str());
    EXPECT_EQ(crossing, first);
    EXPECT_EQ(std::string(crossing), tail);
    EXPECT_EQ(std::string(previous), expected);

    // A result that reaches the end character by character moves as well.
    std::string longKey(rxltRingSize - 2 * 1001, 'k');
    const char* a = rxlt(longKey.c_str());  // written behind the crossing result
    EXPECT_EQ(std::string(a), longKey);
    const char* b = rxlt(longKey.c_str());  // cannot fit behind a: moved to the start
    EXPECT_EQ(std::string(b), longKey);
    EXPECT_EQ(b, first);
  }));
}

TEST(rxlt, ResultLongerThanTheRingIsCutNotOverrun) {
  ASSERT_TRUE(RunOnThread([] {
    const std::string huge(rxltRingSize + 100, 'h');
    const char* r = rxlt("%1", huge.c_str());
    EXPECT_EQ(std::string(r), huge.substr(0, rxltRingSize - 1));
    EXPECT_STREQ(rxlt("next"), "next");
  }));
}

// One thread's results are never overwritten by another thread's.
TEST(rxlt, ResultsOfTwoThreadsStayIntact) {
  rEvent firstTaken(true, false), floodDone(true, false);
  std::string seen;
  std::thread a([&] {
    const char* mine = rxlt("thread A %1", "alpha");
    firstTaken.Set();
    if (floodDone.Wait(5000)) seen = mine;
  });
  std::thread b([&] {
    if (!firstTaken.Wait(5000)) return;
    // More than a whole ring buffer of results.
    const std::string chunk(1000, 'b');
    for (std::size_t i = 0; i < 2 * rxltRingSize / 1000; ++i) rxlt("thread B %1", chunk.c_str());
    floodDone.Set();
  });
  a.join();
  b.join();
  EXPECT_EQ(seen, "thread A alpha");
}

// ---- with a language archive ------------------------------------------------

void SetEnv(const char* key, const std::string& value) {
  rEnvironment::SetValue(rEnvironment::GetGlobal(), key, rStoreString(value.c_str()), rEnvironment::RunTime);
}

// Writes a language archive <dir>/<language>.nwd whose entry <module>.dat
// holds the given key/translation pairs.
void WriteArchive(const zstest::TempDir& dir, const std::string& language, const std::string& module,
                  const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text = "# test table\n";
  for (const auto& [k, v] : pairs)
    text += std::string(rStrTrie::Escape(k.c_str()).c_str()) + "\t" + rStrTrie::Escape(v.c_str()).c_str() + "\n";
  rUri uri(("file://" + (dir / (language + ".nwd"))).c_str());
  uri.SetFragment((module + ".dat").c_str());
  std::unique_ptr<rStream> s(uri.Open(14));
  ASSERT_TRUE(s && s->Assert()) << uri.GetString().c_str();
  s->WriteText(text.c_str());
  s->Close();
  ASSERT_EQ(s->GetError(), 0) << s->GetErrorText().c_str();
}

// Points the settings at a fresh folder and forgets any table; afterwards
// the settings go back to a folder without archives. The test program has a
// module of its own, named "Kinetra" here as the library names its own.
class rxltTable : public ::testing::Test {
protected:
  void SetUp() override {
    Use("de");
    rxltSetModule("Kinetra");
    rxltUnload();
  }
  void TearDown() override {
    SetEnv("L10n.Base", "file://" + empty.Path().string());
    SetEnv("L10n.Language", "en");
    rxltUnload();
  }
  void Use(const std::string& language) {
    SetEnv("L10n.Base", "file://" + dir.Path().string());
    SetEnv("L10n.Language", language);
  }
  void WriteGerman() {
    WriteArchive(dir, "de", "Kinetra",
                 {{"Streaming error", "Fehler beim Lesen"},
                  {"Expression is of type %1; must be of type %2", "Typ %2 erwartet, nicht %1 (%1)"},
                  {"Value outside limits (%1 - %2)", "Wert ausserhalb (%1 - %2) zu 100%%"},
                  {"Tab\there", "Tab\tda\nneue Zeile"},
                  {"Dll loading error", "Fehler beim Laden der Bibliothek"}});
  }
  zstest::TempDir dir, empty;
};

TEST_F(rxltTable, TranslatesThroughTheModulesEntry) {
  WriteGerman();
  struct Case { const char* key; const char* a1; const char* a2; const char* expected; };
  const Case cases[] = {
      {"Streaming error", nullptr, nullptr, "Fehler beim Lesen"},
      // reordered and repeated placeholders in the translation
      {"Expression is of type %1; must be of type %2", "int", "double", "Typ double erwartet, nicht int (int)"},
      {"Value outside limits (%1 - %2)", "0", "1", "Wert ausserhalb (0 - 1) zu 100%"},
      {"Tab\there", nullptr, nullptr, "Tab\tda\nneue Zeile"},
      // a text missing from the table comes back unchanged, formatted
      {"Not in the table %1", "x", nullptr, "Not in the table x"},
      {"Streaming error ", nullptr, nullptr, "Streaming error "},
  };
  for (const auto& c : cases) EXPECT_STREQ(rxlt(c.key, c.a1, c.a2), c.expected) << c.key;
}

// rxltText looks up without formatting: the translation or the key as it
// stands, every "%" kept.
TEST_F(rxltTable, TextIsLookedUpAndNeverFormatted) {
  WriteGerman();
  struct Case { const char* key; const char* expected; };
  const Case cases[] = {
      {"Streaming error", "Fehler beim Lesen"},
      {"Value outside limits (%1 - %2)", "Wert ausserhalb (%1 - %2) zu 100%%"},
      {"Opacity (100%)", "Opacity (100%)"},
      {"%", "%"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(rxltText(c.key), c.expected) << c.key;
  EXPECT_STREQ(rxltText(nullptr), "");
}

// A translation may name more placeholders than the caller passed: the
// missing ones insert nothing.
TEST_F(rxltTable, TranslationWithMorePlaceholdersThanArgumentsInsertsNothing) {
  WriteGerman();
  EXPECT_STREQ(rxlt("Expression is of type %1; must be of type %2", "int"), "Typ  erwartet, nicht int (int)");
  EXPECT_EQ(rLocalText("Value outside limits (%1 - %2)", "0"), "Wert ausserhalb (0 - ) zu 100%");
}

// The foundation's own texts reach the table through the hook the library
// installs when it is loaded.
TEST_F(rxltTable, FoundationTextsAreTranslatedToo) {
  WriteGerman();
  EXPECT_EQ(rLocalText("Dll loading error"), "Fehler beim Laden der Bibliothek");
}

TEST_F(rxltTable, LoadedTableIsKeptWhenTheSettingsChange) {
  WriteGerman();
  EXPECT_STREQ(rxlt("Streaming error"), "Fehler beim Lesen");
  Use("fr");
  WriteArchive(dir, "fr", "Kinetra", {{"Streaming error", "Erreur de flux"}});
  EXPECT_STREQ(rxlt("Streaming error"), "Fehler beim Lesen");
}

TEST_F(rxltTable, MissingArchiveIsOpenedOnlyOnce) {
  Use("xx");
  EXPECT_STREQ(rxlt("Streaming error"), "Streaming error");
  // The archive appears later, at the address that failed: not tried again.
  WriteArchive(dir, "xx", "Kinetra", {{"Streaming error", "xx error"}});
  EXPECT_STREQ(rxlt("Streaming error"), "Streaming error");
  // A new address is tried at the next call.
  WriteGerman();
  Use("de");
  EXPECT_STREQ(rxlt("Streaming error"), "Fehler beim Lesen");
}

// Only a missing setting takes its default: with an empty language the
// default language's table is not read.
TEST_F(rxltTable, AnEmptyLanguageIsTakenAsItIs) {
  WriteArchive(dir, "en", "Kinetra", {{"Streaming error", "english error"}});
  Use("");
  EXPECT_STREQ(rxlt("Streaming error"), "Streaming error");
}

TEST_F(rxltTable, MissingEntryOfTheModuleLeavesTextsUntranslated) {
  WriteArchive(dir, "de", "OtherModule", {{"Streaming error", "anders"}});
  EXPECT_STREQ(rxlt("Streaming error"), "Streaming error");
}

TEST_F(rxltTable, EmptyKeyDoesNotLoadTheTable) {
  WriteArchive(dir, "fr", "Kinetra", {{"Streaming error", "Erreur de flux"}});
  Use("fr");
  EXPECT_STREQ(rxlt(""), "");
  // Had the empty key loaded the French table, this would stay French.
  WriteGerman();
  Use("de");
  EXPECT_STREQ(rxlt("Streaming error"), "Fehler beim Lesen");
}

// Setting the module again replaces its name (the old copy is freed, which
// the leak checker of the sanitizer build watches).
TEST_F(rxltTable, ModuleNameSelectsTheEntry) {
  WriteArchive(dir, "de", "rPelixon", {{"Streaming error", "Programmtext"}});
  rxltSetModule("rPelixon");
  const std::string got = rxlt("Streaming error");
  rxltSetModule("Kinetra");
  EXPECT_EQ(got, "Programmtext");
}

// The library (which names its module when it is loaded) and a program
// that names another each translate from their own entry, whichever named
// its module last.
TEST_F(rxltTable, EachBinaryTranslatesFromItsOwnModulesTable) {
  WriteArchive(dir, "de", "Kinetra", {{"Streaming error", "Bibliothekstext"}, {"Dll loading error", "Ladefehler"}});
  // The same archive holds the program's entry (WriteArchive adds to it).
  WriteArchive(dir, "de", "rPelixon", {{"Streaming error", "Programmtext"}});
  rxltSetModule("rPelixon");
  EXPECT_STREQ(rxlt("Streaming error"), "Programmtext");
  EXPECT_STREQ(rxlt("Dll loading error"), "Dll loading error");  // not in the program's table
  // The foundation's texts go through the library's hook, to its table.
  EXPECT_EQ(rLocalText("Streaming error"), "Bibliothekstext");
  EXPECT_EQ(rLocalText("Dll loading error"), "Ladefehler");
  EXPECT_EQ(rxltLanguage(), "de");
}

// Environment listeners run under the environment's lock and translate
// their texts, while a thread that loads the table reads its settings from
// the environment. Here one thread holds the environment's lock (as a
// listener does) and translates while another is loading: the loader waits
// for the environment without holding the module's lock, so the translation
// goes through untranslated instead of both threads waiting for good.
TEST_F(rxltTable, ATranslationUnderTheEnvironmentsLockGoesOnWhileAnotherThreadLoads) {
  WriteGerman();
  rEnvironment* env = rEnvironment::GetGlobal();
  bool metTheLoad = false;
  // The loader cannot be seen waiting for the environment; each round
  // gives it longer to get there before this thread translates.
  for (int round = 0; round < 400 && !metTheLoad; ++round) {
    rxltUnload();
    auto started = std::make_shared<std::atomic<bool>>(false);
    std::string mine;
    std::thread loader;
    const bool done = RunOnThread([&] {
      env->Lock();
      loader = std::thread([started] {
        *started = true;
        rxlt("Streaming error");
      });
      while (!*started) std::this_thread::yield();
      for (int i = 0; i < round * 20; ++i) std::this_thread::yield();
      mine = rxlt("Streaming error");
      env->Unlock();
    });
    if (!done) {
      // The two threads hold each other's locks for good, and every later
      // test would wait for them: report and leave.
      ADD_FAILURE() << "a translation under the environment's lock waited for a loading thread for good";
      std::fflush(stdout);
      std::_Exit(1);
    }
    loader.join();
    metTheLoad = mine == "Streaming error";
  }
  EXPECT_TRUE(metTheLoad) << "no round translated while the other thread was loading";
  EXPECT_STREQ(rxlt("Streaming error"), "Fehler beim Lesen");
}

TEST_F(rxltTable, ThreadsShareTheTable) {
  WriteGerman();
  std::string a, b;
  std::thread ta([&a] { a = rxlt("Streaming error"); });
  std::thread tb([&b] { b = rxlt("Streaming error"); });
  ta.join();
  tb.join();
  // While one thread loads, the other may go on untranslated; afterwards
  // both see the table.
  EXPECT_TRUE(a == "Fehler beim Lesen" || b == "Fehler beim Lesen") << a << " / " << b;
  EXPECT_STREQ(rxlt("Streaming error"), "Fehler beim Lesen");
}

}  // namespace
