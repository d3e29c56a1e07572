// Pattern containers and the container filler: the grid counts, grid and
// generic positions, filling up to the pattern (not "Capacity"), auto size
// from an item's box, the filler putting six copies on a 3 x 2 pallet as it
// passes, and the blocks as written and read back.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "flowfixture.h"
#include "foundation/rbuildbudget.h"
#include "foundation/rmemdebug.h"
#include "scene/rmessage.h"
#include "simulation/functionality/rcontainerfiller.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimpatterncontainer.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

using flowfx::Recorder;

TEST(GridPatternTest, CountsFollowTheSizesAndTheSpacing) {
  struct Case {
    double length, width, item, itemWidth, spacing;
    int columns, rows;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 0, 1, 1},       // the defaults
      {10, 5, 2, 2, 0.5, 3, 1},    // 4 fit along, less one for the border; one across
      {3, 3, 2, 2, 0.6, 0, 0},     // not even one item with its borders
      {300, 200, 100, 100, 0, 3, 2},
      {10, 10, 2.5, 5, 0, 4, 2},   // exact fits keep their count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " x " + std::to_string(c.width));
    rGridLocationPattern grid;
    grid.length = c.length;
    grid.width = c.width;
    grid.itemLength = c.item;
    grid.itemWidth = c.itemWidth;
    grid.spacing = c.spacing;
    grid.Update(nullptr);
    EXPECT_EQ(grid.GetColumns(), c.columns);
    EXPECT_EQ(grid.GetRows(), c.rows);
    EXPECT_EQ(grid.GetCapacity(), c.columns * c.rows);
  }
}

TEST(GridPatternTest, PositionsStartOnePitchBeforeTheOffset) {
  rGridLocationPattern grid;
  grid.length = 3;
  grid.width = 2;
  grid.Update(nullptr);
  rTDLinkList<rSimEvent> none;
  rMatrix at, above;
  ASSERT_TRUE(grid.PutItemPosition(&none, at, above));
  EXPECT_DOUBLE_EQ(at.GetPosition().x, -0.5);
  EXPECT_DOUBLE_EQ(at.GetPosition().y, 0.5);
  EXPECT_DOUBLE_EQ(at.GetPosition().z, 0.5);
  EXPECT_DOUBLE_EQ(above.GetPosition().z, 1.5);
  EXPECT_EQ(grid.GetItemPosition(&none, at, above), nullptr) << "nothing held";
}

TEST(GenericPatternTest, FillsXThenYThenZ) {
  rGenericPattern generic;
  generic.xSteps.SetValue(2);
  generic.ySteps.SetValue(2);
  generic.zSteps.SetValue(2);
  generic.Update(nullptr);
  EXPECT_EQ(generic.GetCapacity(), 8);
  specialfx::Cell cell;
  auto* box = cell.Add(new rSimPatternContainer);
  for (int i = 0; i < 5; ++i) {
    auto* part = new rSimResource;
    part->MoveToFunctionality(box, std::uint16_t(0));
  }
  rMatrix at, above;
  ASSERT_TRUE(generic.PutItemPosition(&box->Parts(), at, above));
  EXPECT_EQ(at.GetPosition().x, 1);
  EXPECT_EQ(at.GetPosition().y, 0);
  EXPECT_EQ(at.GetPosition().z, 1);
  EXPECT_EQ(above.GetPosition().z, 2);
}

// A step count of 0 is a pattern of no places: it is kept as set, written
// and read back as 0, and a fill places nothing.
TEST(PatternContainerTest, AZeroStepCountIsKeptWrittenReadBackAndPlacesNothing) {
  for (const char* axis : {"XSteps", "YSteps", "ZSteps"}) {
    SCOPED_TRACE(axis);
    specialfx::Cell cell;
    specialfx::Messages msgs;
    auto* box = cell.Add(new rSimPatternContainer);
    auto* steps = new rGenericPattern;
    steps->xSteps.SetValue(2);
    steps->ySteps.SetValue(2);
    steps->zSteps.SetValue(2);
    rTVariable<int>& zero = std::string(axis) == "XSteps"   ? steps->xSteps
                                 : std::string(axis) == "YSteps" ? steps->ySteps
                                                                 : steps->zSteps;
    zero.SetValue(0);
    steps->Update(nullptr);
    box->SetPattern(steps);
    EXPECT_EQ(zero.GetValue(), 0);
    EXPECT_EQ(steps->GetCapacity(), 0);

    const std::string text = specialfx::Write(*box);
    EXPECT_NE(text.find(std::string(axis) + " 0\n"), std::string::npos) << text;
    std::unique_ptr<rFunctionality> read(specialfx::Load(text, cell.component));
    auto* back = dynamic_cast<rSimPatternContainer*>(read.get());
    ASSERT_NE(back, nullptr);
    auto* backSteps = dynamic_cast<rGenericPattern*>(back->GetPattern());
    ASSERT_NE(backSteps, nullptr);
    EXPECT_EQ(backSteps->GetCapacity(), 0);
    EXPECT_EQ(specialfx::Write(*back), text);
    EXPECT_TRUE(msgs.texts.empty()) << msgs.texts.front();

    rSimResource item;
    item.SetName("Item");
    EXPECT_TRUE(back->Fill(&item));
    EXPECT_EQ(back->Count(), 0) << "nothing is placed";
    rMatrix at, above;
    EXPECT_EQ(backSteps->GetItemPosition(&back->Parts(), at, above), nullptr);
  }
}

TEST(PatternContainerTest, FillPlacesCopiesUpToThePatternWhateverTheCapacity) {
  specialfx::Cell cell;
  auto* box = cell.Add(new rSimPatternContainer);
  auto* grid = new rGridLocationPattern;
  grid->length = 3;
  grid->Update(nullptr);
  box->SetPattern(grid);
  box->Capacity().SetValue(1);
  rSimResource item;
  item.SetName("Item");
  EXPECT_FALSE(box->Fill(nullptr));
  EXPECT_TRUE(box->Fill(&item));
  EXPECT_EQ(box->Count(), 3);
  EXPECT_TRUE(box->Fill(&item));
  EXPECT_EQ(box->Count(), 3) << "full";
  EXPECT_DOUBLE_EQ(box->GetPart(1)->Transform()->GetLocalMatrix().GetPosition().x, 0.5);
  EXPECT_EQ(box->GetPart(2)->GetParent(), box->GetNode());
}

TEST(PatternContainerTest, AutoSizeTakesTheItemsBox) {
  rGridLocationPattern grid;
  grid.SetAutoSize(true);
  grid.length = grid.width = 10;
  grid.Update(nullptr);
  const int before = grid.GetCapacity();
  rSimResource item;
  item.GetBound()->Set(rVector(0, 0, 0.1), rVector(0.2, 0.15, 0.1));
  grid.Update(&item);
  EXPECT_NEAR(grid.itemLength, 0.4, 1e-12);
  EXPECT_NEAR(grid.itemWidth, 0.3, 1e-12);
  EXPECT_NEAR(grid.itemHeight, 0.2, 1e-12);
  EXPECT_NEAR(grid.GetItemCentre().z, 0.1, 1e-12);
  EXPECT_NE(grid.GetCapacity(), before);
  std::unique_ptr<rLocationPattern> copy(grid.Clone());
  EXPECT_EQ(copy->GetCapacity(), grid.GetCapacity()) << "a copy is usable at once";
}

TEST(PatternContainerTest, BlocksWriteReadAndWriteTheSame) {
  specialfx::Cell cell;
  auto* grid = cell.Add(new rSimPatternContainer);
  auto* pattern = new rGridLocationPattern;
  pattern->length = 300;
  pattern->width = 200;
  pattern->itemLength = 100;
  pattern->itemWidth = 100;
  pattern->spacing = 2.5;
  pattern->offset = rVector(1, 2, 3);
  pattern->Update(nullptr);
  grid->SetPattern(pattern);
  auto* generic = cell.Add(new rSimPatternContainer);
  auto* steps = new rGenericPattern;
  steps->xSteps.SetValue(3);
  rMatrix m;
  m.SetPosition(10, 20, 30);
  steps->offset.SetValue(m);
  steps->Update(nullptr);
  generic->SetPattern(steps);
  for (rFunctionality* f : {static_cast<rFunctionality*>(grid), static_cast<rFunctionality*>(generic)}) {
    const std::string text = specialfx::Write(*f);
    std::unique_ptr<rFunctionality> back(specialfx::Load(text, cell.component));
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(specialfx::Write(*back), text);
    EXPECT_EQ(static_cast<rSimPatternContainer*>(back.get())->GetPattern()->GetCapacity(),
              static_cast<rSimPatternContainer*>(f)->GetPattern()->GetCapacity());
  }
  EXPECT_THROW(specialfx::Load("Functionality \"rSimPatternContainer\"\n{\nId 9\nPattern \"rSpiralPattern\"\n{\n}\n}\n",
                               cell.component),
               rMessage)
      << "an unknown pattern fails the block";
}

namespace {

// Pallets with a 3 x 2 grid "Slots" pass a filler into a recorder.
struct PalletLine {
  PalletLine() {
    zstest::WriteFile(dir / "pallet.rsc",
                      "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Pallet\"\nId 1\n"
                      "Functionality \"rSimPatternContainer\"\n{\nId 1\nName \"Slots\"\n"
                      "Pattern \"rGridLocationPattern\"\n{\nAutoSize 0\nOffset 0 0 0\nLength 300\nWidth 200\n"
                      "ItemLength 100\nItemWidth 100\nItemHeight 50\nSpacing 0\n}\n}\n}\n");
    cell.component->SetName("Cell");
    creator = cell.Add(new rResourceCreator);
    filler = cell.Add(new rContainerFiller);
    sink = cell.Add(new Recorder(cell.sim.GetEngine()));
    EXPECT_TRUE(creator->SetTemplate((dir / "pallet.rsc").c_str()));
    EXPECT_TRUE(filler->SetTemplate(flowfx::WriteTemplate(dir).c_str()));
    filler->ContainerName().SetValue("Slots");
    creator->SetConnection(0, filler, 0);
    filler->SetConnection(1, sink, 0);
  }
  int Slots(int pallet) {
    auto* slots = dynamic_cast<rSimPatternContainer*>(sink->GetPart(pallet)->FindFunctionality("Slots"));
    return slots ? slots->Count() : -1;
  }
  zstest::TempDir dir;
  specialfx::Cell cell;
  rResourceCreator* creator;
  rContainerFiller* filler;
  Recorder* sink;
};

}  // namespace

TEST(ContainerFillerTest, PutsSixCopiesOnAThreeByTwoPallet) {
  PalletLine line;
  line.creator->Limit().SetValue(2);
  line.cell.RunTo(5);
  ASSERT_EQ(line.sink->Count(), 2);
  EXPECT_EQ(line.Slots(0), 6);
  EXPECT_EQ(line.Slots(1), 6);
  EXPECT_EQ(line.sink->entries, (std::vector<double>{0, 1}));
}

TEST(ContainerFillerTest, TopsUpAPartlyFilledPalletAndPassesOthersUnchanged) {
  PalletLine line;
  line.cell.sim.Run(1);
  std::unique_ptr<rSimResource> pallet(rReadComponentTemplate(line.dir / "pallet.rsc"));
  auto* slots = dynamic_cast<rSimPatternContainer*>(pallet->FindFunctionality("Slots"));
  ASSERT_TRUE(slots);
  for (int i = 0; i < 4; ++i) (new rSimResource)->MoveToFunctionality(slots, std::uint16_t(0));
  line.filler->FillContainer(pallet.get());
  EXPECT_EQ(slots->Count(), 6);

  line.filler->ContainerName().SetValue("Nothing");
  std::unique_ptr<rSimResource> other(rReadComponentTemplate(line.dir / "pallet.rsc"));
  line.filler->FillContainer(other.get());
  EXPECT_EQ(dynamic_cast<rSimPatternContainer*>(other->FindFunctionality("Slots"))->Count(), 0);
}

TEST(ContainerFillerTest, ACopyInASimpleContainerIsHeldByItAndLeavesItWhenItsComponentGoes) {
  PalletLine line;
  zstest::WriteFile(line.dir / "box.rsc",
                    "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Crate\"\nId 1\n"
                    "Functionality \"rSimContainer\"\n{\nId 1\nName \"Box\"\n}\n}\n");
  std::unique_ptr<rSimResource> crate(rReadComponentTemplate(line.dir / "box.rsc"));
  ASSERT_TRUE(crate);
  auto* box = dynamic_cast<rSimContainer*>(crate->FindFunctionality("Box"));
  ASSERT_TRUE(box);
  line.filler->ContainerName().SetValue("Box");
  line.filler->FillContainer(crate.get());
  ASSERT_EQ(box->GetPartCount(), 1);
  rSimResource* copy = box->GetPart(0);
  EXPECT_EQ(copy->GetParent(), crate.get());
  EXPECT_EQ(static_cast<rSimEvent*>(copy)->GetHolder(), box);
  // The copy, a child of the crate, is deleted before the crate's behaviours:
  // it must leave the box's list then, or the box would end on a dead part.
  crate.reset();
}

TEST(ContainerFillerTest, OffRefusesAndAFullReceiverKeepsThePartWaitingUnfilled) {
  PalletLine off;
  off.filler->ClearFlag(rFunctionality::FlagOn);
  rSimResource part;
  double retry = 0;
  EXPECT_FALSE(off.filler->CheckCapacity(&part, std::uint16_t(0), &retry));
  EXPECT_EQ(retry, -1.0);

  PalletLine full;
  full.creator->Limit().SetValue(1);
  full.sink->Capacity().SetValue(0);
  full.cell.RunTo(0.5);
  EXPECT_TRUE(full.sink->entries.empty());
  EXPECT_EQ(full.filler->GetCurrentPart(), nullptr) << "refused at the filler's input too";
}

// An empty "Part" goes to the reader like any other text: its failure is
// posted and the template the filler had stays.
TEST(ContainerFillerTest, AnEmptyPartIsReadAndItsFailureReported) {
  PalletLine line;
  specialfx::Messages messages;
  rSimResource* kept = line.filler->GetTemplate();
  line.filler->Part().SetValue(rUri());
  line.filler->Configure(line.cell.sim.GetEngine());
  EXPECT_TRUE(messages.Has("Error opening stream")) << messages.All();
  EXPECT_EQ(line.filler->GetTemplate(), kept);
}

TEST(ContainerFillerTest, WritesReadsAndWritesTheSameAndSavesTheSignatureWithoutATemplate) {
  PalletLine line;
  line.filler->SetName("Fill");
  const std::string text = specialfx::Write(*line.filler);
  std::unique_ptr<rFunctionality> back(specialfx::Load(text, line.cell.component));
  ASSERT_TRUE(back) << text;
  back->SetNode(line.cell.component, false);
  back->Resolve();
  EXPECT_EQ(specialfx::Write(*back), text);
  EXPECT_NE(text.find("Container \"Slots\"\n"), std::string::npos) << text;

  rContainerFiller empty;
  EXPECT_FALSE(empty.CanSave()) << "the save machinery never saves it as a file";
  rMemoryStream s;
  EXPECT_TRUE(empty.SaveToStream(&s));
  EXPECT_EQ(s.GetText(), "#!COMPONENT\n") << "the signature alone";
  rMemoryStream saved;
  EXPECT_TRUE(line.filler->SaveToStream(&saved));
  EXPECT_EQ(saved.GetText().rfind("#!COMPONENT\n", 0), 0u);
}

namespace {

constexpr int kMostPlaces = std::numeric_limits<int>::max();

std::string GridBlock(const std::string& length, const std::string& item, const std::string& spacing) {
  return "Functionality \"rSimPatternContainer\"\n{\nId 9\nName \"Slots\"\nPattern \"rGridLocationPattern\"\n{\n"
         "AutoSize 0\nOffset 0 0 0\nLength " + length + "\nWidth 1\nItemLength " + item +
         "\nItemWidth 1\nItemHeight 1\nSpacing " + spacing + "\n}\n}\n";
}

std::string GenericBlock(const std::string& x, const std::string& y, const std::string& z, const std::string& step) {
  return "Functionality \"rSimPatternContainer\"\n{\nId 9\nName \"Slots\"\nPattern \"rGenericPattern\"\n{\n"
         "StepSize " + step + "\nXSteps " + x + "\nYSteps " + y + "\nZSteps " + z + "\n}\n}\n";
}

}  // namespace

// Grid sizes of a file that give no finite count (a pitch of 0, a value
// that is not finite) are kept and hold no places; negative sizes and
// counts count with their signs; every step size is kept; the number of
// places is the product of the counts, bounded to an int without overflow.
TEST(PatternContainerTest, HostileSizesAndCountsAreKeptAndTheCapacityIsBounded) {
  struct Case {
    const char* title;
    std::string block;
    const char* refused;  // in the message; null: nothing refused
    int capacity;
  };
  const Case cases[] = {
      {"a length that is not a number", GridBlock("nan", "1", "0"), nullptr, 0},
      {"an infinite length", GridBlock("inf", "1", "0"), nullptr, 0},
      {"a zero item length", GridBlock("3", "0", "0"), nullptr, 0},
      {"a negative item length: -3 columns", GridBlock("3", "-1", "0"), nullptr, -3},
      {"a spacing that cancels the item", GridBlock("3", "1", "-1"), nullptr, 0},
      {"a spacing that is not a number", GridBlock("3", "1", "nan"), nullptr, 0},
      // Only a pitch of 0 or less makes no finite count.
      {"a negative spacing that leaves a pitch", GridBlock("3", "1", "-0.5"), nullptr, 12},
      {"a zero length: no places", GridBlock("0", "1", "0"), nullptr, 0},
      {"a negative length: no places", GridBlock("-2", "1", "0"), nullptr, 0},
      {"a tiny item on a huge pallet", GridBlock("1e300", "1e-300", "0"), nullptr, kMostPlaces},
      {"zero steps: a pattern of no places", GenericBlock("0", "2", "2", "1 1 1"), nullptr, 0},
      {"one negative step count: a negative capacity", GenericBlock("2", "-3", "2", "1 1 1"), nullptr, -12},
      {"two negative step counts: places", GenericBlock("-2", "-2", "1", "1 1 1"), nullptr, 4},
      {"steps that overflow when multiplied", GenericBlock("10000", "10000", "10000", "1 1 1"), nullptr, kMostPlaces},
      {"the largest count", GenericBlock("2147483647", "1", "1", "1 1 1"), nullptr, kMostPlaces},
      {"a large count", GenericBlock("20000", "3", "1", "1 1 1"), nullptr, 60000},
      {"a step size that is not a number", GenericBlock("2", "1", "1", "nan 1 1"), nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    specialfx::Cell cell;
    specialfx::Messages msgs;
    std::unique_ptr<rFunctionality> read(specialfx::Load(c.block, cell.component));
    auto* box = dynamic_cast<rSimPatternContainer*>(read.get());
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetPattern(), nullptr);
    EXPECT_EQ(box->GetPattern()->GetCapacity(), c.capacity);
    if (c.refused) {
      EXPECT_TRUE(msgs.Has(std::string("Cell::Slots: pattern value ") + c.refused + " is refused")) << msgs.texts.size();
    } else {
      EXPECT_TRUE(msgs.texts.empty()) << msgs.texts.front();
    }
  }
  // Counts changed after the read (as a user may) are bounded the same way.
  rGenericPattern generic;
  generic.xSteps.SetValue(2147483647);
  generic.ySteps.SetValue(2147483647);
  generic.zSteps.SetValue(2147483647);
  generic.Update(nullptr);
  EXPECT_EQ(generic.GetCapacity(), kMostPlaces);
  generic.ySteps.SetValue(-1);
  generic.Update(nullptr);
  EXPECT_EQ(generic.GetCapacity(), -kMostPlaces);
  rTDLinkList<rSimEvent> none;
  rMatrix at, above;
  EXPECT_FALSE(generic.PutItemPosition(&none, at, above));
}

// Step counts are plain integers: 20000 read from a file or set is kept,
// written back as it is and read again, and gives as many places.
TEST(PatternContainerTest, ALargeStepCountIsKeptWrittenAndReadBack) {
  specialfx::Cell cell;
  specialfx::Messages msgs;
  std::unique_ptr<rFunctionality> read(specialfx::Load(GenericBlock("20000", "1", "1", "1 1 1"), cell.component));
  auto* box = dynamic_cast<rSimPatternContainer*>(read.get());
  ASSERT_NE(box, nullptr);
  auto* generic = dynamic_cast<rGenericPattern*>(box->GetPattern());
  ASSERT_NE(generic, nullptr);
  EXPECT_EQ(generic->xSteps.GetValue(), 20000);
  EXPECT_TRUE(msgs.texts.empty()) << msgs.All();
  EXPECT_EQ(generic->GetCapacity(), 20000);
  generic->ySteps.SetValue(20000);
  EXPECT_EQ(generic->ySteps.GetValue(), 20000) << "as typed";
  const std::string text = specialfx::Write(*box);
  EXPECT_NE(text.find("XSteps 20000\nYSteps 20000\n"), std::string::npos) << text;
  std::unique_ptr<rFunctionality> again(specialfx::Load(text, cell.component));
  auto* back = dynamic_cast<rGenericPattern*>(dynamic_cast<rSimPatternContainer*>(again.get())->GetPattern());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->xSteps.GetValue(), 20000);
  EXPECT_EQ(back->ySteps.GetValue(), 20000);
}

// A grid Length or Width of 0 or below is a pallet of no places: it is read
// as given, written back so, and filling places nothing.
TEST(PatternContainerTest, AGridOfNoLengthIsKeptAndPlacesNothing) {
  specialfx::Cell cell;
  specialfx::Messages msgs;
  std::unique_ptr<rFunctionality> read(specialfx::Load(GridBlock("0", "1", "0"), cell.component));
  auto* box = dynamic_cast<rSimPatternContainer*>(read.get());
  ASSERT_NE(box, nullptr);
  auto* grid = dynamic_cast<rGridLocationPattern*>(box->GetPattern());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->length, 0.0);
  EXPECT_EQ(grid->GetCapacity(), 0);
  EXPECT_NE(specialfx::Write(*box).find("\nLength 0\n"), std::string::npos) << specialfx::Write(*box);
  rSimResource item;
  item.SetName("Item");
  EXPECT_TRUE(box->Fill(&item));
  EXPECT_EQ(box->Count(), 0);
  EXPECT_TRUE(msgs.texts.empty()) << msgs.All();
}

// The last held part is answered unless nothing is held or a layer has no
// places: a generic pattern without layers (ZSteps 0) holding parts that
// came in by the input still answers the last of them.
TEST(GenericPatternTest, TheLastPartIsAnsweredUnlessALayerHasNoPlaces) {
  struct Case {
    int x, y, z;
    bool answered;
  };
  const Case cases[] = {{2, 2, 0, true}, {0, 2, 2, false}, {2, 0, 2, false}, {2, 2, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y) + " x " + std::to_string(c.z));
    specialfx::Cell cell;
    auto* box = cell.Add(new rSimPatternContainer);
    auto* steps = new rGenericPattern;
    steps->xSteps.SetValue(c.x);
    steps->ySteps.SetValue(c.y);
    steps->zSteps.SetValue(c.z);
    steps->Update(nullptr);
    box->SetPattern(steps);
    rMatrix at, above;
    EXPECT_EQ(steps->GetItemPosition(&box->Parts(), at, above), nullptr) << "nothing held";
    rSimResource* last = nullptr;
    for (int i = 0; i < 2; ++i) {
      last = new rSimResource;
      last->MoveToFunctionality(box, std::uint16_t(0));
    }
    EXPECT_EQ(steps->GetItemPosition(&box->Parts(), at, above), c.answered ? last : nullptr);
  }
}

// A filler's fill places a copy at every place the pattern has, however
// many (a tray of 20 000 small parts is filled whole). A pattern whose
// counts come from a file (2 147 483 647 places) would copy without bound,
// and so would many pallets filled one after another: the copies stop once
// what the run has built passes the one memory budget (counted from what the
// allocator holds), and the fill says so, naming the component. A pallet
// that goes gives its memory back, and the next fill copies again.
TEST(ContainerFillerTest, TheCopiesOfAllFillsStayWithinOneMemoryBudget) {
  struct Budget {
    explicit Budget(std::int64_t bytes) { rBuildBudget::SetLimit(bytes); }
    ~Budget() { rBuildBudget::SetLimit(0); }
  };
  PalletLine line;
  auto pallet = [&](const char* file, const std::string& pattern) {
    zstest::WriteFile(line.dir / file, std::string("#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Pallet\"\nId 1\n"
                                                   "Functionality \"rSimPatternContainer\"\n{\nId 1\nName \"Slots\"\n") +
                                           pattern + "}\n}\n");
    return std::unique_ptr<rSimResource>(rReadComponentTemplate(line.dir / file));
  };
  auto slots = [](rSimResource* p) { return dynamic_cast<rSimPatternContainer*>(p->FindFunctionality("Slots")); };
  {
    std::unique_ptr<rSimResource> tray =
        pallet("tray.rsc", "Pattern \"rGridLocationPattern\"\n{\nAutoSize 0\nOffset 0 0 0\nLength 1000\nWidth 20\n"
                           "ItemLength 1\nItemWidth 1\nItemHeight 1\nSpacing 0\n}\n");
    ASSERT_TRUE(tray && slots(tray.get()));
    specialfx::Messages msgs;
    line.filler->FillContainer(tray.get());
    EXPECT_EQ(slots(tray.get())->Count(), 20000) << "filled whole within the default budget";
    EXPECT_TRUE(msgs.texts.empty()) << msgs.All();
  }

  // Conveyors as the item: a copy takes its behaviours, variables and
  // path, far more than its one node.
  zstest::WriteFile(line.dir / "belt.rsc",
                    flowfx::ConveyorText({{0, 0}, {500, 0}, {1200, 0}},
                                         "Functionality \"rMovementPath\"\n{\nId 1\nName \"Belt\"\nSpeed 100\nPath\n{\n"
                                         "Frames\n{\nFrame { Name \"F0\" }\nFrame { Name \"F1\" }\n"
                                         "Frame { Name \"F2\" }\n}\n}\n}\n"));
  ASSERT_TRUE(line.filler->SetTemplate((line.dir / "belt.rsc").c_str()));
  const std::int64_t limit = std::int64_t(8) << 20;
  Budget budget(limit);
  const std::string endless = "Pattern \"rGenericPattern\"\n{\nStepSize 1 1 1\nXSteps 2147483647\nYSteps 1\nZSteps 1\n}\n";
  std::unique_ptr<rSimResource> first = pallet("first.rsc", endless);
  std::unique_ptr<rSimResource> second = pallet("second.rsc", endless);
  ASSERT_TRUE(first && second);
  // Stands for the run the fills happen in.
  rBuildBudget::Scope run;
  specialfx::Messages msgs;
  const auto grown = [base = std::int64_t(rMemDebug::BytesInUse())] {
    return std::int64_t(rMemDebug::BytesInUse()) - base;
  };
  line.filler->FillContainer(first.get());
  EXPECT_LT(grown(), 2 * limit);
  const int filled = slots(first.get())->Count();
  EXPECT_GT(filled, 0);
  const std::string said = "Pallet::Slots: the pattern has 2147483647 places and " + std::to_string(filled) +
                           " parts are held; more copies would pass the memory budget (" +
                           rBuildBudget::Reason().c_str() + "), the other places are left free";
  EXPECT_TRUE(msgs.Has(said)) << msgs.All();
  // The budget is that of all the run builds: a second pallet is cut short
  // at once while the first holds its copies (the allocator is asked every
  // megabyte's worth of copies), and copies again once the first goes.
  line.filler->FillContainer(second.get());
  const int cut = slots(second.get())->Count();
  EXPECT_LT(cut, filled / 2);
  EXPECT_TRUE(msgs.Has("Pallet::Slots: the pattern has 2147483647 places and " + std::to_string(cut) +
                       " parts are held; more copies would pass the memory budget"))
      << msgs.All();
  EXPECT_LT(grown(), 2 * limit);
  second = pallet("second.rsc", endless);
  ASSERT_TRUE(second);
  first.reset();
  line.filler->FillContainer(second.get());
  EXPECT_GT(slots(second.get())->Count(), cut);
  EXPECT_LT(grown(), 2 * limit);
}

// What the writer writes of a step or an item height, infinite ones
// included, reads back as it was, without a word of refusal.
TEST(PatternContainerTest, AnInfiniteStepOrItemHeightReadsBackAsWritten) {
  specialfx::Cell cell;
  specialfx::Messages msgs;
  auto* box = cell.Add(new rSimPatternContainer);
  auto* steps = new rGenericPattern;
  const double inf = std::numeric_limits<double>::infinity();
  steps->stepSize.SetValue(rVector(inf, 1.0, -inf));
  box->SetPattern(steps);
  std::unique_ptr<rFunctionality> read(specialfx::Load(specialfx::Write(*box), cell.component));
  auto* back = dynamic_cast<rGenericPattern*>(dynamic_cast<rSimPatternContainer*>(read.get())->GetPattern());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->stepSize.GetValue().x, inf);
  EXPECT_EQ(back->stepSize.GetValue().z, -inf);

  std::string grid = GridBlock("3", "1", "0");
  grid.replace(grid.find("ItemHeight 1"), 12, "ItemHeight inf");
  std::unique_ptr<rFunctionality> tall(specialfx::Load(grid, cell.component));
  auto* tallGrid = dynamic_cast<rGridLocationPattern*>(dynamic_cast<rSimPatternContainer*>(tall.get())->GetPattern());
  ASSERT_NE(tallGrid, nullptr);
  EXPECT_EQ(tallGrid->itemHeight, inf);
  EXPECT_EQ(tallGrid->GetCapacity(), 3);
  EXPECT_NE(specialfx::Write(*tall).find("\nItemHeight inf\n"), std::string::npos) << specialfx::Write(*tall);
  EXPECT_TRUE(msgs.texts.empty()) << msgs.All();
}

// Negative counts place items with the division's own signs: -2 x -2 x 1
// steps is four places, filled at (0, 0), (1, 0), (0, -1), (1, -1) steps.
TEST(GenericPatternTest, NegativeCountsPlaceWhatTheirProductGives) {
  specialfx::Cell cell;
  auto* box = cell.Add(new rSimPatternContainer);
  auto* steps = new rGenericPattern;
  steps->xSteps.SetValue(-2);
  steps->ySteps.SetValue(-2);
  steps->stepSize.SetValue(rVector(10.0, 100.0, 1.0));
  steps->Update(nullptr);
  box->SetPattern(steps);
  EXPECT_EQ(steps->GetCapacity(), 4);
  rSimResource item;
  item.SetName("Item");
  EXPECT_TRUE(box->Fill(&item));
  std::vector<std::pair<double, double>> placed;
  for (rSimEvent* e = box->Parts().head; e; e = rTDLinkList<rSimEvent>::Next(e)) {
    const rVector p = e->GetPart()->Transform()->GetLocalMatrix().GetPosition();
    placed.emplace_back(p.x, p.y);
  }
  const std::vector<std::pair<double, double>> expected{{0, 0}, {10, 0}, {0, -100}, {10, -100}};
  EXPECT_EQ(placed, expected);
}

// A generic pattern's frame read by name stays in its block while no frame
// of that name is bound (the component has none yet), so a save keeps it.
TEST(GenericPatternTest, AFrameNameNotFoundIsWrittenBack) {
  specialfx::Cell cell;
  std::unique_ptr<rFunctionality> read(specialfx::Load(
      "Functionality \"rSimPatternContainer\"\n{\nId 9\nName \"Slots\"\nPattern \"rGenericPattern\"\n{\n"
      "Frame \"Corner\"\nStepSize 1 1 1\nXSteps 2\nYSteps 1\nZSteps 1\n}\n}\n",
      cell.component));
  ASSERT_NE(read, nullptr);
  read->SetNode(cell.component, false);
  read->Resolve();
  EXPECT_NE(specialfx::Write(*read).find("\nFrame \"Corner\"\n"), std::string::npos) << specialfx::Write(*read);
}
