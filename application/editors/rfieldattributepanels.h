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
// The pickers (robjectpickers.h) list the objects of the editor's
// component by class with "*NULL*" first for none; they are filled on
// every showing. Setting what
// a picker shows raises nothing: only the user's choice writes.
//
// GUI thread only.
#include <QComboBox>
#include <QGroupBox>

class QCheckBox;
class QRadioButton;
class QStackedWidget;
class rFeatureCombobox;
class rFunctionality;
class rFunctionalityCombobox;
class rSimInterface;
class rSimInterfaceField;
class rSimInterfaceSection;
class rSimNodeCombobox;
class rSimResource;
class rValueEdit;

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
  rFunctionalityCombobox* containerBox;
  QComboBox* portBox;
  rFunctionalityCombobox* signalBox;
  QRadioButton* signalNormal;
  QRadioButton* signalBegin;
  QRadioButton* signalEnd;
  rSimNodeCombobox* nodeBox;
  rFeatureCombobox* frameBox;
  QRadioButton* parentButton;
  QRadioButton* childButton;
  rFunctionalityCombobox* jointBox;
  QRadioButton* importJoint;
  QRadioButton* exportJoint;
  rFunctionalityCombobox* toolBox;
  QRadioButton* importTool;
  QRadioButton* exportTool;
  rFunctionalityCombobox* baseBox;
  QRadioButton* importBase;
  QRadioButton* exportBase;
  rFunctionalityCombobox* publisherBox;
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
