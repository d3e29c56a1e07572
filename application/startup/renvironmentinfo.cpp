/*
 * Gathers facts about the machine, the user and the standard folders once, in the constructor, and
 * keeps them as strings for the getters. System queries supply some of them, environment variables
 * with fallbacks others. The constructor then writes folder addresses into the global environment
 * and lets ReadProxy add the proxy settings, whose text rules sit in ProxyServerOf and
 * ProxyHostsOf. A setting that cannot be read is skipped, and its field or environment key stays
 * as it was.
 */
#include "startup/renvironmentinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdint>
#include <memory>

#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/rsysteminfo.h"
#include "foundation/ruri.h"
#include "foundation/rversion.h"
#include "rt/rtstore.h"
#include "startup/rstartup.h"

namespace {

const char* const kInternetSettings =
    "winreg:HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\";

QString Q(const rString& s) { return QString::fromUtf8(s.c_str()); }

// A variable that is set but empty counts as missing, so fallback is used for it too.
QString EnvOr(const char* name, const QString& fallback) {
  const QString v = qEnvironmentVariable(name);
  return v.isEmpty() ? fallback : v;
}

// A folder made when missing, where it can be; its path either way.
QString Made(const QString& path) {
  if (!path.isEmpty()) QDir().mkpath(path);
  return path;
}

// The text of a "winreg:" value; false when it cannot be opened.
bool ReadValue(const rString& address, rString& text) {
  // Open may give no stream, or one whose Assert fails; both mean the value is missing, and text
  // is then left untouched.
  std::unique_ptr<rStream> in(rUri(address).Open(rUri::Binary));
  if (!in || !in->Assert()) return false;
  text = in->ReadAll();
  return true;
}

rString FolderUri(const QString& path) {
  rUri folder = rUri::FromLocalPath(rString(path.toUtf8().constData()));
  folder.ChangeToDir();
  return folder.GetString();
}

}  // namespace

rEnvironmentInfo::rEnvironmentInfo(QObject* owner) : QObject(owner) {
  computerName_ = Q(rSystemInfo::HostName());
  userName_ = Q(rSystemInfo::UserName());
  sysName_ = Q(rSystemInfo::SysName());
  sysVersion_ = Q(rSystemInfo::SysVersion());
  sysArch_ = Q(rSystemInfo::SysArch());
  logonServer_ = EnvOr("LOGONSERVER", "Unknown");
  numberOfProcessors_ = QString::number(rSystemInfo::ProcessorCount());
  // Falls back on sysName_, so this has to come after sysName_ is filled.
  operatingSystem_ = EnvOr("OS", sysName_);
  processorIdentifier_ = EnvOr("PROCESSOR_IDENTIFIER", QString::number(rSystemInfo::ProcessorType()));
  processorLevel_ = QString::number(rSystemInfo::ProcessorLevel());
  processorRevision_ = QString::number(rSystemInfo::ProcessorRevision());
  systemDrive_ = EnvOr("SystemDrive", "C:");
  systemRoot_ = EnvOr("SystemRoot", "C:\\WINNT");
  userDomain_ = EnvOr("USERDOMAIN", "Unknown");
  userProfile_ = EnvOr("USERPROFILE", "Unknown");
  winDir_ = EnvOr("windir", "C:\\WINNT");

  userTempPath_ = QDir::tempPath();
  if (!userTempPath_.endsWith('/')) userTempPath_ += '/';
  programFiles_ = Made(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  const QStringList shared = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  // Qt lists the user's writable folder first and the others by falling priority, so the last
  // entry is a shared folder: "/usr/share" out of "~/.local/share", "/usr/local/share",
  // "/usr/share". With a single entry the user's folder serves for both.
  commonProgramFiles_ = shared.size() > 1 ? Made(shared.last()) : programFiles_;
  myDocuments_ = Made(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  programPath_ = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();

  const rString version = rVersion(rStartup::GetVersionString()).MainPartToString();
  rString component;
  if (ReadValue(rString("winreg:HKEY_LOCAL_MACHINE\\SOFTWARE\\Modulons\\") + version + "\\ComponentPath", component))
    componentPath_ = ComponentPathOf(component);

  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "Moxel.TempPath", rStoreString(FolderUri(userTempPath_)), rEnvironment::Persisted);
  if (!env->IsSet("Moxel.MyDocuments"))
    rEnvironment::SetValue(env, "Moxel.MyDocuments", rStoreString(FolderUri(myDocuments_)), rEnvironment::Persisted);
  // Only the presence of the key counts here, not its value.
  if (!env->IsSet("Network.HTTP.Proxy.DontUseRegistry")) ReadProxy();
}

rEnvironmentInfo::~rEnvironmentInfo() = default;

void rEnvironmentInfo::ReadProxy() {
  rEnvironment* env = rEnvironment::GetGlobal();
  std::unique_ptr<rStream> enable(rUri(rString(kInternetSettings) + "ProxyEnable").Open(rUri::Binary));
  if (!enable || !enable->Assert()) return;
  // The switch arrives as four bytes, lowest first: 01 00 00 00 gives 1. A shorter value ends the
  // reading with the environment unchanged.
  unsigned char bytes[4] = {};
  if (enable->ReadBytes(bytes, 4) != 4) return;
  const std::uint32_t on = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
  if (on == 0) {
    // An empty server replaces one stored earlier; the list of exceptions is left alone.
    rEnvironment::SetValue(env, "Network.HTTP.Proxy.Server", rStoreString(), rEnvironment::Persisted);
    return;
  }
  rString text;
  if (ReadValue(rString(kInternetSettings) + "ProxyServer", text))
    rEnvironment::SetValue(env, "Network.HTTP.Proxy.Server", rStoreString(ProxyServerOf(text)),
                           rEnvironment::Persisted);
  if (ReadValue(rString(kInternetSettings) + "ProxyOverride", text)) {
    rEnvironment::StoreList hosts;
    for (const QString& host : ProxyHostsOf(text)) hosts.Add(rStoreString(host.toUtf8().constData()));
    rEnvironment::SetValue(env, "Network.HTTP.Proxy.NoProxyHosts", hosts, rEnvironment::Persisted);
  }
}

// Traced with "ftp=a:21;HTTP=Proxy:8080;https=b:443": lower case lets the marks match, cutting
// through "http=" leaves "proxy:8080;https=b:443", and the cut at ";" leaves "proxy:8080".
rString rEnvironmentInfo::ProxyServerOf(const rString& text) {
  rString s = text.Lower();
  auto cutThrough = [&s](const char* mark) {
    const int at = s.Pos(mark);
    if (at >= 0) s.DeleteSubstring(0, at + int(rString(mark).Length()));
  };
  cutThrough("http=");
  cutThrough("http://");
  cutThrough("http:\\\\");
  // This cut comes last; made earlier, it would lose an http entry that follows another one.
  const int semicolon = s.Pos(';');
  if (semicolon >= 0) s.DeleteSubstring(semicolon);
  return s;
}

QStringList rEnvironmentInfo::ProxyHostsOf(const rString& text) {
  QStringList hosts;
  // "a;;b;" gives "a" and "b". Pieces are not trimmed, so blanks around a host stay.
  for (const QString& piece : QString::fromUtf8(text.c_str()).split(';'))
    if (!piece.isEmpty()) hosts << piece;
  return hosts;
}

QString rEnvironmentInfo::ComponentPathOf(const rString& text) {
  QString path = QString::fromUtf8(text.c_str());
  if (path.endsWith('\\') || path.endsWith('/')) path.chop(1);
  return path;
}
