// The parameter bar inside a real main window (offscreen): the angle
// convention of the product family, the strips that follow the running
// commands and their modes, the light slider, and value commands that
// register after the bar.
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

#include "commands/rcommander.h"
#include "cubemesh.h"
#include "editors/rvalueedit.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "scene/rdsglight.h"
#include "scene/rgeocontainer.h"
#include "scene/rpolymesh.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"
#include "service/rvaluecommands.h"
#include "simcontext/rsimcontext.h"
#include "simulation/interface/rplugplaycommand.h"
#include "startup/rparameterinfo.h"
#include "startup/rproductselection.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitdynabar.h"

namespace {

// The arguments are the turns about X, Y and Z in degrees, in that order, so DynaBarWPR(0, 0, 30)
// turns about Z alone.
rMatrix DynaBarWPR(double w, double p, double r) {
  rMatrix m;
  m.SetWPR(w, p, r);
  return m;
}

// Each case runs for both families and in both directions: the rotation is read into the three
// fields, then the fields are written back into a matrix. The write must use the same family flag
// as the read, since the other one would swap A and C.
TEST(DynaBarAngles, TheFamilyDecidesWhichFieldShowsWhichAngle) {
  struct Case {
    const char* what;
    rMatrix rotation;
    // The two expected triples mirror each other: W, P, R appear as C, B, A under "ZEMO" and as A,
    // B, C otherwise. B is P in both, so W 10, P -25, R 140 reads {140, -25, 10} or {10, -25,
    // 140}.
    std::array<double, 3> zemo;   // A, B, C under "ZEMO"
    std::array<double, 3> other;  // A, B, C under any other family
  };
  const Case cases[] = {
      {"about Z alone", DynaBarWPR(0, 0, 30), {30, 0, 0}, {0, 0, 30}},
      {"about X alone", DynaBarWPR(20, 0, 0), {0, 0, 20}, {20, 0, 0}},
      {"about Y alone", DynaBarWPR(0, 15, 0), {0, 15, 0}, {0, 15, 0}},
      {"all three", DynaBarWPR(10, -25, 140), {140, -25, 10}, {10, -25, 140}},
      // At P = 90 only W - R is defined; the read-back puts it into R, so
      // the whole turn shows in A under "ZEMO" and in C otherwise.
      {"straight up", DynaBarWPR(0, 90, -40), {-40, 90, 0}, {0, 90, -40}},
  };
  for (const Case& c : cases) {
    for (bool zemo : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (zemo ? " (ZEMO)" : " (other)"));
      const std::array<double, 3> got = TFormDynaBar::FieldsOfRotation(zemo, c.rotation);
      const std::array<double, 3>& want = zemo ? c.zemo : c.other;
      // The angles are recovered from the matrix, so they are compared with a tolerance and not
      // exactly. "ABC"[i] picks the field's letter for the message, for example B when i is 1.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "field " << "ABC"[i];
      // Writing the fields back gives the same rotation, the position kept.
      rMatrix placed = c.rotation;
      placed.SetPosition(1, 2, 3);
      // This start matrix gets a position but no rotation, so the turn found in the result can
      // only come from the fields, and the position only from the matrix passed in.
      rMatrix start;
      start.SetPosition(1, 2, 3);
      const rMatrix back = TFormDynaBar::WithRotationFromFields(zemo, start, got);
      // Comparing whole matrices covers rotation and position at once. It also holds at P = 90,
      // where different W and R pairs describe the same turn.
      for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) EXPECT_NEAR(back(row, col), placed(row, col), 1e-9) << row << "," << col;
    }
  }
}

// A number command of the kind a plug-in brings: it waits for input until
// it is told "Done".
class DynaBarNumberCommand : public rCommand, public rDoubleValue {
public:
  // The single state, Wait, names Input as the event method, and Input does nothing. Nothing in
  // the class therefore ends the command, and a test that starts it has to abort it.
  DynaBarNumberCommand() : rCommand(Interactive) { AddState(&DynaBarNumberCommand::Wait); }
  void Wait() { ProcessEventMethod(&DynaBarNumberCommand::Input); }
  void Input(rCommandEvent*, rWindowData*) {}
  double GetDoubleValue() const override { return value; }
  void SetDoubleValue(double v) override { value = v; }
  rString GetValueDescription() const override { return "Gap"; }
  // The start value differs from the 5 typed later, so a check on this member shows that the bar
  // really wrote through SetDoubleValue.
  double value = 7;
};

// A length command that may or may not wait for "Done".
class DynaBarLengthCommand : public rCommand, public rVectorLengthValue {
public:
  // The flag is fixed at construction and handed out by RequiresCompleting, which decides whether
  // the length strip offers its Done button.
  explicit DynaBarLengthCommand(bool completing) : rCommand(Interactive), completing(completing) {
    AddState(&DynaBarLengthCommand::Wait);
  }
  void Wait() { ProcessEventMethod(&DynaBarLengthCommand::Input); }
  void Input(rCommandEvent*, rWindowData*) {}
  double GetVectorLength() const override { return length; }
  void SetVectorLength(double v) override { length = v; }
  bool RequiresCompleting() const override { return completing; }
  rString GetLengthDescription() const override { return "Offset"; }
  bool completing;
  double length = 12.5;
};

// A snap that may or may not take a typed point.
class DynaBarSnapCommand : public rCommand, public rManualSnapEntry {
public:
  // The flag comes back from AllowsManualEntry. When it is false the command can still run, but
  // the bar must not show the snap strip for it.
  explicit DynaBarSnapCommand(bool manual) : rCommand(Interactive), manual(manual) {
    AddState(&DynaBarSnapCommand::Wait);
  }
  void Wait() { ProcessEventMethod(&DynaBarSnapCommand::Input); }
  void Input(rCommandEvent*, rWindowData*) {}
  bool AllowsManualEntry() const override { return manual; }
  rString GetSnapDescription() const override { return "Pick the corner"; }
  // A position is reported from the start, so the snap fields have numbers to show before anything
  // is typed.
  bool HasSnapPosition() const override { return true; }
  rVector GetSnapPosition() const override { return point; }
  void SetSnapPosition(const rVector& p) override { point = p; }
  // This only counts the call and leaves the command running, so the test can tell one
  // confirmation from several.
  void ManualEntryCompleted() override { ++completed; }
  bool manual;
  // Three different coordinates make a field tied to the wrong axis show up in the checks.
  rVector point{1, 2, 3};
  int completed = 0;
};

// Counts the notifications a command sends, by kind.
struct DynaBarNoticeCounter : rEventClient {
  // Kinds are kept in order of arrival, so a test can compare the whole list to prove that nothing
  // else was sent, or look at the last entry for the newest notice.
  void On(rCommand*, rCommand::NotificationType type) { types.push_back(type); }
  std::vector<int> types;
};

// Gives each test a main window of its own and finds the bar in it. The fixture owns the window
// only; the bar is a child widget inside it, so the pointer is good until the window is reset. The
// helpers go through the window's command manager and the bar's named child widgets, the way a
// user's actions would reach them.
class DynaBarTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The environment is shared by the whole process, so the language entry is set to the same
    // state before the window is built and again after it is gone. Label texts are compared
    // literally in these tests.
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
    // The file has to exist before the window is built, because the arguments name it; "/p=P"
    // repeats the name of the section written here.
    zstest::WriteFile(tmp / "p.ini", "[P]\n");
    QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(tmp / "Zemostudio")));
    // The cast gives null both when no such form is registered and when it has another type, so
    // the check that follows covers either case.
    bar = qobject_cast<TFormDynaBar*>(GetFormByName("FormDynaBar"));
    ASSERT_NE(bar, nullptr);
    // Fields take what is typed only while they show.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp or a test left early by an ASSERT, so the window may
    // be null or commands may still be active. They are aborted while the window and the bar still
    // exist.
    if (window) Manager().Abort(true);
    window.reset();
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  // The cast relies on the class ID to name the right type. The object returned holds the matrix
  // that the translate and rotate fields show and change.
  rApplicationData& AppData() {
    return *static_cast<rApplicationData*>(Manager().GetSelectionPool()->GetSelectionClass(rApplicationData::ClassID));
  }
  QWidget* Strip(const char* name) { return bar->findChild<QWidget*>(name); }
  // The type defaults to the number field, the most common request here. A missing child is
  // reported by name before the caller uses the pointer.
  template <class T = rValueEdit>
  T* Child(const char* name) {
    T* found = bar->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Works on a copy of the current product so that only the family name changes, then hands it
  // back through SetProduct, which is what lets the bar notice the new family.
  void SetFamily(const char* family) {
    rProductInfo product = window->GetCurrentProduct()->GetProduct();
    product.FamilyName = family;
    window->GetCurrentProduct()->SetProduct(product);
  }
  // The number a field shows.
  double Shown(const char* field) { return Child(field)->text().toDouble(); }
  // Types the text into the field and confirms it, as the user does.
  static void Type(rValueEdit* field, const char* text) {
    // Selecting everything first makes the typed keys replace the old text instead of being added
    // to it.
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }
  // Uses isHidden, which tells whether the strip itself was hidden, and not isVisible, which would
  // also depend on its parents. The names come in the order of this list, not in the order the
  // commands started: translate followed by rotate still gives PanelRotate, PanelMove.
  QStringList ShownStrips() {
    QStringList shown;
    for (const char* name : {"PanelRotate", "PanelMove", "PanelPlugPlay", "PanelLightControl", "PanelVectorLength",
                             "PanelDoubleValue", "PanelBoolValue", "PanelOsnap", "PanelTextureCoordinates"})
      if (!Strip(name)->isHidden()) shown << name;
    return shown;
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TFormDynaBar* bar = nullptr;
};

TEST_F(DynaBarTest, TheBarDocksUnderTheToolBarsFollowsTheRegisteredCommandsAndShowsNothingAtRest) {
  EXPECT_EQ(bar->parentWidget(), window->findChild<QWidget*>("PanelDynaBar"));
  EXPECT_EQ(bar->GetMainWindow(), window.get());
  EXPECT_TRUE(ShownStrips().isEmpty());
  rCommander* commander = window->GetCommandManager();
  // The index serves both as the Followed value and as the position in FollowedNames, so the two
  // must stay in the same order.
  for (int i = 0; i < TFormDynaBar::FollowedCount; ++i) {
    const auto which = TFormDynaBar::Followed(i);
    rCommand* registered = commander->GetCommand(TFormDynaBar::FollowedNames[i]);
    // Every name, the value holders and the texture command included, is
    // its registered command.
    ASSERT_NE(registered, nullptr) << TFormDynaBar::FollowedNames[i];
    EXPECT_EQ(bar->GetFollowed(which), registered) << TFormDynaBar::FollowedNames[i];
  }
  for (const char* field : {"TransX", "RotA", "rValueEditVectorLength", "rSnapZ", "ValueV"})
    EXPECT_EQ(Child(field)->GetFormatString(), "%.2f") << field;
}

TEST_F(DynaBarTest, TranslateShowsThePositionAndATypedValueMovesItAndEndingHidesTheStrip) {
  rMatrix at;
  // Y has three decimals on purpose: the field shows 200.46, so a value written back from the text
  // can be told from the stored 200.456.
  at.SetPosition(100, 200.456, 300);
  AppData().SetObjectMatrix(at);
  DynaBarNoticeCounter notices;
  auto* translate = dynamic_cast<rTranslateCommand*>(bar->GetFollowed(TFormDynaBar::Translate));
  ASSERT_NE(translate, nullptr);
  // Connected before the command starts, so the list covers the whole run.
  Connect(translate->GetNotificationEvent(), &notices, &DynaBarNoticeCounter::On, &notices);

  ASSERT_TRUE(Manager().Execute("simTranslate"));
  EXPECT_EQ(ShownStrips(), QStringList{"PanelMove"});
  EXPECT_EQ(Child("TransX")->text(), "100");
  EXPECT_EQ(Child("TransY")->text(), "200.46");
  EXPECT_EQ(Child("TransZ")->text(), "300");
  // Leaving a field untouched writes nothing: the shown value is rounded.
  Child("TransY")->VEExit(nullptr);
  EXPECT_EQ(AppData().GetObjectMatrix().GetP().y, 200.456);
  EXPECT_TRUE(notices.types.empty());

  Type(Child("TransX"), "1500/4");
  // The field works out the expression, 1500 / 4 = 375, and only the edited axis may be written.
  EXPECT_NEAR(AppData().GetObjectMatrix().GetP().x, 375.0, 1e-9);
  EXPECT_EQ(AppData().GetObjectMatrix().GetP().y, 200.456) << "Y took its rounded text";
  EXPECT_EQ(notices.types, std::vector<int>{rCommand::TypedChanged});
  // A reset puts that axis to zero the same way.
  QTest::mouseClick(Child<QToolButton>("ResetY"), Qt::LeftButton);
  EXPECT_NEAR(AppData().GetObjectMatrix().GetP().y, 0.0, 1e-9);
  EXPECT_EQ(Child("TransY")->text(), "0");

  Manager().Abort(true);
  EXPECT_TRUE(ShownStrips().isEmpty());
}

TEST_F(DynaBarTest, RotationFieldsFollowTheFamilyAndWriteTheRotationBack) {
  AppData().SetObjectMatrix(DynaBarWPR(0, 0, 30));
  SetFamily("OTHER");
  auto* radio2D = Child<QRadioButton>("RadioButton2D");
  EXPECT_FALSE(radio2D->isHidden());
  ASSERT_TRUE(Manager().Execute("simRotate"));
  EXPECT_EQ(ShownStrips(), QStringList{"PanelRotate"});
  EXPECT_NEAR(Shown("RotA"), 0, 1e-9);
  EXPECT_NEAR(Shown("RotC"), 30, 1e-9);
  // The family changes while the strip shows: the fields follow at once.
  SetFamily("ZEMO");
  EXPECT_TRUE(radio2D->isHidden());
  EXPECT_NEAR(Shown("RotA"), 30, 1e-9);
  EXPECT_NEAR(Shown("RotC"), 0, 1e-9);
  // C is the turn about X under "ZEMO".
  Type(Child("RotC"), "45");
  double w = 0, p = 0, r = 0;
  // The typed 45 must arrive in W, while R keeps the 30 that the matrix started with and P stays
  // 0.
  AppData().GetObjectMatrix().GetWPR(&w, &p, &r, 1);
  EXPECT_NEAR(w, 45, 1e-9);
  EXPECT_NEAR(p, 0, 1e-9);
  EXPECT_NEAR(r, 30, 1e-9);
  Manager().Abort(true);
  EXPECT_TRUE(ShownStrips().isEmpty());
}

TEST_F(DynaBarTest, TwoRunningCommandsShowTwoStripsAndTheRowGrowsToHoldThem) {
  QWidget* row = window->findChild<QWidget*>("PanelTop2");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->height(), 30);
  ASSERT_TRUE(Manager().Execute("simTranslate"));
  // As a sub-step, rotate runs inside translate without ending it, so both commands are active
  // together.
  ASSERT_TRUE(Manager().Execute(bar->GetFollowed(TFormDynaBar::Rotate), rCommand::SubStep, nullptr));
  EXPECT_EQ(ShownStrips(), (QStringList{"PanelRotate", "PanelMove"}));
  // The row changes its height only once events are handled, so the test waits for it, for up to
  // three seconds, instead of reading it at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return row->height() == 60; }, 3000)) << row->height();
  Manager().Abort(true);
  EXPECT_TRUE(ShownStrips().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return row->height() == 30; }, 3000)) << row->height();
}

TEST_F(DynaBarTest, TheModeButtonsSwitchPlugAndPlayBetweenWorldAndScreenSpace) {
  auto* pnp = dynamic_cast<rPlugPlayCommand*>(bar->GetFollowed(TFormDynaBar::PlugPlay));
  ASSERT_NE(pnp, nullptr);
  // The 2D button is hidden under "ZEMO", so another family is set before it is clicked.
  SetFamily("OTHER");
  auto* radio2D = Child<QRadioButton>("RadioButton2D");
  auto* radio3D = Child<QRadioButton>("RadioButton3D");
  EXPECT_TRUE(radio3D->isChecked());
  // The strip shows while a plug-and-play command runs; its buttons are
  // clicked there.
  bar->findChild<QWidget*>("PanelPlugPlay")->show();
  QTest::mouseClick(radio2D, Qt::LeftButton);
  EXPECT_FALSE(pnp->GetScreenSpacePlugPlay());
  QTest::mouseClick(radio3D, Qt::LeftButton);
  EXPECT_TRUE(pnp->GetScreenSpacePlugPlay());
  QTest::mouseClick(radio2D, Qt::LeftButton);
  EXPECT_FALSE(pnp->GetScreenSpacePlugPlay());
}

TEST_F(DynaBarTest, InsidePlugAndPlayOnlyItsStripShowsAndItsCommandIsMarkedChecked) {
  // The program's own command is kept so that it can be registered again at the end.
  rCommand* pnp = bar->GetFollowed(TFormDynaBar::PlugPlay);
  ASSERT_NE(pnp, nullptr);
  // A stand-in of plug-and-play that waits, so a translate can run inside.
  DynaBarNumberCommand waiting;
  window->GetCommandManager()->RegisterCommand("simPlugPlay", &waiting);
  ASSERT_EQ(bar->GetFollowed(TFormDynaBar::PlugPlay), &waiting);
  ASSERT_TRUE(Manager().Execute("simPlugPlay"));
  EXPECT_TRUE(bar->InPlugPlayMode());
  EXPECT_TRUE(waiting.IsChecked());
  ASSERT_TRUE(Manager().Execute(bar->GetFollowed(TFormDynaBar::Translate), rCommand::SubStep, nullptr));
  // The translate is active here too, yet its strip stays hidden, unlike when it runs on its own.
  EXPECT_EQ(ShownStrips(), QStringList{"PanelPlugPlay"});
  Manager().Abort(true);
  EXPECT_TRUE(ShownStrips().isEmpty());
  EXPECT_FALSE(bar->InPlugPlayMode());
  EXPECT_FALSE(waiting.IsChecked());
  // The waiting command dies with this test body while the window lives until TearDown, so the
  // name goes back to the program's command first.
  window->GetCommandManager()->RegisterCommand("simPlugPlay", pnp);
}

TEST_F(DynaBarTest, TheLightSliderShowsAndSetsTheIntensityAndDoneEndsTheCommand) {
  rSimContext* sim = window->GetSimContext();
  sim->SunLight.SetIntensity(0.456);
  ASSERT_TRUE(Manager().Execute("simRotateLight"));
  EXPECT_TRUE(bar->InLightMode());
  EXPECT_EQ(ShownStrips(), QStringList{"PanelLightControl"});
  auto* slider = Child<QSlider>("TrackBarIntensity");
  // The slider holds whole percents and the fraction is cut off, not rounded: 0.456 * 100 = 45.6
  // gives 45.
  EXPECT_EQ(slider->value(), 45);
  // Had the slider written its own position back, the light would now be at 0.45.
  EXPECT_DOUBLE_EQ(sim->SunLight.GetIntensity(), 0.456) << "showing the light changed it";
  // A rotate inside the light command leaves the light strip alone.
  auto* rotate = dynamic_cast<rRotateCommand*>(bar->GetFollowed(TFormDynaBar::Rotate));
  ASSERT_NE(rotate, nullptr);
  ASSERT_TRUE(Manager().Execute(rotate, rCommand::SubStep, nullptr));
  EXPECT_EQ(ShownStrips(), QStringList{"PanelLightControl"});
  // Stops the inner command alone; the light command around it must stay active and keep its
  // strip.
  rotate->StopCommand();
  ASSERT_FALSE(rotate->IsActive());
  EXPECT_EQ(ShownStrips(), QStringList{"PanelLightControl"});
  ASSERT_TRUE(bar->GetFollowed(TFormDynaBar::RotateLight)->IsActive());

  slider->setValue(50);
  // One slider move sets both lights: at 50 the sun goes to 0.5 and the ambient light to 0.2.
  EXPECT_DOUBLE_EQ(sim->SunLight.GetIntensity(), 0.5);
  EXPECT_DOUBLE_EQ(sim->AmbientLight.GetIntensity(), 0.2);
  // Reset puts the lights back and the slider follows.
  QTest::mouseClick(Child<QWidget>("ButtonLightReset"), Qt::LeftButton);
  // The reset value itself is not fixed here, only that it differs from 0.5 and that the slider
  // shows it cut to whole percents.
  EXPECT_NE(sim->SunLight.GetIntensity(), 0.5);
  EXPECT_EQ(slider->value(), int(sim->SunLight.GetIntensity() * 100.0));
  slider->setValue(50);
  QTest::mouseClick(Child<QWidget>("ButtonLightDone"), Qt::LeftButton);
  EXPECT_FALSE(bar->GetFollowed(TFormDynaBar::RotateLight)->IsActive());
  EXPECT_TRUE(ShownStrips().isEmpty());
  EXPECT_FALSE(bar->InLightMode());
}

TEST_F(DynaBarTest, AValueCommandRegisteredLaterIsFollowedAndTheTypedNumberReachesIt) {
  DynaBarNumberCommand number;
  DynaBarNoticeCounter notices;
  Connect(number.GetNotificationEvent(), &notices, &DynaBarNoticeCounter::On, &notices);
  window->GetCommandManager()->RegisterCommand("utilDoubleValue", &number);
  ASSERT_EQ(bar->GetFollowed(TFormDynaBar::DoubleValue), &number);
  ASSERT_TRUE(Manager().Execute("utilDoubleValue"));
  EXPECT_EQ(ShownStrips(), QStringList{"PanelDoubleValue"});
  EXPECT_EQ(Child<QLabel>("PanelDoubleValueLabel")->text(), "Gap");
  Type(Child("rValueEditDoubleValue"), "2.5*2");
  EXPECT_DOUBLE_EQ(number.value, 5.0);
  EXPECT_EQ(notices.types, std::vector<int>{rCommand::TypedChanged});
  QTest::mouseClick(Child<QWidget>("ButtonDoubleValueDone"), Qt::LeftButton);
  // The Done button only asks for completion. This command does not act on the request, so it is
  // aborted below.
  EXPECT_EQ(notices.types.back(), rCommand::CompletionAsked);
  Manager().Abort(true);
  EXPECT_TRUE(ShownStrips().isEmpty());
}


TEST_F(DynaBarTest, LengthAndSnapStripsShowTheirDoneAndManualEntryAsTheCommandAllows) {
  // Both commands are made anew in each pass and destroyed at its end, so the second pass
  // registers fresh ones under the same names.
  for (bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "completing, manual entry" : "not completing, no manual entry");
    DynaBarLengthCommand length(allowed);
    DynaBarSnapCommand snap(allowed);
    window->GetCommandManager()->RegisterCommand("utilVectorLength", &length);
    window->GetCommandManager()->RegisterCommand("simOsnap", &snap);
    ASSERT_EQ(bar->GetFollowed(TFormDynaBar::VectorLength), &length);

    ASSERT_TRUE(Manager().Execute("utilVectorLength"));
    EXPECT_EQ(ShownStrips(), QStringList{"PanelVectorLength"});
    EXPECT_EQ(Child<QLabel>("PanelVectorLengthLabel")->text(), "Offset");
    // A fraction is shown with two decimals, while a whole number stands bare, as the 3 in rSnapZ
    // does below.
    EXPECT_EQ(Child("rValueEditVectorLength")->text(), "12.50");
    EXPECT_EQ(Child<QWidget>("ButtonComplete")->isVisible(), allowed);
    Type(Child("rValueEditVectorLength"), "40");
    EXPECT_EQ(length.length, 40);

    ASSERT_TRUE(Manager().Execute("simOsnap", rCommand::SubStep));
    if (allowed) {
      EXPECT_EQ(ShownStrips(), (QStringList{"PanelVectorLength", "PanelOsnap"}));
      EXPECT_EQ(Child<QLabel>("PanelOsnapLabel")->text(), "Pick the corner");
      EXPECT_EQ(Child("rSnapZ")->text(), "3");
      Type(Child("rSnapY"), "-20");
      // Only Y was typed, so X and Z must keep 1 and 3.
      EXPECT_EQ(snap.point, rVector(1, -20, 3));
      QTest::mouseClick(Child<QWidget>("OsnapDone"), Qt::LeftButton);
      EXPECT_EQ(snap.completed, 1);
    } else {
      EXPECT_EQ(ShownStrips(), QStringList{"PanelVectorLength"}) << "a snap without manual entry showed its strip";
    }
    Manager().Abort(true);
    EXPECT_TRUE(ShownStrips().isEmpty());
  }
  // The commands go before the window: the bar forgets them.
  EXPECT_EQ(bar->GetFollowed(TFormDynaBar::VectorLength), nullptr);
  EXPECT_EQ(bar->GetFollowed(TFormDynaBar::Osnap), nullptr);
}

// The program's own snap takes typed points: the position snap of a running
// translate shows the snap strip beside the translation strip, and the
// point typed there, confirmed with Done, is where the translation goes.
TEST_F(DynaBarTest, TheProgramsSnapShowsItsStripAndDoneUsesTheTypedPoint) {
  auto* osnap = dynamic_cast<rOsnapCommand*>(bar->GetFollowed(TFormDynaBar::Osnap));
  ASSERT_NE(osnap, nullptr) << "the program's simOsnap is not the object snap";
  auto* translate = dynamic_cast<rTranslateCommand*>(bar->GetFollowed(TFormDynaBar::Translate));
  ASSERT_NE(translate, nullptr);
  ASSERT_TRUE(Manager().Execute("simTranslate"));
  // The position snap in turn starts the object snap, so three commands are involved: translate,
  // the position snap and simOsnap.
  ASSERT_TRUE(Manager().Execute("simPositionSnap", rCommand::SubStep));
  ASSERT_TRUE(osnap->IsActive());
  EXPECT_EQ(ShownStrips(), (QStringList{"PanelMove", "PanelOsnap"}));
  EXPECT_EQ(Child<QLabel>("PanelOsnapLabel")->text(), "Snap Point");

  Type(Child("rSnapX"), "120");
  Type(Child("rSnapY"), "-40");
  Type(Child("rSnapZ"), "2*35");
  ASSERT_TRUE(osnap->HasSnapPosition());
  // Each field changes its own axis and keeps those typed before; the last one works out 2 * 35 =
  // 70.
  EXPECT_EQ(osnap->GetSnapPosition(), rVector(120, -40, 70));
  QTest::mouseClick(Child<QWidget>("OsnapDone"), Qt::LeftButton);
  // Done ends the snap but not the translate, which takes over the point and carries on with its
  // own strip.
  EXPECT_FALSE(osnap->IsActive());
  EXPECT_TRUE(osnap->IsValidSnapPoint());
  EXPECT_EQ(ShownStrips(), QStringList{"PanelMove"});
  EXPECT_TRUE(translate->IsActive());
  EXPECT_EQ(translate->GetWorldPosition(), rVector(120, -40, 70));
  EXPECT_DOUBLE_EQ(Shown("TransZ"), 70.0);
  Manager().Abort(true);
  EXPECT_TRUE(ShownStrips().isEmpty());
}

TEST_F(DynaBarTest, SliceFeatureTakesItsPlaneFromTheTranslateAndRotateStripsAndEnterSlices) {
  auto* features =
      dynamic_cast<rFeatureSelection*>(Manager().GetSelectionPool()->GetSelectionClass(rFeatureSelection::ClassID));
  ASSERT_NE(features, nullptr);
  auto* slice = dynamic_cast<rFeatureClipCommand*>(window->GetCommandManager()->GetCommand("geoClipDivideFeature"));
  ASSERT_NE(slice, nullptr);
  auto* translate = bar->GetFollowed(TFormDynaBar::Translate);
  auto* rotate = bar->GetFollowed(TFormDynaBar::Rotate);
  SetFamily("OTHER");
  rRootFeature root;
  rGeoContainer shown;
  root.SetGeometry(&shown);
  auto* block = new rGeoFeature();
  block->SetName("Block");
  // The box is centred at Z 50, which is where the first 50 in the TransZ field comes from.
  block->AddMesh(zstest::QuadBox(50, rVector(0, 0, 50)));
  root.AddLastChild(block);
  // The features are evaluated before the slice runs, with the same event object for begin and
  // end, so that the block has geometry to measure and cut.
  rFeatureEvaluation ev;
  root.EvaluateFeaturesBegin(&ev, true);
  root.EvaluateFeaturesEnd(&ev, true);
  // The slice works on the selected feature, so the block has to be selected before the command
  // starts.
  features->ClearAndAddFeature(block);

  // The plane's frame starts at the feature's centre, Z up; Escape ends the
  // command and its strips with nothing cut.
  ASSERT_TRUE(Manager().Execute("geoClipDivideFeature"));
  EXPECT_EQ(ShownStrips(), (QStringList{"PanelRotate", "PanelMove"}));
  EXPECT_EQ(Child("TransZ")->text(), "50");
  Type(Child("TransZ"), "20");
  // The slice reads its plane from the strips as they change, so the typed 20 is there before
  // anything is confirmed.
  EXPECT_EQ(slice->GetSlicePoint(), rVector(0, 0, 20));
  Manager().Abort(true);
  EXPECT_FALSE(slice->IsActive());
  EXPECT_TRUE(ShownStrips().isEmpty());
  EXPECT_EQ(root.GetChildCount(), 1);

  ASSERT_TRUE(Manager().Execute("geoClipDivideFeature"));
  EXPECT_EQ(Child("TransZ")->text(), "50") << "a new run starts from the feature's centre";
  // B turns the frame about Y: its Z, the plane's normal, goes along +X.
  Type(Child("RotB"), "90");
  // A plane beside the block cuts nothing: refused, and the plane is placed
  // again in the same strips.
  Type(Child("TransX"), "300");
  window->GetCommandManager()->Enter();
  // A refused Enter leaves the command running and the typed 300 in its field, ready to be
  // corrected.
  EXPECT_TRUE(slice->IsActive());
  EXPECT_EQ(ShownStrips(), (QStringList{"PanelRotate", "PanelMove"}));
  EXPECT_EQ(root.GetChildCount(), 1);
  EXPECT_EQ(Child("TransX")->text(), "300");
  Type(Child("TransX"), "100/5");
  // X comes from 100 / 5 = 20, and Z is still the block's centre. Turning the frame by 90 degrees
  // about Y takes its Z axis from (0, 0, 1) to (1, 0, 0), which is the normal checked next.
  EXPECT_NEAR(slice->GetSlicePoint().x, 20.0, 1e-9);
  EXPECT_NEAR(slice->GetSlicePoint().z, 50.0, 1e-9);
  EXPECT_NEAR(slice->GetSliceNormal().x, 1.0, 1e-9);
  EXPECT_NEAR(slice->GetSliceNormal().z, 0.0, 1e-9);
  window->GetCommandManager()->Enter();
  EXPECT_FALSE(slice->IsActive());
  EXPECT_FALSE(translate->IsActive());
  EXPECT_FALSE(rotate->IsActive());
  EXPECT_TRUE(ShownStrips().isEmpty());
  // The cut keeps the original feature as the part behind the plane, ending at X = 20, and adds
  // the part in front, starting there, as a second child of the root.
  ASSERT_EQ(root.GetChildCount(), 2);
  rVector lo, hi;
  block->GetGeometry().GetBoundingBox(lo, hi);
  EXPECT_NEAR(hi.x, 20.0, 1e-9);
  auto* front = dynamic_cast<rGeoFeature*>(root.GetChild(1));
  ASSERT_NE(front, nullptr);
  front->GetGeometry().GetBoundingBox(lo, hi);
  EXPECT_NEAR(lo.x, 20.0, 1e-9);
  EXPECT_EQ(features->Count(), 2);
  // The selection outlives this body but the root and its features do not, so it must let go of
  // them here.
  features->Clear();
}

}  // namespace
