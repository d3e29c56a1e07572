#pragma once
// rPackageSave: the one save path of layout and component packages (zip
// archives holding a content entry in the text token form, the files that
// content refers to, a snapshot icon and the record "component.dat").
//
//   rPackageSave save(target, level);       // checks the target
//   save.SetPreviousPackage(...);           // the package being replaced, or
//                                           // one of the catalogue; reads its
//                                           // record while it is still there
//   save.Gather(...);                       // every entry, in memory
//   save.Commit();                          // backup, then the archive as a whole
//
// Nothing lost, nothing stuck: every entry is gathered in memory first (the
// files read from the old package are read now, while it exists); then the
// file replaced is copied whole to "<base>.bk<n>" beside it (base: the file
// name up to its first ".", n the smallest number not in use); then the
// archive is written to a temporary file in the same folder, flushed and
// renamed over the target (rArchiveWriter). A failure at any step removes the
// temporary file and the backup made, and leaves the target as it was.
// Errors are thrown as rMessage under the caller's level.
//
// Entries, in the order written: the content entry, the ancillary files (at
// the entries the save context gives them), the icon, "component.dat".
//
// The record's version map lists the content entry and every ancillary file
// with a revision: 1 for a file the previous package did not list, the
// previous revision when the bytes are the same as the previous package's
// entry of that name, else the previous revision + 1.
#include <functional>
#include <string>

#include "foundation/rarchive.h"
#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "scene/rsaveable.h"
#include "service/rcomponentdata.h"

class rMessageLevel;
class rStream;

class rPackageSave {
public:
  // Where the time of the last save went (seconds), for the benchmark.
  struct Timings {
    double text = 0.0;    // the content entry in the token form
    double files = 0.0;   // the ancillary files and the version map
    double icon = 0.0;    // the snapshot icon
    double zip = 0.0;     // the record, the backup and the archive on disk
    long long bytes = 0;  // the size of the archive written
  };
  static const Timings& LastTimings();

  static constexpr const char* RecordEntry = "component.dat";

  // Checks the target: a local file address without fragment ("Target not a
  // file"); when it exists, a regular file ("Target not a file") that may be
  // written ("Write access to file denied").
  rPackageSave(const rUri& target, const rMessageLevel& level);

  bool IsReplacing() const { return replacing_; }
  const rUri& GetTarget() const { return target_; }

  // The previous package (the target's own file, a catalogue address
  // "nwid:<id>" / "moxel:...", or empty for none) and its record, read now:
  // an empty record when there is no package or it holds no
  // "component.dat"; a record that exists but cannot be read is thrown.
  void SetPreviousPackage(const rUri& package);
  const rUri& GetPreviousPackage() const { return previous_; }
  const rComponentData& GetPreviousRecord() const { return previousRecord_; }

  // Gathers every entry in memory: contentEntry written by write (false or
  // a failed stream: the save stops) with a save context that packs into
  // this archive and asks selection which files stay outside; the files the
  // content refers to; record's version map; the icon (icon, may be empty,
  // adds its entry and sets the first item's icon address); record as
  // "component.dat". reservedIcon is the icon's entry name, never given to
  // another file.
  using ContentWriter = std::function<bool(rStream*)>;
  using IconWriter = std::function<void(rArchiveWriter&, rComponentData::Item&)>;
  void Gather(const char* contentEntry, rSaveContext::ISelection* selection, const ContentWriter& write,
              const rString& reservedIcon, const IconWriter& icon, rComponentData& record);

  // Backup and archive on disk; throws when either fails (the target then
  // unchanged, no backup left).
  void Commit();

  // The name the backup of file gets in its folder, given the names taken
  // there: "<base>.bk<n>".
  static rString BackupName(const rString& fileName, const std::function<bool(const rString&)>& taken);

private:
  rUri Entry(const char* name) const;

  const rMessageLevel& level_;
  rUri target_;
  rString path_;
  rString fileName_;
  bool replacing_ = false;
  rUri previous_;
  rComponentData previousRecord_;
  rArchiveWriter archive_;
};
