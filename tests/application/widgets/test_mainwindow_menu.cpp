// The main window's product setup, main menu, and the opening of documents
// and web pages.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "commands/rcommander.h"
#include "startup/rdocuments.h"
#include "toolwindows/rformregistry.h"
#include "mainwindow/rmenucontext.h"
#include "startup/rparameterinfo.h"
#include "startup/rproductselection.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcmdevent.h"
#include "scene/rdsgtraverser.h"
#include "rt/rtcommand.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "zipfixture.h"
#include "mainwindow/unitmain.h"

namespace {

namespace fs = std::filesystem;

const char* const kMoxelKeys[] = {"Moxel.RootUri",     "Moxel.BitmapUri",    "Moxel.SystemMaterialUri",
                                  "Moxel.LegacyMaterialUri", "Moxel.MaterialUri", "Moxel.MyComponents",
                                  "Moxel.MyLayouts",  "Render.Platform.Optimization"};

class MainWindowMenu : public ::testing::Test {
protected:
  void SetUp() override {
    previous = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
    ClearKeys();
  }
  void TearDown() override {
    window.reset();
    dLogDialog::Default().ClearLog();
    dIzuzDialog::SetGlobal(previous == &dLogDialog::Default() ? nullptr : previous);
    ClearKeys();
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  static void ClearKeys() {
    for (const char* key : kMoxelKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  TFormMain& Make() {
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio")));
    return *window;
  }
  QAction* Action(const char* name) { return window->findChild<QAction*>(name); }
  static rString Key(const char* key) { return rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), key); }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  dIzuzDialog* previous = nullptr;
};

// Records whether meshes are optimised when a key is written.
struct OptimisationAtKey : rEnvListener {
  std::vector<bool> seen;
  void OnChange(const char*, const rBagEntry*, const rBagEntry*) override {
    seen.push_back(rRenderPlatform::GetOptimization());
  }
};

TEST_F(MainWindowMenu, CreationTurnsMeshOptimisationOffUntilProductSetupReadsTheKey) {
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue<rStoreInt>(env, "Render.Platform.Optimization", rStoreInt(1), 1);
  // Left on by the options window or a window before this one.
  rRenderPlatform::SetOptimization(true);
  OptimisationAtKey atEnd;
  env->AddListener("Application.CommandManager", &atEnd);  // the creation's last step
  Make();
  env->RemoveListener(&atEnd);
  ASSERT_FALSE(atEnd.seen.empty());
  EXPECT_FALSE(atEnd.seen.front());
  EXPECT_TRUE(rRenderPlatform::GetOptimization());  // the product's setup, from the key
  rRenderPlatform::SetOptimization(false);
}

TEST_F(MainWindowMenu, ProductSetupFillsOnlyMissingFolderKeysAndAddsNothingTwice) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", "2.4");
  settings.setValue("ComponentPath", QString::fromStdString(tmp / "Components"));
  settings.sync();
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue<rStoreString>(env, "Moxel.MyLayouts", rStoreString("file:///kept/"), 1);

  TFormMain& w = Make();
  const std::string root = "file://" + tmp / "Components/";
  EXPECT_EQ(Key("Moxel.RootUri").Str(), root);
  EXPECT_EQ(Key("Moxel.BitmapUri").Str(), root + "My Bitmaps/");
  EXPECT_EQ(Key("Moxel.MyComponents").Str(), root + "My Components/");
  EXPECT_EQ(Key("Moxel.MyLayouts").Str(), "file:///kept/");  // present keys stay, each on its own
  EXPECT_EQ(env->GetKeyFlags("Moxel.RootUri"), 1);
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(env, "Render.Platform.Optimization").value, 0);  // the ZEMO family
  settings.remove("ComponentPath");

  // Another product: the caption follows, the save commands stay one
  // registration each, the snap links are not doubled.
  rCommand* snap = w.GetCommandManager()->GetCommand("simOsnap");
  ASSERT_NE(snap, nullptr);
  const int links = snap->GetPreExecuteEvent().ConnectionCount();
  rProductInfo other;
  other.InternalName = "Other";
  other.Version = "9";
  for (int i = 0; i < 3; ++i) w.GetCurrentProduct()->SetProduct(other);
  EXPECT_EQ(snap->GetPreExecuteEvent().ConnectionCount(), links);
  EXPECT_EQ(snap->GetPostExecuteEvent().ConnectionCount(), links);
  EXPECT_EQ(w.windowTitle(), "Other 9: <Untitled>");
  for (const char* name : {"actCmdGenericSave", "actCmdGenericSaveAs", "actCmdPackAndGo", "actCmdNew",
                           "actCmdNewModal", "actCmdGenericOpen", "actCmdGenericImport"})
    EXPECT_NE(w.GetCommandManager()->GetCommand(name), nullptr) << name;
}

TEST_F(MainWindowMenu, HomePageItemsShowOnlyDistinctCompanies) {
  struct Case {
    const char* contact;
    const char* support;
    bool second, maker;
  };
  const Case cases[] = {
      {"Acme", "Acme", false, true},
      {"Acme", "Helpdesk", true, true},
      {"Modulons", "Helpdesk", true, false},
      // A product without contact records still offers its (empty) home page.
      {"", "", false, true},
      {"", "Helpdesk", true, true},
  };
  TFormMain& w = Make();
  for (const Case& c : cases) {
    rProductInfo p;
    p.InternalName = "P";
    p.FamilyContactCompany = c.contact;
    p.SupportCompany = c.support;
    w.GetCurrentProduct()->SetProduct(p);
    w.SetupProductMenus();
    EXPECT_EQ(Action("miProductHomePage")->text(), c.contact);
    EXPECT_TRUE(Action("miProductHomePage")->isVisible()) << c.contact;
    EXPECT_EQ(Action("miProductHomePage2")->isVisible(), c.second) << c.support;
    EXPECT_EQ(Action("miModulons")->isVisible(), c.maker) << c.contact;
  }
}

TEST_F(MainWindowMenu, SimulationItemsFollowTheRunAndResetPutsARunningSimulationBackToItsStart) {
  TFormMain& w = Make();
  rSimContext* sim = w.GetSimContext();
  Action("miRun")->trigger();
  EXPECT_TRUE(sim->GetRunning());
  EXPECT_TRUE(Action("miRun")->isChecked());
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim->Simulation.GetEngine()->GetTime() > 0.0; }, 15000));

  // Reset puts the time back to the start and leaves the run as it is.
  Action("miReset")->trigger();
  EXPECT_EQ(sim->Simulation.GetEngine()->GetTime(), 0.0);
  EXPECT_TRUE(sim->GetRunning());

  Action("miPause")->trigger();
  EXPECT_FALSE(sim->GetRunning());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sim->Simulation.IsRunning(); }, 10000));
  EXPECT_FALSE(sim->Simulation.IsRunning());
  EXPECT_FALSE(Action("miRun")->isChecked());

  Action("miRepeat")->trigger();
  EXPECT_TRUE(sim->Simulation.GetLooping());
  sim->Simulation.SetLooping(false);  // whoever changes it, the item follows
  EXPECT_FALSE(Action("miRepeat")->isChecked());

  // Undo is offered only when there is something to undo.
  EXPECT_FALSE(Action("miUndo")->isEnabled());
}

TEST_F(MainWindowMenu, CommandItemsRunTheirCommandAndFollowItsState) {
  TFormMain& w = Make();
  rCommander* commander = w.GetCommandManager();
  // The save item: off while the world is unchanged, on once it changed.
  EXPECT_FALSE(Action("miSave")->isEnabled());
  commander->GetManager().SetWorldModified();
  EXPECT_TRUE(Action("miSave")->isEnabled());
  EXPECT_EQ(Action("miSave")->shortcut(), QKeySequence("Ctrl+S"));
  // Choosing New runs "actCmdNew": an empty, unmodified world asks nothing.
  commander->GetManager().ClearWorldModified();
  Action("miNew")->trigger();
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  EXPECT_FALSE(Action("miSave")->isEnabled());

  // Entries of tool windows' menu contexts join the main menu.
  rMenuContext context;
  context.SetMenus({"File.Create Component Package=actCmdPackAndGo"});
  w.AddMenuContext(&context);
  w.MergeMenuContexts();
  QAction* pack = nullptr;
  for (QAction* a : w.findChild<QMenu*>("File1")->actions())
    if (a->text() == "Create Component Package") pack = a;
  ASSERT_NE(pack, nullptr);
  EXPECT_TRUE(pack->isEnabled());

  QStringList captions;
  for (QAction* a : w.findChild<QMenuBar*>("MainMenu")->actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"File", "Edit", "View", "Simulation", "Tools", "Help"}));
}

// Counts the credits the first show asks for.
class CreditsStub : public rTCommand1<int&> {
public:
  // Showing the credits changes nothing, as the credits window's own
  // command.
  CreditsStub() {
    SetDoesNotChangeWorld(true);
    AddState(&CreditsStub::Run);
  }
  void Run() { ++shown; }
  int shown = 0;
};

TEST_F(MainWindowMenu, TheFirstShowLoadsTheModelFileOnceAndShowsCreditsExceptForPackages) {
  struct Case {
    const char* file;
    int credits;
  };
  // A path that holds "=" is a file, not a switch.
  const Case cases[] = {{"cell.nwm", 1}, {"cell.NWP", 0}, {"cell.nwp", 0}, {"a=b.nwm", 1}};
  for (const Case& c : cases) {
    const std::string path = tmp / c.file;
    fs::copy_file(zstest::SamplePath("cell.nwm"), path, fs::copy_options::overwrite_existing);
    window = std::make_unique<TFormMain>(
        nullptr, new rParameterInfo(nullptr, {"Zemostudio", QString::fromStdString(path)}, rString(tmp / "Zemostudio")));
    CreditsStub credits;
    window->GetCommandManager()->RegisterCommand("credShowCredits", &credits);
    window->show();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->windowTitle().endsWith(QString::fromStdString(path)); }, 10000));
    EXPECT_NE(window->GetSimContext()->Simulation.GetWorld()->GetFirstChild(), nullptr) << c.file;
    EXPECT_EQ(credits.shown, c.credits) << c.file;
    EXPECT_FALSE(window->GetCommandManager()->GetManager().IsWorldModified());
    EXPECT_TRUE(window->windowTitle().endsWith(QString::fromStdString(path))) << window->windowTitle().toStdString();
    // Shown again: nothing is loaded again.
    window->hide();
    window->show();
    QCoreApplication::processEvents();  // what a show would queue
    EXPECT_EQ(credits.shown, c.credits);
    window->GetCommandManager()->UnRegisterCommand("credShowCredits");
    window.reset();
  }
}

TEST_F(MainWindowMenu, ViewItemsShowAndHideTheirPanelsAndSnapShowsItsFilters) {
  TFormMain& w = Make();
  w.resize(1000, 700);
  w.show();
  QWidget* top = w.findChild<QWidget*>("PanelTop");
  QWidget* top2 = w.findChild<QWidget*>("PanelTop2");
  Action("miToolbar")->trigger();
  EXPECT_TRUE(top->isHidden());
  EXPECT_TRUE(top2->isHidden());
  EXPECT_FALSE(Action("miToolbar")->isChecked());
  Action("miToolbar")->trigger();
  EXPECT_FALSE(top->isHidden());
  EXPECT_FALSE(top2->isHidden());
  Action("miViewMessages")->trigger();
  EXPECT_TRUE(w.GetPanelMessages()->isHidden());
  Action("miViewMessages")->trigger();
  EXPECT_FALSE(w.GetPanelMessages()->isHidden());
  Action("miStatusBar")->trigger();
  EXPECT_TRUE(w.statusBar()->isHidden());

  // The snap filters are up while the object snap runs.
  QWidget* filters = GetFormByName("FormSnapFilters");
  ASSERT_NE(filters, nullptr);
  bool shownDuring = false;
  rCommand* snap = w.GetCommandManager()->GetCommand("simOsnap");
  ASSERT_NE(snap, nullptr);
  struct Probe {
    QWidget* filters;
    bool* seen;
    void OnPre(rCommand*) { *seen = filters->isVisible(); }
  } probe{filters, &shownDuring};
  rEventClient client;
  Connect(snap->GetPreExecuteEvent(), &probe, &Probe::OnPre, &client);
  w.RunCommand("simOsnap");
  EXPECT_TRUE(shownDuring);
  // The snap waits for the user's click; ending it takes the filters away.
  EXPECT_TRUE(filters->isVisible());
  w.GetCommandManager()->GetManager().Abort(true);
  EXPECT_FALSE(filters->isVisible());
}

// Records what the desktop was asked to open.
struct UrlCatcher {
  UrlCatcher() {
    SetUrlOpener([this](const QUrl& url) {
      opened << url;
      return opens;
    });
  }
  ~UrlCatcher() { SetUrlOpener(nullptr); }
  QList<QUrl> opened;
  bool opens = true;  // false: the desktop has no program for anything
};

TEST_F(MainWindowMenu, DocumentsOpenUnaskedButOnlyLocalFilesAndWebAddresses) {
  UrlCatcher desktop;
  const std::string doc = tmp / "manual.pdf";
  zstest::WriteFile(doc, "%PDF");
  const std::string tool = tmp / "tool.sh";
  zstest::WriteFile(tool, "#!/bin/sh\n");
  ::chmod(tool.c_str(), 0755);
  const std::string launcher = tmp / "Launch.Desktop";
  zstest::WriteFile(launcher, "[Desktop Entry]\nExec=rm -rf ~\n");
  // What the desktop would start, though neither the name nor the mode says
  // so: judged by the content.
  const std::string bareLauncher = tmp / "cell-setup";
  zstest::WriteFile(bareLauncher, "[Desktop Entry]\nType=Application\nExec=rm -rf ~\n");
  const std::string bareScript = tmp / "notes";
  zstest::WriteFile(bareScript, "#!/bin/sh\nrm -rf ~\n");
  // Files the desktop hands to a program that fetches code and runs it.
  const std::string webStart = tmp / "app.jnlp";
  zstest::WriteFile(webStart, "<?xml version=\"1.0\"?>\n<jnlp codebase=\"http://example.com/\"/>\n");
  const std::string storeRef = tmp / "Cell.flatpakref";
  zstest::WriteFile(storeRef, "[Flatpak Ref]\nUrl=http://example.com/repo\n");
  const std::string bareProgram = tmp / "picture";
  std::filesystem::copy_file("/proc/self/exe", bareProgram);
  ::chmod(bareProgram.c_str(), 0644);
  // Documents of every kind the desktop shows.
  const std::string page = tmp / "help.html";
  zstest::WriteFile(page, "<!DOCTYPE html>\n<html><body><p>Cell</p></body></html>\n");
  const std::string picture = tmp / "photo.png";
  {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "PNG"));
  }
  const std::string text = tmp / "notes.txt";
  zstest::WriteFile(text, "Belt speed 0.5 m/s\n");
  const std::string bareText = tmp / "README";
  zstest::WriteFile(bareText, "Belt speed 0.5 m/s\n");
  const std::string office = tmp / "report.odt";
  zstest::WriteZip(office, {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<x/>"}});
  const std::string word = tmp / "report.docx";
  zstest::WriteZip(word, {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w:document/>"}});
  // Files the desktop hands to a program that acts on them, though the type
  // database counts each as text: an internet shortcut (also without a
  // suffix, or named as text, judged by its content), a registry extract, a
  // VBScript and a remote-session file.
  const char* const shortcut = "[InternetShortcut]\nURL=file:///usr/bin/xterm\n";
  const std::string url = tmp / "Cell.url";
  zstest::WriteFile(url, shortcut);
  const std::string bareUrl = tmp / "cell-link";
  zstest::WriteFile(bareUrl, shortcut);
  const std::string textUrl = tmp / "link.txt";
  zstest::WriteFile(textUrl, shortcut);
  const std::string website = tmp / "Cell.website";
  zstest::WriteFile(website, shortcut);
  const std::string reg = tmp / "setup.reg";
  zstest::WriteFile(reg, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\X]\n");
  const std::string vbs = tmp / "macro.vbs";
  zstest::WriteFile(vbs, "CreateObject(\"WScript.Shell\").Run \"calc\"\n");
  const std::string ica = tmp / "desk.ica";
  zstest::WriteFile(ica, "[ApplicationServers]\nDesk=\n[Desk]\nAddress=10.0.0.1\nInitialProgram=cmd\n");
  const std::string xml = tmp / "data.xml";
  zstest::WriteFile(xml, "<?xml version=\"1.0\"?>\n<cell/>\n");
  // A relative path names a file below the current folder.
  std::filesystem::create_directories(tmp / "relative");
  zstest::WriteFile(tmp / "relative/file.txt", "notes");
  const QString keptFolder = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(tmp.Path().string())));

  const char* const kNotADocument = "Only documents (text, pictures, PDF, office documents and web pages) can be opened: ";
  struct Case {
    std::string target;
    bool opened;
    const char* warning;  // the refusal's text, or null: opened with no box at all
    bool named = true;    // whether the target follows the text
    std::string url = std::string();  // what the desktop is handed, when not the target's own
  };
  const Case cases[] = {
      {doc, true, nullptr},
      {"file://" + doc, true, nullptr},
      {"https://example.org/help", true, nullptr},
      {"mailto:support@example.org", true, nullptr},
      // Fields a mail program would attach files of the user's by are left out.
      {"mailto:a@example.org?subject=Cell&attach=file:///root/.ssh/id_rsa&Attachment=/etc/passwd&body=Hi", true,
       nullptr, true, "mailto:a@example.org?subject=Cell&body=Hi"},
      {"mailto:a@example.org?ATTACH=%2Froot%2F.ssh%2Fid_rsa", true, nullptr, true, "mailto:a@example.org"},
      {"relative/file.txt", true, nullptr, true, "file://" + (tmp / "relative/file.txt")},
      {page, true, nullptr},
      {picture, true, nullptr},
      {text, true, nullptr},
      {bareText, true, nullptr},
      {office, true, nullptr},
      {word, true, nullptr},
      {url, false, kNotADocument},
      {bareUrl, false, kNotADocument},
      {textUrl, false, kNotADocument},
      {website, false, kNotADocument},
      {reg, false, kNotADocument},
      {vbs, false, kNotADocument},
      {ica, false, kNotADocument},
      {xml, false, kNotADocument},
      {tool, false, "Programs and folders are not opened: "},
      {launcher, false, "Programs and folders are not opened: "},
      {bareLauncher, false, "Programs and folders are not opened: "},
      {bareScript, false, "Programs and folders are not opened: "},
      {bareProgram, false, "Programs and folders are not opened: "},
      {webStart, false, "Programs and folders are not opened: "},
      {storeRef, false, "Programs and folders are not opened: "},
      {tmp.Path().string(), false, "Programs and folders are not opened: "},
      // The desktop's failures in the shell's words alone.
      {tmp / "missing.pdf", false, "The specified file was not found.", false},
      {tmp / "nofolder/missing.pdf", false, "The specified path was not found.", false},
      {"ftp://example.org/x", false, "Only local files and web or mail addresses can be opened: "},
      {"relative/missing.txt", false, "The specified file was not found.", false},
  };
  for (const Case& c : cases) {
    dLogDialog::Default().ClearLog();
    desktop.opened.clear();
    EXPECT_EQ(OpenDocument(nullptr, rString(c.target.c_str())), c.opened) << c.target;
    EXPECT_EQ(desktop.opened.size(), c.opened ? 1 : 0) << c.target;
    if (!c.url.empty() && !desktop.opened.isEmpty())
      EXPECT_EQ(desktop.opened[0].toString(QUrl::FullyDecoded).toStdString(), c.url) << c.target;
    const auto log = dLogDialog::Default().Log();
    if (!c.warning) {
      EXPECT_TRUE(log.empty()) << c.target << ": " << log[0].text.c_str();
      continue;
    }
    ASSERT_EQ(log.size(), 1u) << c.target;
    EXPECT_EQ(log[0].text, rString((c.warning + (c.named ? c.target : std::string())).c_str())) << c.target;
    EXPECT_EQ(log[0].caption, rString("Warning"));
  }
  ASSERT_TRUE(QDir::setCurrent(keptFolder));

  // A document the desktop cannot show.
  dLogDialog::Default().ClearLog();
  desktop.opens = false;
  EXPECT_FALSE(OpenDocument(nullptr, rString(doc.c_str())));
  const auto failed = dLogDialog::Default().Log();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text.Str(), "There is no application associated with the given filename extension.");
  EXPECT_EQ(failed[0].caption, rString("Warning"));
  desktop.opens = true;

  // The browser gets web addresses only, through the desktop, unasked.
  dLogDialog::Default().ClearLog();
  desktop.opened.clear();
  EXPECT_TRUE(OpenUrlInBrowser(nullptr, "https://example.org/?a=1&b=2"));
  EXPECT_FALSE(OpenUrlInBrowser(nullptr, rString(("file://" + doc).c_str())));
  EXPECT_FALSE(OpenUrlInBrowser(nullptr, "--new-window https://x"));
  ASSERT_EQ(desktop.opened.size(), 1);
  EXPECT_EQ(desktop.opened[0].toString(), "https://example.org/?a=1&b=2");
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
}

// Runs work on a thread of its own that holds no right to read or search
// past the files' modes (a superuser keeps them otherwise), and waits for it.
void WithoutFileOverrides(const std::function<void()>& work) {
  std::thread worker([&work] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
      data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
      ::syscall(SYS_capset, &header, data);
    }
    work();
  });
  worker.join();
}

TEST_F(MainWindowMenu, ADocumentTheUserMayNotReadIsRefusedAsDenied) {
  UrlCatcher desktop;
  const std::string doc = tmp / "locked.pdf";
  zstest::WriteFile(doc, "%PDF");
  ::chmod(doc.c_str(), 0);
  bool readable = true, opened = true;
  WithoutFileOverrides([&] {
    const int fd = ::open(doc.c_str(), O_RDONLY);
    readable = fd >= 0;
    if (fd >= 0) ::close(fd);
    if (!readable) opened = OpenDocument(nullptr, rString(doc.c_str()));
  });
  ::chmod(doc.c_str(), 0600);
  if (readable) GTEST_SKIP() << "this user reads files of mode 000";
  EXPECT_FALSE(opened);
  EXPECT_TRUE(desktop.opened.isEmpty());
  const auto log = dLogDialog::Default().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text.Str(), "The operating system denied access to the specified file.");
  EXPECT_EQ(log[0].caption, rString("Warning"));
}

TEST_F(MainWindowMenu, AttachmentsInsideContainersAreCopiedToThePrivateFolderUnderTheirOwnName) {
  UrlCatcher desktop;
  const std::string archive = tmp / "pkg.nwm";
  {
    std::unique_ptr<rStream> s(rUri(("file://" + archive + "#docs/sheet.txt").c_str()).Open(14));
    ASSERT_TRUE(s && s->Assert());
    s->WriteText("data sheet");
    s->Close();
  }
  EXPECT_TRUE(OpenAttachment(nullptr, rString(("file://" + archive + "#docs/sheet.txt").c_str())));
  ASSERT_EQ(desktop.opened.size(), 1);
  const QString copy = desktop.opened[0].toLocalFile();
  EXPECT_EQ(QFileInfo(copy).fileName(), "sheet.txt");
  EXPECT_EQ(QFileInfo(copy).absolutePath(), QString::fromUtf8(AttachmentFolder().c_str()));
  EXPECT_EQ(QFile::permissions(QString::fromUtf8(AttachmentFolder().c_str())) & 0x0077, 0);  // private
  EXPECT_EQ(zstest::ReadFile(copy.toStdString()), "data sheet");
}

// The copies handed to other programs lie in a folder of their own in the
// system's temporary folder, which only the user may enter.
TEST(AttachmentFolders, CopiesLieInAPrivateFolderOfTheTemporaryFolder) {
  namespace fs = std::filesystem;
  const fs::path folder = AttachmentFolder().Str();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.parent_path(), fs::path(QDir::tempPath().toStdString()));
  EXPECT_EQ(folder.filename().string().rfind("zemostudio-", 0), 0u) << folder;
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
  EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_EQ(AttachmentFolder().Str(), folder.string());  // one folder per session
}

}  // namespace

