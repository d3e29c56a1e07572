// Progress reports of long operations.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/rstream.h"
#include "rt/rtcmdevent.h"
#include "scene/rprogresscontext.h"

namespace {
// Keeps each report as a (fraction, text) pair in arrival order, so a test can compare the whole
// sequence. It is its own event client, which is why Connect gets &l twice.
struct Listener : rEventClient {
  void On(double f, const rString& text) { seen.push_back({f, text.Str()}); }
  std::vector<std::pair<double, std::string>> seen;
};
}  // namespace

TEST(Progress, InstancesReportStartRangeAndEndOnTheCurrentContext) {
  rProgressContext context;
  context.MakeCurrent();
  Listener l;
  Connect(context.GetProgressEvent(), &l, &Listener::On, &l);
  {
    rProgressContext::Instance outer("Clearing World...");
    outer.Reset(4, "Reading");
    outer.Advance();
    {
      // With both flags false, inner adds neither a -1 entry at its start nor a 2 entry at its
      // end; only its Set(0.5) reaches the listener.
      rProgressContext::Instance inner("inner", false, false);
      inner.Set(0.5);
    }
    // One step of four is done (0.25), so ten more would make 11 of 4; the report stays at 1.0,
    // since 2.0 marks the end.
    outer.Advance(10);  // capped at the range
    EXPECT_EQ(context.GetDepth(), 1);
  }
  EXPECT_EQ(context.GetDepth(), 0);
  using P = std::pair<double, std::string>;
  EXPECT_EQ(l.seen, (std::vector<P>{{-1.0, "Clearing World..."},
                                    {0.0, "Reading"},
                                    {0.25, "Reading"},
                                    {0.5, "inner"},
                                    {1.0, "Reading"},
                                    {2.0, "Reading"}}));
  rMemoryStream s;
  context.AttachTo(&s);
  EXPECT_EQ(rProgressContext::GetFrom(&s), &context);
}

TEST(Progress, AJobMayAdvanceWhileTheGuiThreadAsksForTheState) {
  rProgressContext context;
  context.MakeCurrent();
  Listener l;
  Connect(context.GetProgressEvent(), &l, &Listener::On, &l);
  rProgressContext::Instance op(&context, "Installing");
  op.Reset(1000);
  std::thread job([&] {
    for (int i = 0; i < 1000; ++i) op.Advance();
  });
  for (int i = 0; i < 100; ++i) rProgressContext::HandleProgress(0);
  // The job thread appends to l.seen, so the list may be read only after the join. op is still
  // open here, so the last entry is 1.0 and not the closing 2.0.
  job.join();
  EXPECT_EQ(context.GetLastFraction(), 1.0);
  EXPECT_EQ(l.seen.back().first, 1.0);
}
