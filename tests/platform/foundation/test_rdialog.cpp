/*
 * Runs message boxes without a user: a logging dialog takes its answers from a queue first and
 * falls back to a default chosen by the buttons. The other tests swap the process-wide dialog and
 * the process-wide poster for main-thread work, and put both back before the local objects behind
 * them go away.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/rdialog.h"
#include "foundation/rmainthread.h"

namespace {

TEST(dIzuzDialog, DefaultAnswersOkOrYesAndLogsEachBox) {
  dLogDialog d;
  struct Case { int buttons; int answer; };
  // The default follows the 4 bit of buttons: 4 and 5 (4 + 1) give 6, while 1 and 2 lack that bit
  // and give 4.
  const Case cases[] = {{1, 4}, {2, 4}, {4, 6}, {5, 6}};
  for (const auto& c : cases)
    EXPECT_EQ(d.Message("Continue?", "Confirm", dIzuzDialog::Confirmation, c.buttons), c.answer)
        << "buttons " << c.buttons;
  EXPECT_EQ(d.Message("No caption", dIzuzDialog::Error, 1), 4);
  const auto log = d.Log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].text, "Continue?");
  EXPECT_EQ(log[0].caption, "Confirm");
  EXPECT_EQ(log[0].type, 1);
  EXPECT_EQ(log[4].caption, "");
  EXPECT_EQ(log[4].type, 3);
}

TEST(dIzuzDialog, ScriptedAnswersAreUsedInOrderThenDefaults) {
  dLogDialog d;
  d.PushAnswer(dIzuzDialog::AnswerCancel);
  d.PushAnswer(dIzuzDialog::AnswerNo);
  // The two queued answers come out as 1 and 3; with the queue empty, the third call falls back to
  // 6 for buttons 5.
  EXPECT_EQ(d.Message("a", "c", 1, 5), 1);
  EXPECT_EQ(d.Message("b", "c", 1, 5), 3);
  EXPECT_EQ(d.Message("c", "c", 1, 5), 6);
  d.PushAnswer(1);
  d.ClearLog();  // also drops unused answers
  EXPECT_EQ(d.Message("d", "c", 0, 1), 4);
  ASSERT_EQ(d.Log().size(), 1u);
}

TEST(dIzuzDialog, NoticeIsLoggedWithoutAnswer) {
  dLogDialog d;
  d.PushAnswer(3);
  d.Notice("FUNCTIONALITY NOT IMPLEMENTED YET", "Rule Loader");
  const auto log = d.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "FUNCTIONALITY NOT IMPLEMENTED YET");
  EXPECT_EQ(log[0].answer, 0);
  EXPECT_EQ(d.Message("q", "c", 1, 4), 3);  // the scripted answer is still there
}

TEST(dIzuzDialog, SetGlobalInstallsAndNullRestoresTheDefault) {
  dIzuzDialog* def = dIzuzDialog::GetGlobal();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def, &dLogDialog::Default());
  dLogDialog mine;
  mine.PushAnswer(dIzuzDialog::AnswerNo);
  EXPECT_EQ(dIzuzDialog::SetGlobal(&mine), def);
  EXPECT_EQ(dIzuzDialog::GetGlobal()->Message("Save?", "Confirm", 1, 5), 3);
  // SetGlobal returns the dialog it replaces. Null must go in before mine leaves scope, or the
  // global pointer would dangle.
  EXPECT_EQ(dIzuzDialog::SetGlobal(nullptr), &mine);
  EXPECT_EQ(dIzuzDialog::GetGlobal(), def);
  EXPECT_EQ(mine.Log().size(), 1u);
}

TEST(rMainThread, PostRunsInlineByDefaultAndThroughAnInstalledPoster) {
  int runs = 0;
  rMainThread::Post([&runs] { ++runs; });
  EXPECT_EQ(runs, 1);
  rMainThread::Post(nullptr);  // nothing to run

  std::vector<std::function<void()>> queue;
  auto previous = rMainThread::SetPoster([&queue](std::function<void()> fn) { queue.push_back(std::move(fn)); });
  EXPECT_FALSE(previous);
  std::thread worker([&runs] { rMainThread::Post([&runs] { ++runs; }); });
  // The queue has no lock: the join puts the worker's push_back before the reads below.
  worker.join();
  EXPECT_EQ(runs, 1);  // queued, not run on the worker
  ASSERT_EQ(queue.size(), 1u);
  queue[0]();
  EXPECT_EQ(runs, 2);

  // The installed poster holds a reference to the local queue, so it has to be taken out before
  // the test ends.
  EXPECT_TRUE(rMainThread::SetPoster(nullptr));
  rMainThread::Post([&runs] { ++runs; });
  EXPECT_EQ(runs, 3);
}

}  // namespace
