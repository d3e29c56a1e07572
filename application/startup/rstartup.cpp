/*
 * Chooses where the environment file lies, fills the global environment and loads the plug-ins,
 * and later writes the environment back. The constructor only works out paths; Prepare does the
 * reading and loading. The object alive is also kept in a file-wide pointer, through which the
 * static WriteEnvironment, and so Finish, finds the file to write. Failures to read or write the
 * file go to the standard error and do not stop the program.
 */
#include "startup/rstartup.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <cstdio>
#include <unistd.h>

#include "foundation/renvironment.h"
#include "foundation/rmodule.h"
#include "foundation/ruri.h"
#include "foundation/rversion.h"
#include "local/rxlt.h"
#include "rt/rtstore.h"
#include "startup/rprogramvariables.h"

namespace {

// Not owned; set by the constructor and cleared by the destructor, and null in between start-ups.
rStartup* gCurrent = nullptr;

QString StartupText(const rString& s) { return QString::fromUtf8(s.c_str()); }

rString EnvOr(const char* name, const rString& fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return v && *v ? rString(v) : fallback;
}

}  // namespace

const char* rStartup::GetVersionString() { return "2.4"; }

rStartupFolders rStartup::DefaultFolders(const rString& programPath) {
  rString home = EnvOr("HOME", rString(QDir::homePath().toUtf8().toStdString()));
  rStartupFolders f;
  f.programPath = programPath;
  f.dataHome = EnvOr("XDG_DATA_HOME", home + "/.local/share");
  f.configHome = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  return f;
}

void rStartup::BeforeApplication() {
  rxltSetModule("rPelixon");
  rRegisterProgramVariables();
}

rStartup::rStartup(const rStartupFolders& folders) : folders_(folders) {
  programUri_ = rUri::FromLocalPath(folders_.programPath).GetString();
  dataFolder_ = folders_.dataHome + "/Modulons/" + rVersion(GetVersionString()).MainPartToString();
  // Needs programUri_, which must therefore be set before this call.
  ChooseEnvironmentFile();
  gCurrent = this;
}

rStartup::~rStartup() {
  // If a later start-up has taken the pointer over, it keeps it.
  if (gCurrent == this) gCurrent = nullptr;
}

void rStartup::ChooseEnvironmentFile() {
  // Resolving against the program file replaces the last element: "/opt/z/bin/prog" gives
  // "/opt/z/bin/environment.env".
  rString beside = rUri(rUri(programUri_), "environment.env").GetLocalPath();
  QString programFolder = QFileInfo(StartupText(folders_.programPath)).absolutePath();
  // Tests the folder and not the file, since on a first start the file is still to be created.
  if (access(programFolder.toUtf8().constData(), W_OK) == 0) {
    envFile_ = beside;
    envReadFile_ = beside;
    return;
  }
  envFile_ = folders_.configHome + "/Modulons/" + GetVersionString() + "/environment.env";
  // Until the user's own file exists, the one shipped beside the program is
  // read.
  envReadFile_ = QFileInfo::exists(StartupText(envFile_)) ? envFile_ : beside;
}

void rStartup::Prepare() {
  // A data folder that cannot be made does not stop the start.
  QDir().mkpath(StartupText(dataFolder_));
  rModuleList::GetGlobal()->FreezePlugins();
  rEnvironment* env = rEnvironment::GetGlobal();
  if (QFileInfo::exists(StartupText(envReadFile_))) {
    rString error;
    // A failed read is only reported; the start goes on, and WriteDefaults fills the keys that are
    // not set.
    if (!env->Read(envReadFile_.c_str(), &error))
      std::fprintf(stderr, "%s: %s\n", envReadFile_.c_str(), error.c_str());
  }
  // After the read, so that values from the file win over the defaults, and before LoadPlugins, so
  // that "PlugIn.Path" is set by the time the plug-ins load.
  WriteDefaults();
  rModuleList::GetGlobal()->LoadPlugins();
}

void rStartup::WriteDefaults() {
  rEnvironment* env = rEnvironment::GetGlobal();
  const rUri program(programUri_);
  auto uri = [&](const char* rel) { return rUri(program, rel).GetString(); };
  auto setString = [&](const char* key, const char* rel) {
    if (!env->IsSet(key)) rEnvironment::SetValue<rStoreString>(env, key, rStoreString(uri(rel)), 1);
  };
  auto setInt = [&](const char* key, int value) {
    if (!env->IsSet(key)) rEnvironment::SetValue<rStoreInt>(env, key, rStoreInt(value), 1);
  };
  // The catalogue's own map file comes first: it is the one that the map
  // rebuild and the component saves write, so it must lie where they can.
  if (!env->IsSet("Moxel.ComponentMap")) {
    // Stored as it stands, without the uri helper, because the entry already carries its own
    // scheme.
    rTStoreList<rStoreString> maps;
    maps.Add(rStoreString("moxel:moxel.map"));
    rEnvironment::SetValue<rTStoreList<rStoreString>>(env, "Moxel.ComponentMap", maps, 1);
  }
  setString("Moxel.ErrorLog", "error.log");
  setString("PlugIn.Path", "../Plugins/");
  setString("Cache.LocalDir", "../Cache/");
  setInt("Cache.Life", 7);
  setInt("Cache.Size", 100000);
  setString("L10n.Base", "../Languages/");
  setString("Moxel.SystemBitmapUri", "../Bitmaps/");
}

bool rStartup::Finish() {
  return WriteEnvironment();
}

bool rStartup::WriteEnvironment() {
  if (!gCurrent || gCurrent->envFile_.IsEmpty()) return false;
  // The user's configuration folder may not exist before the first write. The result is not
  // checked here, as a missing folder makes the write below fail.
  QDir().mkpath(QFileInfo(StartupText(gCurrent->envFile_)).absolutePath());
  rString error;
  if (rEnvironment::GetGlobal()->Write(gCurrent->envFile_.c_str(), &error)) return true;
  std::fprintf(stderr, "%s: %s\n", gCurrent->envFile_.c_str(), error.c_str());
  return false;
}
