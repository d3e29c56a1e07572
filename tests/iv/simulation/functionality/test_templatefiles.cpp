// Files that a layout names inside its blocks: component templates of
// creators, feeders and fillers, robot program files and rule files. A
// template that names itself, or templates that name each other, stop with
// a message naming the component instead of recursing; a device or a FIFO
// named as any of these files is refused with a message instead of blocking
// or reading without end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "../factoryfixture.h"
#include "foundation/ruri.h"
#include "scene/rmessage.h"
#include "simulation/functionality/rcontainerfiller.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/resource/rsimnodeloader.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/rules/rsimrule.h"
#include "simulation/wex/language/rwexprogram.h"
#include "testsupport.h"

using factoryfx::Messages;
using factoryfx::TextStream;

namespace {

// A component named name holding one behaviour block.
std::string TemplateComponent(const std::string& name, const std::string& behaviour) {
  return "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"" + name + "\"\nId 1\nNodeClass\n{\nId 1\n}\n" + behaviour +
         "}\n";
}

std::string Creator(const std::string& file) {
  return "Functionality \"rResourceCreator\"\n{\nId 2\nName \"Creator\"\nTemplate \"" + file + "\"\n}\n";
}
std::string Feeder(const std::string& file) {
  return "Functionality \"rResourceFeeder\"\n{\nId 2\nName \"Feeder\"\nTemplate \"" + file + "\"\n}\n";
}
std::string Filler(const std::string& file) {
  return "Functionality \"rContainerFiller\"\n{\nId 2\nName \"Filler\"\nTemplate \"" + file + "\"\n}\n";
}

// Collects what is posted on the main context while it lives.
struct Posted : Messages {
  Posted() { context.MakeCurrent(); }
  bool Contains(const std::string& a, const std::string& b) const {
    for (const auto& p : posted)
      if (p.all.find(a) != std::string::npos && p.all.find(b) != std::string::npos) return true;
    return false;
  }
  std::string Dump() const {
    std::string out;
    for (const auto& p : posted) out += "\n[" + p.all + "]";
    return out;
  }
};

// Runs body; a FIFO it opens and blocks on is opened from the other side
// after a generous time, so a test that would hang fails instead. Answers
// whether that was needed.
bool BlockedOn(const std::string& fifo, const std::function<void()>& body) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::atomic<bool> unblocked{false};
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) return;
    // The reader waits in open(): a writer lets it through to an empty
    // stream.
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    unblocked = true;
  });
  body();
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  return unblocked;
}

}  // namespace

TEST(TemplateFiles, TemplatesThatNameThemselvesOrEachOtherStopWithAMessage) {
  struct Case {
    const char* title;
    std::string a;        // a.rsc
    std::string b;        // b.rsc, when used
    std::string message;  // names the component
  };
  const Case cases[] = {
      {"a creator's own file", TemplateComponent("Maker", Creator("a.rsc")), "",
       "The template of Maker::Creator forms a cycle"},
      {"a feeder's own file", TemplateComponent("Supply", Feeder("a.rsc")), "", "The template of Supply::Feeder forms a cycle"},
      {"a filler's own file", TemplateComponent("Packer", Filler("a.rsc")), "", "The template of Packer::Filler forms a cycle"},
      {"a creator and a filler naming each other", TemplateComponent("Maker", Creator("b.rsc")),
       TemplateComponent("Packer", Filler("a.rsc")), "The template of Packer::Filler forms a cycle"},
      // Templates and Inline files form one chain.
      {"a chain through an Inline file", TemplateComponent("Maker", Creator("c.rsc")), "", "Inline reference forms a cycle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    zstest::TempDir dir;
    zstest::WriteFile(dir / "a.rsc", c.a);
    if (!c.b.empty()) zstest::WriteFile(dir / "b.rsc", c.b);
    // c.rsc holds a component whose block is the Inline of a.rsc.
    zstest::WriteFile(dir / "c.rsc", "#!COMPONENT\nInline \"" + (dir / "a.rsc") + "\"\n");
    Posted msgs;
    std::unique_ptr<rSimResource> read(rReadComponentTemplate(dir / "a.rsc"));
    ASSERT_NE(read, nullptr) << msgs.Dump();
    EXPECT_TRUE(msgs.Contains(c.message, "a.rsc")) << msgs.Dump();
  }
}

TEST(TemplateFiles, ADeviceOrAFifoNamedInABlockIsRefusedWithAMessage) {
  zstest::TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each names the target as a file that a component or a program reads.
  using Open = std::function<bool(const std::string& target, Posted& msgs)>;
  // raises: the behaviour hands its read's failure to the load, which fails
  // with it (the feeder); it is posted here to be looked at like the others.
  auto component = [](std::string (*block)(const std::string&), bool raises = false) -> Open {
    return [block, raises](const std::string& target, Posted& msgs) {
      TextStream s(TemplateComponent("Holder", block(target)).substr(std::string("#!COMPONENT\n").size()), &msgs);
      try {
        std::unique_ptr<rSimNode> node(rSimNodeLoader::Load(s.get(), nullptr));
        return !raises && node != nullptr;
      } catch (const rMessage& m) {
        rMessageContext::Get()->AddMessage(m);
        return raises;
      }
    };
  };
  struct Case {
    const char* title;
    Open open;
  };
  const Case cases[] = {
      {"a creator's template", component(&Creator)},
      {"a feeder's template", component(&Feeder, true)},
      {"a filler's template", component(&Filler)},
      {"a robot program file",
       [](const std::string& target, Posted&) {
         return rWexProgram::ReadFile(rUri(target.c_str()), nullptr) == nullptr;
       }},
      {"a rule file", [](const std::string& target, Posted&) { return RuleLoader.Load(target.c_str()) == nullptr; }},
  };
  for (const Case& c : cases) {
    for (const std::string& target : {std::string("/dev/zero"), fifo}) {
      SCOPED_TRACE(std::string(c.title) + ": " + target);
      Posted msgs;
      bool ok = false;
      EXPECT_FALSE(BlockedOn(fifo, [&] { ok = c.open(target, msgs); })) << "the open blocked on the FIFO";
      EXPECT_TRUE(ok);
      if (std::string(c.title) != "a rule file") {  // the rule loader shows a dialog instead
        EXPECT_TRUE(msgs.Contains(target, "is not a regular file")) << msgs.Dump();
      }
    }
  }
  EXPECT_EQ(RuleLoader.GetErrorText(), rString("Failed to create stream"));
}

// The parts made from a template carry copies of its behaviours. A copy of
// a behaviour whose template was refused as a cycle must not read the file
// again when it resolves or runs (no chain is open then, so the read would
// succeed): parts would make parts without end.
TEST(TemplateFiles, ACopyOfABehaviourRefusedAsACycleKeepsTheRefusal) {
  struct Case {
    const char* title;
    std::string component;
    const char* behaviour;
  };
  const Case cases[] = {
      {"creator", TemplateComponent("Maker", Creator("a.rsc")), "Creator"},
      {"feeder", TemplateComponent("Supply", Feeder("a.rsc")), "Feeder"},
      {"filler", TemplateComponent("Packer", Filler("a.rsc")), "Filler"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    zstest::TempDir dir;
    zstest::WriteFile(dir / "a.rsc", c.component);
    Posted msgs;
    std::unique_ptr<rSimResource> read(rReadComponentTemplate(dir / "a.rsc"));
    ASSERT_NE(read, nullptr) << msgs.Dump();
    std::unique_ptr<rSimNode> part(read->SharedCloneTree(nullptr, true));
    ASSERT_NE(part, nullptr);
    rFunctionality* copy = part->FindFunctionality(c.behaviour);
    ASSERT_NE(copy, nullptr);
    copy->Resolve();
    copy->Configure(nullptr);
    if (auto* creator = dynamic_cast<rResourceCreator*>(copy)) { EXPECT_EQ(creator->GetTemplate(), nullptr); }
    if (auto* feeder = dynamic_cast<rResourceFeeder*>(copy)) { EXPECT_EQ(feeder->GetTemplate(), nullptr); }
    if (auto* filler = dynamic_cast<rContainerFiller*>(copy)) { EXPECT_EQ(filler->GetTemplate(), nullptr); }
  }
}

// A modeller saves a new version of the component a behaviour makes under
// the same name: the next Configure (a changed parameter that reconfigures,
// plug and play) or Resolve takes it; a file left as it was is read again
// too. The feeder reads its file at Resolve only.
TEST(TemplateFiles, AComponentSavedAgainUnderItsNameIsTakenAgain) {
  struct Case {
    const char* title;
    std::string (*block)(const std::string&);
    const char* behaviour;
    bool configures;
  };
  const Case cases[] = {
      {"creator", Creator, "Creator", true},
      {"filler", Filler, "Filler", true},
      {"feeder", Feeder, "Feeder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    zstest::TempDir dir;
    const std::string part = dir / "part.rsc";
    zstest::WriteFile(part, TemplateComponent("Box", ""));
    zstest::WriteFile(dir / "holder.rsc", TemplateComponent("Maker", c.block(part)));
    Posted msgs;
    std::unique_ptr<rSimResource> holder(rReadComponentTemplate(dir / "holder.rsc"));
    ASSERT_NE(holder, nullptr) << msgs.Dump();
    rFunctionality* f = holder->FindFunctionality(c.behaviour);
    ASSERT_NE(f, nullptr);
    auto made = [f]() -> rSimResource* {
      if (auto* creator = dynamic_cast<rResourceCreator*>(f)) return creator->GetTemplate();
      if (auto* feeder = dynamic_cast<rResourceFeeder*>(f)) return feeder->GetTemplate();
      return dynamic_cast<rContainerFiller*>(f)->GetTemplate();
    };
    auto name = [&made]() { return made() ? std::string(made()->GetName(nullptr)) : std::string("(none)"); };
    ASSERT_EQ(name(), "Box");

    // The template held is replaced by the file's, however alike the file.
    made()->SetName("Held");
    f->Resolve();
    EXPECT_EQ(name(), "Box") << "Resolve kept the template it held";
    if (c.configures) {
      made()->SetName("Held");
      f->Configure(nullptr);
      EXPECT_EQ(name(), "Box") << "Configure kept the template it held";
    }

    if (c.configures) {
      zstest::WriteFile(part, TemplateComponent("Crate", ""));
      f->Configure(nullptr);
      EXPECT_EQ(name(), "Crate") << "Configure kept the old template";
    }
    zstest::WriteFile(part, TemplateComponent("Pallet", ""));
    f->Resolve();
    EXPECT_EQ(name(), "Pallet") << "Resolve kept the old template";
    for (const auto& p : msgs.posted) EXPECT_FALSE(p.flags & (rMessage::Error | rMessage::Warning)) << msgs.Dump();
  }
}
