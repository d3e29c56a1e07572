#pragma once
// The command line as a map of switches. An argument "/key=value" or
// "-key=value" (split at its first "=", key and value trimmed of blanks and
// control characters) is stored under its key, unless it is an absolute
// path that holds "=" (a folder step before the "=", or a file that is
// there); any other argument, a switch
// without "=" included, is stored whole under "Parameter<i>", i being its
// position among all arguments (the program itself is argument 0 and is
// skipped). Keys compare exactly, so switches are read in lower case; a
// repeated key keeps its last value. The map is built once, at construction.
#include <QObject>
#include <QStringList>

#include "foundation/rstring.h"
#include "rt/rtsorted.h"

class rCommandLineInfo : public QObject {
  Q_OBJECT
public:
  using SwitchMap = rTMap<rString, rString>;  // key -> value, in key order

  // Parses the application's arguments; the program is the running one.
  explicit rCommandLineInfo(QObject* owner = nullptr);
  // Parses the given arguments (arguments[0] is skipped); programPath is the
  // program's full path, against which the settings' files are resolved.
  rCommandLineInfo(QObject* owner, const QStringList& arguments, const rString& programPath);
  ~rCommandLineInfo() override;

  const SwitchMap& GetSwitches() const { return switches_; }
  // The value of a switch, empty when it was not given.
  rString GetSwitch(const rString& key) const;
  const rString& GetProgramPath() const { return programPath_; }

protected:
  SwitchMap switches_;
  rString programPath_;

private:
  void Parse(const QStringList& arguments);
};
