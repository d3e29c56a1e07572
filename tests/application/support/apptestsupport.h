#pragma once
// Helpers of the program's tests.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "testsupport.h"

class rDsgNode;

class QAction;
class QComboBox;
class QFileDialog;
class QEvent;
class QImage;
class QLabel;
class QMenu;
class QMainWindow;
class QOpenGLWidget;
class QTextEdit;
class QWidget;
class TFormMain;
class rSimNode;

namespace zsapptest {

// The surface format the program sets before its application object exists.
void SetDefaultSurfaceFormat();

// Watches every modal window, which waits for an answer: one still up
// after ModalLimit() fails the running test with its class,
// title and text, leaves a screenshot ("unanswered-<suite>.<test>") and is
// closed as by Escape, so the test goes on instead of hanging. A file
// dialog that hands back a save target inside the source tree stops the
// process before the program can write there. The test main installs it.
void InstallModalWatchdog();
// How long a window may wait for its answer; 60 s unless a test sets it.
std::chrono::milliseconds& ModalLimit();

// Chooses path in a file dialog up (the test runs inside its modal loop) as
// a user types it into the file name field and presses Return, and waits
// until the dialog has gone. Fails the test, and rejects the dialog, when
// the dialog does not take it in time, and refuses a save target inside the
// source tree. Call with ASSERT_NO_FATAL_FAILURE.
void TypeIntoFileDialog(QFileDialog& dialog, const QString& path);

// Waits until done() holds while window is the active window, asking the
// activation back (at most every 250 ms) whenever another window took it:
// the display tests of a run share one X server, and a window of another
// test may take the activation, and the keyboard focus with it, at any
// moment. False when done() did not hold within ms.
bool WaitWhileActive(QWidget& window, const std::function<bool()>& done, int ms = 20000);

// What a label showed each time it was painted: what the user saw, however
// soon a timer took it away again.
class PaintedTexts : public QObject {
public:
  explicit PaintedTexts(QLabel* label);
  ~PaintedTexts() override;
  // The text was painted, or the label holds it now (a label set to the text
  // it already held is not painted again).
  bool Showed(const QString& text) const;
  // Every text painted, in order, for a failure's message.
  std::string All() const { return texts_.join('|').toStdString(); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QLabel> label_;
  QStringList texts_;
};

// The screenshot folder, made when missing: $ZS_SCREENSHOT_DIR or
// build/<tree>/screenshots.
QString ScreenshotDir();
// Writes the picture to <screenshot folder>/<name>.png and answers the path
// (empty when writing failed).
QString SaveScreenshot(const QImage& image, const QString& name);
// Grabs the widget (with the OpenGL panels in it, drawn afresh) as
// SaveScreenshot writes a picture.
QString Screenshot(QWidget* widget, const QString& name);
// Grabs the window as Screenshot does with the widget standing over it (a
// dialog, a tool window: what a grab of the window leaves out) painted where
// it stands on the screen, and writes that as SaveScreenshot does.
QString ScreenshotWith(QWidget* window, QWidget* over, const QString& name);

// The whole screen once it shows what every window holds: the window
// system's pending events (a moved window's newly uncovered parts) are taken
// in and every visible window is painted anew before the grab, so nothing
// of the picture depends on how soon the paints would have come.
QImage GrabScreen();

// A mouse move with no button held, delivered to the widget itself.
// QTest moves the display's real pointer for such a move, which another
// program's window on the same display can cover or move on.
void Hover(QWidget* widget, QPoint at);

// Does what a user does to make a text view's text larger (ten notches of
// the wheel with Ctrl held over its viewport, then the zoom-in keys:
// Ctrl+plus, Ctrl+=, the platform's zoom-in sequence) and expects the view's
// font, its document's font and the document's size as they were.
void ExpectZoomChangesNothing(QTextEdit* view);

// Presses the left button on widget at from and moves the held button a few
// steps down and to the right (36 by 18 pixels in all), as a user starts a
// drag; the button stays down.
void PressAndDrag(QWidget* widget, QPoint from);

// The 3D view's zoom drag as a user makes it: Shift and the left button
// pressed at the middle of the panel, the pointer moved dy pixels down (up
// for a negative dy) in steps of at most 10 pixels, and released no sooner
// than 0.25 s after the press (a quicker release would be a click, which
// centres the view). Drags longer than the panel is high are made of
// several such drags. Down takes the camera away, up brings it nearer.
void ZoomDrag(QWidget* panel, int dy);

// Runs act once, from the event loop (so inside the window's own modal
// loop), when the modal window of that object name is up and shown; gives
// up silently after 60 s (the modal watchdog fails a window left waiting).
void WhenModal(const char* objectName, std::function<void(QWidget&)> act);
// Likewise once the menu is up as the active popup.
void WhenPopup(QMenu* menu, std::function<void(QMenu&)> act);

// Presses and releases the left button on the visible child of that name
// (the tool bar's image switches act on the press or on the release).
// Call with ASSERT_NO_FATAL_FAILURE.
void ClickChild(QWidget* parent, const char* name);

// Picks the item of that text as the user does: F4 opens the list, the
// arrow keys walk to the item and Enter takes it. Call with
// ASSERT_NO_FATAL_FAILURE.
void PickFromList(QComboBox* list, const QString& text);
// The same with the mouse: a click on the list's arrow opens it and a click
// on the item takes it; no key reaches the list. Call with
// ASSERT_NO_FATAL_FAILURE.
void ClickFromList(QComboBox* list, const QString& text);

// A left click through the window system at the widget's point (its centre
// by default), as the user's: a window that a modal window blocks does not
// take it (a click sent to the widget itself would pass by the blocking).
// Call with ASSERT_NO_FATAL_FAILURE.
void SystemClick(QWidget* target, QPoint at = QPoint());

// Asks the OpenGL widget to draw again and waits until a picture drawn after
// the call is on screen. False when none came within the time (the widget
// hidden, or without a context).
bool WaitForFrame(QOpenGLWidget* widget, int timeoutMs = 10000);

// The main window made as the program makes it at start, with its program
// path in dir: product "P" from dir/p.ini holding the section lines ini (no
// ini file when ini is null), and the arguments after the program name (a
// layout to open, switches).
std::unique_ptr<TFormMain> MakeMainWindow(const zstest::TempDir& dir, const char* ini,
                                          const QStringList& arguments = {});

// How many components the window's world holds.
int ComponentCount(TFormMain& window);

// The node of that name at or below node, depth first; null when none.
rSimNode* FindNode(rSimNode* node, const char* name);

// After the window was shown: waits until it is exposed and its 3D view has
// a context, then (with layout true) until the layout of the command line is
// in the world, and until the view has drawn a picture of what is there.
// With the layout and fill true the view is fitted onto it first, as a user
// does with View > Fill (a paint leaves the camera where it is).
::testing::AssertionResult WaitUntilDrawn(TFormMain& window, bool layout, bool fill = true);

// The menu bar's item at that path ({"File", "Export", ...}), as a user
// reaches it ("&" ignored); null when a step is missing.
QAction* MenuBarItem(QMainWindow& window, std::initializer_list<const char*> path);
QAction* MenuBarItem(QMainWindow& window, const QStringList& path);

// Waits until label, painted, carries tip as its tool tip. A label whose
// tip follows the text as drawn sets it when it paints, and a paint asked
// for while its window is not exposed comes only once it is.
::testing::AssertionResult WaitForPaintedTip(QWidget& label, const QString& tip);

// The main window on a copy of a sample of samples/ (tmp/samples, so what
// the window saves stays out of the source tree) given on the command line,
// with the product section ini, as a user opens it: shown at 1400 x 900 (or
// maximised) and waited for until the sample is drawn. Resets the language
// afterwards, as the window leaves it set.
class SampleWindowTest : public ::testing::Test {
protected:
  // Call with ASSERT_NO_FATAL_FAILURE.
  void Open(const std::string& sample, const char* ini, bool maximised = false);
  void TearDown() override;

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
};

// The names of the display elements below node (its own group included)
// that carry a selection or an indication mark, for a failure message.
std::string MarkedElements(rDsgNode* node);

}  // namespace zsapptest
