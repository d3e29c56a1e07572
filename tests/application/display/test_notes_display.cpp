// Notes in the 3D view on a real display: a note shows as a picture at the
// centre of its node that keeps its size in pixels, a click on it opens the
// note editor, right-clicking it offers "Delete Note", "Add Note" on the
// view's menu gives a node a note, and hiding the notes hides pictures and
// editor. Each stage leaves a screenshot.
#include <QAction>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "ropenglpanel.h"
#include "startup/rparameterinfo.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcmdevent.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rmaterial.h"
#include "scene/rdsgnode.h"
#include "scene/rlayer.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "service/rselection.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsetnotesvisibilitycommand.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "zipfixture.h"
#include "mainwindow/unitmain.h"
#include "notes/unitmainnotes.h"
#include "notes/unitnote.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitcredits.h"

namespace {

// Two boxes side by side; the press carries a note.
const char* const kLayout =
    "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\n"
    "Node \"rSimResource\"\n{\nName \"Press\"\nId 1\nNodeClass\n{\nId 1\nFeature \"rPrimitiveBoxFeature\"\n{\nName "
    "\"Body\"\nId 1\nLength \"600\"\nWidth \"600\"\nHeight \"900\"\n}\n}\nFunctionality \"rNote\"\n{\nId 1\nName "
    "\"Note\"\nNote \"Check the guard\"\n}\n}\n"
    "Node \"rSimResource\"\n{\nName \"Table\"\nId 2\nNodeClass\n{\nId 2\nFeature "
    "\"rPrimitiveBoxFeature\"\n{\nName \"Top\"\nId 1\nLength \"800\"\nWidth \"800\"\nHeight \"700\"\n}\n}\n"
    "Location 1 0 0 0 0 1 0 0 0 0 1 0 1500 0 0 1\n}\n}\n";

class NotesDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    rEnvironment::GetGlobal()->SetEntry("Application.Docking", nullptr, 0);
    w = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, Args(), rString(tmp / "Zemostudio")));
    w->resize(1100, 800);
    w->show();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*w, false));
    panel = w->GetGraphicsFrame()->GetPanel();
    editor = qobject_cast<TFormNote*>(w->findChild<QWidget*>("FormNote"));
    ASSERT_NE(editor, nullptr);
    const std::string file = tmp / "notes.nwm";
    zstest::WriteFile(file, kLayout);
    Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + file).c_str())));
    press = w->GetSimContext()->Simulation.GetWorld()->GetFirstChild();
    ASSERT_NE(press, nullptr);
    table = press->GetNextSibling();
    ASSERT_NE(table, nullptr);
    w->GetGraphicsFrame()->ViewFront();
  }
  void TearDown() override {
    if (editor) editor->hide();
    w.reset();
    for (const char* key : {"Application.Docking", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  virtual QStringList Args() { return {"Zemostudio"}; }
  rCommandManager& Manager() { return w->GetCommandManager()->GetManager(); }
  rSetNotesVisibilityCommand* Visibility() {
    return dynamic_cast<rSetNotesVisibilityCommand*>(Manager().ResolveCommand("simSetNotesVisibility"));
  }
  static rNote* NoteOf(rSimNode* node) {
    for (rFunctionality* f = static_cast<rFunctionality*>(node->Functionalities().head); f;
         f = rTDLinkList<rFunctionality>::Next(f))
      if (auto* n = dynamic_cast<rNote*>(f)) return n;
    return nullptr;
  }
  QImage Frame() {
    w->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    return panel->grabFramebuffer();
  }
  // The box around the pixels of the note picture's sheet (yellow for a
  // note, orange for the one in the editor); empty when none shows.
  static QRect Sheet(const QImage& image, QRgb colour) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
    return box;
  }
  // Moves the mouse to a point of the view and clicks there; returns once
  // what the click queued has run and the view has drawn the outcome.
  void ClickView(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    zsapptest::Hover(panel, at);
    QTest::mouseClick(panel, button, mods, at);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  }
  static constexpr QRgb kYellow = qRgb(255, 232, 90);
  static constexpr QRgb kOrange = qRgb(255, 150, 40);

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> w;
  rOpenGLPanel* panel = nullptr;
  TFormNote* editor = nullptr;
  rSimNode* press = nullptr;
  rSimNode* table = nullptr;
};

TEST_F(NotesDisplay, ANoteShowsAsAPictureOfFixedSizeThatOpensTheEditor) {
  rNote* note = NoteOf(press);
  ASSERT_NE(note, nullptr);
  ASSERT_NE(w->GetNoteBillboard(note), nullptr);
  ASSERT_NE(Visibility(), nullptr);
  // Notes start hidden.
  EXPECT_FALSE(w->GetNotesLayer()->GetVisibility());
  EXPECT_TRUE(Sheet(Frame(), kYellow).isEmpty());
  Visibility()->SetVisibility(true);
  const QImage shown = Frame();
  const QRect sheet = Sheet(shown, kYellow);
  ASSERT_FALSE(sheet.isEmpty());
  zsapptest::Screenshot(w.get(), "notes-billboard");
  // The picture's 24 pixels stay 24 when the camera moves away.
  EXPECT_NEAR(sheet.height(), 22, 2);
  r3dWindowData& data = w->GetGraphicsFrame()->GetWindowData();
  const double distance = data.GetDistance(), farPlane = data.GetFar();
  data.SetPerspective(data.GetFieldOfView(), data.GetNear(), farPlane * 10.0);
  data.SetDistance(distance * 2.5);
  const QImage away = Frame();
  const QRect far = Sheet(away, kYellow);
  ASSERT_FALSE(far.isEmpty());
  EXPECT_EQ(far.size(), sheet.size());
  zsapptest::Screenshot(w.get(), "notes-billboard-far");
  data.SetDistance(distance);
  data.SetPerspective(data.GetFieldOfView(), data.GetNear(), farPlane);
  Frame();

  // A left click with Shift does nothing; a plain one opens the editor
  // with the note's text, and its picture turns to the active one.
  ClickView(sheet.center(), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_FALSE(editor->isVisible());
  ClickView(sheet.center(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isVisible(); }, 2000));
  EXPECT_EQ(editor->GetCurrentNote(), note);
  EXPECT_EQ(editor->GetEditor()->toPlainText(), "Check the guard");
  EXPECT_FALSE(Sheet(Frame(), kOrange).isEmpty());
  zsapptest::Screenshot(w.get(), "notes-editor-open");
  zsapptest::Screenshot(editor, "notes-editor");

  // Edited text goes into the note when the editor closes, and the layout
  // counts as changed.
  Manager().ClearWorldModified();
  editor->GetEditor()->setPlainText("Guard checked, see http://example.com/guard");
  editor->hide();
  EXPECT_STREQ(note->GetText(), "Guard checked, see http://example.com/guard");
  EXPECT_TRUE(Manager().IsWorldModified());
  // Closing an emptied editor keeps the note's text (and its picture), and
  // the layout does not count as changed.
  Manager().ClearWorldModified();
  w->ShowNoteEditor(note);
  editor->GetEditor()->clear();
  editor->hide();
  EXPECT_STREQ(note->GetText(), "Guard checked, see http://example.com/guard");
  EXPECT_FALSE(Manager().IsWorldModified());
  w->ShowNoteEditor(note);
  EXPECT_EQ(editor->GetEditor()->toPlainText(), "Guard checked, see http://example.com/guard");
  editor->hide();
  EXPECT_NE(w->GetNoteBillboard(note), nullptr);
  EXPECT_FALSE(Sheet(Frame(), kYellow).isEmpty());

  // Hiding the notes hides pictures and editor; showing them again brings
  // the pictures back but not the editor.
  w->ShowNoteEditor(note);
  ASSERT_TRUE(editor->isVisible());
  Manager().Execute("simSetNotesVisibility");
  EXPECT_FALSE(w->GetNotesLayer()->GetVisibility());
  EXPECT_FALSE(editor->isVisible());
  const QImage hidden = Frame();
  EXPECT_TRUE(Sheet(hidden, kYellow).isEmpty());
  EXPECT_TRUE(Sheet(hidden, kOrange).isEmpty());
  // A click where the picture was reaches no note.
  ClickView(sheet.center(), Qt::LeftButton);
  EXPECT_FALSE(editor->isVisible());
  zsapptest::Screenshot(w.get(), "notes-hidden");
  Manager().Execute("simSetNotesVisibility");
  EXPECT_FALSE(Sheet(Frame(), kYellow).isEmpty() && Sheet(Frame(), kOrange).isEmpty());
  EXPECT_FALSE(editor->isVisible());
}

// The note picture and the editor's one are blended billboards: white
// under the picture, so its own colours are the ones drawn.
TEST_F(NotesDisplay, BothNoteMaterialsAreBlendedWhiteBillboards) {
  rNote* note = NoteOf(press);
  ASSERT_NE(note, nullptr);
  Visibility()->SetVisibility(true);
  auto material = [&] {
    rDsgElement* billboard = w->GetNoteBillboard(note);
    EXPECT_NE(billboard, nullptr);
    rGeoSet* set = billboard && billboard->GetGeoContainer() ? billboard->GetGeoContainer()->GetSet(0) : nullptr;
    return set ? set->GetMaterial() : nullptr;
  };
  rMaterial* plain = material();
  ClickView(Sheet(Frame(), kYellow).center(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isVisible(); }, 2000));
  rMaterial* active = material();
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(active, nullptr);
  EXPECT_NE(plain, active);
  for (rMaterial* m : {plain, active}) {
    SCOPED_TRACE(m->GetName().c_str());
    EXPECT_EQ(m->GetTransparencyMode(), 2);
    EXPECT_EQ(m->GetBlendMode(), 3);
    EXPECT_EQ(m->GetMode(), 1);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(m->GetAmbient()[i], 1.0f) << i;
      EXPECT_EQ(m->GetDiffuse()[i], 1.0f) << i;
    }
    EXPECT_NE(m->GetTexture1(), nullptr);
  }
}

TEST_F(NotesDisplay, NotesAreAddedFromTheViewMenuAndDeletedFromTheirOwn) {
  Visibility()->SetVisibility(true);
  QImage before = Frame();
  const QRect pressSheet = Sheet(before, kYellow);
  ASSERT_FALSE(pressSheet.isEmpty());
  EXPECT_EQ(NoteOf(table), nullptr);

  // Right click on the table: the view's menu offers "Add Note".
  rDsgElement* tableView = table->Visualization();
  ASSERT_NE(tableView, nullptr);
  const QPoint onTable(pressSheet.center().x() + 260, pressSheet.center().y());
  auto* menu = w->GetViewMenu();
  auto* addNote = menu->findChild<QAction*>("miAddNote");
  ASSERT_NE(addNote, nullptr);
  ClickView(onTable, Qt::RightButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
  EXPECT_EQ(w->GetPickedNode(), table);
  EXPECT_TRUE(addNote->isVisible());
  zsapptest::Screenshot(menu, "notes-add-menu");
  menu->close();
  addNote->trigger();
  rNote* added = NoteOf(table);
  ASSERT_NE(added, nullptr);
  ASSERT_NE(w->GetNoteBillboard(added), nullptr);
  ASSERT_TRUE(editor->isVisible());  // a new note opens for writing
  EXPECT_EQ(editor->GetCurrentNote(), added);
  QTest::keyClicks(editor->GetEditor(), "Oil weekly");
  editor->hide();
  EXPECT_STREQ(added->GetText(), "Oil weekly");
  QImage two = Frame();
  zsapptest::Screenshot(w.get(), "notes-two-notes");
  const QRect both = Sheet(two, kYellow);
  EXPECT_GT(both.width(), 200);  // one picture on each box

  // "Add Note" again on the same node adds nothing.
  ClickView(onTable, Qt::RightButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
  EXPECT_FALSE(addNote->isVisible());
  menu->close();
  w->miAddNoteClick();
  int notes = 0;
  for (rFunctionality* f = static_cast<rFunctionality*>(table->Functionalities().head); f;
       f = rTDLinkList<rFunctionality>::Next(f))
    notes += dynamic_cast<rNote*>(f) != nullptr;
  EXPECT_EQ(notes, 1);

  // With notes hidden the menu offers no note.
  Visibility()->SetVisibility(false);
  ClickView(onTable + QPoint(0, 40), Qt::RightButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
  EXPECT_FALSE(addNote->isVisible());
  menu->close();
  Visibility()->SetVisibility(true);
  Frame();

  // Right click on the press's picture: the notes' menu; "Delete Note"
  // removes the note and its picture.
  rNote* pressNote = NoteOf(press);
  QMenu* notesMenu = w->GetNotesMenu();
  ClickView(pressSheet.center(), Qt::RightButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return notesMenu->isVisible(); }, 2000));
  EXPECT_EQ(editor->GetCurrentNote(), pressNote);
  EXPECT_FALSE(editor->isVisible());
  zsapptest::Screenshot(notesMenu, "notes-delete-menu");
  notesMenu->close();
  EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  if (menu->isVisible()) menu->close();
  notesMenu->findChild<QAction*>("miDeleteNote")->trigger();
  EXPECT_EQ(NoteOf(press), nullptr);
  EXPECT_EQ(editor->GetCurrentNote(), nullptr);
  EXPECT_EQ(w->GetNoteBillboard(pressNote), nullptr);
  EXPECT_EQ(Manager().GetHandleController()->GetHandleCount(w->GetNoteHandleCommand()), 1);
  const QImage after = Frame();
  EXPECT_TRUE(Sheet(after, kYellow).intersected(pressSheet).isEmpty());
  EXPECT_FALSE(Sheet(after, kYellow).isEmpty());  // the table's note stays
  zsapptest::Screenshot(w.get(), "notes-deleted");
}

// A change of the current selection class picks the node under the view's
// mouse again, as opening the view's menu does.
TEST_F(NotesDisplay, AClassChangePicksTheNodeUnderTheMouse) {
  Visibility()->SetVisibility(true);
  const QRect pressSheet = Sheet(Frame(), kYellow);
  ASSERT_FALSE(pressSheet.isEmpty());
  zsapptest::Hover(panel, QPoint(pressSheet.center().x() + 260, pressSheet.center().y()));
  w->SetPickedNode(nullptr);
  rSelectionPool* pool = Manager().GetSelectionPool();
  ASSERT_NE(pool, nullptr);
  rSelection* nodes = pool->GetSelectionClass(rSimNodeSelection::ClassID);
  ASSERT_NE(nodes, nullptr);
  ASSERT_NE(pool->GetCurrent(), nodes);
  pool->SetCurrent(nodes);
  EXPECT_EQ(w->GetPickedNode(), table);
}

TEST_F(NotesDisplay, AComponentLeavingTheWorldTakesItsPicturesAndClosesTheEditor) {
  rNote* note = NoteOf(press);
  Visibility()->SetVisibility(true);
  w->ShowNoteEditor(note);
  ASSERT_TRUE(editor->isVisible());
  editor->GetEditor()->setPlainText("kept");
  w->RemoveComponentNotes(static_cast<rSimResource*>(press));
  EXPECT_FALSE(editor->isVisible());
  EXPECT_STREQ(note->GetText(), "kept");  // closing wrote it back
  EXPECT_EQ(w->GetNoteBillboard(note), nullptr);
  EXPECT_EQ(Manager().GetHandleController()->GetHandleCount(w->GetNoteHandleCommand()), 0);
  // Back in the world: the picture comes back.
  w->AddComponentNotes(static_cast<rSimResource*>(press));
  EXPECT_NE(w->GetNoteBillboard(note), nullptr);
  // A note that dies while it is in the editor closes it without writing.
  w->ShowNoteEditor(note);
  press->RemoveFunctionality(note);
  delete note;
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(editor->GetCurrentNote(), nullptr);
  EXPECT_EQ(Manager().GetHandleController()->GetHandleCount(w->GetNoteHandleCommand()), 0);
}

// Where the X server stacks a top-level window among the screen's windows,
// the lowest first; -1 when it is not there.
int StackingIndex(QWidget& window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return -1;
  xcb_connection_t* c = x11->connection();
  const auto children = [c](xcb_window_t of, xcb_window_t* root, xcb_window_t* parent) {
    std::vector<xcb_window_t> list;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, of), nullptr);
    if (!tree) return list;
    *root = tree->root;
    *parent = tree->parent;
    const xcb_window_t* first = xcb_query_tree_children(tree);
    list.assign(first, first + xcb_query_tree_children_length(tree));
    std::free(tree);
    return list;
  };
  // A window manager may have framed the window: the frame is what is stacked.
  xcb_window_t root = 0, parent = 0, top = xcb_window_t(window.winId());
  for (int depth = 0; depth < 8; ++depth) {
    (void)children(top, &root, &parent);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  const std::vector<xcb_window_t> stack = children(root, &root, &parent);
  const auto at = std::find(stack.begin(), stack.end(), top);
  return at == stack.end() ? -1 : int(at - stack.begin());
}

// A note's window stays on top of the program; the credits dialog, modal,
// comes above it, so the note never hides the buttons the user must press
// ("notes-credits-above-note").
TEST_F(NotesDisplay, TheCreditsDialogComesAboveAnOpenNote) {
  Visibility()->SetVisibility(true);
  w->ShowNoteEditor(NoteOf(press));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  // The note covers the middle of the main window, where the credits show.
  editor->setGeometry(QRect(QPoint(0, 0), QSize(700, 500)).translated(w->geometry().center() - QPoint(350, 250)));
  editor->GetEditor()->setPlainText("Check the guard");
  QTest::qWait(0);
  auto* credits = qobject_cast<TFormCredits*>(GetFormByName("FormCredits"));
  ASSERT_NE(credits, nullptr);
  bool shown = false;
  credits->RunModal = [&](TFormCredits& f) {
    f.move(w->geometry().center() - f.rect().center());
    f.show();
    [&] { ASSERT_TRUE(QTest::qWaitForWindowExposed(&f)); }();
    // The X server stacks the dialog above the note. The screen itself is
    // shared with the other test processes, whose windows may lie over both,
    // so the order of the two is what is read, not a pixel.
    shown = QTest::qWaitFor(
        [&] {
          const int note = StackingIndex(*editor);
          return note >= 0 && StackingIndex(f) > note;
        },
        5000);
    zsapptest::SaveScreenshot(zsapptest::GrabScreen(), "notes-credits-above-note");
    f.ButtonCancelClick();
    return f.Result();
  };
  auto* item = w->findChild<QAction*>("miCredits");
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_TRUE(shown) << "the note hides the credits' buttons";
  EXPECT_TRUE(editor->isVisible());
}

// A skin that brings its own note picture: an odd-sized 5 x 3 magenta one
// in the TGA format, stored from the top down.
class NotesSkinDisplay : public NotesDisplay {
protected:
  QStringList Args() override {
    std::string tga("\0\0\x02\0\0\0\0\0\0\0\0\0\x05\0\x03\0\x20\x28", 18);
    for (int i = 0; i < 15; ++i) tga += std::string("\xff\0\xff\xff", 4);
    // A program billboard whose left half is clear.
    std::string wex("\0\0\x02\0\0\0\0\0\0\0\0\0\x04\0\x01\0\x20\x28", 18);
    for (int i = 0; i < 4; ++i) wex += i < 2 ? std::string("\x10\x20\x30\0", 4) : std::string("\x10\x20\x30\xff", 4);
    zstest::WriteZip(tmp / "skin.zip", {{"imgNoteBillboard.tga", tga}, {"imgWexProgramBillboard.tga", wex}});
    zstest::WriteFile(tmp / "p.ini", "[P]\nSkinFile=" + (tmp / "skin.zip") + "\n");
    return {"Zemostudio", QString::fromStdString("/i=" + (tmp / "p.ini")), "/p=P"};
  }
};

TEST_F(NotesSkinDisplay, TheSkinsPictureIsDrawnAtItsSizeInPixels) {
  Visibility()->SetVisibility(true);
  const QImage frame = Frame();
  const QRect sheet = Sheet(frame, qRgb(255, 0, 255));
  EXPECT_EQ(sheet.size(), QSize(5, 3));
  EXPECT_TRUE(Sheet(frame, kYellow).isEmpty());
  // The active picture is not in this skin: the built-in one stands in.
  w->ShowNoteEditor(NoteOf(press));
  EXPECT_FALSE(Sheet(Frame(), kOrange).isEmpty());
}

// The main window hands single skin pictures (the program and controller
// billboards) over as read, so a clear part stays clear when drawn.
TEST_F(NotesSkinDisplay, SingleSkinPicturesKeepTheirTransparency) {
  const QImage picture = w->LoadSkinBitmap("imgWexProgramBillboard.tga");
  ASSERT_EQ(picture.size(), QSize(4, 1));
  ASSERT_TRUE(picture.hasAlphaChannel());
  EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(picture.pixelColor(3, 0), QColor(0x30, 0x20, 0x10, 0xff));  // stored blue, green, red
  EXPECT_TRUE(w->LoadSkinBitmap("imgWexProgramActiveBillboard.tga").isNull());
}

}  // namespace
