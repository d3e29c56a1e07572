#pragma once
// The window "Document Links Editor": the document links of a component,
// one row per link with its description and its file address. Every change
// goes straight into the links behaviour; closing the window confirms
// nothing and undoes nothing.
//
// - New (tool button or menu) appends a link described "description" with
//   the address "file", and selects it.
// - Delete removes the selected link.
// - Selecting a row shows its description and address in the two fields;
//   Enter in a field stores its text into the selected link. Leaving a field
//   or selecting another row stores nothing.
// - "..." beside the address picks a file, starting in the folder of
//   "Moxel.MyDocuments"; the link's address becomes "file:///" and the
//   chosen path. A path that no address gives back exactly is refused.
//
// Without a links object every command does nothing. The window holds the
// links as a raw pointer: it lives only while it is shown modally.
//
// GUI thread only.
#include <QDialog>
#include <functional>

class QFileDialog;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class rDocumentLinks;

class TFormDocumentLinksEdit : public QDialog {
  Q_OBJECT
public:
  explicit TFormDocumentLinksEdit(QWidget* parent = nullptr);

  // Shows the links of the object (null: an empty list).
  void SetDocumentLinks(rDocumentLinks* links);
  rDocumentLinks* GetDocumentLinks() const { return links_; }

  // --- controls, for the tests ---
  QTreeWidget* ListViewLinks() const { return list_; }
  QLineEdit* NameEdit() const { return nameEdit_; }
  QLineEdit* FileEdit() const { return fileEdit_; }
  QToolButton* NewButton() const { return newButton_; }
  QToolButton* DeleteButton() const { return deleteButton_; }
  QPushButton* BrowseButton() const { return browseButton_; }
  QMenu* PopupMenuLinks() const { return popup_; }

  // --- handlers ---
  void miNewClick();
  void miDeleteClick();
  void NameEditKeyDown(int key);
  void FileEditKeyDown(int key);
  void ListViewLinksSelectItem();
  void Button1Click();

  // Shows the open dialog modally and hands back the chosen path; tests
  // replace it to answer without a dialog.
  std::function<bool(QFileDialog* dialog, QString& chosen)> RunFileDialog;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The index of the selected row, -1 when none is.
  int SelectedIndex() const;

  rDocumentLinks* links_ = nullptr;
  QTreeWidget* list_;
  QLineEdit* nameEdit_;
  QLineEdit* fileEdit_;
  QToolButton* newButton_;
  QToolButton* deleteButton_;
  QPushButton* browseButton_;
  QPushButton* closeButton_;
  QMenu* popup_;
};
