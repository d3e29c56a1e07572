// The package windows on a main window over a temporary catalogue: the
// install window's rows, target and answer to a package read, and the
// create window's tree, check boxes, totals, labels from its worker and the
// package its command writes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apptestsupport.h"
#include "catalogue/unitsavecomponent.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcommandaction.h"
#include "editortestsupport.h"
#include "filedialogstubs.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rmainthread.h"
#include "foundation/rstream.h"
#include "foundation/rthread.h"
#include "mainwindow/rmenucontext.h"
#include "mainwindow/rprogressdisplay.h"
#include "mainwindow/unitmain.h"
#include "messagecollector.h"
#include "packages/unitpackage.h"
#include "packages/unitpackagecreate.h"
#include "rt/rtcmdevent.h"
#include "rt/rtstore.h"
#include "scene/rprogresscontext.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rpackagecommands.h"
#include "simulation/commands/rpackagereader.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rparameterinfo.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "zipfixture.h"

namespace {

namespace fs = std::filesystem;

std::string PackWinRecord(const char* id, int revision, const char* name) {
  rComponentData data(id);
  data.SetRevision(revision);
  rComponentData::Item item;
  item.name = name;
  data.AddItem(item);
  rMemoryStream s;
  data.Write(&s);
  return s.GetText();
}

// A catalogue with a second root and a main window carrying both package
// windows; worker results are queued on the event loop as in the program.
class PackageWindows : public ::testing::Test {
protected:
  void SetUp() override {
    previousPoster_ = rMainThread::SetPoster(
        [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); });
    root = tmp.Path() / "moxel";
    second = tmp.Path() / "second";
    fs::create_directories(root);
    fs::create_directories(second);
    for (const char* key : kKeys) Env()->SetEntry(key, nullptr, 0);
    rEnvironment::SetValue(Env(), "Moxel.RootUri", rStoreString(FolderUri(root).c_str()), 0);
    rEnvironment::StoreList maps, roots, names;
    maps.Add(rStoreString((FolderUri(root) + "moxel.map").c_str()));
    roots.Add(rStoreString(FolderUri(root).c_str()));
    roots.Add(rStoreString(FolderUri(second).c_str()));
    names.Add(rStoreString("Main"));
    names.Add(rStoreString("Second"));
    rEnvironment::SetValue(Env(), "Moxel.ComponentMap", maps, 0);
    rEnvironment::SetValue(Env(), "Moxel.RootList", roots, 0);
    rEnvironment::SetValue(Env(), "Moxel.RootNames", names, 0);
    window = std::make_unique<TFormMain>(nullptr,
                                         new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio")));
    // The main window makes both windows at start-up.
    install = qobject_cast<TFormPackage*>(GetFormByName("FormPackage"));
    create = qobject_cast<TFormPackageCreate*>(GetFormByName("FormPackageCreate"));
    ASSERT_NE(install, nullptr);
    ASSERT_NE(create, nullptr);
  }
  void TearDown() override {
    window.reset();
    ClearFormSlot("FormPackage");
    ClearFormSlot("FormPackageCreate");
    for (const char* key : kKeys) Env()->SetEntry(key, nullptr, 0);
    rMainThread::SetPoster(previousPoster_);
  }
  static rEnvironment* Env() { return rEnvironment::GetGlobal(); }
  static std::string FolderUri(const fs::path& p) {
    return rUri::FromLocalPath((p.string() + "/").c_str()).GetString().Str();
  }
  void Component(const fs::path& at, const char* id, int revision, const char* name) {
    fs::create_directories(at.parent_path());
    zstest::WriteZip(at.string(), {{"component.dat", PackWinRecord(id, revision, name)}, {"component.rsc", "x"}});
    if (*id) {
      auto map = rEnvironment::GetValue<rEnvironment::StoreMap>(Env(), "Moxel.LocalMap");
      rUri u = rUri::FromLocalPath(at.string().c_str());
      u.ChangeScheme("moxel");
      map.Insert(rStoreString(id), rStoreString(u.GetString()));
      rEnvironment::SetValue(Env(), "Moxel.LocalMap", map, 0);
    }
  }
  QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& prefix) {
    for (int i = 0; i < parent->childCount(); ++i)
      if (parent->child(i)->text(0).startsWith(prefix)) return parent->child(i);
    return nullptr;
  }

  static constexpr const char* kKeys[] = {"Moxel.RootUri", "Moxel.LocalMap", "Moxel.ComponentMap", "Moxel.RootList",
                                          "Moxel.RootNames"};
  zstest::TempDir tmp;
  fs::path root, second;
  zsapptest::LoggedBoxes boxes;
  std::unique_ptr<TFormMain> window;
  TFormPackage* install = nullptr;
  TFormPackageCreate* create = nullptr;
  // The next run of the create window checks every entry of its first root
  // and creates the package pack at once.
  void CreateEveryEntryOfTheFirstRootAs(const std::string& pack) {
    create->ShowModal = [pack](TFormPackageCreate& form) {
      QTimer::singleShot(0, &form, [&form, pack] {
        QTreeWidgetItem* top = form.FileTree()->topLevelItem(0);
        for (int i = 0; i < top->childCount(); ++i) top->child(i)->setCheckState(0, Qt::Checked);
        form.FileName()->setText(QString::fromStdString(pack));
        form.btnCreateClick();
      });
      return form.exec();
    };
  }
  rMainThread::Poster previousPoster_;
};

TEST_F(PackageWindows, InstallWindowShowsThePackageAndAnswersWithTheChecksAndTheRoot) {
  rCommander* commander = window->GetCommandManager();
  for (const char* name : {"pkgExportComponentPackage", "pkgCreateComponentPackage", "pkgEnumMoxelComponents"})
    EXPECT_NE(commander->GetCommand(name), nullptr) << name;
  EXPECT_EQ(install->MenuContext()->GetMenus(),
            QStringList{"File.Export.Layout Components as Package = pkgExportComponentPackage"});
  // The window's export action runs the registered command.
  auto* exportAction = install->findChild<rCommandAction*>("ExportComponentPackageAction");
  ASSERT_NE(exportAction, nullptr);
  EXPECT_EQ(exportAction->text().toStdString(), "Component Package");
  EXPECT_EQ(std::string(exportAction->GetCommandName().c_str()), "pkgExportComponentPackage");
  EXPECT_EQ(exportAction->GetCommandManager(), commander);
  EXPECT_EQ(exportAction->GetCurrentCommand(), commander->GetCommand("pkgExportComponentPackage"));

  Component(tmp.Path() / "src/robots/Robot.nwm", "PW_ROBOT", 1, "Robot");
  Component(tmp.Path() / "src/tables/Table.nwm", "PW_TABLE", 1, "Table");
  rComponentFileMap map;
  map.Insert(rString("Robot.nwm"), rUri::FromLocalPath((tmp.Path() / "src/robots/Robot.nwm").string().c_str()));
  map.Insert(rString("Table.nwm"), rUri::FromLocalPath((tmp.Path() / "src/tables/Table.nwm").string().c_str()));
  // The package's components are new to the catalogue.
  rEnvironment::SetValue(Env(), "Moxel.RootUri", rStoreString(FolderUri(tmp.Path() / "src").c_str()), 0);
  const std::string pack = tmp / "p.nwp";
  rString failure;
  ASSERT_TRUE(rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(pack.c_str()), map, &failure))
      << failure.Str();
  rEnvironment::SetValue(Env(), "Moxel.RootUri", rStoreString(FolderUri(root).c_str()), 0);
  Env()->SetEntry("Moxel.LocalMap", nullptr, 0);

  struct Seen {
    QStringList rows;
    QString prompt;
    QStringList targets;
    bool targetEnabled = false;
    QString caption;
  } seen;
  int answer = QDialog::Accepted;
  install->ShowModal = [&](TFormPackage& form) {
    seen = {};
    QTreeWidget* list = form.ComponentList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = list->topLevelItem(i);
      seen.rows << row->text(0) + "|" + row->text(1) + "|" + row->text(2) + "|" + row->text(3) + "|" +
                       (row->checkState(0) == Qt::Checked ? "x" : "-");
    }
    seen.prompt = form.Prompt()->text();
    for (int i = 0; i < form.TargetBox()->count(); ++i) seen.targets << form.TargetBox()->itemText(i);
    seen.targetEnabled = form.TargetBox()->isEnabled();
    seen.caption = form.windowTitle();
    if (list->topLevelItemCount() > 0) list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    form.TargetBox()->setCurrentIndex(2);
    return answer;
  };
  rPackageReader* reader = rPackageReader::Instance();
  const int before = reader->GetRunsDone();
  rLayoutReader::Read(rUri::FromLocalPath(pack.c_str()), nullptr, nullptr, rLayoutReader::ShareNone, nullptr, nullptr);
  // Each row shows the component's catalogue path in the package.
  EXPECT_EQ(seen.rows, (QStringList{"Robot|robots/Robot.nwm|1|New|x", "Table|tables/Table.nwm|1|New|x"}));
  EXPECT_EQ(seen.prompt, "Select the components you want to install into your Moxelbook.");
  EXPECT_EQ(seen.targets, (QStringList{"<Automatic>", "Main", "Second"}));
  EXPECT_TRUE(seen.targetEnabled);
  EXPECT_EQ(seen.caption.toStdString(), "Component Package " + pack) << "the package by its path";
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader->GetRunsDone() > before; }, 20000));
  EXPECT_TRUE(fs::exists(second / "tables/Table.nwm"));
  EXPECT_FALSE(fs::exists(second / "robots/Robot.nwm"));
  EXPECT_EQ(reader->GetInstalled(), 1);
  EXPECT_EQ(reader->GetSkipped(), 1);

  // Cancel installs nothing.
  answer = QDialog::Rejected;
  const int runs = reader->GetRunsDone();
  rLayoutReader::Read(rUri::FromLocalPath(pack.c_str()), nullptr, nullptr, rLayoutReader::ShareNone, nullptr, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(reader->GetRunsDone(), runs);
  EXPECT_TRUE(install->ComponentList()->topLevelItemCount() > 0);  // left as it was
}

// File > Open of a package shows the install window; whether it installs or
// is cancelled, the package never becomes the layout's file, so the next
// Save asks for a file and leaves the package whole.
TEST_F(PackageWindows, OpeningAPackageNeverMakesItTheLayoutsFileForSave) {
  Component(tmp.Path() / "src/tables/Table.nwm", "PW_OPENED", 1, "Table");
  rComponentFileMap map;
  map.Insert(rString("Table.nwm"), rUri::FromLocalPath((tmp.Path() / "src/tables/Table.nwm").string().c_str()));
  const std::string pack = tmp / "opened.nwp";
  rString failure;
  ASSERT_TRUE(rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(pack.c_str()), map, &failure))
      << failure.Str();
  const std::string packed = zstest::ReadFile(pack);
  ASSERT_FALSE(packed.empty());

  rCommander* commander = window->GetCommandManager();
  zsapptest::OpenDialogStub openDialog;
  zsapptest::SaveDialogStub saveDialog;
  commander->RegisterCommand("dlgFileOpen", &openDialog);
  commander->RegisterCommand("dlgFileSave", &saveDialog);
  auto* world = dynamic_cast<rSimWorldSelection*>(
      commander->GetManager().GetSelectionPool()->GetSelectionClass(rSimWorldSelection::ClassID));
  ASSERT_NE(world, nullptr);
  int shown = 0;
  install->ShowModal = [&](TFormPackage&) {
    ++shown;
    return int(QDialog::Rejected);
  };

  openDialog.answer = pack;
  window->RunCommand("actCmdGenericOpen");
  ASSERT_EQ(openDialog.shown, 1);
  ASSERT_EQ(shown, 1) << "the package was not read";
  EXPECT_TRUE(world->GetLayoutUri().GetValue().GetString().IsEmpty())
      << world->GetLayoutUri().GetValue().GetString().Str();
  // Nor does the caption name it as the file the world came from.
  EXPECT_FALSE(window->windowTitle().contains("opened.nwp")) << window->windowTitle().toStdString();

  saveDialog.answer = "";  // the user cancels the file dialog
  window->RunCommand("actCmdGenericSave");
  EXPECT_EQ(saveDialog.shown, 1) << "Save wrote without asking for a file";
  EXPECT_EQ(zstest::ReadFile(pack), packed) << "the package was written over";
  commander->UnRegisterCommand("dlgFileOpen");
  commander->UnRegisterCommand("dlgFileSave");
}

// File > Open of a package whose install window is cancelled loads nothing:
// the layout stays in the world under its name, changed or not.
TEST_F(PackageWindows, ACancelledInstallLeavesTheOpenLayoutAsItWas) {
  Component(tmp.Path() / "src/tables/Table.nwm", "PW_KEPT", 1, "Table");
  rComponentFileMap map;
  map.Insert(rString("Table.nwm"), rUri::FromLocalPath((tmp.Path() / "src/tables/Table.nwm").string().c_str()));
  const std::string pack = tmp / "cancelled.nwp";
  rString failure;
  ASSERT_TRUE(rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(pack.c_str()), map, &failure))
      << failure.Str();
  const std::string cell = tmp / "cell.nwm";
  fs::copy_file(zstest::SamplePath("cell.nwm"), cell);

  rCommander* commander = window->GetCommandManager();
  rCommandManager& manager = commander->GetManager();
  zsapptest::OpenDialogStub openDialog;
  commander->RegisterCommand("dlgFileOpen", &openDialog);
  auto* world = dynamic_cast<rSimWorldSelection*>(manager.GetSelectionPool()->GetSelectionClass(rSimWorldSelection::ClassID));
  ASSERT_NE(world, nullptr);
  QAction* open = window->findChild<QAction*>("miOpen");
  ASSERT_NE(open, nullptr);
  int shown = 0;
  install->ShowModal = [&](TFormPackage&) {
    ++shown;
    return int(QDialog::Rejected);
  };
  auto components = [&] {
    int n = 0;
    for (rSimNode* c = world->GetWorldRootNode()->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
    return n;
  };

  openDialog.answer = cell;
  open->trigger();
  ASSERT_GT(components(), 0);
  const QString caption = window->windowTitle();
  ASSERT_TRUE(caption.contains("cell.nwm")) << caption.toStdString();
  const rUri address = world->GetLayoutUri().GetValue();
  const int count = components();

  for (bool modified : {false, true}) {
    SCOPED_TRACE(modified);
    if (modified) {
      manager.SetWorldModified();
      dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);  // do not save first
    } else {
      manager.ClearWorldModified();
    }
    const int before = shown;
    openDialog.answer = pack;
    open->trigger();
    ASSERT_EQ(shown, before + 1) << "the package was not read";
    EXPECT_EQ(components(), count);
    EXPECT_EQ(world->GetLayoutUri().GetValue(), address);
    EXPECT_EQ(window->windowTitle(), caption);
    EXPECT_EQ(manager.IsWorldModified(), modified);
  }
  commander->UnRegisterCommand("dlgFileOpen");
}

// A table saved with Save Component into "My Components" under another name
// keeps the identifier of the shipped one the catalogue map names. Packed
// and installed, it is judged and written at its own path, the one the
// install window shows; the shipped file is never written over.
TEST_F(PackageWindows, APackagedCopyOfAShippedComponentNeverReplacesIt) {
  rCommander* commander = window->GetCommandManager();
  rCommandManager& manager = commander->GetManager();
  rEnvironment::SetValue(Env(), "Moxel.LocalMap", rEnvironment::StoreMap(), 0);
  // The shipped table, entered in the catalogue map.
  auto* table = new rSimResource;
  table->SetName("Table");
  window->GetSimContext()->Simulation.GetWorld()->AddLastChild(table);
  const std::string shipped = (root / "Moxel/Starter/Table.nwm").string();
  fs::create_directories(root / "Moxel/Starter");
  fs::create_directories(root / "My Components");
  ASSERT_TRUE(manager.Execute("simSaveComponentAs", 3,
                              new rTEventParam2<const rUri&, rSimResource*>(rUri::FromLocalPath(shipped.c_str()), table)));
  ASSERT_TRUE(fs::is_regular_file(shipped));
  const rString id = table->GetResourceClass()->GetComponentData()->GetId();
  ASSERT_FALSE(id.IsEmpty());
  const std::string shippedBytes = zstest::ReadFile(shipped);

  // Save Component: the "..." button picks a file in "My Components", and
  // the question about keeping the identifier is answered Yes.
  auto* save = qobject_cast<TFormSaveComponent*>(GetFormByName("FormSaveComponent"));
  ASSERT_NE(save, nullptr);
  const std::string mine = (root / "My Components/My Table.nwm").string();
  zsapptest::FileAndFilterAnswer chooser;
  chooser.file = mine;
  commander->RegisterCommand("dlgGenericFileSave", &chooser);
  save->RunModal = [&](TFormSaveComponent& form) {
    form.findChild<QPushButton*>("Button1")->click();
    dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerYes);
    form.findChild<QPushButton*>("Button2")->click();
    return 1;
  };
  save->GetComponentSelection()->SetActiveNode(table);
  manager.Execute("frmShowSaveComponent", 0, nullptr);
  commander->UnRegisterCommand("dlgGenericFileSave");
  ASSERT_TRUE(fs::is_regular_file(mine));
  EXPECT_EQ(table->GetResourceClass()->GetComponentData()->GetId(), id);

  // Create Component Package of it; its identifier maps elsewhere, so the
  // window asks about duplicates: Yes.
  const std::string pack = tmp / "mine.nwp";
  create->ShowModal = [&](TFormPackageCreate& form) {
    QTimer::singleShot(0, &form, [&] {
      QTreeWidgetItem* item = Child(Child(form.FileTree()->topLevelItem(0), "My Components"), "My Table.nwm");
      if (!item) {
        ADD_FAILURE() << "My Table.nwm is not listed";
        form.btnCancelClick();
        return;
      }
      item->setCheckState(0, Qt::Checked);
      form.FileName()->setText(QString::fromStdString(pack));
      form.btnCreateClick();
    });
    return form.exec();
  };
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerYes);
  commander->Execute(rString("pkcCreatePackageDialog"));
  ASSERT_TRUE(fs::exists(pack));

  // Installed into the catalogue as it is: the window shows the copy's own
  // path, found there and current.
  QStringList rows;
  install->ShowModal = [&](TFormPackage& form) {
    rows.clear();
    QTreeWidget* list = form.ComponentList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows << list->topLevelItem(i)->text(1) + "|" + list->topLevelItem(i)->text(3);
    return int(QDialog::Accepted);
  };
  zsapptest::OpenDialogStub openDialog;
  commander->RegisterCommand("dlgFileOpen", &openDialog);
  QAction* open = window->findChild<QAction*>("miOpen");
  ASSERT_NE(open, nullptr);
  rPackageReader* reader = rPackageReader::Instance();
  int runs = reader->GetRunsDone();
  manager.SetWorldModified();
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);  // the layout is not saved first
  openDialog.answer = pack;
  open->trigger();
  EXPECT_EQ(rows, QStringList{"My Components/My Table.nwm|Current"});
  QApplication::processEvents();
  EXPECT_EQ(reader->GetRunsDone(), runs) << "nothing to install";
  EXPECT_EQ(zstest::ReadFile(shipped), shippedBytes);

  // On a catalogue without the copy it is new at that path.
  fs::remove(mine);
  runs = reader->GetRunsDone();
  manager.SetWorldModified();
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
  open->trigger();
  EXPECT_EQ(rows, QStringList{"My Components/My Table.nwm|New"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader->GetRunsDone() > runs; }, 20000));
  EXPECT_EQ(reader->GetInstalled(), 1);
  EXPECT_TRUE(fs::is_regular_file(mine));
  EXPECT_FALSE(fs::exists(root / "My Components/My Table_1.nwm"));
  EXPECT_EQ(zstest::ReadFile(shipped), shippedBytes);
  commander->UnRegisterCommand("dlgFileOpen");
}

TEST_F(PackageWindows, EachRootShowsTheFileItsInstallationWouldReplaceAndJudgesAgainstIt) {
  // The package: Press at "parts/Press.nwm", revision 2.
  Component(tmp.Path() / "src/parts/Press.nwm", "PW_PRESS", 2, "Press");
  rComponentFileMap map;
  map.Insert(rString("Press.nwm"), rUri::FromLocalPath((tmp.Path() / "src/parts/Press.nwm").string().c_str()));
  rEnvironment::SetValue(Env(), "Moxel.RootUri", rStoreString(FolderUri(tmp.Path() / "src").c_str()), 0);
  const std::string pack = tmp / "press.nwp";
  rString failure;
  ASSERT_TRUE(rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(pack.c_str()), map, &failure))
      << failure.Str();
  rEnvironment::SetValue(Env(), "Moxel.RootUri", rStoreString(FolderUri(root).c_str()), 0);
  Env()->SetEntry("Moxel.LocalMap", nullptr, 0);
  // The catalogue keeps revision 1 elsewhere; the second root holds a newer
  // revision 5 at the package's path.
  Component(root / "lines/Press.nwm", "PW_PRESS", 1, "Press");
  fs::create_directories(second / "parts");
  zstest::WriteZip((second / "parts/Press.nwm").string(),
                   {{"component.dat", PackWinRecord("PW_PRESS", 5, "Press")}, {"component.rsc", "five"}});

  std::vector<QStringList> rows;
  std::vector<QString> prompts;
  install->ShowModal = [&](TFormPackage& form) {
    for (int target : {0, 2, 0}) {
      form.TargetBox()->setCurrentIndex(target);
      QStringList now;
      QTreeWidget* list = form.ComponentList();
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        now << row->text(1) + "|" + row->text(3) + "|" + (row->checkState(0) == Qt::Checked ? "x" : "-");
      }
      rows.push_back(now);
      prompts.push_back(form.Prompt()->text());
    }
    form.TargetBox()->setCurrentIndex(2);
    return int(QDialog::Accepted);
  };
  rPackageReader* reader = rPackageReader::Instance();
  const int runs = reader->GetRunsDone();
  rLayoutReader::Read(rUri::FromLocalPath(pack.c_str()), nullptr, nullptr, rLayoutReader::ShareNone, nullptr, nullptr);
  const QString newer = QString::fromStdString((second / "parts/Press.nwm").string());
  const QString path = "parts/Press.nwm";  // the row's catalogue path, whatever the root
  ASSERT_EQ(rows.size(), 3u);
  // The automatic place is the package's path (the catalogue's copy in
  // "lines" is never written over), where nothing lies yet.
  EXPECT_EQ(rows[0], QStringList{path + "|New|x"});
  EXPECT_EQ(rows[1], QStringList{path + "|Old|-"});
  EXPECT_EQ(prompts[1], "No components need to be installed from this package.");
  EXPECT_EQ(rows[2], QStringList{path + "|New|x"});
  EXPECT_EQ(prompts[2], "Select the components you want to install into your Moxelbook.");
  // Install on the second root with nothing to do installs nothing: the
  // newer file stays.
  QApplication::processEvents();
  EXPECT_EQ(reader->GetRunsDone(), runs);
  rUri five = rUri::FromLocalPath(newer.toStdString().c_str());
  five.SetFragment("component.rsc");
  std::unique_ptr<rStream> in(five.Open(rUri::Binary));
  ASSERT_TRUE(in->Assert());
  EXPECT_EQ(in->ReadAll().Str(), "five");
}

TEST_F(PackageWindows, CreateWindowTreeChecksTotalsLabelsAndThePackage) {
  EXPECT_NE(window->GetCommandManager()->GetCommand("pkcCreatePackageDialog"), nullptr);
  Component(root / "a/One.nwm", "PW_ONE", 3, "One");
  Component(root / "a/sub/Two.nwm", "", 1, "Two");
  Component(root / "b/Three.nwm", "PW_THREE", 1, "Three");
  Component(second / "Three.nwm", "PW_THREE", 2, "Three");  // the map names this one
  zstest::WriteFile((root / "a/broken.nwm").string(), "not an archive");
  zstest::WriteFile((root / "a/notes.txt").string(), "not a component");
  fs::create_directory_symlink(root / "a", root / "a/sub/back");

  create->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return create->PendingLabels() == 0; }, 20000));
  QTreeWidget* tree = create->FileTree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* main = tree->topLevelItem(0);
  EXPECT_EQ(main->text(0), "Main");
  QTreeWidgetItem* a = Child(main, "a");
  ASSERT_NE(a, nullptr);
  QTreeWidgetItem* one = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        one = Child(a, "One.nwm");
        return one && one->text(0).contains("rev.") && !Child(a, "broken.nwm");
      },
      20000));
  EXPECT_EQ(one->text(0), "One.nwm 'One' rev. 3");
  EXPECT_EQ(Child(a, "notes.txt"), nullptr);
  QTreeWidgetItem* sub = Child(a, "sub");
  ASSERT_NE(sub, nullptr);
  QTreeWidgetItem* two = Child(sub, "Two.nwm");
  ASSERT_NE(two, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return two->text(0).contains("rev."); }, 20000));
  EXPECT_EQ(two->data(0, TFormPackageCreate::ImageRole).toInt(), TFormPackageCreate::NoIdImage);
  QTreeWidgetItem* three = Child(Child(main, "b"), "Three.nwm");
  ASSERT_TRUE(QTest::qWaitFor([&] { return three->text(0).contains("rev."); }, 20000));
  EXPECT_EQ(three->data(0, TFormPackageCreate::ImageRole).toInt(), TFormPackageCreate::ElsewhereImage);

  a->setCheckState(0, Qt::Checked);
  EXPECT_EQ(two->checkState(0), Qt::Checked);
  EXPECT_EQ(main->checkState(0), Qt::PartiallyChecked);
  EXPECT_EQ(create->ItemsLabel()->text(), "2");
  two->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(a->checkState(0), Qt::PartiallyChecked);
  EXPECT_EQ(create->ItemsLabel()->text(), "1");
  EXPECT_EQ(create->SizeLabel()->text(), TFormPackageCreate::SizeText(fs::file_size(root / "a/One.nwm")));
  create->hide();

  struct SizeCase {
    std::int64_t bytes;
    const char* text;
  };
  const SizeCase sizes[] = {{-1, "?"},           {0, "0 b"},         {1023, "1023 b"},          {1024, "1 Kb"},
                            {1536, "1.5 Kb"},    {1048575, "1024 Kb"}, {1048576, "1 Mb"},       {1048576000, "1000 Mb"},
                            {2147483647, "2048 Mb"}};
  for (const SizeCase& c : sizes) EXPECT_EQ(TFormPackageCreate::SizeText(c.bytes), c.text) << c.bytes;

  // The command: check "a" and "b", Create at once; the duplicate question
  // (Three is mapped elsewhere) answered No leaves Three out.
  const std::string pack = tmp / "made.nwp";
  CreateEveryEntryOfTheFirstRootAs(pack);
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
  window->GetCommandManager()->Execute(rString("pkcCreatePackageDialog"));
  ASSERT_TRUE(fs::exists(pack));
  std::vector<std::string> names = zstest::ZipEntryNames(pack);
  std::sort(names.begin(), names.end());
  const bool hasThree = std::count(names.begin(), names.end(), "Component_3/component.dat") > 0;
  EXPECT_TRUE(std::count(names.begin(), names.end(), "Component_2/component.dat") > 0);  // One and Two
  EXPECT_FALSE(hasThree);
  ASSERT_EQ(dLogDialog::Default().Log().size(), 1u);
  EXPECT_EQ(dLogDialog::Default().Log()[0].text.Str(),
            "Duplicate NWIDs found among selected components.\nShould older revisions of the same component be "
            "included in the component package?");
  EXPECT_EQ(create->FileTree()->topLevelItemCount(), 0);  // cleared after the command
}

// The create window's check boxes under the mouse: held down a box shows
// mixed and nothing changes yet; released over it, a folder and all below it
// are checked; left before the release, or with its folder opened from the
// keyboard meanwhile, the box keeps its state.
TEST_F(PackageWindows, CreateWindowCheckBoxesActOnlyWhenReleasedOverThem) {
  Component(root / "a/One.nwm", "", 1, "One");
  Component(root / "a/sub/Two.nwm", "", 1, "Two");
  Component(root / "b/Three.nwm", "", 1, "Three");
  create->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(create));
  QTreeWidget* tree = create->FileTree();
  QWidget* view = tree->viewport();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* main = tree->topLevelItem(0);
  QTreeWidgetItem* a = Child(main, "a");
  ASSERT_NE(a, nullptr);
  QTreeWidgetItem* one = Child(a, "One.nwm");
  QTreeWidgetItem* two = Child(Child(a, "sub"), "Two.nwm");
  ASSERT_TRUE(one && two);

  // The user opens "Main" from the keyboard and clicks the row of "a".
  QTest::mouseClick(view, Qt::LeftButton, {}, tree->visualItemRect(main).center());
  QTest::keyClick(tree, Qt::Key_Plus);
  ASSERT_TRUE(main->isExpanded());
  QTest::mouseClick(view, Qt::LeftButton, {}, tree->visualItemRect(a).center());
  ASSERT_EQ(tree->currentItem(), a);
  const QRect box = create->CheckBoxRect(a);
  ASSERT_TRUE(box.isValid());
  ASSERT_TRUE(tree->visualItemRect(a).contains(box));
  const QPoint off(box.right() + 60, box.center().y());

  // Held down: mixed, nothing checked yet.
  QTest::mousePress(view, Qt::LeftButton, {}, box.center());
  EXPECT_EQ(create->ShownCheckState(a), Qt::PartiallyChecked);
  EXPECT_EQ(a->checkState(0), Qt::Unchecked);
  EXPECT_EQ(create->ItemsLabel()->text(), "0");
  EXPECT_FALSE(zsapptest::Screenshot(create, "package-create-box-held").isEmpty());
  // Left and come back before the release: the press is forgotten.
  QTest::mouseMove(view, off);
  EXPECT_EQ(create->ShownCheckState(a), Qt::Unchecked);
  QTest::mouseMove(view, box.center());
  QTest::mouseRelease(view, Qt::LeftButton, {}, box.center());
  EXPECT_EQ(a->checkState(0), Qt::Unchecked);
  EXPECT_EQ(create->ItemsLabel()->text(), "0");

  // Pressed and released over the box: "a" and all below it, "Main" mixed.
  QTest::mousePress(view, Qt::LeftButton, {}, box.center());
  QTest::mouseRelease(view, Qt::LeftButton, {}, box.center());
  EXPECT_EQ(a->checkState(0), Qt::Checked);
  EXPECT_EQ(one->checkState(0), Qt::Checked);
  EXPECT_EQ(two->checkState(0), Qt::Checked);
  EXPECT_EQ(main->checkState(0), Qt::PartiallyChecked);
  EXPECT_EQ(create->ItemsLabel()->text(), "2");

  // Held down while its folder opens: its own state again, and the release
  // changes nothing.
  QTest::mousePress(view, Qt::LeftButton, {}, box.center());
  EXPECT_EQ(create->ShownCheckState(a), Qt::PartiallyChecked);
  QTest::keyClick(tree, Qt::Key_Plus);
  ASSERT_TRUE(a->isExpanded());
  EXPECT_EQ(create->ShownCheckState(a), Qt::Checked);
  QTest::mouseRelease(view, Qt::LeftButton, {}, box.center());
  EXPECT_EQ(a->checkState(0), Qt::Checked);
  EXPECT_EQ(create->ItemsLabel()->text(), "2");

  // A checked component released over its box is unchecked; its folders
  // show mixed.
  const QRect oneBox = create->CheckBoxRect(one);
  QTest::mousePress(view, Qt::LeftButton, {}, oneBox.center());
  QTest::mouseRelease(view, Qt::LeftButton, {}, oneBox.center());
  EXPECT_EQ(one->checkState(0), Qt::Unchecked);
  EXPECT_EQ(a->checkState(0), Qt::PartiallyChecked);
  EXPECT_EQ(create->ItemsLabel()->text(), "1");
  EXPECT_FALSE(zsapptest::Screenshot(create, "package-create-boxes").isEmpty());
  create->hide();
}

// A component whose names hold "#" is listed by the create window, packed,
// and its package "team #1 parts.nwp" given on the command line opens in
// the install window and installs; the message panel names the package by
// its path.
TEST_F(PackageWindows, NamesHoldingAHashAreListedPackedOpenedFromTheCommandLineAndInstalled) {
  Component(root / "my #2/Bracket #1.nwm", "PW_BRACKET", 1, "Bracket");
  create->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return create->PendingLabels() == 0; }, 20000));
  QTreeWidgetItem* folder = Child(create->FileTree()->topLevelItem(0), "my #2");
  ASSERT_NE(folder, nullptr);
  QTreeWidgetItem* bracket = Child(folder, "Bracket #1.nwm");
  ASSERT_NE(bracket, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bracket->text(0).contains("rev."); }, 20000));
  EXPECT_EQ(bracket->text(0), "Bracket #1.nwm 'Bracket' rev. 1");
  create->hide();

  const std::string pack = tmp / "team #1 parts.nwp";
  CreateEveryEntryOfTheFirstRootAs(pack);
  window->GetCommandManager()->Execute(rString("pkcCreatePackageDialog"));
  ASSERT_TRUE(fs::exists(pack));

  // The catalogue loses the component; the package brings it back.
  fs::remove_all(root / "my #2");
  Env()->SetEntry("Moxel.LocalMap", nullptr, 0);
  window.reset();
  ClearFormSlot("FormPackage");
  ClearFormSlot("FormPackageCreate");
  window = std::make_unique<TFormMain>(
      nullptr, new rParameterInfo(nullptr, {"Zemostudio", QString::fromStdString(pack)}, rString(tmp / "Zemostudio")));
  zstest::MessageCollector messages({.whole = true, .levels = true});
  messages.Listen(*rMessageContext::Get());
  install = qobject_cast<TFormPackage*>(GetFormByName("FormPackage"));
  ASSERT_NE(install, nullptr);
  QStringList rows;
  install->ShowModal = [&](TFormPackage& form) {
    QTreeWidget* list = form.ComponentList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(3);
    return int(QDialog::Accepted);
  };
  rPackageReader* reader = rPackageReader::Instance();
  const int before = reader->GetRunsDone();
  window->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader->GetRunsDone() > before; }, 20000))
      << "the package was not opened: " << messages.All()
      << (dLogDialog::Default().Log().empty() ? "" : dLogDialog::Default().Log()[0].text.Str());
  EXPECT_EQ(rows, QStringList{"Bracket|New"});
  EXPECT_TRUE(fs::is_regular_file(root / "my #2/Bracket #1.nwm")) << messages.All();
  EXPECT_TRUE(messages.Has("Installing components from package " + pack)) << messages.All();
  EXPECT_EQ(messages.All().find("%23"), std::string::npos) << messages.All();
  // The copy's line names the folder in the package apart from the
  // package's path, which holds a "#" of its own.
  EXPECT_TRUE(messages.Has("Moving files from Component_1/ in " + pack + " to ")) << messages.All();
  EXPECT_EQ(messages.All().find(pack + "#"), std::string::npos) << messages.All();
  window->hide();
}

// An unpacked package opened (its "package.dat") whose component holds a link
// to a private key and a ladder of folders each linking twice to the next:
// the install window shows it, the installation refuses the links with a
// message and ends at once, nothing reaches the catalogue, and the next
// package opens.
TEST_F(PackageWindows, AnUnpackedPackageWithLinksInstallsNothingFromOutsideIt) {
  const fs::path home = tmp.Path() / "home";
  fs::create_directories(home / ".ssh");
  zstest::WriteFile((home / ".ssh/id_rsa").string(), "-----BEGIN OPENSSH PRIVATE KEY-----");
  const fs::path unpacked = tmp.Path() / "unpacked";
  const fs::path c = unpacked / "Component_1";
  fs::create_directories(c);
  zstest::WriteFile((unpacked / "package.dat").string(),
                    "<Package>\n<File file=\"Component_1\" moxel=\"linked/Linked.nwm\"/>\n</Package>");
  zstest::WriteFile((c / "component.dat").string(), PackWinRecord("PW_LINKED", 1, "Linked"));
  fs::create_symlink(home / ".ssh/id_rsa", c / "id_rsa");
  for (int i = 0; i < 40; ++i) {
    const fs::path rung = c / ("r" + std::to_string(i));
    fs::create_directories(rung);
    fs::create_directory_symlink(c / ("r" + std::to_string(i + 1)), rung / "a");
    fs::create_directory_symlink(c / ("r" + std::to_string(i + 1)), rung / "b");
  }
  fs::create_directories(c / "r40");

  rCommander* commander = window->GetCommandManager();
  zsapptest::OpenDialogStub openDialog;
  commander->RegisterCommand("dlgFileOpen", &openDialog);
  zstest::MessageCollector messages({.whole = true, .levels = true});
  messages.Listen(*rMessageContext::Get());
  QStringList rows;
  install->ShowModal = [&](TFormPackage& form) {
    QTreeWidget* list = form.ComponentList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(3);
    return int(QDialog::Accepted);
  };
  rPackageReader* reader = rPackageReader::Instance();
  int before = reader->GetRunsDone();
  // Read as a drop or the command line reads it.
  rLayoutReader::Read(rUri::FromLocalPath((unpacked / "package.dat").c_str()), nullptr, nullptr,
                      rLayoutReader::ShareNone, nullptr, nullptr);
  EXPECT_EQ(rows, QStringList{"Linked|New"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader->GetRunsDone() > before; }, 60000)) << "the installation runs on";
  EXPECT_EQ(reader->GetInstalled(), 0);
  EXPECT_EQ(reader->GetFailed(), 1);
  EXPECT_TRUE(messages.Has("Refused entry id_rsa in " + c.string())) << messages.All();
  EXPECT_TRUE(messages.Has("it is a link.")) << messages.All();
  EXPECT_TRUE(messages.Has("Refused entry a in ")) << messages.All();
  EXPECT_FALSE(fs::exists(root / "linked/Linked.nwm"));
  for (auto& e : fs::recursive_directory_iterator(root)) EXPECT_NE(e.path().extension(), ".nwm") << e.path();

  // The next package opens with File > Open and installs.
  Component(tmp.Path() / "src/Next.nwm", "PW_NEXT", 1, "Next");
  rComponentFileMap map;
  map.Insert(rString("Next.nwm"), rUri::FromLocalPath((tmp.Path() / "src/Next.nwm").string().c_str()));
  const std::string next = tmp / "next.nwp";
  rEnvironment::SetValue(Env(), "Moxel.RootUri", rStoreString(FolderUri(tmp.Path() / "src").c_str()), 0);
  rString failure;
  ASSERT_TRUE(rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(next.c_str()), map, &failure))
      << failure.Str();
  rEnvironment::SetValue(Env(), "Moxel.RootUri", rStoreString(FolderUri(root).c_str()), 0);
  Env()->SetEntry("Moxel.LocalMap", nullptr, 0);
  rows.clear();
  before = reader->GetRunsDone();
  openDialog.answer = next;
  window->RunCommand("actCmdGenericOpen");
  EXPECT_EQ(openDialog.shown, 1);
  EXPECT_EQ(rows, QStringList{"Next|New"}) << messages.All()
      << (dLogDialog::Default().Log().empty() ? "" : dLogDialog::Default().Log()[0].text.Str());
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader->GetRunsDone() > before; }, 60000));
  EXPECT_EQ(reader->GetInstalled(), 1);
  commander->UnRegisterCommand("dlgFileOpen");
}

// File > Exit while a background job does not end: the window waits for it
// a while, then closes instead of freezing for ever.
TEST_F(PackageWindows, FileExitClosesTheWindowWhileAJobDoesNotEnd) {
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool ended = false;
  };
  auto gate = std::make_shared<Gate>();
  struct Stuck : rRunnable {
    std::shared_ptr<Gate> gate;
    explicit Stuck(std::shared_ptr<Gate> g) : gate(std::move(g)) {}
    void Run() override {
      std::unique_lock<std::mutex> lock(gate->m);
      gate->cv.wait_for(lock, std::chrono::seconds(60), [&] { return gate->open; });
      gate->ended = true;
    }
  };
  rJob::CreateDetached(new Stuck(gate));
  window->show();
  QAction* exit = window->findChild<QAction*>("Exit");
  ASSERT_NE(exit, nullptr);
  exit->trigger();
  EXPECT_FALSE(window->isVisible());
  {
    std::lock_guard<std::mutex> lock(gate->m);
    EXPECT_FALSE(gate->ended) << "Exit waited until the job ended";
    gate->open = true;
  }
  gate->cv.notify_all();
  ASSERT_TRUE(rJob::Finish(60000));
}

// File > Exit while an installation runs past the exit's wait: the window
// goes without touching the command manager it has already taken apart
// (the status display was left busy by the installation), and the part file
// the installation was writing does not stay in the catalogue, neither at
// once nor when the given-up job goes on.
TEST_F(PackageWindows, ExitDuringAnInstallationEndsCleanlyAndLeavesNoPartFile) {
  Component(tmp.Path() / "src/tables/Table.nwm", "PW_SLOW", 1, "Table");
  rComponentFileMap map;
  map.Insert(rString("Table.nwm"), rUri::FromLocalPath((tmp.Path() / "src/tables/Table.nwm").string().c_str()));
  rEnvironment::SetValue(Env(), "Moxel.RootUri", rStoreString(FolderUri(tmp.Path() / "src").c_str()), 0);
  const std::string pack = tmp / "slow.nwp";
  rString failure;
  ASSERT_TRUE(rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(pack.c_str()), map, &failure))
      << failure.Str();
  rEnvironment::SetValue(Env(), "Moxel.RootUri", rStoreString(FolderUri(root).c_str()), 0);
  Env()->SetEntry("Moxel.LocalMap", nullptr, 0);
  const fs::path folder = root / "tables";
  auto partFiles = [folder] {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().find(".installing") != std::string::npos)
        found.push_back(it->path().filename().string());
    return found;
  };

  // The installation is held at its first report made while its part file
  // exists: a slow installation.
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
  };
  auto gate = std::make_shared<Gate>();
  // Whatever happens below, the installation is let go and has ended before
  // the next test.
  struct Release {
    std::shared_ptr<Gate> gate;
    ~Release() {
      {
        std::lock_guard<std::mutex> lock(gate->m);
        gate->release = true;
      }
      gate->cv.notify_all();
      rJob::Finish(60000);
    }
  } releaseAtEnd{gate};
  const std::thread::id gui = std::this_thread::get_id();
  rMainThread::SetPoster([gate, gui, partFiles](std::function<void()> fn) {
    if (std::this_thread::get_id() != gui && !partFiles().empty()) {
      std::unique_lock<std::mutex> lock(gate->m);
      if (!gate->held) {
        gate->held = true;
        gate->cv.notify_all();
        gate->cv.wait_for(lock, std::chrono::seconds(60), [&] { return gate->release; });
      }
    }
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
  });
  install->ShowModal = [](TFormPackage&) { return int(QDialog::Accepted); };
  window->show();
  // The status display stays busy while an operation is open, as it is
  // while a long load runs: the installation's reports alone make it busy
  // only until its next look finds nothing open.
  rProgressContext::Instance operation(rString("Loading"));
  rLayoutReader::Read(rUri::FromLocalPath(pack.c_str()), nullptr, nullptr, rLayoutReader::ShareNone, nullptr, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(gate->m);
        return gate->held;
      },
      20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->GetProgressDisplay()->IsBusy(); }, 5000));
  ASSERT_FALSE(partFiles().empty());

  QAction* exit = window->findChild<QAction*>("Exit");
  ASSERT_NE(exit, nullptr);
  exit->trigger();
  window.reset();
  EXPECT_TRUE(partFiles().empty()) << partFiles().front();

  {
    std::lock_guard<std::mutex> lock(gate->m);
    gate->release = true;
  }
  gate->cv.notify_all();
  ASSERT_TRUE(rJob::Finish(60000));
  EXPECT_TRUE(partFiles().empty()) << partFiles().front();
}

}  // namespace
