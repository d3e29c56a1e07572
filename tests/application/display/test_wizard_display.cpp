// The component wizard and the save component dialog over the real main
// window: a two-page wizard opened from its file keeps the values on Back,
// Finish adds the one component as edited and removes the run's folder of
// web files, Cancel adds nothing; the first page shows its picture copied
// beside it; the save dialog on the placed component. Screenshots
// "wizard-*" and "savecomponent".
#include <QCheckBox>
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QTextBrowser>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "apptestsupport.h"
#include "catalogue/unitsavecomponent.h"
#include "commands/rcommander.h"
#include "editors/rscalaredits.h"
#include "editors/rvariableedit.h"
#include "editortestsupport.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcmdevent.h"
#include "rt/rtvariable.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "wizard/rwizard.h"
#include "wizard/unitwizard.h"
#include "wizardtestsupport.h"

namespace {

namespace fs = std::filesystem;

class WizardDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    form = qobject_cast<TFormWizard*>(GetFormByName("FormWizard"));
    ASSERT_TRUE(form);
  }
  void TearDown() override {
    window.reset();
    for (const char* key : {"Application.Docking", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  void Open(const zsapptest::WizardFiles& files, std::function<void(TFormWizard&)> drive) {
    form->RunModal = [drive](TFormWizard& f) {
      f.show();
      [&] { ASSERT_TRUE(QTest::qWaitForWindowExposed(&f)); }();
      drive(f);
      return 0;
    };
    Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(files.WizardUri()));
  }
  static QPushButton* Button(TFormWizard& f, const char* name) { return f.findChild<QPushButton*>(name); }
  // Whether the web page shows the picture's orange and its blue band.
  static bool PictureShown(TFormWizard& f) {
    const QImage shot = f.GetWebPage()->viewport()->grab().toImage();
    int orange = 0, blue = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 220 && c.green() > 120 && c.green() < 160 && c.blue() < 40) ++orange;
        if (c.red() < 40 && c.green() < 50 && c.blue() > 100 && c.blue() < 140) ++blue;
      }
    return orange > 64 * 30 && blue > 64 * 6;
  }
  static rDoubleVarEdit* Field(TFormWizard& f) {
    QList<rVariableEdit*> editors = f.findChildren<rVariableEdit*>();
    return editors.size() == 1 ? qobject_cast<rDoubleVarEdit*>(editors[0]) : nullptr;
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TFormWizard* form = nullptr;
  zsapptest::LoggedBoxes boxes;
};

}  // namespace

TEST_F(WizardDisplay, BackKeepsValuesAndFinishAddsTheEditedComponent) {
  zsapptest::WizardFiles files(tmp);
  rSimResource* crate = nullptr;
  Open(files, [&](TFormWizard& f) {
    ASSERT_TRUE(f.GetWizard() && f.GetWizard()->GetTemplate());
    crate = f.GetWizard()->GetTemplate();
    rDoubleVarEdit* speed = Field(f);
    ASSERT_TRUE(speed);
    zsapptest::EditorHost::Type(speed->GetEdit(), "55");
    QTest::keyClick(speed->GetEdit(), Qt::Key_Return);
    QLineEdit* name = f.GetComponentNameEdit();
    ASSERT_TRUE(name);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Crate XL");
    QTest::keyClick(name, Qt::Key_Return);
    // The page's picture (orange with a dark blue band), copied beside the
    // page, shows in the web page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureShown(f); }, 5000)) << "the page shows no picture";
    zsapptest::Screenshot(&f, "wizard-page1");

    QTest::mouseClick(Button(f, "ButtonNext"), Qt::LeftButton);
    ASSERT_EQ(f.GetPageIndex(), 1);
    QList<rVariableEdit*> size = f.findChildren<rVariableEdit*>();
    ASSERT_EQ(size.size(), 1);
    EXPECT_EQ(size[0]->GetEditLabel().Str(), "Length");
    EXPECT_EQ(Button(f, "ButtonNext")->text().toStdString(), "Finish");
    zsapptest::Screenshot(&f, "wizard-page2");

    QTest::mouseClick(Button(f, "ButtonBack"), Qt::LeftButton);
    speed = Field(f);
    ASSERT_TRUE(speed);
    EXPECT_DOUBLE_EQ(speed->GetEdit()->text().toDouble(), 55);
    EXPECT_EQ(f.GetComponentNameEdit()->text().toStdString(), "Crate");
    QTest::mouseClick(Button(f, "ButtonNext"), Qt::LeftButton);
    ASSERT_EQ(f.GetPageIndex(), 1);
    QTest::mouseClick(Button(f, "ButtonNext"), Qt::LeftButton);  // Finish
  });
  ASSERT_TRUE(crate);
  ASSERT_EQ(zsapptest::ComponentCount(*window), 1);
  EXPECT_EQ(zsapptest::FindNode(window->GetSimContext()->Simulation.GetWorld(), "Crate XL"), crate);
  auto* speed = dynamic_cast<rTVariable<double>*>(crate->GetVariableSpace()->Find("Speed"));
  ASSERT_TRUE(speed);
  EXPECT_DOUBLE_EQ(speed->GetValue(), 55);
  EXPECT_TRUE(fs::is_empty(files.TempFolder())) << "the run's folder is removed";
  EXPECT_FALSE(form->isVisible());
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));
  zsapptest::Screenshot(window.get(), "wizard-finished");

  // The placed component is saved through the save component dialog.
  auto* save = qobject_cast<TFormSaveComponent*>(GetFormByName("FormSaveComponent"));
  ASSERT_TRUE(save);
  bool opened = false;
  save->RunModal = [&](TFormSaveComponent& s) {
    opened = true;
    s.show();
    [&] { ASSERT_TRUE(QTest::qWaitForWindowExposed(&s)); }();
    // The component's own file is offered, never the wizard file.
    EXPECT_TRUE(s.GetFileNameEdit()->text().endsWith("/wizard/crate.rsc")) << s.GetFileNameEdit()->text().toStdString();
    zsapptest::ScreenshotWith(window.get(), &s, "savecomponent");
    s.ButtonCancelClick();
    return 0;
  };
  Manager().Execute("frmShowSaveComponent", 0, nullptr);
  EXPECT_TRUE(opened);
}

TEST_F(WizardDisplay, CancelAddsNothing) {
  zsapptest::WizardFiles files(tmp);
  bool ran = false;
  Open(files, [&](TFormWizard& f) {
    ran = true;
    zsapptest::EditorHost::Type(Field(f)->GetEdit(), "99");
    QTest::keyClick(Field(f)->GetEdit(), Qt::Key_Return);
    QTest::mouseClick(Button(f, "ButtonCancelWizard"), Qt::LeftButton);
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(zsapptest::ComponentCount(*window), 0);
  EXPECT_FALSE(form->isVisible());
}

// A page whose only row is the component name: the field fills what the
// label leaves of the narrowest column, and a name typed into it names the
// component when the field is left ("wizard-nameonly").
TEST_F(WizardDisplay, TheNameFieldOfAPageWithNoOtherEditorFillsTheNarrowestColumn) {
  const char* const namePage =
      "<WizardPage>\n<Description>Name</Description>\n<PageUri>web/front.html</PageUri>\n<Actions>\n"
      "<ComponentNameAction><ComponentName>Crate</ComponentName></ComponentNameAction>\n"
      "</Actions>\n</WizardPage>\n";
  zsapptest::WizardFiles files(tmp, namePage);
  bool ran = false;
  Open(files, [&](TFormWizard& f) {
    ran = true;
    QLineEdit* name = f.GetComponentNameEdit();
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(f.GetValueWidth(), 20);
    f.activateWindow();
    name->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 5000)) << "the name field takes the keyboard";
    name->selectAll();
    QTest::keyClicks(name, "Crate XL");
    EXPECT_EQ(name->parentWidget()->width(), f.GetNameWidth() + 20);
    EXPECT_EQ(f.GetColumnWidth(), f.GetNameWidth() + 20 + 16);
    zsapptest::Screenshot(&f, "wizard-nameonly");
    // The click on Finish takes the focus from the field: the name typed
    // without Enter is the component's.
    QTest::mouseClick(Button(f, "ButtonNext"), Qt::LeftButton);
  });
  EXPECT_TRUE(ran);
  ASSERT_EQ(zsapptest::ComponentCount(*window), 1);
  EXPECT_NE(zsapptest::FindNode(window->GetSimContext()->Simulation.GetWorld(), "Crate XL"), nullptr);
}
