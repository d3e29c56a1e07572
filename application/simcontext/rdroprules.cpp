#include "simcontext/rdroprules.h"

#include <QFileInfo>
#include <QString>
#include <cctype>
#include <string>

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

bool IsRegularFile(const rString& path) {
  if (path.IsEmpty()) return false;
  const QFileInfo info(QString::fromUtf8(path.c_str()));
  return info.isAbsolute() && info.exists() && info.isFile();
}

rDropItem Accept(const rUri& address, const rString& name) {
  rDropItem item;
  item.kind = IsLayoutName(name) ? rDropItem::Layout : rDropItem::Geometry;
  item.address = address;
  return item;
}

}  // namespace

rDropItem ClassifyDroppedFile(const rString& path) {
  if (!IsRegularFile(path)) return {};
  // Names may hold "#" or a backslash: the address escapes them, so that
  // it names this very file (not an archive entry, not another folder).
  return Accept(rUri::FromLocalPath(path), path);
}

rDropItem ClassifyDroppedText(const rString& text) {
  std::string s(text.c_str());
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  s = s.substr(first, last - first + 1);
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return {};  // more than one line, or control characters
  if (s[0] == '/') return ClassifyDroppedFile(rString(s.c_str()));

  const rUri address(rString(s.c_str()));
  const std::string scheme(address.GetScheme().c_str());
  if (scheme == "file") {
    if (address.HasFragment()) return {};
    const rString local = address.GetLocalPath();
    if (!IsRegularFile(local)) return {};
    return Accept(address, rString(s.c_str()));
  }
  if (scheme == "moxel" || scheme == "nwid") {
    if (HasParentStep(address.GetPath().c_str())) return {};
    if (address.HasFragment() && HasParentStep(address.GetFragment().c_str())) return {};
    return Accept(address, rString(s.c_str()));
  }
  return {};
}
