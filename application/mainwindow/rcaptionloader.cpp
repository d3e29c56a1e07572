#include "mainwindow/rcaptionloader.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWidget>

#include "local/rxlttext.h"
#include "mainwindow/rformcomponents.h"

namespace {

// The text without its "&" marks: "&&" is one "&", any other "&" (a last
// one included) goes. Also how Qt shows an action's text as its tool tip.
QString StripMarks(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// A hint's short and long parts: the short one, or the long one for both
// when the short is empty, and the other way round.
rCaptionLoader::Hint SplitHint(const QString& text) {
  const qsizetype bar = text.indexOf('|');
  if (bar < 0) return {text, QString()};
  const QString shortHint = text.left(bar);
  const QString longHint = text.mid(bar + 1);
  return {shortHint.isEmpty() ? longHint : shortHint, longHint.isEmpty() ? shortHint : longHint};
}

// Shows a widget's hint as its tool tip and status tip; translated only for
// the kinds the loader translates.
void TranslateToolTip(QWidget* w, bool translate = true) {
  if (w->toolTip().isEmpty()) return;
  const rCaptionLoader::Hint hint =
      translate ? rCaptionLoader::TranslateHint(w->toolTip()) : SplitHint(w->toolTip());
  w->setToolTip(hint.shortHint);
  if (!hint.longHint.isEmpty()) w->setStatusTip(hint.longHint);
}

void TranslateAction(QAction* a) {
  // An action's tool tip defaults to its text; only a tool tip of its own is
  // translated separately.
  bool ownToolTip = a->toolTip() != StripMarks(a->text()).remove(QStringLiteral("..."));
  QString toolTip = a->toolTip();
  if (!a->text().isEmpty()) a->setText(rCaptionLoader::TranslateMenuText(a->text()));
  if (ownToolTip && !toolTip.isEmpty()) {
    const rCaptionLoader::Hint hint = rCaptionLoader::TranslateHint(toolTip);
    a->setToolTip(hint.shortHint);
    if (!hint.longHint.isEmpty()) a->setStatusTip(hint.longHint);
    else if (a->statusTip() == toolTip) a->setStatusTip(hint.shortHint);
  }
}

}  // namespace

rCaptionLoader::rCaptionLoader(QObject* owner) : QObject(owner) {}

rCaptionLoader::~rCaptionLoader() = default;

QString rCaptionLoader::Translate(const QString& text) {
  if (text.isEmpty()) return text;
  // Looked up, not formatted: a caption with no translation shows as it
  // was designed, "%" and all.
  QByteArray key = text.toUtf8();
  return QString::fromUtf8(rxltText(key.constData()));
}

QString rCaptionLoader::TranslateMenuText(const QString& text) {
  // The translation rarely has the marked letter where the design had it,
  // so the translated text carries no mark; its own "&" shows literally.
  const QString translated = Translate(StripMarks(text));
  QString out;
  for (const QChar c : translated) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

rCaptionLoader::Hint rCaptionLoader::TranslateHint(const QString& hint) {
  // The whole hint is the key; its translation is then shown as its short
  // and long parts.
  return SplitHint(Translate(hint));
}

void rCaptionLoader::Load() {
  QObject* owner = parent();
  if (!owner) return;
  if (auto* w = qobject_cast<QWidget*>(owner)) {
    if (IsForm(w)) w->setWindowTitle(Translate(w->windowTitle()));
    TranslateToolTip(w);
  }
  for (QObject* o : OwnedComponents(owner)) {
    if (o == this) continue;
    if (auto* a = qobject_cast<QAction*>(o)) {
      TranslateAction(a);  // menus take their titles from their actions
      continue;
    }
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || IsForm(w)) continue;
    // Only the kinds listed here are translated, their hints with them;
    // anything else keeps its texts (its hint is still shown in its two
    // parts).
    bool listed = true;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      b->setText(Translate(b->text()));
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      l->setText(Translate(l->text()));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      g->setTitle(Translate(g->title()));
    } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < t->count(); ++i) t->setTabText(i, Translate(t->tabText(i)));
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      if (QTreeWidgetItem* header = tree->headerItem())
        for (int c = 0; c < header->columnCount(); ++c) header->setText(c, Translate(header->text(c)));
    } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
      for (int c = 0; c < table->columnCount(); ++c)
        if (QTableWidgetItem* item = table->horizontalHeaderItem(c)) item->setText(Translate(item->text()));
    } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
               qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QListView*>(w)) {
      // Edit controls and icon lists: the hint only (an edit's text is
      // data; a list's rows are what it lists).
    } else {
      listed = false;
    }
    TranslateToolTip(w, listed);
  }
}
