// Environment key events: immediate and deferred delivery, the GUI-thread
// hand-off, replaced and dropped deliveries, values of another type.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rmainthread.h"
#include "foundation/rstorable.h"
#include "rt/rtenvevent.h"

namespace {

// Records each delivery as "key=value" ("key=null" for no value) and the
// thread it came on.
struct Recorder {
  // Entry i here and entry i of threads belong to the same delivery. Neither vector has a lock, so
  // a test that sets values from another thread joins it before reading them.
  std::vector<std::string> log;
  std::vector<std::thread::id> threads;
  void OnChange(const char* key, const rStoreString* value) {
    log.push_back(std::string(key) + "=" + (value ? value->c_str() : "null"));
    threads.push_back(std::this_thread::get_id());
  }
};

// Queues posted work until Drain runs it, as the program's event loop does.
class QueuedPoster {
public:
  QueuedPoster() {
    // The lambda captures this, so it must not stay installed longer than this object lives;
    // SetPoster hands back the poster it replaces, which the destructor puts back.
    previous_ = rMainThread::SetPoster([this](std::function<void()> fn) {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(fn));
    });
  }
  ~QueuedPoster() { rMainThread::SetPoster(previous_); }
  int Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(queue_.size());
  }
  // Takes one item at a time and goes on until the queue is empty, so work posted by a running
  // item is run in the same call.
  void Drain() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      // Called with the mutex released: the poster locks the same non-recursive mutex, so an item
      // that posts again would otherwise deadlock.
      fn();
    }
  }

private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  rMainThread::Poster previous_;
};

// Members are destroyed in reverse order: the client first, which cuts the connection, then the
// event, then the recorder. A delivery therefore cannot reach a recorder that is already gone.
struct Watch {
  Watch(const char* key, bool immediate, rEnvironment* env) : event(key, immediate, env) {
    Connect(event.GetChangeEvent(), &rec, &Recorder::OnChange, &client);
  }
  Recorder rec;
  rTEnvEvent<rStoreString> event;
  rEventClient client;
};

// Stores the text as rStoreString, the type the watched events ask for; a value of another type
// would reach the handler as null.
void setString(rEnvironment& env, const char* key, const char* v) {
  rEnvironment::SetValue(&env, key, rStoreString(v), rEnvironment::RunTime);
}

}  // namespace

TEST(rTEnvEvent, ImmediateFiresInsideTheNotification) {
  rEnvironment env;
  Watch w("Moxel.BitmapUri", true, &env);
  EXPECT_TRUE(w.event.IsImmediate());
  EXPECT_EQ(w.event.GetKey(), "Moxel.BitmapUri");
  // The setter runs on its own thread so that the thread check can tell delivery on the calling
  // thread from delivery on the test's main thread.
  std::thread setter([&] {
    setString(env, "Moxel.BitmapUri", "file:///a.png");
    // Delivered before SetValue returned, on this thread.
    EXPECT_EQ(w.rec.log.size(), 1u);
    EXPECT_EQ(w.rec.threads.back(), std::this_thread::get_id());
  });
  setter.join();
  setString(env, "Other.Key", "ignored");
  // The key matches but the type is rStoreInt, so the handler is still called, with null. The
  // other key adds nothing, which leaves two entries in the log.
  rEnvironment::SetValue(&env, "Moxel.BitmapUri", rStoreInt(3), rEnvironment::RunTime);
  EXPECT_EQ(w.rec.log, (std::vector<std::string>{"Moxel.BitmapUri=file:///a.png", "Moxel.BitmapUri=null"}));
}

TEST(rTEnvEvent, DeferredDeliversOnTheGuiThreadWithItsOwnCopy) {
  // Declared before the watch and so destroyed after it: the queueing poster stays installed for
  // the event's whole life.
  QueuedPoster gui;
  auto env = std::make_unique<rEnvironment>();
  Watch w("Moxel.MaterialUri", false, env.get());
  std::thread setter([&] { setString(*env, "Moxel.MaterialUri", "first"); });
  setter.join();
  EXPECT_TRUE(w.rec.log.empty());
  EXPECT_EQ(gui.Pending(), 1);
  // The delivery keeps its own value: the environment and its entry may be
  // gone by the time the GUI thread runs it.
  env.reset();
  EXPECT_EQ(w.event.GetEnvironment(), nullptr);
  gui.Drain();
  EXPECT_EQ(w.rec.log, (std::vector<std::string>{"Moxel.MaterialUri=first"}));
  // The change was made on the setter thread, yet the recorded id is that of the thread that
  // called Drain.
  EXPECT_EQ(w.rec.threads.back(), std::this_thread::get_id());
}

TEST(rTEnvEvent, AWaitingChangeIsReplacedByTheLatest) {
  QueuedPoster gui;
  rEnvironment env;
  Watch w("Moxel.RootList", false, &env);
  // Both changes come before the first Drain, so "one" is never delivered and the log holds a
  // single entry.
  setString(env, "Moxel.RootList", "one");
  setString(env, "Moxel.RootList", "two");
  gui.Drain();
  EXPECT_EQ(w.rec.log, (std::vector<std::string>{"Moxel.RootList=two"}));

  // A value of another type is delivered as null, deferred as well.
  rEnvironment::SetValue(&env, "Moxel.RootList", rStoreDouble(1.5), rEnvironment::RunTime);
  gui.Drain();
  EXPECT_EQ(w.rec.log.back(), "Moxel.RootList=null");
  EXPECT_EQ(w.rec.log.size(), 2u);
}

TEST(rTEnvEvent, DestroyedEventDropsWaitingDeliveries) {
  QueuedPoster gui;
  rEnvironment env;
  // The recorder and the client live outside the inner block, so the connection is not cut from
  // their side; what stops the waiting delivery is the end of the event itself.
  Recorder rec;
  rEventClient client;
  {
    rTEnvEvent<rStoreString> event("Moxel.SystemMaterialUri", false, &env);
    Connect(event.GetChangeEvent(), &rec, &Recorder::OnChange, &client);
    setString(env, "Moxel.SystemMaterialUri", "pending");
    EXPECT_EQ(gui.Pending(), 1);
  }
  gui.Drain();  // would reach the freed event
  EXPECT_TRUE(rec.log.empty());
  setString(env, "Moxel.SystemMaterialUri", "after");  // the listener has left
  EXPECT_EQ(gui.Pending(), 0);
}

TEST(rTEnvEvent, DeferredRunsAtOnceWithTheInlinePosterAndPingTellsThePresentValue) {
  rEnvironment env;
  setString(env, "Moxel.LegacyMaterialUri", "present");
  Watch w("Moxel.LegacyMaterialUri", false, &env);
  // Connecting does not report the value already present; Ping asks for it. No queueing poster is
  // installed here, so both deliveries are in the log without a Drain.
  EXPECT_TRUE(w.rec.log.empty());
  w.event.Ping();
  setString(env, "Moxel.LegacyMaterialUri", "new");
  EXPECT_EQ(w.rec.log,
            (std::vector<std::string>{"Moxel.LegacyMaterialUri=present", "Moxel.LegacyMaterialUri=new"}));
  Watch unset("Unset.Key", true, &env);
  unset.event.Ping();
  EXPECT_EQ(unset.rec.log, (std::vector<std::string>{"Unset.Key=null"}));
}

TEST(rTEnvEvent, ChangesFromManyThreadsEndWithTheFinalValue) {
  QueuedPoster gui;
  rEnvironment env;
  Watch w("Moxel.RootList", false, &env);
  std::vector<std::thread> setters;
  for (int t = 0; t < 4; ++t)
    setters.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) setString(env, "Moxel.RootList", (std::to_string(t) + "." + std::to_string(i)).c_str());
    });
  // The GUI thread drains while the changes come.
  for (int k = 0; k < 50; ++k) gui.Drain();
  for (auto& s : setters) s.join();
  // Runs whatever was posted after the last Drain of the loop, now that no setter is left to post
  // more.
  gui.Drain();
  ASSERT_FALSE(w.rec.log.empty());
  // Which of the four threads writes last differs from run to run, so the expected text is read
  // from the environment instead of being fixed.
  rString last = rEnvironment::GetValue<rStoreString>(&env, "Moxel.RootList");
  EXPECT_EQ(w.rec.log.back(), "Moxel.RootList=" + std::string(last.c_str()));
  for (auto id : w.rec.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(rTEnvEvent, TheEnvironmentDyingFirstLeavesTheEventQuiet) {
  auto env = std::make_unique<rEnvironment>();
  auto w = std::make_unique<Watch>("Key", true, env.get());
  env.reset();
  EXPECT_EQ(w->event.GetEnvironment(), nullptr);
  w->event.Ping();  // nothing to ask
  EXPECT_TRUE(w->rec.log.empty());
  // The event goes after its environment, so its destructor must cope with having no environment
  // to leave.
  w.reset();
}
