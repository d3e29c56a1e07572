/*
 * Keeps the agreed hosts as one text in the global environment and prepares a host for display.
 * Writing escapes each host and joins them with line breaks; reading splits at the line breaks
 * first and unescapes afterwards, so the two escape helpers must stay a matching pair. Nothing is
 * cached: adding a host reads the list back and rewrites the whole entry.
 */
#include "nex/rnexconfirmedhosts.h"

#include <QApplication>
#include <QChar>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <string>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"

namespace {

const char* const kConfirmedHostsKey = "Nex.ConfirmedHosts";

rString NexEscapeHost(const rString& host) {
  std::string out;
  for (const char* p = host.c_str(); *p; ++p) {
    if (*p == '\\') out += "\\\\";
    else if (*p == '\n') out += "\\n";
    else if (*p == '\r') out += "\\r";
    else out += *p;
  }
  return rString(out.c_str());
}

// A backslash that ends the line has no partner and is kept; an unknown escape yields its second
// character, so \q becomes q.
rString NexUnescapeHost(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    const char next = line[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return rString(out.c_str());
}

}  // namespace

std::vector<rString> NexConfirmedHosts() {
  std::vector<rString> hosts;
  rEnvironment* env = rEnvironment::GetGlobal();
  if (!env->IsSet(kConfirmedHostsKey)) return hosts;
  const std::string text(rEnvironment::GetValue<rStoreString>(env, kConfirmedHostsKey).c_str());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Empty lines yield no host, so an empty host that was stored does not come back.
    if (end > start) hosts.push_back(NexUnescapeHost(text.substr(start, end - start)));
    start = end + 1;
  }
  return hosts;
}

void NexRememberHost(const rString& host) {
  rString text;
  for (const rString& h : NexConfirmedHosts()) text += NexEscapeHost(h) + "\n";
  text += NexEscapeHost(host);
  rEnvironment::SetValue<rStoreString>(rEnvironment::GetGlobal(), kConfirmedHostsKey, rStoreString(text.c_str()), 1);
}

rString NexShownHost(const rString& host) {
  QString shown;
  for (const QChar c : QString::fromUtf8(host.c_str())) {
    if (c == QChar('\n')) shown += "\\n";
    else if (c == QChar('\r')) shown += "\\r";
    else if (c == QChar('\t')) shown += "\\t";
    else if (c.category() == QChar::Other_Control) shown += QString("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
    else shown += c;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Half the screen's usable width, or 512 pixels when there is no primary screen.
  const int room = (screen ? screen->availableGeometry().width() : 1024) / 2;
  return rString(QFontMetrics(QApplication::font()).elidedText(shown, Qt::ElideMiddle, room).toUtf8().constData());
}

void NexForgetConfirmedHosts() { rEnvironment::GetGlobal()->SetEntry(kConfirmedHostsKey, nullptr, 0); }
