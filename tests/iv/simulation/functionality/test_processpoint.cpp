// The process point on a belt: it stops the whole path for its processing
// time and switches it on again; a zero time stops nothing; the rule is
// asked for the part or for the point's own component; a start while a
// processing is under way moves its end and forgets the path held before.
#include <gtest/gtest.h>

#include <memory>

#include "../specialfixture.h"
#include "foundation/rassert.h"
#include "sensorfixture.h"
#include "simulation/functionality/rprocesspoint.h"
#include "simulation/rules/rsimvaluerule.h"

using sensorfx::Listener;

namespace {

std::string Station(const char* time, const char* more = "") {
  return std::string("Functionality \"rSimBoolSignal\"\n{\nId 3\nName \"Processing\"\n}\n"
                     "Functionality \"rProcessPoint\"\n{\nId 2\nName \"Station\"\nFrame \"F1\"\nResult ") +
         time + "\nBoolSignal \"Processing\"\n" + more + "}\n";
}

struct Line : sensorfx::BeltLine {
  explicit Line(const char* time, const char* more = "")
      : sensorfx::BeltLine(Station(time, more), "Func \"Station\""), processing(sim.GetEngine()) {
    station = dynamic_cast<rProcessPoint*>(sensorfx::Find(conveyor, "Station"));
    dynamic_cast<rTSimSignal<bool>*>(sensorfx::Find(conveyor, "Processing"))->AddSignalListener(&processing);
  }
  rProcessPoint* station = nullptr;
  Listener processing;
};

// Answers 3 and remembers the component it was asked for.
class Probe : public rTSimValueRule<double> {
public:
  rSimRule* Clone() const override { return new Probe(*this); }
  double GetValue(int, rSimResource* part, const rFunctionality*) override {
    asked.push_back(part);
    return 3.0;
  }
  std::vector<rSimResource*> asked;
};

}  // namespace

TEST(ProcessPointTest, StopsThePathForItsTime) {
  struct Case {
    const char* time;
    double end;             // the part reaches the end of the 1200-unit belt
    std::vector<double> off;  // BoolSignal false
  };
  const Case cases[] = {{"2", 14, {7}}, {"0", 12, {}}, {"-1", 12, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Line line(c.time);
    line.RunTo(20);
    EXPECT_EQ(line.table->entries, (std::vector<double>{c.end}));
    EXPECT_EQ(line.processing.TimesOf(true), (std::vector<double>{5}));
    EXPECT_EQ(line.processing.TimesOf(false), c.off) << "without a processing the signal stays true";
    EXPECT_TRUE(line.belt->TestFlag(rFunctionality::FlagOn));
  }
}

TEST(ProcessPointTest, OffItProcessesNothing) {
  Line line("2");
  line.station->ClearFlag(rFunctionality::FlagOn);
  line.RunTo(20);
  EXPECT_EQ(line.table->entries, (std::vector<double>{12}));
  EXPECT_TRUE(line.processing.times.empty());
}

// A start forgets the path an earlier start stopped: a signal while the
// belt is held moves the end, and the belt stays off after it; a trigger
// after the end does not switch the forgotten path on either.
TEST(ProcessPointTest, AStartWhileProcessingMovesTheEndAndForgetsTheHeldPath) {
  Line line("2");
  line.RunTo(6);
  EXPECT_FALSE(line.belt->TestFlag(rFunctionality::FlagOn));
  EXPECT_EQ(line.station->GetHeldPath(), line.belt);
  rTSimSignal<rSimResource*> start;
  line.station->ProcessSignal(&start);
  EXPECT_EQ(line.station->GetHeldPath(), nullptr);
  EXPECT_EQ(line.station->GetProcessEvent().GetTime(), 8) << "the end moves to the new end time";
  line.RunTo(30);
  EXPECT_FALSE(line.belt->TestFlag(rFunctionality::FlagOn)) << "the forgotten path stays off";
  EXPECT_TRUE(line.table->entries.empty());
  EXPECT_EQ(line.processing.TimesOf(false), (std::vector<double>{8}));
}

// The held path stays recorded after the end, until the next start.
TEST(ProcessPointTest, TheHeldPathStaysRecordedAfterTheEnd) {
  Line line("2");
  line.RunTo(20);
  EXPECT_EQ(line.station->GetHeldPath(), line.belt);
  EXPECT_TRUE(line.belt->TestFlag(rFunctionality::FlagOn));
  rTSimSignal<rSimResource*> start;
  line.station->ProcessSignal(&start);
  EXPECT_EQ(line.station->GetHeldPath(), nullptr);
}

TEST(ProcessPointTest, TheRuleIsAskedForThePartOrTheOwner) {
  struct Case {
    const char* setting;
    bool owner;
  };
  for (const Case& c : {Case{"RuleComponent Processed\n", false}, Case{"RuleComponent Owner\n", true}}) {
    SCOPED_TRACE(c.setting);
    Line line("0", c.setting);
    auto* probe = new Probe;
    line.station->ProcessingTime().GetResult().SetRule(probe);
    line.RunTo(20);
    ASSERT_EQ(probe->asked.size(), 1u);
    ASSERT_EQ(line.table->Count(), 1);
    EXPECT_EQ(probe->asked[0], c.owner ? line.conveyor : line.table->GetPart(0));
    EXPECT_EQ(line.table->entries, (std::vector<double>{15})) << "the rule's 3 s";

    // A component signal without a component asks for none (Processed).
    rTSimSignal<rSimResource*> empty;
    line.station->ProcessSignal(&empty);
    ASSERT_EQ(probe->asked.size(), 2u);
    EXPECT_EQ(probe->asked[1], c.owner ? line.conveyor : nullptr);
  }
}

// "ProcessTime" goes to the time's result cell, which reads only "Result"
// and "SimRule": the time stays 0 and the number after the word is met as
// a key of its own. The time is written back as its cell writes it.
TEST(ProcessPointTest, ProcessTimeIsAWordTheTimeDoesNotRead) {
  specialfx::Cell cell;
  specialfx::Messages msgs;
  std::unique_ptr<rFunctionality> read(
      specialfx::Load("Functionality \"rProcessPoint\"\n{\nId 5\nName \"P\"\nProcessTime 4\n}\n", cell.component));
  auto* p = dynamic_cast<rProcessPoint*>(read.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ProcessingTimeFor(nullptr, p), 0.0);
  EXPECT_TRUE(msgs.Has("Unknown token encountered: 4")) << msgs.All();
  EXPECT_EQ(specialfx::Write(*p).find("ProcessTime"), std::string::npos);
  EXPECT_NE(specialfx::Write(*p).find("\nResult 0\n"), std::string::npos) << specialfx::Write(*p);
}

// A path processor's frame is one of its component's features: resolving
// one that belongs to no component is a fault of its caller.
TEST(ProcessPointTest, ResolvingWithoutAComponentIsAnAssertion) {
  rProcessPoint lone;
  EXPECT_THROW(lone.Resolve(), rAssertFailure);
}
