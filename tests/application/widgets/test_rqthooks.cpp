// The Qt implementations of the libraries' GUI hooks: message boxes answered
// by clicking their buttons, boxes asked for from worker threads, and work
// posted from worker threads running on the GUI thread.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "foundation/rdialog.h"
#include "foundation/rmainthread.h"
#include "startup/rqthooks.h"

namespace {

// Clicks a button of the next modal message box once it is shown; records
// what the box looked like and on which thread it lived.
class BoxClicker {
public:
  // Build the clicker before the call that opens the box: that call blocks until the box is
  // answered, so the click can only come from this timer firing in the box's own event loop.
  explicit BoxClicker(QMessageBox::StandardButton button) : button_(button) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }
  bool clicked = false;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title, text;
  QMessageBox::StandardButtons buttons;
  bool onGuiThread = false;

private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Leaves the timer running, so a box that is not up yet, or another modal widget, just means
    // another try 5 ms later.
    if (!box || box->objectName() != rQtHooks::MessageBoxName) return;
    icon = box->icon();
    title = box->windowTitle();
    text = box->text();
    buttons = box->standardButtons();
    onGuiThread = box->thread() == qApp->thread();
    // Everything is copied before the click, which closes the box. Stopping the timer limits a
    // clicker to one box.
    timer_.stop();
    clicked = true;
    // QMessageBox::button() answers null for a button the box does not have, so button_ must be
    // one of those shown.
    box->button(button_)->click();
  }
  QMessageBox::StandardButton button_;
  QTimer timer_;
};

// Runs the GUI thread's event loop until done() holds (at most 10 s).
template <class F>
bool SpinUntil(F done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  // Asked once more, so a condition met in the last pass counts even when the time is up.
  return done();
}

class QtHooks : public ::testing::Test {
protected:
  void SetUp() override { InstallQtHooks(); }
  // Also runs after the test that removes the hooks itself, so a second removal has to be
  // accepted.
  void TearDown() override { RemoveQtHooks(); }
};

TEST_F(QtHooks, BoxesShowTheirIconAndButtonsAndAnswerTheClickedButton) {
  struct Case {
    // The type picks the icon. The buttons value picks the set: 1 is Ok, 2 adds Cancel, 4 is Yes
    // and No, 5 is Yes, No and Cancel. The answer depends on the button alone: Cancel 1, No 3, Ok
    // 4, Yes 6.
    int type, buttons;
    QMessageBox::StandardButton click;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons shown;
    int answer;
  };
  const Case cases[] = {
      {0, 1, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok, 4},
      {1, 2, QMessageBox::Cancel, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, 1},
      {2, 4, QMessageBox::No, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, 3},
      {3, 5, QMessageBox::Yes, QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, 6},
      {1, 5, QMessageBox::Cancel, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " buttons " << c.buttons);
    // A new clicker for each case, since its timer stops after one box.
    BoxClicker clicker(c.click);
    int answer = dIzuzDialog::GetGlobal()->Message("Grüße: text", "Caption", c.type, c.buttons);
    EXPECT_TRUE(clicker.clicked);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(clicker.icon, c.icon);
    EXPECT_EQ(clicker.buttons, c.shown);
    EXPECT_EQ(clicker.title, QStringLiteral("Caption"));
    // The text goes in as UTF-8 bytes; the umlauts show whether it is decoded as such.
    EXPECT_EQ(clicker.text, QString::fromUtf8("Grüße: text"));
  }
}

TEST_F(QtHooks, ABoxAskedForFromAWorkerIsShownOnTheGuiThreadAndBlocksTheWorker) {
  BoxClicker clicker(QMessageBox::No);
  std::atomic<int> answer{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = dIzuzDialog::GetGlobal()->Message("From a worker", "Worker", 1, 4);
    done = true;
  });
  // The worker waits for a box that this thread has to show, so joining before the events are
  // processed would deadlock.
  bool finished = SpinUntil([&] { return done.load(); });
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(clicker.clicked);
  EXPECT_TRUE(clicker.onGuiThread);
  EXPECT_EQ(answer.load(), 3);
}

TEST_F(QtHooks, WorkPostedFromAWorkerRunsOnTheGuiThreadInPostingOrder) {
  std::vector<int> order;  // touched by the GUI thread only
  std::atomic<int> offGui{0};
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i)
      rMainThread::Post([&order, &offGui, i] {
        if (QThread::currentThread() != qApp->thread()) ++offGui;
        order.push_back(i);
      });
  });
  // Post does not wait for the GUI thread, so the join returns although no event has been
  // processed; the work then runs from the queue.
  worker.join();
  ASSERT_TRUE(SpinUntil([&] { return order.size() == 50; }));
  EXPECT_EQ(offGui.load(), 0);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[std::size_t(i)], i);
}

TEST_F(QtHooks, PostFromTheGuiThreadIsQueuedNotRunInline) {
  bool ran = false;
  rMainThread::Post([&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(SpinUntil([&] { return ran; }));
}

TEST_F(QtHooks, ANoticeIsNonModalAndReturnsAtOnce) {
  dIzuzDialog::GetGlobal()->Notice("Rule Loader failed", "Rule Loader");
  // Becomes null when the box is destroyed, which is how the end of the test sees the deletion.
  QPointer<QMessageBox> notice;
  // Notice hands out no box, so it is looked up by its object name among the top-level windows.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == rQtHooks::NoticeBoxName) notice = qobject_cast<QMessageBox*>(w);
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_FALSE(notice->isModal());
  EXPECT_EQ(notice->text(), QStringLiteral("Rule Loader failed"));
  notice->close();  // deletes itself
  EXPECT_TRUE(SpinUntil([&] { return notice.isNull(); }));
}

TEST_F(QtHooks, RemovingTheHooksRestoresTheDefaults) {
  RemoveQtHooks();
  EXPECT_EQ(dIzuzDialog::GetGlobal(), &dLogDialog::Default());
  bool ran = false;
  rMainThread::Post([&] { ran = true; });
  EXPECT_TRUE(ran);  // inline again
}

}  // namespace
