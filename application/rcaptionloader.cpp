/*
 * Replaces the texts of the owner and of the objects it owns, in place, by what rxlt returns for
 * them. Load goes once through the list from OwnedComponents and picks the setter by widget class,
 * while the static helpers do the lookups and keep no state. The widget's current text is the
 * lookup key, so a second Load would look up texts that are already translated.
 */
#include "rcaptionloader.h"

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
#include "rformcomponents.h"

namespace {

// The text of an action without its marks, as Qt shows it as a tool tip.
QString StripMarks(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    // A pair is consumed as one literal mark, a single one is dropped: "Save && E&xit" gives "Save
    // & Exit".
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

void TranslateToolTip(QWidget* w) {
  if (!w->toolTip().isEmpty()) w->setToolTip(rCaptionLoader::Translate(w->toolTip()));
}

void TranslateAction(QAction* a) {
  // An action's tool tip defaults to its text; only a tool tip of its own is
  // translated separately.
  bool ownToolTip = a->toolTip() != StripMarks(a->text()).remove(QStringLiteral("..."));
  QString toolTip = a->toolTip();
  // The comparison and the tool tip are taken before this call, because a default tool tip follows
  // the text and would change with it.
  if (!a->text().isEmpty()) a->setText(rCaptionLoader::TranslateMenuText(a->text()));
  if (ownToolTip && !toolTip.isEmpty()) a->setToolTip(rCaptionLoader::Translate(toolTip));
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
  QString translated = Translate(StripMarks(text));
  translated.replace('&', QStringLiteral("&&"));
  return translated;
}

void rCaptionLoader::Load() {
  QObject* owner = parent();
  if (!owner) return;
  if (auto* w = qobject_cast<QWidget*>(owner)) {
    if (IsForm(w)) w->setWindowTitle(Translate(w->windowTitle()));
    TranslateToolTip(w);
  }
  for (QObject* o : OwnedComponents(owner)) {
    // The loader is a child of the owner itself.
    if (o == this) continue;
    if (auto* a = qobject_cast<QAction*>(o)) {
      TranslateAction(a);  // menus take their titles from their actions
      continue;
    }
    auto* w = qobject_cast<QWidget*>(o);
    // A window owned by this one keeps its texts here.
    if (!w || IsForm(w)) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      // Buttons and labels are looked up with any "&" still in the text; only actions go through
      // the mark rule.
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
      // A column without a header item yields null and is passed over.
      for (int c = 0; c < table->columnCount(); ++c)
        if (QTableWidgetItem* item = table->horizontalHeaderItem(c)) item->setText(Translate(item->text()));
    }
    TranslateToolTip(w);
  }
}
