// Wizard files without a window: reading and writing them back, which files
// the wizard reader takes, the copy of the web files (hostile paths refused,
// missing files skipped) into a folder private to the run that follows no
// link, and the names a page may load its pictures by.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "messagecollector.h"
#include "scene/rmessage.h"
#include "simulation/resource/rlayoutreader.h"
#include "testsupport.h"
#include "wizard/rwizard.h"

namespace fs = std::filesystem;

namespace {

using WizEnvKey = zstest::ScopedEnvKey;

// The returned pointer owns the stream, so a caller that needs a raw one has to release it and
// delete it itself.
std::unique_ptr<rStream> WizOpen(const std::string& path) {
  return std::unique_ptr<rStream>(rUri::FromLocalPath(path.c_str()).Open(0));
}

// The stream is gone when this returns, so the wizard handed back must not depend on it. When
// LoadWizard throws, as it does for a broken file, the stream is freed on the way out and the
// rMessage reaches the test.
std::unique_ptr<rWizard> WizRead(const std::string& path) {
  std::unique_ptr<rStream> s = WizOpen(path);
  return LoadWizard(s.get(), nullptr);
}

// The counts in the first test depend on this text. Actions holds four elements and a piece of
// text, from which three actions are expected, and there are three WizardPage elements, of which
// two count. The first page gives a width but no height, and the second gives its height before
// its width, so that defaults and the order of writing can be told apart.
const char* const kTwoPageWizard =
    "<Wizard>\n"
    "<Name>Conveyor wizard</Name>\n"
    "<WizardFrontPage>front.html</WizardFrontPage>\n"
    "<Template>parts/conveyor.rsc</Template>\n"
    "<WebDirectory><STRING>front.html</STRING><STRING>img\\belt.png</STRING></WebDirectory>\n"
    "<WizardPage>\n"
    "  <Name>Size</Name><Description>Belt size</Description><PageUri>front.html</PageUri>\n"
    "  <PageWidth>500</PageWidth>\n"
    "  <Actions>\n"
    "    <FunctionalityPropertyAction><DisplayName>Length</DisplayName><PropertyName>L</PropertyName>"
    "</FunctionalityPropertyAction>\n"
    "    <SomethingElse><PropertyName>X</PropertyName></SomethingElse>\n"
    "    <FeaturePropertyAction><PropertyName>Radius</PropertyName><FeatureName>Roll</FeatureName>"
    "</FeaturePropertyAction>\n"
    "    text between actions\n"
    "    <ComponentNameAction><ComponentName>Belt</ComponentName></ComponentNameAction>\n"
    "  </Actions>\n"
    "  <WizardPage><Name>nested</Name></WizardPage>\n"
    "</WizardPage>\n"
    "<WizardPage><PageHeight>300</PageHeight><PageWidth>-5</PageWidth></WizardPage>\n"
    "</Wizard>\n";

}  // namespace

TEST(WizardFile, ReadsPagesActionsAndDefaultsAndWritesThemBack) {
  zstest::TempDir dir;
  zstest::WriteFile(dir / "w.xml", kTwoPageWizard);
  // Made before the wizard is read, because the check further down is that reading the width of -5
  // raised no message.
  zstest::MessageCollector messages{{.current = true}};
  std::unique_ptr<rWizard> wizard = WizRead(dir / "w.xml");
  ASSERT_TRUE(wizard);
  EXPECT_EQ(std::string(wizard->name.c_str()), "Conveyor wizard");
  EXPECT_EQ(std::string(wizard->templateUri.c_str()), "parts/conveyor.rsc");
  ASSERT_EQ(wizard->webFiles.Count(), 2);
  // The backslash is kept as the file has it. Separators are dealt with when the files are copied,
  // not when the list is read.
  EXPECT_EQ(std::string(wizard->webFiles[1].c_str()), "img\\belt.png");
  EXPECT_EQ(wizard->location.GetLocalPath(), rString((dir / "w.xml").c_str()));

  // A page nested in a page is not a page of the wizard.
  ASSERT_EQ(wizard->GetPageCount(), 2);
  rWizardPage* first = wizard->GetPage(0);
  EXPECT_EQ(first->pageWidth.value, 500);
  EXPECT_EQ(first->pageHeight.value, rWizardPage::DefaultHeight);
  EXPECT_EQ(std::string(first->description.c_str()), "Belt size");
  // The unknown action and the text are skipped, the following ones read.
  ASSERT_EQ(first->GetActionCount(), 3);
  // Each cast gives null if the action at that place is of another type, so the assertion after
  // them checks both the kinds of action and their order.
  auto* length = dynamic_cast<rFunctionalityPropertyAction*>(first->GetAction(0));
  auto* radius = dynamic_cast<rFeaturePropertyAction*>(first->GetAction(1));
  auto* naming = dynamic_cast<rComponentNameAction*>(first->GetAction(2));
  ASSERT_TRUE(length && radius && naming);
  EXPECT_EQ(std::string(length->GetDisplayName().c_str()), "Length");
  EXPECT_EQ(std::string(radius->featureName.c_str()), "Roll");
  // An action without a DisplayName reports an empty one. The property's name is not put in its
  // place here.
  EXPECT_TRUE(radius->GetDisplayName().IsEmpty());
  EXPECT_EQ(std::string(naming->componentName.c_str()), "Belt");
  // Without a template no action reaches a variable.
  EXPECT_TRUE(length->Variables().empty());
  EXPECT_EQ(naming->GetTarget(), nullptr);

  // A negative width is taken as written.
  rWizardPage* second = wizard->GetPage(1);
  EXPECT_EQ(second->pageWidth.value, -5);
  EXPECT_EQ(second->pageHeight.value, 300);
  EXPECT_FALSE(messages.Has("PageWidth")) << messages.All();

  // Written out and read again, the wizard is the same; defaults and empty
  // texts are left out.
  std::unique_ptr<rXMLTree::Element> written(wizard->Serialize());
  const std::string text = written->ToString().c_str();
  // A search backwards from position 0 can match only at the start, so this asks whether the text
  // begins with these lines.
  EXPECT_EQ(text.rfind("<Wizard>\n<Name>Conveyor wizard</Name>\n", 0), 0u) << text;
  // The first page was read with the default height, so only its width of 500 may be written. The
  // number here has to follow rWizardPage::DefaultHeight, or the check passes without testing
  // anything.
  EXPECT_EQ(text.find("<PageHeight>400</PageHeight>"), std::string::npos) << text;
  EXPECT_EQ(text.find("<PageWidth>320</PageWidth>"), std::string::npos) << text;
  // Width is written before height although the file had them the other way round, and a page
  // without actions still gets its Actions element.
  EXPECT_NE(text.find("<WizardPage>\n<PageWidth>-5</PageWidth>\n<PageHeight>300</PageHeight>\n<Actions>\n</Actions>\n"
                      "</WizardPage>"),
            std::string::npos)
      << text;
  zstest::WriteFile(dir / "again.xml", text);
  std::unique_ptr<rWizard> again = WizRead(dir / "again.xml");
  ASSERT_TRUE(again);
  std::unique_ptr<rXMLTree::Element> rewritten(again->Serialize());
  // The second text is compared with the first, not with the file that was read: the original also
  // held an unknown action, loose text and a nested page, which are not written back.
  EXPECT_EQ(std::string(rewritten->ToString().c_str()), text);
}

// An action's element holds its children in order, only those not empty,
// each followed by a line break and nothing before the first.
TEST(WizardFile, AnActionsElementHoldsItsChildrenEachFollowedByALineBreak) {
  const rXMLTree::Element empty("FunctionalityPropertyAction");
  rFunctionalityPropertyAction property(empty, nullptr);
  property.displayName = rStoreString("A");
  property.propertyName = rStoreString("B");
  // The element is a temporary that dies at the end of this statement, so the action must take
  // what it needs from it while it is constructed.
  rFeaturePropertyAction feature(rXMLTree::Element("FeaturePropertyAction"), nullptr);
  feature.propertyName = rStoreString("Length");
  feature.featureName = rStoreString("Body");
  rComponentNameAction naming(rXMLTree::Element("ComponentNameAction"), nullptr);
  const struct {
    // A reference lets one table hold both kinds of action without cutting them down to their
    // base. The actions have to outlive the table.
    const rWizardAction& action;
    const char* written;
  } cases[] = {
      {property,
       "<FunctionalityPropertyAction><DisplayName>A</DisplayName>\n<PropertyName>B</PropertyName>\n"
       "</FunctionalityPropertyAction>"},
      {feature,
       "<FeaturePropertyAction><PropertyName>Length</PropertyName>\n<FeatureName>Body</FeatureName>\n"
       "</FeaturePropertyAction>"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<rXMLTree::Element> e(c.action.Serialize());
    EXPECT_EQ(std::string(e->ToString().c_str()), c.written);
  }
  // This action was given no texts, so its element must have no children at all, not even a line
  // break.
  std::unique_ptr<rXMLTree::Element> bare(naming.Serialize());
  EXPECT_EQ(bare->ChildCount(), 0);
}

// Page sizes are taken as written, 0 and 5000 included; only a page whose
// pixels (each side at least one) pass the memory budget keeps the default
// size, with a warning.
TEST(WizardFile, PageSizesAreTakenAsWrittenWithinTheMemoryBudget) {
  // Width times height decides, with a side below one counted as one. 5000 x 5000 is 25,000,000
  // pixels and 1 x 33554432 is 33,554,432, and both are kept, while 8000 x 8000 is 64,000,000 and
  // is refused. The last case counts as 2147483647 x 1; were its 0 multiplied as it stands, the
  // product would be 0 and the page would pass. Likewise -20 x 7 counts as 1 x 7.
  const struct {
    const char* width;
    const char* height;
    int readWidth, readHeight;
  } cases[] = {
      {"0", "0", 0, 0},
      {"5000", "5000", 5000, 5000},
      {"1", "33554432", 1, 33554432},
      {"-20", "7", -20, 7},
      {"8000", "8000", rWizardPage::DefaultWidth, rWizardPage::DefaultHeight},
      {"2147483647", "0", rWizardPage::DefaultWidth, rWizardPage::DefaultHeight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    zstest::TempDir dir;
    zstest::WriteFile(dir / "w.xml", std::string("<Wizard><Name>n</Name><WizardFrontPage/><Template>t.rsc</Template>"
                                                 "<WizardPage><PageWidth>") +
                                         c.width + "</PageWidth><PageHeight>" + c.height +
                                         "</PageHeight></WizardPage></Wizard>");
    zstest::MessageCollector messages{{.current = true}};
    std::unique_ptr<rWizard> wizard = WizRead(dir / "w.xml");
    ASSERT_TRUE(wizard && wizard->GetPage(0));
    EXPECT_EQ(wizard->GetPage(0)->pageWidth.value, c.readWidth);
    EXPECT_EQ(wizard->GetPage(0)->pageHeight.value, c.readHeight);
    // Whether a warning is expected is worked out from the expected size. A new case that asks for
    // exactly the default size would therefore be taken for a refused one and fail on the missing
    // warning.
    const bool refused = c.readWidth == rWizardPage::DefaultWidth && c.readHeight == rWizardPage::DefaultHeight;
    EXPECT_EQ(messages.Has("memory"), refused) << messages.All();
  }
}

// Each case leaves out one required element or the closing tag, and reading must throw an rMessage
// whose text names the file. The wording of the reason is not checked, and any other kind of
// exception fails the test.
TEST(WizardFile, MissingRequiredElementOrBrokenXmlIsReportedWithTheFile) {
  zstest::TempDir dir;
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"no name", "<Wizard><WizardFrontPage>f</WizardFrontPage><Template>t</Template></Wizard>"},
      {"no front page", "<Wizard><Name>n</Name><Template>t</Template></Wizard>"},
      {"no template", "<Wizard><Name>n</Name><WizardFrontPage>f</WizardFrontPage></Wizard>"},
      {"not closed", "<Wizard><Name>n</Name>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zstest::WriteFile(dir / "bad.xml", c.text);
    try {
      WizRead(dir / "bad.xml");
      // Reached only when nothing was thrown. It records the failure without leaving the test, so
      // the remaining cases still run.
      ADD_FAILURE() << "read";
    } catch (const rMessage& m) {
      EXPECT_NE(std::string(m.GetError().c_str()).find("bad.xml"), std::string::npos) << m.GetError().c_str();
    }
  }
}

// The reader is chosen by the first bytes of the file. Its sample of 8 bytes is exactly the length
// of "<Wizard>", so whatever stands before the tag shifts it out of place, and an attribute puts a
// blank where the eighth byte should be ">".
TEST(WizardFile, TheReaderTakesOnlyAFileThatBeginsWithTheBareRootTag) {
  rWizardReader* reader = rWizardReader::Instance();
  EXPECT_EQ(std::string(reader->GetName().c_str()), "rwizardreader");
  EXPECT_EQ(std::string(reader->GetVersion().c_str()), "2.3");
  EXPECT_EQ(reader->GetSampleSize(), 8);
  EXPECT_EQ(std::string(reader->GetFilter()), "");
  // There is one reader object, which is why the cases below can compare pointers to see who took
  // the file.
  EXPECT_EQ(rWizardReader::Instance(), reader);

  zstest::TempDir dir;
  const struct {
    const char* name;
    std::string head;
    bool taken;
  } cases[] = {
      {"bare tag, any file name", "<Wizard>", true},
      {"blank first", " <Wizard>", false},
      {"line break first", "\n<Wizard>", false},
      {"byte-order mark", "\xEF\xBB\xBF<Wizard>", false},
      {"declaration", "<?xml version=\"1.0\"?><Wizard>", false},
      {"attribute", "<Wizard version=\"2\">", false},
      {"other case", "<wizard>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name has a layout's ending in every case, so a wizard that is recognised here was
    // recognised by its content.
    const std::string path = dir / "layout.nwm";
    zstest::WriteFile(path, c.head + "<Name>n</Name><WizardFrontPage/><Template>t</Template></Wizard>\n");
    // FindReader is given a raw pointer and does not take the stream over, so the test deletes it
    // after the call.
    rStream* s = WizOpen(path).release();
    rLayoutReader* found = rLayoutReader::FindReader(s);
    delete s;
    // For the files not taken it makes no difference whether FindReader gives another reader or
    // none, only that it is not this one.
    EXPECT_EQ(found == reader, c.taken);
  }
}

// WizardWebPathRefusal returns the reason for refusing a path, and an empty text means the path is
// allowed. No files are made for these cases, so the answer has to come from the path's text.
// Slash and backslash both separate folders.
TEST(WizardFile, WebPathsThatLeaveTheirFolderAreRefused) {
  // The path "pages\..\x" would come out as x, still inside the folder, and is refused all the
  // same. This is stricter than WizardResourcePath, which works out ".." and refuses only what
  // ends up outside. A drive letter is refused even with no separator after it, as in "c:x.html".
  const struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"page.html", true},
      {"pages/a.html", true},
      {"img\\b.png", true},
      {"sub/dir\\c.css", true},
      {"../secret.txt", false},
      {"pages/../../secret.txt", false},
      {"pages\\..\\x", false},
      {"/etc/passwd", false},
      {"\\share\\x", false},
      {"C:\\x.html", false},
      {"c:x.html", false},
      {"file:///etc/passwd", false},
      {"http://host/x.html", false},
      {"pages//a.html", true},  // an empty or "." folder part stays where it is
      {"./a.html", true},
      {".\\pages\\.\\a.html", true},
      {"./../a.html", false},
      {"pages/", false},  // no file
      {"pages/.", false},
      {"a.html#frag", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WizardWebPathRefusal(c.path).IsEmpty(), c.allowed) << c.path;
}

TEST(WizardFile, WebFilesAreCopiedIntoTheirFoldersAndHostileOnesSkipped) {
  zstest::TempDir dir;
  fs::create_directories(dir.Path() / "wiz" / "pages");
  fs::create_directories(dir.Path() / "wiz" / "img");
  fs::create_directories(dir.Path() / "temp");
  zstest::WriteFile(dir / "secret.txt", "secret");
  zstest::WriteFile(dir / "wiz/pages/a.html", "<p>A</p>");
  zstest::WriteFile(dir / "wiz/img/b.png", "PNG");
  zstest::WriteFile(dir / "wiz/img/c.css", "p {}");
  zstest::WriteFile(dir / "wiz/img/d.txt", "D");
  // A large file is copied whole.
  const std::uintmax_t bigSize = (std::uintmax_t(65) << 20) + 3;
  zstest::WriteFile(dir / "wiz/img/big.bin", "B");
  // Growing the file fills it with zeros, so its whole content need not be built in memory first.
  fs::resize_file(dir.Path() / "wiz/img/big.bin", bigSize);
  zstest::WriteFile(dir / "wiz/w.xml",
                    "<Wizard><Name>n</Name><WizardFrontPage/><Template>t.rsc</Template><WebDirectory>"
                    "<STRING>img/big.bin</STRING>"
                    "<STRING>pages/a.html</STRING><STRING>img\\b.png</STRING><STRING>../secret.txt</STRING>"
                    "<STRING>/etc/hostname</STRING><STRING>missing.html</STRING>"
                    "<STRING>pages/a.html</STRING><STRING>./img/./c.css</STRING><STRING>img//d.txt</STRING>"
                    "</WebDirectory></Wizard>");
  std::unique_ptr<rWizard> wizard = WizRead(dir / "wiz/w.xml");
  ASSERT_TRUE(wizard);

  // Must be set before Make, which takes the place for the new folder from this key. The value is
  // a URI, not a bare path.
  WizEnvKey temp("Moxel.TempPath", rUri::FromLocalPath((dir / "temp").c_str()).GetString().c_str());
  rString reason;
  rWizardFolder folder;
  ASSERT_TRUE(folder.Make(&reason)) << reason.c_str();
  const fs::path copies(folder.GetPath().c_str());

  zstest::MessageCollector messages;
  // The list has nine entries. Two are refused and one is missing, which leaves six. The page
  // listed twice is counted twice, so six copies give five different files.
  EXPECT_EQ(CopyWizardWebFiles(*wizard, folder, &messages.context), 6) << messages.All();
  EXPECT_EQ(fs::file_size(copies / "img/big.bin"), bigSize);
  EXPECT_FALSE(messages.Has("big.bin")) << messages.All();
  EXPECT_EQ(zstest::ReadFile((copies / "pages/a.html").string()), "<p>A</p>");
  // Empty and "." folder parts stay where they are.
  EXPECT_EQ(zstest::ReadFile((copies / "img/c.css").string()), "p {}");
  EXPECT_EQ(zstest::ReadFile((copies / "img/d.txt").string()), "D");
  EXPECT_EQ(zstest::ReadFile((copies / "img/b.png").string()), "PNG");
  // The run's folder lies directly in temp, so "../secret.txt" joined to it without a check would
  // have landed here.
  EXPECT_FALSE(fs::exists(dir.Path() / "temp" / "secret.txt"));
  // A refused path must not be cut down to its last part and copied under that name either.
  EXPECT_FALSE(fs::exists(copies / "hostname"));
  // Each skipped entry is reported by the name the wizard file gave it, so its author can find it
  // in the list.
  EXPECT_TRUE(messages.Has("../secret.txt")) << messages.All();
  EXPECT_TRUE(messages.Has("/etc/hostname")) << messages.All();
  EXPECT_TRUE(messages.Has("missing.html")) << messages.All();
}

// Make returns false when the key does not give an absolute folder, whether it is written as a
// path or as a file URI. The reason names the key, so the user learns which setting to correct.
TEST(WizardFile, TheTemporaryFolderMustBeAbsolute) {
  for (const char* value : {"", "relative/tmp/", "file:relative/"}) {
    WizEnvKey temp("Moxel.TempPath", value);
    rString reason;
    rWizardFolder folder;
    EXPECT_FALSE(folder.Make(&reason)) << value;
    EXPECT_NE(std::string(reason.c_str()).find("Moxel.TempPath"), std::string::npos) << reason.c_str();
  }
}

// Each run copies into a folder of its own, made new (mode 0700) beside
// whatever lies in the temporary folder: links planted there, under the
// names a run used to take, lead nowhere. Inside the folder no link is
// followed when a file is made, read or the folder removed.
TEST(WizardFile, EachRunHasAPrivateFolderAndFollowsNoLink) {
  zstest::TempDir dir;
  fs::create_directories(dir.Path() / "temp" / "nw_wiz_dir");
  fs::create_directories(dir.Path() / "outside");
  zstest::WriteFile(dir / "outside/keep.txt", "keep");
  // The planted names match the entries listed in the wizard below. A copy into nw_wiz_dir would
  // go through "pages" or "a.html" and replace the text of outside/keep.txt with "overwritten",
  // which the checks on that file would show.
  fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "temp" / "nw_wiz_dir" / "pages");
  fs::create_symlink(dir.Path() / "outside" / "keep.txt", dir.Path() / "temp" / "nw_wiz_dir" / "a.html");
  fs::create_directories(dir.Path() / "wiz" / "pages");
  zstest::WriteFile(dir / "wiz/pages/keep.txt", "overwritten");
  zstest::WriteFile(dir / "wiz/a.html", "overwritten");
  zstest::WriteFile(dir / "wiz/w.xml",
                    "<Wizard><Name>n</Name><WizardFrontPage/><Template>t.rsc</Template><WebDirectory>"
                    "<STRING>pages/keep.txt</STRING><STRING>a.html</STRING></WebDirectory></Wizard>");
  std::unique_ptr<rWizard> wizard = WizRead(dir / "wiz/w.xml");
  ASSERT_TRUE(wizard);
  WizEnvKey temp("Moxel.TempPath", rUri::FromLocalPath((dir / "temp").c_str()).GetString().c_str());

  rString reason;
  // Both folders exist at the same time, so a name that is unique only to the process would not be
  // enough.
  rWizardFolder first, second;
  ASSERT_TRUE(first.Make(&reason)) << reason.c_str();
  ASSERT_TRUE(second.Make(&reason)) << reason.c_str();
  EXPECT_NE(first.GetPath(), second.GetPath());
  const fs::path copies(first.GetPath().c_str());
  EXPECT_EQ(copies.parent_path(), dir.Path() / "temp");
  // The comparison is exact: one more permission for the group or for others fails it, as does one
  // missing for the owner.
  EXPECT_EQ(fs::status(copies).permissions(), fs::perms::owner_all);
  zstest::MessageCollector messages;
  EXPECT_EQ(CopyWizardWebFiles(*wizard, first, &messages.context), 2) << messages.All();
  EXPECT_EQ(zstest::ReadFile(dir / "outside/keep.txt"), "keep");
  EXPECT_EQ(zstest::ReadFile((copies / "a.html").string()), "overwritten");

  std::string big;
  // The file holds the 11 bytes of "overwritten" and the limit is 4. A file over the limit is
  // refused, not cut to its first 4 bytes.
  EXPECT_FALSE(first.ReadFile("a.html", 4, big, &reason)) << "larger than asked for";

  // Links inside the folder (as a page's author or another program might
  // make them) are neither written through nor read.
  fs::create_directory_symlink(dir.Path() / "outside", copies / "linked");
  fs::create_symlink(dir.Path() / "outside" / "keep.txt", copies / "file-link");
  struct Case {
    const char* path;
    bool readable;
    bool writable;
  };
  // The link stands once as a folder on the way ("linked/keep.txt") and once as the file itself
  // ("file-link"), as the two need separate checks. "pages" is a real folder and can be neither
  // read nor made as a file. The first two files exist already from the copy, which must not keep
  // CreateFile from opening them.
  const Case cases[] = {
      {"a.html", true, true},          {"pages\\keep.txt", true, true},
      {"linked/keep.txt", false, false}, {"file-link", false, false},
      {"pages", false, false},         {"../outside/keep.txt", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string bytes;
    // Reading comes first, while the file still has the content that was copied; CreateFile then
    // opens the same path for writing.
    EXPECT_EQ(first.ReadFile(c.path, 1024, bytes, &reason), c.readable) << reason.c_str();
    if (!c.readable) {
      // A refused read must hand back nothing, so that a caller who overlooks the result does not
      // show part of a file.
      EXPECT_TRUE(bytes.empty());
    }
    // The descriptor belongs to the caller, who has to close it. A negative value means refused.
    const int fd = first.CreateFile(c.path, &reason);
    EXPECT_EQ(fd >= 0, c.writable) << reason.c_str();
    if (fd >= 0) ::close(fd);
  }
  EXPECT_EQ(zstest::ReadFile(dir / "outside/keep.txt"), "keep");

  // The folder still holds "linked" and "file-link". Removing it must delete the links themselves
  // and not go through them, or outside/keep.txt would be lost.
  first.Remove();
  second.Remove();
  EXPECT_FALSE(fs::exists(copies));
  EXPECT_EQ(zstest::ReadFile(dir / "outside/keep.txt"), "keep");
  // The test for existence follows the link, so it holds only if both the planted link and the
  // folder it points to are still there.
  EXPECT_TRUE(fs::exists(dir.Path() / "temp" / "nw_wiz_dir" / "pages")) << "what others left is not touched";
}

// A page's pictures and style sheets are named relative to the page and
// must stay inside the run's folder.
TEST(WizardFile, ResourcesOfAPageStayInsideTheFolder) {
  struct Case {
    const char* page;
    const char* link;
    const char* path;  // empty: refused
  };
  // The link is resolved from the folder of the page, not from the root of the run's folder. From
  // "web/front.html", "../top.css" goes up once and gives "top.css", while "../../x.png" goes up
  // once too often. "front.html" lies at the root, so a single ".." already leaves it. A link of
  // ".." alone stays inside but names a folder, not a file.
  const Case cases[] = {
      {"web/front.html", "crate.png", "web/crate.png"},
      {"web/front.html", "img/./b.png", "web/img/b.png"},
      {"web/front.html", "../top.css", "top.css"},
      {"web/front.html", "img\\b.png", "web/img/b.png"},
      {"front.html", "../x.png", ""},
      {"web/front.html", "../../x.png", ""},
      {"web/front.html", "/etc/passwd", ""},
      {"web/front.html", "file:///etc/passwd", ""},
      {"web/front.html", "C:\\x.png", ""},
      {"web/front.html", "a.png?x=1", ""},
      {"web/front.html", "..", ""},
      {"web/front.html", "", ""},
  };
  for (const Case& c : cases) {
    rString reason;
    // An empty result means refused, and reason then says why, so a caller has to test the result
    // before using it as a path.
    EXPECT_EQ(std::string(WizardResourcePath(c.page, c.link, &reason).c_str()), c.path) << c.page << " " << c.link;
    if (!*c.path) {
      EXPECT_FALSE(reason.IsEmpty()) << c.link;
    }
  }
}
