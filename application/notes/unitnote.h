#pragma once
// The note editor ("FormNote"): a small window, on top of the others, in
// which the text of one note is edited. Addresses in the text (web, mail,
// file, ftp, telnet and news addresses) are shown in blue; the pointer is a
// hand over them and a click opens the address through the main window's
// document opener, which asks first and opens only local documents and
// web or mail addresses. The addresses are looked for again 100 ms after a
// key is released ("LinkEvalTimer"; more keys meanwhile do not put that
// off). The window grows and shrinks with its text.
//
// Showing the window reads the note's text; each edit stores the text in the
// note at once and marks the layout modified when the text changed. An
// emptied editor leaves the note's text as it was when the window showed it.
#include <QString>
#include <QWidget>
#include <vector>

class QTextEdit;
class QTimer;
class rNote;
class TFormMain;

class TFormNote : public QWidget {
  Q_OBJECT
public:
  explicit TFormNote(QWidget* owner = nullptr);
  ~TFormNote() override;

  // The note being edited (not owned); whoever destroys it hides the
  // window first.
  rNote* GetCurrentNote() const { return note_; }
  void SetCurrentNote(rNote* note) { note_ = note; }
  QTextEdit* GetEditor() const { return edit_; }
  QTimer* GetLinkEvalTimer() const { return timer_; }

  // One piece of a text: [start, end) and whether it is an address. An
  // address starts at one of the prefixes (any case) and runs to the next
  // white space.
  struct Segment {
    int start;
    int end;
    bool address;
  };
  static std::vector<Segment> FindSegments(const QString& text);

  // Colours the addresses of the editor's text and fits the window.
  void EvaluateLinks();
  // The address (as typed) at a character position of the editor's text,
  // empty when the position is outside every address of the last
  // evaluation.
  QString AddressAt(int position) const;
  // The same for a point of the editor's viewport.
  QString AddressAtPoint(const QPoint& point) const;
  // The one "L"/"_" mark per character of the last evaluation.
  const QString& GetMarkText() const { return marks_; }

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FitWindow();
  // Puts the editor's text into the shown note (not an empty one).
  void StoreText();

  TFormMain* main_ = nullptr;
  QTextEdit* edit_ = nullptr;
  QTimer* timer_ = nullptr;
  QString marks_;
  rNote* note_ = nullptr;
  bool loading_ = false;
  // The note's text when the window showed it.
  QByteArray shownText_;
};
