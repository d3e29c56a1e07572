// A helper program and the program's half of the conversation with it:
// messages go there and back whole, a helper that went wrong, ended or is
// missing is told apart, and one that answers nothing is waited for only
// so long. The helpers are system programs: cat answers each message with
// itself, true and false end at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "foundation/rhelperprocess.h"

namespace {

TEST(HelperProcess, MessagesGoBothWaysAndAWaitEndsAtItsBound) {
  rHelperProcess cat;
  std::string why;
  ASSERT_TRUE(cat.Start("/bin/cat", &why)) << why;
  std::string got;
  // Larger than one read of the socket.
  const std::string message(100000, 'x');
  ASSERT_TRUE(cat.Send(message, 5000));
  EXPECT_EQ(cat.Receive(&got, 200000, 5000), rHelperProcess::Message);
  EXPECT_EQ(got, message);
  ASSERT_TRUE(cat.Send("", 5000));
  EXPECT_EQ(cat.Receive(&got, 10, 5000), rHelperProcess::Message);
  EXPECT_EQ(got, "");
  // Nothing more comes.
  EXPECT_EQ(cat.Receive(&got, 10, 50), rHelperProcess::TimedOut);
  // More than the caller takes: the helper went wrong.
  ASSERT_TRUE(cat.Send(std::string(11, 'y'), 5000));
  EXPECT_EQ(cat.Receive(&got, 10, 5000), rHelperProcess::TooLong);
  cat.Kill();
  EXPECT_EQ(cat.Wait(5000), -SIGKILL);
}

TEST(HelperProcess, AHelperThatEndedOrIsMissingIsToldApart) {
  struct Case {
    const char* path;
    int status;
  };
  for (const Case& c : {Case{"/bin/true", 0}, Case{"/bin/false", 1}}) {
    SCOPED_TRACE(c.path);
    rHelperProcess helper;
    ASSERT_TRUE(helper.Start(c.path, nullptr));
    EXPECT_EQ(helper.Wait(5000), c.status);
    // Its end is closed: sending fails (and does not end this process with
    // SIGPIPE), reading finds the end.
    EXPECT_FALSE(helper.Send("late", 1000));
    std::string got;
    EXPECT_EQ(helper.Receive(&got, 10, 5000), rHelperProcess::Ended);
  }
  rHelperProcess missing;
  std::string why;
  EXPECT_FALSE(missing.Start("/nonexistent/zshelper", &why));
  EXPECT_FALSE(why.empty());
}

// A helper that loops for ever past its processor-time bound is ended by
// the kernel, with a signal the program tells as "too long".
TEST(HelperProcess, AHelperThatLoopsPastItsProcessorTimeIsEnded) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rHelperSide::BoundProcessorTime(1);
    for (volatile unsigned spin = 0;; spin = spin + 1) {
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL) << WTERMSIG(status);
}

}  // namespace
