#include "startup/unitsplash.h"

#include <QLabel>
#include <QVBoxLayout>

#include "foundation/rstring.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormSplash", TFormSplash)

TFormSplash::TFormSplash(QWidget* owner) : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("FormSplash");
  setWindowTitle("FormSplash");
  setFixedSize(420, 140);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0x2b, 0x30, 0x38));
  p.setColor(QPalette::WindowText, QColor(0xe8, 0xea, 0xed));
  setPalette(p);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel("Zemostudio", this);
  title->setObjectName("LabelProduct");
  QFont f = title->font();
  f.setPointSize(f.pointSize() + 8);
  f.setBold(true);
  title->setFont(f);
  progress_ = new QLabel(this);
  progress_->setObjectName("LabelProgress");
  layout->addStretch(1);
  layout->addWidget(title);
  layout->addWidget(progress_);
}

TFormSplash::~TFormSplash() = default;

void TFormSplash::SetProgressText(const rString& text) {
  progress_->setText(QString::fromUtf8(text.c_str()));
  progress_->repaint();
}

QString TFormSplash::GetProgressText() const { return progress_->text(); }
