// The material editor in a real main window (offscreen): unique names, the
// presets, the percentage labels, renaming in place, copy and paste, and the
// file actions (a save that fails is reported and keeps the caption, a file
// that cannot be read leaves the table as it was, closing reads the
// library again).
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QSlider>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "apptestsupport.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "editors/rmaterialpicker.h"
#include "materials/unitmaterial.h"
#include "materials/unitmaterialassociate.h"
#include "scene/rbitmap.h"
#include "scene/rmaterial.h"
#include "service/rbitmapreader.h"
#include "service/rmatreader.h"
#include "messagecollector.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

namespace {

using MatEdEnvKey = zstest::ScopedEnvKey;

struct MaterialEditor : ::testing::Test {
  MaterialEditor() {
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    form = qobject_cast<TFormMaterial*>(GetFormByName("FormMaterial"));
    form->AskColour = [this](unsigned& colour) {
      ++coloursAsked;
      if (!nextColour) return false;
      colour = *nextColour;
      return true;
    };
    form->AskFile = [this](bool save, const QString&, const rString&, const QString&, QString& file) {
      ++filesAsked;
      lastAskWasSave = save;
      file = QString::fromStdString(nextFile);
      return !nextFile.empty();
    };
  }
  ~MaterialEditor() override { rMatReader::Clear(); }

  rMaterial* Insert(int row, unsigned colour = 0x808080) {
    nextColour = colour;
    form->InsertPresetClick(row);
    return form->GetCurrentMaterial();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 0; i < form->GetMaterialCount(); ++i) out.push_back(form->GetMaterial(i)->GetName().c_str());
    return out;
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (int i = 0; i < form->ListViewMaterials()->count(); ++i)
      out.push_back(form->ListViewMaterials()->item(i)->text().toStdString());
    return out;
  }
  QListWidgetItem* Item(const char* caption) const {
    auto found = form->ListViewMaterials()->findItems(caption, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& r : dLogDialog::Default().Log()) out.push_back(r.text.c_str());
    return out;
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TFormMaterial* form = nullptr;
  zsapptest::LoggedBoxes boxes;
  std::optional<unsigned> nextColour;
  std::string nextFile;
  int coloursAsked = 0;
  int filesAsked = 0;
  bool lastAskWasSave = false;
};

}  // namespace

TEST(MaterialEditorNames, UniqueNamesAndPercentages) {
  const struct {
    const char* name;
    std::set<std::string> taken;
    const char* unique;
  } cases[] = {
      {"Steel", {}, "Steel"},
      {"Steel", {"Steel"}, "Steel#1"},
      {"Steel", {"Steel", "Steel#1"}, "Steel#2"},
      {"Steel#x", {"Steel#x"}, "Steel#1"},
      {"A#7", {"A#7"}, "A#8"},
      {" Steel \t#3", {" Steel \t#3", "Steel#4"}, "Steel#5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const rString got =
        TFormMaterial::UniqueName(c.name, [&](const rString& n) { return c.taken.count(n.c_str()) > 0; });
    EXPECT_EQ(got, c.unique);
  }
  // The fraction is a 32-bit float: 0.29 lies just below and shows 28.
  const struct {
    int position;
    const char* text;
  } percents[] = {{29, "28%"}, {100, "100%"}, {0, "0%"}, {50, "50%"}};
  for (const auto& p : percents) EXPECT_EQ(TFormMaterial::PercentText(p.position, 100).toStdString(), p.text);
}

TEST_F(MaterialEditor, PresetsScaleTheChosenColourAndGetUniqueNames) {
  EXPECT_EQ(form->windowTitle().toStdString(), "Material Editor : <Untitled>");
  // Opened with no material, the labels show their percentages whole.
  EXPECT_EQ(form->LabelShininess()->text().toStdString(), "Shininess (0%)");
  EXPECT_EQ(form->LabelOpacity()->text().toStdString(), "Opacity (100%)");
  // Cancel in the colour dialog makes nothing.
  nextColour.reset();
  form->InsertPresetClick(7);
  EXPECT_EQ(form->GetMaterialCount(), 0);
  form->InsertPresetClick(8);  // no such row: not even the dialog
  EXPECT_EQ(coloursAsked, 1);

  rMaterial* glass = Insert(7, 200 | (100 << 8) | (50 << 16));
  ASSERT_NE(glass, nullptr);
  EXPECT_EQ(glass->GetName(), "Glass");
  EXPECT_NEAR(glass->GetAmbient()[0], 200 / 255.0 * 0.4, 1e-6);
  EXPECT_NEAR(glass->GetDiffuse()[1], 100 / 255.0 * 0.4, 1e-6);
  EXPECT_NEAR(glass->GetSpecular()[2], 50 / 255.0 * 0.47, 1e-6);
  EXPECT_FLOAT_EQ(glass->GetShininess(), 0.65f);
  EXPECT_FLOAT_EQ(glass->GetDiffuse()[3], 0.5f);
  EXPECT_EQ(glass->GetTransparencyMode(), 1);
  EXPECT_EQ(form->TrackBarTransparency()->value(), 50);
  EXPECT_EQ(form->LabelOpacity()->text().toStdString(), "Opacity (50%)");
  // 0.65 as a 32-bit float lies just below: the bar stands at 64.
  EXPECT_EQ(form->LabelShininess()->text().toStdString(), "Shininess (64%)");
  EXPECT_EQ(form->PreviewGroup()->title().toStdString(), "Preview : Glass");

  // An opaque preset keeps opacity 0.5 but shows 100 %.
  rMaterial* paint = Insert(4);
  EXPECT_EQ(paint->GetTransparencyMode(), 0);
  EXPECT_EQ(form->TrackBarTransparency()->value(), 100);
  Insert(7);
  Insert(7);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Glass", "Paint", "Glass#1", "Glass#2"}));
  EXPECT_EQ(Captions(), Names());
  // Every item carries an icon.
  for (int i = 0; i < form->ListViewMaterials()->count(); ++i)
    EXPECT_FALSE(form->ListViewMaterials()->item(i)->icon().isNull());
}

TEST_F(MaterialEditor, TrackBarsWriteTheCurrentMaterial) {
  rMaterial* m = Insert(0);
  form->TrackBarShininess()->setValue(29);
  EXPECT_EQ(form->LabelShininess()->text().toStdString(), "Shininess (28%)");
  EXPECT_FLOAT_EQ(m->GetShininess(), 0.29f);
  form->TrackBarTransparency()->setValue(40);
  EXPECT_EQ(m->GetTransparencyMode(), 1);
  EXPECT_FLOAT_EQ(m->GetOpacity(), 0.4f);
  EXPECT_FLOAT_EQ(m->GetDiffuse()[3], 0.4f);
  form->TrackBarTransparency()->setValue(100);
  EXPECT_EQ(m->GetTransparencyMode(), 0);
  // Showing another material moves the bars without writing back.
  rMaterial* other = Insert(3);
  EXPECT_FLOAT_EQ(m->GetShininess(), 0.29f);
  EXPECT_FLOAT_EQ(other->GetShininess(), 0.37f);
}

TEST_F(MaterialEditor, RenameRefusesAnyNameTheTableHoldsItsOwnIncluded) {
  Insert(3);
  Insert(4);
  QListWidgetItem* plastic = Item("Plastic");
  ASSERT_NE(plastic, nullptr);
  const struct {
    const char* typed;
    const char* name;
    bool refused;
  } cases[] = {{"Plastic", "Plastic", true}, {"Paint", "Plastic", true}, {"Red plastic", "Red plastic", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    dLogDialog::Default().ClearLog();
    form->ListViewMaterialsEdited(plastic, c.typed);
    EXPECT_EQ(form->GetMaterial(0)->GetName(), c.name);
    EXPECT_EQ(plastic->text().toStdString(), c.name);
    EXPECT_EQ(Boxes(), c.refused ? std::vector<std::string>{"Material Name exists. Original name restored"}
                                 : std::vector<std::string>{});
  }
  // The edit's short-cuts come back after an edit.
  EXPECT_EQ(form->Action("ActionDelete")->shortcut(), QKeySequence("Del"));
}

// Only the editor's own table takes names: a new material and a rename may
// take the name of a material the library holds, a system one included.
TEST_F(MaterialEditor, OnlyTheTablesOwnNamesAreTaken) {
  for (const char* name : {"Glass", "Steel"}) rMatReader::FindMaterial(name, true)->SetSystem(true);
  rMaterial* glass = Insert(7);
  ASSERT_NE(glass, nullptr);
  EXPECT_EQ(glass->GetName(), "Glass");
  Insert(4);
  form->ListViewMaterialsEdited(Item("Paint"), "Steel");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Glass", "Steel"}));
  EXPECT_EQ(Captions(), Names());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MaterialEditor, CopyPasteAndDelete) {
  form->ActionPasteExecute();  // nothing copied yet
  EXPECT_EQ(form->GetMaterialCount(), 0);
  rMaterial* a = Insert(1);
  form->ListViewMaterialsEdited(Item("Normal Metal"), "A#7");
  form->ActionCopyExecute();
  EXPECT_EQ(form->GetClipboardMaterial()->GetName(), "A#7");
  form->ActionPasteExecute();
  form->ActionPasteExecute();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A#7", "Copy of A#7", "Copy of A#8"}));
  EXPECT_FLOAT_EQ(form->GetMaterial(2)->GetShininess(), a->GetShininess());
  ASSERT_EQ(form->ListViewMaterials()->selectedItems().size(), 1);
  EXPECT_EQ(form->ListViewMaterials()->selectedItems().first()->text().toStdString(), "Copy of A#8");

  form->ActionDeleteExecute();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A#7", "Copy of A#7"}));
  EXPECT_EQ(Captions(), Names());
  EXPECT_EQ(form->GetCurrentMaterial(), nullptr);
  // Copy with nothing current empties the clipboard: paste does nothing.
  form->ActionCopyExecute();
  form->ActionPasteExecute();
  EXPECT_EQ(form->GetMaterialCount(), 2);
  form->ActionClearExecute();
  EXPECT_EQ(form->GetMaterialCount(), 0);
  EXPECT_EQ(form->ListViewMaterials()->count(), 0);
}

TEST_F(MaterialEditor, SaveReportsAFailedWriteAndOpenSwapsOnlyWhatWasRead) {
  form->ActionSaveExecute();  // nothing to save: no dialog
  EXPECT_EQ(filesAsked, 0);
  Insert(7);
  Insert(2);

  // A folder cannot be written over: reported, the caption stays.
  std::filesystem::create_directory(tmp.Path() / "folder.3ds");
  nextFile = tmp / "folder.3ds";
  form->ActionSaveExecute();
  EXPECT_TRUE(lastAskWasSave);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("Material Editor: cannot save"), std::string::npos) << Boxes()[0];
  EXPECT_EQ(form->windowTitle().toStdString(), "Material Editor : <Untitled>");

  // The save dialog starts in the user's material folder; a folder that is
  // not there is not made.
  const rString missing = rUri::FromLocalPath((tmp / "No Materials").c_str()).GetString() + "/";
  MatEdEnvKey material("Moxel.MaterialUri", missing.c_str());
  const std::string file = tmp / "mine.3ds";
  nextFile = file;
  form->ActionSaveExecute();
  EXPECT_EQ(form->windowTitle().toStdString(), "Material Editor : " + file);
  EXPECT_FALSE(std::filesystem::exists(tmp / "No Materials"));

  // A file that is no material file: reported, the table and list stay.
  zstest::WriteFile(tmp / "broken.3ds", "not a material file");
  form->ActionClearExecute();
  Insert(5);
  rMaterial* kept = form->GetMaterial(0);
  dLogDialog::Default().ClearLog();
  nextFile = tmp / "broken.3ds";
  form->ActionOpenExecute();
  EXPECT_EQ(Boxes().size(), 1u);
  ASSERT_EQ(form->GetMaterialCount(), 1);
  EXPECT_EQ(form->GetMaterial(0), kept);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Leather"}));

  nextFile = file;
  form->ActionOpenExecute();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Glass", "Dull Metal"}));
  EXPECT_EQ(form->GetCurrentMaterial(), form->GetMaterial(0));
  EXPECT_EQ(form->GetMaterial(0)->GetTransparencyMode(), 1);
  EXPECT_EQ(form->windowTitle().toStdString(), "Material Editor : " + file);

  // A file without materials: untitled, nothing selected.
  form->ActionClearExecute();
  Insert(0);
  form->ActionDeleteExecute();
  rTQTable<rMaterial*> none;
  ASSERT_EQ(rMatReader::WriteMatFromList(rUri::FromLocalPath((tmp / "empty.3ds").c_str()), none,
                                         rMatReader::FindWriter(nullptr, "r3dsmat")),
            rMatReader::FileOk);
  nextFile = tmp / "empty.3ds";
  form->ActionOpenExecute();
  EXPECT_EQ(form->GetMaterialCount(), 0);
  EXPECT_TRUE(form->ListViewMaterials()->selectedItems().isEmpty());
  EXPECT_EQ(form->windowTitle().toStdString(), "Material Editor : <Untitled>");
}

TEST_F(MaterialEditor, SavingAndClosingReadTheLibraryFromItsThreeLocations) {
  std::filesystem::create_directory(tmp.Path() / "My Materials");
  const rString folder = rUri::FromLocalPath((tmp / "My Materials").c_str()).GetString();
  MatEdEnvKey material("Moxel.MaterialUri", folder.c_str());
  MatEdEnvKey system("Moxel.SystemMaterialUri", "");
  MatEdEnvKey legacy("Moxel.LegacyMaterialUri", "");
  Insert(6);
  form->ListViewMaterialsEdited(Item("Porcelain"), "Cup white");
  nextFile = tmp / "My Materials/cups";  // the extension is added
  form->ActionSaveExecute();
  EXPECT_TRUE(std::filesystem::exists(tmp / "My Materials/cups.3ds"));
  // Saving writes the file only; closing reads the library again.
  EXPECT_EQ(rMatReader::FindMaterial("Cup white"), nullptr);
  form->show();
  form->close();
  rMaterial* cup = rMatReader::FindMaterial("Cup white");
  ASSERT_NE(cup, nullptr);
  EXPECT_FLOAT_EQ(cup->GetShininess(), 0.65f);
  // The window keeps its own table.
  EXPECT_EQ(form->GetMaterialCount(), 1);
  EXPECT_NE(form->GetMaterial(0), cup);

  // A second file of the folder that gives the same name again is not read
  // for it, and says so.
  zstest::MessageCollector messages{{.current = true}};
  nextFile = tmp / "My Materials/more cups.3ds";
  form->ActionSaveExecute();
  EXPECT_FALSE(messages.Has("Cup white in ")) << "the save read the library: " << messages.All();
  form->show();
  form->close();
  EXPECT_TRUE(messages.Has("Cup white in ")) << messages.All();
  EXPECT_TRUE(messages.Has("is not offered: a material of that name was read before")) << messages.All();
}

// Closing reads the library afresh: a material renamed or deleted in its
// file is gone from the library at once, while the program's own colours
// stay as the program set them.
TEST_F(MaterialEditor, ClosingDropsWhatTheFilesNoLongerHoldAndKeepsTheProgramsColours) {
  std::filesystem::create_directory(tmp.Path() / "My Materials");
  const rString folder = rUri::FromLocalPath((tmp / "My Materials").c_str()).GetString();
  MatEdEnvKey material("Moxel.MaterialUri", folder.c_str());
  MatEdEnvKey system("Moxel.SystemMaterialUri", "");
  MatEdEnvKey legacy("Moxel.LegacyMaterialUri", "");
  rMaterial* own = rMatReader::FindMaterial("#DEFAULT", true);
  own->SetDiffuse(0.9f, 0.1f, 0.2f);
  Insert(6);
  form->ListViewMaterialsEdited(Item("Porcelain"), "Cup white");
  nextFile = tmp / "My Materials/cups.3ds";
  form->ActionSaveExecute();
  form->show();
  form->close();
  ASSERT_NE(rMatReader::FindMaterial("Cup white"), nullptr);

  form->ListViewMaterialsEdited(Item("Cup white"), "Cup blue");
  form->ActionSaveExecute();
  form->show();
  form->close();
  EXPECT_EQ(rMatReader::FindMaterial("Cup white"), nullptr) << "renamed in its file";
  EXPECT_NE(rMatReader::FindMaterial("Cup blue"), nullptr);
  EXPECT_EQ(rMatReader::FindMaterial("#DEFAULT"), own);
  EXPECT_FLOAT_EQ(own->GetDiffuse()[2], 0.2f);
  EXPECT_NE(rMatReader::FindMaterial("red"), nullptr);

  std::filesystem::remove(tmp.Path() / "My Materials" / "cups.3ds");
  form->show();
  form->close();
  EXPECT_EQ(rMatReader::FindMaterial("Cup blue"), nullptr) << "its file is deleted";
}

TEST_F(MaterialEditor, TextureLoadClearAndProjection) {
  rBitmap picture(8, 8, 3);
  const std::string png = tmp / "wood.png";
  ASSERT_TRUE(rBitmapReader::WriteBitmap(rUri::FromLocalPath(png.c_str()), picture, nullptr, nullptr));
  // Ticked on a material without a texture, the projection is that
  // material's: the box shows it again when the material is chosen again,
  // and not on another.
  rMaterial* plastic = Insert(3);
  form->CheckBoxEnvProjection()->click();
  EXPECT_TRUE(plastic->GetEnvironmentProjection());
  rMaterial* m = Insert(4);
  EXPECT_FALSE(form->CheckBoxEnvProjection()->isChecked());
  form->ListViewMaterials()->setCurrentItem(Item("Plastic"));
  ASSERT_EQ(form->GetCurrentMaterial(), plastic);
  EXPECT_TRUE(form->CheckBoxEnvProjection()->isChecked()) << "the projection of a material without texture was lost";
  form->ListViewMaterials()->setCurrentItem(Item("Paint"));
  ASSERT_EQ(form->GetCurrentMaterial(), m);
  EXPECT_FALSE(form->CheckBoxEnvProjection()->isChecked());
  form->ButtonTextureLoadClick();  // cancelled
  EXPECT_EQ(m->GetTexture1(), nullptr);
  // The projection ticked before there is a texture is the loaded one's.
  form->CheckBoxEnvProjection()->click();
  EXPECT_TRUE(form->CheckBoxEnvProjection()->isChecked());
  nextFile = png;
  form->ButtonTextureLoadClick();
  ASSERT_NE(m->GetTexture1(), nullptr);
  EXPECT_EQ(form->TextureGroup()->title().toStdString(), "Texture : wood.png");
  EXPECT_TRUE(m->IsSphereMap());
  form->CheckBoxEnvProjection()->click();
  EXPECT_FALSE(m->IsSphereMap());
  form->CheckBoxEnvProjection()->click();
  EXPECT_TRUE(m->IsSphereMap());
  // A bitmap that cannot be read leaves no texture.
  nextFile = tmp / "missing.png";
  form->ButtonTextureLoadClick();
  EXPECT_EQ(m->GetTexture1(), nullptr);
  EXPECT_EQ(form->TextureGroup()->title().toStdString(), "Texture");
  nextFile = png;
  form->ButtonTextureLoadClick();
  form->ButtonTextureClearClick();
  EXPECT_EQ(m->GetTexture1(), nullptr);
  // Clearing the texture leaves the switch as it was.
  EXPECT_TRUE(m->GetEnvironmentProjection());
  EXPECT_TRUE(form->CheckBoxEnvProjection()->isChecked());
}

// A fresh start, where no "My Materials" folder exists yet: the user makes a
// material, saves it in the folder the save dialog offers, and closes the
// editor. The material is then listed by a material picker and by the
// assignment window.
TEST(MaterialEditorFreshStart, ASavedMaterialReachesThePickersAndTheAssignmentList) {
  zstest::TempDir tmp;
  std::vector<std::unique_ptr<zstest::ScopedEnvKey>> keys;
  for (const char* key : {"Moxel.RootUri", "Moxel.MyComponents", "Moxel.MyLayouts", "Moxel.BitmapUri",
                          "Moxel.MaterialUri", "Moxel.SystemMaterialUri", "Moxel.LegacyMaterialUri",
                          "CurrentProduct.ShowMaterialNote"})
    keys.push_back(std::make_unique<zstest::ScopedEnvKey>(key, nullptr));
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", "2.4");
  settings.setValue("ComponentPath", QString::fromStdString(tmp / "Modulons 2.4"));
  settings.sync();
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(tmp, nullptr);
  settings.remove("ComponentPath");
  settings.sync();
  zsapptest::LoggedBoxes boxes;
  struct ClearLibrary {
    ~ClearLibrary() { rMatReader::Clear(); }
  } clearLibrary;

  auto* editor = qobject_cast<TFormMaterial*>(GetFormByName("FormMaterial"));
  ASSERT_NE(editor, nullptr);
  editor->AskColour = [](unsigned& colour) {
    colour = 0xE0E0E0;
    return true;
  };
  QString offered;
  editor->AskFile = [&](bool, const QString&, const rString&, const QString& folder, QString& file) {
    offered = folder;
    file = QDir(folder).filePath("cups.3ds");
    return true;
  };
  editor->InsertPresetClick(6);
  auto found = editor->ListViewMaterials()->findItems("Porcelain", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  editor->ListViewMaterialsEdited(found.first(), "Cup white");
  editor->ActionSaveExecute();
  EXPECT_TRUE(dLogDialog::Default().Log().empty()) << dLogDialog::Default().Log()[0].text.Str();
  const std::string folder = tmp / "Modulons 2.4/My Materials";
  EXPECT_TRUE(QFileInfo(offered).isDir()) << offered.toStdString();
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/cups.3ds"));
  editor->show();
  editor->close();

  rMaterialComboBox picker;
  picker.LoadMaterials();
  bool listed = false;
  for (int i = 0; i < picker.GetSampleCount(); ++i) listed = listed || picker.GetSample(i).name == "Cup white";
  EXPECT_TRUE(listed);

  auto* assign = qobject_cast<TFormMaterialAssociate*>(GetFormByName("FormMaterialAssociate"));
  ASSERT_NE(assign, nullptr);
  assign->AskMaterialNote = [](bool&) { return true; };
  assign->show();
  EXPECT_FALSE(assign->ListViewMaterials()->findItems("cup white", Qt::MatchExactly).isEmpty());
  assign->hide();
  window.reset();
}
