#include "simcontext/rdroprules.h"

#include <QFileInfo>
#include <QString>
#include <cctype>
#include <string>

#include "local/rxlt.h"
#include "scene/rmessage.h"

bool IsLayoutName(const rString& name) {
  std::string s(name.c_str());
  if (s.size() < 4) return false;
  s = s.substr(s.size() - 4);
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s == ".nwm" || s == ".nwp" || s == ".rsc";
}

namespace {

// What a message shows of a dropped text: its first line, at most 200
// characters of it (never a character cut in two).
std::string Shown(const std::string& text) {
  std::string s = text.substr(0, text.find_first_of("\r\n"));
  if (s.size() <= 200) return s;
  std::size_t cut = 200;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut) + "...";
}

rDropItem Refuse(const char* why, const std::string& text) {
  rDropItem item;
  item.reason = rString(rxlt(why, Shown(text).c_str()));
  return item;
}

// What the address loads: a layout, or geometry, by the name's ending.
rDropItem Accept(const rUri& address, const rString& name) {
  rDropItem item;
  item.kind = IsLayoutName(name) ? rDropItem::Layout : rDropItem::Geometry;
  item.address = address;
  return item;
}

// A dropped file's path is loaded whatever it names; the load commands
// report what does not load (a missing file, a folder). Only a device, a
// pipe or another special file is refused: reading it would not end.
rDropItem LocalFile(const rString& path, const rUri& address, const rString& name) {
  const QFileInfo info(QString::fromUtf8(path.c_str()));
  if (info.exists() && !info.isFile() && !info.isDir())
    return Refuse("Nothing was loaded from the drop: \"%1\" is not a regular file", path.c_str());
  return Accept(address, name);
}

}  // namespace

rDropItem ClassifyDroppedFile(const rString& path) {
  // Names may hold "#" or a backslash: the address escapes them, so that
  // it names this very file (not an archive entry, not another folder). A
  // name that is not absolute is read from the root, as "file:///" and the
  // name give.
  const rString absolute = path.c_str()[0] == '/' ? path : rString(("/" + std::string(path.c_str())).c_str());
  return LocalFile(absolute, rUri::FromLocalPath(absolute), absolute);
}

bool IsLayoutText(const rString& text) {
  std::string s(text.c_str());
  if (s.size() < 4) return false;
  s = s.substr(s.size() - 4);
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s == ".nwm" || s == ".rsc";
}

rDropItem ClassifyDroppedText(const rString& text) {
  // The text is the address as it stands ("#" starts an archive entry, as
  // everywhere else), whatever it names: what does not load is reported by
  // the load commands. Only what would hold the program is refused here.
  const rUri address(text);
  const std::string scheme(address.GetScheme().c_str());
  if (scheme.empty() || scheme == "file") {
    // A device or a pipe would be read without end, or wait for ever.
    const rString local = address.GetLocalPath();
    const QFileInfo info(QString::fromUtf8(local.c_str()));
    if (!local.IsEmpty() && info.exists() && !info.isFile() && !info.isDir())
      return Refuse("Nothing was loaded from the drop: \"%1\" is not a regular file", info.filePath().toStdString());
  }
  rDropItem item;
  item.kind = IsLayoutText(text) ? rDropItem::Layout : rDropItem::Geometry;
  item.address = address;
  return item;
}

void ReportRefusedDrop(const rDropItem& item) {
  if (item.kind != rDropItem::Refused || item.reason.IsEmpty()) return;
  if (rMessageContext* messages = rMessageContext::Get()) messages->AddWarning(item.reason);
}
