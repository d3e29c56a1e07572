// The main window's layout files: New, Open and Close with the save
// question, Save and Save As, driven through the window's command manager
// with the file dialogs answered by stand-ins.
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "filedialogstubs.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "commands/rcommander.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcommand.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {

namespace fs = std::filesystem;

using zstest::SamplePath;

using zsapptest::OpenDialogStub;
using zsapptest::SaveDialogStub;

class LayoutFiles : public ::testing::Test {
protected:
  void SetUp() override {
    previous = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
    rEnvironment* env = rEnvironment::GetGlobal();
    for (const char* key : {"Moxel.MyDocuments", "Moxel.MyLayouts"}) env->SetEntry(key, nullptr, 0);
    fs::copy_file(SamplePath("cell.nwm"), tmp / "cell.nwm");
    fs::copy_file(SamplePath("cell.nwm"), tmp / "other.nwm");
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    rCommander* commander = window->GetCommandManager();
    commander->RegisterCommand("dlgFileSave", &saveDialog);
    commander->RegisterCommand("dlgFileOpen", &openDialog);
    rEnvironment::SetValue<rStoreString>(env, "Moxel.MyLayouts", rStoreString(("file:///" + tmp / "Layouts").c_str()), 1);
  }
  void TearDown() override {
    window.reset();
    dLogDialog::Default().ClearLog();
    dIzuzDialog::SetGlobal(previous == &dLogDialog::Default() ? nullptr : previous);
    rEnvironment* env = rEnvironment::GetGlobal();
    for (const char* key : {"Moxel.MyDocuments", "Moxel.MyLayouts", "L10n.Language"}) env->SetEntry(key, nullptr, 0);
  }

  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  rSimWorldSelection& World() {
    return *dynamic_cast<rSimWorldSelection*>(Manager().GetSelectionPool()->GetSelectionClass(rSimWorldSelection::ClassID));
  }
  int Components() { return zsapptest::ComponentCount(*window); }
  // The layout's project name tells which file the world came from.
  std::string ProjectName() { return World().GetInfoObject()->GetFieldValue("ProjectName").Str(); }
  // A world read from a file, then changed (or not) and never saved.
  void UntitledWorld(bool modified) {
    window->GetCommandManager()->GetManager().Execute(
        "simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file:///" + tmp / "cell.nwm").c_str())));
    ASSERT_GT(Components(), 0);
    World().GetLayoutUri().SetValue(rUri());
    if (modified) Manager().SetWorldModified();
    else Manager().ClearWorldModified();
  }
  int Questions() { return int(dLogDialog::Default().Log().size()); }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  SaveDialogStub saveDialog;
  OpenDialogStub openDialog;
  dIzuzDialog* previous = nullptr;
};

// What the user does at the question: 0 is no question expected.
// YesThenCancelSave cancels the save's file dialog; YesThenSaveFails chooses
// a file that cannot be written (a folder).
enum Reply { None = 0, Yes, No, Cancel, YesThenCancelSave, YesThenSaveFails };

TEST_F(LayoutFiles, TheSaveQuestionForNewOpenAndClose) {
  struct Case {
    const char* action;  // "New", "Open", "Close"
    bool modified;
    Reply reply;
    bool saved;       // the file dialog's target was written
    bool worldKept;   // the world still holds the untitled layout, modified
    bool proceeded;   // New cleared, Open loaded "other", Close allowed
  };
  const Case cases[] = {
      {"New", false, None, false, false, true},
      {"New", true, Yes, true, false, true},
      {"New", true, No, false, false, true},
      {"New", true, Cancel, false, true, false},
      // The user cancelled the save: New goes on as after Yes.
      {"New", true, YesThenCancelSave, false, false, true},
      {"New", true, YesThenSaveFails, false, true, false},
      {"Open", false, None, false, false, true},
      {"Open", true, Yes, true, false, true},
      {"Open", true, No, false, false, true},
      {"Open", true, Cancel, false, true, false},
      {"Open", true, YesThenCancelSave, false, false, true},
      {"Open", true, YesThenSaveFails, false, true, false},
      {"Close", false, None, false, false, true},
      {"Close", true, Yes, true, false, true},
      {"Close", true, No, false, false, true},
      {"Close", true, Cancel, false, true, false},
      // New asks its own question after the cancelled save; whatever the
      // answer (here Cancel), the window closes.
      {"Close", true, YesThenCancelSave, false, false, true},
      {"Close", true, YesThenSaveFails, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " modified=" + std::to_string(c.modified) + " reply=" +
                 std::to_string(int(c.reply)));
    UntitledWorld(c.modified);
    dLogDialog::Default().ClearLog();
    const std::string savedPath = tmp / ("saved-" + std::to_string(&c - cases) + ".nwm");
    if (c.reply != None)
      dLogDialog::Default().PushAnswer(c.reply == No ? dIzuzDialog::AnswerNo
                                       : c.reply == Cancel ? dIzuzDialog::AnswerCancel
                                                           : dIzuzDialog::AnswerYes);
    // The save question New asks itself after the cancelled save on closing.
    const bool askedAgain = c.reply == YesThenCancelSave && std::string(c.action) == "Close";
    if (askedAgain) dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerCancel);
    saveDialog.answer = c.reply == YesThenCancelSave ? "" : savedPath;
    if (c.reply == YesThenSaveFails) fs::create_directory(savedPath);
    openDialog.answer = tmp / "other.nwm";
    openDialog.shown = 0;

    bool closed = false;
    const std::string action = c.action;
    if (action == "New") window->RunCommand("actCmdNew");
    else if (action == "Open") window->RunCommand("actCmdGenericOpen");
    else closed = window->FormCloseQuery();

    std::vector<dLogDialog::Record> questions;
    for (const auto& box : dLogDialog::Default().Log())
      if (box.caption == rString("Confirm")) questions.push_back(box);
    ASSERT_EQ(int(questions.size()), c.reply == None ? 0 : askedAgain ? 2 : 1);
    if (c.reply != None) {
      const auto box = questions[0];
      EXPECT_EQ(box.caption, rString("Confirm"));
      EXPECT_EQ(box.buttons, int(dIzuzDialog::ButtonsYesNoCancel));
      EXPECT_EQ(box.text, rString(action == "Close" ? "Save the changes to the layout before exiting?"
                                                    : "Do you want to save changes to the layout?"));
    }
    EXPECT_EQ(fs::is_regular_file(savedPath), c.saved);
    if (c.worldKept) {
      EXPECT_GT(Components(), 0);
      EXPECT_EQ(ProjectName(), "Sample cell");
      EXPECT_TRUE(Manager().IsWorldModified());
      EXPECT_EQ(openDialog.shown, 0);
    }
    if (c.proceeded && (action == "New" || (action == "Close" && c.reply != None))) {
      EXPECT_EQ(Components(), 0);
    }
    if (action == "Open") {
      EXPECT_EQ(openDialog.shown, c.proceeded ? 1 : 0);
      if (c.proceeded) {
        EXPECT_GT(Components(), 0);
        EXPECT_EQ(World().GetLayoutUri().GetValue().GetLocalPath().Str(), tmp / "other.nwm");
        EXPECT_FALSE(Manager().IsWorldModified());  // the world is what the file holds
      }
    }
    if (action == "Close") {
      EXPECT_EQ(closed, c.proceeded);
    }
  }
}

TEST_F(LayoutFiles, TheWindowStaysOpenOnCancelAndClosesOnNoWithTheSimulationReset) {
  UntitledWorld(true);
  window->show();
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerCancel);
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_GT(Components(), 0);

  window->GetSimContext()->SetRunning(true);
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->GetSimContext()->GetRunning());
  EXPECT_EQ(Components(), 0);  // "No" empties the world
  EXPECT_EQ(Questions(), 2);
}

TEST_F(LayoutFiles, AnEmptyModifiedWorldClosesAndClearsWithoutAQuestion) {
  Manager().SetWorldModified();
  EXPECT_TRUE(window->FormCloseQuery());
  window->RunCommand("actCmdNew");
  EXPECT_EQ(Questions(), 0);
}

TEST_F(LayoutFiles, SaveAsksForANameOnceThenSavesInPlaceAndTheCaptionFollows) {
  UntitledWorld(true);
  // A never-saved layout is offered the layouts folder.
  saveDialog.answer = tmp / "first.nwm";
  window->RunCommand("actCmdGenericSave");
  EXPECT_EQ(saveDialog.shown, 1);
  EXPECT_EQ(saveDialog.proposed, "file://" + tmp / "Layouts/");
  ASSERT_TRUE(fs::exists(tmp / "first.nwm"));
  EXPECT_FALSE(Manager().IsWorldModified());
  // A local file is named by its path.
  EXPECT_TRUE(window->windowTitle().endsWith(QString::fromStdString(": " + tmp / "first.nwm")))
      << window->windowTitle().toStdString();
  EXPECT_FALSE(window->windowTitle().contains("file:")) << window->windowTitle().toStdString();
  // Nothing to save: the save command is off until the world changes.
  EXPECT_FALSE(window->GetCommandManager()->GetCommand("actCmdGenericSave")->IsEnabled());
  Manager().SetWorldModified();
  EXPECT_TRUE(window->GetCommandManager()->GetCommand("actCmdGenericSave")->IsEnabled());

  // With a file of its own the layout is saved there without a dialog.
  window->RunCommand("actCmdGenericSave");
  EXPECT_EQ(saveDialog.shown, 1);
  EXPECT_TRUE(fs::exists(tmp / "first.bk0"));

  // Save As always asks, and remembers the folder for the next open.
  fs::create_directories(tmp / "elsewhere");
  saveDialog.answer = tmp / "elsewhere/second.nwm";
  window->RunCommand("actCmdGenericSaveAs");
  EXPECT_EQ(saveDialog.shown, 2);
  EXPECT_EQ(saveDialog.proposed, "file://" + tmp / "first.nwm");
  EXPECT_TRUE(fs::exists(tmp / "elsewhere/second.nwm"));
  EXPECT_EQ(rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.MyDocuments").Str(),
            "file://" + tmp / "elsewhere/");

  // What was saved opens again; a new layout's Open and Save As start in
  // the user's documents folder, not in the layouts folder.
  openDialog.answer = tmp / "elsewhere/second.nwm";
  window->RunCommand("actCmdNew");
  EXPECT_EQ(Components(), 0);
  saveDialog.answer.clear();
  window->RunCommand("actCmdGenericSaveAs");
  EXPECT_EQ(saveDialog.proposed, "file://" + tmp / "elsewhere/");
  window->RunCommand("actCmdGenericOpen");
  EXPECT_EQ(openDialog.start, "file://" + tmp / "elsewhere/");
  EXPECT_GT(Components(), 0);
  EXPECT_EQ(ProjectName(), "Sample cell");
  EXPECT_NE(openDialog.filter.find("All Files|*.*"), std::string::npos);
  EXPECT_EQ(openDialog.title, "Open");
}

// A note of 1.5 MB (with a quote, a backslash and line breaks) saved with
// Save As opens again whole.
TEST_F(LayoutFiles, ALongNoteSavedOpensAgainWhole) {
  UntitledWorld(false);
  rSimNode* infeed = zsapptest::FindNode(window->GetSimContext()->Simulation.GetWorld(), "Infeed");
  ASSERT_NE(infeed, nullptr);
  std::string text(1500000, 'x');
  text.replace(10, 17, "\"quoted\" C:\\a\nb");
  auto* note = new rNote;
  note->SetName("LongNote");
  infeed->AddFunctionality(note);
  note->SetText(text.c_str());
  Manager().SetWorldModified();

  saveDialog.answer = tmp / "noted.nwm";
  window->RunCommand("actCmdGenericSaveAs");
  ASSERT_EQ(saveDialog.shown, 1);
  ASSERT_TRUE(fs::exists(tmp / "noted.nwm"));
  EXPECT_FALSE(Manager().IsWorldModified()) << "saved";

  window->RunCommand("actCmdNew");
  ASSERT_EQ(Components(), 0);
  openDialog.answer = tmp / "noted.nwm";
  window->RunCommand("actCmdGenericOpen");
  rSimNode* back = zsapptest::FindNode(window->GetSimContext()->Simulation.GetWorld(), "Infeed");
  ASSERT_NE(back, nullptr) << "the layout opened again";
  auto* read = dynamic_cast<rNote*>(back->FindFunctionality("LongNote"));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(std::string(read->GetText()) == text) << std::string(read->GetText()).size();
}

TEST_F(LayoutFiles, ImportAddsToTheWorldAndLeavesItModified) {
  UntitledWorld(false);
  const int before = Components();
  openDialog.answer = tmp / "other.nwm";
  window->RunCommand("actCmdGenericImport");
  EXPECT_EQ(Questions(), 0);
  EXPECT_EQ(Components(), 2 * before);
  EXPECT_TRUE(Manager().IsWorldModified());
  EXPECT_EQ(openDialog.title, "Import");
  // Layouts first, then the geometry files the program reads, then any file.
  const std::string& filter = openDialog.filter;
  const std::size_t geometry = filter.find("|Geometry Files (");
  ASSERT_NE(geometry, std::string::npos) << filter;
  EXPECT_LT(filter.find("*.nwm"), geometry) << filter;
  EXPECT_NE(filter.find("|STL (*.stl)|*.stl|", geometry), std::string::npos) << filter;
  const std::string any = "|All Files|*.*";
  EXPECT_EQ(filter.substr(filter.size() - std::min(filter.size(), any.size())), any) << filter;
}

}  // namespace
