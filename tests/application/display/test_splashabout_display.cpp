// The splash and the about box of the real main window: the splash shows the
// product name only for the family "ZEMO" and the progress text in the
// product's colour 4; the about box shows title, version and build date,
// the family's contacts with their fixed texts and links, and the agreement
// followed by the acknowledgements. Screenshots "splash-*" and "about-*".
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "startup/rdocuments.h"
#include "startup/rproductselection.h"
#include "startup/unitsplash.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitabout.h"

namespace {

class SplashAboutDisplay : public ::testing::Test {
protected:
  void Make(const std::string& ini) {
    window = zsapptest::MakeMainWindow(tmp, ini.c_str());
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void SetProduct(const char* family) {
    rProductInfo product = window->GetCurrentProduct()->GetProduct();
    product.FamilyName = family;
    window->GetCurrentProduct()->SetProduct(product);
  }
  void TearDown() override {
    SetUrlOpener({});
    window.reset();
    for (const char* key : {"Application.Docking", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
};

TEST_F(SplashAboutDisplay, TheSplashNamesZemoProductsAndShowsProgressInColourFour) {
  ASSERT_NO_FATAL_FAILURE(Make("Color4=255\n"));  // red, in the ini's blue-green-red order
  auto* splash = qobject_cast<TFormSplash*>(GetFormByName("FormSplash"));
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->GetMainForm(), window.get());
  auto* product = splash->findChild<QLabel*>("LabelProduct");
  auto* memo = splash->findChild<QLabel*>("LabelMemo");
  ASSERT_TRUE(product && memo);
  const struct {
    const char* family;
    bool named;
  } cases[] = {{"ZEMO", true}, {"Cellworks", false}, {"zemo", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    SetProduct(c.family);
    splash->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
    window->ShowSplashProgress("Initializing Text Editor");
    EXPECT_EQ(splash->GetProgressText(), "Initializing Text Editor");
    EXPECT_EQ(product->isVisibleTo(splash), c.named);
    EXPECT_EQ(product->text(), QString::fromUtf8(window->GetCurrentProduct()->GetProduct().InternalName.c_str()));
    EXPECT_EQ(memo->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(splash->size(), QSize(498, 346));
    zsapptest::Screenshot(splash, QString("splash-") + c.family);
    splash->hide();
  }
}

TEST_F(SplashAboutDisplay, TheAboutBoxShowsVersionContactsLinksAndTheAgreement) {
  zstest::WriteFile(tmp / "agreement.txt", "Licence agreement\nUse it well.\n");
  ASSERT_NO_FATAL_FAILURE(Make("LicenseAgreementFile=" + (tmp / "agreement.txt") + "\n"));
  rProductInfo product = window->GetCurrentProduct()->GetProduct();
  product.FamilyContactCompany = "Cellworks Sales";
  product.FamilyContactWebSite = "https://sales.example.org/";
  product.SupportCompany = "Cellworks Support";
  window->GetCurrentProduct()->SetProduct(product);

  auto* about = qobject_cast<TFormAbout*>(GetFormByName("FormAbout"));
  ASSERT_NE(about, nullptr);
  about->show();  // the menu shows it modally; the pictures are the same
  ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
  const QString title = QString::fromUtf8(product.InternalName.c_str()) + QChar(0x2122);
  EXPECT_EQ(about->windowTitle(), "About " + title);
  EXPECT_EQ(about->findChild<QLabel*>("LabelProductName")->text(),
            title + " Version " + QString::fromUtf8(product.Version.c_str()) + " (Build date " +
                TFormAbout::BuildDate() + ")");
  EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]{2} [1-9][0-9]? [0-9]{4}$").match(TFormAbout::BuildDate()).hasMatch())
      << TFormAbout::BuildDate().toStdString();
  auto text = [&](const char* name) { return about->findChild<QLabel*>(name)->text(); };
  EXPECT_EQ(text("LabelCompany"), "Cellworks Sales");
  EXPECT_EQ(text("LabelCompany2"), "Cellworks Support");
  EXPECT_EQ(text("LabelFax"), "Fax:     ");
  EXPECT_EQ(text("LabelPhone"), "Phone: ");
  EXPECT_EQ(text("LabelEmail"), "mailto:");
  EXPECT_FALSE(about->findChild<QLabel*>("LabelWebSite2")->isVisibleTo(about));
  zsapptest::Screenshot(about, "about-1-about");

  // Links open through the desktop; an empty one opens nothing.
  std::vector<QString> opened;
  SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url.toString());
    return true;
  });
  for (const char* name : {"LabelWebSite", "LabelEmail", "LabelWebSite2"}) {
    QLabel* link = about->findChild<QLabel*>(name);
    about->LabelBrowseClick(link);
  }
  EXPECT_EQ(opened, (std::vector<QString>{"https://sales.example.org/", "mailto:"}));

  auto* memo = about->findChild<QPlainTextEdit*>("MemoInfo");
  const QStringList lines = memo->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 5) << memo->toPlainText().toStdString();
  EXPECT_EQ(lines[0], "Licence agreement");
  EXPECT_EQ(lines[2], "");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->focusPolicy(), Qt::ClickFocus);  // no Tab stop
  about->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
  zsapptest::Screenshot(about, "about-2-legal");
  about->hide();
}

TEST_F(SplashAboutDisplay, WithoutAnAgreementFileTheLegalPageHoldsOnlyTheAcknowledgements) {
  ASSERT_NO_FATAL_FAILURE(Make("LicenseAgreementFile=" + (tmp / "missing.txt") + "\n"));
  auto* about = qobject_cast<TFormAbout*>(GetFormByName("FormAbout"));
  ASSERT_NE(about, nullptr);
  const QStringList lines = about->findChild<QPlainTextEdit*>("MemoInfo")->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "");
  EXPECT_FALSE(lines[1].isEmpty());
  EXPECT_FALSE(lines[2].isEmpty());
}

TEST_F(SplashAboutDisplay, HelpAboutRunsTheBoxModallyOverTheWindowAndOkClosesIt) {
  ASSERT_NO_FATAL_FAILURE(Make(""));
  auto* about = qobject_cast<TFormAbout*>(GetFormByName("FormAbout"));
  ASSERT_NE(about, nullptr);
  bool seen = false;
  QPoint offset;
  // Acts inside the modal loop once the box is up.
  auto* timer = new QTimer(window.get());
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    if (QApplication::activeModalWidget() != about || !about->isVisible()) return;
    timer->stop();
    seen = true;
    offset = about->frameGeometry().center() - window->frameGeometry().center();
    QTest::mouseClick(about->findChild<QPushButton*>("ButtonOk"), Qt::LeftButton);
  });
  timer->start(20);
  window->findChild<QAction*>("miAbout")->trigger();  // returns when the box is closed
  EXPECT_TRUE(seen);
  EXPECT_LE(offset.manhattanLength(), 2);
  EXPECT_FALSE(about->isVisible());
  EXPECT_EQ(about->result(), QDialog::Accepted);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
