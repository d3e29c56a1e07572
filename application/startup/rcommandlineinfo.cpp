#include "startup/rcommandlineinfo.h"

#include <QCoreApplication>

namespace {

// Blanks and control characters, as the command line separates arguments.
rString TrimBlanks(const rString& text) {
  int b = 0, e = text.Length();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.Substring(b, e - b);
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
    if ((argument.StartsWith("/") || argument.StartsWith("-")) && eq > 0) {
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
