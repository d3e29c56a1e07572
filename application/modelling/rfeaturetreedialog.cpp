#include "modelling/rfeaturetreeframe.h"

// The properties dialog of a feature: its name and its parameters, opened
// by a double click, by "Properties" and right after "geoCreateFeature".

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "commands/rcommander.h"
#include "editors/rclosebar.h"
#include "editors/robjectpanels.h"
#include "local/rxlt.h"
#include "scene/rvariable.h"
#include "service/rcommand.h"
#include "service/rfeature.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"

namespace {

// Variables whose change rebuilds the geometry.
constexpr int kRebuildGeometryFlag = 64;

}  // namespace

void TFrameFeature::PostExecute(rCommand* command) {
  if (auto* create = dynamic_cast<rFeatureCreateCommand*>(command)) {
    // The feature a run made becomes the current one; a run that made
    // nothing (refused, or cancelled when asked) leaves the current one.
    if (create->GetCreated()) current_ = create->GetCreated();
  } else if (sel_->features && sel_->features->Count() == 1 && sel_->features->GetFeature(0)) {
    // "Properties" runs for the selected feature.
    current_ = sel_->features->GetFeature(0);
  }
  ShowProperties();
}

void TFrameFeature::ShowProperties() {
  rFeatureNode* feature = current_;
  if (!feature || !feature->GetParent() || dialog_) return;
  QDialog dialog(this);
  dialog.setObjectName("FeaturePropertiesDialog");
  dialog.setModal(true);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* top = new QFrame(&dialog);
  top->setObjectName("PanelTop");
  top->setFixedHeight(21);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(0);
  auto* label = new QLabel(QString::fromUtf8(rxlt(" Name ")), top);
  label->setObjectName("LabelName");
  auto* name = new QLineEdit(QString::fromUtf8(feature->GetName().c_str()), top);
  name->setObjectName("EditName");
  topLayout->addWidget(label);
  topLayout->addWidget(name, 1);

  auto* panel = new rFeaturePropertyPanel(&dialog);
  panel->setObjectName("FeaturePropertyPanel");
  panel->Associate(feature);

  layout->addWidget(top);
  layout->addWidget(panel, 1);
  AddCloseBar(dialog, *layout);

  const int nameWidth = panel->GetNameWidth();
  const int labelWidth = std::max(label->sizeHint().width(), nameWidth - 8);
  label->setFixedWidth(labelWidth);
  // The feature's own item: after "geoCreateFeature" the new feature is
  // selected without being the tree's current item.
  QTreeWidgetItem* shown = ItemOf(feature) ? ItemOf(feature) : FeatureView->currentItem();
  if (shown) shown->setExpanded(true);
  const QString itemText = shown ? shown->text(0) : QString();
  dialog.setWindowTitle(QString::fromUtf8(
      rxlt("Properties of %1: %2", itemText.toUtf8().constData(), feature->GetClassName())));
  const int valueWidth =
      std::max(QFontMetrics(name->font()).horizontalAdvance(name->text()) + 8, panel->GetValueWidth());
  const int width = nameWidth + valueWidth > 199 ? nameWidth + valueWidth : 200;
  dialog.resize(width, panel->sizeHint().height() + 55);
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  }

  dialog_ = &dialog;
  dialogName_ = name;
  dialogFeature_ = feature;
  connect(name, &QLineEdit::editingFinished, this, [this] { DialogNameExit(); });
  panel->OnPropertyChange = [this](QObject*, rVariable* variable) { PropertyChanged(variable); };

  RunDialog(dialog);
  // A name typed but not yet applied (the dialog closed from the keyboard)
  // is applied as leaving the field does.
  if (dialogFeature_ && dialogName_->text() != QString::fromUtf8(dialogFeature_->GetName().c_str())) DialogNameExit();
  dialog_ = nullptr;
  dialogName_ = nullptr;
  dialogFeature_ = nullptr;
  Raise(OnModified);
}

void TFrameFeature::DialogNameExit() {
  if (!dialogName_ || !dialogFeature_) return;
  const rString wanted(dialogName_->text().toUtf8().constData());
  if (wanted != dialogFeature_->GetName() && !ApplyName(dialogFeature_, wanted))
    dialogName_->setText(QString::fromUtf8(dialogFeature_->GetName().c_str()));
  if (QTreeWidgetItem* item = ItemOf(dialogFeature_)) {
    filling_ = true;
    item->setText(0, dialogName_->text());
    filling_ = false;
  }
}

void TFrameFeature::PropertyChanged(rVariable* variable) {
  if (!variable || !dialogFeature_) return;
  // The feature's own parameters (its size, its material) shape its
  // geometry, as does a variable flagged "Rebuild geometry". With direct
  // evaluation on, the feature has re-evaluated itself on the change.
  const bool own = dialogFeature_->GetVariableSpace().Owns(variable);
  if (!own && !(variable->GetFlags() & kRebuildGeometryFlag)) return;
  if (!own || !rFeatureNode::GetDirectEvaluation()) dialogFeature_->LocalUpdate(nullptr);
  if (commandManager_) commandManager_->RenderScene();
}

void TFrameFeature::Raise(const NotifyEvent& event) {
  if (event) event(this);
}
