// The credits window in a real main window (offscreen): what OK, Apply,
// Clear, Cancel and the title bar leave in the layout's record and answer to
// "credShowCredits", the history lines, and the icon read from its address.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "commands/rfirecommand.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "scene/rinfoobject.h"
#include "scene/rmessage.h"
#include "service/rcommandmanager.h"
#include "service/ricon.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitcredits.h"

namespace {

struct CreditsWindow : ::testing::Test {
  CreditsWindow() {
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    form = qobject_cast<TFormCredits*>(GetFormByName("FormCredits"));
    if (form)
      form->RunModal = [this](TFormCredits& f) {
        ++shown;
        if (!script.empty()) {
          auto step = script.front();
          script.erase(script.begin());
          step(f);
        }
        return f.Result();
      };
    messages.MakeCurrent();
    Connect(messages.GetMessageEvent(), this, &CreditsWindow::OnMessage, &client);
  }
  void OnMessage(rMessageContext*, rMessage* m) { posted.push_back(m->GetText().Str()); }
  rInfoObject& Layout() { return *form->LayoutRecord(); }
  // Fires the command as a save does and answers its result.
  int Ask() {
    int result = 0;
    FireCommandWithInt(window->GetCommandManager()->GetManager(), "credShowCredits", result);
    return result;
  }
  QLineEdit* Edit(const char* name) { return form->findChild<QLineEdit*>(name); }
  std::string WritePicture(const char* name) {
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string path = tmp / name;
    picture.save(QString::fromStdString(path), "PNG");
    return path;
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TFormCredits* form = nullptr;
  int shown = 0;
  // One step per showing: what the user does while the dialog is open.
  std::vector<std::function<void(TFormCredits&)>> script;
  rMessageContext messages{"credits test"};
  rEventClient client;
  std::vector<std::string> posted;
};

std::string Status(const rInfoObject& record, int line) {
  const std::string text = record.GetHistory(line).Str();
  const auto first = text.find('\t');
  return text.substr(first + 1);
}

}  // namespace

TEST_F(CreditsWindow, StoresAddHistoryLinesAndApplyHandsOverItsOwnEdits) {
  ASSERT_NE(form, nullptr);
  Layout().ModifyFieldValue("Date", "long ago", false);
  script.push_back([this](TFormCredits& f) {
    // The date shown is the time of opening, whatever the record says.
    EXPECT_NE(Edit("EditDate")->text().toStdString(), "long ago");
    Edit("EditProjectName")->setText("Cell 4");
    f.ButtonApplyClick();
    // The layout has this Apply's edit and its line at once.
    EXPECT_EQ(Layout().GetFieldValue("ProjectName").Str(), std::string("Cell 4"));
    ASSERT_EQ(Layout().GetHistoryCount(), 1);
    EXPECT_EQ(Status(Layout(), 0), "Created\t\t");
    Edit("EditAuthor")->setText("Ann");
    f.ButtonOkClick();
  });
  EXPECT_EQ(Ask(), 1);
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(Layout().GetHistoryCount(), 2);
  EXPECT_EQ(Status(Layout(), 1), "Modified\t\t");
  EXPECT_EQ(Layout().GetFieldValue("Author").Str(), std::string("Ann"));
  EXPECT_EQ(Layout().GetFieldValue("Date").Str(), Edit("EditDate")->text().toStdString());
  EXPECT_TRUE(Layout().IsChanged());
}

TEST_F(CreditsWindow, AnswersTheLastButtonPressedAndLeavesTheLayoutAloneWithoutStore) {
  ASSERT_NE(form, nullptr);
  Layout().ModifyFieldValue("ProjectName", "Kept", false);
  const struct {
    const char* name;
    std::function<void(TFormCredits&)> step;
    int answer;
  } cases[] = {
      // In order: a title-bar close answers what the last button pressed in
      // any showing set, 2 before any was.
      {"title bar alone, first", [](TFormCredits& f) { f.close(); }, 2},
      {"Clear then Cancel", [](TFormCredits& f) { f.ButtonClearClick(); f.ButtonCancelClick(); }, 2},
      {"Clear then title bar", [](TFormCredits& f) { f.ButtonClearClick(); f.close(); }, 1},
      {"title bar alone, after a Clear", [](TFormCredits& f) { f.close(); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script = {c.step};
    EXPECT_EQ(Ask(), c.answer);
    EXPECT_EQ(Layout().GetFieldValue("ProjectName").Str(), std::string("Kept"));
    EXPECT_EQ(Layout().GetHistoryCount(), 0);
  }
  // A Cancel, then an OK of an earlier showing carries over to a title-bar
  // close.
  script = {[](TFormCredits& f) { f.ButtonCancelClick(); }, [](TFormCredits& f) { f.close(); },
            [](TFormCredits& f) { f.ButtonOkClick(); }, [](TFormCredits& f) { f.close(); }};
  EXPECT_EQ(Ask(), 2);
  EXPECT_EQ(Ask(), 2);
  EXPECT_EQ(Ask(), 1);
  EXPECT_EQ(Ask(), 1);
}

// The dialog is reused for every save. Cancel pressed in one showing must not
// keep the focus into the next, where Enter would press it again and the
// save would end without a word: each showing opens with OK focused.
TEST_F(CreditsWindow, EnterConfirmsEachShowingWhateverWasPressedBefore) {
  ASSERT_NE(form, nullptr);
  auto* cancel = form->findChild<QPushButton*>("ButtonCancel");
  ASSERT_NE(cancel, nullptr);
  auto enter = [](TFormCredits& f) {
    f.show();
    QWidget* focused = f.focusWidget() ? f.focusWidget() : &f;
    QTest::keyClick(focused, Qt::Key_Return);
    if (f.isVisible()) f.close();
  };
  script = {[cancel](TFormCredits& f) {
              f.show();
              QTest::mouseClick(cancel, Qt::LeftButton);
            },
            enter, enter};
  EXPECT_EQ(Ask(), 2);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Ask(), 1) << "Enter after an earlier Cancel did not confirm";
  EXPECT_EQ(Ask(), 1);
}

TEST_F(CreditsWindow, IconIsReadFromItsAddressAndReplacedOnlyByAReadablePicture) {
  ASSERT_NE(form, nullptr);
  const std::string first = WritePicture("first.png");
  const std::string second = WritePicture("second.png");
  const std::string broken = tmp / "broken.png";
  { std::ofstream(broken) << "not a picture"; }

  // A missing file: no icon, a message, and no "Icon" in the working record.
  Layout().ModifyFieldValue("Icon", rUri::FromLocalPath((tmp / "missing.png").c_str()).GetString(), false);
  script = {[](TFormCredits& f) { f.ButtonCancelClick(); }};
  Ask();
  EXPECT_EQ(form->GetIcon(), nullptr);
  EXPECT_FALSE(form->WorkingRecord().HasField("Icon"));
  EXPECT_EQ(posted.size(), 1u);

  Layout().ModifyFieldValue("Icon", rUri::FromLocalPath(first.c_str()).GetString(), false);
  std::string chosen;
  form->AskIconFile = [&chosen](const rString&, QString& file) {
    file = QString::fromStdString(chosen);
    return true;
  };
  script = {[&](TFormCredits& f) {
    ASSERT_NE(f.GetIcon(), nullptr);
    const std::string before = f.WorkingRecord().GetFieldValue("Icon").Str();
    // An unreadable picture leaves the icon that was there.
    chosen = broken;
    f.Change1Click();
    ASSERT_NE(f.GetIcon(), nullptr);
    EXPECT_EQ(std::string(f.GetIcon()->GetUri().c_str()), before);
    EXPECT_EQ(f.WorkingRecord().GetFieldValue("Icon").Str(), before);
    chosen = second;
    f.Change1Click();
    ASSERT_NE(f.GetIcon(), nullptr);
    EXPECT_NE(f.WorkingRecord().GetFieldValue("Icon").Str().find("second.png"), std::string::npos);
    f.ButtonOkClick();
  }};
  EXPECT_EQ(Ask(), 1);
  EXPECT_EQ(posted.size(), 2u);
  EXPECT_NE(Layout().GetFieldValue("Icon").Str().find("second.png"), std::string::npos);

  // Clear in the menu removes the icon from the working record only.
  script = {[](TFormCredits& f) { f.NoIcon1Click(); f.ButtonCancelClick(); }};
  Ask();
  EXPECT_EQ(form->GetIcon(), nullptr);
  EXPECT_FALSE(form->WorkingRecord().HasField("Icon"));
  EXPECT_TRUE(Layout().HasField("Icon"));
}

// The icon Change read is the record's: OK hands it to the layout with the
// record, and a later showing shows it without reading its file again, so
// a picture moved away meanwhile neither raises a message nor leaves the
// layout at the next OK.
TEST_F(CreditsWindow, AnIconReadOnceStaysWithTheRecordAcrossShowings) {
  ASSERT_NE(form, nullptr);
  const std::string picture = WritePicture("icon.png");
  form->AskIconFile = [&picture](const rString&, QString& file) {
    file = QString::fromStdString(picture);
    return true;
  };
  script = {[](TFormCredits& f) {
    f.Change1Click();
    ASSERT_NE(f.GetIcon(), nullptr);
    f.ButtonOkClick();
  }};
  ASSERT_EQ(Ask(), 1);
  const std::string address = Layout().GetFieldValue("Icon").Str();
  ASSERT_NE(address.find("icon.png"), std::string::npos);
  ASSERT_TRUE(std::filesystem::remove(picture));
  posted.clear();

  script = {[](TFormCredits& f) {
    EXPECT_NE(f.GetIcon(), nullptr) << "the icon read by Change is shown";
    f.ButtonOkClick();
  }};
  EXPECT_EQ(Ask(), 1);
  EXPECT_TRUE(posted.empty()) << posted.front();
  EXPECT_EQ(Layout().GetFieldValue("Icon").Str(), address);
  EXPECT_NE(Layout().GetFieldObject("Icon"), nullptr);
}
