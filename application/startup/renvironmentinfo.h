#pragma once
// The facts about the system, the user and the folders, collected once when
// the component is built (the main window's CurrentSystem). The product
// selection builds its paths from ProgramPath and ComponentPath; the
// simulation context looks at SysName. The properties are read only.
//
// Building it also seeds the environment (stored keys):
//   "Moxel.TempPath"     the temporary folder's address, at every start;
//   "Moxel.MyDocuments"  the documents folder's address, only when unset;
//   "Network.HTTP.Proxy.Server" and "Network.HTTP.Proxy.NoProxyHosts" from
//     the user's proxy settings ("winreg:" values of the foundation, which
//     come from http_proxy and no_proxy), unless the environment holds
//     "Network.HTTP.Proxy.DontUseRegistry".
#include <QObject>
#include <QStringList>

#include "foundation/rstring.h"

class rEnvironmentInfo : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ComputerName READ ComputerName CONSTANT)
  Q_PROPERTY(QString UserName READ UserName CONSTANT)
  Q_PROPERTY(QString SysName READ SysName CONSTANT)
  Q_PROPERTY(QString SysVersion READ SysVersion CONSTANT)
  Q_PROPERTY(QString SysArch READ SysArch CONSTANT)
  Q_PROPERTY(QString ProcessorArchitecture READ ProcessorArchitecture CONSTANT)
  Q_PROPERTY(QString LogonServer READ LogonServer CONSTANT)
  Q_PROPERTY(QString NumberOfProcessors READ NumberOfProcessors CONSTANT)
  Q_PROPERTY(QString OperatingSystem READ OperatingSystem CONSTANT)
  Q_PROPERTY(QString ProcessorIdentifier READ ProcessorIdentifier CONSTANT)
  Q_PROPERTY(QString ProcessorLevel READ ProcessorLevel CONSTANT)
  Q_PROPERTY(QString ProcessorRevision READ ProcessorRevision CONSTANT)
  Q_PROPERTY(QString SystemDrive READ SystemDrive CONSTANT)
  Q_PROPERTY(QString SystemRoot READ SystemRoot CONSTANT)
  Q_PROPERTY(QString UserDomain READ UserDomain CONSTANT)
  Q_PROPERTY(QString UserProfile READ UserProfile CONSTANT)
  Q_PROPERTY(QString WinDir READ WinDir CONSTANT)
  Q_PROPERTY(QString UserTempPath READ UserTempPath CONSTANT)
  Q_PROPERTY(QString ProgramFiles READ ProgramFiles CONSTANT)
  Q_PROPERTY(QString CommonProgramFiles READ CommonProgramFiles CONSTANT)
  Q_PROPERTY(QString MyDocuments READ MyDocuments CONSTANT)
  Q_PROPERTY(QString ProgramPath READ ProgramPath CONSTANT)
  Q_PROPERTY(QString ComponentPath READ ComponentPath CONSTANT)

public:
  explicit rEnvironmentInfo(QObject* owner = nullptr);
  ~rEnvironmentInfo() override;

  QString ComputerName() const { return computerName_; }
  QString UserName() const { return userName_; }
  QString SysName() const { return sysName_; }
  QString SysVersion() const { return sysVersion_; }
  QString SysArch() const { return sysArch_; }
  QString ProcessorArchitecture() const { return sysArch_; }
  QString LogonServer() const { return logonServer_; }
  QString NumberOfProcessors() const { return numberOfProcessors_; }
  QString OperatingSystem() const { return operatingSystem_; }
  QString ProcessorIdentifier() const { return processorIdentifier_; }
  QString ProcessorLevel() const { return processorLevel_; }
  QString ProcessorRevision() const { return processorRevision_; }
  QString SystemDrive() const { return systemDrive_; }
  QString SystemRoot() const { return systemRoot_; }
  QString UserDomain() const { return userDomain_; }
  QString UserProfile() const { return userProfile_; }
  QString WinDir() const { return winDir_; }
  // The temporary folder with a trailing "/".
  QString UserTempPath() const { return userTempPath_; }
  // The user's data folder and the first shared one; the documents folder
  // (each made when missing, where it can be).
  QString ProgramFiles() const { return programFiles_; }
  QString CommonProgramFiles() const { return commonProgramFiles_; }
  QString MyDocuments() const { return myDocuments_; }
  // The executable's folder, without a trailing "/".
  QString ProgramPath() const { return programPath_; }
  // The catalogue's folder from the product's settings (the "winreg:" value
  // "ComponentPath" of "SOFTWARE\Modulons\<main version>"), with one trailing
  // separator removed; empty when the settings have none.
  QString ComponentPath() const { return componentPath_; }

  // The proxy rules, kept apart for their tests: the host and port of the
  // http entry of a proxy-server text (lower case; "http=" entries and a
  // "http://" in front taken away; the text after the first ";" dropped),
  // and the non-empty pieces of a ";"-separated exception list.
  static rString ProxyServerOf(const rString& text);
  static QStringList ProxyHostsOf(const rString& text);
  // The component folder from a settings text: one trailing "\" or "/" less.
  static QString ComponentPathOf(const rString& text);

private:
  void ReadProxy();

  QString computerName_, userName_, sysName_, sysVersion_, sysArch_, logonServer_, numberOfProcessors_;
  QString operatingSystem_, processorIdentifier_, processorLevel_, processorRevision_, systemDrive_, systemRoot_;
  QString userDomain_, userProfile_, winDir_, userTempPath_, programFiles_, commonProgramFiles_, myDocuments_;
  QString programPath_, componentPath_;
};
