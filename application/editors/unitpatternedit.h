#pragma once
// The pattern editor: a small modal window "Pattern Editor" in which a
// pattern container is given a location pattern or has it taken away. The
// pattern's own parameters are not edited here: an attached generic pattern
// adds its variables ("Offset", "Centering", "StepSize", "XSteps", "YSteps",
// "ZSteps") to the container's parameters, where the property panel shows
// them, and taking it away removes them again.
//
// Entry point for the pattern parameter's "..." button:
//
//   EditPattern(parent, container)  shows the window modally, centred on the
//                                   screen, and answers true; answers false
//                                   and shows nothing for a null container.
//
// The modality runs through TFormPatternEdit::Exec, which tests replace to
// drive the open window and close it.
//
// GUI thread only.
#include <QDialog>
#include <functional>

class QComboBox;
class QGroupBox;
class QPushButton;
class rLocationPattern;
class rSimPatternContainer;

class TFormPatternEdit : public QDialog {
public:
  explicit TFormPatternEdit(QWidget* parent = nullptr);

  // Keeps the container, offers the pattern kinds (the first chosen) and
  // sets the controls for whether it has a pattern.
  void SetPatternContainer(rSimPatternContainer* container);
  rSimPatternContainer* GetPatternContainer() const { return container_; }

  // A new pattern of the kind at index of the list (0 "Generic Pattern");
  // null for another index.
  static rLocationPattern* MakePattern(int index);

  // "Add": a pattern of the chosen kind for a container without one.
  void AddClicked();
  // "Remove": the container's pattern taken away.
  void RemoveClicked();

  QComboBox* GetKindBox() const { return kinds_; }
  QPushButton* GetAddButton() const { return addButton_; }
  QPushButton* GetRemoveButton() const { return removeButton_; }
  QPushButton* GetCloseButton() const { return closeButton_; }

  // Runs the window modally; by default QDialog::exec. Tests replace it.
  static std::function<int(QDialog*)> Exec;

private:
  void UpdateControls();

  rSimPatternContainer* container_ = nullptr;
  QGroupBox* group_;
  QComboBox* kinds_;
  QPushButton* addButton_;
  QPushButton* removeButton_;
  QPushButton* closeButton_;
};

// Shows the pattern editor modally for container; false (nothing shown) for
// a null container.
bool EditPattern(QWidget* parent, rSimPatternContainer* container);
