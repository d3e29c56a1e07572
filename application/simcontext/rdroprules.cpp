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

bool HasParentStep(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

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

// A local file that exists and is a regular file; else why not.
rDropItem LocalFile(const rString& path, const rUri& address, const rString& name) {
  const QFileInfo info(QString::fromUtf8(path.c_str()));
  if (path.IsEmpty() || !info.isAbsolute())
    return Refuse("Nothing was loaded from the drop: \"%1\" is not an absolute path", path.c_str());
  if (!info.exists())
    return Refuse("Nothing was loaded from the drop: \"%1\" does not exist", path.c_str());
  if (!info.isFile())
    return Refuse("Nothing was loaded from the drop: \"%1\" is not a regular file", path.c_str());
  return Accept(address, name);
}

}  // namespace

rDropItem ClassifyDroppedFile(const rString& path) {
  // Names may hold "#" or a backslash: the address escapes them, so that
  // it names this very file (not an archive entry, not another folder).
  return LocalFile(path, rUri::FromLocalPath(path), path);
}

rDropItem ClassifyDroppedText(const rString& text) {
  std::string s(text.c_str());
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return Refuse("Nothing was loaded from the drop: the dropped text is empty", "");
  const auto last = s.find_last_not_of(" \t\r\n");
  s = s.substr(first, last - first + 1);
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20)  // more than one line, or control characters
      return Refuse("Nothing was loaded from the drop: \"%1\" is more than one line of text; a drop loads one "
                    "file or catalogue address",
                    s);
  if (s[0] == '/') return ClassifyDroppedFile(rString(s.c_str()));

  const rUri address(rString(s.c_str()));
  const std::string scheme(address.GetScheme().c_str());
  if (scheme == "file") {
    if (address.HasFragment())
      return Refuse("Nothing was loaded from the drop: \"%1\" names an entry inside a file; a drop loads whole files",
                    s);
    return LocalFile(address.GetLocalPath(), address, rString(s.c_str()));
  }
  if (scheme == "moxel" || scheme == "nwid") {
    if (HasParentStep(address.GetPath().c_str()) ||
        (address.HasFragment() && HasParentStep(address.GetFragment().c_str())))
      return Refuse("Nothing was loaded from the drop: \"%1\" leads out of the catalogue", s);
    return Accept(address, rString(s.c_str()));
  }
  return Refuse("Nothing was loaded from the drop: \"%1\" is neither a local file nor a catalogue address; nothing "
                "is fetched from elsewhere",
                s);
}

void ReportRefusedDrop(const rDropItem& item) {
  if (item.kind != rDropItem::Refused || item.reason.IsEmpty()) return;
  if (rMessageContext* messages = rMessageContext::Get()) messages->AddWarning(item.reason);
}
