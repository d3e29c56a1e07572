#include "notes/unitnote.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "commands/rcommander.h"
#include "startup/rdocuments.h"
#include "toolwindows/rformregistry.h"
#include "service/rcommandmanager.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "mainwindow/unitmain.h"

ZS_REGISTER_FORM("FormNote", TFormNote)

namespace {
const char* const kPrefixes[] = {"https://", "http://", "mailto:", "file://", "ftp://", "telnet://", "news://"};
constexpr int kMinEditorSize = 150;
}  // namespace

TFormNote::TFormNote(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("FormNote");
  setWindowTitle(tr("Note"));
  setMinimumSize(158, 177);
  main_ = FindMainWindow(owner);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  edit_ = new QTextEdit(this);
  edit_->setObjectName("RichEdit");
  edit_->setAcceptRichText(false);
  edit_->setLineWrapMode(QTextEdit::NoWrap);
  QPalette p = edit_->palette();
  p.setColor(QPalette::Base, QColor(255, 255, 225));  // the colour of tool tips
  edit_->setPalette(p);
  edit_->viewport()->setMouseTracking(true);
  edit_->viewport()->installEventFilter(this);
  edit_->installEventFilter(this);
  layout->addWidget(edit_);
  timer_ = new QTimer(this);
  timer_->setObjectName("LinkEvalTimer");
  timer_->setInterval(100);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &TFormNote::EvaluateLinks);
  // The text goes into the note as it is typed: a Save or File > Exit while
  // the window stands open writes, and asks about, the text the user sees.
  connect(edit_, &QTextEdit::textChanged, this, &TFormNote::StoreText);
}

TFormNote::~TFormNote() = default;

std::vector<TFormNote::Segment> TFormNote::FindSegments(const QString& text) {
  std::vector<Segment> segments;
  const QString lower = text.toLower();
  int p = 0;
  const int n = int(lower.size());
  while (p < n) {
    int next = n;
    for (const char* prefix : kPrefixes) {
      const int at = int(lower.indexOf(QLatin1String(prefix), p));
      if (at >= 0) next = std::min(next, at);
    }
    if (next == p) {
      int end = p;
      while (end < n && lower[end] != ' ' && lower[end] != '\t' && lower[end] != '\r' && lower[end] != '\n' &&
             lower[end] != QChar::ParagraphSeparator)
        ++end;
      segments.push_back({p, end, true});
      p = end;
    } else {
      segments.push_back({p, next, false});
      p = next;
    }
  }
  return segments;
}

void TFormNote::EvaluateLinks() {
  timer_->stop();
  const QString text = edit_->toPlainText();
  marks_ = QString(text.size(), QChar('_'));
  const bool blocked = edit_->blockSignals(true);
  QTextCursor all(edit_->document());
  all.select(QTextCursor::Document);
  QTextCharFormat plain;
  plain.setForeground(palette().color(QPalette::WindowText));
  all.mergeCharFormat(plain);
  QTextCharFormat link;
  link.setForeground(QColor(Qt::blue));
  for (const Segment& s : FindSegments(text)) {
    if (!s.address) continue;
    for (int i = s.start; i < s.end; ++i) marks_[i] = QChar('L');
    QTextCursor c(edit_->document());
    c.setPosition(s.start);
    c.setPosition(s.end, QTextCursor::KeepAnchor);
    c.mergeCharFormat(link);
  }
  edit_->blockSignals(blocked);
  FitWindow();
}

QString TFormNote::AddressAt(int position) const {
  if (position < 0 || position >= marks_.size() || marks_[position] != QChar('L')) return {};
  int first = position, last = position;
  while (first > 0 && marks_[first - 1] == QChar('L')) --first;
  while (last + 1 < marks_.size() && marks_[last + 1] == QChar('L')) ++last;
  const QString text = edit_->toPlainText();
  if (last >= text.size()) return {};
  return text.mid(first, last - first + 1);
}

QString TFormNote::AddressAtPoint(const QPoint& point) const {
  // Only a point over a character counts: not below the last line and not
  // right of a line's end.
  const QTextCursor c = edit_->cursorForPosition(point);
  const QRect r = edit_->cursorRect(c);
  if (point.y() < r.top() || point.y() > r.bottom()) return {};
  const QTextBlock block = c.block();
  // cursorForPosition answers the nearest gap; the character is the one
  // whose box holds the point.
  int pos = c.position();
  if (edit_->cursorRect(c).left() > point.x()) --pos;
  if (pos < block.position() || pos >= block.position() + block.length() - 1) return {};
  return AddressAt(pos);
}

void TFormNote::FitWindow() {
  const QFontMetrics fm(edit_->font());
  const QStringList lines = edit_->toPlainText().split('\n');
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
  const int wantW = std::max(kMinEditorSize, widest + 8 + 2 * edit_->frameWidth());
  const int wantH = std::max(kMinEditorSize, int(lines.size()) * fm.lineSpacing() + 21);
  const int dw = wantW - edit_->width(), dh = wantH - edit_->height();
  if (dw != 0 || dh != 0) resize(std::max(minimumWidth(), width() + dw), std::max(minimumHeight(), height() + dh));
  if (dh != 0) edit_->verticalScrollBar()->setValue(0);
}

void TFormNote::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Filling the editor with the note's own text is no edit of it.
  loading_ = true;
  edit_->clear();
  if (main_) main_->MarkActiveNote(note_);
  shownText_ = note_ ? QByteArray(note_->GetText()) : QByteArray();
  if (note_) {
    edit_->setPlainText(QString::fromUtf8(shownText_));
    EvaluateLinks();
  }
  loading_ = false;
}

void TFormNote::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (main_) main_->MarkActiveNote(nullptr);
}

void TFormNote::StoreText() {
  // Only the text of the note on show: a hidden editor may still hold the
  // text of the note shown before.
  if (loading_ || !note_ || !isVisible()) return;
  // An emptied editor leaves the note's text as it was when the window
  // showed it: clearing the editor by mistake must not lose the note. A
  // change is a change of the layout.
  QByteArray text = edit_->toPlainText().toUtf8();
  if (text.isEmpty()) text = shownText_;
  if (text == QByteArray(note_->GetText())) return;
  note_->SetText(text.constData());
  if (main_ && main_->GetCommandManager()) main_->GetCommandManager()->GetManager().SetWorldModified();
}

bool TFormNote::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyRelease) {
    // Due 100 ms after the first key released: typing on does not put the
    // colours off.
    if (!timer_->isActive()) timer_->start();
  } else if (watched == edit_->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      const auto* m = static_cast<QMouseEvent*>(event);
      edit_->viewport()->setCursor(AddressAtPoint(m->position().toPoint()).isEmpty() ? Qt::IBeamCursor
                                                                                   : Qt::PointingHandCursor);
    } else if (event->type() == QEvent::MouseButtonRelease) {
      const auto* m = static_cast<QMouseEvent*>(event);
      const QString address = AddressAtPoint(m->position().toPoint());
      if (!address.isEmpty()) OpenDocument(main_, rString(address.toUtf8().toStdString()));
    }
  }
  return QWidget::eventFilter(watched, event);
}
