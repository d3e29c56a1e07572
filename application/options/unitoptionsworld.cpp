// The "3D World" page of the options dialog: the floor and grid of the
// simulation context's floor set, the background colour and render options
// of the 3D view's traverser, and the size below which the view leaves out
// small objects. The page works on the live world: it reads it when the
// dialog is shown, writes it at "Ok" or "Apply" and then stores what the
// world holds, so that the next start begins there.
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "options/unitoptions.h"
#include "ropengltraverser.h"
#include "scene/rdsgtraverser.h"
#include "scene/rfloorset.h"
#include "scene/rmaterial.h"
#include "simcontext/rsimcontext.h"

namespace {

// The text goes through rxlt first and its bytes are then read as UTF-8, so non-ASCII results show
// correctly.
QString Tw(const char* text) { return QString::fromUtf8(rxlt(text)); }
QString G(double v) { return QString::asprintf("%g", v); }

// The threshold items and the pixels each stands for.
constexpr int kThresholdPixels[5] = {1, 5, 10, 15, 20};
// The style items and the codes of the floor set (any other code: "None").
constexpr int kStyleCodes[3] = {1, 5, 10};
// Belongs to the fourth style item, index 3, which has no entry in kStyleCodes. It is also written
// when the combo box has no selection.
constexpr int kStyleNone = 11;

// One numeric field's conversion, limits and messages.
struct NumericRule {
  bool integer;
  // Both limits are inclusive.
  double low, high;
  // The printf format for the limits in the messages: "%.3g" shows 0.001 as "0.001" and 1000000 as
  // "1e+06".
  const char* limitFormat;
  // Used when the text is not a number at all; limitText is used when it is one but lies outside
  // the limits. In both, %1 and %2 take the formatted low and high.
  const char* conversionText;
  const char* limitText;
};

// The lower limit is above zero, so a spacing of zero or less is refused.
const NumericRule kSpacingXRule{false, 0.001, 1000000, "%.3g",
                                "Only floating point values are allowed.\nValid limits are: (%1 - %2)\nYour original "
                                "values has been reset.",
                                "Variable value outside limits (%1 - %2)\nYour original value has been reset."};
const NumericRule kSpacingYRule{false, 0.001, 1000000, "%.3g",
                                "Only floating point values are allowed.\nValid limits are: (%1 - %2)\nYour original "
                                "value has been reset.",
                                "Variable value outside limits (%1 - %2)\nYour original value has been reset.)"};
// Shared by the X and the Y size; LastOf still keeps a separate last value for each.
const NumericRule kFloorSizeRule{false, 1, 1000000, "%.3g",
                                 "Only floating point values are allowed.\nValid limits are: (%1 - %2)\nYour original "
                                 "value has been reset.",
                                 "Variable value outside limits (%1 - %2)\nYour original value has been reset.)"};
// The same range the arrow buttons of the width field wrap in; change both together.
const NumericRule kLineWidthRule{true, 1, 5, "%g",
                                 "Only integer are allowed.\nValid limits are: (%1 - %2)\nYour original value has been "
                                 "reset.",
                                 "Variable value outside limits (%1 - %2)\nYour original value has been reset.)"};

// A value of the world truncated to an integer as the page shows it; the
// world's values come from the environment file, so one beyond the integers
// (or not a number) must not reach the conversion.
int Truncated(double v) {
  // std::clamp does not catch a NaN, and converting one to int is undefined, so it becomes 0 here.
  // Finite values are clamped before the cast: 2.9 gives 2, 1e12 gives 2147483647.
  if (!std::isfinite(v)) return 0;
  return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The "colour" property is the value the other methods read back; the style sheet only paints it.
// Both must be set together, or the page would show one colour and write another.
void ShowColour(QLineEdit* field, const QColor& c) {
  field->setProperty("colour", c);
  field->setStyleSheet(QString("QLineEdit { background-color: %1; }").arg(c.name()));
}

// Also takes the on/off options, whose bool arrives as 0 or 1.
void StoreInt(rEnvironment* env, const char* key, int v) {
  rEnvironment::SetValue(env, key, rStoreInt(v), rEnvironment::Persisted);
}
void StoreDouble(rEnvironment* env, const char* key, double v) {
  rEnvironment::SetValue(env, key, rStoreDouble(v), rEnvironment::Persisted);
}
// A swatch remembers the colour it was loaded with: the bytes it shows are
// truncated, so writing them back unchanged would darken the colour by a
// step at every Apply. Only a colour the user changed is written.
void LoadFieldColour(QLineEdit* field, const QColor& c) {
  // After this both properties hold the same colour, so FieldColourChanged is false until
  // SetFieldColour puts another one in.
  ShowColour(field, c);
  field->setProperty("loadedColour", c);
}
// Compares colours and not user actions: picking the loaded colour again counts as unchanged. A
// field that was never loaded counts as changed, because it has no colour to compare with.
bool FieldColourChanged(QLineEdit* field) {
  const QVariant loaded = field->property("loadedColour");
  return !loaded.isValid() || loaded.value<QColor>() != field->property("colour").value<QColor>();
}
// Reads three floats from rgb and stores them as a four-part vector whose last part is fixed at
// 1.0.
void StoreColour(rEnvironment* env, const char* key, const float* rgb) {
  rEnvironment::SetValue(env, key, rStoreVector(rVector(rgb[0], rgb[1], rgb[2], 1.0)), rEnvironment::Persisted);
}

}  // namespace

// Reads three floats, with 0 to 1 covering the bytes 0 to 255. A part below or above that range
// ends at 0 or 255, and one that is not finite gives 0.
QColor TFormOptions::FromFloats(const float* rgb) {
  // Truncated, as the class library's colour word takes them.
  auto byte = [](float f) { return std::isfinite(f) ? std::clamp(int(f * 255.0f), 0, 255) : 0; };
  // For example 0.5 * 255 is 127.5 and becomes 127, while 1.5 becomes 382 and is clamped to 255.
  return QColor(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
}

// The way back from FromFloats, but not an exact inverse: 0.5 was shown as 127, and 127 / 255 is
// about 0.498. That loss is why ApplyWorldSettings writes changed swatches only.
void TFormOptions::ToFloats(const QColor& c, float out[3]) {
  out[0] = float(c.red()) / 255.0f;
  out[1] = float(c.green()) / 255.0f;
  out[2] = float(c.blue()) / 255.0f;
}

// Reads the property set by ShowColour; a field that never had one gives an invalid QColor.
QColor TFormOptions::FieldColour(QLineEdit* field) const { return field->property("colour").value<QColor>(); }

// Leaves "loadedColour" alone, unlike LoadFieldColour, so a colour that differs from the loaded
// one is written at the next Apply.
void TFormOptions::SetFieldColour(QLineEdit* field, const QColor& c) { ShowColour(field, c); }

// Null when there is no main window, no simulation context or no traverser; loading and applying
// both check for it before they touch anything.
rDsgTraverser* TFormOptions::GetTraverser() const {
  rSimContext* sim = mainForm_ ? mainForm_->GetSimContext() : nullptr;
  return sim ? sim->GetDsgTraverser() : nullptr;
}

// Points into the simulation context, which keeps the floor set: the pointer must not be deleted,
// nor kept longer than the context.
rFloorSet* TFormOptions::GetFloorSet() const {
  rSimContext* sim = mainForm_ ? mainForm_->GetSimContext() : nullptr;
  return sim ? &sim->Floor : nullptr;
}

// Only an rOpenGLTraverser has this threshold. For another traverser, or null, the answer is 1.0,
// which selects the first item of the combo box.
double TFormOptions::GetSizeCullThreshold(rDsgTraverser* traverser) {
  auto* view = dynamic_cast<rOpenGLTraverser*>(traverser);
  return view ? view->GetDetailThreshold() : 1.0;
}

// Does nothing for a traverser of another kind, so callers need not ask which one they have.
void TFormOptions::SetSizeCullThreshold(rDsgTraverser* traverser, double pixels) {
  if (auto* view = dynamic_cast<rOpenGLTraverser*>(traverser)) view->SetDetailThreshold(pixels);
}

// Builds the widgets and connections only; the values come from LoadWorldSettings. The page is
// returned without a parent, so the caller has to put it into a layout or widget that takes
// ownership.
QWidget* TFormOptions::BuildWorldPage() {
  auto* page = new QWidget;
  page->setObjectName("TabSheetWorld");
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setVerticalSpacing(4);

  auto label = [](QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(Tw(text), parent);
    l->setObjectName(name);
    return l;
  };
  // The event filter is what leads to the range check: when the field loses the focus, eventFilter
  // hands it to NumericFieldExit.
  auto edit = [this](QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFixedWidth(70);
    e->installEventFilter(this);
    return e;
  };
  // Disabled for good, because it only displays a colour. The enabling methods switch the button
  // beside it and never the swatch itself.
  auto swatch = [](QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setEnabled(false);
    e->setFixedWidth(40);
    return e;
  };
  // The field is taken by reference and the click handler keeps that reference, so the argument
  // must be a member of the form. A local pointer would be gone by the time the button is clicked.
  auto colourButton = [this](QWidget* parent, const char* name, QLineEdit*& field) {
    auto* b = new QPushButton(Tw("Select Color"), parent);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [this, &field] { ChooseColour(field); });
    return b;
  };
  auto check = [](QWidget* parent, const char* name, const char* text) {
    auto* c = new QCheckBox(Tw(text), parent);
    c->setObjectName(name);
    return c;
  };

  // Floor.
  auto* floor = new QGroupBox(Tw("Floor"), page);
  floor->setObjectName("GroupBoxFloor");
  auto* fl = new QGridLayout(floor);
  fl->setVerticalSpacing(2);
  checkBoxEnableFloor_ = check(floor, "CheckBoxEnableFloor", "Enable Floor");
  checkBoxAutoResizeFloor_ = check(floor, "CheckBoxAutoResizeFloor", "Auto Resize");
  labelFloorSizeX_ = label(floor, "LabelFloorSizeX", "Size X:");
  labelFloorSizeY_ = label(floor, "LabelFloorSizeY", "Size Y:");
  editFloorSizeX_ = edit(floor, "EditFloorSizeX");
  editFloorSizeY_ = edit(floor, "EditFloorSizeY");
  labelFloorColor_ = label(floor, "LabelFloorColor", "Color:");
  editFloorColor_ = swatch(floor, "EditFloorColor");
  buttonSetColorFloor_ = colourButton(floor, "ButtonSetColorFloor", editFloorColor_);
  fl->addWidget(checkBoxEnableFloor_, 0, 0, 1, 2);
  fl->addWidget(checkBoxAutoResizeFloor_, 1, 0, 1, 2);
  fl->addWidget(labelFloorSizeX_, 2, 0);
  fl->addWidget(editFloorSizeX_, 2, 1);
  fl->addWidget(labelFloorSizeY_, 3, 0);
  fl->addWidget(editFloorSizeY_, 3, 1);
  fl->addWidget(labelFloorColor_, 4, 0);
  auto* floorColour = new QHBoxLayout;
  floorColour->addWidget(editFloorColor_);
  floorColour->addWidget(buttonSetColorFloor_);
  fl->addLayout(floorColour, 4, 1);
  // Both check boxes lead to the same method, because the size fields depend on the two marks
  // together.
  connect(checkBoxEnableFloor_, &QCheckBox::toggled, this, [this] { FloorEnabling(); });
  connect(checkBoxAutoResizeFloor_, &QCheckBox::toggled, this, [this] { FloorEnabling(); });
  layout->addWidget(floor, 0, 0);

  // Performance.
  auto* perf = new QGroupBox(Tw("Performance"), page);
  perf->setObjectName("GroupBoxPerformance");
  auto* pl = new QGridLayout(perf);
  pl->setVerticalSpacing(2);
  checkBoxTextures_ = check(perf, "CheckBoxTextures", "Enable Textures");
  checkBoxTransparencies_ = check(perf, "CheckBoxTransparencies", "Enable Transparancies");
  checkBoxGeometryOptimization_ = check(perf, "CheckBoxGeometryOptimization", "Enable Geometry Optimization");
  // No items are added here. Loading and applying use the item's index in kThresholdPixels, so the
  // items must stand in that table's order.
  comboBoxDisplayThreshold_ = new QComboBox(perf);
  comboBoxDisplayThreshold_->setObjectName("ComboBoxDisplayThreshold");
  pl->addWidget(checkBoxTextures_, 0, 0, 1, 2);
  pl->addWidget(checkBoxTransparencies_, 1, 0, 1, 2);
  pl->addWidget(checkBoxGeometryOptimization_, 2, 0, 1, 2);
  pl->addWidget(label(perf, "LabelDisplayThreshold", "Display Threshold:"), 3, 0);
  pl->addWidget(comboBoxDisplayThreshold_, 3, 1);
  layout->addWidget(perf, 0, 1);

  // Grid.
  auto* grid = new QGroupBox(Tw("Grid"), page);
  grid->setObjectName("GroupBoxGrid");
  auto* gl = new QGridLayout(grid);
  gl->setVerticalSpacing(2);
  checkBoxEnableGrid_ = check(grid, "CheckBoxEnableGrid", "Enable Grid");
  connect(checkBoxEnableGrid_, &QCheckBox::toggled, this, [this] { GridEnabling(); });
  editSpacingX_ = edit(grid, "EditSpacingX");
  editSpacingY_ = edit(grid, "EditSpacingY");
  QLabel* spacingX = label(grid, "LabelSpacingX", "Size X:");
  QLabel* spacingY = label(grid, "LabelSpacingY", "Size Y:");
  QLabel* minor = label(grid, "LabelMinorLineColor", "Minor Line Color:");
  editMinorLineColor_ = swatch(grid, "EditMinorLineColor");
  buttonSetColorMinorLine_ = colourButton(grid, "ButtonSetColorMinorLine", editMinorLineColor_);
  gl->addWidget(checkBoxEnableGrid_, 0, 0, 1, 3);
  gl->addWidget(spacingX, 1, 0);
  gl->addWidget(editSpacingX_, 1, 1);
  gl->addWidget(spacingY, 2, 0);
  gl->addWidget(editSpacingY_, 2, 1);
  gl->addWidget(minor, 3, 0);
  auto* minorColour = new QHBoxLayout;
  minorColour->addWidget(editMinorLineColor_);
  minorColour->addWidget(buttonSetColorMinorLine_);
  gl->addLayout(minorColour, 3, 1, 1, 2);

  auto* major = new QGroupBox(Tw("Major Lines"), grid);
  major->setObjectName("GroupBoxMajorLines");
  auto* ml = new QGridLayout(major);
  ml->setVerticalSpacing(2);
  QLabel* width = label(major, "LabelMajorGridWidth", "Line Width:");
  editMajorLineWidth_ = edit(major, "EditMajorLineWidth");
  editMajorLineWidth_->setFixedWidth(40);
  // The spin of the width field: 1 to 5, wrapping, stepping the field's text.
  upDownMajorLineWidth_ = new QWidget(major);
  upDownMajorLineWidth_->setObjectName("UpDownMajorLineWidth");
  auto* ud = new QVBoxLayout(upDownMajorLineWidth_);
  ud->setContentsMargins(0, 0, 0, 0);
  ud->setSpacing(0);
  // One button for each direction; the lambda copies step, so each button keeps its own.
  for (int step : {1, -1}) {
    auto* b = new QToolButton(upDownMajorLineWidth_);
    b->setObjectName(step > 0 ? "UpDownUp" : "UpDownDown");
    b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
    b->setFixedSize(16, 10);
    connect(b, &QToolButton::clicked, this, [this, step] {
      bool ok = false;
      // Starts from the text in the field, even if it was typed but not yet checked. A text that
      // is no integer falls back to the last accepted width.
      int v = editMajorLineWidth_->text().toInt(&ok);
      if (!ok) v = Truncated(lastMajorWidth_);
      v += step;
      // Wraps at both ends: 5 and up gives 6, then 1; 1 and down gives 0, then 5. A typed 9 also
      // lands on 1, so the result is always within 1 to 5.
      if (v > 5) v = 1;
      if (v < 1) v = 5;
      editMajorLineWidth_->setText(QString::number(v));
      // The wrapped value is valid by construction, so it is recorded as accepted without going
      // through NumericFieldExit.
      lastMajorWidth_ = v;
    });
    ud->addWidget(b);
  }
  QLabel* style = label(major, "LabelMajorLineStyle", "Line Style:");
  // Items 0 to 2 match the entries of kStyleCodes and item 3 stands for "None"; the order of the
  // items must follow that.
  comboBoxMajorLineStyle_ = new QComboBox(major);
  comboBoxMajorLineStyle_->setObjectName("ComboBoxMajorLineStyle");
  QLabel* colour = label(major, "LabelMajorLineColor", "Color:");
  editMajorLineColor_ = swatch(major, "EditMajorLineColor");
  buttonSetColorMajorLine_ = colourButton(major, "ButtonSetColorMajorLine", editMajorLineColor_);
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(editMajorLineWidth_);
  widthRow->addWidget(upDownMajorLineWidth_);
  widthRow->addStretch(1);
  ml->addWidget(width, 0, 0);
  ml->addLayout(widthRow, 0, 1);
  ml->addWidget(style, 1, 0);
  ml->addWidget(comboBoxMajorLineStyle_, 1, 1);
  ml->addWidget(colour, 2, 0);
  auto* majorColour = new QHBoxLayout;
  majorColour->addWidget(editMajorLineColor_);
  majorColour->addWidget(buttonSetColorMajorLine_);
  ml->addLayout(majorColour, 2, 1);
  gl->addWidget(major, 0, 3, 4, 1);
  // These labels have no members of their own; the list lets GridEnabling grey them together with
  // the fields they describe.
  gridLabels_ = {spacingX, spacingY, minor, width, style, colour};
  layout->addWidget(grid, 1, 0, 1, 2);

  // Background and "Default".
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(label(page, "LabelBackgroundColor", "Background Color:"));
  editBgColor_ = swatch(page, "EditBgColor");
  bottom->addWidget(editBgColor_);
  // This button is not kept in a member, since neither the floor nor the grid mark enables or
  // disables it.
  bottom->addWidget(colourButton(page, "ButtonSetColorBackground", editBgColor_));
  bottom->addStretch(1);
  auto* defaults = new QPushButton(Tw("Default"), page);
  defaults->setObjectName("ButtonDefault");
  connect(defaults, &QPushButton::clicked, this, [this] { ButtonDefaultClick(); });
  bottom->addWidget(defaults);
  layout->addLayout(bottom, 2, 0, 1, 2);
  // The empty row 3 takes up spare height, so the boxes stay together at the top when the dialog
  // grows.
  layout->setRowStretch(3, 1);
  return page;
}

// The size fields need the floor on and automatic sizing off; the colour button and the "Auto
// Resize" box need only the floor on. With both marks set, the colour can be chosen but the sizes
// are grey.
void TFormOptions::FloorEnabling() {
  const bool on = checkBoxEnableFloor_->isChecked();
  const bool sizes = on && !checkBoxAutoResizeFloor_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(buttonSetColorFloor_), static_cast<QWidget*>(checkBoxAutoResizeFloor_),
                     static_cast<QWidget*>(labelFloorColor_)})
    w->setEnabled(on);
  for (QWidget* w : {static_cast<QWidget*>(editFloorSizeX_), static_cast<QWidget*>(editFloorSizeY_),
                     static_cast<QWidget*>(labelFloorSizeX_), static_cast<QWidget*>(labelFloorSizeY_)})
    w->setEnabled(sizes);
}

// Everything in the grid box follows its one mark, apart from the swatches, which stay disabled,
// and the mark itself.
void TFormOptions::GridEnabling() {
  const bool on = checkBoxEnableGrid_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(buttonSetColorMajorLine_), static_cast<QWidget*>(buttonSetColorMinorLine_),
                     static_cast<QWidget*>(comboBoxMajorLineStyle_), static_cast<QWidget*>(editSpacingX_),
                     static_cast<QWidget*>(editSpacingY_), static_cast<QWidget*>(editMajorLineWidth_),
                     upDownMajorLineWidth_})
    w->setEnabled(on);
  for (QLabel* l : gridLabels_) l->setEnabled(on);
}

void TFormOptions::ChooseColour(QLineEdit* field) {
  // The dialog opens on the colour chosen last in it, not on the field's.
  QColor c = lastColour_;
  // AskColor is a replaceable callable that gets the starting colour and overwrites it with the
  // choice. If it is empty or returns false, both the field and the remembered colour stay as they
  // were.
  if (!AskColor || !AskColor(c)) return;
  lastColour_ = c;
  SetFieldColour(field, c);
}

// Fills the page from the live world. All pointers are checked before the first widget changes, so
// a missing part leaves the page as it was instead of half filled.
void TFormOptions::LoadWorldSettings() {
  rSimContext* sim = mainForm_ ? mainForm_->GetSimContext() : nullptr;
  rDsgTraverser* traverser = GetTraverser();
  rFloorSet* floor = GetFloorSet();
  if (!rASSERT(sim && traverser && floor)) return;
  rMaterial* floorMaterial = floor->GetFloorMaterial();
  rMaterial* majorMaterial = floor->GetMajorGridMaterial();
  rMaterial* minorMaterial = floor->GetMinorGridMaterial();
  if (!rASSERT(floorMaterial && majorMaterial && minorMaterial)) return;

  {
    // The check marks are set first, the enabling once after them.
    const QSignalBlocker a(checkBoxEnableFloor_), b(checkBoxAutoResizeFloor_), c(checkBoxEnableGrid_);
    checkBoxEnableFloor_->setChecked(floor->GetFloorEnabled());
    if (floor->GetFloorEnabled()) checkBoxAutoResizeFloor_->setChecked(sim->GetAutoResizeFloor());
    checkBoxEnableGrid_->setChecked(floor->GetGridEnabled());
  }
  // The blockers held back the toggled signals, so the enabling has to be brought up to date by
  // hand.
  FloorEnabling();
  GridEnabling();

  // LoadFieldColour, not SetFieldColour: it also records the colour as loaded, which is what lets
  // Apply skip the swatches nobody changed.
  LoadFieldColour(editFloorColor_, FromFloats(floorMaterial->GetDiffuse()));
  LoadFieldColour(editMajorLineColor_, FromFloats(majorMaterial->GetDiffuse()));
  LoadFieldColour(editMinorLineColor_, FromFloats(minorMaterial->GetDiffuse()));

  // These are the values a refused entry returns to. They are set together with the texts, so that
  // the first refusal after loading brings back what the world held.
  lastSizeX_ = floor->GetSizeX();
  lastSizeY_ = floor->GetSizeY();
  lastSpacingX_ = floor->GetSpacingX();
  lastSpacingY_ = floor->GetSpacingY();
  editFloorSizeX_->setText(G(lastSizeX_));
  editFloorSizeY_->setText(G(lastSizeY_));
  editSpacingX_->setText(G(lastSpacingX_));
  editSpacingY_->setText(G(lastSpacingY_));
  lastMajorWidth_ = floor->GetMajorWidth();
  // The field takes whole numbers only: a width of 2.7 is shown as 2, while lastMajorWidth_ keeps
  // 2.7.
  editMajorLineWidth_->setText(QString::number(Truncated(lastMajorWidth_)));

  const int code = floor->GetMajorStyle();
  // Starts at "None" and moves only on a match: code 5 gives item 1, code 11 stays at 3.
  int styleItem = 3;
  for (int i = 0; i < 3; ++i)
    if (code == kStyleCodes[i]) styleItem = i;
  comboBoxMajorLineStyle_->setCurrentIndex(styleItem);

  LoadFieldColour(editBgColor_, FromFloats(traverser->GetBackgroundColor()));
  checkBoxTextures_->setChecked(traverser->GetTextureOption());
  checkBoxTransparencies_->setChecked(traverser->GetTransparencyOption());
  // Asked of the render platform through a static call, so this option does not belong to one
  // traverser as the two above do.
  checkBoxGeometryOptimization_->setChecked(rRenderPlatform::GetOptimization());

  const double threshold = GetSizeCullThreshold(traverser);
  // A threshold outside the table shows as the first item. For example 10.4 is truncated to 10 and
  // selects item 2, but 7.5 becomes 7, matches nothing and stays at item 0.
  int thresholdItem = 0;
  for (int i = 0; i < 5; ++i)
    if (Truncated(threshold) == kThresholdPixels[i]) thresholdItem = i;
  comboBoxDisplayThreshold_->setCurrentIndex(thresholdItem);
}

// Returns a reference, so NumericFieldExit can both read and replace the value. Any field not
// named here is taken for the line width, so a new numeric field needs its own line.
double& TFormOptions::LastOf(QLineEdit* field) {
  if (field == editSpacingX_) return lastSpacingX_;
  if (field == editSpacingY_) return lastSpacingY_;
  if (field == editFloorSizeX_) return lastSizeX_;
  if (field == editFloorSizeY_) return lastSizeY_;
  return lastMajorWidth_;
}

// Checks one field as the user leaves it. A good value becomes the new last value; a bad one is
// reported and replaced by the last value, and the result is false.
bool TFormOptions::NumericFieldExit(QLineEdit* field) {
  const NumericRule* rule = field == editSpacingX_                                   ? &kSpacingXRule
                            : field == editSpacingY_                                 ? &kSpacingYRule
                            : field == editFloorSizeX_ || field == editFloorSizeY_   ? &kFloorSizeRule
                            : field == editMajorLineWidth_                           ? &kLineWidthRule
                                                                                     : nullptr;
  // Fields without a rule are accepted unchecked; this must come before LastOf, which would treat
  // them as the line width.
  if (!rule) return true;
  double& last = LastOf(field);
  bool ok = false;
  const QString text = field->text().trimmed();
  // Both conversions follow the C locale whatever the user's system uses, so "1.5" is a number and
  // "1,5" is not. They also clear ok on failure.
  const double value = rule->integer ? double(text.toInt(&ok)) : text.toDouble(&ok);
  // Kept as named strings because the message call below is given their c_str() pointers.
  const std::string low = QString::asprintf(rule->limitFormat, rule->low).toStdString();
  const std::string high = QString::asprintf(rule->limitFormat, rule->high).toStdString();
  const char* message = nullptr;
  if (!ok)
    message = rule->conversionText;
  else if (!(value >= rule->low && value <= rule->high))  // NaN is outside too
    message = rule->limitText;
  if (!message) {
    last = value;
    return true;
  }
  // The refused text is still in the field while the message is open. The focus change caused by
  // the message window is ignored by eventFilter, so the same text is not reported twice.
  dIzuzDialog::GetGlobal()->Message(rxlt(message, low.c_str(), high.c_str()), rxlt("Information"),
                                    dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
  field->setText(G(last));
  field->setFocus();
  return false;
}

bool TFormOptions::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the field is what counts; another window coming to the front
  // (a message box, the user's other program) is not leaving it.
  if (event->type() == QEvent::FocusOut) {
    // The cast is valid because Qt delivers FocusOut as a QFocusEvent.
    const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
    // The popup reason covers menus, such as the field's own context menu: opening it to paste
    // must not trigger the check.
    if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
      if (auto* field = qobject_cast<QLineEdit*>(watched)) NumericFieldExit(field);
  }
  // The event is passed on after the check, so the field still handles losing the focus in its
  // usual way.
  return QDialog::eventFilter(watched, event);
}

// Changes the page only; the world follows at "Ok" or "Apply". Geometry optimization and the
// display threshold keep their settings. The last accepted values stay too, so a refused entry
// after this returns to them and not to the defaults.
void TFormOptions::ButtonDefaultClick() {
  checkBoxAutoResizeFloor_->setChecked(false);
  checkBoxEnableFloor_->setChecked(true);
  checkBoxEnableGrid_->setChecked(true);
  checkBoxTextures_->setChecked(true);
  checkBoxTransparencies_->setChecked(true);
  // Needed besides the signals: setChecked emits toggled only when the mark really changes.
  FloorEnabling();
  GridEnabling();
  SetFieldColour(editFloorColor_, QColor(0xC0, 0xC0, 0xC0));  // silver
  // The word holds blue, green and red from the high byte down, so 0xC46200 splits into red 0x00,
  // green 0x62 and blue 0xC4.
  SetFieldColour(editBgColor_, QColor(0x00, 0x62, 0xC4));      // the colour word 0xC46200
  SetFieldColour(editMajorLineColor_, QColor(0, 0, 0));        // black
  SetFieldColour(editMinorLineColor_, QColor(0x80, 0x80, 0x80));  // grey
  editSpacingX_->setText("1000");
  editSpacingY_->setText("1000");
  editFloorSizeX_->setText("10000");
  editFloorSizeY_->setText("10000");
  editMajorLineWidth_->setText("1");
  // Item 2 stands for style code 10.
  comboBoxMajorLineStyle_->setCurrentIndex(2);
}

// Works in three steps: page to world, one floor update, then world to environment. The last step
// reads the world's getters and not the widgets, so it has to come after all the setters.
void TFormOptions::ApplyWorldSettings() {
  rSimContext* sim = mainForm_ ? mainForm_->GetSimContext() : nullptr;
  rDsgTraverser* traverser = GetTraverser();
  rFloorSet* floor = GetFloorSet();
  if (!rASSERT(sim && traverser && floor)) return;
  rMaterial* floorMaterial = floor->GetFloorMaterial();
  rMaterial* majorMaterial = floor->GetMajorGridMaterial();
  rMaterial* minorMaterial = floor->GetMinorGridMaterial();
  if (!rASSERT(floorMaterial && majorMaterial && minorMaterial)) return;
  // Restores the cursor in its destructor, however the method is left. It is created after the
  // checks, so the early returns never show the wait cursor.
  struct Busy {
    Busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Busy() { QApplication::restoreOverrideCursor(); }
  } busy;

  float rgb[3];
  const std::pair<QLineEdit*, rMaterial*> swatches[] = {
      {editFloorColor_, floorMaterial}, {editMajorLineColor_, majorMaterial}, {editMinorLineColor_, minorMaterial}};
  for (const auto& [field, material] : swatches) {
    // An unchanged swatch leaves the material's exact floats alone. One that was changed still
    // counts as changed at the next Apply, but the same bytes give the same floats, so nothing
    // drifts.
    if (!FieldColourChanged(field)) continue;
    ToFloats(FieldColour(field), rgb);
    material->SetDiffuse(rgb[0], rgb[1], rgb[2], 1.0f);
  }
  if (FieldColourChanged(editBgColor_)) {
    ToFloats(FieldColour(editBgColor_), rgb);
    traverser->SetBackgroundColor(rgb[0], rgb[1], rgb[2]);
  }

  floor->SetFloorEnabled(checkBoxEnableFloor_->isChecked());
  floor->SetGridEnabled(checkBoxEnableGrid_->isChecked());
  // A text that does not convert (never accepted by its field) keeps the
  // last accepted value.
  auto number = [this](QLineEdit* field) {
    bool ok = false;
    const double v = field->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : LastOf(field);
  };
  floor->SetSizeX(number(editFloorSizeX_));
  floor->SetSizeY(number(editFloorSizeY_));
  floor->SetSpacingX(number(editSpacingX_));
  floor->SetSpacingY(number(editSpacingY_));
  floor->SetMajorWidth(float(number(editMajorLineWidth_)));
  const int styleItem = comboBoxMajorLineStyle_->currentIndex();
  // The index is tested at both ends because an empty selection is -1; that and item 3 both become
  // kStyleNone.
  floor->SetMajorStyle(styleItem >= 0 && styleItem < 3 ? kStyleCodes[styleItem] : kStyleNone);
  // Called once after the setters, so it works on the complete set of new values.
  floor->Update();

  traverser->SetTextureOption(checkBoxTextures_->isChecked());
  traverser->SetTransparencyOption(checkBoxTransparencies_->isChecked());
  rRenderPlatform::SetOptimization(checkBoxGeometryOptimization_->isChecked());
  const int thresholdItem = comboBoxDisplayThreshold_->currentIndex();
  // Item 3 gives 15 pixels, for example; item 0 and an empty selection both give 1.
  SetSizeCullThreshold(traverser, thresholdItem >= 1 && thresholdItem < 5 ? kThresholdPixels[thresholdItem] : 1);
  sim->SetAutoResizeFloor(checkBoxAutoResizeFloor_->isChecked());

  rEnvironment* env = rEnvironment::GetGlobal();
  // The keys are the link to the next start: renaming one here alone would leave the stored value
  // unread.
  StoreInt(env, "World.Floor.Enabled", floor->GetFloorEnabled());
  StoreInt(env, "World.Floor.AutoSize", sim->GetAutoResizeFloor());
  StoreInt(env, "World.Grid.Enabled", floor->GetGridEnabled());
  StoreDouble(env, "World.Floor.SizeX", floor->GetSizeX());
  StoreDouble(env, "World.Floor.SizeY", floor->GetSizeY());
  StoreDouble(env, "World.Grid.SpacingX", floor->GetSpacingX());
  StoreDouble(env, "World.Grid.SpacingY", floor->GetSpacingY());
  StoreDouble(env, "World.Grid.MajorWidth", floor->GetMajorWidth());
  StoreInt(env, "World.Grid.MajorStyle", floor->GetMajorStyle());
  // Taken from the material and not from the swatch, so a colour nobody changed is stored with its
  // full precision.
  StoreColour(env, "World.Floor.Color", floorMaterial->GetDiffuse());
  StoreColour(env, "World.Grid.MajorColor", majorMaterial->GetDiffuse());
  StoreColour(env, "World.Grid.MinorColor", minorMaterial->GetDiffuse());
  StoreInt(env, "World.Texture.Enabled", traverser->GetTextureOption());
  // The spelling of the key is part of the stored data and must match wherever it is read.
  StoreInt(env, "World.Transparancy.Enabled", traverser->GetTransparencyOption());
  // Stores 1.0 if the traverser is not an rOpenGLTraverser, as GetSizeCullThreshold answers for
  // it.
  StoreDouble(env, "Render.Platform.SetSizeCull.Threshold", GetSizeCullThreshold(traverser));
  StoreInt(env, "Render.Platform.Optimization", rRenderPlatform::GetOptimization());
  StoreColour(env, "World.Background.Color", traverser->GetBackgroundColor());
}
