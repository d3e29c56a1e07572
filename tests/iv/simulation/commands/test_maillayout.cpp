// "simMailLayout": the layout saved into a private temporary folder and
// handed to the "mailto:" scheme with its attachments, subject and body; the
// address carries no text of the layout unencoded, and the availability job
// disables the command only on the GUI thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../layoutfixture.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rmainthread.h"
#include "foundation/rschemehandler.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/rthread.h"
#include "rt/rtcmdevent.h"
#include "rt/rtcommand.h"
#include "rt/rtsorted.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rmaillayoutcommand.h"
#include "simulation/commands/rsavelayoutcommand.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

// The query of a mail address as (name, decoded value) pairs, in order.
std::vector<std::pair<std::string, std::string>> MailQuery(const std::string& address) {
  auto decode = [](const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size()) {
        out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::string prefix = "mailto:?";
  if (address.rfind(prefix, 0) != 0) return pairs;
  std::size_t start = prefix.size();
  while (start <= address.size()) {
    std::size_t end = address.find('&', start);
    if (end == std::string::npos) end = address.size();
    const std::string part = address.substr(start, end - start);
    const std::size_t eq = part.find('=');
    pairs.emplace_back(decode(part.substr(0, eq)), eq == std::string::npos ? "" : decode(part.substr(eq + 1)));
    start = end + 1;
  }
  return pairs;
}

// Characters a mail address may carry unencoded in a query value: the
// unreserved ones, and "%" starting an escape.
bool OnlyEncoded(const std::string& value) {
  for (char c : value)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%'))
      return false;
  return true;
}

class MailFakeEnum : public rTCommand1<rTMap<rUri, rString>&> {
public:
  MailFakeEnum() { AddState(&MailFakeEnum::Run); }
  void Run() {
    ++runs;
    if (Param* p = GetParam()) p->Get1().Insert(rString("Robot"), rUri("moxel:///robots/robot.nwp"));
  }
  int runs = 0;
};

class MailFakeCreate : public rTCommand2<const rUri&, const rTMap<rUri, rString>&> {
public:
  MailFakeCreate() { AddState(&MailFakeCreate::Run); }
  void Run() {
    Param* p = GetParam();
    if (!p) return;
    ++runs;
    components = p->Get2().Count();
    const std::string path = p->Get1().GetLocalPath().Str();
    // An existing file is never written over: the command must have removed
    // the package of an earlier mail.
    if (write && !fs::exists(path)) zstest::WriteFile(path, "package " + std::to_string(runs));
  }
  bool write = true;
  int runs = 0;
  int components = 0;
};

class MailFakeCredits : public rTCommand1<int&> {
public:
  MailFakeCredits() : rTCommand1(rCommand::SubStep) { AddState(&MailFakeCredits::Run); }
  void Run() {
    ++runs;
    if (Param* p = GetParam()) p->Get1() = result;
  }
  int result = 1;
  int runs = 0;
};

struct HandedMail {
  std::string address;
  std::string body;
};

// A mail program that keeps what it is handed; installed before any mail
// command is made, so that their availability jobs find it.
struct MailCatcher {
  MailCatcher() {
    previousHandler = rSchemeHandler::Install("mailto", [this](const rString& address, const rString& text) {
      mails.push_back({address.Str(), text.Str()});
    });
  }
  ~MailCatcher() { rSchemeHandler::Install("mailto", previousHandler); }
  std::vector<HandedMail> mails;
  rSchemeHandler::Handler previousHandler;
};

struct MailDesk : MailCatcher, layoutfx::Desk {
  MailDesk() {
    rEnvironment* env = rEnvironment::GetGlobal();
    rEnvironment::SetValue(env, "Moxel.TempPath", rStoreString(temp.Path().string().c_str()), 0);
    rEnvironment::SetValue(env, "CurrentProduct.LayoutMailBody", rStoreString("See the cell:\n  two robots & 50% more"),
                           0);
    manager.RegisterCommand("simSaveLayout", &save);
    manager.RegisterCommand("simMailLayout", &mail);
    manager.RegisterCommand("credShowCredits", &credits);
    Connect(manager.GetWarningEvent(), this, &MailDesk::OnWarning, &client);
    worldSelection.GetInfoObject()->ModifyFieldValue("ProjectName", "Cell A");
    layoutfx::AddComponent(World(), "Robot");
    dLogDialog::Default().ClearLog();
  }
  ~MailDesk() {
    for (const char* key : {"Moxel.TempPath", "CurrentProduct.LayoutMailBody"})
      rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    dLogDialog::Default().ClearLog();
  }
  void WithPackageCommands() {
    manager.RegisterCommand("pkgEnumMoxelComponents", &enumerate);
    manager.RegisterCommand("pkgCreateComponentPackage", &create);
  }
  void Mail() {
    lastError.clear();
    warnings.clear();
    manager.Execute("simMailLayout", 0, nullptr);
  }
  void OnWarning(int, const rString& text) { warnings.push_back(text.Str()); }
  std::string Value(const HandedMail& m, const std::string& name) {
    for (const auto& [n, v] : MailQuery(m.address))
      if (n == name) return v;
    return "<none>";
  }

  zstest::TempDir temp;
  rSaveLayoutCommand save;
  rMailLayoutCommand mail;
  MailFakeEnum enumerate;
  MailFakeCreate create;
  MailFakeCredits credits;
  std::vector<std::string> warnings;
};

// The one folder the command made below the temporary path.
fs::path MailFolder(const MailDesk& desk) {
  fs::path found;
  for (const auto& e : fs::directory_iterator(desk.temp.Path()))
    if (e.path().filename().string().rfind("zsmail-", 0) == 0) found = e.path();
  return found;
}

}  // namespace

TEST(MailLayout, ANeverSavedLayoutGoesAsLayoutNwmFromAPrivateFolder) {
  for (bool modified : {true, false}) {
    SCOPED_TRACE(modified);
    MailDesk desk;
    if (modified)
      desk.manager.SetWorldModified();
    else
      desk.manager.ClearWorldModified();
    desk.Mail();
    ASSERT_EQ(desk.mails.size(), 1u) << desk.lastError;

    const fs::path folder = MailFolder(desk);
    struct stat st;
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const auto query = MailQuery(desk.mails[0].address);
    ASSERT_EQ(query.size(), 2u) << desk.mails[0].address;
    EXPECT_EQ(query[0].first, "layout.nwm");
    EXPECT_EQ(query[0].second, rUri::FromLocalPath((folder / "NWMLLOUT.tmp").c_str()).GetString().Str());
    EXPECT_EQ(query[1], std::make_pair(std::string("subject"), std::string("Cell A")));
    EXPECT_EQ(desk.mails[0].body, "See the cell:\n  two robots & 50% more");
    // The attachment is the layout archive.
    rFileSystem::Entry entry;
    rUri layout = rUri::FromLocalPath((folder / "NWMLLOUT.tmp").c_str());
    layout.SetFragment("layout.rsc");
    EXPECT_EQ(layout.GetEntry(entry), rUri::EntryExists);

    // The world is as it was: no address of its own, the same flag.
    EXPECT_EQ(desk.worldSelection.GetLayoutUri().GetValue().GetString(), "");
    EXPECT_EQ(desk.manager.IsWorldModified(), modified);
    EXPECT_EQ(desk.lastError, "");
    // Without package commands nothing is asked.
    EXPECT_TRUE(dLogDialog::Default().Log().empty());
  }
}

TEST(MailLayout, ASavedLayoutGoesUnderItsOwnNameAndStaysItsAddress) {
  MailDesk desk;
  const std::string own = desk.temp / "Cell A;1.nwm";
  const rUri ownUri = rUri::FromLocalPath(own.c_str());
  desk.manager.Execute("simSaveLayout", 3, new rTEventParam2<const rUri&, bool>(ownUri, false));
  ASSERT_EQ(desk.lastError, "");
  const int revision = desk.worldSelection.GetComponentData()->GetRevision();
  desk.manager.SetWorldModified();

  desk.Mail();
  desk.Mail();  // a second mail uses the same folder and files
  ASSERT_EQ(desk.mails.size(), 2u) << desk.lastError;
  const auto query = MailQuery(desk.mails[1].address);
  ASSERT_EQ(query.size(), 2u);
  EXPECT_EQ(query[0].first, "Cell A1.nwm");
  EXPECT_EQ(desk.mails[1].address.rfind("mailto:?Cell%20A1.nwm=file%3A%2F%2F%2F", 0), 0u) << desk.mails[1].address;
  EXPECT_EQ(desk.mails[0].address, desk.mails[1].address);

  EXPECT_EQ(desk.worldSelection.GetLayoutUri().GetValue(), ownUri);
  EXPECT_TRUE(desk.manager.IsWorldModified());
  // Only the user's file and the one private folder: no backups of the
  // temporary layout beside it either.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(desk.temp.Path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), 2u);
  std::vector<std::string> inside;
  for (const auto& e : fs::directory_iterator(MailFolder(desk))) inside.push_back(e.path().filename().string());
  EXPECT_EQ(inside, std::vector<std::string>{"NWMLLOUT.tmp"});

  // Each mail's save raised the record's revision; the next save of the
  // layout raises it once more and names its own file in the record.
  EXPECT_EQ(desk.worldSelection.GetComponentData()->GetRevision(), revision + 2);
  desk.manager.Execute("simSaveLayout", 3, new rTEventParam2<const rUri&, bool>(ownUri, false));
  ASSERT_EQ(desk.lastError, "");
  rComponentData saved;
  {
    rUri record(ownUri);
    record.SetFragment("component.dat");
    std::unique_ptr<rStream> in(record.Open(rUri::Binary));
    ASSERT_TRUE(in->Assert());
    ASSERT_TRUE(saved.Read(in.get()));
  }
  EXPECT_EQ(saved.GetRevision(), revision + 3);
  ASSERT_GT(saved.GetItemCount(), 0);
  rUri content(ownUri);
  content.SetFragment("layout.rsc");
  EXPECT_EQ(saved.GetItem(0)->resource, content);
  EXPECT_EQ(saved.GetItem(0)->icon.GetString().Str().find("zsmail-"), std::string::npos)
      << saved.GetItem(0)->icon.GetString().Str();
}

TEST(MailLayout, ThePackageQuestion) {
  struct Answer {
    int answer;
    bool mailed;
    bool packaged;
  };
  for (const Answer& a : {Answer{dIzuzDialog::AnswerYes, true, true}, Answer{dIzuzDialog::AnswerNo, true, false},
                          Answer{dIzuzDialog::AnswerCancel, false, false}, Answer{dIzuzDialog::AnswerOK, true, false},
                          Answer{0, true, false}, Answer{42, true, false}}) {
    SCOPED_TRACE(a.answer);
    MailDesk desk;
    desk.WithPackageCommands();
    // A package of an earlier mail lies in the folder: yes builds it anew,
    // any other answer leaves it out of the mail.
    dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerYes);
    desk.Mail();
    ASSERT_EQ(desk.mails.size(), 1u);
    ASSERT_EQ(desk.create.runs, 1);
    dLogDialog::Default().ClearLog();

    dLogDialog::Default().PushAnswer(a.answer);
    desk.Mail();
    const auto log = dLogDialog::Default().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "Would you like to include a component package in your email?");
    EXPECT_EQ(log[0].caption, "EMail Layout");
    EXPECT_EQ(log[0].type, dIzuzDialog::Confirmation);
    EXPECT_EQ(log[0].buttons, dIzuzDialog::ButtonsYesNoCancel);

    ASSERT_EQ(desk.mails.size(), a.mailed ? 2u : 1u);
    if (!a.mailed) continue;
    const std::string package = desk.Value(desk.mails[1], "components.nwp");
    if (a.packaged) {
      EXPECT_EQ(desk.create.runs, 2);
      EXPECT_EQ(desk.create.components, 1);
      EXPECT_EQ(zstest::ReadFile(rUri(package.c_str()).GetLocalPath().Str()), "package 2");
      EXPECT_EQ(MailQuery(desk.mails[1].address)[1].first, "components.nwp");
    } else {
      EXPECT_EQ(package, "<none>") << desk.mails[1].address;
      EXPECT_EQ(desk.create.runs, 1);
    }
  }
}

TEST(MailLayout, APackageThatWasNotMadeIsNotAttached) {
  MailDesk desk;
  desk.WithPackageCommands();
  desk.create.write = false;
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerYes);
  desk.Mail();
  ASSERT_EQ(desk.mails.size(), 1u);
  EXPECT_EQ(desk.Value(desk.mails[0], "components.nwp"), "<none>");
  ASSERT_EQ(desk.warnings.size(), 1u);
  EXPECT_NE(desk.warnings[0].find("NWMLPCKG.tmp"), std::string::npos);
}

// Only the credits window's answer 1 lets the mail go; without a credits
// window nothing is saved or mailed.
TEST(MailLayout, TheCreditsDialogDecides) {
  for (int result : {1, 0, 2}) {
    MailDesk desk;
    desk.credits.result = result;
    desk.Mail();
    EXPECT_EQ(desk.credits.runs, 1);
    EXPECT_EQ(desk.mails.size(), result == 1 ? 1u : 0u) << result;
  }
  MailDesk desk;
  desk.manager.UnRegisterCommand("credShowCredits");
  desk.Mail();
  EXPECT_TRUE(desk.mails.empty());
  EXPECT_FALSE(fs::exists(MailFolder(desk) / "NWMLLOUT.tmp"));
}

TEST(MailLayout, ProjectNamesLoseTheReservedCharacters) {
  MailDesk desk;
  desk.worldSelection.GetInfoObject()->ModifyFieldValue("ProjectName", "R&D cell #2: 50% = done?\nyes");
  desk.Mail();
  ASSERT_EQ(desk.mails.size(), 1u);
  EXPECT_EQ(desk.Value(desk.mails[0], "subject"), "RD cell #2 50%  done\nyes");
  const auto query = MailQuery(desk.mails[0].address);
  EXPECT_EQ(query.size(), 2u);
  EXPECT_TRUE(OnlyEncoded(desk.mails[0].address.substr(desk.mails[0].address.find("&subject=") + 9)));
}

TEST(MailLayout, ATemporaryPathThatIsNoFolderIsRefused) {
  MailDesk desk;
  const std::string file = desk.temp / "plain";
  zstest::WriteFile(file, "x");
  for (const std::string& path : {file, desk.temp / "missing"}) {
    rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.TempPath", rStoreString(path.c_str()), 0);
    desk.Mail();
    EXPECT_TRUE(desk.mails.empty());
    ASSERT_EQ(desk.warnings.size(), 1u);
    EXPECT_NE(desk.warnings[0].find("Moxel.TempPath"), std::string::npos);
    EXPECT_NE(desk.warnings[0].find(path), std::string::npos);
  }
}

struct MailAddressCase {
  const char* name;
  const char* layout;
  const char* package;
  const char* subject;
  const char* address;
};
void PrintTo(const MailAddressCase& c, std::ostream* os) { *os << c.name << " / " << c.subject; }

class MailAddressTest : public ::testing::TestWithParam<MailAddressCase> {};

TEST_P(MailAddressTest, EncodesEveryPart) {
  const MailAddressCase& c = GetParam();
  const std::string address = rMailLayoutCommand::MailAddress(c.name, c.layout, c.package, c.subject).Str();
  EXPECT_EQ(address, c.address);
  // However hostile the texts, the address has its two or three parts and
  // is a valid address of the foundation.
  const auto query = MailQuery(address);
  EXPECT_EQ(query.size(), c.package[0] ? 3u : 2u);
  for (const auto& [name, value] : query) EXPECT_NE(name, "body");
  EXPECT_EQ(rUri(address.c_str()).GetParseState(), rUri::Absolute);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MailAddressTest,
    ::testing::Values(
        MailAddressCase{"Cell A.nwm", "file:///tmp/m/NWMLLOUT.tmp", "", "Cell A",
                        "mailto:?Cell%20A.nwm=file%3A%2F%2F%2Ftmp%2Fm%2FNWMLLOUT.tmp&subject=Cell%20A"},
        MailAddressCase{"", "file:///t/L", "file:///t/P", "",
                        "mailto:?layout.nwm=file%3A%2F%2F%2Ft%2FL&components.nwp=file%3A%2F%2F%2Ft%2FP&subject="},
        MailAddressCase{"a&body=x.nwm", "f", "", "s&body=evil", "mailto:?abodyx.nwm=f&subject=sbodyevil"},
        MailAddressCase{"100% #1?.nwm", "f#x", "", "50% #2", "mailto:?100%25%20%231.nwm=f%23x&subject=50%25%20%232"},
        MailAddressCase{"two\r\nlines.nwm", "f", "", "Bcc\nx", "mailto:?two%0D%0Alines.nwm=f&subject=Bcc%0Ax"},
        MailAddressCase{"Zelle \xC3\xA4.nwm", "file:///tmp/\xC3\xA4", "", "\xE6\xB5\x8B",
                        "mailto:?Zelle%20%C3%A4.nwm=file%3A%2F%2F%2Ftmp%2F%C3%A4&subject=%E6%B5%8B"},
        MailAddressCase{";/?:@&=+$,{}|\\^[]`", "f", "", ";/?:@&=+$,{}|\\^[]`x", "mailto:?layout.nwm=f&subject=x"},
        MailAddressCase{"a~b_c-d.e", "f", "", "~_-.", "mailto:?a~b_c-d.e=f&subject=~_-."}));

// --- availability ----------------------------------------------------------------

namespace {

// A poster that queues the work, as the program's GUI loop does, and keeps
// the thread each post came from.
struct MailQueuedPoster {
  MailQueuedPoster() {
    previous = rMainThread::SetPoster([this](std::function<void()> fn) {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(fn));
      threads.push_back(std::this_thread::get_id());
      posted.notify_all();
    });
  }
  ~MailQueuedPoster() { rMainThread::SetPoster(previous); }
  bool WaitForPost() {
    std::unique_lock lock(mutex);
    return posted.wait_for(lock, std::chrono::seconds(60), [this] { return !queue.empty(); });
  }
  // Runs what was posted on this thread.
  void RunPosted() {
    std::vector<std::function<void()>> run;
    {
      std::lock_guard lock(mutex);
      run.swap(queue);
    }
    for (auto& fn : run) fn();
  }
  std::mutex mutex;
  std::condition_variable posted;
  std::vector<std::function<void()>> queue;
  std::vector<std::thread::id> threads;
  rMainThread::Poster previous;
};

struct MailThreadRecorder {
  rEventClient client;
  std::vector<std::thread::id> threads;
  std::vector<bool> states;
  void On(rCommand*, bool on) {
    threads.push_back(std::this_thread::get_id());
    states.push_back(on);
  }
};

}  // namespace

TEST(MailLayoutAvailability, WithoutAMailHandlerTheCommandIsDisabledOnTheGuiThread) {
  ASSERT_TRUE(rJob::Finish(60000));  // no job of an earlier test posts here
  auto previous = rSchemeHandler::Install("mailto", nullptr);
  MailQueuedPoster poster;
  {
    rMailLayoutCommand command;
    MailThreadRecorder recorder;
    Connect(command.GetEnabledEvent(), &recorder, &MailThreadRecorder::On, &recorder.client);
    ASSERT_TRUE(poster.WaitForPost());
    EXPECT_TRUE(command.IsEnabled());  // nothing touched it from the job's thread
    ASSERT_EQ(poster.threads.size(), 1u);
    EXPECT_NE(poster.threads[0], std::this_thread::get_id());
    poster.RunPosted();
    EXPECT_FALSE(command.IsEnabled());
    ASSERT_EQ(recorder.threads.size(), 1u);
    EXPECT_EQ(recorder.threads[0], std::this_thread::get_id());
    EXPECT_EQ(recorder.states, std::vector<bool>{false});
  }
  {
    // A command that dies before the posted work runs is not touched.
    auto* command = new rMailLayoutCommand;
    ASSERT_TRUE(poster.WaitForPost());
    delete command;
    poster.RunPosted();
  }
  rSchemeHandler::Install("mailto", previous);
}

TEST(MailLayoutAvailability, WithAMailHandlerTheCommandStaysEnabled) {
  ASSERT_TRUE(rJob::Finish(60000));
  auto previous = rSchemeHandler::Install("mailto", [](const rString&, const rString&) {});
  MailQueuedPoster poster;
  {
    rMailLayoutCommand command;
    ASSERT_TRUE(rJob::Finish(60000));
    EXPECT_TRUE(poster.queue.empty());
    EXPECT_TRUE(command.IsEnabled());
  }
  rSchemeHandler::Install("mailto", previous);
}

// A run without a mail program goes its steps (the package question, the
// credits, the save) and says why no mail came.
TEST(MailLayoutAvailability, WithoutAGuiLoopTheJobLeavesTheCommandAloneAndARunSaysWhy) {
  ASSERT_TRUE(rJob::Finish(60000));
  MailDesk desk;
  auto catcher = rSchemeHandler::Install("mailto", nullptr);
  {
    // The libraries' own poster runs the work at once, on the job's thread.
    rMailLayoutCommand command;
    MailThreadRecorder recorder;
    Connect(command.GetEnabledEvent(), &recorder, &MailThreadRecorder::On, &recorder.client);
    ASSERT_TRUE(rJob::Finish(60000));
    EXPECT_TRUE(command.IsEnabled());
    EXPECT_TRUE(recorder.threads.empty());
  }
  desk.WithPackageCommands();
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
  desk.Mail();
  EXPECT_EQ(dLogDialog::Default().Log().size(), 1u) << "the package question was not asked";
  EXPECT_EQ(desk.credits.runs, 1);
  ASSERT_EQ(desk.warnings.size(), 1u);
  EXPECT_NE(desk.warnings[0].find("could not be handed to a mail program"), std::string::npos) << desk.warnings[0];
  rSchemeHandler::Install("mailto", catcher);
  EXPECT_TRUE(desk.mails.empty());
}
