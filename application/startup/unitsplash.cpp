#include "startup/unitsplash.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "foundation/rassert.h"
#include "foundation/rstring.h"
#include "mainwindow/unitmain.h"
#include "startup/rparameterinfo.h"
#include "startup/rproductselection.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormSplash", TFormSplash)

namespace {

constexpr int kSplashWidth = 498;
constexpr int kSplashHeight = 346;

// The picture of the design, which a skin replaces: a dark field with a
// lighter band behind the product name and the progress line.
QPixmap SplashPicture() {
  QPixmap picture(kSplashWidth, kSplashHeight);
  QPainter p(&picture);
  QLinearGradient field(0, 0, kSplashWidth, kSplashHeight);
  field.setColorAt(0, QColor(0x1d, 0x2a, 0x3a));
  field.setColorAt(1, QColor(0x2f, 0x4b, 0x63));
  p.fillRect(picture.rect(), field);
  p.setPen(QPen(QColor(0x5f, 0x8f, 0xb3), 2));
  for (int i = 0; i < 6; ++i) p.drawLine(300 + i * 28, 40, 470, 210 - i * 28);
  p.fillRect(QRect(0, 228, kSplashWidth, 62), QColor(255, 255, 255, 28));
  p.fillRect(QRect(0, 300, kSplashWidth, 1), QColor(0x5f, 0x8f, 0xb3));
  return picture;
}

QLabel* TransparentLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setAutoFillBackground(false);
  return label;
}

}  // namespace

rString ShownProductName(const rProductInfo& product) {
  return product.ProductName.IsEmpty() ? product.InternalName : product.ProductName;
}

TFormMain* FindMainForm(QWidget* owner) {
  if (auto* main = qobject_cast<TFormMain*>(owner)) return main;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<TFormMain*>(w)) return main;
  return nullptr;
}

TFormSplash::TFormSplash(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint), mainForm_(FindMainForm(owner)) {
  rASSERT(mainForm_);
  setObjectName("FormSplash");
  setWindowTitle("FormSplash");
  setFixedSize(kSplashWidth, kSplashHeight);

  image_ = new QLabel(this);
  image_->setObjectName("ImageSplash");
  image_->setGeometry(rect());
  image_->setScaledContents(true);
  image_->setPixmap(SplashPicture());

  product_ = TransparentLabel(this, "LabelProduct");
  product_->setGeometry(16, 240, 205, 37);
  QFont font("QuickType");
  font.setPixelSize(32);
  font.setBold(true);
  product_->setFont(font);
  QPalette light = product_->palette();
  light.setColor(QPalette::WindowText, QColor(0xf2, 0xf4, 0xf7));
  product_->setPalette(light);

  memo_ = TransparentLabel(this, "LabelMemo");
  memo_->setGeometry(19, 312, kSplashWidth - 19 - 8, 20);

  ShowProduct();
  if (mainForm_)
    if (rProductSelection* selection = mainForm_->GetCurrentProduct())
      connect(selection, &rProductSelection::OnProductChanged, this, [this] { ShowProduct(); });
}

TFormSplash::~TFormSplash() = default;

void TFormSplash::ShowProduct() {
  rProductSelection* selection = mainForm_ ? mainForm_->GetCurrentProduct() : nullptr;
  if (!selection) {
    product_->setVisible(false);
    return;
  }
  // The splash comes up while the main window is still being made, before
  // it takes its own product when none was chosen: it shows that one's
  // name from its first look on.
  const rProductInfo product =
      selection->GetProduct().InternalName.IsEmpty() ? mainForm_->OwnProduct() : selection->GetProduct();
  const QString name = QString::fromUtf8(ShownProductName(product).c_str());
  product_->setText(name);
  // The label widens to its text (the design's 205 pixels cut off a longer
  // name or a wider stand-in for its font), up to the splash's edge.
  const int wanted = QFontMetrics(product_->font()).horizontalAdvance(name) + 2 * product_->margin() + 4;
  product_->resize(std::clamp(wanted, 205, width() - product_->x()), product_->height());
  product_->setVisible(product.FamilyName == rString("ZEMO"));
  // Drawn at once, as the progress text is: the product is set while the
  // start-up runs, which goes on to the end without returning to the event
  // loop, and the splash goes at its end.
  if (product_->isVisible()) product_->repaint();
}

void TFormSplash::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  FormActivate();
}

void TFormSplash::FormActivate() {
  rParameterInfo* parameters = mainForm_ ? mainForm_->GetParameters() : nullptr;
  QPalette p = memo_->palette();
  p.setColor(QPalette::WindowText, parameters ? parameters->GetColor(4) : QColor(0xe8, 0xea, 0xed));
  memo_->setPalette(p);
  memo_->repaint();
}

void TFormSplash::SetProgressText(const rString& text) {
  memo_->setText(QString::fromUtf8(text.c_str()));
  memo_->repaint();
}

QString TFormSplash::GetProgressText() const { return memo_->text(); }

TFormMain* TFormSplash::GetMainForm() const { return mainForm_; }
