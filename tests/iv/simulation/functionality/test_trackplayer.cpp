// The track player: its timeline over the component's track variables, plays
// started by time and by signal, halting and resuming, the boxes it shows
// where its state machine has no answer, and its block.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../specialfixture.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/rstream.h"
#include "scene/rtrackvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rtrackfunctionality.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimnode.h"

using specialfx::Cell;

namespace {

// A cell whose component holds the track variables "Lift" (keys 2 s -> 0,
// 6 s -> 12) and "Empty" (no keys), and a player named "Player" that plays
// both.
struct PlayerCell : Cell {
  PlayerCell() {
    lift = new rTrackVariable("Lift");
    lift->AddKey(2.0, 0.0);
    lift->AddKey(6.0, 12.0);
    component->GetVariableSpace()->Add(lift);
    component->GetVariableSpace()->Add(new rTrackVariable("Empty"));
    player = new rTrackFunctionality;
    player->SetName("Player");
    Add(player);
    Use(R"(Tracks { "Lift" "Empty" })");
  }
  // Reads one key of the player's block.
  void Use(const std::string& text) {
    rMemoryStream s(text);
    rString key;
    s >> key;
    ASSERT_TRUE(player->ReadToken(&s, key)) << text;
    player->Evaluate();
  }
  void Set(const char* type, double start, double cycle) {
    player->GetActivationType().SetValue(rString(type));
    player->GetStartTime().SetValue(start);
    player->GetCycleTime().SetValue(cycle);
    player->UpdateTrackTimes();
  }
  double Now() { return sim.GetEngine()->GetTime(); }

  rTrackVariable* lift;
  rTrackFunctionality* player;
};

}  // namespace

TEST(TrackPlayer, TheTimelineRunsFromZeroToTheLastKeyAtTheRateOfTheCycle) {
  PlayerCell c;
  ASSERT_EQ(c.player->GetTrackCount(), 2);
  c.Set("TIME", 10.0, 2.0);
  EXPECT_EQ(c.player->GetTimelineStart(), 0.0) << "at most 0";
  EXPECT_EQ(c.player->GetTimelineEnd(), 6.0);
  EXPECT_EQ(c.player->GetRate(), 3.0);

  c.player->Turn(true);
  c.RunTo(10.5);
  ASSERT_EQ(c.player->GetState(), rTrackFunctionality::Playing);
  c.player->Update(11.0);
  EXPECT_DOUBLE_EQ(c.player->GetPosition(), 3.0);
  EXPECT_DOUBLE_EQ(c.lift->GetValue(), 3.0) << "a quarter of the way from 0 to 12";
  c.player->Update(13.0);
  EXPECT_EQ(c.player->GetPosition(), 6.0) << "past the cycle: the timeline's end";

  // A cycle of 0 has no rate: every update of a play shows the end.
  c.Set("TIME", 10.0, 0.0);
  EXPECT_EQ(c.player->GetRate(), 0.0);
  c.player->Update(10.0);
  EXPECT_EQ(c.player->GetPosition(), 6.0);
}

TEST(TrackPlayer, ATimePlayBeginsAtTheStartTimeAndDoesNotRepeat) {
  PlayerCell c;
  c.Set("TIME", 5.0, 1.0);
  c.player->Turn(true);
  c.RunTo(4.9);
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Idle);
  c.RunTo(5.5);
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Playing);
  c.RunTo(6.01);
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Idle) << "ended at 6";
  EXPECT_FALSE(c.player->GetEvent().IsScheduled());
  c.RunTo(20.0);
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Idle);
}

TEST(TrackPlayer, TurningOnLateStartsAPlayOnlyWhileItWouldStillRun) {
  struct Case {
    double at;
    bool plays;
  } cases[] = {{5.5, true}, {6.5, false}, {4.0, true}};
  for (const Case& k : cases) {
    PlayerCell c;
    c.Set("TIME", 5.0, 1.0);
    c.RunTo(k.at);  // switched off: the event at 5 passes idle
    c.player->Turn(true);
    EXPECT_EQ(c.player->GetEvent().IsScheduled(), k.plays) << "on at " << k.at;
    c.RunTo(k.at < 5.0 ? 5.5 : k.at + 0.5);
    EXPECT_EQ(c.player->GetState() == rTrackFunctionality::Playing, k.plays) << "on at " << k.at;
  }
}

TEST(TrackPlayer, AHaltedPlayLastsOneCycleInAllWhenResumed) {
  PlayerCell c;
  c.Set("TIME", 0.0, 10.0);
  c.player->Turn(true);
  c.RunTo(4.0);
  c.player->Turn(false);  // at 40 %
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Halted);
  EXPECT_FALSE(c.player->GetEvent().IsScheduled());
  EXPECT_FALSE(c.player->GetEnabled().GetValue()) << "Enabled follows the on state";
  c.RunTo(7.0);
  c.player->Turn(true);  // 3 s later
  EXPECT_EQ(c.player->GetEvent().GetTime(), 13.0) << "6 s after resuming";

  // Halting a second time keeps what the first halt counted.
  c.RunTo(9.0);
  c.player->Turn(false);
  c.RunTo(10.0);
  c.player->Turn(true);
  EXPECT_EQ(c.player->GetEvent().GetTime(), 14.0);
  c.RunTo(13.9);
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Playing);
  c.RunTo(14.1);
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Idle);
}

TEST(TrackPlayer, SignalCodesHaltResumeOrRestartAPlay) {
  PlayerCell c;
  auto* start = c.Add(new rTSimSignal<bool>);
  start->AddSignalListener(c.player);
  c.Set("SIGNAL", 0.0, 2.0);
  c.player->Turn(true);
  c.RunTo(1.0);
  EXPECT_FALSE(c.player->GetEvent().IsScheduled()) << "a signal play waits for its signal";

  rTSimSignal<int> number;
  start->SetAndTrigger(true);
  c.RunTo(1.5);
  ASSERT_EQ(c.player->GetState(), rTrackFunctionality::Playing);
  EXPECT_EQ(c.player->GetEvent().GetTime(), 3.0) << "began at 1 for a cycle of 2";

  number.SetValue(3);
  c.player->ProcessSignal(&number);
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Halted);
  EXPECT_TRUE(c.player->GetEvent().IsScheduled()) << "a signal halt keeps the event";
  number.SetValue(4);
  c.player->ProcessSignal(&number);
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Playing);

  // Any other value restarts the play from now.
  c.RunTo(2.0);
  number.SetValue(9);
  c.player->ProcessSignal(&number);
  c.RunTo(2.5);
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Playing);
  EXPECT_EQ(c.player->GetEvent().GetTime(), 4.0);

  // Signals reach only a player that is on and signal-activated.
  c.player->Turn(false);
  number.SetValue(4);
  c.player->ProcessSignal(&number);
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Halted);
}

// The boxes the player showed since the log was last cleared, by text.
std::vector<std::string> TrackPlayerBoxes() {
  std::vector<std::string> texts;
  for (const dLogDialog::Record& r : dLogDialog::Default().Log()) {
    EXPECT_EQ(r.caption, "FUNCTIONALITY NOT IMPLEMENTED YET");
    EXPECT_EQ(r.buttons, dIzuzDialog::ButtonsOK);
    texts.push_back(r.text.c_str());
  }
  return texts;
}

TEST(TrackPlayer, ShowsABoxWhereItsStateHasNoAnswer) {
  specialfx::Messages messages;
  dLogDialog::Default().ClearLog();
  PlayerCell c;
  c.Set("SIGNAL", 0.0, 2.0);
  c.player->Turn(true);
  c.RunTo(0.25);
  rTSimSignal<bool> flag;
  c.player->ProcessSignal(&flag);
  c.RunTo(0.5);
  EXPECT_TRUE(TrackPlayerBoxes().empty());

  // Halted by a signal, the event still falls due at the cycle's end.
  rTSimSignal<int> halt;
  halt.SetValue(3);
  c.player->ProcessSignal(&halt);
  c.RunTo(3.0);
  EXPECT_EQ(TrackPlayerBoxes(), std::vector<std::string>{"FILE:iv/simulation/functionality/rtrackfunctionality \nLINE:288 "
                                                   "\nMSG :'Process Event : m_track_state = HALTED'"});
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Halted);
  EXPECT_FALSE(messages.Has("NOT IMPLEMENTED")) << "shown in a box, not posted: " << messages.All();
  dLogDialog::Default().ClearLog();

  rTSimSignal<int> resume;
  resume.SetValue(4);
  c.player->ProcessSignal(&resume);
  c.player->Turn(false);
  c.player->Turn(true);
  EXPECT_TRUE(TrackPlayerBoxes().empty()) << "halted by turning off, resumed by turning on";
  rTSimSignal<int> play;
  play.SetValue(4);
  c.player->ProcessSignal(&play);
  // Turning on a player that is on and playing changes nothing.
  c.player->ClearFlag(rFunctionality::FlagOn);
  c.player->Turn(true);
  EXPECT_EQ(TrackPlayerBoxes(), std::vector<std::string>{"FILE:iv/simulation/functionality/rtrackfunctionality \nLINE:156 "
                                                   "\nMSG :'Turn(true) : m_track_state = EXECUTING'"});
  EXPECT_EQ(c.player->GetState(), rTrackFunctionality::Playing);
  dLogDialog::Default().ClearLog();
}

TEST(TrackPlayer, ParametersLiveInTheComponentUnderThePlayersName) {
  PlayerCell c;
  rVariableSpace* space = c.component->GetVariableSpace();
  for (const char* name : {"Player::Enabled", "Player::ActivationType", "Player::StartTime", "Player::CycleTime"})
    EXPECT_NE(space->Find(name), nullptr) << name;
  EXPECT_EQ(c.player->GetActivationType().GetStepCount(), 2);
  EXPECT_EQ(c.player->GetActivationType().GetStep(1), rString("SIGNAL"));
  c.player->SetName("Renamed");
  EXPECT_NE(space->Find("Renamed::CycleTime"), nullptr);
  c.component->RemoveFunctionality(c.player);
  EXPECT_EQ(space->Find("Renamed::CycleTime"), nullptr);
  delete c.player;

  rTrackFunctionality lone;
  EXPECT_THROW(lone.Associate(), rAssertFailure);
  EXPECT_THROW(lone.UnAssociate(), rAssertFailure);
}

TEST(TrackPlayer, ItsBlockReadsBackTheSameAfterItJoinsAComponent) {
  const std::string text =
      "Functionality \"rTrackFunctionality\"\n{\nId 2\nName \"Player\"\nFlags 2\nEnabled 1\n"
      "ActivationType \"SIGNAL\"\nStartTime 2.5\nCycleTime 4\nTracks\n{\n\"Lift\"\n\"Gone\"\n}\n}\n";
  PlayerCell c;
  std::unique_ptr<rFunctionality> loaded = specialfx::Load(text, c.component);
  auto* read = dynamic_cast<rTrackFunctionality*>(loaded.get());
  ASSERT_NE(read, nullptr) << "made by name";
  c.component->AddFunctionality(loaded.release());
  read->Evaluate();
  EXPECT_EQ(read->GetActivationType().GetValue(), rString("SIGNAL")) << "joining keeps what was read";
  EXPECT_EQ(read->GetCycleTime().GetValue(), 4.0);
  ASSERT_EQ(read->GetTrackNames().Count(), 2);
  EXPECT_EQ(read->GetTrackNames()[0], rString("Lift")) << "without its quotes";
  ASSERT_EQ(read->GetTrackCount(), 1) << "a name without its variable is not played";
  EXPECT_EQ(read->GetTrack(0), c.lift);
  std::string played = text;
  played.replace(played.find("\"Gone\"\n"), 7, "");
  EXPECT_EQ(specialfx::Write(*read), played) << "the tracks played are written, not every name read";

  std::unique_ptr<rFunctionality> copy(read->Clone());
  EXPECT_EQ(specialfx::Write(*copy), played) << "a copy writes its source's tracks";
  EXPECT_EQ(static_cast<rTrackFunctionality*>(copy.get())->GetTrackCount(), 0)
      << "a copy plays the tracks of its own component";

  rMemoryStream bad("Tracks \"Lift\"");
  rString key;
  bad >> key;
  EXPECT_FALSE(read->ReadToken(&bad, key));
}

// Names with the characters the quoted form escapes come back whole, save
// after save, and the reloaded player plays them; a track that leaves the
// component leaves the block.
TEST(TrackPlayer, EveryTrackNameSurvivesASaveAndAGoneTrackIsNotWritten) {
  for (const char* name : {"back\\slash", "say \"hi\"", "plain", "tail\\"}) {
    SCOPED_TRACE(name);
    PlayerCell c;
    auto* track = new rTrackVariable(name);
    track->AddKey(0.0, 1.0);
    c.component->GetVariableSpace()->Add(track);
    c.player->RemoveAllTrackVariables();
    c.player->AddTrackVariable(track);
    auto tracks = [](const std::string& block) { return block.substr(block.find("Tracks")); };
    std::string text = specialfx::Write(*c.player);
    ASSERT_NE(text.find("Tracks"), std::string::npos);
    for (int save = 0; save < 2; ++save) {
      std::unique_ptr<rFunctionality> loaded = specialfx::Load(text, c.component);
      auto* read = dynamic_cast<rTrackFunctionality*>(loaded.get());
      ASSERT_NE(read, nullptr);
      c.component->AddFunctionality(loaded.release());
      read->Evaluate();
      ASSERT_EQ(read->GetTrackCount(), 1);
      EXPECT_EQ(read->GetTrack(0), track);
      EXPECT_EQ(tracks(specialfx::Write(*read)), tracks(text)) << "the same tracks at the next save";
      c.component->RemoveFunctionality(read);
      delete read;
    }
  }

  PlayerCell c;
  ASSERT_EQ(c.player->GetTrackCount(), 2);
  rVariableSpace* space = c.component->GetVariableSpace();
  space->Remove(c.lift, true);
  c.player->Evaluate();
  const std::string text = specialfx::Write(*c.player);
  EXPECT_NE(text.find("Tracks\n{\n\"Empty\"\n}\n"), std::string::npos) << text;
}

// The block names each played track as it is called when the block is
// written: a track renamed after the player found it is saved under its new
// name (the layout read back plays it), and one deleted while played is
// neither written nor touched at the next run's start.
TEST(TrackPlayer, APlayedTrackIsWrittenUnderItsCurrentNameAndAGoneOneNotAtAll) {
  {
    PlayerCell c;
    c.lift->SetName("Raise");
    c.lift->NotifyChange();
    const std::string text = specialfx::Write(*c.player);
    EXPECT_NE(text.find("Tracks\n{\n\"Raise\"\n\"Empty\"\n}\n"), std::string::npos) << text;
    std::unique_ptr<rFunctionality> loaded = specialfx::Load(text, c.component);
    auto* read = dynamic_cast<rTrackFunctionality*>(loaded.get());
    ASSERT_NE(read, nullptr);
    c.component->AddFunctionality(loaded.release());
    read->Evaluate();
    ASSERT_EQ(read->GetTrackCount(), 2);
    EXPECT_EQ(read->GetTrack(0), c.lift);
  }
  {
    PlayerCell c;
    c.Set("TIME", 0.0, 1.0);
    c.player->GetEnabled().SetValue(true);
    ASSERT_EQ(c.player->GetTrackCount(), 2);
    c.component->GetVariableSpace()->Remove(c.lift, true);  // no Evaluate after it
    c.RunTo(2.0);  // the run's start recomputes the timeline over the tracks
    EXPECT_EQ(c.player->GetTrack(0), nullptr);
    const std::string text = specialfx::Write(*c.player);
    EXPECT_NE(text.find("Tracks\n{\n\"Empty\"\n}\n"), std::string::npos) << text;
    std::unique_ptr<rFunctionality> copy(c.player->Clone());
    const std::string copied = specialfx::Write(*copy);
    EXPECT_EQ(copied.substr(copied.find("Tracks")), text.substr(text.find("Tracks")));
  }
}

// A track renamed after the player found it stays played under its new name
// when the player looks its tracks up again, or when its component is
// copied: the names it looks them up by follow the tracks, so that neither
// a later Evaluate nor a copy drops the animation from the next save.
TEST(TrackPlayer, ARenamedTrackIsFoundAgainByItsNewName) {
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy of the component" : "evaluated again");
    PlayerCell c;
    c.lift->SetName("Raise");
    c.lift->NotifyChange();
    std::unique_ptr<rSimNode> copied;
    rTrackFunctionality* player = c.player;
    if (copy) {
      copied.reset(c.component->CloneTree(nullptr));
      ASSERT_NE(copied, nullptr);
      player = dynamic_cast<rTrackFunctionality*>(copied->FindFunctionality("Player"));
      ASSERT_NE(player, nullptr);
    }
    player->Evaluate();
    ASSERT_EQ(player->GetTrackCount(), 2);
    ASSERT_NE(player->GetTrack(0), nullptr);
    EXPECT_EQ(player->GetTrack(0)->GetName(), "Raise");
    const std::string text = specialfx::Write(*player);
    EXPECT_NE(text.find("Tracks\n{\n\"Raise\"\n\"Empty\"\n}\n"), std::string::npos) << text;
  }
}
