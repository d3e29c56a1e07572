// The File menu's exports of the whole layout: the bill of materials asks
// for a file and writes the cell's components with the system's list
// separator, and the mail hands the saved layout to the desktop's mail
// program as a "mailto:" address with the body appended.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QFile>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <QUrlQuery>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rschemehandler.h"
#include "foundation/rstorable.h"
#include "foundation/rthread.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcmdevent.h"
#include "rt/rtcommand.h"
#include "service/rbitmapreader.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rmaillayoutcommand.h"
#include "simulation/commands/rsimworldselection.h"
#include "startup/rdocuments.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

namespace {

namespace fs = std::filesystem;

const char* const kExportKeys[] = {
    "BOM.Main.Numbering",     "BOM.Main.ComponentName",  "BOM.Main.ComponentCode", "BOM.Options.OptionVariable",
    "BOM.Options.OptionCode", "BOM.General.ChildIndent", "BOM.General.Variables",  "BOM.General.ExcludeFilter",
    "BOM.General.Delimiter",  "Moxel.MyDocuments",       "Moxel.TempPath",         "CurrentProduct.LayoutMailBody",
    "Moxel.MyBitmaps"};

// "dlgGenericFileSave" answering the file the test chose.
class ExportSaveDialogStub : public rTCommand4<rUri&, bool&, rString&, const rString&> {
public:
  ExportSaveDialogStub() : rTCommand4(SubStep) {
    SetDoesNotChangeWorld(true);
    AddState(&ExportSaveDialogStub::Run);
  }
  void Run() {
    ++shown;
    title = GetParam()->Get4().Str();
    start = GetParam()->Get1().GetString().Str();
    if (answer.empty()) return;
    GetParam()->Get2() = true;
    GetParam()->Get1() = rUri::FromLocalPath(answer.c_str());
  }
  // Empty: the user cancels.
  std::string answer;
  std::string title;
  std::string start;
  int shown = 0;
};

// "simSaveScreen" recording the file it was asked to write.
class ExportSaveScreenStub : public rTCommand2<const rUri&, rBitmapReader*> {
public:
  ExportSaveScreenStub() : rTCommand2(SubStep) {
    SetDoesNotChangeWorld(true);
    AddState(&ExportSaveScreenStub::Run);
  }
  void Run() { targets.push_back(GetParam()->Get1().GetLocalPath().Str()); }
  std::vector<std::string> targets;
};

// A PATH holding only the given programs (empty scripts), for one scope.
class ExportPathScope {
public:
  ExportPathScope(const zstest::TempDir& dir, std::initializer_list<const char*> programs)
      : old_(qgetenv("PATH")), folder_(dir.Path() / "bin") {
    fs::create_directories(folder_);
    for (const char* p : programs) {
      zstest::WriteFile((folder_ / p).string(), "#!/bin/sh\nexit 0\n");
      ::chmod((folder_ / p).c_str(), 0755);
    }
    qputenv("PATH", folder_.string().c_str());
  }
  ~ExportPathScope() { qputenv("PATH", old_); }

private:
  QByteArray old_;
  fs::path folder_;
};

class MainWindowExports : public ::testing::Test {
protected:
  void SetUp() override {
    previous = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
    for (const char* key : kExportKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    fs::copy_file(zstest::SamplePath("cell.nwm"), tmp / "cell.nwm");
  }
  void TearDown() override {
    window.reset();
    RemoveMailHandler();
    SetUrlOpener(nullptr);
    dLogDialog::Default().ClearLog();
    dIzuzDialog::SetGlobal(previous == &dLogDialog::Default() ? nullptr : previous);
    for (const char* key : kExportKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  TFormMain& Make() {
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    window->resize(1000, 700);
    return *window;
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  QAction* Action(const char* name) { return window->findChild<QAction*>(name); }
  // What the message panel shows.
  std::string Panel() {
    auto* panel = GetFormByName("FormMessages")->findChild<QTextEdit*>("RichEdit1");
    return panel ? panel->toPlainText().toStdString() : std::string();
  }
  rSimWorldSelection* World() {
    return dynamic_cast<rSimWorldSelection*>(window->GetSimContext()->FindSelection(rSimWorldSelection::ClassID));
  }
  rUri CellUri() { return rUri(("file:///" + tmp / "cell.nwm").c_str()); }
  void LoadCell() {
    ASSERT_TRUE(Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(CellUri())));
    Manager().ClearWorldModified();
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  dIzuzDialog* previous = nullptr;
};

}  // namespace

TEST_F(MainWindowExports, BillOfMaterialsFromTheFileMenu) {
  Make();
  LoadCell();
  ExportSaveDialogStub dialog;
  dialog.answer = tmp / "cell bom.csv";
  Manager().RegisterCommand("dlgGenericFileSave", &dialog);

  QAction* item = Action("miExportBOM");
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  ASSERT_EQ(dialog.shown, 1);
  EXPECT_EQ(dialog.title, "Save Bill of Materials");

  // The separator the system gave is stored, and every component line of
  // the sample cell starts with its number and that separator.
  const std::string d = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "BOM.General.Delimiter").Str();
  ASSERT_TRUE(d == "," || d == ";") << d;
  const std::string text = zstest::ReadFile(dialog.answer);
  EXPECT_EQ(text.rfind("1" + d + "Infeed", 0), 0u) << text;
  EXPECT_NE(text.find("\n2" + d), std::string::npos) << text;
  // The export ends as any command that changes the world does.
  EXPECT_TRUE(Manager().IsWorldModified());
  Manager().ClearWorldModified();
  Manager().UnRegisterCommand("dlgGenericFileSave");
}

// File > Export > Screen Bitmap asks for the picture's file, starting in the
// bitmaps folder (else "My Layouts") for a layout never saved and beside the
// layout under its name otherwise, and has the view written there; a
// cancelled dialog writes nothing.
TEST_F(MainWindowExports, ScreenBitmapFromTheFileMenu) {
  const std::string bitmaps = tmp / "bitmaps";
  fs::create_directories(bitmaps);
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.MyBitmaps",
                         rStoreString(rUri::FromLocalPath(bitmaps.c_str()).GetString()), 0);
  Make();
  ExportSaveDialogStub dialog;
  ExportSaveScreenStub screen;
  Manager().RegisterCommand("dlgGenericFileSave", &dialog);
  Manager().RegisterCommand("simSaveScreen", &screen);

  QAction* item = Action("miSaveScreen");
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  ASSERT_EQ(dialog.shown, 1);
  EXPECT_EQ(dialog.title, "Export Screen Image");
  std::string start = rUri(dialog.start.c_str()).GetLocalPath().Str();
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  EXPECT_EQ(start, bitmaps) << dialog.start;
  EXPECT_TRUE(screen.targets.empty());

  // Without a bitmaps folder: where the other file dialogs start for a
  // layout never saved, "My Layouts".
  const std::string layouts = tmp / "layouts";
  fs::create_directories(layouts);
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.MyBitmaps", rStoreString(""), 0);
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.MyLayouts",
                         rStoreString(rUri::FromLocalPath(layouts.c_str()).GetString()), 0);
  item->trigger();
  ASSERT_EQ(dialog.shown, 2);
  start = rUri(dialog.start.c_str()).GetLocalPath().Str();
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  EXPECT_EQ(start, layouts) << dialog.start;
  EXPECT_TRUE(screen.targets.empty());

  LoadCell();
  // A saved layout: its name beside it, with the extension of the picture
  // type the dialog starts on (the first writer's). The screen save gives
  // its file the writer's extension, so the file the dialog proposes, and
  // asks about replacing, is the file written; the layout's own address
  // would have the question name cell.nwm while a picture cell.tga beside
  // it is replaced unasked.
  const rString writers = rBitmapReader::GetAllWriterFilters(nullptr);
  rBitmapReader* first =
      rBitmapReader::FindWriterForFilter(writers.Substring(0, writers.Pos('|', writers.Pos('|') + 1)).c_str());
  ASSERT_NE(first, nullptr) << writers.Str();
  const std::string picture = tmp / ("cell." + std::string(first->GetExtension()));
  zstest::WriteFile(picture, "a picture the user keeps");
  dialog.answer = "";
  item->trigger();
  ASSERT_EQ(dialog.shown, 3);
  EXPECT_EQ(rUri(dialog.start.c_str()).GetLocalPath().Str(), picture) << dialog.start;
  EXPECT_TRUE(screen.targets.empty());
  // Answered as offered: that very file is written, with the writer the
  // dialog's picture type gives.
  dialog.answer = picture;
  item->trigger();
  ASSERT_EQ(dialog.shown, 4);
  ASSERT_EQ(screen.targets.size(), 1u);
  rUri written = rUri::FromLocalPath(screen.targets[0].c_str());
  if (rBitmapReader* writer = rBitmapReader::FindWriterForFilter(writers.c_str())) writer->SetBitmapUriExtension(written);
  EXPECT_EQ(written.GetLocalPath().Str(), picture);
  EXPECT_FALSE(Manager().IsWorldModified());
  Manager().UnRegisterCommand("simSaveScreen");
  Manager().UnRegisterCommand("dlgGenericFileSave");

  // The main window's own name for the component pick.
  EXPECT_NE(dynamic_cast<rResourceSelectCommand*>(Manager().ResolveCommand("mainCmdGenericSelectResource")), nullptr);
}

TEST_F(MainWindowExports, MailGoesToTheDesktopsMailProgramWithTheLayoutAttached) {
  ExportPathScope path(tmp, {"xdg-email"});
  ASSERT_TRUE(InstallMailHandler());
  QString program;
  QStringList arguments;
  SetMailLauncher([&](const QString& p, const QStringList& a) {
    program = p;
    arguments = a;
    return true;
  });
  rEnvironment* env = rEnvironment::GetGlobal();
  fs::create_directories(tmp.Path() / "temp");
  rEnvironment::SetValue(env, "Moxel.TempPath", rStoreString((tmp / "temp").c_str()), 0);
  rEnvironment::SetValue(env, "CurrentProduct.LayoutMailBody", rStoreString("Hello & good bye\n100%"), 0);
  Make();
  LoadCell();
  ASSERT_TRUE(rJob::Finish(60000));

  // What the commands report, shown when the mail does not arrive.
  struct Errors {
    std::string text;
    void On(int, const rString& t) { text += t.Str() + "\n"; }
    rEventClient client;
  } errors;
  Connect(Manager().GetErrorEvent(), &errors, &Errors::On, &errors.client);
  QAction* item = Action("miMailLayout");
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  // The package commands are there, so the mail asks about a package: none.
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
  item->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !program.isEmpty(); }, 10000)) << errors.text << Panel();
  SetMailLauncher(nullptr);

  EXPECT_EQ(program, "xdg-email");
  const QString copy = QString::fromUtf8(AttachmentFolder().c_str()) + "/cell.nwm";
  const QStringList expected{"--utf8", "--subject", "Sample cell", "--body", "Hello & good bye\n100%", "--attach", copy};
  EXPECT_EQ(arguments, expected) << arguments.join(" | ").toStdString();
  // The attachment is the layout as saved, under the layout's own name.
  // The command saves it in its own private temporary folder.
  const rString folder = rMailLayoutCommand::TemporaryFolder(nullptr);
  ASSERT_FALSE(folder.IsEmpty());
  const std::string saved = (folder + "/NWMLLOUT.tmp").Str();
  EXPECT_FALSE(zstest::ReadFile(saved).empty()) << saved;
  EXPECT_EQ(zstest::ReadFile(copy.toStdString()), zstest::ReadFile(saved));

  // The layout is still the user's own file, unmodified.
  EXPECT_EQ(World()->GetLayoutUri().GetValue(), CellUri());
  EXPECT_FALSE(Manager().IsWorldModified());
  ASSERT_EQ(dLogDialog::Default().Log().size(), 1u);
  EXPECT_EQ(dLogDialog::Default().Log()[0].text.Str(), "Would you like to include a component package in your email?");
}

// A desktop whose mail launcher finds no mail program: xdg-email starts
// and ends in failure, which is said in the shell's words.
TEST_F(MainWindowExports, AMailTheDesktopCannotSendIsSaid) {
  ExportPathScope path(tmp, {"xdg-email"});
  const std::string mailer = (tmp.Path() / "bin" / "xdg-email").string();
  zstest::WriteFile(mailer, "#!/bin/sh\nexit 3\n");
  ::chmod(mailer.c_str(), 0755);
  ASSERT_TRUE(InstallMailHandler());
  rEnvironment* env = rEnvironment::GetGlobal();
  fs::create_directories(tmp.Path() / "temp");
  rEnvironment::SetValue(env, "Moxel.TempPath", rStoreString((tmp / "temp").c_str()), 0);
  Make();
  LoadCell();
  ASSERT_TRUE(rJob::Finish(60000));
  QAction* item = Action("miMailLayout");
  ASSERT_NE(item, nullptr);
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
  item->trigger();
  ASSERT_TRUE(QTest::qWaitFor([] { return dLogDialog::Default().Log().size() >= 2; }, 10000)) << Panel();
  const auto log = dLogDialog::Default().Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].text.Str(), "There is no application associated with the given filename extension.");
  EXPECT_EQ(log[1].type, dIzuzDialog::Warning);
  EXPECT_EQ(log[1].caption.Str(), "Warning");
}

TEST(MailArguments, AttachmentsSubjectAndRecipients) {
  zstest::TempDir tmp;
  zstest::WriteFile(tmp / "NWMLLOUT.tmp", "layout");
  zstest::WriteFile(tmp / "NWMLPCKG.tmp", "package");
  const std::string layout = rUri::FromLocalPath((tmp / "NWMLLOUT.tmp").c_str()).GetString().Str();
  const std::string package = rUri::FromLocalPath((tmp / "NWMLPCKG.tmp").c_str()).GetString().Str();
  const QString folder = QString::fromUtf8(AttachmentFolder().c_str());
  auto enc = [](const std::string& t) { return rSchemeHandler::PercentEncode(rString(t)).Str(); };
  struct Case {
    std::string address;
    const char* body;
    QStringList expected;
  } cases[] = {
      {"mailto:?" + enc("Cell A.nwm") + "=" + enc(layout) + "&components.nwp=" + enc(package) + "&subject=Line%201", "",
       {"--utf8", "--subject", "Line 1", "--attach", folder + "/Cell A.nwm", "--attach", folder + "/components.nwp"}},
      // A missing file, another scheme or a name that climbs attaches nothing.
      {"mailto:?a.nwm=" + enc(layout + "x") + "&b.nwm=http%3A%2F%2Fh%2Fx&..=" + enc(layout), "hi",
       {"--utf8", "--body", "hi"}},
      {"mailto:someone@example.com?subject=s", "", {"--utf8", "--subject", "s", "mailto:someone@example.com"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailArguments(rString(c.address), c.body), c.expected) << c.address;
  }
  EXPECT_EQ(zstest::ReadFile((folder + "/Cell A.nwm").toStdString()), "layout");
}

TEST_F(MainWindowExports, MailHandlerNeedsAMailProgramAndSaysWhenItCannotStartOne) {
  {
    ExportPathScope path(tmp, {});
    EXPECT_FALSE(InstallMailHandler());
    rFileSystem::Entry entry;
    EXPECT_EQ(rUri("mailto:").GetEntry(entry), rUri::NoHandler);
  }
  ExportPathScope path(tmp, {"xdg-open"});
  ASSERT_TRUE(InstallMailHandler());
  SetUrlOpener([](const QUrl&) { return false; });
  {
    std::unique_ptr<rStream> mail(rUri("mailto:?subject=x").Open(14));
    ASSERT_TRUE(mail->Assert());
    mail->WriteText("body");
  }
  ASSERT_TRUE(QTest::qWaitFor([] { return !dLogDialog::Default().Log().empty(); }, 10000));
  const auto log = dLogDialog::Default().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].type, dIzuzDialog::Warning);
  EXPECT_NE(std::string(log[0].text.c_str()).find("mailto:?subject=x&body=body"), std::string::npos)
      << log[0].text.c_str();

  EXPECT_EQ(MailUrlWithBody("mailto:a@b", "x y").Str(), "mailto:a@b?body=x%20y");
  EXPECT_EQ(MailUrlWithBody("mailto:?s=1", "").Str(), "mailto:?s=1");
}
