#pragma once
// The interface section editor: the modal window "Interface Sections
// Editor" in which the user edits one interface of a component - its
// ordered sections with the frame of each, and the ordered, typed fields of
// each section, with the attributes of the selected field below
// (rfieldattributepanels.h). Every edit acts on the interface at once; the
// window keeps no copy, and "Close" only ends it.
//
// A connected interface is shown read only (the caption ends in
// " [Connected]"): sections cannot be renamed, every section and field
// command and the Up and Down buttons are off, and so are the attribute
// controls; only field names stay open to renaming in place. The state is
// fixed when the interface is bound; the window does not watch for later
// connections.
//
// A dynamic interface shows its template section alone, already selected;
// it has no New or Delete Section buttons and no section menu, and only
// "Signal Field", "Wex" and the "Export" kinds can be added.
//
// Unnamed sections and fields are listed as "Unnamed"; their stored names
// stay empty. New fields take an untranslated name after their kind
// ("Flow", "Signal", "Hierarchy", "Joint Export", ...); the Type column shows
// the field's class name.
//
// Entry point for the interface parameter's button:
//
//   EditInterfaceSections(parent, iface)  shows the window modally for
//                                         iface; false, showing nothing,
//                                         for a null interface.
//
// The modality runs through TFormSectionEdit::Exec, which tests
// replace to drive the open window.
//
// GUI thread only.
#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class rFeatureCombobox;
class rFieldAttributePanels;
class rSimInterface;
class rSimInterfaceField;
class rSimInterfaceSection;
class rSimResource;
class TImageList;

class TFormSectionEdit : public QDialog {
  Q_OBJECT
public:
  explicit TFormSectionEdit(QWidget* parent = nullptr);
  ~TFormSectionEdit() override;

  // Binds the window to iface (not null) and lists its sections; the
  // current section is selected again when it is still listed, else the
  // first one.
  void SetInterface(rSimInterface* iface);

  // The Type column's text of a field: its class name.
  static const char* FieldTypeName(const rSimInterfaceField* field);

  rSimInterface* GetInterface() const { return interface_; }
  rSimResource* GetComponent() const { return component_; }
  rSimInterfaceSection* CurrentSection() const { return section_; }
  rSimInterfaceField* CurrentField() const { return field_; }
  bool IsEditable() const { return editable_; }
  int CurrentSectionIndex() const;
  int CurrentFieldIndex() const;
  int LastSectionIndex() const;
  int LastFieldIndex() const;

  // --- commands, public so that tests drive them as the controls do ---
  void NewSection();
  void DeleteSection();
  void CopySection();
  void PasteSection();
  // Adds the field of the kind a new-field menu entry names ("Flow Field",
  // "Joint", "Integer", ...); an unknown caption adds nothing.
  void AddField(const QString& caption);
  void DeleteField();
  void CopyField();
  void PasteField();
  void MoveSection(int step);
  void MoveField(int step);
  void SelectSection(rSimInterfaceSection* section);
  void SelectField(rSimInterfaceField* field);

  // --- the controls, for tests ---
  QTreeWidget* GetSectionList() const { return sections_; }
  QTreeWidget* GetFieldList() const { return fields_; }
  rFeatureCombobox* GetSectionFrameBox() const { return frameBox_; }
  rFieldAttributePanels* GetAttributes() const { return attributes_; }
  QPushButton* GetSectionUp() const { return sectionUp_; }
  QPushButton* GetSectionDown() const { return sectionDown_; }
  QPushButton* GetFieldUp() const { return fieldUp_; }
  QPushButton* GetFieldDown() const { return fieldDown_; }
  QToolButton* GetNewSectionButton() const { return newSectionButton_; }
  QToolButton* GetDeleteSectionButton() const { return deleteSectionButton_; }
  QToolButton* GetNewFieldButton() const { return newFieldButton_; }
  QPushButton* GetCloseButton() const { return closeButton_; }
  QMenu* GetNewFieldMenu() const { return newFieldMenu_; }
  QMenu* GetFieldMenu() const { return fieldMenu_; }
  TImageList* GetImageList() const { return images_; }
  QAction* actionNewSection;
  QAction* actionDeleteSection;
  QAction* actionCopySection;
  QAction* actionPasteSection;
  QAction* actionDeleteField;
  QAction* actionCopyField;
  QAction* actionPasteField;

  // Runs the window modally; by default QDialog::exec. Tests replace it.
  static std::function<int(QDialog*)> Exec;

protected:
  void done(int result) override;

private:
  void SectionSelected();
  void FieldSelected();
  void ItemRenamed(QTreeWidgetItem* item, int column);
  void SectionFrameChanged();
  void RefreshFields();
  void UpdateControls();
  QTreeWidgetItem* SectionItem(rSimInterfaceSection* section);
  void SetFieldItem(QTreeWidgetItem* item, rSimInterfaceField* field);
  // Fills one new-field menu with the kinds.
  void FillNewFieldMenu(QMenu* menu);
  // Shows or hides the kinds a dynamic interface does not take.
  void ShowStaticKinds(bool on);

  rSimResource* component_ = nullptr;
  rSimInterface* interface_ = nullptr;
  rSimInterfaceSection* section_ = nullptr;
  rSimInterfaceField* field_ = nullptr;
  std::unique_ptr<rSimInterfaceSection> copiedSection_;
  std::unique_ptr<rSimInterfaceField> copiedField_;
  bool editable_ = true;
  bool filling_ = false;

  TImageList* images_;  // ImageList1: new, delete, copy, paste
  QTreeWidget* sections_;
  QTreeWidget* fields_;
  rFeatureCombobox* frameBox_;
  rFieldAttributePanels* attributes_;
  QPushButton* sectionUp_;
  QPushButton* sectionDown_;
  QPushButton* fieldUp_;
  QPushButton* fieldDown_;
  QToolButton* newSectionButton_;
  QToolButton* deleteSectionButton_;
  QToolButton* newFieldButton_;
  QAction* newSectionSlot_;
  QAction* deleteSectionSlot_;
  QPushButton* closeButton_;
  QMenu* sectionMenu_;
  QMenu* newFieldMenu_;
  QMenu* fieldMenu_;
  QMenu* fieldMenuNew_;
  // The entries hidden for a dynamic interface, in both new-field menus.
  std::vector<QAction*> staticKinds_;
};

// Shows the section editor modally for iface; false (nothing shown) for a
// null interface.
bool EditInterfaceSections(QWidget* parent, rSimInterface* iface);
