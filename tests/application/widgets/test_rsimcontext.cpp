// The simulation context: its main loop driven through the timer handlers,
// the clock text, render requests, the default materials kept in the
// environment, registration with the command manager and the teardown.
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "commands/rcommander.h"
#include "simcontext/rsimcontext.h"
#include "scene/rbitmap.h"
#include "scene/rdsgcamera.h"
#include "scene/rlayer.h"
#include "scene/rmaterial.h"
#include "service/rbitmapreader.h"
#include "service/rcommand.h"
#include "service/rmatreader.h"
#include "service/rselection.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"

namespace {

// The engine's simulated time in seconds, not the clock text.
double Now(rSimContext& c) { return c.Simulation.GetEngine()->GetTime(); }

// Runs step ticks while the step timer stays armed (at most limit ticks);
// answers how many ran.
int DriveSteps(rSimContext& c, int limit = 100000) {
  // Calls the handler directly, so no real time passes between ticks. The limit matters where
  // slices keep re-arming the timer, as after a reset while running; without it such a loop would
  // not end.
  int n = 0;
  while (c.GetStepTimer()->isActive() && n < limit) {
    c.OnSimulationStep();
    ++n;
  }
  return n;
}

// Brings the simulated time to t without the context's loop.
void AdvanceTo(rSimContext& c, double t) {
  // Animation stays off afterwards; a caller that goes on with the context's own loop has to
  // switch it on again. The clock text is not brought up to date either, so the clock tests call
  // UpdateClock themselves.
  c.Simulation.SetAnimation(false);
  c.Simulation.Run(t);
  while (c.Simulation.Simulate()) {
  }
}

// Counts the two render events apart, so a test can tell a Render from a DirectRender. Declare it
// after the context, so that it goes first.
struct RenderCount : rEventClient {
  explicit RenderCount(rSimContext& c) {
    Connect(c.GetRenderEvent(), this, &RenderCount::On, this);
    Connect(c.GetDirectRenderEvent(), this, &RenderCount::OnDirect, this);
  }
  void On(rSimContext*) { ++renders; }
  void OnDirect(rSimContext*) { ++direct; }
  int renders = 0;
  int direct = 0;
};

TEST(SimContext, AfterConstruction) {
  rSimContext c;
  EXPECT_FALSE(c.GetRunning());
  EXPECT_DOUBLE_EQ(c.GetSimStep(), 0.1);
  EXPECT_DOUBLE_EQ(c.GetSimRuntime(), 3600.0);
  EXPECT_EQ(c.GetTimeScale(), 1);
  EXPECT_EQ(c.objectName(), "SimContext");
  // Both timers start armed: construction leaves a halt pending that takes a step tick to
  // complete. Tests that count ticks or renders therefore call DriveSteps once before they begin.
  EXPECT_TRUE(c.GetStepTimer()->isActive());
  EXPECT_TRUE(c.GetAnimationTimer()->isActive());
  EXPECT_FALSE(c.GetRefreshTimer()->isActive());
  EXPECT_EQ(c.GetStepTimer()->interval(), 1);
  EXPECT_EQ(c.GetAnimationTimer()->interval(), 1);

  // The first step tick completes the halt of construction and disarms.
  c.OnSimulationStep();
  EXPECT_EQ(c.Simulation.GetStopState(), Kinetra::StopHalt);
  EXPECT_FALSE(c.GetStepTimer()->isActive());
  EXPECT_EQ(c.GetSimTimeString(), "00:00:00");

  rDsgNode* world = c.Simulation.GetWorld()->Visualization();
  // The display graph shows the world's own visualization node, not a copy of it.
  EXPECT_EQ(c.DsgGraph.GetRootNode(), world);
  EXPECT_EQ(world->GetName(), rString("Floor"));
  EXPECT_EQ(c.AppData.GetDisplayRoot(), &c.DsgGraph);
  EXPECT_EQ(c.AppData.GetPickRadius(), 4);
  EXPECT_EQ(c.AppData.GetSimulation(), &c.Simulation);
  // Guards the index below, which would be -1 for an empty list.
  ASSERT_GT(c.GetSelectionList().Count(), 0);
  EXPECT_EQ(c.GetSelectionList()[c.GetSelectionList().Count() - 1], &c.AppData);

  // The dimension lines are attached to the world, switched off, manual.
  EXPECT_TRUE(c.BoundDim.GetManualMode());
  EXPECT_FALSE(c.BoundDim.TestFlag(2));
  EXPECT_FALSE(c.BoundDim.TestFlag(1));
  EXPECT_EQ(c.BoundDim.GetNode(), c.Simulation.GetWorld());
}

TEST(SimContext, LayersAreMadeHiddenLockedAndNested) {
  rSimContext c;
  // Layers are found by name through static functions, not through the context, so they are shared
  // by all contexts of the process.
  rLayer* root = rLayerControl::FindLayer("ROOT_FRAME");
  rLayer* features = rLayerControl::FindLayer("FrameFeatures");
  rLayer* robot = rLayerControl::FindLayer("RobotFrames");
  ASSERT_TRUE(root && features && robot);
  EXPECT_EQ(rLayerControl::GetDefault(), rLayerControl::FindLayer("Default"));
  EXPECT_FALSE(root->GetVisibility(1));
  EXPECT_TRUE(root->GetLocking());
  EXPECT_FALSE(features->GetVisibility(1));
  // The parent ROOT_FRAME is locked while this child is not: GetLocking does not pass a parent's
  // lock down.
  EXPECT_FALSE(features->GetLocking());
  EXPECT_EQ(features->parent, root);
  EXPECT_TRUE(robot->GetVisibility(1));
  EXPECT_TRUE(robot->GetLocking());
  std::vector<std::string> children;
  // Siblings form a linked list in order of creation, so the four names made by the context come
  // first.
  for (rLayer* l = robot->firstChild; l; l = l->next) {
    children.push_back(l->GetName().c_str());
    EXPECT_TRUE(l->GetVisibility(1));
    EXPECT_TRUE(l->GetLocking());
  }
  // Layers live for the process: a controller window made by an earlier test
  // hangs its own frame layers after these.
  ASSERT_GE(children.size(), 4u);
  children.resize(4);
  EXPECT_EQ(children, (std::vector<std::string>{"RobotWorldFrames", "WexPositions", "WexTools", "WexBases"}));
}

// --- main loop ----------------------------------------------------------------------

struct LoopCase {
  const char* name;
  // Runs on a context whose construction halt is already done; it may check tick counts of its own
  // on the way.
  std::function<void(rSimContext&)> act;
  double runtime;         // SimRuntime afterwards
  double time;            // simulated time afterwards
  // StopEnd means the limit was reached, StopHalt that a pause took effect, StopBudget that a
  // slice stopped without either.
  int stopState;          // of the last slice
  // Stays true when a run ends at its limit; only SetRunning(false) clears it in these cases.
  // Whether slices still run is told by the step timer.
  bool running;           // the Running property
  bool stepArmed, animationArmed;
  const char* clock;
};

TEST(SimContext, MainLoop) {
  const std::vector<LoopCase> cases = {
      {"a run ends at the limit of the time format",
       [](rSimContext& c) {
         // 86399 is no multiple of 1000, so the last step is cut to 399 s and the run stops
         // exactly on the limit. The 3600 s set at construction have given way to the limit of
         // format 1.
         c.SetSimStep(1000);
         c.SetRunning(true);
         DriveSteps(c);
       },
       86399, 86399, Kinetra::StopEnd, true, false, false, "23:59:59"},
      {"time format 0 limits the run to 3599 s",
       [](rSimContext& c) {
         // Format 0 shows minutes, seconds and hundredths, so 3599 s is the last full second it
         // can show: 59:59:00.
         c.SetTimeScale(0);
         c.SetSimStep(100);
         c.SetRunning(true);
         DriveSteps(c);
       },
       3599, 3599, Kinetra::StopEnd, true, false, false, "59:59:00"},
      {"a format outside 0 to 4 keeps the previous limit",
       [](rSimContext& c) {
         // There is no format 7, so the 3600 s of construction stay in force. The clock fields are
         // not recomputed either, which is why the text still reads 00:00:00 after an hour.
         c.SetTimeScale(7);
         c.SetSimStep(100);
         c.SetRunning(true);
         DriveSteps(c);
       },
       3600, 3600, Kinetra::StopEnd, true, false, false, "00:00:00"},
      {"pause takes one more tick, then the animation timer runs",
       [](rSimContext& c) {
         c.SetSimStep(10);
         c.SetRunning(true);
         DriveSteps(c, 3);  // frames at 0, 10, 20
         // Only asks for the halt. The step timer stays armed for the tick that carries it out,
         // and that tick does not advance the time: it remains 20 s.
         c.SetRunning(false);
         EXPECT_TRUE(c.GetStepTimer()->isActive());
         EXPECT_EQ(DriveSteps(c), 1);
       },
       86399, 20, Kinetra::StopHalt, false, false, true, "00:00:20"},
      {"pause and run again keep the absolute limit",
       [](rSimContext& c) {
         c.SetSimStep(1000);
         c.SetRunning(true);
         // Five ticks give the frames at 0, 1000, 2000, 3000 and 4000 s. After the pause the run
         // still ends at 86399 s, not at 4000 + 86399 = 90399 s, because the limit counts from
         // time zero.
         DriveSteps(c, 5);
         c.SetRunning(false);
         DriveSteps(c);
         c.SetRunning(true);
         DriveSteps(c);
       },
       86399, 86399, Kinetra::StopEnd, true, false, false, "23:59:59"},
      {"a run at the limit ends at once without advancing",
       [](rSimContext& c) {
         c.SetTimeScale(0);
         // Puts the time beyond the 3599 s limit before the run starts. 4000 s are 66 min 40 s and
         // the minutes wrap at 60, hence the clock text 06:40:00.
         AdvanceTo(c, 4000);
         // AdvanceTo switched animation off.
         c.Simulation.SetAnimation(true);
         c.SetRunning(true);
         EXPECT_EQ(DriveSteps(c), 1);
       },
       3599, 4000, Kinetra::StopEnd, true, false, false, "06:40:00"},
      {"reset while running empties the queue; the slices find nothing",
       [](rSimContext& c) {
         c.SetSimStep(100);
         c.SetRunning(true);
         DriveSteps(c, 4);
         // The time goes back to 0 but Running stays true. With nothing queued no slice meets an
         // end or a halt, so each stops on its budget and arms the timer again.
         c.SimReset();
         // The limit of 3 is needed here: the timer never disarms by itself in this state.
         EXPECT_EQ(DriveSteps(c, 3), 3);  // budget slices re-arm the timer
       },
       86399, 0, Kinetra::StopBudget, true, true, false, "00:00:00"},
  };
  for (const LoopCase& lc : cases) {
    SCOPED_TRACE(lc.name);
    rSimContext c;
    // Without this the first tick a case counts would be the one that completes the halt.
    DriveSteps(c);  // the halt of construction
    lc.act(c);
    EXPECT_DOUBLE_EQ(c.GetSimRuntime(), lc.runtime);
    EXPECT_DOUBLE_EQ(Now(c), lc.time);
    EXPECT_EQ(c.Simulation.GetStopState(), lc.stopState);
    EXPECT_EQ(c.GetRunning(), lc.running);
    EXPECT_EQ(c.GetStepTimer()->isActive(), lc.stepArmed);
    EXPECT_EQ(c.GetAnimationTimer()->isActive(), lc.animationArmed);
    EXPECT_EQ(c.GetSimTimeString().toStdString(), lc.clock);
  }
}

TEST(SimContext, StepTicksRedrawAtFramesAndCopyTheClockIntoTheControls) {
  rSimContext c;
  QLabel label, staticText;
  c.SimTimeLabel = &label;
  c.SimTimeStaticText = &staticText;
  // Done before the counter is connected, so the redraw of the first halt is not counted.
  DriveSteps(c);
  RenderCount count(c);
  c.SetSimStep(60);
  c.SetRunning(true);
  DriveSteps(c, 3);  // frames at 0, 60 and 120 s
  // One redraw for each frame; the last one, at 120 s, gives the text 00:02:00.
  EXPECT_EQ(count.renders, 3);
  EXPECT_EQ(label.text(), "00:02:00");
  EXPECT_EQ(staticText.text(), "00:02:00");

  // The halt is drawn as well.
  c.SetRunning(false);
  DriveSteps(c);
  EXPECT_EQ(count.renders, 4);
}

TEST(SimContext, AnimationTimerTurnsPendingRequestsIntoOneUpdateAndRender) {
  rSimContext c;
  DriveSteps(c);
  RenderCount count(c);
  // With no request pending the tick draws nothing.
  c.OnAnimationTimer();
  EXPECT_EQ(count.renders, 0);
  c.Simulation.AnimateNow();
  c.Simulation.AnimateNow();
  c.Simulation.AnimateNow();
  c.OnAnimationTimer();
  // The first tick served all three requests at once and cleared them, so this one finds none.
  c.OnAnimationTimer();
  EXPECT_EQ(count.renders, 1);
  EXPECT_FALSE(c.Simulation.GetAnimateNowPending());
}

TEST(SimContext, TimersDriveTheLoopFromTheEventLoop) {
  rSimContext c;
  c.SetSimStep(1000);
  // The halt of construction has not been ticked yet; the run starts all the same.
  c.SetRunning(true);
  // Wait (with a generous safety limit) until the run has ended by itself.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !c.GetStepTimer()->isActive(); }, 10000));
  EXPECT_FALSE(c.GetStepTimer()->isActive());
  EXPECT_DOUBLE_EQ(Now(c), 86399);
}

TEST(SimContext, ClockStringsCannotBeWritten) {
  rSimContext c;
  DriveSteps(c);
  // The setters accept any text and drop it: the clock is derived from the simulated time alone.
  c.SetSimTimeString("12:34:56");
  c.SetHourString("12");
  c.SetMinuteString("34");
  c.SetSecondString("56");
  c.SetRemainderString("x");
  EXPECT_EQ(c.GetSimTimeString(), "00:00:00");
  EXPECT_EQ(c.GetHourString(), "00");
  EXPECT_EQ(c.GetRemainderString(), "");
}

// --- clock -----------------------------------------------------------------------------

struct ClockCase {
  double time;
  // 0 is minutes, seconds, hundredths; 1 is hours, minutes, seconds; 2 is days, hours, minutes; 3
  // is months, days, hours; 4 is years, months, days. Units above the first field are dropped:
  // 3661.25 s in format 0 is 61 min 1.25 s and reads 01:01:25.
  int format;
  const char* text;
};

TEST(SimContext, ClockText) {
  const double dayHourMinuteSecond = 86400 + 3600 + 60 + 1;
  // A month is a twelfth of 365 days, 2628000 s. So 31535999 s hold 11 months (28908000 s), and
  // the remaining 2627999 s hold 30 days and 9 hours: 11:30:09. In binary 0.29 * 100 falls just
  // below 29, which truncates to 28.
  const std::vector<ClockCase> cases = {
      {0, 0, "00:00:00"},
      {0, 1, "00:00:00"},
      {0, 2, "00:00:00"},
      {0, 3, "00:00:00"},
      {0, 4, "00:00:00"},
      {3661.25, 0, "01:01:25"},
      {3661.25, 1, "01:01:01"},
      {3661.25, 2, "00:01:01"},
      {dayHourMinuteSecond, 1, "01:01:01"},
      {dayHourMinuteSecond, 2, "01:01:01"},
      {86399, 1, "23:59:59"},
      {3599, 0, "59:59:00"},
      {0.29, 0, "00:00:28"},  // hundredths are truncated
      {2592000, 2, "30:00:00"},
      {31535999, 3, "11:30:09"},
      {31536000, 4, "01:00:00"},  // an exact year is one year
      {2628000, 3, "01:00:00"},
      {3122064599.0, 4, "99:00:00"},
      {86400, 2, "01:00:00"},
  };
  for (const ClockCase& cc : cases) {
    SCOPED_TRACE(std::to_string(cc.time) + " format " + std::to_string(cc.format));
    rSimContext c;
    AdvanceTo(c, cc.time);
    c.SetTimeScale(cc.format);
    // Needed because AdvanceTo goes past the context's loop, which otherwise refreshes the clock;
    // it must follow SetTimeScale to use the new format.
    c.UpdateClock();
    EXPECT_EQ(c.GetSimTimeString().toStdString(), cc.text);
    EXPECT_EQ(c.GetRemainderString(), "");
  }
}

TEST(SimContext, AnUnknownTimeFormatKeepsTheFields) {
  rSimContext c;
  AdvanceTo(c, 3661);
  c.UpdateClock();
  EXPECT_EQ(c.GetSimTimeString(), "01:01:01");
  // 7322 s would read 02:02:02 in format 1, so a recomputed field could not go unnoticed.
  AdvanceTo(c, 7322);
  c.SetTimeScale(7);
  c.UpdateClock();
  EXPECT_EQ(c.GetSimTimeString(), "01:01:01");
  EXPECT_EQ(rSimContext::ClockHint(7), nullptr);
  EXPECT_STREQ(rSimContext::ClockHint(0), "Minutes : Seconds : Milliseconds");
}

// --- rendering ----------------------------------------------------------------------------

TEST(SimContext, RenderRequestsAndCameras) {
  rSimContext c;
  RenderCount count(c);
  c.Render();
  c.DirectRender();
  EXPECT_EQ(count.renders, 1);
  EXPECT_EQ(count.direct, 1);

  rDsgCamera camera("view");
  rSimContext other;
  c.AddCamera(&camera);
  rDsgNode* root = c.DsgGraph.GetRootNode();
  EXPECT_EQ(root->firstChild, &camera);
  // Only detaches the camera, which lives on the stack here and goes on to a second context. It
  // has to be out of one graph before it enters the next.
  c.RemoveCamera(&camera);
  other.AddCamera(&camera);
  EXPECT_EQ(camera.parent, other.DsgGraph.GetRootNode());
  EXPECT_EQ(root->FindChild("view"), nullptr);
  // The camera must leave the graph before either object is destroyed.
  other.RemoveCamera(&camera);
  EXPECT_EQ(camera.parent, nullptr);
}

// --- default materials -----------------------------------------------------------------

TEST(SimContext, DefaultMaterialsAreStoredAndMade) {
  rSimContext c;
  rEnvironment* env = rEnvironment::GetGlobal();
  int keys = 0;
  // The table ends with a row whose name is null.
  for (rSimContext::DefMaterial* row = rSimContext::def_materials; row->name; ++row) {
    const rString k = rString("Materials.") + row->name;
    for (const char* sub : {".Ambient", ".Diffuse", ".Specular", ".Shininess"}) {
      EXPECT_TRUE(env->IsSet(k + sub)) << (k + sub).c_str();
      EXPECT_EQ(env->GetKeyFlags(k + sub), rEnvironment::Persisted);
      ++keys;
    }
    // The material library holds the defaults under their row name with a leading "#", apart from
    // names read out of files.
    EXPECT_NE(rMatReader::FindMaterial((rString("#") + row->name).c_str()), nullptr);
  }
  // 14 rows with four keys each.
  EXPECT_EQ(keys, 56);
}

TEST(SimContext, AStoredColourIsReadAlthoughTheGroupKeyHoldsNoValue) {
  rEnvironment* env = rEnvironment::GetGlobal();
  const rString key = "Materials.FOCUS.Diffuse";
  // Read even if the key is unset; wasSet decides below whether this value or the default colour
  // is written back.
  const rStoreVector before = rEnvironment::GetValue<rStoreVector>(env, key);
  const bool wasSet = env->IsSet(key);
  // Must be stored before the context is made, since construction is what reads the colours.
  rEnvironment::SetValue(env, key, rStoreVector(rVector(0, 1, 0, 1)), rEnvironment::Persisted);
  // The condition this test is about: only the keys below the group hold values, so a check of the
  // group key alone would miss the stored green.
  ASSERT_FALSE(env->IsSet("Materials.FOCUS"));
  {
    rSimContext c;
    EXPECT_EQ(rEnvironment::GetValue<rStoreVector>(env, key).y, 1.0);
    rMaterial* focus = rMatReader::FindMaterial("#FOCUS");
    ASSERT_NE(focus, nullptr);
    const float* d = focus->GetColour(rMaterial::Diffuse);
    EXPECT_FLOAT_EQ(d[0], 0.0f);
    EXPECT_FLOAT_EQ(d[1], 1.0f);
    EXPECT_FLOAT_EQ(d[2], 0.0f);
  }
  // Leave the table and the environment as the other tests expect them.
  rEnvironment::SetValue(env, key, wasSet ? before : rStoreVector(rVector(1.0, 0.6, 0.6, 1.0)),
                         rEnvironment::Persisted);
  // The table is static, so a colour taken over from the environment would reach the contexts of
  // later tests. The row gets the same 1.0, 0.6, 0.6 as the fallback above.
  rSimContext::DefMaterial& row = rSimContext::def_materials[1];
  row.diffuse[0] = 1.0f, row.diffuse[1] = 0.6f, row.diffuse[2] = 0.6f;
}

// --- catalogue libraries ---------------------------------------------------------------

// The material library follows the three "Moxel." material keys: it is read
// once all three are known, and read again (dropping what the old files
// entered) whenever one changes; a key left without a string changes nothing.
TEST(SimContext, MaterialLibraryFollowsTheCatalogueKeys) {
  zstest::TempDir dir;
  // Writes a library file with a single material and answers its address as text. The material's
  // name tells later which file has been read.
  auto writeLibrary = [&](const std::string& file, const char* material) {
    rTQTable<rMaterial*> list;
    list.Add(new rMaterial(material));
    EXPECT_EQ(rMatReader::WriteMatFromList(rUri::FromLocalPath(rString((dir / file).c_str())), list,
                                           rMatReader::FindWriter(nullptr, "r3dsmat")),
              rMatReader::FileOk);
    // The table does not free its entries.
    delete list[0];
    return rUri::FromLocalPath(rString((dir / file).c_str())).GetString();
  };
  const rString first = writeLibrary("first.3ds", "CatalogueFirst");
  const rString second = writeLibrary("second.3ds", "CatalogueSecond");
  const rString mine = writeLibrary("mine.3ds", "CatalogueMine");
  const rString legacy = writeLibrary("legacy.3ds", "CatalogueLegacy");

  rEnvironment* env = rEnvironment::GetGlobal();
  const char* keys[] = {"Moxel.SystemMaterialUri", "Moxel.MaterialUri", "Moxel.LegacyMaterialUri"};
  // Start from a first start: none of the three addresses known.
  std::vector<std::pair<bool, rStoreString>> before;
  // Remembers whether each key was set as well as its value, so that an unset key can be cleared
  // again instead of being left with an empty string.
  for (const char* k : keys) {
    before.emplace_back(env->IsSet(k), rEnvironment::GetValue<rStoreString>(env, k));
    env->SetEntry(k, nullptr, 0);
  }
  auto set = [&](const char* key, const rString& value) {
    // The events are processed at once so that a reaction waiting in the event queue takes place
    // before the next key changes.
    rEnvironment::SetValue(env, key, rStoreString(value), rEnvironment::RunTime);
    QCoreApplication::processEvents();
  };
  {
    rSimContext c;
    set("Moxel.SystemMaterialUri", first);
    set("Moxel.MaterialUri", mine);
    QCoreApplication::processEvents();
    // The address itself is taken over right away; only the reading waits for the third key.
    EXPECT_EQ(c.GetMaterialUri(), mine);
    EXPECT_EQ(rMatReader::FindMaterial("CatalogueFirst"), nullptr) << "read before the triple was complete";

    set("Moxel.LegacyMaterialUri", legacy);
    // The read may come later than the events processed in set, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([] { return rMatReader::FindMaterial("CatalogueFirst") != nullptr; }, 5000));
    EXPECT_NE(rMatReader::FindMaterial("CatalogueLegacy"), nullptr);

    set("Moxel.SystemMaterialUri", second);
    EXPECT_TRUE(QTest::qWaitFor([] { return rMatReader::FindMaterial("CatalogueSecond") != nullptr; }, 5000));
    EXPECT_EQ(rMatReader::FindMaterial("CatalogueFirst"), nullptr) << "the old system file's material stayed";
    // The default materials come from the context and not from a file, so dropping the old files'
    // entries must leave them in place.
    EXPECT_NE(rMatReader::FindMaterial("#DEFAULT"), nullptr);

    // An integer under the key is no address: the former one stays, and so does the library read
    // from it.
    rEnvironment::SetValue(env, "Moxel.SystemMaterialUri", rStoreInt(3), rEnvironment::RunTime);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.GetSystemMaterialUri(), second);
    EXPECT_NE(rMatReader::FindMaterial("CatalogueSecond"), nullptr);
  }
  // Runs after the context is gone, so putting the keys back does not make it read the library
  // again.
  for (int i = 0; i < 3; ++i) {
    const auto& [wasSet, value] = before[std::size_t(i)];
    if (wasSet)
      rEnvironment::SetValue(env, keys[i], value, rEnvironment::RunTime);
    else
      env->SetEntry(keys[i], nullptr, 0);
  }
  // The library belongs to the process, and its materials would be found by later tests.
  rMatReader::ClearLibrary();
}

// A material of the library whose picture is not beside its file finds it
// in the folder "Moxel.BitmapUri" names; changing the key changes the folder.
TEST(SimContext, ALibraryTextureIsFoundInTheBitmapFolderOfTheKey) {
  zstest::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "materials");
  std::filesystem::create_directories(dir.Path() / "bitmaps");
  const std::string picture = dir / "materials/wood.png";
  // The width of 4 is what identifies this picture when the texture is checked below.
  rBitmap pixels(4, 2, 3);
  ASSERT_TRUE(rBitmapReader::WriteBitmap(rUri::FromLocalPath(picture.c_str()), pixels, nullptr, nullptr));
  {
    rTQTable<rMaterial*> list;
    list.Add(new rMaterial("CatalogueWood"));
    // The material needs a loaded texture when it is written, so that the file carries the
    // picture's name.
    list[0]->ShareTexture1(rBitmapReader::ReadTexture(rUri::FromLocalPath(picture.c_str())));
    ASSERT_NE(list[0]->GetTexture1(), nullptr);
    EXPECT_EQ(rMatReader::WriteMatFromList(rUri::FromLocalPath((dir / "materials/wood.3ds").c_str()), list,
                                           rMatReader::FindWriter(nullptr, "r3dsmat")),
              rMatReader::FileOk);
    delete list[0];
  }
  // The file names "wood.png"; the picture now lies in the bitmap folder.
  std::filesystem::rename(picture, dir / "bitmaps/wood.png");

  rEnvironment* env = rEnvironment::GetGlobal();
  const char* keys[] = {"Moxel.BitmapUri", "Moxel.SystemMaterialUri", "Moxel.MaterialUri",
                        "Moxel.LegacyMaterialUri"};
  std::vector<std::pair<bool, rStoreString>> before;
  for (const char* k : keys) {
    before.emplace_back(env->IsSet(k), rEnvironment::GetValue<rStoreString>(env, k));
    env->SetEntry(k, nullptr, 0);
  }
  // Like the helper of the test above, but takes a local path and stores it as an address.
  auto set = [&](const char* key, const std::string& path) {
    rEnvironment::SetValue(env, key, rStoreString(rUri::FromLocalPath(path.c_str()).GetString()),
                           rEnvironment::RunTime);
    QCoreApplication::processEvents();
  };
  // Answers -1 while the material or its texture is missing, 0 for a texture without a picture,
  // and otherwise the picture's width. Telling -1 from 0 lets the waits below separate "not read
  // yet" from "read, picture not found".
  auto texture = [] {
    rMaterial* wood = rMatReader::FindMaterial("CatalogueWood");
    return wood && wood->GetTexture1() ? wood->GetTexture1()->GetWidth() : -1;
  };
  {
    // The bitmap folder is set first, so it is known when the last of the three material keys
    // starts the read. The two addresses of a file that does not exist only complete the triple.
    rSimContext c;
    set("Moxel.BitmapUri", dir / "bitmaps");  // no closing slash: still the folder
    set("Moxel.SystemMaterialUri", dir / "none.3ds");
    set("Moxel.LegacyMaterialUri", dir / "none.3ds");
    set("Moxel.MaterialUri", dir / "materials");
    EXPECT_TRUE(QTest::qWaitFor([&] { return texture() >= 0; }, 5000));
    EXPECT_EQ(texture(), 4) << "the picture in the bitmap folder was not read";

    // Another folder without the picture: a fresh read finds none.
    set("Moxel.BitmapUri", dir / "materials");
    set("Moxel.MaterialUri", dir / "materials/");
    // The picture was moved out of this folder. The closing slash makes the material address
    // differ from the former one, so the key counts as changed and the file is read again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return texture() == 0; }, 5000));
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto& [wasSet, value] = before[i];
    if (wasSet)
      rEnvironment::SetValue(env, keys[i], value, rEnvironment::RunTime);
    else
      env->SetEntry(keys[i], nullptr, 0);
  }
  rBitmapReader::InitLibrary(nullptr);
  rMatReader::ClearLibrary();
}

// --- command manager ----------------------------------------------------------------------

TEST(SimContext, SetCommandManagerBindsAndSetsTheDefaultCommand) {
  // Declared before the context and so destroyed after it; the other order has its own test below.
  rCommander commander;
  rSimContext c;
  c.SetCommandManager(&commander);
  EXPECT_EQ(c.GetCommandManager(), &commander);
  EXPECT_EQ(commander.GetManager().GetHandleController(), &c.HandleCtrl);
  EXPECT_EQ(commander.GetManager().GetSelectionController(), &c.SelectionCtrl);
  EXPECT_EQ(commander.GetManager().GetDefaultCommand(), rString("::Select simOrbit"));
  // The pool finds the context's own AppData by its class, not a copy of it.
  EXPECT_EQ(commander.GetManager().GetSelectionPool()->GetSelectionClass(rApplicationData::ClassID), &c.AppData);
  // No step tick has run in this test, so the text is there without one.
  EXPECT_EQ(c.GetSimTimeString(), "00:00:00");

  // Setting it again changes nothing; null takes everything back.
  c.SetCommandManager(&commander);
  c.SetCommandManager(nullptr);
  EXPECT_EQ(c.GetCommandManager(), nullptr);
  EXPECT_EQ(commander.GetManager().GetSelectionPool()->GetSelectionClass(rApplicationData::ClassID), nullptr);
}

TEST(SimContext, TeardownTakesTheSelectionsBackFromTheManager) {
  rCommander commander;
  {
    rSimContext c;
    c.SetCommandManager(&commander);
    // The list and the routine selection, which only the routine drags use.
    ASSERT_EQ(commander.GetManager().GetSelectionPool()->Count(), c.GetSelectionList().Count() + 1);
  }
  // The context has unregistered the extra routine selection along with those of its list, so the
  // pool keeps no pointer into the destroyed context.
  EXPECT_EQ(commander.GetManager().GetSelectionPool()->Count(), 0);
  EXPECT_EQ(commander.GetManager().GetRegisteredCount(), 0);
}

TEST(SimContext, AContextOutlivingItsManagerForgetsIt) {
  rSimContext c;
  {
    rCommander commander;
    c.SetCommandManager(&commander);
  }
  // The commander's end has cleared the context's pointer, so neither the call below nor the
  // context's destructor reaches a dead manager.
  EXPECT_EQ(c.GetCommandManager(), nullptr);
  c.SetCommandManager(nullptr);
}

TEST(SimContext, AnySelectionChangeClearsTheUndoBuffer) {
  rCommander commander;
  rSimContext c;
  c.SetCommandManager(&commander);
  // Not one of the context's selections: it enters the pool after the binding, which shows that
  // the context also follows selections it did not register.
  rSelection extra("ExtraSelection");
  commander.GetManager().GetSelectionPool()->Register(&extra);
  bool valid = true;
  struct Undo : rEventClient {
    bool* v;
    void On(bool b) { *v = b; }
  } undo;
  undo.v = &valid;
  Connect(commander.GetManager().GetUndoValidityEvent(), &undo, &Undo::On, &undo);
  // An empty pair of begin and end already counts as a change; nothing has to be selected.
  extra.BeginSelection();
  extra.EndSelection();
  EXPECT_FALSE(valid);
  // extra is destroyed before the commander, so the pool must give up its pointer first.
  commander.GetManager().GetSelectionPool()->UnRegister(&extra);
}

}  // namespace
