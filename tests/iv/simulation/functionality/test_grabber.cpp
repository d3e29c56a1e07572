// The grabber's hand-shake: requests dropped while one is under way, its own
// component never taken, the release modes, a world release into the
// world's container (and into a world that has none), and interfaces in
// place of a container; a grab that finds nothing or full jaws, or whose
// single look answers a miss or nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "messagecollector.h"
#include "sensorfixture.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rsimgrabber.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

using sensorfx::Listener;

namespace {

// A gripper component with a container "Hand" (unless left out), an
// interface "Plug", its signals and a grabber "Grip" with the keys given; a
// part component "Part" with a container-less body and an interface.
struct Rig {
  explicit Rig(const std::string& keys, bool container = true, bool on = true)
      : done(sim.GetEngine()), grabTrigger(sim.GetEngine()), releaseTrigger(sim.GetEngine()) {
    std::string text = container ? "Functionality \"rSimContainer\"\n{\nId 1\nName \"Hand\"\n}\n" : "";
    text +=
        "Functionality \"rSimInterface\"\n{\nId 8\nName \"Plug\"\nFlags 6\n}\n"
        "Functionality \"rSimBoolSignal\"\n{\nId 2\nName \"Request\"\nConnections\n{\n\"Grip\"\n}\n}\n"
        "Functionality \"rSimResourcePtrSignal\"\n{\nId 3\nName \"Deliver\"\nConnections\n{\n\"Grip\"\n}\n}\n"
        "Functionality \"rSimBoolSignal\"\n{\nId 4\nName \"Done\"\n}\n"
        "Functionality \"rSimBoolSignal\"\n{\nId 5\nName \"GrabTrigger\"\n}\n"
        "Functionality \"rSimBoolSignal\"\n{\nId 6\nName \"ReleaseTrigger\"\n}\n"
        "Functionality \"rSimGrabber\"\n{\nId 7\nName \"Grip\"\n" + std::string(on ? "Flags 2\n" : "") +
        std::string(container ? "ContainerFunctionality \"Hand\"\n" : "InterfaceFunctionality \"Plug\"\n") +
        "GrabReleaseSignalIn \"Request\"\nComponentSignalIn \"Deliver\"\nDoneSignal \"Done\"\n"
        "GrabTriggerSignal \"GrabTrigger\"\nReleaseTriggerSignal \"ReleaseTrigger\"\n" + keys + "}\n";
    gripper = sensorfx::Place(sim, dir, "Gripper", sensorfx::ComponentText("Gripper", {}, text));
    part = sensorfx::Place(sim, dir, "Part",
                           sensorfx::ComponentText("Part", {}, "Functionality \"rSimInterface\"\n{\nId 1\nName \"Socket\"\nFlags 6\n}\n"));
    bin = sensorfx::Place(sim, dir, "Bin",
                          sensorfx::ComponentText("Bin", {}, "Functionality \"rSimContainer\"\n{\nId 1\nName \"Store\"\n}\n"));
    grip = Get<rSimGrabber>(gripper, "Grip");
    hand = Get<rSimContainer>(gripper, "Hand");
    store = Get<rSimContainer>(bin, "Store");
    request = Get<rTSimSignal<bool>>(gripper, "Request");
    deliver = Get<rTSimSignal<rSimResource*>>(gripper, "Deliver");
    Get<rTSimSignal<bool>>(gripper, "Done")->AddSignalListener(&done);
    Get<rTSimSignal<bool>>(gripper, "GrabTrigger")->AddSignalListener(&grabTrigger);
    Get<rTSimSignal<bool>>(gripper, "ReleaseTrigger")->AddSignalListener(&releaseTrigger);
    for (rSimResource* c : {gripper, part}) {
      auto* i = Get<rSimInterface>(c, "Plug") ? Get<rSimInterface>(c, "Plug") : Get<rSimInterface>(c, "Socket");
      if (i && i->SectionCount() == 0) i->AddSection(new rSimInterfaceSection);
    }
    RunTo(1);
  }
  template <class T>
  static T* Get(rSimResource* c, const char* name) {
    return dynamic_cast<T*>(sensorfx::Find(c, name));
  }
  void RunTo(double t) {
    sim.Run(t);
    for (int i = 0; i < 100000 && sim.Simulate(); ++i) {
    }
  }
  // Puts a signal change through at the current time and runs on 1 s.
  void Ask(bool grab) {
    request->SetAndTrigger(grab);
    RunTo(sim.GetEngine()->GetTime() + 1);
  }
  void Hand(rSimResource* c) {
    deliver->SetAndTrigger(c);
    RunTo(sim.GetEngine()->GetTime() + 1);
  }

  zstest::TempDir dir;
  Kinetra sim;
  rSimResource *gripper = nullptr, *part = nullptr, *bin = nullptr;
  rSimGrabber* grip = nullptr;
  rSimContainer *hand = nullptr, *store = nullptr;
  rTSimSignal<bool>* request = nullptr;
  rTSimSignal<rSimResource*>* deliver = nullptr;
  Listener done, grabTrigger, releaseTrigger;
};

}  // namespace

TEST(GrabberTest, AGrabTakesTheComponentDeliveredAfterItsTrigger) {
  Rig rig("ReleaseMode TRIGGER\n");
  rig.Hand(rig.part);
  EXPECT_EQ(rig.hand->Count(), 0) << "nothing asked for yet";
  rig.Ask(true);
  EXPECT_EQ(rig.grabTrigger.times, (std::vector<double>{2}));
  EXPECT_EQ(rig.grip->GetState(), rSimGrabber::GrabRequested);
  rig.Ask(true);
  EXPECT_EQ(rig.grabTrigger.times.size(), 1u) << "a second request while waiting is dropped";
  rig.Hand(rig.part);
  ASSERT_EQ(rig.hand->Count(), 1);
  EXPECT_EQ(rig.hand->GetPart(0), rig.part);
  EXPECT_EQ(rig.done.TimesOf(true), (std::vector<double>{4}));
  rig.Ask(false);
  EXPECT_EQ(rig.releaseTrigger.times, (std::vector<double>{5}));
  rig.Hand(rig.bin);
  EXPECT_EQ(rig.store->Count(), 1);
  EXPECT_EQ(rig.hand->Count(), 0);
  EXPECT_EQ(rig.done.TimesOf(true), (std::vector<double>{4, 6}));
}

// A grabber is off until its flags say otherwise: a block without "Flags"
// (how an off grabber is written) reads as one that hears no request.
TEST(GrabberTest, AGrabberIsOffUntilSwitchedOnAndStaysSoThroughASave) {
  rSimGrabber fresh;
  EXPECT_FALSE(fresh.TestFlag(rFunctionality::FlagOn));
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    Rig rig("", true, on);
    EXPECT_EQ(rig.grip->TestFlag(rFunctionality::FlagOn), on);
    std::unique_ptr<rFunctionality> back(specialfx::Load(specialfx::Write(*rig.grip), rig.gripper));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->TestFlag(rFunctionality::FlagOn), on);
    rig.Ask(true);
    rig.Hand(rig.part);
    EXPECT_EQ(rig.hand->Count(), on ? 1 : 0);
    EXPECT_EQ(rig.grabTrigger.times.size(), on ? 1u : 0u);
  }
}

// A part the hand already holds, delivered again, is grabbed again: it
// becomes the most recently held, and a world release hands the other first.
TEST(GrabberTest, APartAlreadyHeldIsGrabbedAgain) {
  Rig rig("");
  rig.Ask(true);
  rig.Hand(rig.part);
  rig.Ask(true);
  rig.Hand(rig.bin);
  rig.Ask(true);
  rig.Hand(rig.part);
  ASSERT_EQ(rig.hand->Count(), 2);
  EXPECT_EQ(rig.hand->GetPart(0), rig.bin);
  EXPECT_EQ(rig.hand->GetPart(1), rig.part);
  EXPECT_EQ(rig.done.TimesOf(true), (std::vector<double>{2, 4, 6}));
  rig.Ask(false);
  ASSERT_EQ(rig.sim.GetWorldContainer()->Count(), 1);
  EXPECT_EQ(rig.sim.GetWorldContainer()->GetPart(0), rig.bin);
  EXPECT_EQ(rig.hand->GetPart(0), rig.part);
}

TEST(GrabberTest, ItsOwnComponentIsNeverTakenButTheRequestCompletes) {
  Rig rig("");
  rig.Ask(true);
  rig.Hand(rig.gripper);
  EXPECT_EQ(rig.hand->Count(), 0);
  EXPECT_EQ(rig.done.TimesOf(true), (std::vector<double>{2}));
  EXPECT_EQ(rig.grip->GetState(), rSimGrabber::Idle);
}

TEST(GrabberTest, ModesThatOnlyResetTheDoneSignal) {
  struct Case {
    const char* keys;
    bool grab;
  };
  for (const Case& c : {Case{"GrabMode PHYSICAL\n", true}, Case{"GrabMode WORLD\n", true}, Case{"ReleaseMode PHYSICAL\n", false}}) {
    SCOPED_TRACE(c.keys);
    Rig rig(c.keys);
    rig.Get<rTSimSignal<bool>>(rig.gripper, "Done")->SetValue(true);
    rig.Ask(c.grab);
    EXPECT_FALSE(rig.Get<rTSimSignal<bool>>(rig.gripper, "Done")->GetValue());
    EXPECT_TRUE(rig.done.times.empty());
    EXPECT_TRUE(rig.grabTrigger.times.empty());
    EXPECT_TRUE(rig.releaseTrigger.times.empty());
    EXPECT_EQ(rig.grip->GetState(), rSimGrabber::Idle);
  }
}

TEST(GrabberTest, AWorldReleaseHandsTheLongestHeldPartToTheWorld) {
  Rig rig("");
  rig.Ask(true);
  rig.Hand(rig.part);
  rig.Ask(true);
  rig.Hand(rig.bin);
  ASSERT_EQ(rig.hand->Count(), 2);
  rig.Ask(false);
  EXPECT_EQ(rig.hand->Count(), 1);
  EXPECT_EQ(rig.hand->GetPart(0), rig.bin);
  EXPECT_EQ(rig.sim.GetWorldContainer()->Count(), 1);
  EXPECT_EQ(rig.sim.GetWorldContainer()->GetPart(0), rig.part);
  EXPECT_EQ(rig.done.TimesOf(true), (std::vector<double>{2, 4, 5})) << "completed at the same time";
}

TEST(GrabberTest, AWorldWithoutAContainerLeavesThePartInTheHand) {
  Rig rig("");
  rig.Ask(true);
  rig.Hand(rig.part);
  rSimWorld* world = rig.sim.GetWorld();
  world->Functionalities().Remove(rig.sim.GetWorldContainer());
  rig.Ask(false);
  world->Functionalities().AddTail(rig.sim.GetWorldContainer());
  EXPECT_EQ(rig.hand->Count(), 1) << "no receiver: the part stays";
  EXPECT_EQ(rig.done.TimesOf(true), (std::vector<double>{2, 3})) << "the request still completes";
  EXPECT_EQ(rig.grip->GetState(), rSimGrabber::Idle);
}

TEST(GrabberTest, WithoutAContainerTheInterfaceConnectsAndDisconnects) {
  Rig rig("ReleaseMode TRIGGER\n", false);
  auto* plug = rig.Get<rSimInterface>(rig.gripper, "Plug");
  auto* socket = rig.Get<rSimInterface>(rig.part, "Socket");
  rig.Ask(true);
  rig.Hand(rig.part);
  EXPECT_EQ(plug->GetConnectedInterface(0), socket);
  rig.Ask(true);
  rig.Hand(rig.bin);
  EXPECT_EQ(plug->GetConnectedInterface(0), socket) << "an interface already connected stays as it is";
  EXPECT_EQ(rig.done.TimesOf(true).size(), 2u);
  rig.Ask(false);
  rig.Hand(rig.bin);
  EXPECT_FALSE(plug->IsConnected());
}

TEST(GrabberTest, TheInterfaceConnectsTheFirstOfThePartsInterfacesThatItMatches) {
  Rig rig("", false);
  zstest::MessageCollector messages({.current = true});
  auto* plug = rig.Get<rSimInterface>(rig.gripper, "Plug");
  // "Wide" comes first and has a free section, but its section carries a
  // field the plug's has not: it does not match, and "Socket" is taken.
  rSimResource* odd = sensorfx::Place(
      rig.sim, rig.dir, "Odd",
      sensorfx::ComponentText("Odd", {},
                              "Functionality \"rSimInterface\"\n{\nId 1\nName \"Wide\"\nFlags 6\nSection\n{\nName "
                              "\"W\"\nFields\n{\nrSimFlowField\n{\nName \"Parts\"\nFunc 0\nPort 0\n}\n}\n}\n}\n"
                              "Functionality \"rSimInterface\"\n{\nId 2\nName \"Socket\"\nFlags 6\nSection\n{\nName "
                              "\"S\"\n}\n}\n"));
  auto* wide = rig.Get<rSimInterface>(odd, "Wide");
  auto* socket = rig.Get<rSimInterface>(odd, "Socket");
  ASSERT_TRUE(wide && socket);
  ASSERT_EQ(wide->SectionCount(), 1);
  ASSERT_EQ(socket->SectionCount(), 1);
  rig.Ask(true);
  rig.Hand(odd);
  ASSERT_EQ(plug->GetConnectedInterfaceCount(), 1);
  EXPECT_EQ(plug->GetConnectedInterface(0), socket);
  EXPECT_FALSE(wide->IsConnected());
  EXPECT_FALSE(messages.Has("the grab took nothing")) << messages.All();

  // A component with nothing that matches: no connection, and the user is
  // told, while the hand-shake still completes.
  rig.Ask(false);
  rig.Hand(rig.bin);
  ASSERT_FALSE(plug->IsConnected());
  rig.Ask(true);
  rig.Hand(rig.bin);
  EXPECT_FALSE(plug->IsConnected());
  EXPECT_TRUE(messages.Has("Gripper: the grab took nothing: no interface of Bin matches the interface Plug"))
      << messages.All();
  EXPECT_EQ(rig.done.TimesOf(true).size(), 3u);
  EXPECT_EQ(rig.grip->GetState(), rSimGrabber::Idle);
}

// The first interface that the plug matches is the one connected: when it
// refuses (it is taken already), nothing is taken, though a later one is
// free, and the user is told; the hand-shake completes.
TEST(GrabberTest, AFirstMatchingInterfaceThatRefusesLeavesTheGrabEmptyHanded) {
  Rig rig("", false);
  zstest::MessageCollector messages({.current = true});
  auto* plug = rig.Get<rSimInterface>(rig.gripper, "Plug");
  rSimResource* twin = sensorfx::Place(
      rig.sim, rig.dir, "Twin",
      sensorfx::ComponentText("Twin", {},
                              "Functionality \"rSimInterface\"\n{\nId 1\nName \"Taken\"\nFlags 6\nSection\n{\nName "
                              "\"S\"\n}\n}\n"
                              "Functionality \"rSimInterface\"\n{\nId 2\nName \"Free\"\nFlags 6\nSection\n{\nName "
                              "\"S\"\n}\n}\n"));
  auto* taken = rig.Get<rSimInterface>(twin, "Taken");
  auto* spare = rig.Get<rSimInterface>(twin, "Free");
  auto* socket = rig.Get<rSimInterface>(rig.part, "Socket");
  ASSERT_TRUE(taken && spare && socket);
  ASSERT_TRUE(taken->Connect(socket));
  ASSERT_TRUE(plug->Match(taken));
  ASSERT_TRUE(plug->Match(spare));
  rig.Ask(true);
  rig.Hand(twin);
  EXPECT_FALSE(plug->IsConnected());
  EXPECT_FALSE(spare->IsConnected());
  EXPECT_EQ(taken->GetConnectedInterface(0), socket);
  EXPECT_TRUE(messages.Has("Gripper: the grab took nothing: the interface Taken of Twin does not connect to the interface Plug"))
      << messages.All();
  EXPECT_EQ(rig.done.TimesOf(true).size(), 1u);
  EXPECT_EQ(rig.grip->GetState(), rSimGrabber::Idle);
}

// A grab whose look saw nothing (none delivered) completes empty-handed, so
// the program that asked goes on; full jaws take nothing more, say so, and
// the cell goes on with what they hold.
TEST(GrabberTest, AGrabCompletesEmptyHandedWhenNothingIsThereOrTheJawsAreFull) {
  Rig rig("");
  zstest::MessageCollector messages({.current = true});
  rig.Ask(true);
  rig.Hand(nullptr);
  EXPECT_EQ(rig.hand->Count(), 0);
  EXPECT_EQ(rig.done.TimesOf(true), (std::vector<double>{2}));
  EXPECT_EQ(rig.grip->GetState(), rSimGrabber::Idle);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Gripper: the grasp took nothing: no part between the jaws"});

  rig.hand->Capacity().SetValue(1);
  rig.Ask(true);
  rig.Hand(rig.part);
  ASSERT_EQ(rig.hand->Count(), 1);
  rig.Ask(true);
  rig.Hand(rig.bin);
  EXPECT_EQ(rig.hand->Count(), 1) << "full jaws took more";
  EXPECT_EQ(rig.hand->GetPart(0), rig.part);
  EXPECT_TRUE(messages.Has("Gripper: the grasp took nothing: the gripper is full and cannot take Bin"))
      << messages.All();
  EXPECT_EQ(rig.done.TimesOf(true), (std::vector<double>{2, 4, 6}));
  EXPECT_EQ(rig.grip->GetState(), rSimGrabber::Idle);
  // The part it holds goes on as before.
  rig.Ask(false);
  EXPECT_EQ(rig.hand->Count(), 0);
  EXPECT_EQ(rig.sim.GetWorldContainer()->Count(), 1);
}

// An empty grasp is said once per run and gripper: a pick place that misses
// every part would otherwise flood the panel; a new run says it again.
TEST(GrabberTest, EmptyGraspsAreWarnedOncePerRun) {
  Rig rig("");
  zstest::MessageCollector messages({.current = true});
  const std::string empty = "Gripper: the grasp took nothing: no part between the jaws";
  for (int i = 0; i < 3; ++i) {
    rig.Ask(true);
    rig.Hand(nullptr);
  }
  EXPECT_EQ(rig.done.TimesOf(true).size(), 3u);
  EXPECT_EQ(messages.texts, std::vector<std::string>{empty});

  rig.sim.Reset();
  rig.RunTo(1);
  rig.Ask(true);
  rig.Hand(nullptr);
  EXPECT_EQ(messages.texts, (std::vector<std::string>{empty, empty}));
}

// A grasp whose look goes to a sensor that looks once and sees nothing ends
// at once as one that took nothing, warned, when the sensor answers the
// miss; a sensor that keeps the miss to itself gives the grasp no answer,
// and the grasp waits for one, the requests after it dropped.
TEST(GrabberTest, AGraspEndsOnTheAnswerOfItsLookAndWaitsForOne) {
  for (const char* answerMiss : {"", "AnswerMiss 1\n"}) {
    SCOPED_TRACE(*answerMiss ? "the sensor answers a miss" : "the sensor keeps a miss to itself");
    zstest::TempDir dir;
    Kinetra sim;
    zstest::MessageCollector messages({.current = true});
    const std::string text =
        "Functionality \"rSimContainer\"\n{\nId 1\nName \"Hand\"\n}\n"
        "Functionality \"rSimBoolSignal\"\n{\nId 2\nName \"Request\"\nConnections\n{\n\"Grip\"\n}\n}\n"
        "Functionality \"rSimResourcePtrSignal\"\n{\nId 3\nName \"Between\"\nConnections\n{\n\"Grip\"\n}\n}\n"
        "Functionality \"rSimBoolSignal\"\n{\nId 4\nName \"Done\"\n}\n"
        "Functionality \"rSimBoolSignal\"\n{\nId 5\nName \"Look\"\nConnections\n{\n\"Eye\"\n}\n}\n"
        "Functionality \"rRayCastSensor\"\n{\nId 6\nName \"Eye\"\nFlags 0\nFrame \"EyeFrame\"\n"
        "ResourceSignal \"Between\"\nSampling 0\nMaxRange 70\nPartsOnly 1\n" +
        std::string(answerMiss) +
        "}\n"
        "Functionality \"rSimGrabber\"\n{\nId 7\nName \"Grip\"\nFlags 2\nContainerFunctionality \"Hand\"\n"
        "GrabReleaseSignalIn \"Request\"\nComponentSignalIn \"Between\"\nDoneSignal \"Done\"\n"
        "GrabTriggerSignal \"Look\"\nGrabMode TRIGGER\nReleaseMode WORLD\n}\n";
    rSimResource* gripper =
        sensorfx::Place(sim, dir, "Gripper", sensorfx::ComponentText("Gripper", {{"EyeFrame", "Tz(10)"}}, text));
    ASSERT_NE(gripper, nullptr);
    auto* grip = dynamic_cast<rSimGrabber*>(sensorfx::Find(gripper, "Grip"));
    auto* request = dynamic_cast<rTSimSignal<bool>*>(sensorfx::Find(gripper, "Request"));
    ASSERT_TRUE(grip && request);
    Listener done(sim.GetEngine());
    dynamic_cast<rTSimSignal<bool>*>(sensorfx::Find(gripper, "Done"))->AddSignalListener(&done);
    auto runTo = [&](double t) {
      sim.Run(t);
      for (int i = 0; i < 100000 && sim.Simulate(); ++i) {
      }
    };
    const bool answers = *answerMiss != 0;
    runTo(1);
    for (double at : {1.0, 2.0}) {
      request->SetAndTrigger(true);
      runTo(at + 0.5);
      if (answers) {
        EXPECT_EQ(grip->GetState(), rSimGrabber::Idle) << at;
        ASSERT_EQ(done.TimesOf(true).size(), at == 1.0 ? 1u : 2u) << at;
        EXPECT_NEAR(done.TimesOf(true).back(), at, 1e-3);
      } else {
        EXPECT_EQ(grip->GetState(), rSimGrabber::GrabRequested) << at;
        EXPECT_TRUE(done.TimesOf(true).empty()) << at;
      }
      runTo(at + 1.0);
    }
    EXPECT_EQ(messages.Has("Gripper: the grasp took nothing: no part between the jaws"), answers) << messages.All();
  }
}
