#include "editors/rmaterialpicker.h"

#include <QByteArray>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

#include "commands/rcommander.h"
#include "commands/rfirecommand.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "scene/rmaterial.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rmatreader.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

constexpr int kPickerRowHeight = 21;
constexpr int kPickerItemHeight = 18;

QColor PickerQColor(rMaterialComboBox::TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Half of each channel.
rMaterialComboBox::TColor PickerHalf(rMaterialComboBox::TColor c) { return (c >> 1) & 0x7F7F7F; }

// The closed list draws its current entry as the open list draws its
// entries: swatch and name.
class rMaterialListBox : public QComboBox {
public:
  rMaterialListBox(rMaterialComboBox* picker, QWidget* parent) : QComboBox(parent), picker_(picker) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.save();
    painter.setClipRect(field);
    picker_->OnDrawItem(&painter, currentIndex(), field, false);
    painter.restore();
  }

private:
  rMaterialComboBox* picker_;
};

class rMaterialItemDelegate : public QStyledItemDelegate {
public:
  rMaterialItemDelegate(rMaterialComboBox* picker, QObject* parent) : QStyledItemDelegate(parent), picker_(picker) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    picker_->OnDrawItem(painter, index.row(), option.rect, (option.state & QStyle::State_Selected) != 0);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data(Qt::DisplayRole).toString();
    return QSize(kPickerItemHeight + 4 + option.fontMetrics.horizontalAdvance(text) + 4, kPickerItemHeight);
  }

private:
  rMaterialComboBox* picker_;
};

}  // namespace

// ---------------------------------------------------------------- picker ---

rMaterialComboBox::rMaterialComboBox(QWidget* owner)
    : QFrame(owner), label_(new QLabel(this)), box_(new rMaterialListBox(this, this)) {
  setFrameShape(QFrame::NoFrame);
  setLineWidth(0);
  setContentsMargins(0, 0, 0, 0);
  setFixedHeight(kPickerRowHeight);
  label_->setObjectName(QStringLiteral("MaterialLabel"));
  box_->setObjectName(QStringLiteral("MaterialList"));
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setText(QString::fromUtf8(rxlt("Material")));
  labelWidth_ = label_->sizeHint().width();
  box_->setEditable(false);
  // The caption and the list are measured only when asked (CalcWidths):
  // the list's longest material name would otherwise widen every column it
  // shares.
  box_->setItemDelegate(new rMaterialItemDelegate(this, box_));
  connect(box_, &QComboBox::currentIndexChanged, this, [this] {
    if (!updating_) ComboBoxChange();
  });
  Layout();
}

rMaterialComboBox::~rMaterialComboBox() = default;

rMaterialComboBox::TColor rMaterialComboBox::MaterialTColor(float red, float green, float blue) {
  // A library colour outside 0…1 must not spill into the next channel.
  auto channel = [](float value) -> TColor {
    const double product = double(value) * 255.0;
    if (!(product > 0.0)) return 0;  // also not a number
    return product >= 255.0 ? 255u : TColor(product);
  };
  return channel(red) | (channel(green) << 8) | (channel(blue) << 16);
}

rMaterialComboBox::TColor rMaterialComboBox::colorSum(TColor a, TColor b) {
  TColor out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const TColor sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
    out |= std::min<TColor>(sum, 255u) << shift;
  }
  return out;
}

void rMaterialComboBox::LoadMaterials() {
  samples_.Clear();
  samples_.Add(samplecolor{"*NULL*", 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0.0});
  for (auto it = rMatReader::GetManager(); !it.AtEnd(); ++it) {
    const rMaterial* m = it->material;
    if (!m || it->name.IsEmpty() || it->name[0] == '#' || m->IsUnlisted()) continue;
    if (systemOnly_ && !m->IsSystem()) continue;
    const float* d = m->GetDiffuse();
    const float* s = m->GetSpecular();
    const float* a = m->GetAmbient();
    samples_.Add(samplecolor{it->name, MaterialTColor(d[0], d[1], d[2]), MaterialTColor(s[0], s[1], s[2]),
                             MaterialTColor(a[0], a[1], a[2]), double(m->GetShininessExponent())});
  }
  updating_ = true;
  box_->clear();
  for (int i = 0; i < samples_.Count(); ++i) box_->addItem(QString::fromUtf8(samples_[i].name.c_str()));
  box_->setCurrentIndex(0);
  updating_ = false;
  box_->update();
}

void rMaterialComboBox::ClearMaterials() {
  samples_.Clear();
  updating_ = true;
  box_->clear();
  updating_ = false;
}

rMaterial* rMaterialComboBox::GetCurrentMaterial() const {
  const int index = box_->currentIndex();
  if (index <= 0 || index >= samples_.Count()) return nullptr;
  return rMatReader::FindMaterial(samples_[index].name.c_str(), true);
}

void rMaterialComboBox::Select(int index) {
  updating_ = true;
  box_->setCurrentIndex(index);
  updating_ = false;
}

void rMaterialComboBox::SetCurrentMaterialName(const char* name) {
  const rString wanted(name ? name : "");
  for (int i = 0; i < samples_.Count(); ++i)
    if (samples_[i].name == wanted) {
      Select(i);
      return;
    }
}

void rMaterialComboBox::SetCurrentMaterial(rMaterial* material) {
  if (material)
    SetCurrentMaterialName(material->GetName().c_str());
  else
    Select(samples_.Count() > 0 ? 0 : -1);
}

void rMaterialComboBox::SetShowSystemMaterials(bool on) {
  systemOnly_ = on;
  LoadMaterials();
}

QString rMaterialComboBox::GetCaption() const { return label_->text(); }

void rMaterialComboBox::SetCaption(const QString& text) {
  label_->setText(text);
}

void rMaterialComboBox::SetNameWidth(int width) {
  labelWidth_ = std::max(0, width - 8);
  Layout();
}

int rMaterialComboBox::GetValueWidth() const { return box_->width(); }

void rMaterialComboBox::SetValueWidth(int width) {
  valueWidth_ = std::max(0, width);
  Layout();
}

void rMaterialComboBox::CalcWidths() {
  minNameWidth_ = label_->sizeHint().width() + 16;
  minValueWidth_ = box_->sizeHint().width();
}

void rMaterialComboBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Layout();
}

void rMaterialComboBox::Layout() {
  label_->setGeometry(0, 0, labelWidth_, height());
  box_->setGeometry(labelWidth_, 0, std::max(valueWidth_, width() - labelWidth_), height());
}

void rMaterialComboBox::ComboBoxChange() {
  if (OnMaterialChanged) {
    NotifyEvent event = OnMaterialChanged;
    event(this);
  }
}

void rMaterialComboBox::OnDrawItem(QPainter* painter, int index, const QRect& rect, bool selected) {
  if (!painter || index < 0 || index > samples_.Count() - 1) return;
  const QPalette& palette = box_->palette();
  painter->fillRect(rect, selected ? palette.highlight() : palette.base());

  // The swatch: a square at the left end, one pixel inside the entry.
  const int left = rect.x() + 1;
  const int top = rect.y() + 1;
  const int right = rect.x() + rect.height() - 1;
  const int bottom = rect.y() + rect.height() - 1;
  const int w = right - left;
  const int h = bottom - top;
  const samplecolor& sample = samples_[index];

  painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
  painter->drawText(QRect(right + 2, rect.y(), std::max(0, rect.x() + rect.width() - right - 2), rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(sample.name.c_str()));
  if (w <= 0 || h <= 0) return;

  const TColor d = sample.diffuse;
  const TColor s = sample.specular;
  const TColor a = sample.ambient;
  const double shininess = sample.shininess;
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(Qt::NoPen);
  auto ellipse = [painter](int x1, int y1, int x2, int y2, TColor colour) {
    painter->setBrush(PickerQColor(colour));
    painter->drawEllipse(QRect(x1, y1, x2 - x1, y2 - y1));
  };
  painter->fillRect(QRect(left, top, w, h), PickerQColor(a));
  ellipse(left, top, right, bottom, colorSum(PickerHalf(d), a));
  ellipse(left, top, right - (w >> 2), bottom - (h >> 2), colorSum(d, a));
  if (!(shininess >= 1.0)) return;

  const int cx = left + (w >> 2);
  const int cy = top + (h >> 2);
  auto highlight = [&](double p, TColor colour) {
    const int sw = int(w * p * 0.5) + 2;
    const int sh = int(h * p * 0.5) + 2;
    if (sw > 2) {
      ellipse(cx - (sw >> 1), cy - (sh >> 1), cx + sw, cy + sh, colour);
    } else {
      painter->setPen(PickerQColor(colour));
      painter->drawPoint(cx, cy);
      painter->setPen(Qt::NoPen);
    }
  };
  double p = std::pow(0.666666, shininess);
  const TColor base = p >= 0.5 ? colorSum(PickerHalf(d), a) : colorSum(d, a);
  highlight(p, colorSum(base, PickerHalf(s)));
  p = std::pow(0.333333, shininess);
  highlight(p, colorSum(colorSum(d, a), s));
}

// ------------------------------------------------------------- name edit ---

rCurrentResourceEdit::rCurrentResourceEdit(QWidget* owner)
    : QFrame(owner), label_(new QLabel(this)), edit_(new QLineEdit(this)) {
  setFrameShape(QFrame::NoFrame);
  setLineWidth(0);
  setContentsMargins(0, 0, 0, 0);
  setFixedHeight(kPickerRowHeight);
  label_->setObjectName(QStringLiteral("NameLabel"));
  edit_->setObjectName(QStringLiteral("NameEdit"));
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setText(QString::fromUtf8(rxlt(" Name")));
  labelWidth_ = label_->sizeHint().width();
  edit_->setEnabled(false);
  edit_->installEventFilter(this);
  Layout();
}

rCurrentResourceEdit::~rCurrentResourceEdit() { client_.DisconnectAll(); }

void rCurrentResourceEdit::SetCommandManager(rCommander* commander) {
  client_.DisconnectAll();
  selection_ = nullptr;
  commander_ = commander;
  if (!commander) return;
  selection_ = dynamic_cast<rSimResourceSelection*>(
      commander->GetManager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  if (selection_)
    Connect(selection_->GetSelectionChangedEvent(), this, &rCurrentResourceEdit::NotifySelectionChanged, &client_);
}

int rCurrentResourceEdit::NotifySelectionChanged(rSelection*) {
  resource_ = nullptr;
  edit_->setText(QString());
  edit_->setEnabled(false);
  if (selection_ && selection_->Count() == 1)
    if (auto* component = dynamic_cast<rSimResource*>(selection_->GetNode(0))) {
      resource_ = component;
      const char* name = component->GetName(nullptr);
      edit_->setText(QString::fromUtf8(name ? name : ""));
    }
  edit_->setEnabled(resource_ != nullptr);
  CalcWidths();
  return 0;
}

void rCurrentResourceEdit::EditKeyPress() { EditExit(); }

void rCurrentResourceEdit::EditExit() {
  if (!resource_ || !commander_) return;
  rSimNode* component = resource_;
  const char* held = component->GetName(nullptr);
  const QByteArray before(held ? held : "");
  // Renamed to what the field holds, also when it holds the name as it is:
  // the check below then still numbers a name another component holds.
  component->SetName(edit_->text().toUtf8().constData());
  rCommandManager& manager = commander_->GetManager();
  auto* worlds =
      dynamic_cast<rSimWorldSelection*>(manager.GetSelectionPool()->GetSelectionClass(rSimWorldSelection::ClassID));
  rSimNode* world = worlds ? worlds->GetWorldRootNode() : nullptr;
  // The check renames the component when another one holds the name. Its
  // run alone does not mark the layout: only a name that ends up changed
  // does, so a pass through the field leaves an unchanged layout as it was.
  rCommand* check = manager.ResolveCommand("simCheckResourceNames");
  const bool checkQuiet = check && check->DoesNotChangeWorld();
  if (check) check->SetDoesNotChangeWorld(true);
  FireCommand(manager, "simCheckResourceNames", 0, new rTEventParam2<rSimNode*, rSimNode*>(component, world));
  if (check) check->SetDoesNotChangeWorld(checkQuiet);
  const char* after = component->GetName(nullptr);
  if (QByteArray(after ? after : "") != before) manager.SetWorldModified();
  // The command may have changed the selection, and so what is shown.
  if (!resource_) return;
  const char* name = resource_->GetName(nullptr);
  edit_->setText(QString::fromUtf8(name ? name : ""));
}

void rCurrentResourceEdit::SetNameWidth(int width) {
  labelWidth_ = std::max(0, width - 8);
  Layout();
}

int rCurrentResourceEdit::GetValueWidth() const { return edit_->width(); }

void rCurrentResourceEdit::SetValueWidth(int width) {
  valueWidth_ = std::max(0, width);
  Layout();
}

void rCurrentResourceEdit::CalcWidths() {
  minNameWidth_ = label_->sizeHint().width() + 16;
  minValueWidth_ = edit_->sizeHint().width();
}

void rCurrentResourceEdit::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Layout();
}

void rCurrentResourceEdit::Layout() {
  label_->setGeometry(0, 0, labelWidth_, height());
  edit_->setGeometry(labelWidth_, 0, std::max(valueWidth_, width() - labelWidth_), height());
}

bool rCurrentResourceEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) EditKeyPress();
    } else if (event->type() == QEvent::FocusOut) {
      // Switching windows, a menu or a message box is no end of an edit.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) EditExit();
    }
  }
  return QFrame::eventFilter(watched, event);
}
