#pragma once
// rWexProgram: a robot program: the main routine, the subroutines in the
// order they were added or read, and a one-routine clipboard. The program
// owns its routines, each routine its statements. It belongs to the executor
// that runs it (rWexRuntime), and when that executor has a controller it
// follows the controller's point event: when the point is dropped, every
// position gives up its live joint set and keeps only its stored form.
//
// File form:
//   <wxf2_Program version="2.4">\n<wxf2_ProgramName>..</..>\n
//   <wxf2_MainRoutine>..</..>\n<wxf2_SubRoutine>..</..>\n...</wxf2_Program>
// A file whose major.minor equals 2.4 reads silently; an older one (or one
// without a version) reads with a message and marks the component as read
// from an older format; a newer one is refused by throwing rMessage.
//
// Names: subroutine names are looked up exactly (case counts); "Main" in any
// case is reserved for the main routine when renaming. GUI thread only.
#include <set>
#include <string>

#include "foundation/rsmarttarget.h"
#include "foundation/rstorable.h"
#include "rt/rtqtable.h"
#include "rt/rtsorted.h"
#include "scene/rcmdevent.h"
#include "scene/rsaveable.h"

class rSimController;
class rUri;
class rWexRoutine;
class rWexRuntime;

class rWexProgram : public rStorable, public rSaveable, public rSmartTarget {
public:
  // The format version written into every program file.
  static const char* const FormatVersion;  // "2.4"

  explicit rWexProgram(rWexRuntime* executor);
  // Reads a program element; throws rMessage for a newer format and
  // rStorableException for a missing name or main routine.
  rWexProgram(const rXMLTree::Element* element, rWexRuntime* executor);
  // A deep copy for executor (other's executor when null); not held, empty
  // clipboard, calls resolved.
  rWexProgram(const rWexProgram& other, rWexRuntime* executor);
  rWexProgram(const rWexProgram&) = delete;
  rWexProgram& operator=(const rWexProgram&) = delete;
  ~rWexProgram() override;

  rXMLTree::Element* Serialize() const override;

  // --- rSaveable ---
  // The program document; false when the stream fails.
  bool SaveToStream(rStream* stream) override;
  rString GetSaveName() override { return programName; }
  // Always true: the program is written with every save.
  bool HasChanged() override { return true; }

  // --- routines ---
  rWexRoutine* GetMainRoutine() const { return main_; }
  int GetRoutineCount() const { return routines_.Count(); }
  // Subroutine index (0 .. count-1; the caller keeps to the range).
  rWexRoutine* GetRoutine(int index) const { return routines_[index]; }
  // The first subroutine named exactly name; null for an empty name.
  rWexRoutine* GetRoutine(const char* name) const;
  rWexRuntime* GetExecutor() const { return executor_; }
  rSimController* GetController() const;
  // Binds every position of every routine to the controller's robot, so
  // their markers show (and can be picked) in the view before the program
  // first runs. Nothing without a controller.
  void BindPositions();

  // Null when the name is taken.
  rWexRoutine* AddRoutine(const char* name);
  void DeleteRoutine(rWexRoutine* routine);
  void DeleteRoutine(const char* name);
  // prefix + "1", "2", ... : the first that names no subroutine (null prefix:
  // "Sequence_").
  rString GetUniqueName(const char* prefix = nullptr) const;
  // False for null, the main routine, an empty, taken or "Main" (any case)
  // name; otherwise renames and points every call of the old name at it.
  bool RenameRoutine(rWexRoutine* routine, const char* name);
  void ResolveSubRoutineCalls();

  // --- routine clipboard ---
  rWexRoutine* CopyRoutine(rWexRoutine* routine);
  rWexRoutine* CutRoutine(rWexRoutine* routine);
  // A new subroutine copied from the clipboard ("Copy of X", "Copy (2) of
  // X", ...); null when the clipboard is empty.
  rWexRoutine* PasteRoutine();
  rWexRoutine* GetClipboardRoutine() const { return clipboard_; }

  // --- routine files ---
  // False when the name is taken or the file cannot be read. A routine that
  // cannot be read (no body, a statement missing a value) raises
  // rStorableException and adds nothing. A document that holds no element is
  // read and adds nothing: true.
  bool LoadRoutine(const char* name, const rUri& uri);
  // Name -> file, read in name order; 0 when any name is taken; stops at the
  // first file that cannot be read (a document without an element is read
  // and adds nothing), and raises rStorableException at a routine that
  // cannot be read. Answers the number added.
  int LoadRoutines(const rTMap<rUri, rString>& files);
  bool SaveRoutine(const char* name, const rUri& uri);

  // --- positions ---
  void TransformPositions(const rMatrix& delta, const rMatrix& frame);
  void Hold();
  void Release();
  bool IsHeld() const { return held_; }
  int OnControllerPointReset(rSimController* controller, bool valid);

  // --- whole documents ---
  // The program of the first element of the document on stream. A document
  // that does not parse or that is of a newer format is reported to the
  // executor's message context; the result is then null. A program that
  // lacks a part ("wxf2_ProgramName", "wxf2_MainRoutine", a routine body)
  // raises rStorableException, whose text names the file and the part.
  static rWexProgram* ReadDocument(rStream* stream, rWexRuntime* executor);
  // The same for a file; a file that cannot be opened is reported as an
  // error naming it.
  static rWexProgram* ReadFile(const rUri& uri, rWexRuntime* executor);

  // The program's name; the executor assigns it directly.
  rStoreString programName;

  // The frames its positions named that the robot lacks, as reported when
  // they bound (rKinChain::ReportOnce): each is said once per program read.
  std::set<std::string>& FrameReports() { return frameReports_; }

private:
  void ConnectController();
  // Reads the routine document on stream into a new subroutine named name
  // (none for a document without an element); false when the stream fails
  // or its routine cannot be read.
  bool ReadRoutineStream(rStream* stream, const char* name);

  rWexRuntime* executor_;
  rWexRoutine* main_ = nullptr;
  rTQTable<rWexRoutine*> routines_;
  bool held_ = false;
  rWexRoutine* clipboard_ = nullptr;
  rEventClient client_;
  std::set<std::string> frameReports_;
};
