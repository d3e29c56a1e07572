// The user guide shipped beside the program sends the user only to what the
// windows have: every menu path it names in bold ("File > Save Component") is
// an item of the main window's menu bar, and the view's popup items and the
// status bar switch it names for notes and document links are there.
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "apptestsupport.h"
#include "mainwindow/unitmain.h"
#include "testsupport.h"

namespace {

QString Guide() {
  QFile file(QCoreApplication::applicationDirPath() + "/Zemostudio.html");
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

TEST(UserGuide, EveryMenuPathItNamesIsAnItemOfTheMenuBar) {
  const QString guide = Guide();
  ASSERT_FALSE(guide.isEmpty()) << "the guide beside the test program";
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(tmp, nullptr);
  const QRegularExpression menuPath("<b>([^<]*&gt;[^<]*)</b>");
  QStringList named;
  for (auto it = menuPath.globalMatch(guide); it.hasNext();) {
    QStringList path = it.next().captured(1).split("&gt;");
    for (QString& step : path) step = step.trimmed();
    named << path.join(" > ");
    EXPECT_NE(zsapptest::MenuBarItem(*window, path), nullptr) << "the guide names " << path.join(" > ").toStdString();
  }
  // The paths the chapters on saving, components, packages and materials
  // send the user to are among them.
  for (const char* path : {"File > Save Component", "File > Save Component As", "File > Create Component Package",
                           "File > Export > Layout Components as Package", "File > E-Mail Layout",
                           "Tools > Materials > Assign Materials"})
    EXPECT_TRUE(named.contains(path)) << path << " is not in the guide";
}

TEST(UserGuide, TheNotesAndAttachmentsItDescribesAreInTheWindow) {
  const QString guide = Guide();
  ASSERT_FALSE(guide.isEmpty());
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(tmp, nullptr);
  // The view's popup items, by the captions the guide quotes.
  for (const char* caption : {"Add Note", "Delete Note", "Attachments"}) {
    EXPECT_TRUE(guide.contains(QString("<b>%1</b>").arg(caption))) << caption;
    bool found = false;
    for (QAction* a : window->findChildren<QAction*>()) found = found || a->text() == caption;
    EXPECT_TRUE(found) << caption << " is no item of the window";
  }
  // The status bar's switch that shows the notes, by the hint the guide quotes.
  bool notesSwitch = false;
  for (QWidget* w : window->findChildren<QWidget*>()) notesSwitch = notesSwitch || w->toolTip() == "Toggle Notes Visibility";
  EXPECT_TRUE(notesSwitch);
  EXPECT_TRUE(guide.contains("\"Toggle Notes Visibility\""));
  EXPECT_TRUE(guide.contains("\"Document Links Editor\""));
}

}  // namespace
