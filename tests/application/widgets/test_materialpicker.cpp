// The material picker (swatch colours, which library materials it lists,
// "*NULL*" first, what a pick raises), the component name edit on the
// sample robot cell (renames through the name check), and the material
// variable editor made by the editor factory.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "celldesk.h"
#include "editortestsupport.h"
#include "commands/rcommander.h"
#include "editors/rmaterialpicker.h"
#include "editors/rmaterialvaredit.h"
#include "editors/rvariableedit.h"
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "rt/rtvariable.h"
#include "scene/rmaterial.h"
#include "service/rmatreader.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"

namespace {

using MatTColor = rMaterialComboBox::TColor;

QStringList MatPickItems(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

// Materials of the library that the tests list: plain, system, unlisted
// and internal ones, with known colours.
struct MatPickLibrary {
  static rMaterial* Make(const char* name, bool system, bool unlisted = false) {
    rMaterial* m = rMatReader::NewMaterial(name);
    m->SetSystem(system);
    m->SetUnlisted(unlisted);
    m->SetDiffuse(0.5f, 0.0f, 0.0f);
    m->SetAmbient(0.0f, 0.0f, 0.25f);
    m->SetSpecular(0.0f, 0.5f, 0.0f);
    return m;
  }
  MatPickLibrary() {
    plain = Make("MatPick Plain", false);
    shiny = Make("MatPick Shiny", false);
    shiny->SetShininess(2.0f / 127.0f);  // exponent about 2
    glossy = Make("MatPick Glossy", false);
    glossy->SetShininess(1.0f);  // exponent 127
    system = Make("MatPick System", true);
    Make("MatPick Unlisted", false, true);
    Make("MatPick Unlisted System", true, true);
    Make("#MatPick Internal", true);
    // Two in real colours, for the picture of the open list.
    rMaterial* brass = Make("MatPick Brass", false);
    brass->SetDiffuse(0.8f, 0.6f, 0.2f);
    brass->SetAmbient(0.2f, 0.15f, 0.05f);
    brass->SetSpecular(0.6f, 0.6f, 0.5f);
    brass->SetShininess(1.5f / 127.0f);
    rMaterial* sky = Make("MatPick Sky", false);
    sky->SetDiffuse(0.3f, 0.5f, 0.9f);
    sky->SetAmbient(0.05f, 0.1f, 0.2f);
    sky->SetSpecular(0.0f, 0.0f, 0.0f);
  }
  rMaterial* plain;
  rMaterial* shiny;
  rMaterial* glossy;
  rMaterial* system;
};

// Made again whenever the library has lost them: other tests of the same
// process empty the library (the material editor's), and whether one of them
// ran since depends on how the tests fall into shards.
MatPickLibrary& MatPickMaterials() {
  static std::unique_ptr<MatPickLibrary> library;
  if (!library || !rMatReader::FindMaterial("MatPick Plain")) library = std::make_unique<MatPickLibrary>();
  return *library;
}

int MatPickIndex(const rMaterialComboBox& picker, const char* name) {
  return picker.GetComboBox()->findText(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// ------------------------------------------------------------------ colours ---

TEST(MaterialPickerColours, FloatsBecomeBytesHeldToTheirChannel) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float r, g, b;
    MatTColor expected;
  };
  for (const Case& c : {
           Case{1.0f, 0.5f, 0.0f, 0x007FFF},  // truncated, red in the low byte
           Case{0.0f, 0.0f, 1.0f, 0xFF0000},
           Case{1.0f, 1.0f, 1.0f, 0xFFFFFF},
           Case{0.2f, 0.2f, 0.2f, 0x333333},
           // Out of range: held at the channel's ends, never spilling over.
           Case{2.0f, 0.0f, 0.0f, 0x0000FF},
           Case{0.0f, 1.5f, 0.0f, 0x00FF00},
           Case{-1.0f, 1.0f, 1.0f, 0xFFFF00},
           Case{nan, 0.5f, inf, 0xFF7F00},
           Case{-inf, 300.0f, 0.5f, 0x7FFF00},
       }) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
    EXPECT_EQ(rMaterialComboBox::MaterialTColor(c.r, c.g, c.b), c.expected);
  }
}

TEST(MaterialPickerColours, SumsSaturateEachChannel) {
  struct Case {
    MatTColor a, b, expected;
  };
  for (const Case& c : {
           Case{0x80FF40, 0x80FF40, 0xFFFF80},  // red 64+64, green held, blue held
           Case{0x030201, 0x010203, 0x040404},
           Case{0x00FF00, 0x000100, 0x00FF00},  // no carry into blue
           Case{0x0000FF, 0x000001, 0x0000FF},  // no carry into green
           Case{0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
           Case{0, 0, 0},
       }) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << " + " << c.b);
    EXPECT_EQ(rMaterialComboBox::colorSum(c.a, c.b), c.expected);
  }
}

// ------------------------------------------------------------------ listing ---

TEST(MaterialPickerList, NullComesFirstAndOnlyListedMaterialsFollow) {
  MatPickMaterials();
  rMaterialComboBox picker;
  EXPECT_EQ(picker.GetCaption(), "Material");
  picker.LoadMaterials();
  const QStringList all = MatPickItems(*picker.GetComboBox());
  ASSERT_FALSE(all.isEmpty());
  EXPECT_EQ(all.front(), "*NULL*");
  EXPECT_EQ(picker.GetComboBox()->currentIndex(), 0);
  EXPECT_EQ(picker.GetSampleCount(), all.size());
  for (const char* listed : {"MatPick Plain", "MatPick Shiny", "MatPick System"})
    EXPECT_TRUE(all.contains(listed)) << listed;
  for (const QString& item : all) {
    EXPECT_FALSE(item.startsWith('#')) << item.toStdString();
    EXPECT_FALSE(item.contains("Unlisted")) << item.toStdString();
  }
  // Entry i describes item i, "*NULL*" a plain white ball.
  const rMaterialComboBox::samplecolor& null = picker.GetSample(0);
  EXPECT_EQ(null.diffuse, 0xFFFFFFu);
  EXPECT_EQ(null.specular, 0xFFFFFFu);
  EXPECT_EQ(null.ambient, 0xFFFFFFu);
  EXPECT_EQ(null.shininess, 0.0);
  const rMaterialComboBox::samplecolor& plain = picker.GetSample(MatPickIndex(picker, "MatPick Plain"));
  EXPECT_EQ(plain.diffuse, 0x00007Fu);
  EXPECT_EQ(plain.ambient, 0x3F0000u);
  EXPECT_EQ(plain.specular, 0x007F00u);

  // System materials only: nothing else follows "*NULL*"; switching back
  // lists everything again.
  picker.SetShowSystemMaterials(true);
  const QStringList system = MatPickItems(*picker.GetComboBox());
  EXPECT_EQ(system.front(), "*NULL*");
  EXPECT_TRUE(system.contains("MatPick System"));
  for (int i = 1; i < system.size(); ++i) {
    rMaterial* m = rMatReader::FindMaterial(system[i].toUtf8().constData());
    ASSERT_NE(m, nullptr) << system[i].toStdString();
    EXPECT_TRUE(m->IsSystem() && !m->IsUnlisted()) << system[i].toStdString();
  }
  picker.SetShowSystemMaterials(false);
  EXPECT_EQ(MatPickItems(*picker.GetComboBox()), all);

  // A material made later is listed only after a reload.
  rMatReader::NewMaterial("MatPick Later");
  EXPECT_EQ(MatPickIndex(picker, "MatPick Later"), -1);
  picker.LoadMaterials();
  EXPECT_GT(MatPickIndex(picker, "MatPick Later"), 0);
}

TEST(MaterialPickerList, SelectingInCodeIsSilentAndAUserPickIsRaised) {
  MatPickLibrary& lib = MatPickMaterials();
  rMaterialComboBox picker;
  int raised = 0;
  picker.OnMaterialChanged = [&](QObject* sender) {
    EXPECT_EQ(sender, &picker);
    ++raised;
  };
  picker.LoadMaterials();
  EXPECT_EQ(picker.GetCurrentMaterial(), nullptr);  // "*NULL*"

  picker.SetCurrentMaterialName("MatPick Shiny");
  EXPECT_EQ(picker.GetCurrentMaterial(), lib.shiny);
  picker.SetCurrentMaterialName("MatPick Nowhere");  // not listed: stays
  EXPECT_EQ(picker.GetCurrentMaterial(), lib.shiny);
  picker.SetCurrentMaterialName("#MatPick Internal");
  EXPECT_EQ(picker.GetCurrentMaterial(), lib.shiny);
  picker.SetCurrentMaterial(lib.plain);
  EXPECT_EQ(picker.GetCurrentMaterial(), lib.plain);
  picker.SetCurrentMaterial(nullptr);
  EXPECT_EQ(picker.GetComboBox()->currentIndex(), 0);
  picker.LoadMaterials();
  EXPECT_EQ(raised, 0);

  // The user picks with the keyboard on the closed list.
  picker.resize(300, 21);
  picker.show();
  picker.SetCurrentMaterial(lib.plain);
  QTest::keyClick(picker.GetComboBox(), Qt::Key_Down);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(picker.GetComboBox()->currentIndex(), MatPickIndex(picker, "MatPick Plain") + 1);
}

// ------------------------------------------------------------------ drawing ---

// One entry drawn into a picture 200 x 18: the swatch is the square from
// (1, 1) to (17, 17), the highlights centred at (5, 5).
struct MatPickDrawn {
  QImage image{200, 18, QImage::Format_RGB32};
  MatTColor At(int x, int y) const {
    const QRgb p = image.pixel(x, y);
    return MatTColor(qRed(p)) | (MatTColor(qGreen(p)) << 8) | (MatTColor(qBlue(p)) << 16);
  }
};

TEST(MaterialPickerDrawing, SwatchesShadeByShininess) {
  MatPickMaterials();
  rMaterialComboBox picker;
  picker.LoadMaterials();
  // The test materials: diffuse 0x00007F, ambient 0x3F0000, specular
  // 0x007F00.
  const MatTColor lit = 0x3F007F;       // diffuse + ambient
  const MatTColor halfLit = 0x3F003F;   // half diffuse + ambient
  const MatTColor rim = 0x3F3F7F;       // lit + half specular
  const MatTColor highlight = 0x3F7F7F;  // lit + specular
  struct Case {
    const char* name;
    MatTColor corner, centre, besideCentre, lowerRight;
  };
  for (const Case& c : {
           Case{"*NULL*", 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
           // No highlight below exponent 1.
           Case{"MatPick Plain", 0x3F0000, lit, lit, halfLit},
           // A small first highlight in the full colour, a one-pixel second.
           Case{"MatPick Shiny", 0x3F0000, highlight, rim, halfLit},
           // A large exponent shrinks both highlights to the centre pixel.
           Case{"MatPick Glossy", 0x3F0000, highlight, lit, halfLit},
       }) {
    SCOPED_TRACE(c.name);
    const int index = MatPickIndex(picker, c.name);
    ASSERT_GE(index, 0);
    MatPickDrawn drawn;
    drawn.image.fill(Qt::magenta);
    {
      QPainter painter(&drawn.image);
      picker.OnDrawItem(&painter, index, drawn.image.rect(), false);
    }
    EXPECT_EQ(drawn.At(1, 1), c.corner);
    EXPECT_EQ(drawn.At(5, 5), c.centre);
    EXPECT_EQ(drawn.At(6, 5), c.besideCentre);
    EXPECT_EQ(drawn.At(13, 13), c.lowerRight);
    EXPECT_NE(drawn.At(0, 0), 0xFF00FFu) << "the whole entry is filled";
  }
  // Indexes outside the list draw nothing.
  MatPickDrawn untouched;
  untouched.image.fill(Qt::magenta);
  {
    QPainter painter(&untouched.image);
    picker.OnDrawItem(&painter, -1, untouched.image.rect(), false);
    picker.OnDrawItem(&painter, picker.GetSampleCount(), untouched.image.rect(), false);
  }
  EXPECT_EQ(untouched.At(5, 5), 0xFF00FFu);
}

TEST(MaterialPickerDrawing, TheOpenListShowsASwatchPerEntry) {
  MatPickMaterials();
  QWidget host;
  host.resize(320, 60);
  auto* picker = new rMaterialComboBox(&host);
  picker->setGeometry(4, 4, 300, 21);
  picker->LoadMaterials();
  picker->SetCurrentMaterialName("MatPick Shiny");
  host.show();
  QComboBox* box = picker->GetComboBox();
  box->showPopup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->view()->isVisible(); }));
  QWidget* popup = box->view()->window();
  const QImage list = popup->grab().toImage();
  EXPECT_FALSE(zsapptest::SaveScreenshot(list, "materialpicker_open").isEmpty());
  EXPECT_FALSE(zsapptest::SaveScreenshot(host.grab().toImage(), "materialpicker_closed").isEmpty());

  // The first row's swatch is the white "*NULL*" ball; the shiny one's
  // centre shows its highlight.
  QListView* view = qobject_cast<QListView*>(box->view());
  ASSERT_NE(view, nullptr);
  const QRect first = view->visualRect(box->model()->index(0, 0));
  const QPoint origin = view->viewport()->mapTo(popup, first.topLeft());
  EXPECT_EQ(list.pixelColor(origin + QPoint(5, 5)), QColor(Qt::white));
  const QRect shiny = view->visualRect(box->model()->index(MatPickIndex(*picker, "MatPick Shiny"), 0));
  const QPoint at = view->viewport()->mapTo(popup, shiny.topLeft()) + QPoint(5, 5);
  EXPECT_EQ(list.pixelColor(at), QColor(0x7F, 0x7F, 0x3F));
  box->hidePopup();
}

// ---------------------------------------------------------------- name edit ---

using MatPickCellDesk = zsapptest::RobotCellDesk;

struct MatPickNameEditTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(desk.loaded) << desk.commander.Error().c_str();
    host.resize(400, 80);
    edit = new rCurrentResourceEdit(&host);
    edit->setGeometry(0, 0, 300, 21);
    host.show();
    resources = desk.Resources();
    ASSERT_NE(resources, nullptr);
    robot1 = desk.Component("Robot1");
    robot2 = desk.Component("Robot2");
    ASSERT_TRUE(robot1 && robot2);
  }
  void TearDown() override { edit->SetCommandManager(nullptr); }

  MatPickCellDesk desk;
  QWidget host;
  rCurrentResourceEdit* edit = nullptr;
  rSimResourceSelection* resources = nullptr;
  rSimNode* robot1 = nullptr;
  rSimNode* robot2 = nullptr;
};

TEST_F(MatPickNameEditTest, ShowsTheOneSelectedComponent) {
  EXPECT_EQ(edit->GetLabel()->text(), " Name");
  EXPECT_FALSE(edit->GetEdit()->isEnabled());
  // Without a command manager it follows nothing.
  resources->SetActiveNode(robot1);
  EXPECT_EQ(edit->GetEdit()->text(), "");
  EXPECT_EQ(edit->GetResource(), nullptr);

  edit->SetCommandManager(&desk.commander);
  edit->Refresh();
  EXPECT_EQ(edit->GetEdit()->text(), "Robot1");
  EXPECT_TRUE(edit->GetEdit()->isEnabled());
  EXPECT_EQ(edit->GetResource(), robot1);

  resources->AddNode(robot2);
  ASSERT_EQ(resources->Count(), 2);
  EXPECT_EQ(edit->GetEdit()->text(), "");
  EXPECT_FALSE(edit->GetEdit()->isEnabled());
  EXPECT_EQ(edit->GetResource(), nullptr);
  // Typing into a disabled field renames nothing.
  edit->EditExit();
  EXPECT_STREQ(robot1->GetName(nullptr), "Robot1");

  resources->Clear();
  EXPECT_FALSE(edit->GetEdit()->isEnabled());
  resources->SetActiveNode(robot2);
  EXPECT_EQ(edit->GetEdit()->text(), "Robot2");
  EXPECT_TRUE(edit->GetEdit()->isEnabled());
}

TEST_F(MatPickNameEditTest, RenamesThroughTheNameCheck) {
  edit->SetCommandManager(&desk.commander);
  resources->SetActiveNode(robot1);
  ASSERT_EQ(edit->GetEdit()->text(), "Robot1");
  struct Case {
    const char* typed;
    bool enter;  // Enter, or the focus leaving the field
    const char* ends;
  };
  for (const Case& c : {
           Case{"Welder", true, "Welder"},
           Case{"Robot2", true, "Robot2 #2"},   // taken: numbered by the check
           Case{"robot2 ", false, "robot2 #2"},  // the check ignores case and blanks
           Case{"Robot1", false, "Robot1"},
       }) {
    SCOPED_TRACE(c.typed);
    edit->GetEdit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->GetEdit()->hasFocus(); }));
    zsapptest::EditorHost::Type(edit->GetEdit(), c.typed);
    if (c.enter)
      QTest::keyClick(edit->GetEdit(), Qt::Key_Return);
    else
      edit->GetEdit()->clearFocus();
    EXPECT_STREQ(robot1->GetName(nullptr), c.ends);
    EXPECT_EQ(edit->GetEdit()->text(), c.ends);
    EXPECT_STREQ(robot2->GetName(nullptr), "Robot2");
  }
}

TEST_F(MatPickNameEditTest, AnEmptyNameIsPassedOnAndTheComponentAnswersItsOwn) {
  edit->SetCommandManager(&desk.commander);
  resources->SetActiveNode(robot1);
  edit->GetEdit()->setText("");
  edit->EditKeyPress();
  // A component without a name of its own answers one made from its class;
  // the field shows what the component answers now.
  const char* now = robot1->GetName(nullptr);
  ASSERT_NE(now, nullptr);
  EXPECT_STRNE(now, "");
  EXPECT_STRNE(now, "Robot1");
  EXPECT_EQ(edit->GetEdit()->text().toStdString(), now);
  robot1->SetName("Robot1");
}

// ---------------------------------------------------------- variable editor ---

struct MatPickVarEditTest : zsapptest::EditorHost {
  void SetUp() override { lib = &MatPickMaterials(); }
  MatPickLibrary* lib = nullptr;
};

TEST_F(MatPickVarEditTest, TheFactoryGivesAPickerThatWritesThePick) {
  rMaterialVariable v("Paint");
  v.SetValue(lib->plain);
  int stored = 0;
  rEventClient client;
  struct Counter {
    int* n;
    void On(rVariable*) { ++*n; }
  } counter{&stored};
  Connect(v.changeEvent, &counter, &Counter::On, &client);
  rVariableEdit* made = rVariableEdit::CreateVarEdit(&v, &host);
  auto* e = dynamic_cast<rMaterialVarEdit*>(made);
  ASSERT_NE(e, nullptr);
  e->setGeometry(0, 0, 300, 21);
  e->Associate(&v);
  e->SetEditLabel("Paint");
  e->show();
  int edited = 0;
  e->OnEdited = [&](QObject*) { ++edited; };
  rMaterialComboBox* picker = e->GetPicker();
  EXPECT_EQ(picker->GetCaption(), "Paint");
  EXPECT_EQ(picker->GetComboBox()->itemText(0), "*NULL*");
  EXPECT_EQ(picker->GetCurrentMaterial(), lib->plain);
  EXPECT_GE(e->GetMinNameWidth(), picker->GetLabel()->sizeHint().width());
  EXPECT_EQ(stored, 0);

  // Changed elsewhere: shown, not written back.
  v.SetValue(lib->shiny);
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(picker->GetCurrentMaterial(), lib->shiny);
  EXPECT_EQ(edited, 0);

  // The user picks: written at once.
  picker->GetComboBox()->setCurrentIndex(MatPickIndex(*picker, "MatPick System"));
  EXPECT_EQ(v.GetValue(), lib->system);
  EXPECT_EQ(stored, 2);
  EXPECT_EQ(edited, 1);
  picker->GetComboBox()->setCurrentIndex(0);
  EXPECT_EQ(v.GetValue(), nullptr);

  // With apply and cancel the pick waits for ApplyChanges.
  e->SetUseApplyCancel(true);
  int requests = 0;
  e->OnChangeRequest = [&](QObject*) { ++requests; };
  picker->GetComboBox()->setCurrentIndex(MatPickIndex(*picker, "MatPick Plain"));
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(v.GetValue(), nullptr);
  e->ApplyChanges();
  EXPECT_EQ(v.GetValue(), lib->plain);

  // Disabled with its row.
  e->SetEnabled(false);
  EXPECT_FALSE(picker->GetComboBox()->isEnabled());
}

TEST_F(MatPickVarEditTest, SystemOnlyVariablesAndOtherTypes) {
  rMaterialVariable systemOnly("Finish", 1);
  systemOnly.SetValue(lib->system);
  auto* e = Make<rMaterialVarEdit>(&systemOnly, "Finish");
  rMaterialComboBox* picker = e->GetPicker();
  EXPECT_TRUE(picker->GetShowSystemMaterialsOnly());
  const QStringList items = MatPickItems(*picker->GetComboBox());
  EXPECT_EQ(items.front(), "*NULL*");
  EXPECT_TRUE(items.contains("MatPick System"));
  EXPECT_FALSE(items.contains("MatPick Plain"));
  EXPECT_EQ(picker->GetCurrentMaterial(), lib->system);

  // A variable of another type: an empty picker that writes nothing.
  rTVariable<double> number("Number");
  number.SetValue(1.5);
  e->Associate(&number);
  EXPECT_EQ(picker->GetComboBox()->count(), 0);
  EXPECT_EQ(picker->GetCurrentMaterial(), nullptr);
  e->ApplyChanges();
  EXPECT_EQ(number.GetValue(), 1.5);
  // Bound again to the material: listed and selected again.
  e->Associate(&systemOnly);
  EXPECT_EQ(picker->GetCurrentMaterial(), lib->system);
}

}  // namespace
