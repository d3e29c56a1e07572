/*
 * Builds the about box once and then fills it by two separate paths. The constructor creates the
 * widgets, Fill() writes the contacts and the agreement into them and runs again on a product
 * change, and FormShow() renews the title and version at each show event. FillContacts() reaches
 * the labels by object name, so the names given during construction must match those it looks up.
 * Clicks on the web and mail labels arrive through eventFilter() and go on to LabelBrowseClick(),
 * which takes the label's text as the address.
 */
#include "toolwindows/unitabout.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "startup/rdocuments.h"
#include "startup/rparameterinfo.h"
#include "startup/rproductselection.h"
#include "startup/unitsplash.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormAbout", TFormAbout)

namespace {

QString Q(const rString& s) { return QString::fromUtf8(s.c_str()); }

// The upright banner of the design, which a skin replaces.
QPixmap AboutBanner() {
  QPixmap picture(65, 229);
  QPainter p(&picture);
  QLinearGradient g(0, 0, 0, 229);
  g.setColorAt(0, QColor(0x2f, 0x4b, 0x63));
  g.setColorAt(1, QColor(0x1d, 0x2a, 0x3a));
  p.fillRect(picture.rect(), g);
  p.setPen(QPen(QColor(0x5f, 0x8f, 0xb3), 2));
  // Five slanted strokes, each 14 pixels below the one before: the first runs from (8,150) to
  // (57,110), the last from (8,206) to (57,166), so all stay inside the picture.
  for (int i = 0; i < 5; ++i) p.drawLine(8, 150 + i * 14, 57, 110 + i * 14);
  return picture;
}

QLabel* Banner(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setPixmap(AboutBanner());
  l->setFixedSize(65, 229);
  l->setScaledContents(true);
  l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  return l;
}

QLabel* TextLabel(QWidget* parent, const char* name, const char* text = "") {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  // Names and addresses come from product data; as plain text, an angle bracket in them is shown
  // as it stands and not taken for markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

// The two lines that the licences of the libraries built in ask to be shown.
const char* const kAcknowledgements[2] = {
    "This product uses Qt (LGPL 3), Assimp, libzip and FCL (BSD licences) and stb (public domain).",
    "Portions of this software are copyright of their authors; their licence texts ship with the product.",
};

// The values are matched to rAboutContact by position. Its members are all rString, so a changed
// order here or there would still compile and put texts under the wrong label.
rAboutContact FromContact(const rContactInfo& c) {
  return {c.Company, c.StreetAddress, c.City, c.PostalCode, c.State, c.Country, c.Phone, c.Fax, c.WebSite, c.Email};
}

}  // namespace

TFormAbout::TFormAbout(QWidget* owner) : QDialog(owner), mainForm_(FindMainForm(owner)) {
  rASSERT(mainForm_);
  setObjectName("FormAbout");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle("About");
  setFixedSize(469, 317);
  titleSuffix_ = QString(QChar(0x2122));  // the trade mark sign

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  layout->addWidget(pages_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("ButtonOk");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(ok);
  layout->addLayout(buttons);

  // Page "About".
  auto* about = new QWidget(pages_);
  about->setObjectName("TabSheetAbout");
  auto* aboutLayout = new QHBoxLayout(about);
  aboutLayout->setContentsMargins(4, 4, 4, 4);
  aboutLayout->addWidget(Banner(about, "ImageVerticalBanner1"), 0, Qt::AlignTop);
  auto* right = new QVBoxLayout;
  aboutLayout->addLayout(right, 1);
  productName_ = TextLabel(about, "LabelProductName");
  QFont arial("Arial");
  arial.setPixelSize(12);
  arial.setBold(true);
  productName_->setFont(arial);
  productName_->setWordWrap(true);
  right->addWidget(productName_);
  right->addSpacing(8);
  right->addWidget(TextLabel(about, "LabelContact", "Contact Information:"));
  auto* columns = new QGridLayout;
  columns->setHorizontalSpacing(16);
  columns->setVerticalSpacing(2);
  const char* const names[7] = {"LabelCompany", "LabelStreetAddress", "LabelCityStatePostalCode", "LabelPhone",
                                "LabelFax",     "LabelWebSite",       "LabelEmail"};
  for (int row = 0; row < 7; ++row)
    for (int column = 0; column < 2; ++column) {
      // The second column repeats the names with a 2 added, so row 4 gives LabelFax and LabelFax2.
      // FillContacts() finds the labels by exactly these names.
      const std::string name = std::string(names[row]) + (column ? "2" : "");
      QLabel* l = TextLabel(about, name.c_str());
      l->setWordWrap(row < 5);  // a long address takes a second line rather than leaving the box
      if (row >= 5) {
        // Web and mail addresses are links.
        QPalette blue = l->palette();
        blue.setColor(QPalette::WindowText, QColor(0, 0, 0xff));
        l->setPalette(blue);
        l->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so the box watches the label's events and opens the
        // address from eventFilter().
        l->installEventFilter(this);
        if (column == 1) l->setVisible(false);
      }
      columns->addWidget(l, row, column, Qt::AlignTop);
    }
  columns->setColumnStretch(0, 1);
  columns->setColumnStretch(1, 1);
  right->addLayout(columns);
  right->addStretch(1);
  pages_->addTab(about, "About");

  // Page "Legal".
  auto* legal = new QWidget(pages_);
  legal->setObjectName("TabSheetLegal");
  auto* legalLayout = new QHBoxLayout(legal);
  legalLayout->setContentsMargins(4, 4, 4, 4);
  legalLayout->addWidget(Banner(legal, "ImageVerticalBanner2"), 0, Qt::AlignTop);
  memoInfo_ = new QPlainTextEdit(legal);
  memoInfo_->setObjectName("MemoInfo");
  memoInfo_->setReadOnly(true);
  memoInfo_->setFont(QFont("Courier New"));
  memoInfo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoInfo_->setFocusPolicy(Qt::ClickFocus);  // no Tab stop
  legalLayout->addWidget(memoInfo_, 1);
  pages_->addTab(legal, "Legal");

  // The widgets must all exist by now: Fill() has the labels searched for by name, where a missing
  // one is skipped, and writes to memoInfo_ without a test.
  Fill();
  if (mainForm_)
    if (rProductSelection* selection = mainForm_->GetCurrentProduct())
      connect(selection, &rProductSelection::OnProductChanged, this, [this] { Fill(); });
}

TFormAbout::~TFormAbout() = default;

// The date is that on which this source file was compiled. simplified() folds the double blank, so
// the box shows "Jun 7 2003".
QString TFormAbout::BuildDate() {
  // __DATE__ pads a day below 10 with a blank: "Jun  7 2003".
  return QString(__DATE__).simplified();
}

// The first column puts a caption before phone and fax and leaves out the state; the second has
// the bare numbers and includes it. Both put mailto: before the mail address, so that the label's
// text can be opened as it stands.
void TFormAbout::FillContacts(const rAboutContact& c, const rAboutContact* support) {
  auto set = [this](const char* name, const rString& text) {
    if (auto* l = findChild<QLabel*>(name)) l->setText(Q(text));
  };
  set("LabelCompany", c.Company);
  set("LabelStreetAddress", c.StreetAddress);
  set("LabelCityStatePostalCode", c.PostalCode + ", " + c.City + ", " + c.Country);
  set("LabelPhone", rString("Phone: ") + c.Phone);
  set("LabelFax", rString("Fax:     ") + c.Fax);
  set("LabelWebSite", c.WebSite);
  set("LabelEmail", rString("mailto:") + c.Email);
  if (!support) return;
  const rAboutContact& s = *support;
  set("LabelCompany2", s.Company);
  set("LabelStreetAddress2", s.StreetAddress);
  set("LabelCityStatePostalCode2", s.PostalCode + ", " + s.City + ", " + s.State + ", " + s.Country);
  set("LabelPhone2", s.Phone);
  set("LabelFax2", s.Fax);
  set("LabelWebSite2", s.WebSite);
  set("LabelEmail2", rString("mailto:") + s.Email);
}

// The exceptions thrown here serve as early exits to one handler. The code after it runs in either
// case, so the acknowledgements are shown even without a product. The text is set as a whole, so a
// second filling replaces the first and does not add to it.
void TFormAbout::Fill() {
  QStringList lines;
  // The first failure ends the filling; what follows keeps its design text.
  try {
    rProductSelection* selection = mainForm_ ? mainForm_->GetCurrentProduct() : nullptr;
    if (!selection) throw std::runtime_error("no product");
    // A missing contact is a failure: the labels it would fill, and all
    // that follows, keep what they show.
    const rProductFamilyInfo* family = selection->GetProduct().Family;
    if (!family || !family->Contact) throw std::runtime_error("no contact");
    const rAboutContact contact = FromContact(*family->Contact);
    if (!family->SupportContact) {
      // The first column is filled before giving up; the throw then also skips the agreement.
      FillContacts(contact, nullptr);
      throw std::runtime_error("no support contact");
    }
    const rAboutContact support = FromContact(*family->SupportContact);
    FillContacts(contact, &support);
    rParameterInfo* parameters = mainForm_->GetParameters();
    const rString file = parameters ? parameters->GetLicenseAgreementFile() : rString();
    // Regular files only: a FIFO or a device would block the start-up.
    if (file.IsEmpty() || !QFileInfo(Q(file)).isFile()) throw std::runtime_error("no agreement");
    QFile agreement(Q(file));
    if (!agreement.open(QIODevice::ReadOnly | QIODevice::Text))
      throw std::runtime_error("no agreement");
    QString text = QString::fromUtf8(agreement.readAll());
    // A final line break would yield one empty line too many: "a\nb\n" splits into a, b and an
    // empty string, and the separator below adds another.
    if (text.endsWith('\n')) text.chop(1);
    lines = text.split('\n');
  } catch (const std::exception&) {
  }
  lines.append(QString());
  for (const char* line : kAcknowledgements) lines.append(QString::fromUtf8(line));
  memoInfo_->setPlainText(lines.join('\n'));
}

void TFormAbout::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
  // QDialog may place itself in its own showEvent, so the move comes after it. Half the fixed size
  // of 469 by 317 is 234 and 158: a main window centred on (960,540) puts the box's corner at
  // (726,382).
  if (mainForm_) move(mainForm_->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Without a current product the box still opens, with a default product record and an empty
// version. The byte arrays are kept in variables because rxlt() receives bare pointers into them.
void TFormAbout::FormShow() {
  rProductSelection* selection = mainForm_ ? mainForm_->GetCurrentProduct() : nullptr;
  const rProductInfo product = selection ? selection->GetProduct() : rProductInfo();
  const QByteArray title = (Q(ShownProductName(product)) + titleSuffix_).toUtf8();
  setWindowTitle(QString::fromUtf8(rxlt("About %1", title.constData())));
  const QByteArray date = BuildDate().toUtf8();
  const rString version = selection ? selection->GetVersion() : rString();
  productName_->setText(
      QString::fromUtf8(rxlt("%1 Version %2 (Build date %3)", title.constData(), version.c_str(), date.constData())));
}

void TFormAbout::LabelBrowseClick(QLabel* sender) {
  if (!sender || sender->text().isEmpty()) return;
  const rString address(sender->text().toUtf8().toStdString());
  // The product's own addresses: the browser or the mail program at once.
  if (!OpenUrlInBrowser(this, address)) OpenDocument(this, address);
}

// Releasing any mouse button counts as a click. The event is not swallowed here but passed on to
// QDialog's own filter.
bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease)
    if (auto* label = qobject_cast<QLabel*>(watched)) LabelBrowseClick(label);
  return QDialog::eventFilter(watched, event);
}
