#pragma once
// The "Current field" group of the interface section editor: one panel per
// field kind, stacked, of which showing a field brings its kind's panel to
// the front. Every control writes into the field at once; nothing is kept
// back for an apply. While the interface is connected the editor disables
// every control of the group, and the caption says the field is read only.
//
// Field kinds and their panels:
//   flow field          container (containers, then flow proxies) and port
//   signal field        signal and its bus connection (Normal, Begin, End)
//   hierarchy field     node, frame, Parent or Child
//   joint export field  controller whose joints are lent, Import or Export
//   tool export field   robot controller or tool container, Import or Export
//   base export field   robot controller or base container, Import or Export
//   WEX field           publisher, Publish, Subscribe
//   int compatibility   value (a typed 3.99 stores 3, -3.99 stores -3)
// Any other field shows the empty panel.
//
// The pickers list the objects of the editor's component by class with
// "*NULL*" first for none; they are filled on every showing. Setting what
// a picker shows raises nothing: only the user's choice writes.
//
// GUI thread only.
#include <QComboBox>
#include <QGroupBox>

class QCheckBox;
class QRadioButton;
class QStackedWidget;
class rFeatureNode;
class rFrameFeature;
class rFunctionality;
class rSimInterface;
class rSimInterfaceField;
class rSimInterfaceSection;
class rSimNode;
class rSimResource;
class rValueEdit;

// Filling of the drop-down pickers of one component's objects. An entry's
// data is its object (null for "*NULL*"); a replacing fill (append false)
// starts with "*NULL*". The entry of current is selected; "*NULL*" when
// current is none, no entry when current is not listed.
namespace rFieldPickers {
// The behaviours of the component's own nodes (not of nested components)
// that test accepts, named by their name or "Functionality %1" with the id.
void AddFunctionalities(QComboBox* box, rSimResource* component, rFunctionality* current, bool append,
                        bool (*test)(rFunctionality*));
template <class T>
void AddFunctionalityOfType(QComboBox* box, rSimResource* component, rFunctionality* current, bool append) {
  AddFunctionalities(box, component, current, append,
                     [](rFunctionality* f) { return dynamic_cast<T*>(f) != nullptr; });
}
// Every node of the component's own tree, "No Name" for an unnamed one.
void AddNodes(QComboBox* box, rSimResource* component, rSimNode* current, bool append);
// The frame features of the component's nodes, "No Name" for unnamed ones.
void AddFrameFeatures(QComboBox* box, rSimResource* component, rFeatureNode* current, bool append);
// The object of the selected entry; null for none or "*NULL*".
void* Picked(const QComboBox* box);
}  // namespace rFieldPickers

class rFieldAttributePanels : public QGroupBox {
  Q_OBJECT
public:
  explicit rFieldAttributePanels(QWidget* parent = nullptr);

  // Fills the group for field of section of iface of component and brings
  // its kind's panel to the front; the caption adds " [Read only]" when
  // not editable. A flow field without a component shows the empty panel.
  void ShowField(rSimResource* component, rSimInterface* iface, rSimInterfaceSection* section,
                 rSimInterfaceField* field, bool editable);
  // The empty panel; forgets the field.
  void ShowEmpty();
  rSimInterfaceField* GetField() const { return field_; }

  // --- the panels and controls, for tests ---
  QStackedWidget* GetStack() const { return stack_; }
  QWidget* CurrentPanel() const;
  QWidget* flowPanel;
  QWidget* signalPanel;
  QWidget* hierarchyPanel;
  QWidget* jointPanel;
  QWidget* toolPanel;
  QWidget* basePanel;
  QWidget* wexPanel;
  QWidget* intPanel;
  QWidget* emptyPanel;
  QComboBox* containerBox;
  QComboBox* portBox;
  QComboBox* signalBox;
  QRadioButton* signalNormal;
  QRadioButton* signalBegin;
  QRadioButton* signalEnd;
  QComboBox* nodeBox;
  QComboBox* frameBox;
  QRadioButton* parentButton;
  QRadioButton* childButton;
  QComboBox* jointBox;
  QRadioButton* importJoint;
  QRadioButton* exportJoint;
  QComboBox* toolBox;
  QRadioButton* importTool;
  QRadioButton* exportTool;
  QComboBox* baseBox;
  QRadioButton* importBase;
  QRadioButton* exportBase;
  QComboBox* publisherBox;
  QCheckBox* publishBox;
  QCheckBox* subscribeBox;
  rValueEdit* valueEdit;

  // --- what the user's choices do, public so tests drive them as the
  // controls do ---
  void ContainerChanged();
  void PortChosen(int index);
  void SignalChanged();
  void BusKindClicked(int kind);
  void NodeChanged();
  void FrameChanged();
  void MountClicked(bool parent);
  void JointChanged();
  void ToolContainerChanged();
  void BaseContainerChanged();
  void ExportClicked(bool on);
  void PublisherChanged();
  void PublishClicked();
  void SubscribeClicked();
  void ValueChanged();

private:
  // The port list of the behaviour's connections, by index; no selection.
  void FillPorts(rFunctionality* f);
  // The component, interface, section and field are all there.
  bool AllSet() const;
  template <class F>
  F* FieldAs() const;

  rSimResource* component_ = nullptr;
  rSimInterface* interface_ = nullptr;
  rSimInterfaceSection* section_ = nullptr;
  rSimInterfaceField* field_ = nullptr;
  QStackedWidget* stack_;
};
