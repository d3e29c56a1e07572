/*
 * Builds a modal text editor window with a menu bar, a plain-text area and a separate find dialog,
 * and moves a caller's list of lines into the text area and back. Showing the window loads the
 * list, saving copies the text over it, and closing decides which modal result the caller gets.
 * The list must be set before the window is shown and must outlive it, because only a pointer is
 * held. Loading, saving and closing are tied together by the document's modified mark and the
 * stored close result.
 */
#include "toolwindows/unitedit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "startup/unitsplash.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormEdit", TFormEdit)

namespace {

QString Te(const char* text) { return QString::fromUtf8(rxlt(text)); }

void Warn(const char* text) {
  dIzuzDialog::GetGlobal()->Message(rxlt(text), rxlt("Warning"), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
}

}  // namespace

TFormEdit::TFormEdit(QWidget* owner) : QDialog(owner) {
  setObjectName("FormEdit");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
  setSizeGripEnabled(true);
  resize(517, 510);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* menu = new QMenuBar(this);
  menu->setObjectName("MainMenu1");
  layout->setMenuBar(menu);
  richEdit1_ = new QPlainTextEdit(this);
  richEdit1_->setObjectName("RichEdit1");
  richEdit1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  richEdit1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  richEdit1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The selection stays visible while the find dialog has the focus.
  QPalette keep = richEdit1_->palette();
  keep.setColor(QPalette::Inactive, QPalette::Highlight, keep.color(QPalette::Active, QPalette::Highlight));
  keep.setColor(QPalette::Inactive, QPalette::HighlightedText,
                keep.color(QPalette::Active, QPalette::HighlightedText));
  richEdit1_->setPalette(keep);
  layout->addWidget(richEdit1_);

  // The object name does not pass through Te, so looking up an action by name does not depend on
  // the text shown.
  auto item = [](QMenu* m, const char* name, const char* text, const char* keys) {
    QAction* a = m->addAction(Te(text));
    a->setObjectName(name);
    a->setShortcut(QKeySequence(keys));
    a->setShortcutContext(Qt::WindowShortcut);
    return a;
  };
  QMenu* file = menu->addMenu(Te("File"));
  file->setObjectName("File1");
  connect(item(file, "Save1", "Save", "Ctrl+S"), &QAction::triggered, this, [this] { Save1Click(); });
  connect(item(file, "Close1", "C&lose", "Ctrl+F4"), &QAction::triggered, this, [this] { close(); });
  QMenu* edit = menu->addMenu(Te("Edit"));
  edit->setObjectName("Edit1");
  connect(item(edit, "Undo1", "&Undo", "Ctrl+Z"), &QAction::triggered, richEdit1_, &QPlainTextEdit::undo);
  connect(item(edit, "Cut1", "Cu&t", "Ctrl+X"), &QAction::triggered, richEdit1_, &QPlainTextEdit::cut);
  connect(item(edit, "Copy1", "&Copy", "Ctrl+C"), &QAction::triggered, richEdit1_, &QPlainTextEdit::copy);
  connect(item(edit, "Paste1", "&Paste", "Ctrl+V"), &QAction::triggered, richEdit1_, &QPlainTextEdit::paste);
  connect(item(edit, "SelectAll1", "Select &All", "Ctrl+A"), &QAction::triggered, richEdit1_,
          &QPlainTextEdit::selectAll);
  QMenu* search = menu->addMenu(Te("Search"));
  search->setObjectName("Search1");
  connect(item(search, "Find1", "Find...", "Ctrl+F"), &QAction::triggered, this, [this] { Find1Click(); });
  QMenu* help = menu->addMenu(Te("Help"));
  help->setObjectName("Help1");
  // The Help menu has no entries, so its title is kept out of the bar; it can still be found by
  // name.
  help->menuAction()->setVisible(false);

  // The find dialog: downwards only; case, direction and whole words are
  // not choices here.
  findDialog1_ = new QDialog(this);
  findDialog1_->setObjectName("FindDialog1");
  findDialog1_->setWindowTitle(Te("Find"));
  // Not modal, so the text can be edited between two searches.
  findDialog1_->setModal(false);
  auto* fl = new QVBoxLayout(findDialog1_);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(Te("Find what:"), findDialog1_));
  findText_ = new QLineEdit(findDialog1_);
  findText_->setObjectName("FindText");
  row->addWidget(findText_, 1);
  auto* next = new QPushButton(Te("Find Next"), findDialog1_);
  next->setObjectName("FindNext");
  // As the default button it also answers Enter in the text field.
  next->setDefault(true);
  row->addWidget(next);
  fl->addLayout(row);
  auto* options = new QHBoxLayout;
  for (const char* text : {"Match whole word only", "Match case", "Up"}) {
    auto* c = new QCheckBox(Te(text), findDialog1_);
    c->setEnabled(false);
    options->addWidget(c);
  }
  fl->addLayout(options);
  connect(next, &QPushButton::clicked, this, [this] { FindDialog1Find(findText_->text()); });
}

TFormEdit::~TFormEdit() = default;

void TFormEdit::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window system also sends show events, for instance when a minimised window is restored.
  // Loading the list again then would throw away what the user typed.
  if (event->spontaneous()) return;
  if (TFormMain* main = FindMainForm(parentWidget())) {
    QRect r = rect();
    // With the main window's centre at (500, 400), a 517 by 510 editor gets its top left corner at
    // (242, 146).
    r.moveCenter(main->geometry().center());
    move(r.topLeft());
  }
  FormShow();
}

void TFormEdit::FormShow() {
  try {
    // A missing list takes the same path as any other failure: a warning, with no exception
    // leaving the event handler.
    if (!contents_) throw std::runtime_error("no contents");
    richEdit1_->setPlainText(contents_->join('\n'));
    closeResult_ = mrNo;
    richEdit1_->document()->setModified(false);
    richEdit1_->setTextCursor(QTextCursor(richEdit1_->document()));
  } catch (const std::exception&) {
    Warn("Error loading contents");
  }
}

void TFormEdit::Save1Click() {
  try {
    if (!contents_) throw std::runtime_error("no contents");
    QStringList lines;
    // Each text block is one line. A document has at least one block, so saving an empty text
    // gives a list with one empty line. The lines are gathered apart and assigned at the end, so a
    // failure on the way leaves the caller's list as it was.
    for (QTextBlock b = richEdit1_->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    *contents_ = lines;
    closeResult_ = mrYes;
  } catch (const std::exception&) {
    Warn("Error saving contents");
  }
}

void TFormEdit::Find1Click() {
  findDialog1_->show();
  findDialog1_->raise();
  findText_->setFocus();
}

// Returns false and leaves the selection alone when the text is empty or not found. In "abcabc",
// searching "bc" selects 1 to 3, then starts at 3 and selects 4 to 6; a third search starts at 6
// and finds nothing.
bool TFormEdit::FindDialog1Find(const QString& text) {
  if (text.isEmpty()) return false;
  QTextCursor cursor = richEdit1_->textCursor();
  const int start = cursor.hasSelection() ? cursor.selectionEnd() : 0;
  // The plain text has one character for each line break, as the document has, so an index in it
  // serves as a cursor position.
  const QString all = richEdit1_->document()->toPlainText();
  const int found = all.indexOf(text, start, Qt::CaseInsensitive);
  if (found < 0) return false;
  // The first call drops the old selection by moving the anchor too; the second moves only the
  // caret, which spans the match.
  cursor.setPosition(found);
  cursor.setPosition(found + int(text.size()), QTextCursor::KeepAnchor);
  richEdit1_->setTextCursor(cursor);
  return true;
}

bool TFormEdit::FormClose(int& result) {
  result = mrCancel;
  if (!richEdit1_->document()->isModified()) return true;
  const int answer = dIzuzDialog::GetGlobal()->Message(
      rxlt("The contents has changed.\nDo you want to save the changes?"), rxlt("Confirm"),
      dIzuzDialog::Confirmation, dIzuzDialog::ButtonsYesNoCancel);
  // Any answer but Yes or No, such as a dismissed box, counts as Cancel.
  if (answer != dIzuzDialog::AnswerYes && answer != dIzuzDialog::AnswerNo) return false;
  if (answer == dIzuzDialog::AnswerYes) Save1Click();
  // Read after the save above, which may just have changed it.
  result = closeResult_;
  return true;
}

// The base class handler is not called: it closes through reject(), which does nothing here, so
// the window would stay open.
void TFormEdit::closeEvent(QCloseEvent* event) {
  // A window already hidden has been dealt with, so the user is not asked again.
  if (!isVisible()) {
    event->accept();
    return;
  }
  int result = mrCancel;
  if (!FormClose(result)) {
    event->ignore();
    return;
  }
  findDialog1_->hide();
  // Hides the editor and ends a modal run with the result the caller reads.
  done(result);
  event->accept();
}

void TFormEdit::reject() {
  // Escape is none of the editor's keys: the window closes by its close
  // action or its title bar only.
}
