#include "toolwindows/rformregistry.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <array>

#include "foundation/rtexthook.h"

const char* const rFormNameList =
    "FormBrowser:FormProperties:FormWEX:FormCreate:FormNex:FormSplash:FormMessages:FormOptions:FormDynaBar:"
    "FormAbout:FormCredits:FormEdit:FormMaterial:FormMaterialAssociate:FormSaveComponent:FormWizard:"
    "FormSaveBitmap:FormStatistics:frmTstHarness:FormSelectionBar:FormSnapFilters:FormMainToolBar:FormNote:"
    "FormPackage:FormPackageCreate:";

namespace {

constexpr int kFormCount = 25;

struct Registry {
  std::array<rFormCreator, kFormCount> creators;
  // A slot follows its window: a window destroyed by its owner leaves null,
  // never a dangling pointer.
  std::array<QPointer<QWidget>, kFormCount> windows;
};

// Built on first use: units register from their static initialisers.
Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

// 1-based position of the name in the list, 0 when it is not a form name
// (the empty name included: the list's closing ":" leaves an empty word).
int FormIndex(const rString& name) {
  if (name.IsEmpty()) return 0;
  int i = name.KeyIndex(rFormNameList, ':');
  return i >= 1 && i <= kFormCount ? i : 0;
}

}  // namespace

bool RegisterFormClass(const char* name, rFormCreator creator) {
  int i = FormIndex(name);
  if (i == 0) return false;
  GetRegistry().creators[i - 1] = std::move(creator);
  return true;
}

bool IsFormClassRegistered(const rString& name) {
  int i = FormIndex(name);
  return i != 0 && static_cast<bool>(GetRegistry().creators[i - 1]);
}

QWidget* CreateFormByName(QWidget* owner, const rString& name) {
  int i = FormIndex(name);
  if (i == 0) return nullptr;
  Registry& r = GetRegistry();
  QWidget* form = nullptr;
  if (r.creators[i - 1]) {
    form = r.creators[i - 1](owner);
  } else {
    form = new rStandInForm(owner, name);
  }
  if (!form) return nullptr;
  if (form->objectName().isEmpty()) form->setObjectName(QString::fromUtf8(name.c_str()));
  r.windows[i - 1] = form;
  return form;
}

QWidget* GetFormByName(const rString& name) {
  int i = FormIndex(name);
  return i == 0 ? nullptr : GetRegistry().windows[i - 1].data();
}

void ClearFormSlot(const rString& name) {
  if (int i = FormIndex(name)) GetRegistry().windows[i - 1].clear();
}

// --- rStandInForm ---------------------------------------------------------------

namespace {
constexpr int kStandInWidth = 480;
constexpr int kStandInHeight = 320;
}  // namespace

QString rStandInForm::TitleOf(const QString& name) {
  QString rest = name;
  for (const char* prefix : {"Form", "frm"})
    if (rest.startsWith(QLatin1String(prefix)) && rest.size() > int(qstrlen(prefix))) {
      rest = rest.mid(int(qstrlen(prefix)));
      break;
    }
  QString title;
  for (qsizetype i = 0; i < rest.size(); ++i) {
    if (i > 0 && rest[i].isUpper() && !rest[i - 1].isUpper()) title += QLatin1Char(' ');
    title += rest[i];
  }
  return title;
}

rStandInForm::rStandInForm(QWidget* owner, const rString& name) : QWidget(owner, Qt::Window | Qt::Dialog) {
  const QString title = TitleOf(QString::fromUtf8(name.c_str()));
  setObjectName(QString::fromUtf8(name.c_str()));
  setWindowTitle(title);
  setWindowModality(Qt::NonModal);
  resize(kStandInWidth, kStandInHeight);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 16);
  auto* heading = new QLabel(title, this);
  heading->setObjectName("LabelTitle");
  QFont bold = heading->font();
  bold.setBold(true);
  if (bold.pointSizeF() > 0) bold.setPointSizeF(bold.pointSizeF() * 1.4);
  heading->setFont(bold);
  heading->setAlignment(Qt::AlignCenter);
  const QByteArray utf8 = title.toUtf8();
  auto* notice = new QLabel(QString::fromUtf8(rLocalText("%1 is not available yet.", utf8.constData()).c_str()), this);
  notice->setObjectName("LabelNotAvailable");
  notice->setAlignment(Qt::AlignCenter);
  notice->setWordWrap(true);
  auto* close = new QPushButton(QString::fromUtf8(rLocalText("Close").c_str()), this);
  close->setObjectName("ButtonClose");
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(close);
  column->addStretch(1);
  column->addWidget(heading);
  column->addWidget(notice);
  column->addStretch(1);
  column->addLayout(row);
}

void rStandInForm::showEvent(QShowEvent* event) {
  // Docked as a tab panel it is a page like any other: no Close of its own.
  if (auto* close = findChild<QPushButton*>("ButtonClose")) close->setVisible(isWindow());
  if (!isWindow()) return QWidget::showEvent(event);
  // Centred on the owner's window, where the user is looking: a window
  // manager would place it anywhere, and without one it would open in the
  // screen's corner.
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  QRect area;
  if (owner && owner->isVisible()) {
    area = owner->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  QWidget::showEvent(event);
}

void rStandInForm::keyPressEvent(QKeyEvent* event) {
  if (isWindow() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}
