/*
 * Lets tests drive the program's Qt windows as a user would and wait on what the event loop brings
 * about. An event filter with a timer closes modal windows that go unanswered, while one-shot
 * pollers run a test's action once a dialog or menu is up. The input helpers send presses, drags,
 * keys and wheel turns, and the waiting helpers spin the event loop until a condition holds or
 * time runs out. A window is built first, then shown, then waited on until its 3D view has drawn,
 * and only then used. Helpers that assert return early on failure, so a caller has to check for
 * fatal failures itself.
 */
#include "apptestsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSizeF>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "scene/rdsgnode.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rparameterinfo.h"
#include "view3d/rcgraphicsframe.h"
#include "view3d/rglformat.h"
#include "ropenglpanel.h"
#include "testsupport.h"

namespace zsapptest {

void SetDefaultSurfaceFormat() { SetDefaultGLFormat(); }

// Hands out a reference, so a test can shorten the limit. The value is read when a modal window is
// shown, so a change leaves the deadlines of windows already open as they are.
std::chrono::milliseconds& ModalLimit() {
  static std::chrono::milliseconds limit{60000};
  return limit;
}

namespace {

// There is no current test while the test program starts or ends, so a fixed name stands in for
// the null pointer.
QString RunningTestName() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test ? QString("%1.%2").arg(test->test_suite_name(), test->name()) : QString("outside-tests");
}

// Class, title and what the window says: a box's texts, else its labels.
std::string Describe(QWidget* window) {
  QStringList texts;
  if (auto* box = qobject_cast<QMessageBox*>(window)) {
    texts << box->text() << box->informativeText();
  } else if (auto* files = qobject_cast<QFileDialog*>(window)) {
    texts << files->directory().absolutePath();
    // Finds the name field by the object name Qt gives it. A native dialog has no such child, and
    // then only the folder is told.
    if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit")) texts << edit->text();
  } else {
    for (QLabel* label : window->findChildren<QLabel*>())
      if (label->isVisible()) texts << label->text();
  }
  // An empty string equals a null one in Qt, so this drops blank texts and keeps the joined list
  // free of empty parts.
  texts.removeAll(QString());
  QString what = QString("%1 \"%2\"").arg(window->metaObject()->className(), window->windowTitle());
  if (!texts.isEmpty()) what += ": " + texts.join(" | ");
  return what.toStdString();
}

// Closes the window as Escape would: a box through its No or Cancel button
// (never a Yes), a dialog rejected, anything else closed.
void Dismiss(QWidget* window) {
  // A box without a No or Cancel button falls through to the dialog case below, since a message
  // box is a dialog too.
  if (auto* box = qobject_cast<QMessageBox*>(window)) {
    for (QAbstractButton* button : box->buttons()) {
      const QMessageBox::ButtonRole role = box->buttonRole(button);
      if (role == QMessageBox::RejectRole || role == QMessageBox::NoRole) {
        button->click();
        return;
      }
    }
  }
  if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->reject();
  else window->close();
}

// Collects modal windows as they are shown and checks their deadlines from a timer. The timer also
// fires inside the nested event loop of a modal dialog, which is what lets it end a dialog that is
// blocking the test.
class ModalWatchdog : public QObject {
public:
  explicit ModalWatchdog(QObject* parent) : QObject(parent) {
    // Installed on the application, the filter sees the events of all the widgets, so no window
    // has to register itself.
    qApp->installEventFilter(this);
    connect(&timer_, &QTimer::timeout, this, &ModalWatchdog::Check);
    timer_.start(100);
  }

protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    // The widget test has to come before the cast below: the application filter also receives
    // events of objects that are no widgets, such as the QWindow behind a widget.
    if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(object);
    if (!widget->isWindow()) return false;
    if (widget->isModal()) Watch(widget);
    if (auto* files = qobject_cast<QFileDialog*>(widget)) GuardSaveTarget(files);
    // The event is only observed; returning true would keep the window from being shown properly.
    return false;
  }

private:
  struct Watched {
    // Becomes null when the window is destroyed, so an entry never keeps a dangling pointer.
    QPointer<QWidget> window;
    QDeadlineTimer deadline;
  };

  void Watch(QWidget* window) {
    // A window shown again (a dialog the program keeps) gets a new time.
    std::erase_if(watched_, [window](const Watched& w) { return w.window == window; });
    watched_.push_back({window, QDeadlineTimer(ModalLimit().count())});
  }

  void Check() {
    // Windows that were answered or destroyed leave the list here, before any deadline is looked
    // at, so they are not reported.
    std::erase_if(watched_, [](const Watched& w) { return !w.window || !w.window->isVisible(); });
    // The newest first: it runs the innermost modal loop.
    for (auto it = watched_.rbegin(); it != watched_.rend(); ++it) {
      if (!it->deadline.hasExpired()) continue;
      QPointer<QWidget> window = it->window;
      // Turns the reverse iterator into the forward one for the same element. With three entries
      // and the last one expired, next(it).base() points at index 2. The entry goes before the
      // report, so one showing is reported once; the iterators are invalid afterwards, hence the
      // return below.
      watched_.erase(std::next(it).base());
      const std::string what = Describe(window);
      const QString shot = Screenshot(window, "unanswered-" + RunningTestName());
      // A non-fatal failure: the test is marked failed, but control goes on to close the window,
      // and the blocked test code can return.
      ADD_FAILURE() << "a window waited " << ModalLimit().count() << " ms for an answer that no test gave, "
                    << "and is closed: " << what << (shot.isEmpty() ? "" : " (screenshot " + shot.toStdString() + ")");
      // Asked again because the pointer clears itself if the window went away while it was
      // described and grabbed.
      if (window) Dismiss(window);
      return;
    }
  }

  // The test support's last guard: a test that lets a save dialog hand back
  // a file of the source tree is stopped before the program writes it.
  static void GuardSaveTarget(QFileDialog* dialog) {
    // A dialog may be shown many times; the property marks it so that the signal is connected
    // once.
    if (dialog->property("zsSaveTargetGuard").toBool()) return;
    dialog->setProperty("zsSaveTargetGuard", true);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [dialog](const QStringList& files) {
      // Tested when files are chosen rather than when the dialog is shown, because the mode can be
      // set in between.
      if (dialog->acceptMode() != QFileDialog::AcceptSave) return;
      for (const QString& file : files) {
        if (!zstest::InSourceTree(file.toStdString())) continue;
        std::fprintf(stderr, "test support: %s chose %s in a save dialog, inside the source tree; stopped before "
                     "anything is written there\n", RunningTestName().toUtf8().constData(), file.toUtf8().constData());
        std::fflush(stderr);
        std::abort();
      }
    });
  }

  QTimer timer_;
  std::vector<Watched> watched_;
};

}  // namespace

void InstallModalWatchdog() {
  // The application object owns the watchdog, so it must exist before this call. Further calls do
  // nothing.
  static ModalWatchdog* watchdog = nullptr;
  if (!watchdog) watchdog = new ModalWatchdog(qApp);
}

// Every way out that fails rejects the dialog first. Otherwise its modal loop would go on and the
// code that opened it would not return.
void TypeIntoFileDialog(QFileDialog& dialog, const QString& path) {
  if (dialog.acceptMode() == QFileDialog::AcceptSave && zstest::InSourceTree(path.toStdString())) {
    dialog.reject();
    FAIL() << "refused: a test saves " << path.toStdString() << " inside the source tree; tests save into a TempDir";
  }
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  if (!edit) {
    dialog.reject();
    FAIL() << "the file dialog has no file name field";
  }
  // While its name field lacks the keyboard focus, the dialog keeps a file
  // selected in its list when a name is typed and puts that file's name
  // back into the field whenever its list changes (filled in the
  // background); Return then takes the selected file, not the typed one.
  // So the name is typed only once the field has the focus, and Return
  // pressed only once the dialog's own choice is the typed file.
  // The display tests of a run share one X server, so another test's window
  // may take the keyboard focus at any moment: it is asked back (at most
  // every 250 ms) until the dialog holds it, and the typed name put back
  // when the dialog replaced it meanwhile.
  QElapsedTimer sinceAsked;
  // Answers true only when the field already has the focus. After asking for it the answer is
  // still false, since the window system grants activation later; a following poll sees the
  // result.
  const auto holdFocus = [&] {
    if (edit->hasFocus()) return true;
    if (!sinceAsked.isValid() || sinceAsked.elapsed() >= 250) {
      dialog.raise();
      dialog.activateWindow();
      edit->setFocus(Qt::OtherFocusReason);
      sinceAsked.restart();
    }
    return false;
  };
  if (!QTest::qWaitFor(holdFocus, 20000)) {
    dialog.reject();
    FAIL() << "the file dialog's name field got no keyboard focus";
  }
  edit->setText(path);
  const QFileInfo wanted(path);
  // True only if focus, text and the dialog's own selection agree in the same poll. The focus is
  // read a second time because setting the text or querying the selection comes after the first
  // check. Comparing as QFileInfo matches the file rather than the spelling of its path.
  const auto chosen = [&] {
    if (!holdFocus()) return false;
    if (edit->text() != path) edit->setText(path);
    const QStringList files = dialog.selectedFiles();
    return edit->hasFocus() && files.size() == 1 && QFileInfo(files.first()) == wanted;
  };
  if (!QTest::qWaitFor(chosen, 20000)) {
    const QStringList files = dialog.selectedFiles();
    dialog.reject();
    FAIL() << "the file dialog chose " << files.join(", ").toStdString() << " instead of the typed "
           << path.toStdString();
  }
  // Checked and pressed with no event in between: nothing can change the
  // choice before Return takes it.
  QTest::keyClick(edit, Qt::Key_Return);
  // The dialog may stay open after Return, for instance to ask a question, so its closing is the
  // proof that the name was taken.
  if (!QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000)) {
    dialog.reject();
    FAIL() << "the file dialog did not take " << path.toStdString();
  }
}

// Waits for a condition that depends on the window being active. The condition is evaluated only
// in polls where the window is active, and activation is asked for again at most every 250 ms, as
// other windows on the screen may take it.
bool WaitWhileActive(QWidget& window, const std::function<bool()>& done, int ms) {
  QElapsedTimer sinceAsked;
  return QTest::qWaitFor(
      [&] {
        if (!window.isActiveWindow() && (!sinceAsked.isValid() || sinceAsked.elapsed() >= 250)) {
          window.raise();
          window.activateWindow();
          sinceAsked.restart();
        }
        return window.isActiveWindow() && done();
      },
      ms);
}

QString ScreenshotDir() {
  const char* env = std::getenv("ZS_SCREENSHOT_DIR");
  // A variable that is set but empty counts as unset, so the pictures then go to the built-in
  // folder.
  const QString dir = QString::fromUtf8(env && *env ? env : ZS_SCREENSHOT_DIR_DEFAULT);
  QDir().mkpath(dir);
  return dir;
}

// Returns the path written, or an empty string if saving failed; callers test for the empty
// string. A picture of the same name is overwritten.
QString SaveScreenshot(const QImage& image, const QString& name) {
  const QString path = ScreenshotDir() + "/" + name + ".png";
  return image.save(path) ? path : QString();
}

QString Screenshot(QWidget* widget, const QString& name) { return SaveScreenshot(widget->grab().toImage(), name); }

// Paints a second widget, such as an open popup, onto the picture of the window, because grabbing
// a window leaves out other top-level windows. The combined picture replaces the first one under
// the same name.
QString ScreenshotWith(QWidget* window, QWidget* over, const QString& name) {
  const QString path = Screenshot(window, name);
  if (path.isEmpty()) return path;
  QImage picture(path);
  QPainter painter(&picture);
  // The difference of the two global origins is the place inside the picture: a popup at (300,
  // 200) over a window at (100, 50) is drawn at (200, 150).
  painter.drawImage(over->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), over->grab().toImage());
  painter.end();
  return SaveScreenshot(picture, name);
}

PaintedTexts::PaintedTexts(QLabel* label) : label_(label) {
  if (label_) label_->installEventFilter(this);
}

PaintedTexts::~PaintedTexts() {
  if (label_) label_->removeEventFilter(this);
}

// Also accepts the label's present text, which may not have been painted yet. A text that was set
// and replaced between two paints is not found.
bool PaintedTexts::Showed(const QString& text) const {
  return texts_.contains(text) || (label_ && label_->text() == text);
}

bool PaintedTexts::eventFilter(QObject* watched, QEvent* event) {
  // Noted on each paint event, just before the label handles it, so a message that shows only
  // briefly is kept even if the test looks later.
  if (watched == label_ && event->type() == QEvent::Paint) texts_ << label_->text();
  return false;
}

QImage GrabScreen() {
  // The repaint between the two syncs draws at once instead of waiting for the event loop, and the
  // second sync lets the window system handle that drawing before the screen is read.
  QGuiApplication::sync();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) window->repaint();
  QGuiApplication::sync();
  return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// Sends the move directly and leaves the real pointer where it is. No button is held, so Qt
// delivers it only to widgets with mouse tracking.
void Hover(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

void ClickChild(QWidget* parent, const char* name) {
  QWidget* child = parent->findChild<QWidget*>(name);
  ASSERT_NE(child, nullptr) << name;
  ASSERT_TRUE(child->isVisible()) << name;
  QTest::mousePress(child, Qt::LeftButton);
  QTest::mouseRelease(child, Qt::LeftButton);
}

// Waits for a frame finished after this call, since swaps are counted from here on. A null widget
// gives false.
bool WaitForFrame(QOpenGLWidget* widget, int timeoutMs) {
  if (!widget) return false;
  int swapped = 0;
  const QMetaObject::Connection counting =
      QObject::connect(widget, &QOpenGLWidget::frameSwapped, widget, [&swapped] { ++swapped; });
  widget->update();
  const bool drawn = QTest::qWaitFor([&] { return swapped > 0; }, timeoutMs);
  // The counter is a local variable captured by reference, so the connection must end before the
  // function returns; a later frame would write to a dead stack slot.
  QObject::disconnect(counting);
  return drawn;
}

// Builds the window from a made-up command line without showing it. Given "A=1" as ini, the file
// holds section [P] with that line, and the arguments are the program name, the /i= option with
// the file, /p=P, then the caller's own. A null ini writes no file and passes neither option.
std::unique_ptr<TFormMain> MakeMainWindow(const zstest::TempDir& dir, const char* ini, const QStringList& arguments) {
  QStringList args{"Zemostudio"};
  if (ini) {
    zstest::WriteFile(dir / "p.ini", std::string("[P]\n") + ini);
    args << QString::fromStdString("/i=" + dir / "p.ini") << "/p=P";
  }
  args << arguments;
  return std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(dir / "Zemostudio")));
}

// Counts the direct children of the world only; nodes nested below them are left out.
int ComponentCount(TFormMain& window) {
  int n = 0;
  for (rSimNode* c = window.GetSimContext()->Simulation.GetWorld()->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
  return n;
}

// Searches depth first and tests the start node before its children, so the first match in tree
// order wins when names repeat. Nodes without a name are passed over, but their children are
// searched.
rSimNode* FindNode(rSimNode* node, const char* name) {
  const char* own = node->GetName(nullptr);
  if (own && std::string(own) == name) return node;
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (rSimNode* hit = FindNode(c, name)) return hit;
  return nullptr;
}

::testing::AssertionResult WaitUntilDrawn(TFormMain& window, bool layout, bool fill) {
  // The steps depend on each other: the 3D view needs an exposed window to get its context, and
  // the layout must be open before Fill can fit the view to it. Each failure names the step that
  // was not reached.
  if (!QTest::qWaitForWindowExposed(&window)) return ::testing::AssertionFailure() << "the window was not exposed";
  TCGraphicsFrame* frame = window.GetGraphicsFrame();
  if (!frame || !frame->GetPanel()) return ::testing::AssertionFailure() << "the window has no 3D view";
  if (!QTest::qWaitFor([&] { return frame->IsContextReady(); }, 10000))
    return ::testing::AssertionFailure() << "the 3D view got no context";
  rSimWorld* world = window.GetSimContext()->Simulation.GetWorld();
  if (layout && !QTest::qWaitFor([&] { return world->GetFirstChild() != nullptr; }, 10000))
    return ::testing::AssertionFailure() << "the layout of the command line was not opened";
  // Filling is done only with a layout, and before the wait for a frame, so that the awaited
  // picture comes after the fill.
  if (layout && fill) {
    QAction* action = window.findChild<QAction*>("ActionViewFill");
    if (!action) return ::testing::AssertionFailure() << "the window has no View > Fill";
    action->trigger();
  }
  if (!WaitForFrame(frame->GetPanel())) return ::testing::AssertionFailure() << "the 3D view drew no picture";
  return ::testing::AssertionSuccess();
}

// Leaves the button pressed after moves to 12,6, then 24,12, then 36,18 from the start, so a test
// can look at the drag in progress. The caller has to release the button.
void PressAndDrag(QWidget* widget, QPoint from) {
  QTest::mousePress(widget, Qt::LeftButton, {}, from);
  for (int step = 1; step <= 3; ++step) {
    const QPoint at = from + QPoint(12 * step, 6 * step);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
  }
}

namespace {
// Polls every 20 ms for up to 60 s until find answers a widget, then runs
// act on it once.
void WhenFound(std::function<QWidget*()> find, std::function<void(QWidget&)> act) {
  auto* timer = new QTimer(qApp);
  auto* limit = new QElapsedTimer;
  limit->start();
  QObject::connect(timer, &QTimer::timeout, [timer, limit, find, act] {
    QWidget* found = find();
    if (!found && limit->elapsed() < 60000) return;
    // Stopped before the action runs: the action may start an event loop of its own, and another
    // tick there would use the deleted clock or run the action twice.
    timer->stop();
    timer->deleteLater();
    delete limit;
    if (found) act(*found);
  });
  timer->start(20);
}
}  // namespace

void WhenModal(const char* objectName, std::function<void(QWidget&)> act) {
  const QString name = QString::fromUtf8(objectName);
  WhenFound(
      [name]() -> QWidget* {
        // Only the topmost modal widget is looked at, so a dialog beneath another one is not found
        // until the upper one closes.
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->isVisible() && modal->objectName() == name ? modal : nullptr;
      },
      std::move(act));
}

void WhenPopup(QMenu* menu, std::function<void(QMenu&)> act) {
  // The menu may be destroyed before it opens; the pointer then reads null and the polling simply
  // runs out.
  QPointer<QMenu> watched(menu);
  WhenFound(
      [watched]() -> QWidget* {
        return watched && watched->isVisible() && QApplication::activePopupWidget() == watched.data() ? watched.data()
                                                                                                      : nullptr;
      },
      [act](QWidget& w) { act(static_cast<QMenu&>(w)); });
}

// Drags vertically by dy pixels with Shift held, split into parts that fit the panel. At a height
// of 400 the room is 360, so a dy of 500 becomes a drag from y 20 to 380 and one from y 130 to
// 270. Negative values drag upwards, and zero does nothing.
void ZoomDrag(QWidget* panel, int dy) {
  const int room = std::max(20, panel->height() - 40);
  while (dy != 0) {
    const int part = std::clamp(dy, -room, room);
    dy -= part;
    const QPoint from(panel->width() / 2, panel->height() / 2 - part / 2);
    QElapsedTimer held;
    held.start();
    QTest::mousePress(panel, Qt::LeftButton, Qt::ShiftModifier, from);
    // Rounds up to moves of at most 10 pixels: 25 pixels take 3 steps, at 8, 16 and 25.
    // Multiplying before dividing makes the last step land exactly on the end.
    const int steps = std::max(1, (std::abs(part) + 9) / 10);
    for (int step = 1; step <= steps; ++step) {
      const QPoint at = from + QPoint(0, part * step / steps);
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(panel->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                       Qt::ShiftModifier);
      QCoreApplication::sendEvent(panel, &move);
    }
    // A user's drag lasts: the release is no click.
    (void)QTest::qWaitFor([&] { return held.elapsed() >= 250; }, 1000);
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::ShiftModifier, from + QPoint(0, part));
  }
}

// Tries the usual ways to zoom a text view, by Ctrl and wheel and by the keys, and compares fonts
// and document size with those from before. The document's default font is expected to equal the
// view's font from the start.
void ExpectZoomChangesNothing(QTextEdit* view) {
  const QString font = view->font().toString();
  const QSizeF size = view->document()->size();
  QWidget* over = view->viewport();
  const QPointF at(over->width() / 2, over->height() / 2);
  for (int notch = 0; notch < 10; ++notch) {
    // The wheel goes to the viewport, where a scroll area receives it; 120 units make one notch.
    QWheelEvent wheel(at, QPointF(over->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
  }
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier);
  QTest::keySequence(view, QKeySequence(QKeySequence::ZoomIn));
  EXPECT_EQ(view->font().toString(), font);
  EXPECT_EQ(view->document()->defaultFont().toString(), font);
  EXPECT_EQ(view->document()->size(), size);
}

void PickFromList(QComboBox* list, const QString& text) {
  const int target = list->findText(text);
  ASSERT_GE(target, 0) << text.toStdString();
  QTest::keyClick(list, Qt::Key_F4);
  QAbstractItemView* view = list->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000)) << "the list did not open";
  // Moves one row per key towards the target; with no current row the index is -1, so it starts
  // with Down. The limit of twice the item count ends the loop if the selection does not move, and
  // the assertion after it reports that.
  for (int step = 0; view->currentIndex().row() != target && step < 2 * list->count(); ++step)
    QTest::keyClick(view, view->currentIndex().row() < target ? Qt::Key_Down : Qt::Key_Up);
  ASSERT_EQ(view->currentIndex().row(), target);
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 5000));
}

// Chooses an item with the mouse alone, and checks at the end that the box really took it.
void ClickFromList(QComboBox* list, const QString& text) {
  const int target = list->findText(text);
  ASSERT_GE(target, 0) << text.toStdString();
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.editable = list->isEditable();
  option.subControls = QStyle::SC_All;
  // The click aims at the arrow because in an editable box a click on the text part places the
  // cursor and opens no list. The middle of the box serves if the style gives no arrow area.
  const QRect arrow = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, list);
  QTest::mouseClick(list, Qt::LeftButton, {}, arrow.isValid() ? arrow.center() : list->rect().center());
  QAbstractItemView* view = list->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000)) << "the list did not open";
  const QModelIndex item = view->model()->index(target, list->modelColumn(), view->rootIndex());
  // Scrolled first, since the item's rectangle is in viewport coordinates and changes with
  // scrolling.
  view->scrollTo(item);
  const QPoint at = view->visualRect(item).center();
  // A list opened by a press ignores releases for a double-click time (the
  // opening click's own): the user clicks the item again until it closes.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (view->isVisible()) QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        return !view->isVisible();
      },
      5000))
      << "the list did not close";
  ASSERT_EQ(list->currentIndex(), target);
}

// Clicks through the native window, so Qt itself picks the widget under the point; a widget
// covered by another does not get the click. The window must have been created natively.
void SystemClick(QWidget* target, QPoint at) {
  ASSERT_NE(target, nullptr);
  // A null point means the centre, so the corner pixel (0, 0) cannot be asked for.
  if (at.isNull()) at = target->rect().center();
  QWidget* top = target->window();
  ASSERT_NE(top->windowHandle(), nullptr);
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target->mapTo(top, at));
}

QAction* MenuBarItem(QMainWindow& window, std::initializer_list<const char*> path) {
  QStringList steps;
  for (const char* step : path) steps << QString::fromUtf8(step);
  return MenuBarItem(window, steps);
}

// Follows the path one menu level per step, comparing texts without their '&' marks. For "View",
// "Fill" it finds View in the bar, then Fill in its menu. An empty path, an unknown step or a step
// below an entry without a menu gives null; among equal texts the last one wins.
QAction* MenuBarItem(QMainWindow& window, const QStringList& path) {
  QList<QAction*> actions = window.menuBar()->actions();
  QAction* found = nullptr;
  for (const QString& step : path) {
    found = nullptr;
    for (QAction* a : actions)
      if (QString(a->text()).remove('&') == step) found = a;
    if (!found) return nullptr;
    actions = found->menu() ? found->menu()->actions() : QList<QAction*>();
  }
  return found;
}

::testing::AssertionResult WaitForPaintedTip(QWidget& label, const QString& tip) {
  const bool painted = QTest::qWaitFor(
      [&] {
        // Repaints on each poll, for a label that sets its tool tip while painting.
        label.update();
        return label.toolTip() == tip;
      },
      5000);
  if (painted) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the tool tip is \"" << label.toolTip().toStdString() << "\", not \""
                                       << tip.toStdString() << "\"";
}

void SampleWindowTest::Open(const std::string& sample, const char* ini, bool maximised) {
  // Opens a copy in the test's temporary folder, so whatever the test saves does not change the
  // sample.
  window = MakeMainWindow(tmp, ini, {QString::fromStdString(zstest::SampleCopy(tmp, sample))});
  window->resize(1400, 900);
  if (maximised) window->showMaximized();
  else window->show();
  ASSERT_TRUE(WaitUntilDrawn(*window, true));
}

void SampleWindowTest::TearDown() {
  // The window goes before the entries are cleared, so what it may still write to the environment
  // while closing is cleared as well.
  window.reset();
  // The process's environment outlives the window: what a test chose that a
  // user keeps from session to session (the language, the turned sun light)
  // must not reach the next test's window.
  rEnvironment* env = rEnvironment::GetGlobal();
  for (const char* key : {"L10n.Language", "Scene.Lights"}) env->SetEntry(key, nullptr, 0);
}

// Lists the elements that are selected or marked, parents before children, each name followed by a
// space, as in "A B ". Without any the result is empty. Nodes that are no elements add nothing,
// but the walk still goes through their children.
std::string MarkedElements(rDsgNode* node) {
  std::string marked;
  std::function<void(rDsgNode*)> walk = [&](rDsgNode* n) {
    if (rDsgElement* e = n->AsElement(); e && (e->GetFlags() & (rDsgElement::Selected | rDsgElement::Marks)))
      marked += std::string(e->GetName().c_str()) + " ";
    for (rDsgNode* c = n->firstChild; c; c = c->next) walk(c);
  };
  walk(node);
  return marked;
}

}  // namespace zsapptest
