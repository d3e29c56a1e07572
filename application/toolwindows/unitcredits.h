#pragma once
// The credits of the current layout ("FormCredits", caption "Credits"): the
// project name, description, company, author, e-mail, date and icon of the
// layout's project information record, with the record's history.
//
// The dialog edits a working copy of the record and writes it back on OK or
// Apply; every store appends a history line ("date\tCreated\t\t" for the
// first, "date\tModified\t\t" after). It is shown modally from the File
// menu and through the command "credShowCredits", which the save commands
// fire before a save and which answers 1 (go on) or 2 (stop).
//
// Each showing binds the dialog anew to the layout's record and starts with
// the answer 2, so closing with the title bar answers 1 only when OK, Apply
// or Clear was pressed in this showing. Each showing also opens with OK, the
// default button, focused: the dialog is reused, and a button pressed in an
// earlier showing (Cancel) would otherwise keep the focus and take Enter.
// The working record's icon is held here, read from the "Icon" address; a
// new icon replaces the old one only once it was read. Showing goes through RunModal and the icon file is asked
// through AskIconFile; tests replace both. GUI thread only.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "foundation/rstring.h"
#include "rt/rtcommand.h"
#include "scene/rinfoobject.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TFormMain;
class rIcon;

class TFormCredits : public QDialog {
  Q_OBJECT
public:
  // "credShowCredits": shows the dialog and answers its result.
  class ShowCredsCommand : public rTCommand1<int&> {
  public:
    explicit ShowCredsCommand(TFormCredits* form);
    void Run();

  private:
    TFormCredits* form_;
  };

  enum { ResultOk = 1, ResultCancel = 2 };

  explicit TFormCredits(QWidget* owner = nullptr);
  ~TFormCredits() override;

  // Binds, fills and shows the dialog modally; answers 1 or 2.
  int exec() override;

  // The current date and time as history lines and "Date" write it.
  static rString CurrentDateText();

  // The layout's project information record; null when there is no world.
  rInfoObject* LayoutRecord() const;
  const rInfoObject& WorkingRecord() const { return working_; }
  // The working record's icon: its "Icon" field's object.
  const rIcon* GetIcon() const;
  int Result() const { return result_; }
  ShowCredsCommand* GetShowCommand() { return &show_; }

  void ButtonOkClick();
  void ButtonApplyClick();
  void ButtonCancelClick();
  void ButtonClearClick();
  void Change1Click();
  void NoIcon1Click();

  // Runs the filled dialog and answers its result (1 or 2); the default runs
  // it modally centred on the main window.
  std::function<int(TFormCredits&)> RunModal;
  // What RunModal of a new dialog is when set: test programs answer without
  // a modal loop that would wait for a user.
  static std::function<int(TFormCredits&)>& DefaultRunModal();
  // Asks for an icon file (filter "Name|*.ext|..."); file holds the current
  // one. False when cancelled.
  std::function<bool(const rString& filter, QString& file)> AskIconFile;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormShow();
  void LoadFields();
  void StoreFields();
  // The working record becomes the layout's; an edit marks the layout changed.
  void StoreIntoLayout();
  void AddHistoryRow(const rString& line);
  void DrawIcon();
  void DrawNoIcon();

  QPointer<TFormMain> main_;
  bool registered_ = false;
  rInfoObject* layout_ = nullptr;
  rInfoObject working_;
  int result_ = ResultCancel;
  ShowCredsCommand show_;

  QLineEdit* editProjectName_;
  QPlainTextEdit* memoDescription_;
  QLineEdit* editCompany_;
  QLineEdit* editAuthor_;
  QLineEdit* editEmail_;
  QLineEdit* editDate_;
  QLabel* imageIcon_;
  QTreeWidget* listViewHistory_;
  QPushButton* buttonOk_;
};
