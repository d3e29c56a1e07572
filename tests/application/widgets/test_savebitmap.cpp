// The image export: the sizes the dialog takes and refuses, and the command
// "simGenericSaveBitmap" from the size dialog through the save dialog to
// "simSaveBitmap", with where the save dialog starts.
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcommand.h"
#include "service/rbitmapreader.h"
#include "simulation/commands/rsimworldselection.h"
#include "startup/rparameterinfo.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitsavebitmap.h"

namespace {

// Stands in for the save dialog: notes where it was to start and answers
// with the file and the filter entry the test chose.
struct SaveBitmapFileDialogStandIn : rTCommand4<rUri&, bool&, rString&, const rString&> {
  SaveBitmapFileDialogStandIn() : rTCommand4(SubStep) { AddState(&SaveBitmapFileDialogStandIn::Run); }
  void Run() {
    if (auto* p = GetParam()) {
      // Noted before the answer overwrites the same parameter below, since Get1 carries the
      // starting address in and the chosen file out.
      startedAt.push_back(p->Get1().GetString().Str());
      title = p->Get4().Str();
      if (accept) {
        p->Get1() = rUri(answer.c_str());
        p->Get2() = true;
        p->Get3() = rString(entry.c_str());
      }
    }
    SetNextState(nullptr);
  }
  // Gets one entry per run and is not cleared between runs, so its size tells how often the dialog
  // was reached and back() is the latest start.
  std::vector<std::string> startedAt;
  std::string title, answer = "file:///tmp/picture.png", entry;
  bool accept = true;
};

// Stands in for the drawing and writing; notes what it was given.
struct SaveBitmapWriterStandIn : rTCommand4<const rUri&, rBitmapReader*, int, int> {
  SaveBitmapWriterStandIn() : rTCommand4(SubStep) { AddState(&SaveBitmapWriterStandIn::Run); }
  void Run() {
    if (auto* p = GetParam()) {
      ++runs;
      address = p->Get1().GetString().Str();
      writer = p->Get2();
      x = p->Get3();
      y = p->Get4();
    }
    SetNextState(nullptr);
  }
  int runs = 0, x = 0, y = 0;
  std::string address;
  rBitmapReader* writer = nullptr;
};

// Texts of the logged boxes in the order they came up, so that comparing with a one-element list
// also proves that no second box appeared.
std::vector<std::string> SaveBitmapBoxes() {
  std::vector<std::string> out;
  for (const auto& r : dLogDialog::Default().Log()) out.push_back(r.text.Str());
  return out;
}

TEST(SaveBitmapDialog, SizesInRangeAreTakenOthersRefusedWithTheReason) {
  zsapptest::LoggedBoxes boxes;
  TFormSaveBitmap form;
  // A new form already holds a size, 1280 x 1024, before anything is typed.
  EXPECT_EQ(form.EditX()->text(), "1280");
  EXPECT_EQ(form.EditY()->text(), "1024");
  const std::string numerical = "Only numerical values are allowed.";
  const std::string range = "Image size in both dimensions must\nbe in range (1-16000) pixels";
  struct Case {
    const char *x, *y;
    std::string refusal;  // empty: taken
  };
  // The limits are tried from both sides: 16000 and 1 are taken, 16001 and 0 refused. Text without
  // leading digits, such as "px800" or a lone "-", gets the numerical refusal, while "-5" is a
  // number and gets the range one. Blanks around a number do no harm.
  const Case cases[] = {
      {"1280", "1024", ""}, {"16000", "1", ""},     {" 640 ", "480", ""},  {"16001", "100", range},
      {"100", "-5", range}, {"0", "100", range},    {"", "5", numerical},
      {"5", "x", numerical}, {"px800", "5", numerical}, {"-", "5", numerical},
      // A size reads its leading digits, whatever follows them.
      {"800px", "600 px", ""}, {"12ab", "5", ""}, {"+20", "20.9", ""},
      // Too many digits read as too large, never as a number wrapped round.
      {"99999999999999999999", "5", range}, {"5", "-99999999999999999999", range},
  };
  for (const Case& c : cases) {
    // One form and one log serve all cases, so both are reset first; otherwise an earlier box or
    // an Accepted left over from the case before would decide this one.
    dLogDialog::Default().ClearLog();
    form.setResult(0);
    form.EditX()->setText(c.x);
    form.EditY()->setText(c.y);
    form.btnOKClick();
    if (c.refusal.empty()) {
      EXPECT_TRUE(SaveBitmapBoxes().empty()) << c.x << " x " << c.y;
      EXPECT_EQ(form.result(), QDialog::Accepted) << c.x << " x " << c.y;
    } else {
      EXPECT_EQ(SaveBitmapBoxes(), std::vector<std::string>{c.refusal}) << c.x << " x " << c.y;
      // Still the 0 set before the click, so the refusal did not accept the dialog.
      EXPECT_EQ(form.result(), 0) << c.x << " x " << c.y;
    }
  }
}

class SaveBitmapCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    rEnvironment* env = rEnvironment::GetGlobal();
    for (const char* key : {"Moxel.MyBitmaps", "Moxel.BitmapUri"}) {
      // The tests replace these global entries, so a clone is kept along with the flags. A null
      // clone records that the key was not set.
      const rBagEntry* e = env->GetPtr(key);
      kept.push_back({key, e ? e->Clone() : nullptr, env->GetKeyFlags(key)});
    }
    window = std::make_unique<TFormMain>(nullptr,
                                         new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio")));
    form = new TFormSaveBitmap(window.get());
    window->GetCommandManager()->RegisterCommand("dlgGenericFileSave", &fileDialog);
    window->GetCommandManager()->RegisterCommand("simSaveBitmap", &writer);
    // Replaces the modal loop, so no one has to press a button. sizeAnswer is read at each call,
    // which lets a test change it between two exports.
    form->ShowModal = [this](TFormSaveBitmap&) { return sizeAnswer; };
  }
  void TearDown() override {
    window.reset();
    ClearFormSlot("FormSaveBitmap");
    for (auto& k : kept) rEnvironment::GetGlobal()->SetEntry(k.key, k.entry, k.flags);
  }
  void Export() { window->GetCommandManager()->Execute(rString("simGenericSaveBitmap")); }

  struct Kept {
    const char* key;
    rBagEntry* entry;
    int flags;
  };
  std::vector<Kept> kept;
  zstest::TempDir tmp;
  zsapptest::LoggedBoxes boxes;
  SaveBitmapFileDialogStandIn fileDialog;
  SaveBitmapWriterStandIn writer;
  int sizeAnswer = QDialog::Accepted;
  std::unique_ptr<TFormMain> window;
  TFormSaveBitmap* form = nullptr;  // the window's
};

TEST_F(SaveBitmapCommandTest, AnUnsavedWorldStartsInThePictureFolderAndTheSizeReachesTheWriter) {
  rEnvironment* env = rEnvironment::GetGlobal();
  // A null entry leaves the key unset, whatever the environment held before.
  env->SetEntry("Moxel.MyBitmaps", nullptr, 0);
  rEnvironment::SetValue(env, "Moxel.BitmapUri", rStoreString("file:///pictures/bitmaps"), 0);
  form->EditX()->setText("16000");
  form->EditY()->setText("1");
  const rString filters = rBitmapReader::GetAllWriterFilters(nullptr);
  const QStringList parts = QString::fromUtf8(filters.c_str()).split('|');
  ASSERT_GE(parts.size(), 2);
  fileDialog.entry = (parts[0] + "|" + parts[1]).toStdString();
  Export();
  // Without "Moxel.MyBitmaps" the dialog gets no folder of the export's
  // choosing (the bitmap library's folder is no stand-in for it).
  EXPECT_EQ(fileDialog.startedAt, std::vector<std::string>{""});
  EXPECT_EQ(fileDialog.title, "Export Image");
  ASSERT_EQ(writer.runs, 1);
  EXPECT_EQ(writer.address, "file:///tmp/picture.png");
  EXPECT_EQ(writer.writer, rBitmapReader::FindWriterForFilter(fileDialog.entry.c_str()));
  // Needed beside the comparison above, which would also hold if the lookup found nothing and both
  // sides were null.
  EXPECT_NE(writer.writer, nullptr);
  EXPECT_EQ(writer.x, 16000);
  EXPECT_EQ(writer.y, 1);

  rEnvironment::SetValue(env, "Moxel.MyBitmaps", rStoreString("file:///mine"), 0);
  Export();
  EXPECT_EQ(fileDialog.startedAt.back(), "file:///mine/");

  // A size typed with its unit reaches the writer as its number.
  form->EditX()->setText("800px");
  form->EditY()->setText(" 600 pixels");
  Export();
  // The count runs on through the test, so this third export makes it 3.
  ASSERT_EQ(writer.runs, 3);
  EXPECT_EQ(writer.x, 800);
  EXPECT_EQ(writer.y, 600);
}

TEST_F(SaveBitmapCommandTest, ACancelInEitherDialogWritesNothing) {
  sizeAnswer = QDialog::Rejected;
  Export();
  EXPECT_TRUE(fileDialog.startedAt.empty());
  sizeAnswer = QDialog::Accepted;
  // Now the size is accepted and the second dialog cancels: startedAt holds one entry, from this
  // export alone, and the writer has still not run.
  fileDialog.accept = false;
  Export();
  EXPECT_EQ(fileDialog.startedAt.size(), 1u);
  EXPECT_EQ(writer.runs, 0);
}

TEST_F(SaveBitmapCommandTest, ASavedWorldsDialogStartsAtItsLayoutsAddress) {
  auto* world = dynamic_cast<rSimWorldSelection*>(
      window->GetCommandManager()->GetManager().GetSelectionPool()->GetSelectionClass(rSimWorldSelection::ClassID));
  ASSERT_NE(world, nullptr);
  // With a layout address set, the dialog starts at that full address, file name included, rather
  // than at a picture folder.
  world->GetLayoutUri().SetValue(rUri("file:///cells/line.nwm"));
  Export();
  EXPECT_EQ(fileDialog.startedAt, std::vector<std::string>{"file:///cells/line.nwm"});
  world->GetLayoutUri().SetValue(rUri());
}

}  // namespace
