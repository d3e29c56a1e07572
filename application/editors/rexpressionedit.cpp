/*
 * Lets a formula be typed as plain text and judges it when it is committed. Edits reach
 * keyPressEvent or HChange, which strip the colours and set modified_; Enter or loss of focus then
 * calls DoChange, which runs Validate and raises the event for the outcome. Validate gets a
 * variable space, paints the tokens and builds an expression tree just to see whether that throws.
 * Painting raises textChanged just as typing does, so formatting_ must be set around each change
 * the code makes itself, or HChange would take it for the user's. Offsets from the scene library
 * count code points and pass through ExprPosition before they reach a text cursor.
 */
#include "editors/rexpressionedit.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <memory>
#include <vector>

#include "foundation/rtexthook.h"
#include "rt/rtqtable.h"
#include "scene/rfuncregistry.h"
#include "scene/rfuncutil.h"
#include "scene/rmathnode.h"
#include "scene/rmathtokenizer.h"
#include "scene/rvariablespace.h"

namespace {

const char* const kExprFont = "Courier New";

// The blanks of the expression language.
bool ExprBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Strips just the four blanks of ExprBlank, so a no-break space stays in the text, which
// QString::trimmed would remove. In a text of blanks b runs up to e and the result is empty.
QString ExprTrimmed(const QString& text) {
  int b = 0, e = int(text.size());
  while (b < e && ExprBlank(text[b])) ++b;
  while (e > b && ExprBlank(text[e - 1])) --e;
  return text.mid(b, e - b);
}

// setCharFormat replaces the whole character format, so each format has to name the font and every
// style again, not just the colour.
QTextCharFormat PlainFormat(const QColor& colour) {
  QTextCharFormat f;
  f.setForeground(colour);
  f.setFontFamilies(QStringList{QString::fromLatin1(kExprFont)});
  f.setFontWeight(QFont::Normal);
  f.setFontItalic(false);
  f.setFontUnderline(false);
  f.setFontStrikeOut(false);
  return f;
}

// The position in the field (UTF-16 units) of each character offset the
// scene library counts (code points), one entry per character plus the end.
std::vector<int> ExprCharPositions(const QString& text) {
  // A character outside the basic plane takes two units: "a", an emoji and "b" give 0, 1, 3, 4,
  // the last being the end. A lone surrogate counts as one character.
  std::vector<int> at;
  at.reserve(std::size_t(text.size()) + 1);
  for (int i = 0; i < text.size(); ++i) {
    at.push_back(i);
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
  }
  at.push_back(int(text.size()));
  return at;
}

// Offsets outside the text are held to its ends: with the table 0, 1, 3, 4, offset 2 gives 3 and
// offset 9 gives 4. The end entry keeps the table from being empty, so back() is valid.
int ExprPosition(const std::vector<int>& at, int offset) {
  if (offset <= 0) return 0;
  if (std::size_t(offset) >= at.size()) return at.back();
  return at[std::size_t(offset)];
}

}  // namespace

rExpressionEdit::rExpressionEdit(QWidget* owner) : QTextEdit(owner) {
  setLineWrapMode(QTextEdit::NoWrap);
  setReadOnly(false);
  setAcceptRichText(false);
  // Tab moves the focus instead of inserting a tab, and so commits through focusOutEvent.
  setTabChangesFocus(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont font(QString::fromLatin1(kExprFont));
  font.setStyleHint(QFont::Monospace);
  setFont(font);
  setCurrentCharFormat(PlainFormat(SymbolColor()));
  // One line high.
  const int frame = 2 * frameWidth() + int(2 * document()->documentMargin());
  // The frame and the document margin count twice, above and below the line. With a font 16 pixels
  // high, a frame of 1 and a margin of 4 this is 16 + 2 + 8 = 26.
  setFixedHeight(QFontMetrics(font).height() + frame);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QTextEdit::textChanged, this, &rExpressionEdit::HChange);
}

rExpressionEdit::~rExpressionEdit() = default;

QColor rExpressionEdit::SymbolColor() { return QColor(0, 0, 0); }
QColor rExpressionEdit::OperatorColor() { return QColor(0, 0, 255); }
QColor rExpressionEdit::NumberColor() { return QColor(0, 0, 128); }
QColor rExpressionEdit::ErrorColor() { return QColor(255, 0, 0); }

void rExpressionEdit::SetVarSpace(rVariableSpace* space) {
  if (space == space_) return;
  space_ = space;
  // During a request Validate is still running and reads space_ again when the handler returns;
  // validating here would nest a second run inside it.
  if (!requesting_) Validate();
}

void rExpressionEdit::SetExpression(const QString& text) {
  // setPlainText raises textChanged; the flag keeps HChange from marking a text set by code as
  // modified.
  formatting_ = true;
  setPlainText(ExprTrimmed(text));
  formatting_ = false;
  Validate();
}

QString rExpressionEdit::GetExpression() const { return toPlainText(); }

void rExpressionEdit::ClearFormatting() {
  // The old value is put back rather than false, so that a caller which is itself formatting keeps
  // its protection.
  const bool was = formatting_;
  formatting_ = true;
  QTextCursor saved = textCursor();
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  all.setCharFormat(PlainFormat(SymbolColor()));
  setTextCursor(saved);
  // The next typed character takes the current format; without this it could pick up the blue or
  // red of the text beside the caret.
  setCurrentCharFormat(PlainFormat(SymbolColor()));
  formatting_ = was;
}

// Expects field positions, already converted by ExprPosition, and formatting_ set by the caller.
// It works on a cursor of its own, so the visible caret and selection stay where they are.
void rExpressionEdit::Paint(int start, int end, const QColor& colour) {
  QTextCursor c(document());
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  c.setCharFormat(PlainFormat(colour));
}

void rExpressionEdit::MarkRange(int start, int end, const QColor& colour) {
  const bool was = formatting_;
  formatting_ = true;
  const std::vector<int> at = ExprCharPositions(toPlainText());
  const int from = ExprPosition(at, start);
  // A reversed range shrinks to an empty one at from: nothing is painted and the caret just moves
  // there.
  const int to = std::max(from, ExprPosition(at, end));
  if (to > from) Paint(from, to, colour);
  QTextCursor c(document());
  c.setPosition(from);
  c.setPosition(to, QTextCursor::KeepAnchor);
  setTextCursor(c);
  formatting_ = was;
}

void rExpressionEdit::Validate() {
  const QString text = toPlainText();
  // A blank text needs no variable space, so it is settled before one is asked for.
  if (ExprTrimmed(text).isEmpty()) {
    Valid = true;
    ErrorMessage = rString();
    Raise(OnValidate);
    return;
  }
  ClearFormatting();
  if (!space_) {
    requesting_ = true;
    // Clears the flag when the block is left, also when the handler throws; otherwise later calls
    // of SetVarSpace would no longer validate.
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clearRequest{requesting_};
    Raise(OnVarSpaceNeeded);
  }
  // Tested again because the handler may have set the space. Without one no name can be judged, so
  // the text counts as valid and stays plain.
  if (!space_) {
    Valid = true;
    ErrorMessage = rString();
    Raise(OnValidate);
    return;
  }

  const int caret = textCursor().position();
  formatting_ = true;
  // The caret goes back and the formatting flag clears also when the parser
  // throws something other than an expression error.
  struct Restore {
    rExpressionEdit* edit;
    int caret;
    bool done = false;
    ~Restore() { Run(); }
    void Run() {
      if (done) return;
      done = true;
      // setPosition moves the anchor too, so a selection made before the validation is gone
      // afterwards.
      QTextCursor c = edit->textCursor();
      c.setPosition(std::min(caret, int(edit->toPlainText().size())));
      edit->setTextCursor(c);
      edit->setCurrentCharFormat(PlainFormat(SymbolColor()));
      edit->formatting_ = false;
    }
  } restore{this, caret};

  // The tokenizer reads UTF-8 bytes but reports offsets in characters; this table turns them into
  // field positions.
  const std::vector<int> at = ExprCharPositions(text);
  const QByteArray utf8 = text.toUtf8();
  std::vector<std::unique_ptr<rMathTokenizer::Token>> tokens;
  rMathTokenizer tokenizer;
  tokenizer.SetText(utf8.constData(), utf8.constData() + utf8.size());
  while (tokenizer.Next()) {
    const rMathTokenizer::Token* t = tokenizer.TokenPtr();
    tokens.emplace_back(t->Copy());
    // Tokens that are neither operators nor numbers keep the symbol colour.
    QColor colour = SymbolColor();
    if (dynamic_cast<const rMathTokenizer::Operator*>(t))
      colour = OperatorColor();
    else if (dynamic_cast<const rMathTokenizer::Int*>(t) || dynamic_cast<const rMathTokenizer::Float*>(t))
      colour = NumberColor();
    Paint(ExprPosition(at, t->GetStart()), ExprPosition(at, t->GetStart() + t->GetLength()), colour);
  }

  Valid = true;
  ErrorMessage = rString();
  UnknownName = false;
  try {
    rTQTable<const rFuncRegistry*> registries;
    registries.Add(rFuncRegistry::GetGlobal());
    // The tree is only the test: it is dropped at once.
    const std::unique_ptr<rMathNode> tree(rMathNode::MakeNode(utf8.constData(), space_, registries));
    // A text of another type that its owner cannot convert is refused as
    // its owner would refuse it when it is evaluated.
    const rFuncUtil* type = tree ? tree->GetType() : nullptr;
    // Thrown inside the try, so a wrong type is reported like a parse error. The table has one
    // entry more than the text has characters, so size - 1 is its end and the whole text turns
    // red.
    if (ValueType && type != ValueType && !rCastNode::CanCast(type, ValueType))
      throw rTypeMismatchException(rLocalText("Expression is of type %1; must be of type %2",
                                              type ? type->GetName() : "", ValueType->GetName()),
                                   0, int(at.size()) - 1);
  } catch (const rMathException& e) {
    ErrorMessage = e.GetTitle() + ": " + e.GetMessage();
    Valid = false;
    // The kind of error is told by its title alone, so this key must match the one the exception's
    // title is made from.
    UnknownName = e.GetTitle() == rLocalText("Unknown Name");
    int start = ExprPosition(at, e.GetStart());
    int end = ExprPosition(at, e.GetEnd());
    // Painted after the token colours, which it covers. An empty range leaves just the message.
    if (end > start) Paint(start, end, ErrorColor());
  }
  // Token copies go, the last first.
  while (!tokens.empty()) tokens.pop_back();
  // Done before OnValidate and not left to the destructor: a handler must find formatting_ clear
  // and the caret in place. The destructor then does nothing, because done is set.
  restore.Run();
  Raise(OnValidate);
}

void rExpressionEdit::DoChange() {
  if (!modified_) return;
  // Cleared before any event is raised, so a handler that takes the focus away, for example with a
  // message box, re-enters here and finds nothing to commit.
  modified_ = false;
  Validate();
  Raise(Valid ? OnChanged : OnCommitInvalid);
}

int rExpressionEdit::GetExpressionWidth() const {
  QWidget* form = parentWidget();
  while (form && !form->isWindow()) form = form->parentWidget();
  if (!form) return 8;
  // Measured in the plain font whatever colours the text has: a text 70 pixels wide gives 78, an
  // empty one 8.
  QFont plain(QString::fromLatin1(kExprFont));
  plain.setPointSizeF(font().pointSizeF());
  plain.setWeight(QFont::Normal);
  plain.setItalic(false);
  const int width = QFontMetrics(plain).horizontalAdvance(toPlainText()) + 8;
  return std::max(width, 8);
}

void rExpressionEdit::HChange() {
  // Changes that bypass keyPressEvent, such as a paste or an undo, are caught here.
  if (formatting_) return;
  ClearFormatting();
  modified_ = true;
}

void rExpressionEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  // Enter commits in MultiLine mode too and inserts no line break.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    e->accept();
    DoChange();
    return;
  }
  if (!MultiLine) {
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      e->accept();
      return;
    }
    // In a text of blanks Right sends the caret to 0, and at the end of any other text it stays
    // there. With Shift the key goes on to QTextEdit.
    if (key == Qt::Key_Right && !(e->modifiers() & Qt::ShiftModifier)) {
      const int length = int(toPlainText().size());
      QTextCursor c = textCursor();
      if (ExprTrimmed(toPlainText()).isEmpty()) {
        e->accept();
        c.setPosition(0);
        setTextCursor(c);
        return;
      }
      if (c.position() >= length) {
        e->accept();
        c.setPosition(std::min(c.position(), length));
        setTextCursor(c);
        return;
      }
    }
  }
  const QString typed = e->text();
  // Ctrl combinations do not count as edits here; if one changes the text, as Ctrl+V does, HChange
  // notices it. Clearing before the key is handled lets the new character go into plain text.
  const bool edits = key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                     (!typed.isEmpty() && typed[0].isPrint() && !(e->modifiers() & Qt::ControlModifier));
  if (edits && !isReadOnly()) {
    ClearFormatting();
    modified_ = true;
  }
  QTextEdit::keyPressEvent(e);
}

void rExpressionEdit::CollapseToSelectionStart() {
  QTextCursor c = textCursor();
  const int length = int(toPlainText().size());
  int start = c.selectionStart();
  if (start < 0) start = 0;
  if (start > length) start = length;
  c.setPosition(start);
  setTextCursor(c);
}

void rExpressionEdit::focusInEvent(QFocusEvent* e) {
  // The base class goes first, so that the collapse works on the caret and selection it leaves.
  QTextEdit::focusInEvent(e);
  CollapseToSelectionStart();
}

void rExpressionEdit::focusOutEvent(QFocusEvent* e) {
  QTextEdit::focusOutEvent(e);
  // Does nothing when Enter has already committed the text.
  DoChange();
}

void rExpressionEdit::mousePressEvent(QMouseEvent* e) {
  QTextEdit::mousePressEvent(e);
  CollapseToSelectionStart();
}

void rExpressionEdit::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  QString text = source->text();
  // A pasted text stays on the one line.
  if (!MultiLine) {
    // The pair goes first, so that a Windows line break becomes one blank and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    text.replace(QChar::ParagraphSeparator, u' ');
    text.replace(QChar::LineSeparator, u' ');
  }
  // Replaces the selection, if there is one, and raises textChanged, through which HChange marks
  // the text modified.
  textCursor().insertText(text);
}
