#include "mainwindow/unitmaintoolbar.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSize>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>

#include "mainwindow/rpanelcolour.h"
#include "foundation/rassert.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "local/rxlt.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "startup/rdocuments.h"
#include "toolwindows/rformregistry.h"
#include "startup/rparameterinfo.h"
#include "startup/rproductselection.h"
#include "commandwidgets/rselcmdtoolbutton.h"
#include "simcontext/rsimcontext.h"
#include "service/rcommandmanager.h"
#include "mainwindow/timagelist.h"
#include "mainwindow/unitmain.h"

ZS_REGISTER_FORM("FormMainToolBar", TFormMainToolBar)

namespace {

constexpr int kKnobWidth = 12;
constexpr int kSpeedBackWidth = 98;
constexpr int kSeparatorWidth = 8;
const QColor kInk(30, 45, 80);

// The background of the designed button pictures: their mask colour, as a
// skin's pictures are masked by the colour of their corner.
constexpr QRgb kIconMask = qRgb(255, 0, 255);
constexpr int kIconCount = 11;

// The 32-pixel picture of a command button, by image index; hot: as shown
// under the mouse.
QImage ButtonPicture(int index, bool hot) {
  QImage p(32, 32, QImage::Format_RGB32);
  p.fill(kIconMask);
  QPainter g(&p);
  const QColor ink = hot ? QColor(20, 90, 190) : kInk;
  g.setPen(QPen(ink, 2));
  const QColor fill = hot ? QColor(150, 200, 255) : QColor(120, 160, 220);
  switch (index) {
    case 0:  // new: a page with a folded corner
      g.setBrush(Qt::white);
      g.drawPolygon(QPolygonF({{8, 4}, {20, 4}, {25, 9}, {25, 28}, {8, 28}}));
      g.drawLine(20, 4, 20, 9);
      g.drawLine(20, 9, 25, 9);
      break;
    case 1:  // open: a folder
      g.setBrush(QColor(230, 190, 90));
      g.drawPolygon(QPolygonF({{4, 9}, {12, 9}, {14, 12}, {27, 12}, {27, 26}, {4, 26}}));
      break;
    case 2:  // save: a disk
      g.setBrush(fill);
      g.drawRect(6, 5, 20, 22);
      g.setBrush(Qt::white);
      g.drawRect(10, 5, 12, 8);
      g.drawRect(10, 18, 12, 9);
      break;
    case 3:  // orbit: a ring with an arrow
      g.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 300 * 16);
      g.drawLine(24, 8, 26, 13);
      g.drawLine(26, 13, 21, 13);
      break;
    case 4:  // pan: four arrows
      g.drawLine(16, 5, 16, 27);
      g.drawLine(5, 16, 27, 16);
      g.drawPolyline(QPolygonF({{12, 9}, {16, 5}, {20, 9}}));
      g.drawPolyline(QPolygonF({{12, 23}, {16, 27}, {20, 23}}));
      g.drawPolyline(QPolygonF({{9, 12}, {5, 16}, {9, 20}}));
      g.drawPolyline(QPolygonF({{23, 12}, {27, 16}, {23, 20}}));
      break;
    case 5:  // zoom: a magnifier
      g.drawEllipse(QPointF(13, 13), 7, 7);
      g.setPen(QPen(ink, 4));
      g.drawLine(18, 18, 26, 26);
      break;
    case 6:  // fill: a frame around a box
      g.drawRect(4, 4, 24, 24);
      g.setBrush(fill);
      g.drawRect(10, 10, 12, 12);
      break;
    case 7:  // select: a pointer
      g.setBrush(Qt::white);
      g.drawPolygon(QPolygonF({{9, 4}, {9, 25}, {14, 20}, {18, 28}, {21, 27}, {17, 19}, {24, 19}}));
      break;
    case 8:  // translate: a box and an arrow
      g.setBrush(fill);
      g.drawRect(5, 12, 10, 10);
      g.drawLine(15, 17, 27, 17);
      g.drawLine(27, 17, 23, 13);
      g.drawLine(27, 17, 23, 21);
      break;
    case 9:  // rotate: an arc with an arrow round a box
      g.setBrush(fill);
      g.drawRect(11, 11, 10, 10);
      g.setBrush(Qt::NoBrush);
      g.drawArc(QRectF(4, 4, 24, 24), 90 * 16, 240 * 16);
      break;
    default:  // plug and play: a plug
      g.setBrush(fill);
      g.drawRect(9, 12, 14, 10);
      g.drawLine(13, 6, 13, 12);
      g.drawLine(19, 6, 19, 12);
      g.drawLine(16, 22, 16, 28);
      break;
  }
  g.end();
  return p;
}

// The pictures of the simulation switches.
enum class Glyph { Play, Stop, Reset, Loop };

QPixmap SwitchPicture(Glyph glyph, bool down) {
  QPixmap p(30, 30);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  QLinearGradient shade(0, 0, 0, 30);
  shade.setColorAt(0, down ? QColor(120, 135, 160) : QColor(245, 248, 252));
  shade.setColorAt(1, down ? QColor(175, 190, 210) : QColor(185, 198, 218));
  g.setBrush(shade);
  g.setPen(QPen(QColor(70, 85, 110), 1));
  g.drawRoundedRect(QRectF(1, 1, 28, 28), 5, 5);
  g.setPen(Qt::NoPen);
  switch (glyph) {
    case Glyph::Play:
      g.setBrush(QColor(30, 140, 60));
      g.drawPolygon(QPolygonF({{11, 8}, {22, 15}, {11, 22}}));
      break;
    case Glyph::Stop:
      g.setBrush(QColor(190, 40, 40));
      g.drawRect(10, 10, 10, 10);
      break;
    case Glyph::Reset:
      g.setBrush(kInk);
      g.drawRect(8, 9, 3, 12);
      g.drawPolygon(QPolygonF({{22, 8}, {12, 15}, {22, 22}}));
      break;
    case Glyph::Loop:
      g.setPen(QPen(down ? QColor(30, 110, 190) : kInk, 2.2));
      g.setBrush(Qt::NoBrush);
      g.drawArc(QRectF(8, 8, 14, 14), 60 * 16, 300 * 16);
      g.drawLine(QPointF(19, 6.5), QPointF(22, 10));
      g.drawLine(QPointF(22, 10), QPointF(17.5, 11));
      break;
  }
  return p;
}

// The background of the bar's panels: a light shade with a rule at its foot.
QPixmap BarBackground(int width, int height) {
  QPixmap p(width, height);
  QPainter g(&p);
  QLinearGradient shade(0, 0, 0, height);
  shade.setColorAt(0, QColor(236, 240, 246));
  shade.setColorAt(1, QColor(196, 206, 222));
  g.fillRect(p.rect(), shade);
  g.setPen(QColor(150, 162, 184));
  g.drawLine(0, height - 1, width - 1, height - 1);
  g.end();
  return p;
}

rPicture* Picture(const char* name, QWidget* owner, const QPixmap& pixmap, const char* hint) {
  auto* p = new rPicture(owner);
  p->setObjectName(name);
  p->setPixmap(pixmap);
  p->setFixedSize(pixmap.size());
  if (hint) p->setToolTip(QString::fromUtf8(hint));
  return p;
}

QWidget* ToolPanel(const char* name, QWidget* owner) {
  auto* w = new QWidget(owner);
  w->setObjectName(name);
  w->setAutoFillBackground(true);
  return w;
}

struct ButtonKind {
  const char* value;
  const char* caption;
  const char* hint;
  int image;
  const char* command;  // a command name, or null
  const char* group;    // a command group, or null
};

const ButtonKind kButtons[] = {
    {"New", "New", "Create New Layout", 0, "actCmdNew", nullptr},
    {"Open", "Open", "Open Existing Layout / Component", 1, "actCmdGenericOpen", nullptr},
    {"Save", "Save", "Save Layout", 2, "actCmdGenericSave", nullptr},
    {"Orbit", "Orbit", "Camera Orbit", 3, "simOrbit", nullptr},
    {"Pan", "Pan", "Camera Pan", 4, "simPan", nullptr},
    {"Zoom", "Zoom", "Camera Zoom", 5, "simZoom", nullptr},
    {"Fill", "Fill", "Position Camera to Contain all Components", 6, "grfFillWorld", nullptr},
    {"Select", "Select", "Select", 7, nullptr, "Select"},
    {"Translate", "Trans", "Translate Selected Item", 8, nullptr, "Translate"},
    {"Rotate", "Rot", "Rotate Selected Item", 9, nullptr, "Rotate"},
    {"PnP", "PnP", "Plug and Play Components", 10, "simPlugPlay", nullptr},
};

}  // namespace

void rPicture::mousePressEvent(QMouseEvent* event) {
  if (isEnabled()) emit Pressed();
  QLabel::mousePressEvent(event);
}

void rPicture::mouseReleaseEvent(QMouseEvent* event) {
  if (isEnabled()) emit Released();
  QLabel::mouseReleaseEvent(event);
}

void rPicture::enterEvent(QEnterEvent* event) {
  emit Hovered();
  QLabel::enterEvent(event);
}

TFormMainToolBar::TFormMainToolBar(QWidget* owner) : QWidget(owner) {
  setObjectName("FormMainToolBar");
  setWindowTitle("MainToolBar");
  mainWindow_ = FindMainWindow(owner);
  if (!rASSERT(mainWindow_)) return;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  // The logo and its hover picture share one place.
  auto* panelLinks = ToolPanel("PanelLinks", this);
  auto* linksGrid = new QGridLayout(panelLinks);
  linksGrid->setContentsMargins(6, 4, 6, 4);
  QPixmap logoPixmap(64, 44);
  logoPixmap.fill(Qt::transparent);
  {
    QPainter g(&logoPixmap);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(40, 80, 150));
    g.setPen(Qt::NoPen);
    g.drawEllipse(QRectF(2, 4, 36, 36));
    g.setPen(QPen(Qt::white, 3));
    g.drawLine(12, 14, 28, 14);
    g.drawLine(28, 14, 12, 30);
    g.drawLine(12, 30, 28, 30);
    g.setPen(QPen(kInk));
    QFont f = g.font();
    f.setBold(true);
    g.setFont(f);
    g.drawText(QRectF(40, 4, 24, 36), Qt::AlignCenter, "zs");
  }
  QPixmap overPixmap = logoPixmap;
  {
    QPainter g(&overPixmap);
    g.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    g.fillRect(overPixmap.rect(), QColor(255, 140, 0, 120));
  }
  links_ = Picture("imgLinks", panelLinks, BarBackground(64, 44), nullptr);
  links_->setScaledContents(true);
  logoOver_ = Picture("imgLogoOver", panelLinks, overPixmap, nullptr);
  logo_ = Picture("imgLogo", panelLinks, logoPixmap, "Web Site|Open web site in your browser");
  logo_->setCursor(Qt::PointingHandCursor);
  // The background round the logo is the panel's own: the mouse there is
  // the mouse over the background, which shows the logo again.
  panelLinks->setMouseTracking(true);
  panelLinks->installEventFilter(this);
  linksGrid->addWidget(links_, 0, 0);
  linksGrid->addWidget(logoOver_, 0, 0);
  linksGrid->addWidget(logo_, 0, 0);
  row->addWidget(panelLinks);

  icons_ = new TImageList(this);
  icons_->setObjectName("imlIcons32");
  iconsHot_ = new TImageList(this);
  iconsHot_->setObjectName("imlIcons32Hot");
  // The lists hold their pictures at the size the buttons show them: a
  // skin's larger pictures are scaled once, when the skin is read.
  icons_->SetImageSize(QSize(32, 32));
  iconsHot_->SetImageSize(QSize(32, 32));
  for (int j = 0; j < kIconCount; ++j) {
    icons_->Add(ButtonPicture(j, false), kIconMask);
    iconsHot_->Add(ButtonPicture(j, true), kIconMask);
  }
  connect(icons_, &TImageList::Changed, this, &TFormMainToolBar::UpdateButtonPictures);
  connect(iconsHot_, &TImageList::Changed, this, &TFormMainToolBar::UpdateButtonPictures);

  panelTools_ = ToolPanel("PanelTools", this);
  // The background picture lies under the buttons and fills the panel.
  middleBar_ = new QLabel(panelTools_);
  middleBar_->setObjectName("imgMiddleBar");
  middleBar_->setPixmap(BarBackground(64, 52));
  middleBar_->setScaledContents(true);
  middleBar_->lower();
  panelTools_->installEventFilter(this);
  auto* toolsRow = new QHBoxLayout(panelTools_);
  toolsRow->setContentsMargins(0, 0, 0, 0);
  toolBar_ = new QToolBar(panelTools_);
  toolBar_->setObjectName("ToolBar");
  toolBar_->setIconSize(QSize(32, 32));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolBar_->setMovable(false);
  toolsRow->addWidget(toolBar_);
  toolsRow->addStretch(1);
  row->addWidget(panelTools_, 1);

  auto* panelSimulation = ToolPanel("PanelSimulation", this);
  panelSimulation->setFixedWidth(172);
  auto* grid = new QGridLayout(panelSimulation);
  grid->setContentsMargins(4, 3, 4, 3);
  grid->setHorizontalSpacing(3);
  grid->setVerticalSpacing(2);
  playUp_ = Picture("imgPlayUp", panelSimulation, SwitchPicture(Glyph::Play, false), "Run/Stop|Run or Stop the simulation");
  playDown_ = Picture("imgPlayDown", panelSimulation, SwitchPicture(Glyph::Stop, true), "Run/Stop|Run or Stop the simulation");
  resetUp_ = Picture("imgResetUp", panelSimulation, SwitchPicture(Glyph::Reset, false), "Reset|Reset the simulation");
  resetDown_ = Picture("imgResetDown", panelSimulation, SwitchPicture(Glyph::Reset, true), "Reset|Reset the simulation");
  loopUp_ = Picture("imgLoopUp", panelSimulation, SwitchPicture(Glyph::Loop, false), "Loop Simulation");
  loopDown_ = Picture("imgLoopDown", panelSimulation, SwitchPicture(Glyph::Loop, true), "Loop Simulation");
  playDown_->hide();
  resetDown_->hide();
  grid->addWidget(playUp_, 0, 0);
  grid->addWidget(playDown_, 0, 0);
  grid->addWidget(resetUp_, 0, 1);
  grid->addWidget(resetDown_, 0, 1);
  grid->addWidget(loopUp_, 0, 2);
  grid->addWidget(loopDown_, 0, 2);
  clock_ = new QLabel("00:00:00", panelSimulation);
  clock_->setObjectName("SimulationClock");
  clock_->setToolTip("Cycle Time|Cycle Time");
  clock_->setStyleSheet("QLabel { background: black; color: #40ff60; font-weight: bold; padding: 1px 3px; }");
  clock_->setAlignment(Qt::AlignCenter);
  grid->addWidget(clock_, 0, 3);
  auto* speedLabel = new QLabel("Sim Speed", panelSimulation);
  speedLabel->setObjectName("lblSimSpeed");
  grid->addWidget(speedLabel, 1, 0, 1, 2);
  speedBack_ = ToolPanel("PanelSpeedBack", panelSimulation);
  speedBack_->setFixedSize(kSpeedBackWidth, 10);
  auto* bar = new QLabel(speedBack_);
  bar->setObjectName("imgSpeedBar");
  QPixmap barPixmap(kSpeedBackWidth, 10);
  barPixmap.fill(Qt::transparent);
  {
    QPainter g(&barPixmap);
    QLinearGradient ramp(0, 0, kSpeedBackWidth, 0);
    ramp.setColorAt(0, QColor(90, 180, 90));
    ramp.setColorAt(1, QColor(220, 70, 50));
    g.setBrush(ramp);
    g.setPen(Qt::NoPen);
    g.drawRect(0, 3, kSpeedBackWidth, 4);
  }
  bar->setPixmap(barPixmap);
  bar->setGeometry(0, 0, kSpeedBackWidth, 10);
  QPixmap knobPixmap(kKnobWidth, 10);
  knobPixmap.fill(QColor(60, 70, 90));
  knob_ = Picture("imgSpeedAdjuster", speedBack_, knobPixmap, "Simulation Speed|Simulation display speed");
  knob_->move(40, 0);
  knob_->installEventFilter(this);
  grid->addWidget(speedBack_, 1, 2, 1, 2);
  row->addWidget(panelSimulation);

  logoTimer_ = new QTimer(this);
  logoTimer_->setObjectName("TimerLogo");
  logoTimer_->setInterval(3000);
  connect(logoTimer_, &QTimer::timeout, this, [this] {
    logoTimer_->stop();
    logo_->show();
  });
  connect(logo_, &rPicture::Hovered, this, [this] {
    logo_->hide();
    logoTimer_->start();
  });
  connect(links_, &rPicture::Hovered, this, [this] { logo_->show(); });
  connect(logo_, &rPicture::Released, this, &TFormMainToolBar::OpenLogoLink);
  connect(logoOver_, &rPicture::Released, this, &TFormMainToolBar::OpenLogoLink);

  connect(playUp_, &rPicture::Pressed, this, &TFormMainToolBar::Run);
  connect(playDown_, &rPicture::Released, this, &TFormMainToolBar::Stop);
  // The down picture lies over the up one while the button is held. The up
  // picture stays shown under it: hiding the picture that took the press
  // would send the release elsewhere, leaving the switch drawn pressed and
  // the simulation as it was.
  connect(resetUp_, &rPicture::Pressed, this, [this] {
    resetArmed_ = true;
    resetDown_->show();
    resetDown_->raise();
  });
  connect(resetUp_, &rPicture::Released, this, &TFormMainToolBar::Reset);
  connect(resetDown_, &rPicture::Released, this, &TFormMainToolBar::Reset);
  rSimContext* sim = mainWindow_->GetSimContext();
  connect(loopUp_, &rPicture::Pressed, this, [this, sim] {
    loopUp_->hide();
    loopDown_->show();
    sim->Simulation.SetLooping(true);
  });
  connect(loopDown_, &rPicture::Released, this, [this, sim] {
    loopUp_->show();
    loopDown_->hide();
    sim->Simulation.SetLooping(false);
  });

  // Docked across the top of the main window.
  if (QWidget* dock = mainWindow_->findChild<QWidget*>("PanelTop")) {
    setParent(dock);
    if (!dock->layout()) new QHBoxLayout(dock);
    dock->layout()->addWidget(this);
    show();
  }
  Connect(sim->Simulation.GetRunStateEvent(), this, &TFormMainToolBar::OnRunState, &eventLinks_);
  Connect(sim->Simulation.GetLoopingEvent(), this, &TFormMainToolBar::OnLooping, &eventLinks_);
  Connect(mainWindow_->GetCommandManager()->GetManager().GetEnabledEvent(), this,
          &TFormMainToolBar::OnManagerEnabled, &eventLinks_);
  sim->SimTimeStaticText = clock_;

  const QColor colour = mainWindow_->GetParameters()->GetColor(0);
  for (QWidget* w : {panelLinks, panelTools_, panelSimulation, speedBack_, static_cast<QWidget*>(toolBar_),
                     static_cast<QWidget*>(speedLabel)})
    rSetPanelColour(w, colour);
  const bool looping = sim->Simulation.GetLooping();
  loopUp_->setVisible(!looping);
  loopDown_->setVisible(looping);
  CreateButtons();
}

// The clock is held by the simulation context through a guarded pointer, and
// the links end with whichever side dies first: nothing to take back here
// (the main window may be half gone when its panels delete this bar).
TFormMainToolBar::~TFormMainToolBar() = default;

void TFormMainToolBar::CreateButtons() {
  rParameterInfo* parameters = mainWindow_->GetParameters();
  rCommander* commander = mainWindow_->GetCommandManager();
  // Entry k of the caption list is the caption of button k (separators
  // count), as the captions are fitted to the buttons by their index; the
  // entries past the last button keep raw values (measured all the same).
  int made = 0;
  for (int n = 1;; ++n) {
    const rString value = parameters->GetMainToolButton(n);
    if (value.IsEmpty()) break;
    const QString text = QString::fromUtf8(value.c_str());
    captions_ << text;
    if (text == "Splitter") {
      QAction* separator = toolBar_->addSeparator();
      separator->setObjectName("Splitter");
      captions_[made++] = "Splitter";
      continue;
    }
    const ButtonKind* kind = nullptr;
    for (const ButtonKind& k : kButtons)
      if (text == k.value) kind = &k;
    if (!kind) continue;
    rCommandButton* button = nullptr;
    if (kind->command) {
      auto* b = new rCommandToolButton(toolBar_);
      b->SetCommandName(kind->command);
      b->SetCommandManager(commander);
      button = b;
    } else {
      auto* b = new rSelCmdToolButton(toolBar_);
      b->setEnabled(false);
      b->SetCommandGroup(kind->group);
      b->SetCommandManager(commander);
      button = b;
    }
    button->setObjectName(QString("Button") + kind->value);
    button->setText(QString::fromUtf8(rxlt(kind->caption)));
    button->setToolTip(QString::fromUtf8(rxlt(kind->hint)));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    button->SetImageIndex(kind->image);
    buttons_ << button;
    button->setAutoRaise(true);
    button->SetToolBar(toolBar_);
    captions_[made++] = button->text();
  }

  UpdateButtonPictures();

  if (!parameters->GetShowLoop()) {
    loopUp_->hide();
    loopDown_->hide();
  }
  showLoop_ = parameters->GetShowLoop();
  clock_->setVisible(parameters->GetShowClock());

  const QFontMetrics metrics(toolBar_->font());
  int widest = 32;
  separatorCount_ = 0;
  buttonCount_ = 0;
  for (const QString& caption : captions_) {
    if (caption == "Splitter") {
      ++separatorCount_;
      continue;
    }
    ++buttonCount_;
    widest = std::max(widest, metrics.horizontalAdvance(caption));
  }
  if (buttonCount_ == 0) buttonCount_ = 1;
  fullWidth_ = (widest + 7) * buttonCount_ + separatorCount_ * kSeparatorWidth;
  layoutReady_ = true;
}

void TFormMainToolBar::UpdateButtonPictures() {
  rImageList pictures;
  for (int j = 0; j < icons_->Count(); ++j) {
    const QPixmap normal = QPixmap::fromImage(icons_->GetShownImage(j));
    QIcon icon(normal);
    icon.addPixmap(normal, QIcon::Disabled);
    const QImage hot = iconsHot_->GetShownImage(j);
    if (!hot.isNull()) icon.addPixmap(QPixmap::fromImage(hot), QIcon::Active);
    pictures << icon;
  }
  for (const QPointer<rCommandButton>& button : buttons_)
    if (button) button->SetImageList(pictures);
}

void TFormMainToolBar::FitCaptions() {
  if (!layoutReady_) return;
  const QList<QAction*> actions = toolBar_->actions();
  const int w = (panelTools_->width() - separatorCount_ * kSeparatorWidth) / buttonCount_ - 7;
  const bool narrow = panelTools_->width() < fullWidth_;
  const QFontMetrics metrics(toolBar_->font());
  for (int k = 0; k < actions.size() && k < captions_.size(); ++k) {
    auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(actions[k]));
    if (!button || actions[k]->isSeparator()) continue;
    QString text = captions_[k];
    if (narrow)
      while (metrics.horizontalAdvance(text) > w && text.size() >= 5) text.chop(1);
    button->setText(text);
  }
}

void TFormMainToolBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitCaptions();
}

double TFormMainToolBar::SpeedStep(int x) {
  rEnvironment* env = rEnvironment::GetGlobal();
  const double a = rEnvironment::GetValue<rStoreDouble>(env, "CurrentProduct.Simulation.SimulationSpeed.ExponentA").value;
  const double b = rEnvironment::GetValue<rStoreDouble>(env, "CurrentProduct.Simulation.SimulationSpeed.ExponentB").value;
  const bool own = a != 0 && b != 0;
  const double e = own ? a * std::pow(double(x), b) : 0.0003 * std::pow(double(x), 1.975);
  const double step = (std::pow(x + 0.001, e) - 1) * 0.1;
  // The law gives nothing at the slow end of the knob: a running simulation
  // never stands still. Elsewhere the law's value stands, whatever the
  // settings' exponents make of it (a step that is no usable time is
  // refused, and the run halted, by the simulation).
  return x > 0 ? step : MinimumStep;
}

int TFormMainToolBar::GetKnobPosition() const { return knob_->x(); }

void TFormMainToolBar::MoveKnob(int left) {
  const int limit = speedBack_->width() - kKnobWidth;
  knob_->move(std::clamp(left, 0, limit), 0);
  mainWindow_->GetSimContext()->SetSimStep(SpeedStep(knob_->x()));
}

bool TFormMainToolBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panelTools_ && event->type() == QEvent::Resize) middleBar_->setGeometry(panelTools_->rect());
  if (links_ && watched == links_->parentWidget() &&
      (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove)) {
    // Moves over the hover picture reach the panel too: only the background
    // round the logo counts.
    const QPointF at = event->type() == QEvent::Enter ? static_cast<QEnterEvent*>(event)->position()
                                                      : static_cast<QMouseEvent*>(event)->position();
    if (!logo_->geometry().contains(at.toPoint())) logo_->show();
  }
  if (watched == knob_) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      grabOffset_ = int(e->position().x());
    } else if (event->type() == QEvent::MouseMove) {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->buttons() & Qt::LeftButton) MoveKnob(int(e->position().x()) + knob_->x() - grabOffset_);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFormMainToolBar::Run() {
  playUp_->hide();
  playDown_->show();
  rSimContext* sim = mainWindow_->GetSimContext();
  sim->SetSimStep(SpeedStep(knob_->x()));
  sim->SetRunning(true);
  mainWindow_->GetCommandManager()->GetManager().Abort(false);
}

void TFormMainToolBar::Reset() {
  resetDown_->hide();
  if (!resetArmed_) return;
  resetArmed_ = false;
  // A run stops and the simulation goes back to its start; then nothing of
  // the command manager (a Translate or plug-and-play in progress, a held
  // press) goes on in the reset world. The step timer of a run is left as
  // it is: it ticks on over the emptied engine, moving nothing, until the
  // next run or stop.
  Stop();
  mainWindow_->GetSimContext()->SimReset();
  mainWindow_->GetCommandManager()->GetManager().Reset();
  mainWindow_->RequestRender(false);
}

void TFormMainToolBar::Stop() {
  playUp_->show();
  playDown_->hide();
  mainWindow_->GetSimContext()->SetRunning(false);
}

void TFormMainToolBar::OpenLogoLink() {
  rString link = mainWindow_->GetParameters()->GetLogoLink();
  if (link.IsEmpty()) link = mainWindow_->GetCurrentProduct()->GetProduct().ContactWebSite;
  OpenUrlInBrowser(this, link);
}

void TFormMainToolBar::OnRunState(Kinetra*, bool running) {
  playUp_->setVisible(!running);
  playDown_->setVisible(running);
}

void TFormMainToolBar::OnLooping(Kinetra*, bool looping) {
  if (!showLoop_) return;
  loopUp_->setVisible(!looping);
  loopDown_->setVisible(looping);
}

void TFormMainToolBar::OnManagerEnabled(rCommandManager*, bool enabled) {
  for (rPicture* p : {playUp_, playDown_, resetUp_, resetDown_}) p->setEnabled(enabled);
}
