// Menu contexts: menu lines put entries into a menu tree at the place their
// paths name, with actions bound to commands or command groups.
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "commandwidgetfixture.h"
#include "commandwidgets/rcommandaction.h"
#include "mainwindow/rmenucontext.h"
#include "commandwidgets/rselcmdtoolbutton.h"
#include "service/rselection.h"

using zscmdtest::ProbeCommand;

namespace {

// Builds entries under a menu widget from "File(&New,Open,-,Exit),Edit(Copy)".
void Build(QWidget* parent, const QString& layout, int& at) {
  while (at < layout.size() && layout[at] != ')') {
    QString caption;
    while (at < layout.size() && layout[at] != ',' && layout[at] != '(' && layout[at] != ')') caption += layout[at++];
    if (at < layout.size() && layout[at] == '(') {
      auto* menu = new QMenu(caption, parent);
      parent->addAction(menu->menuAction());
      ++at;
      Build(menu, layout, at);
      ++at;  // ')'
    } else if (caption == "-") {
      auto* sep = new QAction(parent);
      sep->setSeparator(true);
      parent->addAction(sep);
    } else {
      parent->addAction(new QAction(caption, parent));
    }
    if (at < layout.size() && layout[at] == ',') ++at;
  }
}

// The tree in the same form; "*" after an entry with an action.
QString Dump(QWidget* parent) {
  QStringList parts;
  for (QAction* a : parent->actions()) {
    QString s = a->isSeparator() ? "-" : a->text();
    if (rMenuContext::ItemAction(a)) s += "*";
    if (QMenu* m = a->menu<QMenu*>()) s += "(" + Dump(m) + ")";
    parts << s;
  }
  return parts.join(",");
}

struct MenuCase {
  const char* menu;
  std::initializer_list<const char*> lines;
  const char* after;
  const char* recorded;  // captions of the recorded items, in order
};

TEST(MenuContext, LinesPlaceTheirEntriesWhereThePathsSay) {
  const MenuCase cases[] = {
      // Both at the end of File's first section, in line order.
      {"File(New,Open,-,Save,-,Exit)",
       {"File:0.Save Component = frmShowSaveComponent", "File:0.Save Component As = frmShowSaveComponentAs"},
       "File(New,Open,Save Component*,Save Component As*,-,Save,-,Exit)", "Save Component,Save Component As"},
      // A caption with an ampersand matches the segment without it.
      {"&File(&New)", {"File.Close = actClose"}, "&File(&New,Close*)", "Close"},
      // The Export submenu exists: the leaf goes to its end and is recorded.
      {"File(New,Export(Bitmap))",
       {"File.Export.Layout Components as Package = pkgExportComponentPackage"},
       "File(New,Export(Bitmap,Layout Components as Package*))", "Layout Components as Package"},
      // Export is missing: it is created at the end of File and only it is
      // recorded.
      {"File(New)", {"File.Export.Layout Components as Package = pkgExportComponentPackage"},
       "File(New,Export(Layout Components as Package*))", "Export"},
      // Too few sections: the missing separators, then the item.
      {"File(New,-,Open)", {"File:3.Create Component Package = pkcCreatePackageDialog"},
       "File(New,-,Open,-,-,Create Component Package*)", "-,-,Create Component Package"},
      // Exactly at the end of the last section.
      {"File(New,-,Open,-,Exit)", {"File:2.Create Component Package = pkcCreatePackageDialog"},
       "File(New,-,Open,-,Exit,Create Component Package*)", "Create Component Package"},
      // Section 1 of three: before the second separator.
      {"File(New,-,Open,-,Exit)", {"File:1.Import = actImport"}, "File(New,-,Open,Import*,-,Exit)", "Import"},
      // A section on the root level.
      {"File(New),Edit(Copy),Help(About)", {":0.Tools.Options = frmOptions"},
       "File(New),Edit(Copy),Help(About),Tools(Options*)", "Tools"},
      {"File(New),-,Help(About)", {":0.Tools.Options = frmOptions"}, "File(New),Tools(Options*),-,Help(About)",
       "Tools"},
      // A path ending in a section number has no leaf.
      {"File(New)", {"File:2 = simPlugPlay"}, "File(New)", ""},
      // A line without "=" makes an entry whose action runs nothing.
      {"File(New)", {"File.Nothing"}, "File(New,Nothing*)", "Nothing"},
  };
  for (const MenuCase& c : cases) {
    QMainWindow window;
    QMenuBar* bar = window.menuBar();
    int at = 0;
    Build(bar, c.menu, at);
    rMenuContext context;
    QStringList lines;
    for (const char* l : c.lines) lines << l;
    context.SetMenus(lines);
    rCommander commander;
    context.AddToMenu(bar, &commander);
    EXPECT_EQ(Dump(bar), QString(c.after)) << c.menu;
    QStringList recorded;
    for (QAction* a : context.RecordedItems()) recorded << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(recorded.join(","), QString(c.recorded)) << c.menu;
  }
}

struct MenuContextTest : ::testing::Test {
  MenuContextTest() {
    int at = 0;
    Build(window.menuBar(), "File(New,Open,-,Save,-,Exit),Edit(Copy)", at);
  }
  QMenu* Menu(const char* title) {
    for (QAction* a : window.menuBar()->actions())
      if (a->text() == title) return a->menu<QMenu*>();
    return nullptr;
  }
  QAction* Entry(QMenu* menu, const char* text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) return a;
    return nullptr;
  }

  QMainWindow window;
  rCommander commander;
  ProbeCommand save, copy;
  rMenuContext context;
};

TEST_F(MenuContextTest, ALeafShowsItsCommandsStateAndAClickRunsIt) {
  commander.RegisterCommand("frmShowSaveComponent", &save);
  context.SetMenus({"File:0.Save Component = frmShowSaveComponent, Save the Component"});
  context.AddToMenu(window.menuBar(), &commander);
  QMenu* file = Menu("File");
  QAction* leaf = Entry(file, "Save the Component");
  ASSERT_NE(leaf, nullptr);
  EXPECT_TRUE(leaf->isEnabled());
  save.SetEnabled(false);
  EXPECT_FALSE(leaf->isEnabled());
  save.SetEnabled(true);
  save.SetChecked(true);
  EXPECT_TRUE(leaf->isChecked());

  window.show();
  file->popup(QPoint(0, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(leaf).center());
  EXPECT_EQ(save.runs, 1);
  EXPECT_TRUE(leaf->isChecked());  // still what the command reports
}

TEST_F(MenuContextTest, GroupLinesGetCommandGroupActionsAndOtherTextsCommandNames) {
  rSelection components("SimResourceSelection");
  components.SetCommand("Copy", &copy, 0);
  commander.RegisterSelection(&components);
  commander.GetManager().GetSelectionPool()->SetCurrent(&components);
  context.SetMenus({"Edit.Copy Twice = ::Copy, Copy it", "Edit.Odd = x::Copy"});
  context.AddToMenu(window.menuBar(), &commander);
  QMenu* edit = Menu("Edit");
  auto* group = qobject_cast<rSelCmdAction*>(rMenuContext::ItemAction(Entry(edit, "Copy it")));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetCommandGroup(), rString("Copy"));
  Entry(edit, "Copy it")->trigger();
  EXPECT_EQ(copy.runs, 1);
  auto* named = qobject_cast<rCommandAction*>(rMenuContext::ItemAction(Entry(edit, "Odd")));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->GetCommandName(), rString("x::Copy"));
  EXPECT_FALSE(Entry(edit, "Odd")->isEnabled());
  commander.UnRegisterSelection(&components);
}

TEST_F(MenuContextTest, AnEntryThatHasAnActionIsNotTakenOverAndASecondCallAddsNothing) {
  commander.RegisterCommand("frmShowSaveComponent", &save);
  auto* own = new rCommandAction(&window);
  own->setText("Copy");
  Menu("Edit")->insertAction(Entry(Menu("Edit"), "Copy"), own);
  context.SetMenus({"File:0.Save Component = frmShowSaveComponent", "Edit.Copy = frmShowSaveComponent"});
  context.AddToMenu(window.menuBar(), &commander);
  context.AddToMenu(window.menuBar(), &commander);
  EXPECT_EQ(Dump(Menu("File")), "New,Open,Save Component*,-,Save,-,Exit");
  EXPECT_EQ(rMenuContext::ItemAction(Entry(Menu("Edit"), "Copy")), own);
}

TEST_F(MenuContextTest, RemovingFreesTheContextsOwnItemsAndMarkedOnesLeftEmpty) {
  context.SetMenus({"File:4.Late = simLate", "Tools.Options = frmOptions"});
  context.AddToMenu(window.menuBar(), &commander);
  ASSERT_EQ(Dump(window.menuBar()), "File(New,Open,-,Save,-,Exit,-,-,Late*),Edit(Copy),Tools(Options*)");
  // "Late", made past the last section, belongs to the context; the marked
  // separators are left empty; "Tools" still has an entry with its action.
  context.RemoveFromMenu();
  EXPECT_EQ(Dump(window.menuBar()), "File(New,Open,-,Save,-,Exit),Edit(Copy),Tools(Options*)");
  EXPECT_TRUE(context.RecordedItems().isEmpty());
}

}  // namespace
