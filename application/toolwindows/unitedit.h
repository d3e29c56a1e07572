#pragma once
// The text editor ("FormEdit"): a small plain-text editor that other parts
// of the program use as a service. A caller sets the list of lines it wants
// edited (SetContents; the list stays the caller's), shows the window
// modally and reads the modal result: mrYes means the list now holds the
// edited lines, mrNo that nothing was saved.
//
// Each showing copies the list into the text area, clears the modified mark
// and sets the result to give back to mrNo. "Save" copies the lines back and
// makes that result mrYes; it leaves the modified mark, so closing after a
// save still asks, and "No" then answers mrYes, since a save happened.
// Closing a changed text asks Yes / No / Cancel; Cancel keeps the window
// open. Closing an unchanged text asks nothing and gives mrCancel.
//
// "Find..." opens a find dialog beside the editor that searches downwards,
// ignoring case, from the end of the selection (from the start of the text
// when nothing is selected, wherever the caret is); it selects the match and
// never wraps. GUI thread only.
#include <QDialog>
#include <QStringList>

class QLineEdit;
class QPlainTextEdit;

class TFormEdit : public QDialog {
  Q_OBJECT
public:
  // The modal results a caller reads.
  enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

  explicit TFormEdit(QWidget* owner = nullptr);
  ~TFormEdit() override;

  // The caller's lines (not owned); null until a caller sets them.
  void SetContents(QStringList* contents) { contents_ = contents; }
  QStringList* GetContents() const { return contents_; }
  int GetCloseResult() const { return closeResult_; }
  QPlainTextEdit* GetTextArea() const { return richEdit1_; }
  QDialog* GetFindDialog() const { return findDialog1_; }

  void Save1Click();
  void Find1Click();
  // Finds text as the find dialog's "Find Next" does; true when a match was
  // selected.
  bool FindDialog1Find(const QString& text);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  void FormShow();
  // The close rules: false when the window is to stay open; otherwise the
  // result the window closes with.
  bool FormClose(int& result);

  QStringList* contents_ = nullptr;
  int closeResult_ = mrNo;
  QPlainTextEdit* richEdit1_ = nullptr;
  QDialog* findDialog1_ = nullptr;
  QLineEdit* findText_ = nullptr;
};
