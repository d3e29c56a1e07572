#include "mainwindow/rcaptionloader.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include "local/rxlt.h"
#include "mainwindow/rformcomponents.h"

namespace {

// The text of an action without its marks, as Qt shows it as a tool tip.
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

// The position in StripMarks(text) of the letter the "&" mark names, or -1.
qsizetype MarkPosition(const QString& text) {
  qsizetype shown = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 >= text.size()) return -1;
      if (text[i + 1] != '&') return shown;
      ++i;
    }
    ++shown;
  }
  return -1;
}

void TranslateToolTip(QWidget* w) {
  if (w->toolTip().isEmpty()) return;
  const rCaptionLoader::Hint hint = rCaptionLoader::TranslateHint(w->toolTip());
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
  QByteArray key = text.toUtf8();
  return QString::fromUtf8(rxlt(key.constData()));
}

QString rCaptionLoader::TranslateMenuText(const QString& text) {
  const QString plain = StripMarks(text);
  const QString translated = Translate(plain);
  // The mark stays on its letter (Alt+letter opens the menu); a translation
  // carries it on the first of the same letter, or on none.
  qsizetype mark = MarkPosition(text);
  if (mark >= 0 && translated != plain)
    mark = translated.indexOf(plain[mark], 0, Qt::CaseInsensitive);
  QString out;
  for (qsizetype i = 0; i < translated.size(); ++i) {
    if (i == mark) out += '&';
    out += translated[i];
    if (translated[i] == '&') out += '&';
  }
  return out;
}

rCaptionLoader::Hint rCaptionLoader::TranslateHint(const QString& hint) {
  const qsizetype bar = hint.indexOf('|');
  if (bar < 0) return {Translate(hint), QString()};
  const QString shortHint = hint.left(bar);
  const QString longHint = hint.mid(bar + 1);
  return {Translate(shortHint.isEmpty() ? longHint : shortHint), Translate(longHint.isEmpty() ? shortHint : longHint)};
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
    }
    TranslateToolTip(w);
  }
}
