/*
 * Shows and edits the attributes of one interface field, with one panel in a stack for each kind
 * of field it knows. ShowField stores the field and its surroundings, finds the kind by dynamic
 * casts, loads the controls of the matching panel and brings it to the front. From then on each
 * choice of the user goes through a handler that casts field_ to the kind it expects and writes
 * straight to it; there is no separate apply step. The stored pointers stay in use until the next
 * ShowField or ShowEmpty, so one of these must be called before the shown field is destroyed.
 */
#include "editors/rfieldattributepanels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "editors/robjectpickers.h"
#include "editors/rvalueedit.h"
#include "local/rxlt.h"
#include "service/rfeatures.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointexportfield.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/control/rtoolcontainer.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/functionality/rsimflowproxy.h"
#include "simulation/functionality/rsimsignal.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/interface/rsimcompatibilityfield.h"
#include "simulation/interface/rsimexportfield.h"
#include "simulation/interface/rsimhierarchyfield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsimsignalfield.h"
#include "simulation/interface/rsimwexfield.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/publisher/rwexpublisher.h"

namespace {

QString FieldPanelText(const char* key) { return QString::fromUtf8(rxlt(key)); }
QString FieldPanelQ(const rString& s) { return QString::fromUtf8(s.c_str()); }

// Builds a caption and a control side by side. The control may come without a parent: the row
// adopts it, and Qt deletes it together with the row. The constructor's labelOf relies on this
// shape, with the caption a direct child of the control's parent.
QWidget* FieldPanelRow(QWidget* parent, const char* label, QWidget* control) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(FieldPanelText(label), row);
  // A common minimum width lines up the controls of the rows as long as the captions are shorter
  // than that.
  caption->setMinimumWidth(64);
  layout->addWidget(caption);
  control->setParent(row);
  // The stretch of 1 gives the control the width that the caption leaves.
  layout->addWidget(control, 1);
  return row;
}

// A group of two or three radio buttons in a row.
QGroupBox* FieldPanelRadios(QWidget* parent, const char* title, std::initializer_list<QRadioButton**> buttons,
                            std::initializer_list<const char*> captions) {
  // Each button is created here and stored through the pointer the caller passes, so the caller's
  // members are valid once this returns. The buttons become children of the group box, which the
  // constructor later reaches through parentWidget to name it.
  auto* group = new QGroupBox(FieldPanelText(title), parent);
  auto* layout = new QHBoxLayout(group);
  // A button group is exclusive by default, so checking one button unchecks the others. That is
  // why ShowField can simply check the one that applies.
  auto* exclusive = new QButtonGroup(group);
  auto caption = captions.begin();
  // Buttons and captions are paired by position and the captions are not counted: the list must
  // hold at least as many captions as there are buttons.
  for (QRadioButton** b : buttons) {
    *b = new QRadioButton(FieldPanelText(*caption++), group);
    exclusive->addButton(*b);
    layout->addWidget(*b);
  }
  return group;
}

// Makes a picker that has no parent yet; the caller hands it to FieldPanelRow, which gives it one.
// The type defaults to the functionality picker, and the node and frame pickers name their own.
template <class Picker = rFunctionalityCombobox>
Picker* FieldPanelPicker(const char* name) {
  auto* box = new Picker;
  box->setObjectName(name);
  // Keeps the width of the box from following its longest entry, so long names do not widen the
  // panel.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return box;
}

}  // namespace

// --- the group ------------------------------------------------------------------------

rFieldAttributePanels::rFieldAttributePanels(QWidget* parent) : QGroupBox(parent) {
  setObjectName("GroupBoxFieldAttributes");
  setTitle(FieldPanelText("Current field"));
  stack_ = new QStackedWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(stack_);

  // Creates an empty page of the stack. The vertical layout made here installs itself on the page,
  // and the casts in add and end depend on it being a QVBoxLayout.
  auto panel = [this](const char* name) {
    auto* p = new QWidget(stack_);
    p->setObjectName(name);
    new QVBoxLayout(p);
    stack_->addWidget(p);
    return p;
  };
  auto add = [](QWidget* p, QWidget* w) { static_cast<QVBoxLayout*>(p->layout())->addWidget(w); };
  // The stretch pushes the rows to the top of the page, so this has to come after the last add of
  // a panel.
  auto end = [](QWidget* p) { static_cast<QVBoxLayout*>(p->layout())->addStretch(1); };

  emptyPanel = panel("PanelEmpty");

  flowPanel = panel("PanelFlowField");
  containerBox = FieldPanelPicker("ContainerCombobox");
  portBox = new QComboBox;
  portBox->setObjectName("PortComboBox");
  portBox->setEditable(true);
  // A text typed into the box does not become an entry, so the entries stay the ports that
  // FillPorts listed and their indexes stay port numbers.
  portBox->setInsertPolicy(QComboBox::NoInsert);
  add(flowPanel, FieldPanelRow(flowPanel, "Container", containerBox));
  add(flowPanel, FieldPanelRow(flowPanel, "Port", portBox));
  end(flowPanel);

  signalPanel = panel("PanelSignalField");
  signalBox = FieldPanelPicker("SignalCombobox");
  add(signalPanel, FieldPanelRow(signalPanel, "Signal", signalBox));
  add(signalPanel, FieldPanelRadios(signalPanel, "Connection Type", {&signalNormal, &signalBegin, &signalEnd},
                                    {"Normal", "Begin", "End"}));
  // The radio groups of the other panels start with no button checked; ShowField checks one when
  // it loads a field.
  signalNormal->setChecked(true);
  end(signalPanel);

  hierarchyPanel = panel("PanelHierarchyField");
  nodeBox = FieldPanelPicker<rSimNodeCombobox>("NodeCombobox");
  frameBox = FieldPanelPicker<rFeatureCombobox>("FrameCombobox");
  add(hierarchyPanel, FieldPanelRow(hierarchyPanel, "Node", nodeBox));
  add(hierarchyPanel, FieldPanelRow(hierarchyPanel, "Frame", frameBox));
  add(hierarchyPanel,
      FieldPanelRadios(hierarchyPanel, "Relationship", {&parentButton, &childButton}, {"Parent", "Child"}));
  end(hierarchyPanel);

  jointPanel = panel("PanelJointExportField");
  jointBox = FieldPanelPicker("JointCombobox");
  add(jointPanel, FieldPanelRow(jointPanel, "Joints At", jointBox));
  add(jointPanel, FieldPanelRadios(jointPanel, "Export/Import", {&importJoint, &exportJoint}, {"Import", "Export"}));
  end(jointPanel);

  toolPanel = panel("PanelToolExportField");
  toolBox = FieldPanelPicker("ToolContainerCombobox");
  add(toolPanel, FieldPanelRow(toolPanel, "Tools At", toolBox));
  add(toolPanel, FieldPanelRadios(toolPanel, "Export/Import", {&importTool, &exportTool}, {"Import", "Export"}));
  end(toolPanel);

  basePanel = panel("PanelBaseExportField");
  baseBox = FieldPanelPicker("BaseContainerCombobox");
  add(basePanel, FieldPanelRow(basePanel, "Bases At", baseBox));
  add(basePanel, FieldPanelRadios(basePanel, "Export/Import", {&importBase, &exportBase}, {"Import", "Export"}));
  end(basePanel);

  wexPanel = panel("PanelWexField");
  publisherBox = FieldPanelPicker("PublisherCombobox");
  publishBox = new QCheckBox(FieldPanelText("Publish"), wexPanel);
  subscribeBox = new QCheckBox(FieldPanelText("Subscribe"), wexPanel);
  publishBox->setLayoutDirection(Qt::RightToLeft);  // caption left of the box
  subscribeBox->setLayoutDirection(Qt::RightToLeft);
  add(wexPanel, FieldPanelRow(wexPanel, "Publisher", publisherBox));
  add(wexPanel, publishBox);
  add(wexPanel, subscribeBox);
  end(wexPanel);

  intPanel = panel("PanelIntCompatibilityField");
  valueEdit = new rValueEdit;
  valueEdit->setObjectName("CompatibilityValueEdit");
  valueEdit->SetFormatString("%.2f");
  add(intPanel, FieldPanelRow(intPanel, "Value", valueEdit));
  end(intPanel);

  stack_->setCurrentWidget(emptyPanel);

  // The labels, groups and buttons carry the names that skins, caption
  // tables and hidden-element lists use.
  auto labelOf = [](QWidget* control, const char* name) {
    if (auto* label = control->parentWidget()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
      label->setObjectName(name);
  };
  labelOf(containerBox, "Container");
  labelOf(portBox, "Label3");
  labelOf(signalBox, "Label2");
  labelOf(nodeBox, "Label4");
  labelOf(frameBox, "Label5");
  labelOf(jointBox, "Label9");
  labelOf(toolBox, "Label7");
  labelOf(baseBox, "Label8");
  labelOf(publisherBox, "Label6");
  labelOf(valueEdit, "Value");
  // The group boxes have no member of their own and are reached through one of their buttons.
  // Their numbers do not follow the order of the panels: signal is GroupBox2, tool GroupBox1 and
  // base GroupBox3.
  const std::pair<QWidget*, const char*> named[] = {
      {signalNormal, "RadioButtonSignalNormal"},  {signalBegin, "RadioButtonSignalBusBegin"},
      {signalEnd, "RadioButtonSignalBusEnd"},     {parentButton, "RadioButtonParent"},
      {childButton, "RadioButtonChild"},          {importJoint, "RadioButtonImportJoint"},
      {exportJoint, "RadioButtonExportJoint"},    {importTool, "RadioButtonImportTool"},
      {exportTool, "RadioButtonExportTool"},      {importBase, "RadioButtonImportBase"},
      {exportBase, "RadioButtonExportBase"},      {publishBox, "CheckBoxPublish"},
      {subscribeBox, "CheckBoxSubscribe"},        {signalNormal->parentWidget(), "GroupBox2"},
      {parentButton->parentWidget(), "GroupBox5"}, {importJoint->parentWidget(), "GroupBox4"},
      {importTool->parentWidget(), "GroupBox1"},  {importBase->parentWidget(), "GroupBox3"}};
  for (const auto& [widget, name] : named) widget->setObjectName(name);

  // Only the user's choices write: activated and clicked are not raised by
  // setting a control from code.
  containerBox->OnFunctionalityChanged = [this](QObject*) { ContainerChanged(); };
  connect(portBox, &QComboBox::activated, this, [this](int i) { PortChosen(i); });
  signalBox->OnFunctionalityChanged = [this](QObject*) { SignalChanged(); };
  // The numbers are the bus kinds as the field stores them: 0 normal, 1 begin, 2 end. ShowField
  // maps them back to the same buttons, so both places must change together.
  connect(signalNormal, &QRadioButton::clicked, this, [this] { BusKindClicked(0); });
  connect(signalBegin, &QRadioButton::clicked, this, [this] { BusKindClicked(1); });
  connect(signalEnd, &QRadioButton::clicked, this, [this] { BusKindClicked(2); });
  nodeBox->OnSimNodeChanged = [this](QObject*) { NodeChanged(); };
  frameBox->OnFeatureChanged = [this](QObject*) { FrameChanged(); };
  connect(parentButton, &QRadioButton::clicked, this, [this] { MountClicked(true); });
  connect(childButton, &QRadioButton::clicked, this, [this] { MountClicked(false); });
  jointBox->OnFunctionalityChanged = [this](QObject*) { JointChanged(); };
  toolBox->OnFunctionalityChanged = [this](QObject*) { ToolContainerChanged(); };
  baseBox->OnFunctionalityChanged = [this](QObject*) { BaseContainerChanged(); };
  // The import and export buttons of three panels share one handler. It needs no panel number,
  // because it writes to whichever field is shown.
  for (QRadioButton* b : {importJoint, importTool, importBase})
    connect(b, &QRadioButton::clicked, this, [this] { ExportClicked(false); });
  for (QRadioButton* b : {exportJoint, exportTool, exportBase})
    connect(b, &QRadioButton::clicked, this, [this] { ExportClicked(true); });
  publisherBox->OnFunctionalityChanged = [this](QObject*) { PublisherChanged(); };
  connect(publishBox, &QCheckBox::clicked, this, [this] { PublishClicked(); });
  connect(subscribeBox, &QCheckBox::clicked, this, [this] { SubscribeClicked(); });
  valueEdit->OnValueChange = [this](QObject*) { ValueChanged(); };
}

QWidget* rFieldAttributePanels::CurrentPanel() const { return stack_->currentWidget(); }

// The shown field as the kind F, or null when it is of another kind. A null field_ gives null as
// well, so the handlers cover both cases with one test.
template <class F>
F* rFieldAttributePanels::FieldAs() const {
  return dynamic_cast<F*>(field_);
}

// True when ShowField got all four objects. Most handlers of the pickers ask this before they
// write; those of the radio buttons and check boxes need just the field.
bool rFieldAttributePanels::AllSet() const { return component_ && interface_ && section_ && field_; }

// Forgets the field as well as hiding its panel: with field_ null, FieldAs gives null and a late
// signal from a control writes nothing. The other three pointers stay, but AllSet is already
// false.
void rFieldAttributePanels::ShowEmpty() {
  field_ = nullptr;
  stack_->setCurrentWidget(emptyPanel);
}

// Lists the connections of f by name and leaves none chosen; the caller selects the port, if there
// is one to select. With a null f the list stays empty.
void rFieldAttributePanels::FillPorts(rFunctionality* f) {
  portBox->clear();
  portBox->setCurrentIndex(-1);
  portBox->setEditText(QString());
  if (!f) return;
  const int n = f->Connections();
  for (int i = 0; i < n; ++i) {
    rSimConnection* c = f->GetConnection(std::uint16_t(i));
    // A missing connection still gets an entry, with an empty name. Skipping it would shift the
    // later ones, and ShowField uses the port number directly as an index into the list.
    portBox->addItem(c ? FieldPanelQ(c->GetName()) : QString(), i);
  }
  // Adding the first entry to an empty combo box makes it the current one. Without this reset the
  // box would show port 0 although nobody chose it.
  portBox->setCurrentIndex(-1);
  portBox->setEditText(QString());
}

void rFieldAttributePanels::ShowField(rSimResource* component, rSimInterface* iface, rSimInterfaceSection* section,
                                      rSimInterfaceField* field, bool editable) {
  // Stored before the panel is picked, and also for a field of no known kind, which then shows the
  // empty panel.
  component_ = component;
  interface_ = iface;
  section_ = section;
  field_ = field;
  QString caption = FieldPanelText("Current field");
  // In this method editable changes nothing but the caption.
  if (!editable) caption += QStringLiteral(" [") + FieldPanelText("Read only") + QStringLiteral("]");
  setTitle(caption);

  // The first cast that fits decides the panel. A flow field needs its component and interface as
  // well; if one is missing, the flow panel is not shown and the remaining kinds are tried.
  if (auto* flow = dynamic_cast<rSimFlowField*>(field); flow && component && iface) {
    rFunctionality* f = flow->GetFunctionality();
    // The pickers of the other panels are loaded in this same order: the component to search, the
    // current choice, then the types to offer.
    containerBox->SetSimulationComponent(component);
    containerBox->SetCurrentFunctionality(f);
    containerBox->AddFunctionalityOfType<rContainerFunctionality>(false, nullptr);
    containerBox->AddFunctionalityOfType<rSimFlowProxy>(true, nullptr);
    FillPorts(f);
    // Entry index and port number are the same here. With three connections, port 2 selects the
    // third entry, while port 3 lies outside the list and leaves the box blank. The selection
    // raises no activated signal, so nothing is written back.
    if (f && flow->GetPort() < portBox->count()) portBox->setCurrentIndex(flow->GetPort());
    stack_->setCurrentWidget(flowPanel);
  } else if (auto* signal = dynamic_cast<rSimSignalField*>(field)) {
    signalBox->SetSimulationComponent(component);
    signalBox->SetCurrentFunctionality(signal->GetSignal());
    signalBox->AddFunctionalityOfType<rSimSignal>(false, nullptr);
    // 1 checks Begin, 2 checks End and 0 checks Normal, as BusKindClicked writes them.
    const int kind = signal->GetBusKind();
    (kind == 1 ? signalBegin : kind == 2 ? signalEnd : signalNormal)->setChecked(kind >= 0 && kind <= 2);
    stack_->setCurrentWidget(signalPanel);
  } else if (auto* hierarchy = dynamic_cast<rSimHierarchyField*>(field)) {
    nodeBox->SetSimulationComponent(component);
    nodeBox->SetCurrentNode(hierarchy->GetNode());
    nodeBox->AddSimNodeOfType<rSimNode>(false);
    frameBox->SetSimulationComponent(component);
    frameBox->SetCurrentFeature(hierarchy->GetFrameFeature());
    frameBox->AddFeatureOfType<rFrameFeature>(false);
    (hierarchy->GetMount() ? parentButton : childButton)->setChecked(true);
    stack_->setCurrentWidget(hierarchyPanel);
  } else if (auto* joints = dynamic_cast<rSimJointExportField*>(field)) {
    // The field stores its list as an rSimExportList and the picker wants an rFunctionality; the
    // cast to the controller, which is both, leads from one to the other. A list of another class
    // gives null, and so no current choice.
    rFunctionality* current = dynamic_cast<rSimController*>(joints->GetList());
    jointBox->SetSimulationComponent(component);
    jointBox->SetCurrentFunctionality(current);
    jointBox->AddFunctionalityOfType<rSimController>(false, nullptr);
    (joints->GetExport() ? exportJoint : importJoint)->setChecked(true);
    stack_->setCurrentWidget(jointPanel);
  } else if (auto* tools = dynamic_cast<rSimToolExportField*>(field)) {
    rSimExportList* list = tools->GetList();
    // Two classes can stand behind the list, so both are tried. Each must also be offered to the
    // picker below, or the user could not choose it again.
    rFunctionality* current = dynamic_cast<rSimRobotController*>(list);
    if (!current) current = dynamic_cast<rToolContainer*>(list);
    toolBox->SetSimulationComponent(component);
    toolBox->SetCurrentFunctionality(current);
    toolBox->AddFunctionalityOfType<rSimRobotController>(false, nullptr);
    toolBox->AddFunctionalityOfType<rToolContainer>(true, nullptr);
    (tools->GetExport() ? exportTool : importTool)->setChecked(true);
    stack_->setCurrentWidget(toolPanel);
  } else if (auto* wex = dynamic_cast<rSimWexField*>(field)) {
    publisherBox->SetSimulationComponent(component);
    publisherBox->SetCurrentFunctionality(wex->GetPublisher());
    publisherBox->AddFunctionalityOfType<rWexPublisher>(false, nullptr);
    publishBox->setChecked(wex->GetPublish());
    subscribeBox->setChecked(wex->GetSubscribe());
    stack_->setCurrentWidget(wexPanel);
  } else if (auto* bases = dynamic_cast<rSimBaseExportField*>(field)) {
    rSimExportList* list = bases->GetList();
    // Works as for the tools, with dIzuzContainer as the second class. A further class of base
    // list would need a cast here and an entry in the picker.
    rFunctionality* current = dynamic_cast<rSimRobotController*>(list);
    if (!current) current = dynamic_cast<dIzuzContainer*>(list);
    baseBox->SetSimulationComponent(component);
    baseBox->SetCurrentFunctionality(current);
    baseBox->AddFunctionalityOfType<rSimRobotController>(false, nullptr);
    baseBox->AddFunctionalityOfType<dIzuzContainer>(true, nullptr);
    (bases->GetExport() ? exportBase : importBase)->setChecked(true);
    stack_->setCurrentWidget(basePanel);
  } else if (auto* value = dynamic_cast<rTSimCompatibilityField<int>*>(field)) {
    valueEdit->SetValue(value->GetValue());
    stack_->setCurrentWidget(intPanel);
  } else {
    stack_->setCurrentWidget(emptyPanel);
  }
}

// --- the user's choices -----------------------------------------------------------------

void rFieldAttributePanels::ContainerChanged() {
  auto* flow = FieldAs<rSimFlowField>();
  if (!AllSet() || !flow) return;
  auto* f = containerBox->GetCurrentFunctionality();
  // A null choice is passed on too. The ports are listed again because they belong to the
  // functionality: a field at port 2 keeps that number while the box shows none.
  flow->SetFunctionality(f);
  FillPorts(f);  // the port stays until one is chosen
}

// Takes the port number from the entry's data, where FillPorts stored it. An index of -1, meaning
// no entry, is refused.
void rFieldAttributePanels::PortChosen(int index) {
  auto* flow = FieldAs<rSimFlowField>();
  if (!AllSet() || !flow || index < 0 || index >= portBox->count()) return;
  flow->SetPort(std::uint16_t(portBox->itemData(index).toInt()));
}

void rFieldAttributePanels::SignalChanged() {
  auto* field = FieldAs<rSimSignalField>();
  if (!AllSet() || !field) return;
  // When nothing is chosen, or something that is not a signal, the cast gives null and that is
  // what the field receives.
  field->SetSignal(dynamic_cast<rSimSignal*>(signalBox->GetCurrentFunctionality()));
}

// The kind belongs to the field alone, so this works without a component, interface or section,
// unlike SignalChanged.
void rFieldAttributePanels::BusKindClicked(int kind) {
  if (auto* field = FieldAs<rSimSignalField>()) field->SetBusKind(kind);
}

void rFieldAttributePanels::NodeChanged() {
  auto* field = FieldAs<rSimHierarchyField>();
  if (!AllSet() || !field) return;
  field->SetNode(nodeBox->GetCurrentNode());
}

void rFieldAttributePanels::FrameChanged() {
  auto* field = FieldAs<rSimHierarchyField>();
  if (!AllSet() || !field) return;
  // The picker returns a general feature, so it is cast back to the frame type the field takes; no
  // choice gives null.
  field->SetFrameFeature(dynamic_cast<rFrameFeature*>(frameBox->GetCurrentFeature()));
}

// True stands for the Parent button, the same sense in which ShowField reads GetMount.
void rFieldAttributePanels::MountClicked(bool parent) {
  if (auto* field = FieldAs<rSimHierarchyField>()) field->SetMount(parent);
}

void rFieldAttributePanels::JointChanged() {
  auto* field = FieldAs<rSimJointExportField>();
  if (!AllSet() || !field) return;
  auto* controller = dynamic_cast<rSimController*>(jointBox->GetCurrentFunctionality());
  // The field holds the choice twice, as a list and as a controller. Both are set together, to
  // null as well, so that they do not name different objects; ShowField reads back the list.
  field->SetList(controller ? static_cast<rSimExportList*>(controller) : nullptr);
  field->SetController(controller);
}

void rFieldAttributePanels::ToolContainerChanged() {
  auto* field = FieldAs<rSimToolExportField>();
  if (!field) return;
  // A cast across the class tree, from the functionality picked to its tool list side. An object
  // without that side, or no choice, sets a null list. ShowField goes the opposite way.
  field->SetList(dynamic_cast<rSimToolList*>(toolBox->GetCurrentFunctionality()));
}

void rFieldAttributePanels::BaseContainerChanged() {
  auto* field = FieldAs<rSimBaseExportField>();
  if (!field) return;
  // The same object may also serve as a tool list, so the cast names the base list side
  // explicitly.
  field->SetList(dynamic_cast<rSimBaseList*>(baseBox->GetCurrentFunctionality()));
}

// Goes through the common class rSimExportField and so serves joints, tools and bases alike; true
// means export, false import.
void rFieldAttributePanels::ExportClicked(bool on) {
  if (auto* field = FieldAs<rSimExportField>()) field->SetExport(on);
}

void rFieldAttributePanels::PublisherChanged() {
  auto* field = FieldAs<rSimWexField>();
  if (!AllSet() || !field) return;
  // No choice, or one that is not a publisher, passes null to the field.
  field->SetPublisher(
      dynamic_cast<rWexPublisher*>(publisherBox->GetCurrentFunctionality()));
}

void rFieldAttributePanels::PublishClicked() {
  // clicked is raised after the box has toggled, so isChecked already gives the new state. Publish
  // and subscribe are separate flags, and both may be on.
  if (auto* field = FieldAs<rSimWexField>()) field->SetPublish(publishBox->isChecked());
}

void rFieldAttributePanels::SubscribeClicked() {
  if (auto* field = FieldAs<rSimWexField>()) field->SetSubscribe(subscribeBox->isChecked());
}

void rFieldAttributePanels::ValueChanged() {
  // The field holds an int, so the edit is asked for its whole value although its format shows two
  // decimals.
  if (auto* field = FieldAs<rTSimCompatibilityField<int>>()) field->SetValue(valueEdit->GetWholeValue());
}
