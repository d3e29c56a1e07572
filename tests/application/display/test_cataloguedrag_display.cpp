// A component dragged out of the catalogue, on a real display: the drag's
// picture stands below and to the left of the pointer, never under it, in
// the icon list and in the details view alike, so the label of the
// interface the component is about to connect to (drawn to the right of
// and above the interface's point) stays in sight. Screenshots:
// "cataloguedrag-<style>".
#include <QAbstractItemView>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QImage>
#include <QListView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "catalogue/unitbrowser.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "mainwindow/unitmain.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

namespace {

const char* const kDragPictureKeys[] = {"Moxel.List", "Moxel.RootList", "Moxel.RootNames", "Moxel.ComponentMap",
                                        "Application.Docking"};

// The window the platform's drag shows its picture in, while it is shown.
QWindow* DragPictureWindow() {
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && QString(w->metaObject()->className()) == "QShapedPixmapWindow") return w;
  return nullptr;
}

class CatalogueDragPicture : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* key : kDragPictureKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  void TearDown() override {
    w.reset();
    ClearFormSlot("FormBrowser");
    for (const char* key : kDragPictureKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> w;
};

}  // namespace

TEST_F(CatalogueDragPicture, ThePictureStandsBesideThePointer) {
  // root/Press: a component folder whose record names its icon.
  const std::string root = tmp / "catalogue";
  std::filesystem::create_directories(root + "/Press");
  zstest::WriteFile(root + "/Press/component.dat",
                    "<COMPONENT_DATA NWID=\"press-1\" REVISION=\"1\">\n"
                    "<ITEM NAME=\"Press\" DESCRIPTION=\"A box press\" ICON=\"icon.png\" RESOURCE=\"press.rsc\"/>\n"
                    "</COMPONENT_DATA>\n");
  QImage icon(32, 32, QImage::Format_RGB32);
  icon.fill(qRgb(60, 90, 180));
  ASSERT_TRUE(icon.save(QString::fromStdString(root + "/Press/icon.png"), "PNG"));
  zstest::WriteFile(root + "/Press/press.rsc", "#!COMPONENT\n");
  rEnvironment* env = rEnvironment::GetGlobal();
  rTStoreList<rStoreString> list, names;
  list.Add(rStoreString(("file://" + root + "/").c_str()));
  names.Add(rStoreString("Fixture"));
  rEnvironment::SetValue(env, "Moxel.RootList", list, 1);
  rEnvironment::SetValue(env, "Moxel.RootNames", names, 1);
  rEnvironment::SetValue(env, "Moxel.List", rCatalogueList(), 1);
  w = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormBrowser\n");
  w->resize(1200, 800);
  w->show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*w, false));
  auto* browser = qobject_cast<TFormBrowser*>(GetFormByName("FormBrowser"));
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
  browser->GetTree()->setCurrentItem(browser->GetTree()->topLevelItem(0));
  ASSERT_EQ(browser->GetListModel()->rowCount(), 1);

  for (int style : {0, 3}) {
    SCOPED_TRACE(style);
    browser->SetViewStyle(style);
    QAbstractItemView* view = style == 3 ? static_cast<QAbstractItemView*>(browser->GetDetailsView())
                                         : static_cast<QAbstractItemView*>(browser->GetListView());
    ASSERT_TRUE(view->isVisible());
    QCoreApplication::processEvents();
    const QPoint from = view->visualRect(browser->GetListModel()->index(0, 0)).center();
    QWidget* viewport = view->viewport();
    // The drag runs a loop of its own: the watcher looks at the picture
    // there, with the pointer where the drag holds it, and ends the drag.
    std::optional<QRect> picture;
    QPoint pointer;
    int ticks = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (!view->findChild<QDrag*>()) return;
      ++ticks;
      // Real moves of the pointer, as the user's hand gives them; the drag
      // follows each one as it comes in.
      if (ticks <= 5) {
        QCursor::setPos(viewport->mapToGlobal(from) + QPoint(60 + 4 * ticks, 40));
        return;
      }
      QWindow* window = DragPictureWindow();
      if (ticks < 15 || (!window && ticks < 100)) return;
      if (window) {
        pointer = QCursor::pos();
        picture = window->geometry();
        zsapptest::SaveScreenshot(zsapptest::GrabScreen(), QString("cataloguedrag-%1").arg(style));
      }
      watcher.stop();
      QDrag::cancel();
    });
    watcher.start(20);
    zsapptest::PressAndDrag(viewport, from);
    watcher.stop();
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(36, 18));
    ASSERT_TRUE(picture.has_value()) << "no drag picture was shown";
    EXPECT_FALSE(picture->contains(pointer)) << "the picture lies under the pointer";
    EXPECT_LT(picture->right(), pointer.x()) << "the picture is not left of the pointer";
    EXPECT_GT(picture->top(), pointer.y()) << "the picture is not below the pointer";
    EXPECT_GE(picture->width(), 16) << "the picture is not the entry's icon";
  }
  browser->SetViewStyle(0);
}
