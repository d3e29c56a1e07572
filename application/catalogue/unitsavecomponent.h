#pragma once
// The save component window ("FormSaveComponent", caption "Save Component"):
// the modal dialog through which one component of the layout is stored as a
// component file, under a file name, a display name and a description, and
// optionally with a new component identifier.
//
// It owns the commands "frmShowSaveComponent" and "frmShowSaveComponentAs"
// (the File menu's "Save Component" and "Save Component As"), enabled while
// a component is selected. Each picks the component (the layout's only one,
// else the one selected; otherwise "Cannot save. Select a component.") and
// opens the dialog on it; Save As asks for the file first. The dialog writes
// nothing itself: OK fires "simSaveUnregisteredComponent" with the file, the
// name, the description and the new-identifier flag.
//
// The file offered: the file the component's identifier or its class's
// source names when that is local; otherwise "Moxel.MyComponents" (or
// "Moxel.MyDocuments") with the file name of that location, or
// "component.nwm". Save As opens its file dialog in that folder.
// OK asks first when a component read from a file is saved to another file
// without a new identifier, or to the same file with one; a file that is the
// open layout's is refused ("simSaveComponent" refuses it as well).
//
// Message boxes go through the dialog service; the modal run through
// RunModal, which tests replace. GUI thread only.
#include <QDialog>
#include <functional>
#include <memory>

#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "scene/rcmdevent.h"
#include "service/rcommand.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TFormMain;
class rMenuContext;
class rSelection;
class rSimNode;
class rSimResourceSelection;

class TFormSaveComponent : public QDialog {
  Q_OBJECT
public:
  static constexpr int DesignedWidth = 431;
  static constexpr int DesignedHeight = 179;

  class rShowSaveComponentCommand : public rCommand {
  public:
    rShowSaveComponentCommand(TFormSaveComponent* form, bool saveAs);
    void StartState();

  private:
    TFormSaveComponent* form_;
    bool saveAs_;
  };

  explicit TFormSaveComponent(QWidget* owner = nullptr);
  ~TFormSaveComponent() override;

  // The text of the file offered for component (see above).
  static rString OfferedFile(rSimNode* component);
  // "nwid:<id>" of the component's record as a file location, or empty.
  static rUri IdentifierLocation(rSimNode* component);

  void SelectionChanged(rSelection* selection);
  // Fills the fields from the selected component; false when the dialog
  // is not to be shown (nothing selected, Save As cancelled).
  bool PrepareDialog();
  void FitFileNameWidth();
  // The file chooser; true when a file was chosen (then in EditFileName).
  bool ChooseFileName();
  void ButtonOkClick();
  void ButtonCancelClick();

  void SetPreviousLocation(const rUri& uri) { previous_ = uri; }
  const rUri& GetPreviousLocation() const { return previous_; }
  void SetNewIdentifier(bool on) { newId_ = on; }
  bool GetNewIdentifier() const { return newId_; }
  rCommand* GetShowCommand(bool saveAs) const { return saveAs ? showAs_.get() : show_.get(); }
  rSimResourceSelection* GetComponentSelection() const { return selection_; }
  QLineEdit* GetFileNameEdit() const { return editFileName_; }
  QLineEdit* GetNameEdit() const { return editName_; }
  QLineEdit* GetDescriptionEdit() const { return editDescription_; }
  QCheckBox* GetNewIdCheck() const { return checkBox1_; }
  int GetDesignedFileNameWidth() const { return designedFileNameWidth_; }

  // The modal run (tests replace it); answers the dialog's result.
  std::function<int(TFormSaveComponent&)> RunModal;

protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

private:
  void FormClose();
  rCommandManager* Manager() const;

  TFormMain* main_ = nullptr;
  rEventClient links_;
  std::unique_ptr<rShowSaveComponentCommand> show_;
  std::unique_ptr<rShowSaveComponentCommand> showAs_;
  rSimResourceSelection* selection_ = nullptr;
  rUri previous_;
  bool newId_ = false;
  int designedFileNameWidth_ = 0;
  bool registered_ = false;

  QLineEdit* editFileName_ = nullptr;
  QPushButton* button1_ = nullptr;
  QLineEdit* editName_ = nullptr;
  QLineEdit* editDescription_ = nullptr;
  QCheckBox* checkBox1_ = nullptr;
  QPushButton* button2_ = nullptr;
  QPushButton* button3_ = nullptr;
  rMenuContext* menu_ = nullptr;
};
