#pragma once
// The one-line expression field: the user types a formula of the scene
// library's expression language (a joint's limits, a frame's position, an
// expression variable) and commits it with Enter or by leaving the field.
// While the user types, the text is plain; a commit checks it against a
// variable space (and against the type the owner's variable yields, where
// the owner names one), colours its tokens by kind (names black, operators blue,
// numbers navy, all in "Courier New") and marks the range of the first
// error red. The field changes no variable itself: its owner reads Valid,
// ErrorMessage ("title: message") and GetExpression in OnValidate and
// OnChanged and writes back. An owner that keeps a text that does not
// compile yet (it names a variable still to come) takes it in
// OnCommitInvalid.
//
// Validation runs on SetExpression, on a change of variable space and on a
// commit of a modified text; committing an unmodified text does nothing. A
// validation that finds no space asks for one through OnVarSpaceNeeded; a
// SetVarSpace from that handler does not validate again. The caret goes back
// where it was after every validation.
//
// Offsets of tokens and errors count characters of the field's own text, so
// leading blanks typed by the user keep the ranges in place.
//
// Notify events are plain std::function members called with the field as
// sender, as the variable editors' are; an unassigned one is skipped.
//
// GUI thread only.
#include <QTextEdit>
#include <functional>

#include "foundation/rstring.h"

class QMimeData;
class QColor;
class rFuncUtil;
class rVariableSpace;

class rExpressionEdit : public QTextEdit {
  Q_OBJECT
public:
  using NotifyEvent = std::function<void(QObject* sender)>;

  explicit rExpressionEdit(QWidget* owner = nullptr);
  ~rExpressionEdit() override;

  // The space whose variables the expression may name; not owned, it must
  // outlive the field or be replaced first. A new space validates the text
  // (unless it comes from OnVarSpaceNeeded).
  void SetVarSpace(rVariableSpace* space);
  rVariableSpace* GetVarSpace() const { return space_; }

  // Shows text without its leading and trailing blanks, then validates.
  void SetExpression(const QString& text);
  // The field's text as it stands, not trimmed.
  QString GetExpression() const;

  // Checks and colours the text; ends with OnValidate.
  void Validate();
  // Makes the whole text plain, keeping the caret and the selection.
  void ClearFormatting();
  // Selects the characters [start, end) of the text (offsets as the scene
  // library counts them, held within the text) and gives them colour.
  void MarkRange(int start, int end, const QColor& colour);
  // The commit: when the text was modified since the last commit, validates
  // it and, when it is valid, raises OnChanged.
  void DoChange();
  // The pixel width the text needs in the plain font, + 8; 8 for a field
  // that is on no form.
  int GetExpressionWidth() const;
  bool IsModified() const { return modified_; }

  // The result of the last validation: true for an empty text, without a
  // variable space, or when the text compiled.
  bool Valid = false;
  // "title: message" of the last failed validation; empty otherwise.
  rString ErrorMessage;
  // The last validation failed on a name its variable space lacks (a text
  // that may compile once the variable is made).
  bool UnknownName = false;
  // When true, Up, Down and Right act as in any text field and pasted line
  // breaks stay.
  bool MultiLine = false;
  // The type the owner's variable yields, or null for any: a text of
  // another type that does not convert to it is invalid ("Type mismatch").
  const rFuncUtil* ValueType = nullptr;

  NotifyEvent OnValidate;        // the end of every validation
  NotifyEvent OnVarSpaceNeeded;  // a validation found no variable space
  NotifyEvent OnChanged;         // a modified text was committed and is valid
  NotifyEvent OnCommitInvalid;   // a modified text was committed and is not valid

  // The colours of the token kinds and of an error.
  static QColor SymbolColor();
  static QColor OperatorColor();
  static QColor NumberColor();
  static QColor ErrorColor();

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

public:
  // Pastes and drops: line breaks become blanks unless MultiLine.
  void insertFromMimeData(const QMimeData* source) override;

private:
  void HChange();
  // Selects [start, end) (characters of the text) and gives it colour.
  void Paint(int start, int end, const QColor& colour);
  // Caret at the selection start, held within the text; no selection.
  void CollapseToSelectionStart();
  void Raise(const NotifyEvent& event) {
    if (event) event(this);
  }

  rVariableSpace* space_ = nullptr;
  bool requesting_ = false;
  bool modified_ = false;
  bool formatting_ = false;
};
