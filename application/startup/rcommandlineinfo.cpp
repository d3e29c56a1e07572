#include "startup/rcommandlineinfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

namespace {

// Blanks and control characters, as the command line separates arguments.
rString TrimBlanks(const rString& text) {
  int b = 0, e = text.Length();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.Substring(b, e - b);
}

// Whether an argument that reads as "/key=value" is an absolute path that
// holds "=" ("/data/a=b.nwm"): its key would hold a folder step, which no
// switch does, or it names a file that is there. Here a slash also begins
// every absolute path, and such a file is to be opened, not taken apart.
bool IsAbsolutePath(const rString& argument, int eq) {
  if (!argument.StartsWith("/")) return false;
  if (argument.Substring(1, eq - 1).Pos('/') >= 0) return true;
  return QFileInfo::exists(QString::fromUtf8(argument.c_str()));
}

}  // namespace

rCommandLineInfo::rCommandLineInfo(QObject* owner)
    : rCommandLineInfo(owner, QCoreApplication::arguments(),
                       rString(QCoreApplication::applicationFilePath().toUtf8().toStdString())) {}

rCommandLineInfo::rCommandLineInfo(QObject* owner, const QStringList& arguments, const rString& programPath)
    : QObject(owner), programPath_(programPath) {
  Parse(arguments);
}

rCommandLineInfo::~rCommandLineInfo() = default;

void rCommandLineInfo::Parse(const QStringList& arguments) {
  for (int i = 1; i < arguments.size(); ++i) {
    rString argument(arguments[i].toUtf8().toStdString());
    int eq = argument.Pos('=');
    if ((argument.StartsWith("/") || argument.StartsWith("-")) && eq > 0 && !IsAbsolutePath(argument, eq)) {
      switches_.Insert(TrimBlanks(argument.Substring(1, eq - 1)), TrimBlanks(argument.Substring(eq + 1)));
    } else {
      switches_.Insert(rString("Parameter") + std::to_string(i), argument);
    }
  }
}

rString rCommandLineInfo::GetSwitch(const rString& key) const {
  int i = switches_.FindKey(key);
  return i < 0 ? rString() : switches_.GetTable()[i].value;
}
