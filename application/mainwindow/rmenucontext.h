#pragma once
// A menu context lets a tool window put entries into the main window's menu
// without editing it: each line of Menus names where an entry goes, which
// command it runs and, optionally, its caption. AddToMenu finds or creates
// the menu items along each path and gives each leaf an action bound to the
// command: an rCommandAction for a command string, an rSelCmdAction for
// "::Group". The grammar (docs/commands.md, "Command strings and menu
// lines"):
//
//   line    = path [ "=" command [ "," caption ] ]
//   path    = [ ":" N "." ] segment { [ ":" N ] "." segment }
//   command = command string | "::" group
//
// "File:2.Create Component Package = pkcCreatePackageDialog" puts the entry
// at the end of section 2 (after the second separator) of File's submenu,
// adding separators when the submenu has fewer. A segment matches an entry
// whose caption, without "&" marks, equals the (translated) segment.
//
// A leaf that already has an action is left alone (the line is skipped), so
// a second AddToMenu adds nothing for a leaf that is still there. The items a
// context creates carry the mark 0x554E454D in their "tag" property; it
// records the first item it creates along each path (the ones it may take
// back), and RemoveFromMenu frees those owned by the context and the marked
// ones left without an action and without entries.
//
// A leaf shows its action's caption, enabled and checked states and short-cut,
// and runs it when chosen. The actions belong to the context; when it dies
// its leaves stay in the menu, inert.
//
// GUI thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "foundation/rstring.h"

class QAction;
class QWidget;
class rCommander;

class rMenuContext : public QObject {
  Q_OBJECT
public:
  static constexpr int kMark = 0x554E454D;

  explicit rMenuContext(QObject* owner = nullptr);
  ~rMenuContext() override;

  const QStringList& GetMenus() const { return menus_; }
  void SetMenus(const QStringList& lines) { menus_ = lines; }
  // root: the menu bar or a menu; the items the context creates are owned by
  // the root's owner (its parent object).
  void AddToMenu(QWidget* root, rCommander* commander);
  void RemoveFromMenu();
  // Consumes path while walking it; answers the leaf, or null.
  QAction* CreateItem(rString& path, QWidget* parent, QObject* owner, bool record);

  // The items recorded by the last AddToMenu that still exist.
  QList<QAction*> RecordedItems() const;
  // The action shown by a menu entry: the entry itself when it is a command
  // or command-group action, else the action linked to it, else null.
  static QAction* ItemAction(QAction* entry);

private:
  QAction* NewItem(const QString& caption, QObject* owner, bool record);
  QWidget* EntriesOf(QAction* item, QWidget* container);

  QStringList menus_;
  QList<QPointer<QAction>> created_;
};
