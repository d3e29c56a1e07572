// The splash and the about box of the real main window: the splash shows the
// product name only for the family "ZEMO" and the progress text in the
// product's colour 4; the about box shows title, version and build date,
// the family's contacts with their fixed texts and links, and the agreement
// followed by the acknowledgements. Screenshots "splash-*" and "about-*".
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QEvent>
#include <QString>
#include <QWindow>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "startup/rdocuments.h"
#include "startup/rcontactinfo.h"
#include "startup/rproductfamilyinfo.h"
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
    product.ProductName = "Zemostudio";  // the name as the product ships it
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
    EXPECT_EQ(product->text(), QString::fromUtf8(ShownProductName(window->GetCurrentProduct()->GetProduct()).c_str()));
    EXPECT_EQ(memo->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(splash->size(), QSize(498, 346));
    // Its place, whichever font stands in, and wide enough for the whole
    // name in that font.
    EXPECT_EQ(product->geometry().topLeft(), QPoint(16, 240));
    EXPECT_EQ(product->height(), 37);
    EXPECT_GE(product->width(), 205);
    EXPECT_LE(QFontMetrics(product->font()).horizontalAdvance(product->text()), product->contentsRect().width())
        << "the label cuts the name";
    zsapptest::Screenshot(splash, QString("splash-") + c.family);
    splash->hide();
  }
}

// A name wider than the label keeps the label's font and place: the label
// widens to the splash's edge, which cuts it.
TEST_F(SplashAboutDisplay, ALongProductNameKeepsTheLabelsFontAndPlace) {
  ASSERT_NO_FATAL_FAILURE(Make(""));
  auto* splash = qobject_cast<TFormSplash*>(GetFormByName("FormSplash"));
  ASSERT_NE(splash, nullptr);
  auto* product = splash->findChild<QLabel*>("LabelProduct");
  ASSERT_NE(product, nullptr);
  rProductInfo info = window->GetCurrentProduct()->GetProduct();
  info.FamilyName = "ZEMO";
  info.ProductName = "Zemostudio Cell Layout and Simulation Workstation";
  window->GetCurrentProduct()->SetProduct(info);
  splash->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
  EXPECT_EQ(product->font().pixelSize(), 32);
  EXPECT_EQ(product->geometry(), QRect(16, 240, 498 - 16, 37));
  zsapptest::Screenshot(splash, "splash-long-name");
  splash->hide();
}

// Counts, from before the window is made, the paints of the splash's
// product name that can be seen: it shows the given text and its window is
// on screen.
class SplashProductPaints : public QObject {
public:
  explicit SplashProductPaints(QString text) : text_(std::move(text)) { qApp->installEventFilter(this); }
  ~SplashProductPaints() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || watched->objectName() != "LabelProduct") return false;
    auto* label = qobject_cast<QLabel*>(watched);
    if (label && qobject_cast<TFormSplash*>(label->window()) && label->isVisible() && label->text() == text_ &&
        label->window()->windowHandle() && label->window()->windowHandle()->isExposed())
      ++count;
    return false;
  }
  int count = 0;

private:
  QString text_;
};

// The real start: the window made from the command line (with no file, as
// usual, and with a model file to open) and shown as the program shows it.
// The splash is on screen with the product's name before the start goes on
// to the model file and the product set-up, after which it goes.
TEST_F(SplashAboutDisplay, AtTheRealStartTheSplashShowsTheProductNameBeforeTheStartGoesOn) {
  for (const bool withFile : {false, true}) {
    SCOPED_TRACE(withFile ? "with a model file" : "without a file");
    QStringList arguments;
    if (withFile) arguments << QString::fromStdString(zstest::SamplePath("cell.nwm"));
    SplashProductPaints paints("P");
    window = zsapptest::MakeMainWindow(tmp, "", arguments);
    auto* splash = qobject_cast<TFormSplash*>(GetFormByName("FormSplash"));
    ASSERT_NE(splash, nullptr);
    auto* product = splash->findChild<QLabel*>("LabelProduct");
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->text(), "P");
    bool setUp = false;
    int seenBefore = -1;
    window->AddProductChangedListener([&](QObject* sender) {
      if (sender || setUp) return;
      setUp = true;
      seenBefore = paints.count;
    });
    window->ShowMaximizedOnScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return setUp; }, 10000));
    EXPECT_GT(seenBefore, 0) << "the splash went before its product name was on screen";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash->isVisible(); }, 5000));
    EXPECT_EQ(zsapptest::ComponentCount(*window) > 0, withFile);
    window.reset();
  }
}

// Looks at the screen, from before the window is made, when the splash's
// progress line first changes: the start-up then goes on without returning
// to the event loop, so whatever the splash shows then stays for a while.
class SplashFirstLook : public QObject {
public:
  SplashFirstLook() { qApp->installEventFilter(this); }
  ~SplashFirstLook() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (looked || event->type() != QEvent::Paint || watched->objectName() != "LabelMemo") return false;
    auto* memo = qobject_cast<QLabel*>(watched);
    auto* splash = memo ? qobject_cast<TFormSplash*>(memo->window()) : nullptr;
    if (!splash || memo->text().isEmpty() || !splash->windowHandle() || !splash->windowHandle()->isExposed())
      return false;
    looked = true;
    auto* product = splash->findChild<QLabel*>("LabelProduct");
    if (!product || !product->isVisible()) return false;
    QGuiApplication::sync();
    const QPoint at = product->mapToGlobal(QPoint(0, 0));
    band = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), product->width(), product->height()).toImage();
    return false;
  }
  // Pixels of the name's own colour (the band behind it is far darker).
  int NamePixels() const {
    int n = 0;
    for (int y = 0; y < band.height(); ++y)
      for (int x = 0; x < band.width(); ++x) n += qGray(band.pixel(x, y)) > 200;
    return n;
  }
  bool looked = false;
  QImage band;
};

// At the real start the splash carries the product's name from its first
// look on: the name band is never shown empty while the start goes on.
// Screenshot: "splash-first-look" (the name band as the screen showed it).
TEST_F(SplashAboutDisplay, TheSplashShowsTheNameFromItsFirstLook) {
  SplashFirstLook look;
  window = zsapptest::MakeMainWindow(tmp, "");
  window->ShowMaximizedOnScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return look.looked; }, 10000));
  ASSERT_FALSE(look.band.isNull()) << "the splash showed no name";
  zsapptest::SaveScreenshot(look.band, "splash-first-look");
  EXPECT_GT(look.NamePixels(), 20) << "the name band was empty";
  auto* splash = GetFormByName("FormSplash");
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !splash->isVisible(); }, 10000));
}

TEST_F(SplashAboutDisplay, TheAboutBoxShowsVersionContactsLinksAndTheAgreement) {
  zstest::WriteFile(tmp / "agreement.txt", "Licence agreement\nUse it well.\n");
  ASSERT_NO_FATAL_FAILURE(Make("LicenseAgreementFile=" + (tmp / "agreement.txt") + "\n"));
  // The family's sales contact in full, the support contact without e-mail.
  rContactInfo sales, service;
  sales.Company = "Cellworks Sales";
  sales.StreetAddress = "1 Quay Street";
  sales.City = "Harbourtown";
  sales.PostalCode = "12345";
  sales.State = "North";
  sales.Country = "Freeland";
  sales.Phone = "+1 555 0100";
  sales.Fax = "+1 555 0101";
  sales.WebSite = "https://sales.example.org/";
  sales.Email = "sales@example.org";
  service.Company = "Cellworks Support";
  service.City = "Rivertown";
  service.PostalCode = "67890";
  service.State = "South";
  service.Country = "Freeland";
  service.Phone = "+1 555 0200";
  service.Fax = "+1 555 0201";
  service.WebSite = "https://support.example.org/";
  rProductFamilyInfo family;
  family.FamilyName = "ZEMO";
  family.Contact = &sales;
  family.SupportContact = &service;
  rProductInfo product = window->GetCurrentProduct()->GetProduct();
  product.ProductName = "Cell Studio";
  product.Family = &family;
  window->GetCurrentProduct()->SetProduct(product);

  auto* about = qobject_cast<TFormAbout*>(GetFormByName("FormAbout"));
  ASSERT_NE(about, nullptr);
  about->show();  // the menu shows it modally; the pictures are the same
  ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
  const QString title = QString("Cell Studio") + QChar(0x2122);
  EXPECT_EQ(about->windowTitle(), "About " + title);
  EXPECT_EQ(about->findChild<QLabel*>("LabelProductName")->text(),
            title + " Version " + QString::fromUtf8(window->GetCurrentProduct()->GetVersion().c_str()) +
                " (Build date " + TFormAbout::BuildDate() + ")");
  EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]{2} [1-9][0-9]? [0-9]{4}$").match(TFormAbout::BuildDate()).hasMatch())
      << TFormAbout::BuildDate().toStdString();
  const struct {
    const char* label;
    const char* text;
  } cases[] = {
      {"LabelCompany", "Cellworks Sales"},
      {"LabelStreetAddress", "1 Quay Street"},
      {"LabelCityStatePostalCode", "12345, Harbourtown, Freeland"},
      {"LabelPhone", "Phone: +1 555 0100"},
      {"LabelFax", "Fax:     +1 555 0101"},
      {"LabelWebSite", "https://sales.example.org/"},
      {"LabelEmail", "mailto:sales@example.org"},
      {"LabelCompany2", "Cellworks Support"},
      {"LabelStreetAddress2", ""},
      {"LabelCityStatePostalCode2", "67890, Rivertown, South, Freeland"},
      {"LabelPhone2", "+1 555 0200"},
      {"LabelFax2", "+1 555 0201"},
      {"LabelWebSite2", "https://support.example.org/"},
      {"LabelEmail2", "mailto:"},
  };
  for (const auto& c : cases) EXPECT_EQ(about->findChild<QLabel*>(c.label)->text(), c.text) << c.label;
  EXPECT_FALSE(about->findChild<QLabel*>("LabelWebSite2")->isVisibleTo(about));
  EXPECT_FALSE(about->findChild<QLabel*>("LabelEmail2")->isVisibleTo(about));
  zsapptest::Screenshot(about, "about-1-about");

  // Links open through the desktop; an empty one opens nothing.
  std::vector<QString> opened;
  SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url.toString());
    return true;
  });
  for (const char* name : {"LabelWebSite", "LabelEmail", "LabelEmail2", "LabelStreetAddress2"})
    about->LabelBrowseClick(about->findChild<QLabel*>(name));
  EXPECT_EQ(opened, (std::vector<QString>{"https://sales.example.org/", "mailto:sales@example.org", "mailto:"}));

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

// The legal page takes the agreement file whole, however long it runs.
TEST_F(SplashAboutDisplay, ALongAgreementFileIsShownWhole) {
  std::string text;
  while (text.size() <= (std::size_t(1) << 20)) text += "Clause: the licensee keeps to every term of this agreement.\n";
  text += "The end of the agreement.\n";
  zstest::WriteFile(tmp / "long.txt", text);
  ASSERT_NO_FATAL_FAILURE(Make("LicenseAgreementFile=" + (tmp / "long.txt") + "\n"));
  auto* about = qobject_cast<TFormAbout*>(GetFormByName("FormAbout"));
  ASSERT_NE(about, nullptr);
  // The agreement is read after the contacts: a family with both.
  rContactInfo sales, service;
  rProductFamilyInfo family;
  family.Contact = &sales;
  family.SupportContact = &service;
  rProductInfo product = window->GetCurrentProduct()->GetProduct();
  product.Family = &family;
  window->GetCurrentProduct()->SetProduct(product);
  const QStringList lines = about->findChild<QPlainTextEdit*>("MemoInfo")->toPlainText().split('\n');
  ASSERT_GT(lines.size(), 4);
  EXPECT_EQ(lines[lines.size() - 4], "The end of the agreement.");
  EXPECT_EQ(lines[lines.size() - 3], "");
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

// A product without contacts: the filling ends at the first contact, so
// the labels stay empty and the agreement is not read.
TEST_F(SplashAboutDisplay, WithoutContactsTheLabelsStayAndTheAgreementIsNotRead) {
  zstest::WriteFile(tmp / "agreement.txt", "Licence agreement\n");
  ASSERT_NO_FATAL_FAILURE(Make("LicenseAgreementFile=" + (tmp / "agreement.txt") + "\n"));
  auto* about = qobject_cast<TFormAbout*>(GetFormByName("FormAbout"));
  ASSERT_NE(about, nullptr);
  ASSERT_EQ(window->GetCurrentProduct()->GetProduct().Family.data(), nullptr);
  for (const char* name : {"LabelCompany", "LabelCityStatePostalCode", "LabelPhone", "LabelFax", "LabelEmail",
                           "LabelPhone2", "LabelEmail2"})
    EXPECT_EQ(about->findChild<QLabel*>(name)->text(), "") << name;
  const QStringList lines = about->findChild<QPlainTextEdit*>("MemoInfo")->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "");

  // A family with a sales contact only: its column is filled, the support
  // column and the agreement are not.
  rContactInfo sales;
  sales.Company = "Cellworks Sales";
  rProductFamilyInfo family;
  family.Contact = &sales;
  rProductInfo product = window->GetCurrentProduct()->GetProduct();
  product.Family = &family;
  window->GetCurrentProduct()->SetProduct(product);
  EXPECT_EQ(about->findChild<QLabel*>("LabelCompany")->text(), "Cellworks Sales");
  EXPECT_EQ(about->findChild<QLabel*>("LabelEmail")->text(), "mailto:");
  EXPECT_EQ(about->findChild<QLabel*>("LabelCompany2")->text(), "");
  EXPECT_EQ(about->findChild<QPlainTextEdit*>("MemoInfo")->toPlainText().split('\n').size(), 3);
  product.Family = nullptr;
  window->GetCurrentProduct()->SetProduct(product);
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
