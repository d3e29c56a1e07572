// The save component window in a real main window (offscreen): the file it
// offers for a component, which component the File menu's commands pick
// (the layout's only one, else the selected one), the two questions before
// a save that may break layouts, and a save that goes through to a file.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "catalogue/unitbrowser.h"
#include "catalogue/unitsavecomponent.h"
#include "commands/rcommander.h"
#include "editortestsupport.h"
#include "messagecollector.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcmdevent.h"
#include "rt/rtcommand.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rtextdroptarget.h"

namespace {

using SaveCompEnvKey = zstest::ScopedEnvKey;

// "simSaveUnregisteredComponent" that only records what it was asked.
class SaveCompSpy : public rTCommand4<const rUri&, const rString&, const rString&, bool> {
public:
  SaveCompSpy() : rTCommand4(RunOnce) { AddState(&SaveCompSpy::Run); }
  void Run() {
    ++fired;
    target = GetParam()->Get1().GetString().Str();
    name = GetParam()->Get2().Str();
    newId = GetParam()->Get4();
  }
  int fired = 0;
  std::string target, name;
  bool newId = false;
};

// "dlgGenericFileSave" answering a chosen file, or cancelled.
class SaveCompFileStub : public rTCommand4<rUri&, bool&, rString&, const rString&> {
public:
  SaveCompFileStub() : rTCommand4(SubStep) {
    SetDoesNotChangeWorld(true);
    AddState(&SaveCompFileStub::Run);
  }
  void Run() {
    ++shown;
    proposed = GetParam()->Get1().GetString().Str();
    filter = GetParam()->Get3().Str();
    if (answer.empty()) return;
    GetParam()->Get2() = true;
    GetParam()->Get1() = rUri::FromLocalPath(answer.c_str());
  }
  std::string answer, filter, proposed;
  int shown = 0;
};

struct SaveComponentWindow : ::testing::Test {
  SaveComponentWindow() {
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    form = qobject_cast<TFormSaveComponent*>(GetFormByName("FormSaveComponent"));
    form->RunModal = [this](TFormSaveComponent& f) {
      ++opened;
      shownFile = f.GetFileNameEdit()->text().toStdString();
      shownName = f.GetNameEdit()->text().toStdString();
      checked = f.GetNewIdCheck()->isChecked();
      if (onOpen) onOpen(f);
      return 0;
    };
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  rSimResource* AddComponent(const char* name, const char* source = "") {
    auto* c = new rSimResource;
    c->SetName(name);
    c->GetResourceClass()->SetSourceUri(rUri(source));
    window->GetSimContext()->Simulation.GetWorld()->AddLastChild(c);
    return c;
  }
  rSimResourceSelection* Selection() { return form->GetComponentSelection(); }
  // Runs the File menu entry of that caption.
  void Menu(const char* caption) {
    for (QAction* a : window->findChildren<QAction*>())
      if (a->text().remove('&') == caption) {
        a->trigger();
        return;
      }
    ADD_FAILURE() << "no menu entry " << caption;
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TFormSaveComponent* form = nullptr;
  zsapptest::LoggedBoxes boxes;
  int opened = 0;
  std::string shownFile, shownName;
  bool checked = false;
  std::function<void(TFormSaveComponent&)> onOpen;
};

}  // namespace

TEST_F(SaveComponentWindow, OffersTheComponentsOwnFileElseTheComponentFolder) {
  const std::string local = tmp / "lib/robot.nwm";
  const struct {
    const char* name;
    std::string source;
    const char* components;  // "Moxel.MyComponents"; null: unset
    std::string offered;
  } cases[] = {
      {"local file", "file://" + local, "file:///comp/", "file://" + local},
      {"no file, component folder", "", "file:///comp/", "file:///comp/component.nwm"},
      {"no file, documents folder", "", nullptr, "file:///docs/component.nwm"},
      {"web file: its name in the folder", "http://example.com/lib/conveyor.nwm", "file:///comp/",
       "file:///comp/conveyor.nwm"},
  };
  SaveCompEnvKey docs("Moxel.MyDocuments", "file:///docs/");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveCompEnvKey components("Moxel.MyComponents", c.components);
    rSimResource* component = AddComponent("C", c.source.c_str());
    EXPECT_EQ(std::string(TFormSaveComponent::OfferedFile(component).c_str()), c.offered);
    delete component;
  }
}

TEST_F(SaveComponentWindow, TheLayoutsOnlyComponentIsSavedElseTheSelectedOne) {
  SaveCompEnvKey components("Moxel.MyComponents", "file:///comp/");
  rCommand* show = form->GetShowCommand(false);
  ASSERT_EQ(Manager().ResolveCommand("frmShowSaveComponent"), show);
  ASSERT_EQ(Manager().ResolveCommand("frmShowSaveComponentAs"), form->GetShowCommand(true));
  EXPECT_FALSE(show->IsEnabled());

  // One component, nothing selected: it is saved and becomes the selection.
  rSimResource* first = AddComponent("Feeder");
  first->GetResourceClass()->SetComponentData(new rComponentData);
  first->GetResourceClass()->GetComponentData()->GetItems().Add(rComponentData::Item());
  first->GetResourceClass()->GetComponentData()->GetItem(0)->name = "Feeder unit";
  ASSERT_TRUE(Manager().Execute("frmShowSaveComponent", 0, nullptr));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(Selection()->GetActiveNode(), first);
  EXPECT_TRUE(show->IsEnabled());
  EXPECT_EQ(shownName, "Feeder unit");
  EXPECT_EQ(shownFile, "/comp/component.nwm");
  EXPECT_FALSE(checked);
  EXPECT_EQ(form->windowTitle().toStdString(), "Save Component");
  // Closing empties the fields.
  form->ButtonCancelClick();
  EXPECT_TRUE(form->GetFileNameEdit()->text().isEmpty());
  EXPECT_TRUE(form->GetNameEdit()->text().isEmpty());

  // Two components and nothing selected: nothing to save.
  rSimResource* second = AddComponent("Robot");
  Selection()->SetActiveNode(nullptr);
  Manager().Execute("frmShowSaveComponent", 0, nullptr);
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(dLogDialog::Default().Log().size(), 1u);
  EXPECT_EQ(dLogDialog::Default().Log()[0].text.Str(), "Cannot save. Select a component.");

  // With one of them selected, that one.
  Selection()->SetActiveNode(second);
  Menu("Save Component");
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(Selection()->GetActiveNode(), second);
}

TEST_F(SaveComponentWindow, SaveAsAsksForTheFileFirst) {
  SaveCompFileStub files;
  Manager().RegisterCommand("dlgGenericFileSave", &files);
  AddComponent("Feeder");
  Manager().Execute("frmShowSaveComponentAs", 0, nullptr);
  EXPECT_EQ(files.shown, 1);
  EXPECT_EQ(files.filter, "Components (*.nwm)|*.nwm");
  EXPECT_EQ(opened, 0) << "cancelled: no dialog";

  // The chosen file shows by its path, as the user named it ("#" and "%"
  // as they are), and is saved there.
  SaveCompSpy spy;
  Manager().RegisterCommand("simSaveUnregisteredComponent", &spy);
  files.answer = tmp / "Bracket #1 100%.nwm";
  onOpen = [](TFormSaveComponent& f) {
    f.GetNameEdit()->setText("Bracket");
    f.ButtonOkClick();
  };
  Manager().Execute("frmShowSaveComponentAs", 0, nullptr);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(checked);
  EXPECT_EQ(shownFile, files.answer);
  EXPECT_EQ(form->windowTitle().toStdString(), "Save Component As");
  ASSERT_EQ(spy.fired, 1);
  EXPECT_EQ(rUri(spy.target.c_str()).GetLocalPath().Str(), files.answer);
  Manager().UnRegisterCommand("simSaveUnregisteredComponent");
  Manager().UnRegisterCommand("dlgGenericFileSave");
}

// The file chooser, from Save Component As and from "...", starts in the
// component folder ("Moxel.MyComponents", else "Moxel.MyDocuments") as it
// is: no file name filled in, no folder made.
TEST_F(SaveComponentWindow, TheFileChooserStartsInTheComponentFolder) {
  SaveCompFileStub files;
  Manager().RegisterCommand("dlgGenericFileSave", &files);
  const std::string docs = tmp / "Documents";
  SaveCompEnvKey documents("Moxel.MyDocuments", rUri::FromLocalPath(docs.c_str()).GetString().c_str());
  const std::string mine = tmp / "Components/My Components";
  const struct {
    const char* name;
    const std::string* components;  // "Moxel.MyComponents"; null: unset
    std::string start;
  } cases[] = {
      {"component folder", &mine, rUri::FromLocalPath((mine + "/").c_str()).GetString().Str()},
      {"documents folder", nullptr, rUri::FromLocalPath((docs + "/").c_str()).GetString().Str()},
  };
  // The File menu's entries are enabled while a component is selected.
  Selection()->SetActiveNode(AddComponent("Feeder"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveCompEnvKey components("Moxel.MyComponents",
                              c.components ? rUri::FromLocalPath(c.components->c_str()).GetString().c_str() : nullptr);
    files.shown = 0;
    Menu("Save Component As");
    EXPECT_EQ(files.shown, 1);
    EXPECT_EQ(files.proposed, c.start);
    EXPECT_EQ(opened, 0) << "cancelled: no dialog";

    // The "..." button of the open dialog asks the same way.
    files.proposed.clear();
    onOpen = [](TFormSaveComponent& f) { QTest::mouseClick(f.findChild<QPushButton*>("Button1"), Qt::LeftButton); };
    Menu("Save Component");
    onOpen = nullptr;
    EXPECT_EQ(files.shown, 2);
    EXPECT_EQ(files.proposed, c.start);
    opened = 0;
  }
  EXPECT_FALSE(std::filesystem::exists(mine));
  EXPECT_FALSE(std::filesystem::exists(docs));
  Manager().UnRegisterCommand("dlgGenericFileSave");
}

TEST_F(SaveComponentWindow, OkAsksBeforeASaveThatMayBreakLayouts) {
  SaveCompSpy spy;
  Manager().RegisterCommand("simSaveUnregisteredComponent", &spy);
  const std::string own = "file://" + tmp / "own.nwm";
  const std::string other = "file://" + tmp / "other.nwm";
  const struct {
    const char* name;
    std::string previous, target;
    bool newId;
    int answer;  // 0: no question expected
    bool saved;
  } cases[] = {
      {"same file, same id", own, own, false, 0, true},
      {"other file, same id, yes", own, other, false, dIzuzDialog::AnswerYes, true},
      {"other file, same id, no", own, other, false, dIzuzDialog::AnswerNo, false},
      {"same file, new id, no", own, own, true, dIzuzDialog::AnswerNo, false},
      {"other file, new id", own, other, true, 0, true},
      {"never saved", "", other, false, 0, true},
      {"empty file name", own, "", false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dLogDialog::Default().ClearLog();
    if (c.answer) dLogDialog::Default().PushAnswer(c.answer);
    spy.fired = 0;
    form->SetPreviousLocation(rUri(c.previous.c_str()));
    form->GetFileNameEdit()->setText(QString::fromStdString(c.target));
    form->GetNameEdit()->setText("Feeder");
    form->GetNewIdCheck()->setChecked(c.newId);
    form->ButtonOkClick();
    EXPECT_EQ(spy.fired, c.saved ? 1 : 0);
    const auto log = dLogDialog::Default().Log();
    if (c.target.empty()) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].text.Str(), "Filename incorrect.");
    } else if (c.answer) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].type, dIzuzDialog::Warning);
      EXPECT_NE(log[0].text.Str().find("Are you sure you want to continue?"), std::string::npos);
    } else {
      EXPECT_TRUE(log.empty()) << log[0].text.Str();
    }
    if (c.saved) {
      EXPECT_EQ(spy.target, c.target);
      EXPECT_EQ(spy.name, "Feeder");
      EXPECT_EQ(spy.newId, c.newId);
      EXPECT_TRUE(form->GetFileNameEdit()->text().isEmpty()) << "closed";
    } else {
      // Unanswered, the dialog stays as it was.
      EXPECT_EQ(form->GetFileNameEdit()->text().toStdString(), c.target);
    }
  }
  Manager().UnRegisterCommand("simSaveUnregisteredComponent");
}

TEST_F(SaveComponentWindow, OkSavesTheComponentFileWithNameAndDescription) {
  rSimResource* component = AddComponent("Feeder");
  const std::string target = tmp / "saved feeder.nwm";
  onOpen = [&](TFormSaveComponent& f) {
    f.GetFileNameEdit()->setText(QString::fromStdString(rUri::FromLocalPath(target.c_str()).GetString().Str()));
    f.GetNameEdit()->setText("Feeder XL");
    f.GetDescriptionEdit()->setText("Feeds parts");
    f.ButtonOkClick();
  };
  Manager().Execute("frmShowSaveComponent", 0, nullptr);
  ASSERT_EQ(opened, 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(target));
  rComponentData* data = component->GetResourceClass()->GetComponentData();
  ASSERT_TRUE(data && data->GetItem(0));
  EXPECT_EQ(data->GetItem(0)->name.Str(), "Feeder XL");
  EXPECT_EQ(data->GetItem(0)->description.Str(), "Feeds parts");
}

TEST_F(SaveComponentWindow, TheFormWidensForALongFileNameButNeverNarrowsBelowItsDesign) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  const int designed = form->width();
  EXPECT_EQ(designed, TFormSaveComponent::DesignedWidth);
  form->GetFileNameEdit()->setText("file:///" + QString(80, 'a') + ".nwm");
  form->FitFileNameWidth();
  EXPECT_GT(form->width(), designed);
  EXPECT_GE(form->GetFileNameEdit()->width(),
            form->GetFileNameEdit()->fontMetrics().horizontalAdvance(form->GetFileNameEdit()->text()));
  form->GetFileNameEdit()->setText("file:///a.nwm");
  form->FitFileNameWidth();
  EXPECT_EQ(form->width(), designed);
  EXPECT_GE(form->GetFileNameEdit()->width(), form->GetDesignedFileNameWidth());
  // A name wider than the screen widens the form as much.
  const QString wide = "file:///" + QString(4000, 'w') + ".nwm";
  form->GetFileNameEdit()->setText(wide);
  form->FitFileNameWidth();
  const int text = form->GetFileNameEdit()->fontMetrics().horizontalAdvance(wide) + 8;
  EXPECT_EQ(form->width(), designed + text - form->GetDesignedFileNameWidth());
}

// After the layout was saved as a file, a component read with it names that
// file as its source: Save Component offers it, as any local file, Save
// Component As starts in the component folder, and OK refuses the layout's
// file however it is spelt, leaving the dialog open.
TEST_F(SaveComponentWindow, TheOpenLayoutsFileIsNeverWrittenOver) {
  SaveCompSpy spy;
  SaveCompFileStub files;
  Manager().RegisterCommand("simSaveUnregisteredComponent", &spy);
  Manager().RegisterCommand("dlgGenericFileSave", &files);
  const std::string mine = tmp / "Components/My Components/";
  SaveCompEnvKey components("Moxel.MyComponents", rUri::FromLocalPath(mine.c_str()).GetString().c_str());
  const std::string layout = tmp / "cell.nwl";
  zstest::WriteFile(layout, "the layout");
  auto* world = dynamic_cast<rSimWorldSelection*>(
      Manager().GetSelectionPool()->GetSelectionClass(rSimWorldSelection::ClassID));
  ASSERT_NE(world, nullptr);
  world->GetLayoutUri().SetValue(rUri::FromLocalPath(layout.c_str()));
  rUri entry = rUri::FromLocalPath(layout.c_str());
  entry.SetFragment("layout.rsc");
  AddComponent("Conveyor 2/4", entry.GetString().c_str());
  const std::string own = rUri::FromLocalPath((mine + "Conveyor 2_4.nwm").c_str()).GetString().Str();

  Manager().Execute("frmShowSaveComponent", 0, nullptr);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(shownFile, layout);

  // Save As: the chooser starts in the component folder, not at the
  // layout it showed last.
  Manager().Execute("frmShowSaveComponentAs", 0, nullptr);
  EXPECT_EQ(files.shown, 1);
  EXPECT_EQ(files.proposed, rUri::FromLocalPath(mine.c_str()).GetString().Str());
  EXPECT_EQ(opened, 1) << "cancelled";

  const struct {
    const char* name;
    std::string target;
  } refused[] = {
      {"the layout's file", "file://" + layout},
      {"through a parent folder", "file://" + tmp / "Components/../cell.nwl"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    dLogDialog::Default().ClearLog();
    form->GetFileNameEdit()->setText(QString::fromStdString(c.target));
    form->ButtonOkClick();
    EXPECT_EQ(spy.fired, 0);
    const auto log = dLogDialog::Default().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].text.Str().find("it is the file of the open layout"), std::string::npos) << log[0].text.Str();
    EXPECT_EQ(form->GetFileNameEdit()->text().toStdString(), c.target) << "the dialog stays open";
  }
  EXPECT_EQ(zstest::ReadFile(layout), "the layout");
  form->GetFileNameEdit()->setText(QString::fromStdString(own));
  form->ButtonOkClick();
  EXPECT_EQ(spy.fired, 1);
  EXPECT_EQ(spy.target, own);
  Manager().UnRegisterCommand("dlgGenericFileSave");
  Manager().UnRegisterCommand("simSaveUnregisteredComponent");
}

// A catalogue component dropped twice: the copies share what they were read
// with. Saving the second, moved one as a new component leaves the first
// with the identity, name and file it came with, so that Save Component on
// it offers its own file, not the new one.
TEST_F(SaveComponentWindow, SaveAsGivesOnlyTheSavedCopyItsNewIdentity) {
  SaveCompFileStub files;
  Manager().RegisterCommand("dlgGenericFileSave", &files);
  SaveCompEnvKey components("Moxel.MyComponents", rUri::FromLocalPath((tmp / "").c_str()).GetString().c_str());
  const std::string widget = tmp / "Widget.nwm", widgetB = tmp / "Widget B.nwm";
  rSimResource* original = AddComponent("Widget");
  onOpen = [&](TFormSaveComponent& f) {
    f.GetFileNameEdit()->setText(QString::fromStdString(widget));
    f.GetNameEdit()->setText("Widget");
    f.ButtonOkClick();
  };
  Selection()->SetActiveNode(original);
  Menu("Save Component");
  ASSERT_TRUE(std::filesystem::is_regular_file(widget));
  const std::string id = original->GetResourceClass()->GetComponentData()->GetId().Str();
  Selection()->SetActiveNode(nullptr);
  delete original;

  QWidget* view = window->GetTextDropTarget()->GetTargetControl();
  auto drop = [&](QPoint at) {
    QMimeData data;
    data.setText(QString::fromStdString(widget));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &dropped);
    return dynamic_cast<rSimResource*>(Selection()->GetActiveNode());
  };
  rSimResource* first = drop(QPoint(40, 30));
  rSimResource* second = drop(QPoint(80, 60));
  ASSERT_TRUE(first && second && first != second);
  ASSERT_EQ(first->GetResourceClass()->GetComponentData(), second->GetResourceClass()->GetComponentData())
      << "the copies share their record";
  rMatrix moved = second->Transform()->GetLocalMatrix();
  moved.SetPosition(rVector(500, 0, 0));
  second->Transform()->SetLocalMatrix(moved);

  files.answer = widgetB;
  onOpen = [](TFormSaveComponent& f) {
    f.GetNameEdit()->setText("Widget B");
    f.ButtonOkClick();
  };
  Menu("Save Component As");
  ASSERT_TRUE(std::filesystem::is_regular_file(widgetB));
  rComponentData* secondData = second->GetResourceClass()->GetComponentData();
  EXPECT_NE(secondData->GetId().Str(), id);
  EXPECT_EQ(secondData->GetItem(0)->name.Str(), "Widget B");
  rComponentData* firstData = first->GetResourceClass()->GetComponentData();
  EXPECT_EQ(firstData->GetId().Str(), id);
  EXPECT_EQ(firstData->GetItem(0)->name.Str(), "Widget");

  const std::string written = zstest::ReadFile(widgetB);
  Selection()->SetActiveNode(first);
  onOpen = [](TFormSaveComponent& f) { f.ButtonOkClick(); };
  Menu("Save Component");
  EXPECT_EQ(shownFile, widget);
  EXPECT_EQ(shownName, "Widget");
  EXPECT_EQ(zstest::ReadFile(widgetB), written) << "the new component's file is left alone";
  Manager().UnRegisterCommand("dlgGenericFileSave");
}

// A fresh start: the component folder in a temporary folder, the catalogue
// as the first tab. The first start makes no catalogue folder: a save into
// the missing "My Components" fails and says so, the component staying in
// the layout; once the folder is made the save goes there and shows at once.
TEST(SaveComponentIntoTheCatalogue, ANewComponentGoesToMyComponentsAndShowsThereAtOnce) {
  zstest::TempDir tmp;
  std::vector<std::unique_ptr<zstest::ScopedEnvKey>> keys;
  for (const char* key : {"Moxel.List", "Moxel.RootList", "Moxel.RootNames", "Moxel.ComponentMap", "Moxel.LocalMap",
                          "Moxel.RootUri", "Moxel.MyComponents", "Moxel.MyLayouts", "Moxel.BitmapUri",
                          "Moxel.MaterialUri", "Moxel.SystemMaterialUri", "Moxel.LegacyMaterialUri", "L10n.Language",
                          "Render.Platform.Optimization", "Application.Docking"})
    keys.push_back(std::make_unique<zstest::ScopedEnvKey>(key, nullptr));
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", "2.4");
  settings.setValue("ComponentPath", QString::fromStdString(tmp / "Components"));
  settings.sync();
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormBrowser\n");
  settings.remove("ComponentPath");
  settings.sync();
  zsapptest::LoggedBoxes boxes;
  auto* form = qobject_cast<TFormSaveComponent*>(GetFormByName("FormSaveComponent"));
  auto* browser = qobject_cast<TFormBrowser*>(GetFormByName("FormBrowser"));
  ASSERT_TRUE(form && browser);
  ASSERT_GE(browser->GetRoots().Count(), 2);

  // The user looks at "My Components", empty so far, and makes a component
  // as the create window does: no file, no identifier.
  browser->GetTree()->setCurrentItem(browser->GetRoots()[1]->Node);
  EXPECT_EQ(browser->GetListModel()->rowCount(), 0);
  auto* component = new rSimResource;
  component->SetName("Part");
  window->GetSimContext()->Simulation.GetWorld()->AddLastChild(component);
  std::string offered;
  form->RunModal = [&](TFormSaveComponent& f) {
    offered = f.GetFileNameEdit()->text().toStdString();
    f.GetNameEdit()->setText("Clamp");
    f.ButtonOkClick();
    return 1;
  };
  const std::string file = tmp / "Components/My Components/component.nwm";
  {
    ASSERT_FALSE(std::filesystem::exists(tmp / "Components/My Components"));
    zstest::MessageCollector failed({.whole = true, .levels = true});
    failed.Listen(*rMessageContext::Get());
    window->GetCommandManager()->GetManager().Execute("frmShowSaveComponent", 0, nullptr);
    EXPECT_EQ(offered, file);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(failed.All().find("My Components/component.nwm"), std::string::npos) << failed.All();
    EXPECT_EQ(window->GetSimContext()->Simulation.GetWorld()->GetFirstChild(), component) << "the component stays";
  }
  std::filesystem::create_directories(tmp / "Components/My Components");
  window->GetCommandManager()->GetManager().Execute("frmShowSaveComponent", 0, nullptr);

  EXPECT_EQ(offered, file);
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  ASSERT_EQ(browser->GetListModel()->rowCount(), 1);
  EXPECT_EQ(browser->GetListModel()->item(0, 0)->text(), "Clamp");

  // The save gives it an identifier, but enters nothing in the catalogue
  // map: a plain save only writes the file (save-as maps a new identifier).
  const rString id = component->GetResourceClass()->GetComponentData()->GetId();
  ASSERT_FALSE(id.IsEmpty());
  rUri found(rString("nwid:") + id);
  EXPECT_FALSE(found.ChangeScheme("moxel")) << found.GetString().Str();

  // A name holding "#" is a name: the component saved as "Bracket #1.nwm"
  // shows beside the first one, and no line names its escaped address.
  zstest::MessageCollector messages({.whole = true, .levels = true});
  messages.Listen(*rMessageContext::Get());
  auto* bracket = new rSimResource;
  bracket->SetName("Part");
  window->GetSimContext()->Simulation.GetWorld()->AddLastChild(bracket);
  form->GetComponentSelection()->SetActiveNode(bracket);
  const std::string odd = tmp / "Components/My Components/Bracket #1.nwm";
  SaveCompFileStub files;
  files.answer = odd;
  window->GetCommandManager()->GetManager().RegisterCommand("dlgGenericFileSave", &files);
  form->RunModal = [&](TFormSaveComponent& f) {
    f.GetNameEdit()->setText("Bracket");
    f.ButtonOkClick();
    return 1;
  };
  // Saved while another folder is current: the save reads that current
  // folder again; "My Components" keeps the listing it had until it is
  // refreshed.
  browser->GetTree()->setCurrentItem(browser->GetRoots()[0]->Node);
  window->GetCommandManager()->GetManager().Execute("frmShowSaveComponentAs", 0, nullptr);
  window->GetCommandManager()->GetManager().UnRegisterCommand("dlgGenericFileSave");
  ASSERT_TRUE(std::filesystem::is_regular_file(odd)) << messages.All();
  browser->GetTree()->setCurrentItem(browser->GetRoots()[1]->Node);
  EXPECT_EQ(browser->GetListModel()->rowCount(), 1);
  browser->RefreshSelectedFolder();
  ASSERT_EQ(browser->GetListModel()->rowCount(), 2) << messages.All();
  std::vector<std::string> shown;
  for (int row = 0; row < 2; ++row) shown.push_back(browser->GetListModel()->item(row, 0)->text().toStdString());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"Bracket", "Clamp"}));
  EXPECT_EQ(messages.All().find("%23"), std::string::npos) << messages.All();
  window.reset();
}
