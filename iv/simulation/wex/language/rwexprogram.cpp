/*
 * Keeps a program as one main routine and a list of named subroutines, owns them, and reads,
 * copies, edits and writes them as XML. A call stores the name of its routine beside a link to it;
 * links are found by name, so reading or copying a program ends with a pass over its calls once
 * the list is filled. ReadFile opens a stream for ReadDocument, which builds the program and turns
 * two kinds of exception into messages. The controller is reached through the executor, and its
 * point event makes the program unbind its positions. The clipboard routine stands apart from the
 * list, so lookups and saving pass it by.
 */
#include "simulation/wex/language/rwexprogram.h"

#include <memory>

#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rversion.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "scene/rmessage.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/language/rwexexpressionstatements.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexruntime.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"

const char* const rWexProgram::FormatVersion = "2.4";

namespace {

rMessageContext* MessagesOf(const rWexRuntime* executor) {
  rMessageContext* context = executor ? executor->GetMessageContext() : nullptr;
  return context ? context : rMessageContext::Get();
}

// Calls and conditional calls of name (null: every one) in routine.
template <class F>
void ForEachCall(rWexRoutine* routine, F f) {
  // Both members go to f by reference, so it can rewrite the name and the link in place; picking
  // calls by name is left to f.
  for (int i = 0; i < routine->GetStatementCount(); ++i) {
    rWexStatement* s = routine->GetStatement(i);
    if (auto* call = dynamic_cast<rWexCallStatement*>(s))
      f(call->routineName, call->routine);
    else if (auto* cond = dynamic_cast<rWexConditionalCallStatement*>(s))
      f(cond->routineName, cond->routine);
  }
}

}  // namespace

rWexProgram::rWexProgram(rWexRuntime* executor) : executor_(executor), main_(new rWexRoutine(this, "")) {
  ConnectController();
}

rWexProgram::rWexProgram(const rXMLTree::Element* element, rWexRuntime* executor) : executor_(executor) {
  if (!element) throw rStorableException("Missing program element");
  programName = rStoreString(&element->RequiredSubElement("wxf2_ProgramName"));

  // Same major and minor version: read as is. Otherwise the four parts
  // decide; a file without a version is older than every version.
  const char* text = element->GetAttribute("version");
  // With format 2.4, a file marked 2.4 with further parts is read without a message, 2.3 is read
  // with a warning and marks the resource as upgraded, and 2.5 throws. The throw comes before any
  // routine is made, so there is nothing to free.
  rVersion file(text ? text : "");
  rVersion application(FormatVersion);
  if (file.GetMajor() != application.GetMajor() || file.GetMinor() != application.GetMinor() || file.IsEmpty()) {
    if (file < application) {
      MessagesOf(executor)->AddMessage(rString(
          rxlt("Program file format is older than the application. Saved files may be incompatible with older "
               "versions.")));
      if (rSimResource* component = executor ? executor->GetResource() : nullptr) component->SetFormatUpgraded();
    } else {
      throw rMessage(rString(rxlt("Program file format is newer than the application. Please upgrade to a newer "
                                  "version.")));
    }
  }

  ConnectController();
  try {
    main_ = new rWexRoutine(&element->RequiredSubElement("wxf2_MainRoutine"), this);
    for (const rXMLTree::Content* c : *element) {
      const rXMLTree::Element* e = c->AsElement();
      if (e && e->GetName() == "wxf2_SubRoutine") routines_.Add(new rWexRoutine(e, this));
    }
  } catch (...) {
    // A constructor that throws never gets its destructor run, so the routines read so far have to
    // be deleted here before the exception goes on.
    for (int i = 0; i < routines_.Count(); ++i) delete routines_[i];
    delete main_;
    throw;
  }
  // Must wait until all subroutines are read, since a routine may call one that stands later in
  // the file.
  ResolveSubRoutineCalls();
}

// A null executor means the copy shares the one of other. Resolving at the end points the copied
// calls at this program's own routines of the same names; the clipboard of other is not copied.
rWexProgram::rWexProgram(const rWexProgram& other, rWexRuntime* executor)
    : rStorable(), rSaveable(), rSmartTarget(), programName(other.programName),
      executor_(executor ? executor : other.executor_) {
  ConnectController();
  main_ = new rWexRoutine(*other.main_, this);
  for (int i = 0; i < other.routines_.Count(); ++i) routines_.Add(new rWexRoutine(*other.routines_[i], this));
  ResolveSubRoutineCalls();
}

rWexProgram::~rWexProgram() {
  Invalidate();
  // Disconnected before the routines go, so that a controller event cannot reach
  // OnControllerPointReset while it would walk deleted routines.
  client_.DisconnectAll();
  for (int i = 0; i < routines_.Count(); ++i) delete routines_[i];
  routines_.Clear();
  delete main_;
  delete clipboard_;
}

void rWexProgram::ConnectController() {
  if (rSimController* controller = GetController())
    Connect(controller->GetPointEvent(), this, &rWexProgram::OnControllerPointReset, &client_);
}

rSimController* rWexProgram::GetController() const { return executor_ ? executor_->GetController() : nullptr; }

// Binds every position of the main routine and the subroutines at once instead of on first use.
// Without a controller there is nothing to bind to, and the positions keep their stored elements.
void rWexProgram::BindPositions() {
  if (!GetController()) return;
  auto bind = [](rWexRoutine* routine) {
    if (!routine) return;
    for (int i = 0; i < routine->GetStatementCount(); ++i)
      if (auto* motion = dynamic_cast<rWexMotionStatement*>(routine->GetStatement(i))) motion->Bind();
  };
  bind(main_);
  for (int i = 0; i < routines_.Count(); ++i) bind(routines_[i]);
}

rXMLTree::Element* rWexProgram::Serialize() const {
  // The unique_ptr frees the half-built element if a routine throws while it is serialized;
  // release() then hands the finished one to the caller, who owns it.
  auto element = std::make_unique<rXMLTree::Element>("wxf2_Program");
  element->AppendText("\n");
  rXMLTree::Element* name = programName.Serialize();
  name->SetName("wxf2_ProgramName");
  element->Append(name);
  element->AppendText("\n");
  rXMLTree::Element* main = main_->Serialize();
  main->SetName("wxf2_MainRoutine");
  element->Append(main);
  element->AppendText("\n");
  for (int i = 0; i < routines_.Count(); ++i) {
    rXMLTree::Element* sub = routines_[i]->Serialize();
    sub->SetName("wxf2_SubRoutine");
    element->Append(sub);
    element->AppendText("\n");
  }
  // The current format is written whatever version was read, so an older file that is saved again
  // no longer counts as old.
  element->SetAttribute("version", FormatVersion);
  return element.release();
}

bool rWexProgram::SaveToStream(rStream* stream) {
  if (!stream) return false;
  rXMLTree tree(Serialize());
  tree.Write(*stream);
  return stream->Assert();
}

// Searches the subroutines only. The main routine is not in the list, and an empty name finds
// nothing, so callers cannot reach or delete main by way of its empty name.
rWexRoutine* rWexProgram::GetRoutine(const char* name) const {
  if (!name || !*name) return nullptr;
  for (int i = 0; i < routines_.Count(); ++i)
    if (routines_[i]->name == name) return routines_[i];
  return nullptr;
}

rWexRoutine* rWexProgram::AddRoutine(const char* name) {
  if (GetRoutine(name)) return nullptr;
  auto* routine = new rWexRoutine(this, name);
  routines_.Add(routine);
  return routine;
}

void rWexProgram::DeleteRoutine(rWexRoutine* routine) {
  if (routine) DeleteRoutine(routine->name.c_str());
}

void rWexProgram::DeleteRoutine(const char* name) {
  rWexRoutine* routine = GetRoutine(name);
  if (!routine) return;
  // The name may point into the routine itself, as it does when called from the overload above, so
  // it is not read again after the delete.
  routines_.RemoveAt(routines_.Find(routine));
  delete routine;
}

rString rWexProgram::GetUniqueName(const char* prefix) const {
  rString base(prefix ? prefix : rxlt("Sequence_"));
  // Takes the lowest free number: with Sequence_1 and Sequence_3 present the answer is Sequence_2,
  // so the number of a deleted routine can come back.
  for (int n = 1;; ++n) {
    rString candidate = base + Format("%d", n);
    if (!GetRoutine(candidate.c_str())) return candidate;
  }
}

bool rWexProgram::RenameRoutine(rWexRoutine* routine, const char* name) {
  // A routine's own present name is refused too, because GetRoutine finds the routine itself.
  if (!routine || !name || !*name || routine == main_ || GetRoutine(name)) return false;
  // "Main" names the main routine in routes, in any case.
  if (rString(name).EqualsIC("Main")) return false;
  // A copy of the old name is needed, as the calls are compared with it after the routine already
  // carries the new one. Matching calls get the link as well as the name, so a call that was not
  // linked before is linked now.
  rString old = routine->name;
  routine->name = rStoreString(name);
  auto rename = [&](rStoreString& calledName, rTSmartPtr<rWexRoutine>& called) {
    if (calledName == old) {
      calledName = rStoreString(name);
      called = routine;
    }
  };
  ForEachCall(main_, rename);
  for (int i = 0; i < routines_.Count(); ++i) ForEachCall(routines_[i], rename);
  return true;
}

// A call whose name matches no subroutine keeps the link it had, so this can be run again whenever
// routines have been added.
void rWexProgram::ResolveSubRoutineCalls() {
  auto resolve = [&](rStoreString& calledName, rTSmartPtr<rWexRoutine>& called) {
    if (rWexRoutine* r = GetRoutine(calledName.c_str())) called = r;
  };
  ForEachCall(main_, resolve);
  for (int i = 0; i < routines_.Count(); ++i) ForEachCall(routines_[i], resolve);
}

rWexRoutine* rWexProgram::CopyRoutine(rWexRoutine* routine) {
  if (!routine) return nullptr;
  // The clipboard holds one routine, owned by the program; the pointer returned by an earlier copy
  // or cut is no longer valid after this.
  delete clipboard_;
  clipboard_ = new rWexRoutine(*routine, this);
  return clipboard_;
}

rWexRoutine* rWexProgram::CutRoutine(rWexRoutine* routine) {
  rWexRoutine* copy = CopyRoutine(routine);
  DeleteRoutine(routine);
  return copy;
}

rWexRoutine* rWexProgram::PasteRoutine() {
  if (!clipboard_) return nullptr;
  auto* copy = new rWexRoutine(*clipboard_, this);
  rString base = clipboard_->name;
  rString candidate;
  if (base.IsEmpty()) {
    base = rxlt("Main");
    candidate = rxlt("Copy of Main");
  } else {
    candidate = rxlt("Copy of %1", base.c_str());
  }
  // Pasting Weld three times gives "Copy of Weld", "Copy (2) of Weld" and "Copy (3) of Weld" in
  // the untranslated texts. Counting starts at 2 because the first candidate has no number.
  for (int n = 2; GetRoutine(candidate.c_str()); ++n)
    candidate = rxlt("Copy (%1) of %2", Format("%d", n).c_str(), base.c_str());
  copy->name = rStoreString(candidate);
  routines_.Add(copy);
  return copy;
}

// Adds the routine under the given name, whatever name its file holds, and leaves its calls
// unresolved; the callers resolve them after reading. True means the stream was readable, not that
// a routine was added.
bool rWexProgram::ReadRoutineStream(rStream* stream, const char* name) {
  if (!stream || !stream->Assert()) return false;
  rXMLTree tree;
  const bool parsed = tree.Read(*stream);
  if (!stream->Assert()) return false;
  // A document without an element is read: it adds nothing.
  if (!parsed) return tree.HeldNoElement();
  const rXMLTree::Element* root = tree.GetRoot();
  if (!root) return true;
  rWexRoutine* routine = nullptr;
  try {
    routine = new rWexRoutine(root, this);
  } catch (const rStorableException&) {
    // A routine file without a body, or with a broken statement, adds
    // nothing; the caller learns it from the answer.
    return false;
  }
  routine->name = rStoreString(name ? name : "");
  routines_.Add(routine);
  return true;
}

bool rWexProgram::LoadRoutine(const char* name, const rUri& uri) {
  if (GetRoutine(name)) return false;
  std::unique_ptr<rStream> stream(uri.OpenNamed(0));
  const bool read = ReadRoutineStream(stream.get(), name);
  stream.reset();
  if (read) ResolveSubRoutineCalls();
  return read;
}

int rWexProgram::LoadRoutines(const rTMap<rUri, rString>& files) {
  // In this map the key is the routine's name and the value its location. All names are checked
  // before the first file is opened, so one taken name means that nothing is added.
  for (int i = 0; i < files.Count(); ++i)
    if (GetRoutine(files.At(i).key.c_str())) return 0;
  const int before = routines_.Count();
  for (int i = 0; i < files.Count(); ++i) {
    std::unique_ptr<rStream> stream(files.At(i).value.OpenNamed(0));
    if (!ReadRoutineStream(stream.get(), files.At(i).key.c_str())) return routines_.Count() - before;
  }
  ResolveSubRoutineCalls();
  // Counts routines added, not files read: three files of which one holds no element give 2.
  return routines_.Count() - before;
}

bool rWexProgram::SaveRoutine(const char* name, const rUri& uri) {
  rWexRoutine* routine = GetRoutine(name);
  if (!routine) return false;
  // Serialized before the stream is opened, because opening truncates the file.
  rXMLTree::Element* element = routine->Serialize();
  element->SetName("wxf2_SubRoutine");
  rXMLTree tree(element);
  std::unique_ptr<rStream> stream(uri.Open(rUri::Write | rUri::Create | rUri::Truncate));
  if (!stream || !stream->Assert()) return false;
  tree.Write(*stream);
  // Closed before the error is asked for, so that a failure while closing also makes the save
  // fail.
  stream->Close();
  return stream->GetError() == rStream::NoError;
}

void rWexProgram::TransformPositions(const rMatrix& delta, const rMatrix& frame) {
  main_->TransformPositions(delta, frame);
  for (int i = 0; i < routines_.Count(); ++i) routines_[i]->TransformPositions(delta, frame);
}

void rWexProgram::Hold() {
  main_->Hold();
  for (int i = 0; i < routines_.Count(); ++i) routines_[i]->Hold();
  held_ = true;
}

void rWexProgram::Release() {
  main_->Release();
  for (int i = 0; i < routines_.Count(); ++i) routines_[i]->Release();
  held_ = false;
}

int rWexProgram::OnControllerPointReset(rSimController*, bool valid) {
  // A valid point needs no action, since positions bind on first use. A dropped one unbinds them
  // all, so that none keeps a joint set of the old point.
  if (valid) return 0;
  main_->UnbindMotions();
  for (int i = 0; i < routines_.Count(); ++i) routines_[i]->UnbindMotions();
  return 0;
}

rWexProgram* rWexProgram::ReadDocument(rStream* stream, rWexRuntime* executor) {
  rMessageContext* messages = MessagesOf(executor);
  if (!stream || !stream->Assert()) return nullptr;
  rXMLTree tree;
  if (!tree.Read(*stream)) {
    messages->AddError(rString(rxlt("Could not read program file %1", stream->GetUri().GetShownText().c_str())) + ": " +
                       tree.LastError());
    return nullptr;
  }
  const rXMLTree::Element* root = tree.GetRoot();
  if (!root) return nullptr;
  // An rMessage, such as the one for a newer format, is passed on as it is, while a storable
  // exception gets the file's name put before its text. Other exceptions go through to the caller.
  try {
    return new rWexProgram(root, executor);
  } catch (const rMessage& m) {
    messages->AddMessage(m);
  } catch (const rStorableException& e) {
    messages->AddError(rString(rxlt("Could not read program file %1", stream->GetUri().GetShownText().c_str())) + ": " +
                       e.GetError());
  }
  return nullptr;
}

rWexProgram* rWexProgram::ReadFile(const rUri& uri, rWexRuntime* executor) {
  // The program file is named by the layout: a device or a FIFO would block
  // or read without end, so only a regular file of bounded size is opened.
  std::unique_ptr<rStream> stream(uri.OpenNamed(0));
  if (!stream || !stream->Assert()) {
    // Reported, not swallowed: a program that silently fails to load would
    // also silently vanish from the next save.
    rString text(rxlt("Could not open program file %1", uri.GetShownText().c_str()));
    if (stream && !stream->GetErrorText().IsEmpty()) text += rString(": ") + stream->GetErrorText();
    MessagesOf(executor)->AddError(text);
    return nullptr;
  }
  return ReadDocument(stream.get(), executor);
}
