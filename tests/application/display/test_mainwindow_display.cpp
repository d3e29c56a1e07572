// The main window on a real display: shown maximised with its menus and dock
// sites, and a screenshot to look at.
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "view3d/rcgraphicsframe.h"
#include "startup/rparameterinfo.h"
#include "mainwindow/unitmain.h"

TEST(MainWindowDisplay, ShownMaximisedWithMenusAndDockSites) {
  TFormMain w(nullptr, new rParameterInfo(nullptr, {"Zemostudio"}, "/nonexistent/Zemostudio"));
  w.resize(1400, 900);
  w.showMaximized();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, false));
  EXPECT_TRUE(w.isMaximized());
  auto* menu = w.findChild<QMenuBar*>("MainMenu");
  ASSERT_NE(menu, nullptr);
  QStringList titles;
  for (QAction* a : menu->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Simulation", "&Tools", "&Help"}));
  EXPECT_TRUE(w.GetGraphicsFrame()->isVisible());
  EXPECT_GT(w.GetGraphicsFrame()->width(), w.width() / 2);
  EXPECT_FALSE(zsapptest::Screenshot(&w, "mainwindow").isEmpty());
  rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
}
