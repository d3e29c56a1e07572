#pragma once
// Component packages (".nwp"): a zip archive that carries the files of
// catalogue components together with the catalogue path of each.
//
//   component.dat    a record with one item named after the package file whose
//                    location is "package.dat" (so the layout reader's read of
//                    the archive lands on the description)
//   package.dat      "<Package>" then one <File file="Component_n" moxel="path"/>
//                    per component, n counted from 1
//   Component_n/     the whole content of the component's own archive
//
// rPackageReader is the layout reader module that recognises "package.dat"
// by its first nine bytes. Reading compares every component with the file
// the installation would replace (Judge: for the catalogue target the one
// the map names, for a chosen root the package's path below it), hands the
// table to the read event (the install window, which judges again when the
// user picks another root) and, when accepted, installs the selection on a
// background job into exactly the files judged. Every "File" element is an
// entry, a repeated one too. What a read holds for its entries and the
// records it reads for them together stays within the archives' memory
// budget (rArchiveModule::MemoryBudget): many entries may name one stored
// record, so a description beyond it is refused as a whole. A read waits
// for an installation that still runs at most InstallWaitMs, then refuses
// the package with a message.
//
// Everything that comes from the package is outside input: a "file" or
// "moxel" attribute that is empty, absolute, climbs with "..", carries a
// scheme, a drive or a backslash marks its entry invalid (never installed);
// so does a record that does not read. Entry names inside the archive that
// would leave their folder are never copied (rDirectory refuses them) and are
// reported. In an unpacked package (a folder) a symbolic link is never
// followed: a component folder or record reached through one is invalid,
// and a link among a component's files is refused with a message, so that
// neither a file from elsewhere nor a ladder of folder links gets in. Every
// installed file lies below the chosen catalogue root.
//
// The install job works on its own copy of the entries and the target. It
// writes each component beside its destination and renames it over the old
// file only when the copy is whole; a copy with errors fails and leaves the
// old file. Its results (notes, messages, the catalogue map in the
// environment, progress) reach the GUI thread through rMainThread::Post.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rmutex.h"
#include "foundation/rstring.h"
#include "foundation/rthread.h"
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "rt/rtqtable.h"
#include "scene/rmessage.h"
#include "simulation/resource/rlayoutreader.h"

class rDirectory;

class rPackageReader : public rLayoutReader, public rRunnable {
public:
  enum Status { Current = 0, Updated = 1, Old = 2, New = 3 };

  // One component of the package.
  struct Entry {
    rUri location;          // its "component.dat" inside the package
    rString cataloguePath;  // the "moxel" attribute: the path below the catalogue root
    rString id;             // the record's identifier; empty when none
    int revision = 0;
    rString name;           // the record's first item's name
    int status = New;       // Status
    bool selected = false;
    // False when the entry's attributes or its record cannot be used; such an
    // entry is never installed and problem says why.
    bool valid = true;
    rString problem;
    std::int64_t size = 0;  // bytes in its folder, set by the installation
    // The file the installation writes (file scheme), as judged for the
    // target: the file it replaces, or a new component's free name.
    rUri destination;
  };
  using EntryTable = rTQTable<Entry>;
  using ReadEvent = rTCmdEvent4<const rUri&, EntryTable&, bool&, rUri&>;

  // One line of an installation's report.
  struct Line {
    bool note = true;  // a note, else a message with detail
    rString text;
    rString detail;
    // 1: opens a message level titled text, under which the following lines
    // are grouped; -1: closes the innermost level opened so (text unused).
    int level = 0;
  };
  struct Report {
    rUri package;
    int installed = 0, skipped = 0, failed = 0;
    std::vector<Line> lines;
    bool mapChanged = false;  // the catalogue map keys below are to be set
    bool mapLeftAlone = false;  // "PackageInstaller.IgnoreMoxel": the run ended before the map
    rEnvironment::StoreMap localMap;
    bool componentMapCreated = false;  // "Moxel.ComponentMap" was missing
    rString mapFile;
  };

  // The one reader of the program, in the module list from its first use.
  static rPackageReader* Instance();
  rPackageReader();
  ~rPackageReader() override;

  bool CanHandle(const rDataChunk& sample, rMessageContext* messages) override;
  // Reads the description, fires the read event and, when accepted, starts
  // the installation job. Adds nothing to the layout: answers null.
  rSimNode* ReadLayout(rStream* stream, rSimNode* parent, rInfoObject* info) override;
  // A package is never a layout's file.
  bool ReadsLayoutFiles() const override { return false; }
  // The install window of the last read was cancelled, or answered with
  // nothing to install: nothing was started.
  bool LastReadDeclined() const override { return declined_; }
  // Installs the current entries into the current target on the calling
  // thread (the job runs the same work on its own copy).
  void Run() override;

  ReadEvent& GetReadEvent() { return readEvent_; }
  // The entries of the package last read, and the target.
  EntryTable GetEntries();
  rUri GetTarget();

  // Counters of the last installation (set on the GUI thread).
  int GetInstalled() const { return installed_; }
  int GetSkipped() const { return skipped_; }
  int GetFailed() const { return failed_; }
  // Installations that ended, reported on the GUI thread.
  int GetRunsDone() const { return runsDone_.load(); }
  // Called on the GUI thread after each installation's results are applied.
  void SetFinishedHandler(std::function<void(const Report&)> handler);

  // The installation of entries from package into target: the file work,
  // on any thread. The report is applied by ApplyReport.
  static Report Install(const rUri& package, EntryTable entries, const rUri& target);
  // Posts the report's lines on the main message context (under the run's
  // title) and sets "Moxel.LocalMap" and "Moxel.ComponentMap" as reported.
  static void ApplyReport(const Report& report);

  // Gives up the installations that still run (the program ends without
  // waiting for them): they stop before their next file step, and the part
  // files they were writing are removed, so none stays in the catalogue.
  static void AbandonInstallations();

  // Why a path from a package cannot be used as a relative path below a
  // folder; empty when it can.
  static rString PathRefusal(const rString& path);
  // Why a "file" attribute cannot name a folder of the package; empty when
  // it can. An empty one names the package's own root, and one ending in
  // "/" the folder without it.
  static rString FolderRefusal(const rString& folder);

  // How long a package read (on the GUI thread) waits for an installation
  // that still runs before it refuses the package with a message.
  static constexpr int InstallWaitMs = 5000;
  // The most bytes an installation below root may write: what the disk
  // that holds root (or its nearest existing folder) has free for the
  // user. The files of the selected components together, as the package's
  // directory lists them, must fit: a package's directory may point many
  // entries at one stored body, so its own size bounds nothing, and an
  // installation that would fill the disk is refused before anything is
  // written. SetFreeBytes pretends another figure (tests); 0 or less asks
  // the disk again.
  static std::int64_t FreeBytes(const std::string& root);
  static void SetFreeBytes(std::int64_t bytes);
  // Whether the target is the catalogue itself ("moxel:", or none chosen)
  // rather than one of its roots.
  static bool IsAutomatic(const rUri& target);
  // The installed file an entry is compared with and, when installed,
  // written over (file scheme): below a chosen root the package's path;
  // for the catalogue the file the map gives the identifier when that is
  // the file at the package's path (fromMap true), else the package's path
  // (for a component without identifier, or one whose identifier the map
  // places elsewhere: that copy is never written over). Empty when an
  // identifier is not in the map.
  static rUri ReplacedFile(const Entry& e, const rUri& target, bool* fromMap = nullptr);
  // Where a new component goes: the package's path below the target, or the
  // first free "<base>_n.nwm" beside it (file scheme).
  // Numbers, when given, remembers within one pass over a package the last
  // free number of each name, so that a path the package lists many times
  // is not searched from 1 for each.
  using FreeNumbers = std::map<std::string, int>;
  static rUri NewFile(const Entry& e, const rUri& target, FreeNumbers* numbers = nullptr);
  // Status, pre-selection and destination of a valid entry for the target:
  // New (selected) when ReplacedFile does not exist or its record cannot be
  // opened (or, standing for a copy of the identifier elsewhere, carries
  // another identifier), else Current, Updated (selected) or Old by revision (a record
  // that opens but does not parse has revision 0). recordBytes,
  // when given, grows by the bytes of the installed record read.
  static void Judge(Entry& e, const rUri& target, std::int64_t* recordBytes = nullptr,
                    FreeNumbers* numbers = nullptr);
  // What the install window's row of an entry holds besides its texts (the
  // item and its columns); a read counts it per entry in its budget.
  static constexpr std::int64_t ShownRowBytes = 1024;

private:
  class Job;
  void Finished(const Report& report);

  using Lock = std::recursive_timed_mutex;
  std::shared_ptr<Lock> lock_;  // held for a read and for a whole installation
  EntryTable entries_;
  rUri package_;
  rUri target_;
  ReadEvent readEvent_;
  bool declined_ = false;  // read on the GUI thread only
  int installed_ = 0, skipped_ = 0, failed_ = 0;
  std::atomic<int> runsDone_{0};
  std::function<void(const Report&)> finished_;
  // Shared with the jobs, so that a job ending after the reader is gone
  // touches nothing of it.
  std::shared_ptr<std::atomic<rPackageReader*>> self_;
};

// Bytes in all files below folder, each folder counted once; symbolic links
// in a local folder are not followed and count nothing.
std::int64_t rGetFolderSize(rDirectory& folder);

// Copies everything below source into destination, reading binary and
// writing binary; answers the number of errors, each added to lines. Entry
// names the listing refused are reported as errors too, and so are symbolic
// links in a local source (never followed) and a file that holds more than
// its listed size (copied no further than that). advance is called with the
// size of each file copied.
int rMoveFiles(rDirectory& source, rDirectory& destination, const std::function<void(std::int64_t)>& advance,
               std::vector<rPackageReader::Line>& lines);
