/*
 * Shows a stack of strips, one for each kind of command that takes typed values, and keeps their
 * fields and the running command in step. The constructor builds all strips hidden and then links
 * the commands listed in FollowedNames, at once or when they are registered later. A command's
 * start event loads and shows its strip, its end event hides it, and its notifications load the
 * fields again. In the other direction, a confirmed field or a reset button writes into the
 * command held in followed_. plugPlayMode_ and lightMode_ keep the strips of other commands from
 * appearing or vanishing while a plug and play or light command runs.
 */
#include "toolwindows/unitdynabar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "commands/rcommander.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "commandwidgets/rcommandwatch.h"
#include "commandwidgets/rselcmdtoolbutton.h"
#include "editors/rvalueedit.h"
#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "scene/rdsglight.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rnavigationcommands.h"
#include "service/rvaluecommands.h"
#include "simcontext/rsimcontext.h"
#include "simulation/interface/rplugplaycommand.h"
#include "startup/rparameterinfo.h"
#include "startup/rproductselection.h"
#include "toolwindows/rdynabarpictures.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"

ZS_REGISTER_FORM("FormDynaBar", TFormDynaBar)

const std::array<const char*, TFormDynaBar::FollowedCount> TFormDynaBar::FollowedNames = {
    "simTranslate",      "simRotate",       "simVector",        "simPlugPlay",    "simConnectAbstractInterface",
    "SimResourceSnap",   "simReparentResource", "utilVectorLength", "utilBoolValue", "utilDoubleValue",
    "simOsnap",          "geoAssignTextureCoordinate", "simRotateLight"};

namespace {

// Also the unit of the bar's height: FitHeight multiplies it by the number of strips shown.
constexpr int kStripHeight = 30;
constexpr int kFieldWidth = 78;
const char* const kValueFormat = "%.2f";
// Set on a value field while it holds text the user typed and has not
// confirmed.
const char* const kTypedProperty = "zsTyped";

using BarImg = rDynaBarPictures;

// The result of rxlt is read as UTF-8 here, so captions and hints must pass through this function
// and not be given to Qt as plain char pointers.
QString Tr(const char* text) { return QString::fromUtf8(rxlt(text)); }

}  // namespace

// --- angle convention -------------------------------------------------------------

std::array<double, 3> TFormDynaBar::FieldsOfWPR(bool zemo, double w, double p, double r) {
  // With w=10, p=20, r=30 the fields are {30, 20, 10} when zemo is set and {10, 20, 30} when it is
  // not; the middle angle keeps its place in both.
  return zemo ? std::array<double, 3>{r, p, w} : std::array<double, 3>{w, p, r};
}

std::array<double, 3> TFormDynaBar::WPROfFields(bool zemo, const std::array<double, 3>& f) {
  // The mapping is its own inverse.
  return FieldsOfWPR(zemo, f[0], f[1], f[2]);
}

// Gives the one set of angles that GetWPR picks for the turn. Since other sets can describe the
// same turn, LoadAngles comes here only after the sets it already knows have failed to match.
std::array<double, 3> TFormDynaBar::FieldsOfRotation(bool zemo, const rMatrix& m) {
  double w = 0, p = 0, r = 0;
  m.GetWPR(&w, &p, &r, 1);
  return FieldsOfWPR(zemo, w, p, r);
}

// The matrix is taken by value, so the caller's matrix stays as it was and the changed copy is
// returned. LoadAngles relies on this to try several sets of angles against one matrix.
rMatrix TFormDynaBar::WithRotationFromFields(bool zemo, rMatrix m, const std::array<double, 3>& fields) {
  const std::array<double, 3> wpr = WPROfFields(zemo, fields);
  m.SetWPR(wpr[0], wpr[1], wpr[2]);
  return m;
}

// --- construction -------------------------------------------------------------------

TFormDynaBar::TFormDynaBar(QWidget* owner) : QWidget(owner) {
  setObjectName("FormDynaBar");
  setWindowTitle("DynaBar");
  // Must come first: the command links made below can lead to calls that use the strips and fields
  // without testing them, and the early returns still leave a complete, if idle, bar.
  BuildStrips();

  mainWindow_ = FindMainWindow(owner);
  if (!rASSERT(mainWindow_)) return;
  rCommander* commander = mainWindow_->GetCommandManager();
  if (!rASSERT(commander)) return;
  // Linked before the loop looks for commands that exist already, so commands registered at any
  // later time arrive as well. Both ways end in Follow, which drops a slot's old links first, so a
  // command met twice is not linked twice.
  Connect(commander->GetCommandRegisteredEvent(), this, &TFormDynaBar::OnCommandRegistered, &commanderLinks_);
  for (int i = 0; i < FollowedCount; ++i)
    if (rCommand* command = commander->GetCommand(FollowedNames[i])) Follow(Followed(i), command);
  rSelectionPool* pool = commander->GetManager().GetSelectionPool();
  rASSERT(pool && pool->GetSelectionClass(rApplicationData::ClassID));

  // BuildStrips gave the buttons only their command names, because the command manager is not
  // known there; they receive it here.
  for (rCommandToolButton* b : findChildren<rCommandToolButton*>()) b->SetCommandManager(commander);
  for (rSelCmdToolButton* b : findChildren<rSelCmdToolButton*>()) b->SetCommandManager(commander);

  if (QWidget* dock = mainWindow_->findChild<QWidget*>("PanelDynaBar")) {
    // Qt hides a widget when its parent changes, which is why show() follows once the bar sits in
    // the dock's layout.
    setParent(dock);
    if (!dock->layout()) new QHBoxLayout(dock);
    dock->layout()->setContentsMargins(0, 0, 0, 0);
    dock->layout()->addWidget(this);
    show();
  }
  // Comes after the docking, because FitHeight sizes the surrounding row only when the bar's
  // parent is PanelDynaBar.
  FitHeight();
  if (rParameterInfo* parameters = mainWindow_->GetParameters()) {
    const QColor colour = parameters->GetColor(1);
    // Only the strips themselves are coloured, being the direct children. Each needs
    // autoFillBackground, since a child widget does not paint its Window colour by itself.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      QPalette p = w->palette();
      p.setColor(QPalette::Window, colour);
      w->setPalette(p);
      w->setAutoFillBackground(true);
    }
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    setAutoFillBackground(true);
  }
  ApplyFamily();
  // The product may be chosen after the tool windows exist (the program
  // sets its own at the end of the main window's creation).
  if (rProductSelection* product = mainWindow_->GetCurrentProduct())
    connect(product, &rProductSelection::OnProductChanged, this, [this] { ApplyFamily(); });
}

// Cuts the links while the bar is still whole, so that a command's event cannot call into it
// during its destruction.
TFormDynaBar::~TFormDynaBar() {
  commanderLinks_.DisconnectAll();
  for (FollowedCommand& f : followed_) f.links.DisconnectAll();
}

// Needs the column layout that BuildStrips sets first, as the strip is appended to layout(). A
// null caption leaves the label empty until OnStart fills it with the running command's own
// description. The label's object name, the strip's name plus "Label", is the key StripLabel
// searches by.
QWidget* TFormDynaBar::Strip(const char* name, const char* caption, int image) {
  auto* strip = new QWidget(this);
  strip->setObjectName(name);
  strip->setFixedHeight(kStripHeight);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(3);
  auto* picture = new QLabel(strip);
  picture->setObjectName(QString::fromUtf8(name) + "Image");
  picture->setPixmap(BarImg::Images()[image].pixmap(18, 18));
  picture->setFixedWidth(20);
  row->addWidget(picture);
  auto* label = new QLabel(caption ? Tr(caption) : QString(), strip);
  label->setObjectName(QString::fromUtf8(name) + "Label");
  label->setMinimumWidth(90);
  row->addWidget(label);
  strip->hide();
  layout()->addWidget(strip);
  return strip;
}

// Callers use the result without a null test, so the name composed here and the one given in Strip
// must change together.
QLabel* TFormDynaBar::StripLabel(QWidget* strip) const {
  return strip->findChild<QLabel*>(strip->objectName() + "Label", Qt::FindDirectChildrenOnly);
}

// Appends the field to the strip's row, so the order of calls is the order on screen. The caller
// still has to pass the field to OnTyped, directly or through the axis helper, before an edit has
// any effect.
rValueEdit* TFormDynaBar::Field(QWidget* strip, const char* name, const char* hint) {
  auto* edit = new rValueEdit(strip);
  edit->setObjectName(name);
  edit->SetFormatString(kValueFormat);
  edit->setToolTip(Tr(hint));
  edit->setFixedWidth(kFieldWidth);
  edit->SetValue(0);
  strip->layout()->addWidget(edit);
  return edit;
}

QToolButton* TFormDynaBar::ResetButton(QWidget* strip, const char* name, const char* hint, int image) {
  auto* b = new QToolButton(strip);
  b->setObjectName(name);
  b->setToolTip(Tr(hint));
  b->setIcon(BarImg::Images()[image]);
  b->setAutoRaise(true);
  strip->layout()->addWidget(b);
  return b;
}

// Links a field to a pair of actions: write sends typed text to the command, load fetches the
// command's value. Which one runs on a confirmation depends on the kTypedProperty flag kept on the
// field itself.
void TFormDynaBar::OnTyped(rValueEdit* edit, std::function<void()> write, std::function<void()> load) {
  // A field shows its value rounded ("%.2f"); leaving it untouched must not
  // write the rounded value back (the component would creep by the
  // rounding). Only a confirmed text the user typed is written; an
  // untouched field gets the command's exact value again.
  edit->setProperty(kTypedProperty, false);
  // Qt emits textEdited for the user's typing but not for text set by code, so loading a value
  // never marks the field as typed.
  connect(edit, &QLineEdit::textEdited, this, [edit] { edit->setProperty(kTypedProperty, true); });
  // A position of 12.3456 shows as 12.35. Confirmed without typing, the flag is false and load()
  // fetches 12.3456 again; had write() run, the component could have moved to 12.35.
  edit->OnValueChange = [edit, write = std::move(write), load = std::move(load)](QObject*) {
    if (!edit->property(kTypedProperty).toBool()) {
      load();
      return;
    }
    // Cleared before write(), because writing can make the command notify the bar and load this
    // same field; by then its text already counts as confirmed.
    edit->setProperty(kTypedProperty, false);
    write();
  };
}

// The button only knows its command by name until the constructor hands it the command manager. A
// negative group means that no group is set, as for the buttons of the plug and play strip.
rCommandToolButton* TFormDynaBar::CommandButton(QWidget* strip, const char* name, const char* command, int group,
                                                int image, const char* hint) {
  auto* b = new rCommandToolButton(strip);
  b->setObjectName(name);
  b->setToolTip(Tr(hint));
  b->SetImageList(BarImg::Images());
  b->SetImageIndex(image);
  b->SetCommandName(command);
  if (group >= 0) b->SetCommandGroup(group);
  b->setAutoRaise(true);
  strip->layout()->addWidget(b);
  return b;
}

// Strips appear from top to bottom in the order they are made here, whatever the order in which
// their commands start. Handlers look up followed_ when they run and do not keep a command
// pointer, since a slot can be emptied or given another command later.
void TFormDynaBar::BuildStrips() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // A field with its reset button (and, on the two axis strips, its hidden
  // text button of the same effect); a reset sets the field to zero and
  // writes as an edit would.
  auto axis = [this](QWidget* strip, rValueEdit*& field, const char* fieldName, const char* hint,
                     const char* resetName, const char* resetHint, int image, const char* letter,
                     void (TFormDynaBar::*write)(), void (TFormDynaBar::*load)()) -> QToolButton* {
    QToolButton* reset = ResetButton(strip, resetName, resetHint, image);
    field = Field(strip, fieldName, hint);
    // The handlers outlive this call, so they keep the field's pointer by value and not the
    // reference to the member.
    rValueEdit* edit = field;
    // The write function sends every field of its group, not just the zeroed one: resetting B
    // while the fields show 10, 20, 30 writes 10, 0, 30.
    auto zero = [this, edit, write] {
      edit->SetValue(0);
      (this->*write)();
    };
    connect(reset, &QToolButton::clicked, this, zero);
    // The snap and texture strips pass no letter. For the snap strip a letter would also repeat
    // the object names ButtonX, ButtonY and ButtonZ that the move strip uses.
    if (letter) {
      auto* text = new QToolButton(strip);
      text->setObjectName(QString("Button") + letter);
      text->setText(letter);
      text->hide();
      connect(text, &QToolButton::clicked, this, zero);
    }
    OnTyped(edit, [this, write] { (this->*write)(); }, [this, load] { (this->*load)(); });
    return reset;
  };

  panelRotate_ = Strip("PanelRotate", "Rotate", BarImg::Rotate);
  // The three reset buttons are kept in rotReset_ because ApplyFamily changes their pictures with
  // the product; those of the other strips stay as made here.
  rotReset_[0] = axis(panelRotate_, rot_[0], "RotA", "Enter Expression for Rotation around Z Axis", "ResetA",
                      "Reset A to Zero", BarImg::A, "A", &TFormDynaBar::WriteAngles,
                      &TFormDynaBar::LoadAngles);
  rotReset_[1] = axis(panelRotate_, rot_[1], "RotB", "Enter Expression for Rotation around Y Axis", "ResetB",
                      "Reset B to Zero", BarImg::B, "B", &TFormDynaBar::WriteAngles,
                      &TFormDynaBar::LoadAngles);
  rotReset_[2] = axis(panelRotate_, rot_[2], "RotC", "Enter Expression for Rotation around X Axis", "ResetC",
                      "Reset C to Zero", BarImg::C, "C", &TFormDynaBar::WriteAngles,
                      &TFormDynaBar::LoadAngles);
  CommandButton(panelRotate_, "OrientSnap", "simOrientSnap", 11, BarImg::OrientSnap, "Orient to a Face");
  static_cast<QHBoxLayout*>(panelRotate_->layout())->addStretch(1);

  panelMove_ = Strip("PanelMove", "Translate", BarImg::Move);
  axis(panelMove_, trans_[0], "TransX", "Enter Expression for X Position", "ResetX", "Reset X to Zero", BarImg::X, "X",
       &TFormDynaBar::WritePosition, &TFormDynaBar::LoadPosition);
  axis(panelMove_, trans_[1], "TransY", "Enter Expression for Y Position", "ResetY", "Reset Y to Zero", BarImg::Y, "Y",
       &TFormDynaBar::WritePosition, &TFormDynaBar::LoadPosition);
  axis(panelMove_, trans_[2], "TransZ", "Enter Expression for Z Position", "ResetZ", "Reset Z to Zero", BarImg::Z, "Z",
       &TFormDynaBar::WritePosition, &TFormDynaBar::LoadPosition);
  CommandButton(panelMove_, "PositionSnap", "simPositionSnap", 10, BarImg::PositionSnap, "Snap Position to a Point");
  // Kept as a member so that OnStart and OnEnd can press and release it with the vector command.
  toolVector_ = CommandButton(panelMove_, "ToolVector", "simVector", 10, BarImg::Vector, "Move by a Vector");
  static_cast<QHBoxLayout*>(panelMove_->layout())->addStretch(1);

  panelPlugPlay_ = Strip("PanelPlugPlay", "Plug 'n' Play", BarImg::PlugPlay);
  // Kept as a member because OnStart releases it when one of the other commands sharing this strip
  // is the one that started.
  pnp_ = CommandButton(panelPlugPlay_, "PnP", "simPlugPlay", -1, BarImg::PnP, "Plug and Play Components");
  CommandButton(panelPlugPlay_, "ReparentResource", "simReparentResource", -1, BarImg::Reparent,
                "Attach to Another Component");
  CommandButton(panelPlugPlay_, "ResourceSnap", "SimResourceSnap", -1, BarImg::ResourceSnap,
                "Snap Component to a Point");
  abstractInterface_ = CommandButton(panelPlugPlay_, "rCommandToolButtonPnpAbstractInterface",
                                     "simConnectAbstractInterface", -1, BarImg::Abstract, "Connect Abstract Interface");
  mode2D_ = new QRadioButton(Tr("2D Mode"), panelPlugPlay_);
  mode2D_->setObjectName("RadioButton2D");
  mode3D_ = new QRadioButton(Tr("3D Mode"), panelPlugPlay_);
  mode3D_->setObjectName("RadioButton3D");
  mode3D_->setChecked(true);
  panelPlugPlay_->layout()->addWidget(mode2D_);
  panelPlugPlay_->layout()->addWidget(mode3D_);
  static_cast<QHBoxLayout*>(panelPlugPlay_->layout())->addStretch(1);
  // Works on the plug and play command of the moment; with an empty slot the cast gives null and
  // the click changes nothing in a command.
  auto screenSpace = [this](bool on) {
    if (auto* pnp = dynamic_cast<rPlugPlayCommand*>(followed_[PlugPlay].command)) pnp->SetScreenSpacePlugPlay(on);
  };
  // clicked comes only from the user, so setting the initial 3D mode above sends nothing. A click
  // on 2D leaves mode2D_ checked and passes false; a click on 3D passes true.
  connect(mode2D_, &QRadioButton::clicked, this, [this, screenSpace] { screenSpace(!mode2D_->isChecked()); });
  connect(mode3D_, &QRadioButton::clicked, this, [this, screenSpace] { screenSpace(mode3D_->isChecked()); });

  panelLight_ = Strip("PanelLightControl", "Light", BarImg::Light);
  auto* darker = new QLabel(Tr("Darker"), panelLight_);
  darker->setObjectName("LabelDarker");
  intensity_ = new QSlider(Qt::Horizontal, panelLight_);
  intensity_->setObjectName("TrackBarIntensity");
  intensity_->setRange(0, 100);
  intensity_->setTickInterval(10);
  intensity_->setPageStep(10);
  intensity_->setTickPosition(QSlider::TicksBelow);
  intensity_->setFixedWidth(200);
  auto* lighter = new QLabel(Tr("Lighter"), panelLight_);
  lighter->setObjectName("LabelLighter");
  auto* lightReset = new QPushButton(Tr("Reset"), panelLight_);
  lightReset->setObjectName("ButtonLightReset");
  auto* lightDone = new QPushButton(Tr("Done"), panelLight_);
  lightDone->setObjectName("ButtonLightDone");
  for (QWidget* w : {static_cast<QWidget*>(darker), static_cast<QWidget*>(intensity_), static_cast<QWidget*>(lighter),
                     static_cast<QWidget*>(lightReset), static_cast<QWidget*>(lightDone)})
    panelLight_->layout()->addWidget(w);
  static_cast<QHBoxLayout*>(panelLight_->layout())->addStretch(1);
  // The slider counts in hundredths: position 50 gives the light 0.5 and the ambient light 50 *
  // 0.004 = 0.2, position 100 gives 1.0 and 0.4. The ambient light thus stays at two fifths of the
  // main one.
  connect(intensity_, &QSlider::valueChanged, this, [this](int position) {
    // There is no light until the light command has started once, and none after that command has
    // died.
    if (!light_) return;
    light_->SetIntensity(position * 0.01);
    if (auto* command = dynamic_cast<rLightRotateCommand*>(followed_[RotateLight].command))
      if (rDsgLight* ambient = command->GetAmbientLight()) ambient->SetIntensity(position * 0.004);
    if (mainWindow_) mainWindow_->RequestRender(true);
  });
  // The lights are reset first and the slider then read from light_, so it shows the intensity the
  // reset left behind.
  connect(lightReset, &QPushButton::clicked, this, [this] {
    if (mainWindow_ && mainWindow_->GetSimContext()) mainWindow_->GetSimContext()->ResetLights();
    LoadLightSlider();
  });
  // Every Done hands the keys back to the view the command worked in: the
  // button itself is gone with its strip, and the keyboard would move on to
  // the next control (the tool bar's New under the space bar).
  connect(lightDone, &QPushButton::clicked, this, [this] {
    if (mainWindow_ && mainWindow_->GetCommandManager()) mainWindow_->GetCommandManager()->Abort(true);
    if (mainWindow_) mainWindow_->GiveViewTheKeys();
  });

  panelVectorLength_ = Strip("PanelVectorLength", nullptr, BarImg::VectorLength);
  vectorLength_ = Field(panelVectorLength_, "rValueEditVectorLength", "Enter Expression for the Length");
  // Shown only while the length command requires completing; OnStart decides this each time the
  // length or snap command starts.
  vectorLengthDone_ = new QToolButton(panelVectorLength_);
  vectorLengthDone_->setObjectName("ButtonComplete");
  vectorLengthDone_->setText(Tr("Done"));
  panelVectorLength_->layout()->addWidget(vectorLengthDone_);
  static_cast<QHBoxLayout*>(panelVectorLength_->layout())->addStretch(1);
  OnTyped(
      vectorLength_,
      [this] {
        rCommand* command = followed_[VectorLength].command;
        auto* value = dynamic_cast<rVectorLengthValue*>(command);
        if (!value) return;
        value->SetVectorLength(vectorLength_->GetValue());
        // The notification also returns to this bar: OnNotice reads the length back, so the field
        // ends up showing what the command holds and not merely what was typed.
        command->SendNotification(rCommand::TypedChanged);
        Render();
      },
      [this] { RefreshVectorLength(); });
  connect(vectorLengthDone_, &QToolButton::clicked, this, [this] {
    // The command is asked to complete before the deferred callback runs. One callback is run
    // here, against two for the yes/no and number strips.
    if (rCommand* command = followed_[VectorLength].command) command->SendNotification(rCommand::CompletionAsked);
    if (mainWindow_) mainWindow_->RunDeferredCallback();
  });

  panelDoubleValue_ = Strip("PanelDoubleValue", nullptr, BarImg::DoubleValue);
  doubleValue_ = Field(panelDoubleValue_, "rValueEditDoubleValue", "Enter Expression for the Value");
  auto* doubleDone = new QToolButton(panelDoubleValue_);
  doubleDone->setObjectName("ButtonDoubleValueDone");
  doubleDone->setText(Tr("Done"));
  panelDoubleValue_->layout()->addWidget(doubleDone);
  static_cast<QHBoxLayout*>(panelDoubleValue_->layout())->addStretch(1);
  OnTyped(
      doubleValue_,
      [this] {
        rCommand* command = followed_[DoubleValue].command;
        auto* value = dynamic_cast<rDoubleValue*>(command);
        if (!value) return;
        value->SetDoubleValue(doubleValue_->GetValue());
        // Follow does not link the notifications of this command to OnNotice, so unlike a typed
        // length this one does not come back to the field.
        command->SendNotification(rCommand::TypedChanged);
      },
      [this] {
        if (auto* value = dynamic_cast<rDoubleValue*>(followed_[DoubleValue].command))
          doubleValue_->SetValue(value->GetDoubleValue());
      });

  panelBoolValue_ = Strip("PanelBoolValue", nullptr, BarImg::BoolValue);
  boolValue_ = new QCheckBox(panelBoolValue_);
  boolValue_->setObjectName("BoolValueCheckBox");
  panelBoolValue_->layout()->addWidget(boolValue_);
  auto* boolDone = new QToolButton(panelBoolValue_);
  boolDone->setObjectName("ButtonBoolValueDone");
  boolDone->setText(Tr("Done"));
  panelBoolValue_->layout()->addWidget(boolDone);
  static_cast<QHBoxLayout*>(panelBoolValue_->layout())->addStretch(1);
  // clicked and not toggled: only a user's click reaches the command, never a state set by code.
  connect(boolValue_, &QCheckBox::clicked, this, [this](bool checked) {
    rCommand* command = followed_[BoolValue].command;
    auto* value = dynamic_cast<rBoolValue*>(command);
    if (!value) return;
    value->SetBoolValue(checked);
    command->SendNotification(rCommand::TypedChanged);
  });
  // "Done" of a yes/no or a number: the command that asked goes on twice
  // (the value command's own callback, then the asking command's).
  auto completeTwice = [this](Followed which) {
    if (rCommand* command = followed_[which].command) command->SendNotification(rCommand::CompletionAsked);
    for (int i = 0; i < 2 && mainWindow_; ++i) mainWindow_->RunDeferredCallback();
  };
  connect(boolDone, &QToolButton::clicked, this, [completeTwice] { completeTwice(BoolValue); });
  connect(doubleDone, &QToolButton::clicked, this, [completeTwice] { completeTwice(DoubleValue); });

  panelOsnap_ = Strip("PanelOsnap", nullptr, BarImg::Osnap);
  axis(panelOsnap_, snap_[0], "rSnapX", "Enter Expression for X Position", "ResetSnapX", "Reset X to Zero", BarImg::X,
       nullptr, &TFormDynaBar::WriteSnapPoint, &TFormDynaBar::LoadSnapPoint);
  axis(panelOsnap_, snap_[1], "rSnapY", "Enter Expression for Y Position", "ResetSnapY", "Reset Y to Zero", BarImg::Y,
       nullptr, &TFormDynaBar::WriteSnapPoint, &TFormDynaBar::LoadSnapPoint);
  axis(panelOsnap_, snap_[2], "rSnapZ", "Enter Expression for Z Position", "ResetSnapZ", "Reset Z to Zero", BarImg::Z,
       nullptr, &TFormDynaBar::WriteSnapPoint, &TFormDynaBar::LoadSnapPoint);
  osnapDone_ = new QToolButton(panelOsnap_);
  osnapDone_->setObjectName("OsnapDone");
  osnapDone_->setText(Tr("Done"));
  panelOsnap_->layout()->addWidget(osnapDone_);
  static_cast<QHBoxLayout*>(panelOsnap_->layout())->addStretch(1);
  // Done takes the three fields as they stand, even when nothing was typed, and sets the position
  // before reporting the entry as completed, so that the completion finds the final point.
  connect(osnapDone_, &QToolButton::clicked, this, [this] {
    auto* entry = dynamic_cast<rManualSnapEntry*>(followed_[Osnap].command);
    if (!entry) return;
    entry->SetSnapPosition(rVector(snap_[0]->GetValue(), snap_[1]->GetValue(), snap_[2]->GetValue()));
    entry->ManualEntryCompleted();
    if (mainWindow_) mainWindow_->GiveViewTheKeys();
  });

  panelTexture_ = Strip("PanelTextureCoordinates", "Texture Coordinates", BarImg::Texture);
  axis(panelTexture_, uv_[0], "ValueU", "Enter Expression for U Coordinate", "ResetU", "Reset U to Zero", BarImg::U,
       nullptr, &TFormDynaBar::WriteTextureCoordinate,
       &TFormDynaBar::LoadTextureCoordinate);
  axis(panelTexture_, uv_[1], "ValueV", "Enter Expression for V coordinate", "ResetV", "Reset V to Zero", BarImg::V,
       nullptr, &TFormDynaBar::WriteTextureCoordinate,
       &TFormDynaBar::LoadTextureCoordinate);
  static_cast<QHBoxLayout*>(panelTexture_->layout())->addStretch(1);
}

// --- following the commands ---------------------------------------------------------

void TFormDynaBar::OnCommandRegistered(const rString& name, rCommand* command) {
  // Names the bar does not follow fall through without effect. A followed name that is registered
  // again replaces the command in its slot.
  for (int i = 0; i < FollowedCount; ++i)
    if (name == FollowedNames[i]) Follow(Followed(i), command);
}

// Gives a slot to a command, or empties it when the command is null or lacks the interface its
// slot needs. Links and pointer are dropped before any of these tests, so a refused command leaves
// an empty slot and not the former command.
void TFormDynaBar::Follow(Followed which, rCommand* command) {
  FollowedCommand& f = followed_[which];
  // A name registered again: the links to the command it named before would
  // keep steering the strips.
  f.links.DisconnectAll();
  f.command = nullptr;
  if (!command) return;
  // A value command without its interface offers nothing to show or write.
  switch (which) {
    case VectorLength: if (!dynamic_cast<rVectorLengthValue*>(command)) return; break;
    case BoolValue: if (!dynamic_cast<rBoolValue*>(command)) return; break;
    case DoubleValue: if (!dynamic_cast<rDoubleValue*>(command)) return; break;
    case TextureCoordinate: if (!dynamic_cast<rTextureCoordinateValue*>(command)) return; break;
    default: break;
  }
  // Reached only when the casts above succeeded. OnStart and OnNotice depend on this: they use the
  // length, yes/no and number interfaces without testing the cast. The snap command is not tested
  // here, so its users test it themselves.
  f.command = command;
  Connect(command->GetPreExecuteEvent(), this, &TFormDynaBar::OnStart, &f.links);
  Connect(command->GetPostExecuteEvent(), this, &TFormDynaBar::OnEnd, &f.links);
  // Only these commands have values that the bar reads again while they run. The others are
  // followed for their start and end alone.
  switch (which) {
    case Translate: case Rotate: case VectorLength: case BoolValue: case Osnap: case TextureCoordinate:
      Connect(command->GetNotificationEvent(), this, &TFormDynaBar::OnNotice, &f.links);
      break;
    default: break;
  }
  // Any of the command's events tells of its death; the checked event is
  // one the bar does not listen to otherwise.
  rCommandDeathWatch::Watch(command->GetCheckedEvent(), &f.links, [this, which, command] {
    // The slot is emptied only if it still names the dying command, so a successor that already
    // took the slot is not lost.
    if (followed_[which].command == command) followed_[which].command = nullptr;
    // The light was obtained from this command, so the pointer is given up together with it.
    if (which == RotateLight) light_ = nullptr;
  });
  // The light command gets the window data at the moment it is linked, and only if the main window
  // has a graphics frame by then.
  if (which == RotateLight)
    if (auto* light = dynamic_cast<rLightRotateCommand*>(command))
      if (mainWindow_ && mainWindow_->GetGraphicsFrame())
        light->SetWindowData(&mainWindow_->GetGraphicsFrame()->GetWindowData());
}

// Gives -1 for a command that is not followed, which the callers' switches pass to their default
// branch. The null test matters because empty slots hold null, and a null command would otherwise
// match the first of them.
int TFormDynaBar::IndexOf(const rCommand* command) const {
  for (int i = 0; i < FollowedCount; ++i)
    if (command && followed_[i].command == command) return i;
  return -1;
}

// Values are loaded before the strip is shown, so that the user does not see those of an earlier
// run. A return instead of a break leaves the strip hidden because another mode owns the bar.
void TFormDynaBar::OnStart(rCommand* command) {
  switch (IndexOf(command)) {
    case Translate:
      // Translate, value, snap and texture commands that start during plug and play get no strip
      // of their own. The mode lasts until one of the plug and play commands ends.
      if (plugPlayMode_) return;
      LoadPosition();
      ShowStrip(panelMove_, true);
      break;
    case Rotate:
      // A rotate command that starts while the light is being turned would otherwise bring up the
      // angle strip beside the light strip.
      if (lightMode_) return;
      LoadAngles();
      ShowStrip(panelRotate_, true);
      break;
    case Vector:
      if (toolVector_) toolVector_->SetDown(true);
      break;
    case PlugPlay: case ConnectAbstractInterface: case ResourceSnap: case ReparentResource:
      ShowStrip(panelPlugPlay_, true);
      plugPlayMode_ = true;
      SetPlugPlayChecked(true);
      // The plug and play command is checked for all four commands, but its button stays pressed
      // only when it is the one that started. For a resource snap, for instance, the command is
      // checked and the button released.
      if (IndexOf(command) != PlugPlay && pnp_) pnp_->SetDown(false);
      break;
    case RotateLight: {
      ShowStrip(panelLight_, true);
      lightMode_ = true;
      auto* light = dynamic_cast<rLightRotateCommand*>(command);
      // Must be set before LoadLightSlider, which reads the intensity from light_ and returns at
      // once when it is null.
      light_ = light ? light->GetLight() : nullptr;
      rASSERT(light_);
      LoadLightSlider();
      break;
    }
    case VectorLength: {
      if (plugPlayMode_) return;
      auto* value = dynamic_cast<rVectorLengthValue*>(command);
      vectorLengthDone_->setVisible(value->RequiresCompleting());
      StripLabel(panelVectorLength_)->setText(QString::fromUtf8(value->GetLengthDescription().c_str()));
      vectorLength_->SetValue(value->GetVectorLength());
      ShowStrip(panelVectorLength_, true);
      break;
    }
    case BoolValue: {
      if (plugPlayMode_) return;
      // The check box keeps its last state: the command is told only what
      // the user clicks.
      StripLabel(panelBoolValue_)->setText(
          QString::fromUtf8(dynamic_cast<rBoolValue*>(command)->GetValueDescription().c_str()));
      // The length strip can be on screen together with this one, so its field is brought up to
      // date as well.
      RefreshVectorLength();
      ShowStrip(panelBoolValue_, true);
      break;
    }
    case DoubleValue:
      if (plugPlayMode_) return;
      StripLabel(panelDoubleValue_)->setText(
          QString::fromUtf8(dynamic_cast<rDoubleValue*>(command)->GetValueDescription().c_str()));
      ShowStrip(panelDoubleValue_, true);
      break;
    case Osnap: {
      auto* entry = dynamic_cast<rManualSnapEntry*>(command);
      // The entry is tested before it is asked, since Follow accepts a snap command without this
      // interface. OnEnd repeats the same test, so only a strip that could have been shown is
      // hidden.
      if (plugPlayMode_ || !entry || !entry->AllowsManualEntry()) return;
      auto* length = dynamic_cast<rVectorLengthValue*>(followed_[VectorLength].command);
      // This sets the Done button of the length strip, not of the snap strip: it shows only when a
      // length command exists and requires completing.
      vectorLengthDone_->setVisible(length && length->RequiresCompleting());
      StripLabel(panelOsnap_)->setText(QString::fromUtf8(entry->GetSnapDescription().c_str()));
      LoadSnapPoint();
      ShowStrip(panelOsnap_, true);
      break;
    }
    case TextureCoordinate:
      if (plugPlayMode_) return;
      // No values are loaded here; the fields are filled when the command sends its Initialised
      // notification, handled in OnNotice.
      ShowStrip(panelTexture_, true);
      break;
    default:
      break;
  }
}

// The counterpart of OnStart, with the same mode tests: a command that ran inside plug and play,
// or a rotation inside light mode, leaves the strips alone when it ends.
void TFormDynaBar::OnEnd(rCommand* command) {
  switch (IndexOf(command)) {
    case Translate:
      if (!plugPlayMode_) ShowStrip(panelMove_, false);
      break;
    case Rotate:
      if (!lightMode_) ShowStrip(panelRotate_, false);
      break;
    case Vector:
      if (toolVector_) toolVector_->SetDown(false);
      break;
    // Whichever of the four ends, the shared strip goes, the mode is left and the plug and play
    // command is unchecked. From then on the other commands show their strips again.
    case PlugPlay: case ConnectAbstractInterface: case ResourceSnap: case ReparentResource:
      ShowStrip(panelPlugPlay_, false);
      plugPlayMode_ = false;
      SetPlugPlayChecked(false);
      break;
    case RotateLight:
      ShowStrip(panelLight_, false);
      lightMode_ = false;
      break;
    case VectorLength:
      if (!plugPlayMode_) ShowStrip(panelVectorLength_, false);
      break;
    case BoolValue:
      if (!plugPlayMode_) ShowStrip(panelBoolValue_, false);
      break;
    case DoubleValue:
      if (!plugPlayMode_) ShowStrip(panelDoubleValue_, false);
      break;
    case Osnap: {
      auto* entry = dynamic_cast<rManualSnapEntry*>(command);
      if (!plugPlayMode_ && entry && entry->AllowsManualEntry()) ShowStrip(panelOsnap_, false);
      break;
    }
    case TextureCoordinate:
      if (!plugPlayMode_) ShowStrip(panelTexture_, false);
      break;
    default:
      break;
  }
}

// Brings the fields up to date while a command runs, for instance during a drag. The type is a set
// of bits, hence the tests with &; position, angles and snap point are loaded on every
// notification whatever its type.
void TFormDynaBar::OnNotice(rCommand* command, rCommand::NotificationType type) {
  switch (IndexOf(command)) {
    case Translate: LoadPosition(); break;
    case Rotate: LoadAngles(); break;
    case VectorLength:
      if (type & (rCommand::DragChanged | rCommand::TypedChanged))
        vectorLength_->SetValue(dynamic_cast<rVectorLengthValue*>(command)->GetVectorLength());
      break;
    case BoolValue:
      // A changed yes/no answer can change the length, so the length field is read again. The
      // check box itself is not touched.
      if (type & (rCommand::DragChanged | rCommand::TypedChanged)) RefreshVectorLength();
      break;
    case Osnap: LoadSnapPoint(); break;
    case TextureCoordinate:
      // Later changes are not loaded: the fields are filled once, when the command reports its
      // start values.
      if (type & rCommand::Initialised) {
        LoadTextureCoordinate();
        Render();
      }
      break;
    default: break;
  }
}

// Strips must be shown and hidden through here, because the bar has a fixed height that does not
// follow its contents by itself.
void TFormDynaBar::ShowStrip(QWidget* strip, bool visible) {
  strip->setVisible(visible);
  FitHeight();
}

// Every strip whose command runs is shown, one under the other: the bar's
// panel grows to hold them and comes back to one strip's height.
void TFormDynaBar::FitHeight() {
  // isHidden tells whether the strip itself was hidden, while isVisible would also be false when a
  // parent is not on screen yet. The count is therefore right even before the window is shown.
  int shown = 0;
  for (QWidget* strip : {panelRotate_, panelMove_, panelPlugPlay_, panelLight_, panelVectorLength_, panelDoubleValue_,
                         panelBoolValue_, panelOsnap_, panelTexture_})
    if (strip && !strip->isHidden()) ++shown;
  // With no strip shown the bar keeps one strip's height, max(1, 0) * 30 = 30; with three strips
  // it is 90.
  const int height = std::max(1, shown) * kStripHeight;
  setFixedHeight(height);
  // A bar outside the dock sets only its own height. Inside it, the dock's parent is the row that
  // must grow along with the bar.
  if (!mainWindow_ || parentWidget() == nullptr || parentWidget()->objectName() != "PanelDynaBar") return;
  // A row closed by the main window (no tool bar in it, or hidden) stays so.
  if (QWidget* row = parentWidget()->parentWidget(); row && row->maximumHeight() > 0) row->setFixedHeight(height);
}

// Runs at construction and after each change of product. Without a main window or product zemo_
// becomes false, so the ordinary order of angles holds and the 2D and 3D buttons are offered.
void TFormDynaBar::ApplyFamily() {
  const rProductSelection* product = mainWindow_ ? mainWindow_->GetCurrentProduct() : nullptr;
  zemo_ = product && product->GetProduct().FamilyName == "ZEMO";
  mode2D_->setVisible(!zemo_);
  mode3D_->setVisible(!zemo_);
  // The first row is for zemo_ false and the second for true, as zemo_ serves directly as the
  // index. The pictures thus change together with the order in which FieldsOfWPR fills the fields.
  const int images[2][3] = {{BarImg::X, BarImg::Y, BarImg::Z}, {BarImg::A, BarImg::B, BarImg::C}};
  for (int i = 0; i < 3; ++i) rotReset_[i]->setIcon(BarImg::Images()[images[zemo_][i]]);
  abstractInterface_->show();
  // The same turn reads {10, 20, 30} in one order and {30, 20, 10} in the other, so visible angles
  // are worked out anew. A hidden strip needs nothing, because OnStart loads it before showing it.
  if (!panelRotate_->isHidden()) LoadAngles();
}

// --- values -------------------------------------------------------------------------

void TFormDynaBar::Render() {
  if (mainWindow_ && mainWindow_->GetSimContext()) mainWindow_->GetSimContext()->Render();
}

// Without a translate command the fields keep what they show. The values set here do not count as
// typed, so confirming an untouched field does not write them back.
void TFormDynaBar::LoadPosition() {
  auto* translate = dynamic_cast<rTranslateCommand*>(followed_[Translate].command);
  if (!translate) return;
  const rVector p = translate->GetWorldPosition();
  trans_[0]->SetValue(p.x);
  trans_[1]->SetValue(p.y);
  trans_[2]->SetValue(p.z);
}

// Tries the known sets of angles in turn: the fields, the set shown before the last typed edit,
// the set shown last. Only when none gives the command's turn is the matrix taken apart. For
// example, 0, 120, 0 is the same turn as 180, 60, 180; if the user typed the 120, the fields stay
// at 0, 120, 0 and do not jump.
void TFormDynaBar::LoadAngles() {
  auto* rotate = dynamic_cast<rRotateCommand*>(followed_[Rotate].command);
  if (!rotate) return;
  const rMatrix m = rotate->GetAbsolutePosition();
  // Every turn has more than one set of three angles (B beyond ±90 is the
  // same turn as 180 - B with A and C half a turn on): angles the fields
  // already show for this turn stay as the user typed them, so that the
  // next typed angle goes with them rather than with another set.
  const std::array<double, 3> typed{rot_[0]->GetValue(), rot_[1]->GetValue(), rot_[2]->GetValue()};
  // Puts the angles into a copy of the command's own matrix and compares the two, so a difference
  // in position cannot spoil the match. Infinite or undefined angles are ruled out before any
  // matrix is built from them.
  auto describes = [&](const std::array<double, 3>& a) {
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]) &&
           WithRotationFromFields(zemo_, m, a).Equals(m, 1e-6, 1e-7);
  };
  // beforeTyped_ serves the case where the turn goes back to what it was before an edit: the
  // fields then return to the angles shown at that time and not to an equivalent set.
  std::array<double, 3> fields;
  if (describes(typed))
    fields = typed;
  else if (describes(beforeTyped_))
    fields = beforeTyped_;
  else if (describes(shownAngles_))
    fields = shownAngles_;
  else
    fields = FieldsOfRotation(zemo_, m);
  shownAngles_ = fields;
  // A field that already holds the value is not set again, which leaves its text alone while the
  // others change.
  for (int i = 0; i < 3; ++i)
    if (rot_[i]->GetValue() != fields[i]) rot_[i]->SetValue(fields[i]);
}

// While the command has no snap position yet, the fields keep their values and are not filled with
// a meaningless point.
void TFormDynaBar::LoadSnapPoint() {
  auto* entry = dynamic_cast<rManualSnapEntry*>(followed_[Osnap].command);
  if (!entry || !entry->HasSnapPosition()) return;
  const rVector p = entry->GetSnapPosition();
  snap_[0]->SetValue(p.x);
  snap_[1]->SetValue(p.y);
  snap_[2]->SetValue(p.z);
}

void TFormDynaBar::LoadTextureCoordinate() {
  auto* value = dynamic_cast<rTextureCoordinateValue*>(followed_[TextureCoordinate].command);
  if (!value) return;
  const rVector uv = value->GetTextureCoordinate();
  uv_[0]->SetValue(uv.x);
  uv_[1]->SetValue(uv.y);
}

void TFormDynaBar::RefreshVectorLength() {
  if (auto* length = dynamic_cast<rVectorLengthValue*>(followed_[VectorLength].command))
    vectorLength_->SetValue(length->GetVectorLength());
}

void TFormDynaBar::LoadLightSlider() {
  if (!light_) return;
  // Without the blocker, setting the slider would run its handler and write the rounded position
  // back: an intensity of 0.555 gives position 55, and the light would be changed to 0.55 just by
  // being shown.
  const QSignalBlocker quiet(intensity_);
  intensity_->setValue(int(std::trunc(light_->GetIntensity() * 100.0)));
}

// All three fields are sent together, so the two that were not edited go along with their present
// values. The view is then rendered to show the move.
void TFormDynaBar::WritePosition() {
  auto* translate = dynamic_cast<rTranslateCommand*>(followed_[Translate].command);
  if (!translate) return;
  translate->UpdateWorldPosition(rVector(trans_[0]->GetValue(), trans_[1]->GetValue(), trans_[2]->GetValue()));
  Render();
}

void TFormDynaBar::WriteAngles() {
  auto* rotate = dynamic_cast<rRotateCommand*>(followed_[Rotate].command);
  if (!rotate) return;
  const std::array<double, 3> fields{rot_[0]->GetValue(), rot_[1]->GetValue(), rot_[2]->GetValue()};
  // Saved before the update, because the update can notify the bar and let LoadAngles overwrite
  // shownAngles_ with the new angles.
  beforeTyped_ = shownAngles_;
  // The angles are put into the command's present matrix, so the position comes from the command
  // and only the rotation from the fields.
  rotate->UpdateAbsoluteRotation(WithRotationFromFields(zemo_, rotate->GetAbsolutePosition(), fields));
  Render();
}

// Moves the snap point but does not finish the entry; that is left to the Done button, which also
// calls ManualEntryCompleted.
void TFormDynaBar::WriteSnapPoint() {
  auto* entry = dynamic_cast<rManualSnapEntry*>(followed_[Osnap].command);
  if (!entry) return;
  entry->SetSnapPosition(rVector(snap_[0]->GetValue(), snap_[1]->GetValue(), snap_[2]->GetValue()));
  Render();
}

void TFormDynaBar::WriteTextureCoordinate() {
  auto* value = dynamic_cast<rTextureCoordinateValue*>(followed_[TextureCoordinate].command);
  if (!value) return;
  // The coordinate travels as a three-part vector with only two fields behind it, so the third
  // part is always written as zero.
  value->SetTextureCoordinate(rVector(uv_[0]->GetValue(), uv_[1]->GetValue(), 0.0));
  Render();
}

// Acts on the plug and play command alone, even when another command of its strip started or
// ended, and does nothing while that slot is empty.
void TFormDynaBar::SetPlugPlayChecked(bool checked) {
  if (rCommand* pnp = followed_[PlugPlay].command) pnp->SetChecked(checked);
}
