/*
 * Turns text lines into menu entries that run commands, and takes such entries back. AddToMenu
 * splits a line into path, command and caption, lets CreateItem find or build the menus along the
 * path, and ties the leaf to a new action through an rMenuActionLink. That link is a child of the
 * leaf, and ItemAction looks for it to tell whether an entry is already taken. RemoveFromMenu
 * looks at nothing but the items recorded in created_.
 */
#include "mainwindow/rmenucontext.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <cstdlib>

#include "mainwindow/rcaptionloader.h"
#include "commandwidgets/rcommandaction.h"
#include "commands/rcommandstring.h"
#include "commandwidgets/rselcmdtoolbutton.h"

namespace {

const char* const kTag = "tag";
// Set on an entry whose submenu EntriesOf made, so that RemoveFromMenu deletes that submenu with
// the entry but leaves one from elsewhere alone.
const char* const kOwnMenu = "zsMenuContextMenu";

bool Marked(const QAction* a) { return a->property(kTag).toInt() == rMenuContext::kMark; }

QString StripAmpersands(QString text) { return text.remove('&'); }

// Makes a menu entry show an action and run it: the class library's link
// between a menu item and its action.
class rMenuActionLink : public QObject {
public:
  rMenuActionLink(QAction* entry, QAction* action) : QObject(entry), entry_(entry), action_(action) {
    setObjectName("zsActionLink");
    connect(action, &QAction::changed, this, &rMenuActionLink::Sync);
    connect(entry, &QAction::triggered, this, [this] {
      if (action_) action_->trigger();
      // Qt toggles a checkable entry when it is clicked, so the action's own state is copied back
      // after the run.
      Sync();
    });
    Sync();
  }
  QAction* Action() const { return action_; }

private:
  void Sync() {
    if (!action_) return;
    entry_->setText(action_->text());
    entry_->setEnabled(action_->isEnabled());
    entry_->setCheckable(action_->isCheckable());
    entry_->setChecked(action_->isChecked());
    entry_->setShortcut(action_->shortcut());
    entry_->setIcon(action_->icon());
  }
  // A plain pointer will do: the link is the entry's child and dies with it. The action has
  // another owner and can go first, hence the QPointer below.
  QAction* entry_;
  QPointer<QAction> action_;
};

bool HasAction(QAction* entry) { return rMenuContext::ItemAction(entry) != nullptr; }

bool IsOwnerOrAncestor(const QObject* candidate, const QObject* owner) {
  for (const QObject* o = owner; o; o = o->parent())
    if (o == candidate) return true;
  return false;
}

}  // namespace

rMenuContext::rMenuContext(QObject* owner) : QObject(owner) {}

rMenuContext::~rMenuContext() = default;

QAction* rMenuContext::ItemAction(QAction* entry) {
  if (!entry) return nullptr;
  if (qobject_cast<rCommandAction*>(entry) || qobject_cast<rSelCmdAction*>(entry)) return entry;
  // The link class has no Q_OBJECT, so qobject_cast cannot be used on it. A link whose action is
  // gone counts as none.
  for (QObject* child : entry->children())
    if (auto* link = dynamic_cast<rMenuActionLink*>(child); link && link->Action()) return link->Action();
  return nullptr;
}

QList<QAction*> rMenuContext::RecordedItems() const {
  QList<QAction*> out;
  for (const QPointer<QAction>& a : created_)
    if (a) out.append(a);
  return out;
}

QAction* rMenuContext::NewItem(const QString& caption, QObject* owner, bool record) {
  auto* item = new QAction(caption, owner);
  item->setProperty(kTag, kMark);
  if (record) created_.append(item);
  return item;
}

QWidget* rMenuContext::EntriesOf(QAction* item, QWidget* container) {
  if (QMenu* menu = item->menu<QMenu*>()) return menu;
  auto* menu = new QMenu(container);
  menu->setTitle(item->text());
  item->setMenu(menu);
  item->setProperty(kOwnMenu, true);
  return menu;
}

// Each turn takes one segment off path and steps into its menu. For "File:2.Open" the first turn
// takes "File" and leaves ":2.Open"; the second reads section 2, then finds or makes "Open" and
// returns it as the leaf.
QAction* rMenuContext::CreateItem(rString& path, QWidget* parent, QObject* owner, bool record) {
  while (parent) {
    int section = -1;
    if (path.StartsWith(":")) {
      const int dot = path.Pos('.');
      if (dot < 0) return nullptr;
      // Text without digits reads as 0, the part before the first separator; a negative number
      // counts as no section given.
      section = int(std::strtol(path.Substring(1, dot - 1).c_str(), nullptr, 10));
      if (section < 0) section = -1;
      path.DeleteSubstring(0, dot + 1);
    }
    const int colon = path.Pos(':');
    const int dot = path.Pos('.');
    const bool colonFirst = colon >= 0 && (dot < 0 || colon < dot);
    const rString segment = colonFirst ? path.Substring(0, colon) : dot >= 0 ? path.Substring(0, dot) : path;
    const QString name = rCaptionLoader::Translate(QString::fromUtf8(segment.c_str()));

    QAction* match = nullptr;
    QAction* insertBefore = nullptr;
    for (QAction* entry : parent->actions()) {
      if (StripAmpersands(entry->text()) == name) {
        match = entry;
        break;
      }
      // Each separator counts section down. For section 2, three separators bring it to -1 and the
      // new entry goes before the third; two leave 0 and one leaves 1, which is how many
      // separators must still be added.
      if (section >= 0 && entry->isSeparator()) {
        insertBefore = entry;
        --section;
      }
    }

    QAction* item = nullptr;
    bool created = false;
    if (match) {
      if (dot < 0 && HasAction(match)) return nullptr;
      // The class library's ownership follows the menu here only for plain
      // entries; a submenu's own entry stays with its submenu.
      const bool submenuEntry = match->menu<QMenu*>() && match->parent() == match->menu<QMenu*>();
      if (owner && !submenuEntry && match->parent() != this && !IsOwnerOrAncestor(match->parent(), owner))
        match->setParent(owner);
      item = match;
    } else if (section < 0) {
      item = NewItem(name, owner, record);
      if (insertBefore)
        parent->insertAction(insertBefore, item);
      else
        parent->addAction(item);
      created = true;
    } else {
      for (int i = 0; i < section; ++i) {
        QAction* separator = NewItem("-", owner, record);
        separator->setSeparator(true);
        parent->addAction(separator);
      }
      // Owned by the context, so RemoveFromMenu frees this entry even while it has an action.
      item = NewItem(name, this, record);
      parent->addAction(item);
      created = true;
    }
    // Entries made further down this path are not recorded.
    if (created) record = false;

    if (colon < 0 && dot < 0) return item;
    if (colonFirst)
      path.DeleteSubstring(0, colon);
    else
      path.DeleteSubstring(0, dot + 1);
    parent = EntriesOf(item, parent);
  }
  return nullptr;
}

void rMenuContext::AddToMenu(QWidget* root, rCommander* commander) {
  RemoveFromMenu();
  if (!root) return;
  QObject* rootOwner = root->parent();
  for (const QString& text : menus_) {
    const rString line(text.toStdString());
    rString path, command;
    const int equals = line.Pos('=');
    if (equals >= 0) {
      path = line.Substring(0, equals);
      path.Trim(kCommandTrimChars);
      command = line.Substring(equals + 1);
      command.Trim(kCommandTrimChars);
    } else {
      path = line;
    }
    QAction* leaf = CreateItem(path, root, rootOwner, true);
    if (!leaf) continue;
    QString caption = leaf->text();
    const int comma = command.Pos(',');
    if (comma >= 0) {
      rString after = command.Substring(comma + 1);
      after.Trim(kCommandTrimChars);
      caption = QString::fromUtf8(after.c_str());
      command = command.Substring(0, comma);
      command.Trim(kCommandTrimChars);
    }
    QAction* action = nullptr;
    const int groupMark = command.Pos("::");
    rString before = groupMark >= 0 ? command.Substring(0, groupMark) : rString();
    before.Trim(kCommandTrimChars);
    // "::Group" has nothing before the mark and names a group; "A::B" has, and is kept whole as a
    // command string.
    if (groupMark >= 0 && before.IsEmpty()) {
      auto* group = new rSelCmdAction(this);
      group->setText(caption);
      group->SetCommandManager(commander);
      group->SetCommandGroup(command.Substring(groupMark + 2));
      action = group;
    } else {
      auto* named = new rCommandAction(this);
      named->setText(caption);
      named->SetCommandManager(commander);
      named->SetCommandName(command);
      action = named;
    }
    new rMenuActionLink(leaf, action);
  }
}

void rMenuContext::RemoveFromMenu() {
  const QList<QPointer<QAction>> items = created_;
  created_.clear();
  for (const QPointer<QAction>& item : items) {
    if (!item) continue;
    QMenu* own = item->property(kOwnMenu).toBool() ? item->menu<QMenu*>() : nullptr;
    // An entry whose own submenu still holds something stays, as does one with a submenu from
    // elsewhere, unless the context owns the entry.
    const bool hasEntries = own ? !own->actions().isEmpty() : (item->menu<QMenu*>() != nullptr);
    if (item->parent() == this || (Marked(item) && !HasAction(item) && !hasEntries)) {
      delete item.data();
      delete own;
    }
  }
}
