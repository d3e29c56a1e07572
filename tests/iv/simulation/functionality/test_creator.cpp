// Sources: the creator's and the feeder's timed offers, retries and limits,
// signal offers, the template read (and a failed read that keeps the old
// one), parts sent into a creator or a feeder resting there until the
// run closes, and their blocks as written and
// read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flowfixture.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "scene/rmessage.h"
#include "simulation/functionality/rcontainerfiller.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

using flowfx::Recorder;

namespace {

struct Source {
  zstest::TempDir dir;
  specialfx::Cell cell;
  Recorder* sink = cell.Add(new Recorder(cell.sim.GetEngine()));
  std::string file = flowfx::WriteTemplate(dir);
};

std::vector<double> First(const std::vector<double>& v, size_t n) {
  return std::vector<double>(v.begin(), v.begin() + std::min(n, v.size()));
}

}  // namespace

TEST(CreatorTest, IntervalOneLimitFiveIntoCapacityThree) {
  Source s;
  auto* creator = s.cell.Add(new rResourceCreator);
  ASSERT_TRUE(creator->SetTemplate(s.file.c_str()));
  creator->Interval().SetValue(1.0);
  creator->Limit().SetValue(5);
  creator->SetConnection(0, s.sink, 0);
  s.sink->Capacity().SetValue(3);
  s.cell.RunTo(4.1);
  EXPECT_EQ(s.sink->entries, (std::vector<double>{0, 1, 2}));
  // The fourth part is refused at 3 and offered again every 0.25 s.
  EXPECT_EQ(s.sink->refused, (std::vector<double>{3, 3.25, 3.5, 3.75, 4.0}));
  EXPECT_EQ(creator->GetCount(), 3) << "counted on acceptance only";
  EXPECT_EQ(s.sink->Count(), 3);
  EXPECT_STREQ(s.sink->GetPart(0)->GetName(nullptr), "Box");
}

TEST(CreatorTest, LimitStopsTheTimerAndASignalStillCreatesOne) {
  Source s;
  auto* creator = s.cell.Add(new rResourceCreator);
  ASSERT_TRUE(creator->SetTemplate(s.file.c_str()));
  creator->Limit().SetValue(1);
  creator->SetConnection(0, s.sink, 0);
  auto* signal = s.cell.Add(new rTSimSignal<bool>);
  s.cell.RunTo(5.0);
  EXPECT_EQ(s.sink->entries, (std::vector<double>{0}));
  EXPECT_FALSE(creator->GetTimer()->IsScheduled());
  creator->ProcessSignal(signal);
  s.cell.RunTo(6.0);
  EXPECT_EQ(s.sink->Count(), 2) << "a signal offers beyond the limit";
}

TEST(CreatorTest, SwitchedOffCreatesNothingUntilTurnedOn) {
  Source s;
  auto* creator = s.cell.Add(new rResourceCreator);
  ASSERT_TRUE(creator->SetTemplate(s.file.c_str()));
  creator->SetConnection(0, s.sink, 0);
  creator->ClearFlag(rFunctionality::FlagOn);
  s.cell.RunTo(2.5);
  EXPECT_TRUE(s.sink->entries.empty());
  creator->Turn(true);
  s.cell.RunTo(4.6);
  EXPECT_EQ(s.sink->entries, (std::vector<double>{2.5, 3.5, 4.5}));
}

TEST(CreatorTest, EmptyPartOffersNothingAndAFailedReadKeepsTheOldTemplate) {
  Source s;
  specialfx::Messages messages;
  auto* creator = s.cell.Add(new rResourceCreator);
  creator->SetConnection(0, s.sink, 0);
  s.cell.RunTo(1.5);
  EXPECT_TRUE(s.sink->entries.empty());

  ASSERT_TRUE(creator->SetTemplate(s.file.c_str()));
  rSimResource* kept = creator->GetTemplate();
  EXPECT_FALSE(creator->SetTemplate((s.dir / "missing.rsc").c_str()));
  EXPECT_EQ(creator->GetTemplate(), kept);
  EXPECT_TRUE(messages.Has("Reading Component template from file")) << "the failure is reported";
  creator->Configure(s.cell.sim.GetEngine());
  s.cell.RunTo(2.6);
  EXPECT_EQ(s.sink->entries, (std::vector<double>{1.5, 2.5})) << "Configure starts it at the current time";
}

// An empty "Part" is read like any other file: the reader's failure is
// posted under the creator's title, and nothing is offered.
TEST(CreatorTest, AnEmptyPartIsReadAndItsFailureReported) {
  Source s;
  specialfx::Messages messages;
  auto* creator = s.cell.Add(new rResourceCreator);
  creator->SetConnection(0, s.sink, 0);
  creator->Configure(s.cell.sim.GetEngine());
  EXPECT_EQ(creator->GetTemplate(), nullptr);
  bool underTitle = false;
  for (const std::string& t : messages.texts)
    underTitle = underTitle || (t.find("Reading Component template from file: ") != std::string::npos &&
                                t.find("Error opening stream") != std::string::npos);
  EXPECT_TRUE(underTitle) << messages.All();
  s.cell.RunTo(1.5);
  EXPECT_TRUE(s.sink->entries.empty());
}

// A component handed to a creator, feeder or filler as its template
// replaces the one it held, which is left to the caller to keep, hand back
// or delete (the sanitizer reports a template freed twice or lost).
TEST(CreatorTest, SetTemplateWithAComponentLeavesTheOldOneToTheCaller) {
  struct Case {
    const char* title;
    std::function<rFunctionality*()> make;
    std::function<void(rFunctionality*, rSimResource*)> set;
    std::function<rSimResource*(rFunctionality*)> get;
  };
  const Case cases[] = {
      {"creator", [] { return new rResourceCreator; },
       [](rFunctionality* f, rSimResource* t) { static_cast<rResourceCreator*>(f)->SetTemplate(t); },
       [](rFunctionality* f) { return static_cast<rResourceCreator*>(f)->GetTemplate(); }},
      {"feeder", [] { return new rResourceFeeder; },
       [](rFunctionality* f, rSimResource* t) { static_cast<rResourceFeeder*>(f)->SetTemplate(t); },
       [](rFunctionality* f) { return static_cast<rResourceFeeder*>(f)->GetTemplate(); }},
      {"filler", [] { return new rContainerFiller; },
       [](rFunctionality* f, rSimResource* t) { static_cast<rContainerFiller*>(f)->SetTemplate(t); },
       [](rFunctionality* f) { return static_cast<rContainerFiller*>(f)->GetTemplate(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    specialfx::Cell cell;
    rFunctionality* f = cell.Add(c.make());
    auto* first = new rSimResource;
    first->SetName("First");
    c.set(f, first);
    auto* second = new rSimResource;
    c.set(f, second);
    EXPECT_EQ(c.get(f), second);
    std::unique_ptr<rSimResource> kept(first);
    EXPECT_STREQ(kept->GetName(nullptr), "First") << "the old template was deleted";
    c.set(f, kept.release());  // handed back; the behaviour deletes the one it holds at the end
    std::unique_ptr<rSimResource> replaced(second);
    EXPECT_EQ(c.get(f), first);
  }
}

// A line that ends at a creator leaves its parts there: each one offered is
// taken at once (no retries), rests with the creator in no place of the
// tree, and is deleted when the run closes (the sanitizer reports one that
// is lost).
TEST(CreatorTest, ACreatorTakesPartsSentIntoItAndFreesThemAtReset) {
  Source s;
  auto* creator = s.cell.Add(new rResourceCreator);
  ASSERT_TRUE(creator->SetTemplate(s.file.c_str()));
  auto* end = s.cell.Add(new rResourceCreator);
  creator->SetConnection(0, end, 0);
  double retry = -1.0;
  rSimResource loose;
  EXPECT_TRUE(end->CheckCapacity(&loose, std::uint16_t(0), &retry));
  EXPECT_EQ(retry, 0.0);
  s.cell.RunTo(2.1);
  EXPECT_EQ(creator->GetCount(), 3) << "every offer at 0, 1 and 2 is taken";
  EXPECT_EQ(end->GetReceivedCount(), 3);
  EXPECT_EQ(end->GetPartCount(), 0) << "rested parts are not held in a place";
  for (rSimNode* n = s.cell.sim.GetWorld()->GetFirstChild(); n; n = n->GetNextSibling())
    EXPECT_STRNE(n->GetName(nullptr), "Box") << "a rested part stands in the tree";
  s.cell.sim.Reset();
  EXPECT_EQ(end->GetReceivedCount(), 0);
}

TEST(CreatorTest, PartsInFlightAtResetAreDeleted) {
  Source s;
  auto* creator = s.cell.Add(new rResourceCreator);
  ASSERT_TRUE(creator->SetTemplate(s.file.c_str()));
  creator->SetConnection(0, s.sink, 0);
  s.cell.sim.Run(1.0);
  // One step: the timer offers, the new part is queued but not yet moved.
  s.cell.sim.GetEngine()->SetMaxSimSteps(1);
  s.cell.sim.Simulate();
  EXPECT_EQ(creator->GetCount(), 1);
  EXPECT_EQ(s.sink->Count(), 0);
  s.cell.sim.Reset();  // the sanitizer reports the part if it is lost
  EXPECT_EQ(creator->GetPartCount(), 0);
}

TEST(CreatorTest, PartsInFlightWhenTheSimulationEndsAreDeleted) {
  zstest::TempDir dir;
  const std::string file = flowfx::WriteTemplate(dir);
  auto cell = std::make_unique<specialfx::Cell>();
  auto* sink = cell->Add(new Recorder(cell->sim.GetEngine()));
  auto* creator = cell->Add(new rResourceCreator);
  ASSERT_TRUE(creator->SetTemplate(file.c_str()));
  creator->SetConnection(0, sink, 0);
  cell->sim.Run(1.0);
  cell->sim.GetEngine()->SetMaxSimSteps(1);
  cell->sim.Simulate();
  ASSERT_EQ(creator->GetPartCount(), 1);
  ASSERT_EQ(sink->Count(), 0);
  // Every copy of the template shares its class: a copy of our own keeps
  // the class alive and shows by its count whether the part went with the
  // simulation.
  std::unique_ptr<rSimNode> witness(creator->GetTemplate()->SharedClone(true));
  rSimNodeClass* cls = witness->Class();
  cell.reset();
  EXPECT_EQ(cls->GetRefCount(), 1);
}

// A part the feeder has sent stays its own until the peer takes it over: it
// is deleted with the run's reset and with the simulation.
TEST(FeederTest, PartsInFlightAreDeletedAtResetAndWithTheSimulation) {
  zstest::TempDir dir;
  const std::string file = flowfx::WriteTemplate(dir);
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "simulation destroyed");
    auto cell = std::make_unique<specialfx::Cell>();
    auto* sink = cell->Add(new Recorder(cell->sim.GetEngine()));
    auto* feeder = cell->Add(new rResourceFeeder);
    ASSERT_TRUE(feeder->SetTemplate(file.c_str()));
    feeder->SetConnection(0, sink, 0);
    feeder->SetFlag(rFunctionality::FlagOn);
    cell->sim.Run(1.0);
    cell->sim.GetEngine()->SetMaxSimSteps(1);
    cell->sim.Simulate();
    ASSERT_EQ(feeder->GetCount(), 1);
    ASSERT_EQ(sink->Count(), 0) << "sent, not yet taken over";
    std::unique_ptr<rSimNode> witness(feeder->GetTemplate()->SharedClone(true));
    rSimNodeClass* cls = witness->Class();
    if (reset) {
      const int before = cls->GetRefCount();
      cell->sim.Reset();
      // The part in flight and the prepared copy are gone; the sanitizer
      // would report the part if it were only forgotten.
      EXPECT_EQ(cls->GetRefCount(), before - 2);
      EXPECT_EQ(sink->Count(), 0);
    }
    cell.reset();
    EXPECT_EQ(cls->GetRefCount(), 1);
  }
}

TEST(FeederTest, RefusedOffersWaitAWholeIntervalAndFlagOffDoesNotStartIt) {
  Source s;
  auto* feeder = s.cell.Add(new rResourceFeeder);
  ASSERT_TRUE(feeder->SetTemplate(s.file.c_str()));
  feeder->Interval().SetValue(2.0);
  feeder->SetConnection(0, s.sink, 0);
  s.sink->Capacity().SetValue(1);
  feeder->SetFlag(rFunctionality::FlagOn);
  s.cell.RunTo(6.5);
  EXPECT_EQ(s.sink->entries, (std::vector<double>{0}));
  EXPECT_EQ(First(s.sink->refused, 3), (std::vector<double>{2, 4, 6}));

  Source off;
  auto* idle = off.cell.Add(new rResourceFeeder);
  ASSERT_TRUE(idle->SetTemplate(off.file.c_str()));
  idle->SetConnection(0, off.sink, 0);
  off.cell.RunTo(3.0);
  EXPECT_TRUE(off.sink->entries.empty()) << "a feeder is off until its flags turn it on";
  auto* signal = off.cell.Add(new rTSimSignal<bool>);
  idle->ProcessSignal(signal);
  EXPECT_EQ(off.sink->Count(), 0);
  off.cell.RunTo(3.5);
  EXPECT_EQ(off.sink->entries, (std::vector<double>{3.0})) << "a bool signal still makes it offer";
  idle->Configure(off.cell.sim.GetEngine());
  off.cell.RunTo(5.6);
  EXPECT_EQ(off.sink->entries, (std::vector<double>{3.0, 3.5, 4.5, 5.5}));
}

// A line that ends at a feeder: each part sent into it is taken at once,
// raises "SignalReceived" and rests with the feeder until the run closes.
TEST(FeederTest, APartSentIntoAFeederRestsThereAndRaisesSignalReceived) {
  Source s;
  auto* received = s.cell.Add(new rTSimSignal<bool>);
  auto* heard = s.cell.Add(new flowfx::Watch(s.cell.sim.GetEngine()));
  received->AddSignalListener(heard);
  const std::string text = "Functionality \"rResourceFeeder\"\n{\nId 30\nName \"End\"\nSignalReceived " +
                           std::to_string(received->GetId()) + "\n}\n";
  std::unique_ptr<rFunctionality> loaded(specialfx::Load(text, s.cell.component));
  auto* feeder = dynamic_cast<rResourceFeeder*>(loaded.get());
  ASSERT_TRUE(feeder);
  s.cell.Add(static_cast<rResourceFeeder*>(loaded.release()));
  feeder->Resolve();
  ASSERT_EQ(feeder->GetSignalReceived(), received);
  auto* creator = s.cell.Add(new rResourceCreator);
  ASSERT_TRUE(creator->SetTemplate(s.file.c_str()));
  creator->Interval().SetValue(1.0);
  creator->Limit().SetValue(3);
  creator->SetConnection(0, feeder, 0);
  s.cell.RunTo(5.0);
  EXPECT_EQ(creator->GetCount(), 3);
  EXPECT_EQ(feeder->GetReceivedCount(), 3);
  EXPECT_EQ(heard->times, (std::vector<double>{0, 1, 2}));
  EXPECT_TRUE(received->GetValue());
  // The run's reset frees them; the sanitizer would report one forgotten.
  s.cell.sim.Reset();
  EXPECT_EQ(feeder->GetReceivedCount(), 0);
}

// Unlike the creator, a feeder whose file does not read is left without a
// template, and the reader's failure goes on to whoever asked for the read;
// nothing is offered any more.
TEST(FeederTest, AFileThatDoesNotReadLeavesNoTemplateAndItsFailureGoesToTheCaller) {
  Source s;
  auto* feeder = s.cell.Add(new rResourceFeeder);
  ASSERT_TRUE(feeder->SetTemplate(s.file.c_str()));
  std::string failure;
  try {
    feeder->SetTemplate((s.dir / "missing.rsc").c_str());
    ADD_FAILURE() << "the read's failure was not thrown";
  } catch (const rMessage& m) {
    failure = m.GetError().c_str();
  }
  EXPECT_NE(failure.find("missing.rsc"), std::string::npos) << failure;
  EXPECT_EQ(feeder->GetTemplate(), nullptr);
  feeder->SetConnection(0, s.sink, 0);
  feeder->SetFlag(rFunctionality::FlagOn);
  s.cell.RunTo(2.5);
  EXPECT_TRUE(s.sink->entries.empty());
}

// A component read with a feeder whose file does not read fails to load with
// the reader's failure, and leaves nothing of itself in the world it was
// read into.
TEST(FeederTest, AComponentWhoseFeederFileDoesNotReadFailsToLoadAndLeavesNothing) {
  zstest::TempDir dir;
  const std::string file = dir / "supply.rsc";
  zstest::WriteFile(file, "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Supply\"\nId 1\nNodeClass\n{\nId 1\n}\n"
                          "Functionality \"rResourceFeeder\"\n{\nId 2\nName \"Feeder\"\nTemplate \"" +
                              (dir / "missing.rsc") +
                              "\"\n}\n"
                              "Functionality \"rResourceCreator\"\n{\nId 3\nName \"Creator\"\n}\n}\n");
  specialfx::Cell cell;
  specialfx::Messages messages;
  rSimNode* world = cell.component->GetParent();
  ASSERT_NE(world, nullptr);
  auto children = [world] {
    int n = 0;
    for (rSimNode* c = world->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
    return n;
  };
  const int before = children();
  std::string failure;
  try {
    rLayoutReader::Read(rUri(file.c_str()), world, nullptr, rLayoutReader::ShareClasses, rMessageContext::Get(),
                        nullptr);
    ADD_FAILURE() << "the component loaded";
  } catch (const rMessage& m) {
    failure = m.GetError().c_str();
  }
  EXPECT_NE(failure.find("missing.rsc"), std::string::npos) << failure;
  EXPECT_EQ(children(), before) << "the failed component stayed in the world";
}

// A creator whose template holds a feeder copies that feeder for every part,
// and each copy reads the feeder's file again. With the file gone during
// the run, the failure is reported and the run halts; nothing is sent or
// counted, the reset completes, and with the file back the next run makes
// parts again.
TEST(FeederTest, AFeederFileGoneDuringARunIsReportedAndLeavesTheSourceWhole) {
  Source s;
  const std::string holder = s.dir / "holder.rsc";
  zstest::WriteFile(holder, "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Holder\"\nId 1\nNodeClass\n{\nId 1\n}\n"
                            "Functionality \"rResourceFeeder\"\n{\nId 2\nName \"Feeder\"\nTemplate \"" +
                                s.file + "\"\n}\n}\n");
  auto* creator = s.cell.Add(new rResourceCreator);
  ASSERT_TRUE(creator->SetTemplate(holder.c_str()));
  creator->SetConnection(0, s.sink, 0);
  const std::string box = zstest::ReadFile(s.file);
  ASSERT_EQ(std::remove(s.file.c_str()), 0);
  {
    specialfx::Messages messages;
    EXPECT_NO_THROW(s.cell.RunTo(2.5));
    EXPECT_TRUE(messages.Has("box.rsc")) << messages.All();
    EXPECT_EQ(s.cell.sim.GetStopState(), Kinetra::StopHalt);
  }
  EXPECT_EQ(creator->GetCount(), 0);
  EXPECT_TRUE(s.sink->entries.empty());
  EXPECT_NO_THROW(s.cell.sim.Reset());

  zstest::WriteFile(s.file, box);
  s.cell.RunTo(1.5);
  EXPECT_EQ(s.sink->entries, (std::vector<double>{0, 1}));
  EXPECT_EQ(creator->GetCount(), 2);
}

TEST(FeederTest, AWrongClassSignalReceivedIsDroppedAndReported) {
  Source s;
  specialfx::Messages messages;
  auto* counter = s.cell.Add(new rTSimSignal<int>);
  const std::string text = "Functionality \"rResourceFeeder\"\n{\nId 9\nSignalReceived " +
                           std::to_string(counter->GetId()) + "\n}\n";
  std::unique_ptr<rFunctionality> f(specialfx::Load(text, s.cell.component));
  auto* feeder = dynamic_cast<rResourceFeeder*>(f.get());
  ASSERT_TRUE(feeder);
  feeder->SetNode(s.cell.component, false);
  feeder->Resolve();
  EXPECT_EQ(feeder->GetSignalReceived(), nullptr);
  EXPECT_TRUE(messages.Has("not a bool signal"));
}

TEST(FeederTest, FeederVariablesLiveInTheComponent) {
  Source s;
  auto* feeder = s.cell.Add(new rResourceFeeder);
  feeder->SetName("Feed");
  EXPECT_NE(s.cell.component->GetVariableSpace()->Find("Feed::Interval"), nullptr);
  EXPECT_NE(s.cell.component->GetVariableSpace()->Find("Feed::Limit"), nullptr);
  delete s.cell.component->RemoveFunctionality(feeder);
  EXPECT_EQ(s.cell.component->GetVariableSpace()->Find("Feed::Interval"), nullptr);
}

TEST(CreatorTest, SourcesWriteReadAndWriteTheSame) {
  Source s;
  auto* creator = s.cell.Add(new rResourceCreator);
  creator->SetName("Make");
  ASSERT_TRUE(creator->SetTemplate(s.file.c_str()));
  creator->Interval().SetValue(2.5);
  creator->Limit().SetValue(7);
  creator->SetConnection(0, s.sink, 0);
  auto* feeder = s.cell.Add(new rResourceFeeder);
  feeder->SetName("Feed");
  ASSERT_TRUE(feeder->SetTemplate(s.file.c_str()));
  for (rFunctionality* f : {static_cast<rFunctionality*>(creator), static_cast<rFunctionality*>(feeder)}) {
    const std::string text = specialfx::Write(*f);
    std::unique_ptr<rFunctionality> back(specialfx::Load(text, s.cell.component));
    ASSERT_TRUE(back) << text;
    back->SetNode(s.cell.component, false);
    back->Resolve();
    EXPECT_EQ(specialfx::Write(*back), text);
  }
  const std::string text = specialfx::Write(*creator);
  EXPECT_NE(text.find("Interval 2.5\nLimit 7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Template \""), std::string::npos) << text;
}
