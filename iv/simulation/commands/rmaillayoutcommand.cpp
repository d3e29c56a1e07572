#include "simulation/commands/rmaillayoutcommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rmainthread.h"
#include "foundation/rmodule.h"
#include "foundation/rschemehandler.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/rthread.h"
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "rt/rtsorted.h"
#include "scene/rprogresscontext.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimworldselection.h"

struct rMailLayoutCommand::Link {
  std::mutex mutex;
  rMailLayoutCommand* command = nullptr;  // null once the command is gone
};

namespace {

const char* const kLayoutFile = "NWMLLOUT.tmp";
const char* const kPackageFile = "NWMLPCKG.tmp";

// The availability check: runs once on a thread of its own and reaches the
// command only through the GUI thread, and only while it lives.
class rMailAvailabilityJob : public rRunnable {
 public:
  explicit rMailAvailabilityJob(std::shared_ptr<rMailLayoutCommand::Link> link) : link_(std::move(link)) {}
  void Run() override {
    try {
      rModuleList::GetGlobal()->WaitForPlugins();
      if (rMailLayoutCommand::MailHandlerExists()) return;
      // Without a GUI loop the post runs at once on this thread: the command
      // is then left alone (its run finds that there is no mail program).
      rMainThread::Post([link = link_, job = std::this_thread::get_id()] {
        if (std::this_thread::get_id() == job) return;
        std::lock_guard lock(link->mutex);
        if (link->command) link->command->SetEnabled(false);
      });
    } catch (...) {
      // Nothing may leave a job's routine; the command then stays enabled.
    }
  }

 private:
  std::shared_ptr<rMailLayoutCommand::Link> link_;
};

bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0777) == 0700;
}

bool Exists(const rString& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

rMailLayoutCommand::rMailLayoutCommand() : rCommand(rCommand::SubStep), link_(std::make_shared<Link>()) {
  SetName("rMailLayoutCommand");
  SetDoesNotChangeWorld(true);
  AddState(&rMailLayoutCommand::init_state);
  link_->command = this;
  rJob::CreateDetached(new rMailAvailabilityJob(link_));
}

rMailLayoutCommand::~rMailLayoutCommand() {
  // Waits for a disabling that runs right now; a later one finds no command.
  std::lock_guard lock(link_->mutex);
  link_->command = nullptr;
}

// --- the address ------------------------------------------------------------------

rString rMailLayoutCommand::StripReserved(const rString& text) {
  static const std::string_view kReserved = ";/?:@&=+$,{}|\\^[]`";
  std::string out;
  for (char c : text.View())
    if (kReserved.find(c) == std::string_view::npos) out += c;
  return rString(out);
}

rString rMailLayoutCommand::MailAddress(const rString& attachmentName, const rString& layoutAddress,
                                        const rString& packageAddress, const rString& subject) {
  rString name = StripReserved(attachmentName);
  if (name.IsEmpty()) name = "layout.nwm";
  rString address =
      rString("mailto:?") + rSchemeHandler::PercentEncode(name) + "=" + rSchemeHandler::PercentEncode(layoutAddress);
  if (!packageAddress.IsEmpty()) address += rString("&components.nwp=") + rSchemeHandler::PercentEncode(packageAddress);
  address += rString("&subject=") + rSchemeHandler::PercentEncode(StripReserved(subject));
  return address;
}

bool rMailLayoutCommand::MailHandlerExists() {
  rFileSystem::Entry entry;
  return rUri("mailto:").GetEntry(entry) != rUri::NoHandler;
}

rString rMailLayoutCommand::TemporaryFolder(rString* reason) {
  static std::mutex mutex;
  static std::string madeBelow, made;
  std::lock_guard lock(mutex);

  const rString key = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.TempPath");
  std::string parent;
  if (key.IsEmpty()) {
    const char* system = std::getenv("TMPDIR");
    parent = system && system[0] == '/' ? system : "/tmp";
  } else {
    parent = rUri(key).GetLocalPath().Str();
  }
  struct stat st;
  if (parent.empty() || ::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (reason)
      *reason = rLocalText("The temporary folder \"%1\" (\"Moxel.TempPath\") is not a folder",
                           key.IsEmpty() ? parent.c_str() : key.c_str());
    return rString();
  }
  if (madeBelow == parent && IsPrivateFolder(made)) return rString(made);

  std::string pattern = parent;
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "/zsmail-XXXXXX";
  if (!::mkdtemp(pattern.data()) || ::chmod(pattern.c_str(), 0700) != 0) {
    if (reason)
      *reason =
          rLocalText("No folder for the mail's files could be made in \"%1\" (\"Moxel.TempPath\")", parent.c_str());
    return rString();
  }
  madeBelow = parent;
  made = pattern;
  return rString(made);
}

// --- the mail -----------------------------------------------------------------------

void rMailLayoutCommand::init_state() {
  rCommandManager* manager = GetCommandManager();
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  if (!manager || !rASSERT(world)) return;
  const bool modified = manager->IsWorldModified();

  rString reason;
  const rString folder = TemporaryFolder(&reason);
  if (folder.IsEmpty()) {
    WarningMessage(reason);
    return;
  }

  // The package: asked for only when both package commands exist.
  rString package;
  rCommand* create = manager->ResolveCommand("pkgCreateComponentPackage");
  rCommand* enumerate = manager->ResolveCommand("pkgEnumMoxelComponents");
  if (create && enumerate) {
    const rString question = rLocalText("Would you like to include a component package in your email?");
    const rString caption = rLocalText("EMail Layout");
    const int answer = dIzuzDialog::GetGlobal()->Message(question.c_str(), caption.c_str(), dIzuzDialog::Confirmation,
                                                         dIzuzDialog::ButtonsYesNoCancel);
    if (answer == dIzuzDialog::AnswerCancel) return;
    // Any answer but Yes sends no package: never one left from an earlier mail.
    if (answer == dIzuzDialog::AnswerYes) {
      const rString path = folder + "/" + kPackageFile;
      ::unlink(path.c_str());
      const rUri address = rUri::FromLocalPath(path);
      rTMap<rUri, rString> components;
      manager->Execute(enumerate, 0, new rTEventParam1<rTMap<rUri, rString>&>(components));
      manager->Execute(create, 0, new rTEventParam2<const rUri&, const rTMap<rUri, rString>&>(address, components));
      if (Exists(path))
        package = address.GetString();
      else
        WarningMessage(
            rLocalText("No component package was made in %1; the layout is mailed without one", path.c_str()));
    }
  }

  // The project information: the mail goes only when the credits window
  // answers 1 (a missing one answers nothing).
  int result = 0;
  if (rCommand* credits = manager->ResolveCommand("credShowCredits"))
    manager->Execute(credits, 3, new rTEventParam1<int&>(result));
  if (result != 1) return;

  rCommand* save = manager->ResolveCommand("simSaveLayout");
  if (!rASSERT(save)) return;
  const rString layoutPath = folder + "/" + kLayoutFile;
  const rUri layoutFile = rUri::FromLocalPath(layoutPath);
  const rUri own = world->GetLayoutUri().GetValue();
  ::unlink(layoutPath.c_str());
  manager->Execute(save, 0, new rTEventParam2<const rUri&, bool>(layoutFile, false));
  // A progress shown stops the user's input (the command manager's too): it
  // opens only once the save has run.
  rProgressContext::Instance progress(rString(), false, false);
  progress.Reset(-1);
  // The save made the temporary file the layout's address: the layout is
  // still the user's own file. Its record keeps the save's revision; the
  // next save names its own file in it again.
  world->GetLayoutUri().SetValue(own);
  if (modified) manager->SetWorldModified();
  if (!Exists(layoutPath)) return;  // the save has said why

  rUri copy(own);
  if (copy.HasFragment()) copy.SetFragment("");
  rString name;
  rFileSystem::Entry entry;
  if (!copy.GetString().IsEmpty() && copy.GetEntry(entry) == rUri::EntryExists && entry.type == rFileSystem::File)
    name = entry.name;
  const rString subject = world->GetInfoObject()->GetFieldValue("ProjectName");
  const rString body = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "CurrentProduct.LayoutMailBody");

  std::unique_ptr<rStream> mail(rUri(MailAddress(name, layoutFile.GetString(), package, subject)).Open(14));
  if (!mail || !mail->Assert()) {
    WarningMessage(
        rLocalText("The layout could not be handed to a mail program: %1", mail ? mail->GetErrorText().c_str() : ""));
    return;
  }
  mail->WriteText(body.c_str());
}
