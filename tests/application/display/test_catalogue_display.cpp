// The catalogue browser docked in the real main window: a double-click on an
// entry places the component and starts plug-and-play, a drag onto the 3D
// view loads it at the floor point, every view style of the list drags the
// entry's address, a running command blocks double-click, drag and drop, and
// a web root served on the loopback shows its page, whose component link
// loads on the click, and a folder root's relative names resolve inside the
// folder; an unreachable web root says so. Each stage leaves a screenshot.
#include <QBuffer>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QImage>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "loopbacksite.h"
#include "catalogue/ruridragobject.h"
#include "catalogue/unitbrowser.h"
#include "catalogue/unitsavecomponent.h"
#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "scene/rtransforms.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"

namespace {

const char* const kCatalogueDisplayKeys[] = {"Moxel.List",         "Moxel.RootList",      "Moxel.RootNames",
                                             "Moxel.ComponentMap", "Application.Docking", "Network.HTTP.Proxy.Server",
                                             "Moxel.MyComponents"};

std::string CataloguePressText() {
  return "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Press\"\nNodeClass\n{\nFeature \"rPrimitiveBoxFeature\"\n{\n"
         "Name \"Body\"\nLength \"400\"\nWidth \"400\"\nHeight \"600\"\n}\n}\n"
         "Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n}\n";
}

// A command whose one state runs what the test gives it: the manager is
// inside a command while it runs.
class CatalogueInsideProbe : public rCommand {
public:
  CatalogueInsideProbe() { AddState(&CatalogueInsideProbe::Work); }
  std::function<void()> work;

private:
  void Work() {
    if (work) work();
  }
};

// A web server on the loopback with a few fixed pages (404 otherwise).
class CatalogueSite : public zsapptest::LoopbackSite {
public:
  CatalogueSite() { EXPECT_TRUE(Listening()); }
};

class CatalogueWindow : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* key : kCatalogueDisplayKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    previousBox = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
  }
  void TearDown() override {
    w.reset();
    ClearFormSlot("FormBrowser");
    dLogDialog::Default().ClearLog();
    dIzuzDialog::SetGlobal(previousBox == &dLogDialog::Default() ? nullptr : previousBox);
    for (const char* key : kCatalogueDisplayKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  // The window with the catalogue browser docked, over the given roots.
  void Open(const std::string& folderRoot, const rCatalogueList& listed) {
    rEnvironment* env = rEnvironment::GetGlobal();
    rTStoreList<rStoreString> list, names;
    if (!folderRoot.empty()) {
      list.Add(rStoreString(("file://" + folderRoot + "/").c_str()));
      names.Add(rStoreString("Fixture"));
    }
    rEnvironment::SetValue(env, "Moxel.RootList", list, 1);
    rEnvironment::SetValue(env, "Moxel.RootNames", names, 1);
    rEnvironment::SetValue(env, "Moxel.List", listed, 1);
    w = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormBrowser\n");
    // The loopback server is reached directly, whatever proxy the machine
    // names.
    env->SetEntry("Network.HTTP.Proxy.Server", nullptr, 0);
    w->resize(1200, 800);
    w->show();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*w, false));
    browser = qobject_cast<TFormBrowser*>(GetFormByName("FormBrowser"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    panel = w->GetGraphicsFrame()->GetPanel();
    manager = &w->GetCommandManager()->GetManager();
  }
  // root/Press: a component folder whose record names press.rsc.
  std::string MakeFolderCatalogue() {
    const std::string root = tmp / "catalogue";
    std::filesystem::create_directories(root + "/Press");
    zstest::WriteFile(root + "/Press/component.dat",
                      "<COMPONENT_DATA NWID=\"press-1\" REVISION=\"1\">\n"
                      "<ITEM NAME=\"Press\" DESCRIPTION=\"A box press\" ICON=\"icon.png\" RESOURCE=\"press.rsc\"/>\n"
                      "</COMPONENT_DATA>\n");
    QImage icon(32, 32, QImage::Format_RGB32);
    icon.fill(Qt::white);
    for (int y = 6; y < 30; ++y)
      for (int x = 8; x < 24; ++x) icon.setPixel(x, y, qRgb(60, 90 + 4 * y, 180));
    EXPECT_TRUE(icon.save(QString::fromStdString(root + "/Press/icon.png"), "PNG"));
    zstest::WriteFile(root + "/Press/press.rsc", CataloguePressText());
    return root;
  }
  void SelectRoot(int i) {
    QTreeWidget* tree = browser->GetTree();
    ASSERT_LT(i, tree->topLevelItemCount());
    tree->setCurrentItem(tree->topLevelItem(i));
  }
  QPoint EntryCentre(int row) {
    QListView* list = browser->GetListView();
    return list->visualRect(browser->GetListModel()->index(row, 0)).center();
  }
  // A user's double click: press, release, then the second press as the
  // platform reports it, and its release.
  void DoubleClickEntry(int row) {
    QWidget* viewport = browser->GetListView()->viewport();
    const QPoint at = EntryCentre(row);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    const QPointF local(at), global(viewport->mapToGlobal(at));
    QMouseEvent second(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &second);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
  }
  bool Drop(QMimeData* data, QPoint at) {
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &drop);
    return drop.isAccepted();
  }
  // The user presses on the entry and drags: the address the drag carries
  // (empty for another drag object), or nothing when no drag began.
  std::optional<rString> DragEntry(QAbstractItemView* view, int row) {
    const QPoint from = view->visualRect(browser->GetListModel()->index(row, 0)).center();
    EXPECT_TRUE(view->viewport()->rect().contains(from));
    qDeleteAll(view->findChildren<QDrag*>());
    // A drag runs a loop of its own until the drop: the watcher reads the
    // drag there and ends it.
    std::optional<rString> carried;
    auto read = [&] {
      QDrag* drag = view->findChild<QDrag*>();
      if (!drag || carried) return false;
      const auto* object = dynamic_cast<const rUriDragObject*>(drag->mimeData());
      carried = object ? object->GetUri().GetString() : rString();
      return true;
    };
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (!read()) return;
      watcher.stop();
      QDrag::cancel();
    });
    watcher.start(20);
    QWidget* viewport = view->viewport();
    zsapptest::PressAndDrag(viewport, from);
    watcher.stop();
    read();  // a platform whose drag ends at once leaves it for deletion
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(36, 18));
    return carried;
  }
  bool PlugPlayRuns() const {
    for (int i = 0; i < manager->GetStackDepth(); ++i)
      if (manager->GetCommandName(manager->GetStackCommand(i)) == rString("simPlugPlay")) return true;
    return false;
  }
  void Shot(const char* name) {
    w->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    EXPECT_FALSE(zsapptest::Screenshot(w.get(), name).isEmpty());
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> w;
  TFormBrowser* browser = nullptr;
  rOpenGLPanel* panel = nullptr;
  rCommandManager* manager = nullptr;
  dIzuzDialog* previousBox = nullptr;
};

TEST_F(CatalogueWindow, ADoubleClickPlacesTheEntryAndADragLoadsItAtTheFloorPoint) {
  ASSERT_NO_FATAL_FAILURE(Open(MakeFolderCatalogue(), rCatalogueList()));
  ASSERT_NO_FATAL_FAILURE(SelectRoot(0));
  ASSERT_EQ(browser->GetListModel()->rowCount(), 1);
  EXPECT_EQ(browser->GetListModel()->item(0, 2)->text(), "component.dat");
  Shot("catalogue-0-folder");

  DoubleClickEntry(0);
  ASSERT_EQ(zsapptest::ComponentCount(*w), 1);
  EXPECT_TRUE(PlugPlayRuns());
  Shot("catalogue-1-double-click");
  manager->Abort(true);

  ASSERT_TRUE(browser->SelectEntryRow(0));
  std::unique_ptr<QMimeData> drag(browser->lvCatalogueStartDrag());
  ASSERT_NE(dynamic_cast<rUriDragObject*>(drag.get()), nullptr);
  const QPoint at(panel->width() / 2 + 150, panel->height() / 2 + 90);
  const rVector floor = w->GetGraphicsFrame()->FloorPointAt(at);
  ASSERT_TRUE(Drop(drag.get(), at));
  ASSERT_EQ(zsapptest::ComponentCount(*w), 2);
  rSimNode* second = w->GetSimContext()->Simulation.GetWorld()->GetFirstChild()->GetNextSibling();
  const rVector placed = second->Transform()->GetLocalMatrix().GetP();
  EXPECT_NEAR(placed.x, floor.x, 1e-6);
  EXPECT_NEAR(placed.y, floor.y, 1e-6);
  EXPECT_TRUE(PlugPlayRuns());
  Shot("catalogue-2-dragged");
  manager->Abort(true);
}

// The user passes the pointer over the list and drags the entry out of it
// in every view style, the large icons the list starts with first: over an
// entry the pointer is the hand, elsewhere not; the drag carries the
// component's address.
TEST_F(CatalogueWindow, EveryViewStyleShowsTheHandOverAnEntryAndDragsItsAddress) {
  ASSERT_NO_FATAL_FAILURE(Open(MakeFolderCatalogue(), rCatalogueList()));
  ASSERT_NO_FATAL_FAILURE(SelectRoot(0));
  ASSERT_EQ(browser->GetListModel()->rowCount(), 1);
  EXPECT_EQ(browser->GetViewStyle(), 0);
  rUri address(browser->EntryAtRow(0)->Uri);
  address.SetFragment("");
  const char* shots[] = {"catalogue-drag-0-large-icons", "catalogue-drag-1-small-icons", "catalogue-drag-2-list",
                         "catalogue-drag-3-details"};
  for (int style = 0; style < 4; ++style) {
    SCOPED_TRACE(style);
    browser->SetViewStyle(style);
    QAbstractItemView* view = style == 3 ? static_cast<QAbstractItemView*>(browser->GetDetailsView())
                                         : static_cast<QAbstractItemView*>(browser->GetListView());
    ASSERT_TRUE(view->isVisible());
    QCoreApplication::processEvents();  // the items are laid out
    Shot(shots[style]);
    QWidget* viewport = view->viewport();
    const QRect entry = view->visualRect(browser->GetListModel()->index(0, 0));
    // The pointer passes (moves as the platform reports them, no button
    // down; the real pointer stays where it is).
    auto pass = [viewport](QPoint at) {
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(viewport, &move);
    };
    pass(entry.center());
    EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
    const QPoint empty(viewport->width() - 4, viewport->height() - 4);
    ASSERT_FALSE(entry.contains(empty));
    pass(empty);
    EXPECT_NE(viewport->cursor().shape(), Qt::PointingHandCursor);
    const std::optional<rString> carried = DragEntry(view, 0);
    ASSERT_TRUE(carried.has_value()) << "no drag started";
    EXPECT_EQ(*carried, address.GetString());
  }
  browser->SetViewStyle(0);
}

TEST_F(CatalogueWindow, ARunningCommandBlocksDoubleClickAndDrag) {
  ASSERT_NO_FATAL_FAILURE(Open(MakeFolderCatalogue(), rCatalogueList()));
  ASSERT_NO_FATAL_FAILURE(SelectRoot(0));
  ASSERT_TRUE(browser->SelectEntryRow(0));
  std::unique_ptr<QMimeData> freeDrag(browser->lvCatalogueStartDrag());
  ASSERT_NE(dynamic_cast<rUriDragObject*>(freeDrag.get()), nullptr);
  const QPoint at(panel->width() / 2, panel->height() / 2);

  // Everything a user could do while the command manager is busy or off.
  struct Attempt {
    bool dragged = true;
    bool dragObject = true;
    bool dropped = true;
  };
  auto attempt = [&](Attempt& a) {
    DoubleClickEntry(0);
    // The user's press and drag on the entry.
    a.dragged = DragEntry(browser->GetListView(), 0).has_value();
    std::unique_ptr<QMimeData> drag(browser->lvCatalogueStartDrag());
    a.dragObject = dynamic_cast<rUriDragObject*>(drag.get()) != nullptr;
    a.dropped = Drop(freeDrag.get(), at);
  };
  struct Case {
    const char* what;
    std::function<void(Attempt&)> run;
    bool dragStarts;  // a drag begins, with the list's drag object
    bool dropLoads;   // a drag object already made is taken by the view
  };
  CatalogueInsideProbe probe;
  const Case cases[] = {
      // Inside a command's step the view takes no catalogue drag either,
      // not even one whose drag object was made before the command began.
      {"inside a command",
       [&](Attempt& a) {
         probe.work = [&] { attempt(a); };
         manager->Execute(&probe);
         probe.work = nullptr;
       },
       false, false},
      {"the manager disabled",
       [&](Attempt& a) {
         manager->SetEnabled(false);
         attempt(a);
         manager->SetEnabled(true);
       },
       false, false},
      // The shell-drop switch is for files from other programs only.
      {"shell drops switched off",
       [&](Attempt& a) {
         w->GetGraphicsFrame()->SetAllowFileDrops(false);
         attempt(a);
         w->GetGraphicsFrame()->SetAllowFileDrops(true);
       },
       true, true},
  };
  int components = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Attempt a;
    c.run(a);
    // A double click outside a command places the entry too.
    components += int(c.dropLoads) + int(c.dragStarts);
    EXPECT_EQ(zsapptest::ComponentCount(*w), components);
    EXPECT_EQ(a.dragged, c.dragStarts);
    EXPECT_EQ(a.dragObject, c.dragStarts);
    EXPECT_EQ(a.dropped, c.dropLoads);
    manager->Abort(true);
  }
  // Once the command is over, the same double-click loads.
  browser->lvCatalogueDblClick();
  EXPECT_EQ(zsapptest::ComponentCount(*w), ++components);
  manager->Abort(true);

  // A drag that entered the view before a command's step began, dropped
  // while the step runs, adds nothing; the same drop once it is over adds
  // the entry.
  QDragEnterEvent enter(at, Qt::CopyAction, freeDrag.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &enter);
  ASSERT_TRUE(enter.isAccepted());
  bool droppedInside = true;
  probe.work = [&] {
    QDropEvent drop(QPointF(at), Qt::CopyAction, freeDrag.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &drop);
    droppedInside = drop.isAccepted();
  };
  manager->Execute(&probe);
  probe.work = nullptr;
  EXPECT_FALSE(droppedInside);
  EXPECT_EQ(zsapptest::ComponentCount(*w), components);
  EXPECT_FALSE(PlugPlayRuns());
  EXPECT_TRUE(Drop(freeDrag.get(), at));
  EXPECT_EQ(zsapptest::ComponentCount(*w), components + 1);
  EXPECT_TRUE(PlugPlayRuns());
  manager->Abort(true);
}

// Clicks, as the user does, the link of the web page whose text is that.
void ClickWebLink(QTextBrowser* view, const QString& text) {
  const int at = view->toPlainText().indexOf(text);
  ASSERT_GE(at, 0) << text.toStdString();
  QTextCursor cursor(view->document());
  cursor.setPosition(at + 1);
  const QPoint point = view->cursorRect(cursor).center();
  ASSERT_FALSE(view->anchorAt(point).isEmpty()) << "no link at the text";
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
}

TEST_F(CatalogueWindow, AWebRootShowsItsPageAndItsComponentLinkLoadsOnTheClick) {
  CatalogueSite site;
  site.pages["/cat/"] = {"text/html; charset=utf-8",
                         "<html><body><h2>Web Resources</h2><p>Presses for every cell.</p>"
                         "<p><a href=\"parts/Press.NWM\">Box press</a> | <a href=\"https://elsewhere.example/\">"
                         "Maker</a> | <a href=\"get?file=press.nwm\">Asked press</a></p></body></html>"};
  site.pages["/cat/parts/Press.NWM"] = {"application/octet-stream", QByteArray::fromStdString(CataloguePressText())};
  site.pages["/cat/get?file=press.nwm"] = {"application/octet-stream",
                                           QByteArray::fromStdString(CataloguePressText())};
  const std::string address = "http://127.0.0.1:" + std::to_string(site.Port()) + "/cat/";
  rCatalogueList listed;
  listed.Add(TFormBrowser::cataloguedata("Web Resources", rUri(address.c_str())));
  listed.Add(TFormBrowser::cataloguedata("Offline", rUri("http://127.0.0.1:1/")));
  listed.Add(TFormBrowser::cataloguedata("Secure", rUri("https://127.0.0.1:1/")));
  ASSERT_NO_FATAL_FAILURE(Open(MakeFolderCatalogue(), listed));
  // The roots show neither lines nor expand marks: a double-click opens one.
  EXPECT_FALSE(browser->GetTree()->rootIsDecorated());

  ASSERT_NO_FATAL_FAILURE(SelectRoot(1));
  ASSERT_TRUE(browser->IsWebViewShown());
  EXPECT_TRUE(browser->GetWebView()->toPlainText().contains("Presses for every cell."));
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  Shot("catalogue-3-web-root");

  // The link of the web root's own origin loads at once: no question.
  ASSERT_NO_FATAL_FAILURE(ClickWebLink(browser->GetWebView(), "Box press"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return zsapptest::ComponentCount(*w) == 1; }, 10000));
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  EXPECT_EQ(std::count(site.requested.begin(), site.requested.end(), QByteArray("/cat/parts/Press.NWM")), 1);
  EXPECT_TRUE(PlugPlayRuns());
  Shot("catalogue-4-web-link-loaded");
  manager->Abort(true);
  // The component keeps its web address: Save Component offers the
  // component folder, never the passing copy it was read from (which goes
  // with the program, and what was saved into it with it).
  const std::string mine = "file://" + tmp / "mine" + "/";
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.MyComponents", rStoreString(mine.c_str()), 1);
  rSimNode* loaded = w->GetSimContext()->Simulation.GetWorld()->GetFirstChild();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::string(TFormSaveComponent::OfferedFile(loaded).c_str()), mine + "Press.NWM");

  // An address ending in ".nwm" is a component, whatever part of it the
  // ending is.
  ASSERT_NO_FATAL_FAILURE(ClickWebLink(browser->GetWebView(), "Asked press"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return zsapptest::ComponentCount(*w) == 2; }, 10000));
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  EXPECT_EQ(std::count(site.requested.begin(), site.requested.end(), QByteArray("/cat/get?file=press.nwm")), 1);
  manager->Abort(true);

  // An unreachable web root: the box, and the list stays.
  dLogDialog::Default().ClearLog();
  ASSERT_NO_FATAL_FAILURE(SelectRoot(0));
  ASSERT_FALSE(browser->IsWebViewShown());
  ASSERT_NO_FATAL_FAILURE(SelectRoot(2));
  const auto boxes = dLogDialog::Default().Log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, rString("Network error"));
  EXPECT_EQ(std::string(boxes[0].text.c_str()).rfind("Web components unavailable: ", 0), 0u);
  EXPECT_FALSE(browser->IsWebViewShown());
  EXPECT_EQ(browser->GetListModel()->rowCount(), 0);

  // Only an "http" root is a web root: an "https" one is read as a folder,
  // which lists nothing.
  ASSERT_NO_FATAL_FAILURE(SelectRoot(3));
  EXPECT_FALSE(browser->IsWebViewShown());
  EXPECT_EQ(browser->GetListModel()->rowCount(), 0);
}

QByteArray CataloguePicture(QColor colour) {
  QImage image(120, 80, QImage::Format_RGB32);
  image.fill(colour);
  for (int y = 20; y < 60; ++y)
    for (int x = 30; x < 90; ++x) image.setPixel(x, y, qRgb(250, 250, 250));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A web root named as a folder ("/cat/") is asked for at its file form
// ("/cat"), which the root's record keeps. Its site answers that name by
// leading on to the folder, as web servers do, and the page's relative names
// (its picture, its link) resolve inside the folder the page came from, not
// beside it ("/press.png", "/more.html": the picture missing, the link a
// network error box).
TEST_F(CatalogueWindow, AFolderWebRootsRelativeNamesResolveInsideTheFolder) {
  CatalogueSite site;
  const std::string root = "http://127.0.0.1:" + std::to_string(site.Port());
  site.moved["/cat"] = root + "/cat/";
  site.pages["/cat/"] = {"text/html", "<html><body><h2>Web Resources</h2><p><img src=\"press.png\" width=\"120\" "
                                      "height=\"80\"></p><p><a href=\"more.html\">More presses</a></p></body></html>"};
  site.pages["/cat/press.png"] = {"image/png", CataloguePicture(QColor(40, 110, 200))};
  site.pages["/cat/more.html"] = {"text/html", "<html><body><h2>Box presses</h2></body></html>"};
  rCatalogueList listed;
  listed.Add(TFormBrowser::cataloguedata("Web Resources", rUri((root + "/cat/").c_str())));
  ASSERT_NO_FATAL_FAILURE(Open("", listed));

  ASSERT_NO_FATAL_FAILURE(SelectRoot(0));
  ASSERT_TRUE(browser->IsWebViewShown());
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  ASSERT_FALSE(site.requested.empty());
  EXPECT_EQ(site.requested.front(), QByteArray("/cat"));
  ASSERT_EQ(browser->GetRoots().Count(), 1);
  EXPECT_STREQ(browser->GetRoots()[0]->Uri.GetString().c_str(), (root + "/cat").c_str());
  EXPECT_EQ(std::count(site.requested.begin(), site.requested.end(), QByteArray("/cat/press.png")), 1);
  const QImage picture = browser->GetWebView()
                             ->document()
                             ->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(root + "/cat/press.png")))
                             .value<QImage>();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.pixel(5, 5), qRgb(40, 110, 200));
  Shot("catalogue-7-folder-root-page");

  ASSERT_NO_FATAL_FAILURE(ClickWebLink(browser->GetWebView(), "More presses"));
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  EXPECT_TRUE(browser->GetWebView()->toPlainText().contains("Box presses"));
  EXPECT_EQ(std::count(site.requested.begin(), site.requested.end(), QByteArray("/cat/more.html")), 1);
  Shot("catalogue-8-folder-root-link");
}

TEST_F(CatalogueWindow, AWebPageShowsItsPicturesAndStyleFromTheWebRootAndItsLinksNavigateInPlace) {
  CatalogueSite site, other;
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(other.Port());
  other.pages["/spy.png"] = {"image/png", CataloguePicture(Qt::red)};
  site.pages["/cat/"] = {"text/html; charset=utf-8",
                         "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"></head><body>"
                         "<h2>Web Resources</h2><p class=\"lead\">Presses for every cell.</p>"
                         "<p><img src=\"pictures/press.png\" width=\"120\" height=\"80\"> "
                         "<img src=\"" + QByteArray::fromStdString(elsewhere) + "/spy.png\"></p>"
                         "<p><a href=\"more.html\">More presses</a></p></body></html>"};
  site.pages["/cat/style.css"] = {"text/css", ".lead { color: #1060c0; font-weight: bold; }"};
  site.pages["/cat/pictures/press.png"] = {"image/png", CataloguePicture(QColor(40, 110, 200))};
  site.pages["/cat/more.html"] = {"text/html", "<html><body><h2>More presses</h2><img src=\"pictures/press.png\">"
                                               "</body></html>"};
  const std::string address = "http://127.0.0.1:" + std::to_string(site.Port()) + "/cat/";
  rCatalogueList listed;
  listed.Add(TFormBrowser::cataloguedata("Web Resources", rUri(address.c_str())));
  ASSERT_NO_FATAL_FAILURE(Open("", listed));
  std::vector<QUrl> desktop;
  TFormBrowser::OpenUrlHook previous =
      TFormBrowser::SetOpenUrlHook([&desktop](const QUrl& url) { desktop.push_back(url); return true; });

  ASSERT_NO_FATAL_FAILURE(SelectRoot(0));
  ASSERT_TRUE(browser->IsWebViewShown());
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  // The picture and the style sheet came from the web root's site; the
  // picture of another site was never asked for.
  QTextDocument* page = browser->GetWebView()->document();
  const QImage picture =
      page->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(address + "pictures/press.png")))
          .value<QImage>();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.pixel(5, 5), qRgb(40, 110, 200));
  EXPECT_TRUE(other.requested.empty());
  EXPECT_EQ(std::count(site.requested.begin(), site.requested.end(), QByteArray("/cat/style.css")), 1);
  // The style sheet's colour is on the paragraph it names.
  const QTextBlock lead = page->findBlock(page->toPlainText().indexOf("Presses for every cell."));
  EXPECT_EQ(lead.begin().fragment().charFormat().foreground().color(), QColor(0x10, 0x60, 0xc0));
  // On screen: the picture's blue stands in the page.
  const QImage shown = browser->GetWebView()->viewport()->grab().toImage();
  bool blue = false;
  for (int y = 0; y < shown.height() && !blue; ++y)
    for (int x = 0; x < shown.width() && !blue; ++x) blue = shown.pixel(x, y) == qRgb(40, 110, 200);
  EXPECT_TRUE(blue);
  Shot("catalogue-5-web-page-pictures");

  // An ordinary link shows its page here, not on the desktop.
  browser->GetWebView()->anchorClicked(QUrl("more.html"));
  EXPECT_TRUE(desktop.empty());
  EXPECT_TRUE(browser->IsWebViewShown());
  EXPECT_TRUE(browser->GetWebView()->toPlainText().contains("More presses"));
  EXPECT_FALSE(browser->GetWebView()->toPlainText().contains("Presses for every cell."));
  Shot("catalogue-6-web-link-in-place");
  // A mail link still goes to the desktop.
  browser->GetWebView()->anchorClicked(QUrl("mailto:sales@example.com"));
  ASSERT_EQ(desktop.size(), 1u);
  EXPECT_EQ(desktop[0].scheme(), "mailto");
  TFormBrowser::SetOpenUrlHook(previous);
}

}  // namespace
