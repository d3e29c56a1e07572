/*
 * Splits an address into scheme, authority, path and fragment, resolves one address against
 * another, converts between the file, moxel and nwid schemes, and opens or looks up what an
 * address names. SetString is the one parser: most changes build a new text and parse it again, so
 * that the parts and the state agree. The fragment names an entry inside an archive. Before the
 * disk is touched, a moxel or nwid address is turned into a file address by ChangeScheme, and
 * GetLocalPath then gives the unescaped path.
 */
#include "foundation/ruri.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/renvironment.h"
#include "foundation/rschemehandler.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/rwinreg.h"
#include "rfileentry.h"

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSchemeChar(char c) { return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Gives one segment more than there are slashes, so the result is not empty even for "": "/a/"
// gives "", "a", "". The views point into the text behind s, which must outlive them.
std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = s.find('/', start);
    if (end == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
}

std::string join(const std::vector<std::string_view>& segs, std::size_t from = 0) {
  std::string r;
  for (std::size_t i = from; i < segs.size(); ++i) {
    if (i > from) r += '/';
    r += segs[i];
  }
  return r;
}

// The folder part of a path: everything up to and including the last "/".
std::string_view dirOf(std::string_view path) {
  std::size_t p = path.rfind('/');
  return p == std::string_view::npos ? std::string_view() : path.substr(0, p + 1);
}

// Removes "." and ".." segments. Excess ".." segments stay in front of a path
// that is not rooted when keepAbove is set; otherwise they are dropped.
std::string removeDots(std::string_view path, bool keepAbove) {
  // For example "/a/b/../c/." leaves the segments a and c, and its last "." asks for a closing
  // slash: "/a/c/".
  bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> segs = split(rooted ? path.substr(1) : path);
  std::vector<std::string_view> out;
  bool trailing = false;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    std::string_view s = segs[i];
    bool last = i + 1 == segs.size();
    if (s == ".") {
      trailing = true;
    } else if (s == "..") {
      // A ".." kept in front is not taken back by the next one: "../../x" keeps both.
      if (!out.empty() && out.back() != "..")
        out.pop_back();
      else if (keepAbove && !rooted)
        out.push_back(s);
      trailing = true;
    } else if (last && s.empty()) {
      // An empty segment counts as a closing slash at the end alone; inside, as in "a//b", it is
      // kept.
      trailing = true;
    } else {
      out.push_back(s);
      trailing = false;
    }
  }
  std::string r = rooted ? "/" : "";
  r += join(out);
  if (trailing && !out.empty()) r += '/';
  // "a/.." leaves nothing, and an empty path would no longer name a folder.
  if (r.empty() && !path.empty()) r = "./";
  return r;
}

// A rooted file path whose first segment is "." or ".." ("file:///./a") is
// relative to the current folder: the leading "/" only separates it from the
// authority.
bool isCwdRelative(std::string_view path) {
  return path == "/." || path == "/.." || path.starts_with("/./") || path.starts_with("/../");
}

std::string normalisePath(std::string_view path, const rString& scheme) {
  bool local = scheme.IsEmpty() || scheme == "file";
  // The leading "/" is cut off while the rest is resolved, then put back: "/./a/../b" becomes
  // "/./b", and "/../a" keeps its step up.
  if (local && isCwdRelative(path)) {
    std::string r = removeDots(path.substr(1), true);
    if (r == "./" || r.empty()) return "/./";
    if (r.starts_with("../") || r == "..") return "/" + r;
    return "/./" + r;
  }
  // Without a scheme the path may still be resolved against a base, so steps above its start are
  // kept; with one they are dropped.
  return removeDots(path, scheme.IsEmpty());
}

// A relative reference from the folder dir (empty or ending with "/") to
// target, both of the same kind (rooted or not).
std::string relativePath(std::string_view dir, std::string_view target) {
  // From "a/b/" to "a/c/d" one folder is shared, so one "../" leads out of b: "../c/d".
  std::vector<std::string_view> d = split(dir);
  d.pop_back();  // the empty segment after the last "/"
  std::vector<std::string_view> t = split(target);
  // "." segments name the folder they stand in ("./" is how a path with no
  // folder is written): they are no step up or down.
  std::erase(d, std::string_view("."));
  if (t.size() > 1) t.erase(std::remove(t.begin(), t.end() - 1, std::string_view(".")), t.end() - 1);
  // The last segment of target is left out of the match, since it names the thing itself: from
  // "a/b/" to "a/b" gives "../b".
  std::size_t common = 0;
  while (common < d.size() && common + 1 < t.size() && d[common] == t[common]) ++common;
  std::string r;
  for (std::size_t i = common; i < d.size(); ++i) r += "../";
  r += join(t, common);
  if (r.empty()) return "./";
  // A first segment holding ":" would read as a scheme.
  std::string_view first = std::string_view(r).substr(0, r.find('/'));
  if (first.find(':') != std::string_view::npos) r = "./" + r;
  return r;
}

rString build(const rString& scheme, bool hasAuthority, const rString& authority, const rString& path,
              bool hasFragment, const rString& fragment) {
  rString r;
  if (!scheme.IsEmpty()) r += scheme + ":";
  if (hasAuthority) r += rString("//") + authority;
  r += path;
  if (hasFragment) r += rString("#") + fragment;
  return r;
}

bool hasDotDot(std::string_view path) {
  for (std::string_view s : split(path))
    if (s == "..") return true;
  return false;
}

rString fileUriOfLocalPath(const rString& local) {
  if (local.StartsWith("/")) return rString("file://") + local;
  if (local.Equals(".") || local.StartsWith("./") || local.Equals("..") || local.StartsWith("../"))
    return rString("file:///") + local;
  return rString("file:///./") + local;
}

// The escapes of a file URI's path: the three characters that the address
// form itself gives a meaning ("%" the escape, "#" the fragment, "\\" a
// folder step), and the control characters, which no address holds as they
// stand (a tab or a line end in a folder's name).
bool isControl(char c) { return (unsigned char)c < 0x20 || c == 0x7f; }

std::string escapeLocal(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(path.size());
  for (char c : path) {
    switch (c) {
      case '%': r += "%25"; break;
      case '#': r += "%23"; break;
      case '\\': r += "%5C"; break;
      default:
        if (isControl(c)) {
          r += '%';
          r += hex[(unsigned char)c >> 4];
          r += hex[(unsigned char)c & 15];
        } else {
          r += c;
        }
    }
  }
  return r;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

rString unescapeLocal(std::string_view path) {
  // Undoes just the escapes that escapeLocal makes, in one pass: "%2523" gives "%23", not "#", and
  // "%20" stays three characters as written.
  if (path.find('%') == std::string_view::npos) return rString(path);
  std::string r;
  r.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const std::string_view code = path.substr(i + 1, 2);
      char c = code == "25" ? '%' : code == "23" ? '#' : (code == "5C" || code == "5c") ? '\\' : '\0';
      // A control character, but never a NUL: it would cut the name short.
      const int hi = hexDigit(code[0]), lo = hexDigit(code[1]);
      if (!c && hi >= 0 && lo >= 0 && isControl(char(hi * 16 + lo)) && hi * 16 + lo != 0) c = char(hi * 16 + lo);
      if (c) {
        r += c;
        i += 2;
        continue;
      }
    }
    r += path[i];
  }
  return rString(r);
}

bool hasControlChars(std::string_view s) {
  for (char c : s)
    if (isControl(c)) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- parsing

void rUri::SetString(const char* text) {
  *this = rUri();
  // The members are reset before text is read, so text must not point into this address. Null
  // counts as empty.
  std::string t = text ? text : "";
  // Done before the split, so both slashes separate folders; a backslash that belongs to a name
  // must come as "%5C".
  for (char& c : t)
    if (c == '\\') c = '/';
  text_ = rString(t);
  if (t.empty()) return;
  if (hasControlChars(t)) {
    state_ = Invalid;
    return;
  }

  std::string_view rest(t);
  std::size_t colon = rest.find(':');
  std::size_t stop = rest.find_first_of("/#?");
  if (colon == 0) {
    state_ = Invalid;
    return;
  }
  // A colon after "/", "#" or "?" belongs to a name, so "a/b:c" has no scheme. If a character
  // before the colon cannot be in a scheme, as in "a b:c", the text stays a relative path.
  if (colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop) && isAlpha(rest[0])) {
    bool ok = true;
    for (std::size_t i = 1; i < colon; ++i) ok = ok && isSchemeChar(rest[i]);
    if (ok) {
      // Lower case here lets the rest of the class compare schemes with ==.
      scheme_ = rString(rest.substr(0, colon)).Lower();
      rest.remove_prefix(colon + 1);
    }
  }

  std::size_t hash = rest.find('#');
  std::string_view beforeFragment = rest.substr(0, hash);
  // A "#" with nothing behind it is dropped, so an archive's root needs "." as its fragment.
  if (hash != std::string_view::npos && hash + 1 < rest.size()) {
    hasFragment_ = true;
    fragment_ = rString(rest.substr(hash + 1));
  }
  if (beforeFragment.starts_with("//")) {
    beforeFragment.remove_prefix(2);
    std::size_t slash = beforeFragment.find('/');
    hasAuthority_ = true;
    authority_ = rString(beforeFragment.substr(0, slash));
    beforeFragment = slash == std::string_view::npos ? std::string_view() : beforeFragment.substr(slash);
  }
  std::string path(beforeFragment);
  // "file:///" followed by an absolute local path gives "file:////home/...":
  // one leading "/" is enough.
  if (scheme_ == "file")
    while (path.starts_with("//")) path.erase(0, 1);
  path_ = rString(std::move(path));

  state_ = scheme_.IsEmpty() ? Relative : hasFragment_ ? AbsoluteWithFragment : Absolute;
  rString entry;
  // The fragment names an archive entry; one that rArchiveEntryName refuses makes the whole
  // address Invalid. GetRelPathTo and Open rely on this where they ignore that function's result.
  if (hasFragment_ && !rArchiveEntryName(fragment_, entry)) state_ = Invalid;
}

rString rUri::GetString() const {
  if (state_ == Empty || state_ == Invalid) return text_;
  return build(scheme_, hasAuthority_, authority_, path_, hasFragment_, fragment_);
}

rString rUri::StringWithoutFragment() const {
  if (state_ == Invalid) {
    int p = text_.Pos('#');
    return p < 0 ? text_ : text_.Substring(0, p);
  }
  return build(scheme_, hasAuthority_, authority_, path_, false, rString());
}

void rUri::SetFragment(const char* fragment) {
  rString f(fragment);
  if (state_ == Empty && f.IsEmpty()) return;
  // Parsing the joined text again checks the new fragment, which can turn the address Invalid or,
  // in place of a bad one, make it usable.
  rString t = StringWithoutFragment();
  if (!f.IsEmpty()) t += rString("#") + f;
  SetString(t.c_str());
}

// ---------------------------------------------------------------- resolution

rUri rUri::FromLocalPath(const rString& path) {
  return rUri(fileUriOfLocalPath(rString(escapeLocal(path.View()))));
}

rUri rUri::LocalChild(const rString& name) const {
  if (state_ == Empty || state_ == Invalid || hasFragment_) return rUri(*this, name.c_str());
  if (scheme_.IsEmpty()) {
    // A folder relative to the current one: a plain name stays relative, one
    // that an address would read otherwise takes the file form.
    if (name.View().find_first_of("%#\\:") == std::string_view::npos) return rUri(*this, name.c_str());
    rString folder = GetLocalPath();
    if (!folder.IsEmpty() && !folder.EndsWith("/")) folder += "/";
    return FromLocalPath(folder + name);
  }
  if (scheme_ != "file" && scheme_ != "moxel") return rUri(*this, name.c_str());
  if (name.IsEmpty()) return *this;
  // "./" keeps a first name holding ":" from reading as a scheme; an
  // absolute path stays one.
  const std::string escaped = escapeLocal(name.View());
  rUri folder(*this);
  folder.ChangeToDir();
  return rUri(folder, (name.StartsWith("/") ? escaped : "./" + escaped).c_str());
}

rString rUri::GetShownText() const {
  if (state_ == Empty || state_ == Invalid) return text_;
  if (scheme_.IsEmpty() || scheme_ == "file") {
    const rString local = GetLocalPath();
    if (!local.IsEmpty()) return hasFragment_ ? local + "#" + fragment_ : local;
  }
  return GetString();
}

rUri::rUri(const rUri& base, const char* rel) {
  rUri r(rel);
  ResolveAgainst(base, r);
}

void rUri::ResolveAgainst(const rUri& base, const rUri& rel) {
  // The order settles who wins: an empty rel gives base, then an Invalid rel or one with a scheme
  // is taken alone, as is any other rel when base cannot be used.
  if (rel.state_ == Empty) {
    *this = base;
    return;
  }
  if (rel.state_ == Invalid || !rel.scheme_.IsEmpty() || base.state_ == Empty || base.state_ == Invalid) {
    *this = rel;
    return;
  }
  rString scheme = base.scheme_;
  bool hasAuthority = base.hasAuthority_;
  rString authority = base.authority_;
  rString path = base.path_;
  bool hasFragment = rel.hasFragment_;
  rString fragment = rel.fragment_;

  // A rel with its own authority, such as "//h/x", keeps nothing of base but the scheme.
  if (rel.hasAuthority_) {
    hasAuthority = true;
    authority = rel.authority_;
    path = rString(normalisePath(rel.path_.View(), scheme));
  } else if (base.hasFragment_) {
    // Inside an archive: rel names another entry of the same archive.
    if (rel.path_.IsEmpty()) {
      hasFragment = true;
      // "#" alone has neither path nor fragment, and stays at base's entry.
      if (!rel.hasFragment_) fragment = base.fragment_;
    } else if (rel.hasFragment_ || rel.path_.StartsWith("/")) {
      // A nested archive or an absolute name: not an entry of this archive.
      *this = rUri();
      // Set by hand instead of through SetString, so that the address is Invalid whatever its text
      // would parse to, while GetString still shows what was asked for.
      state_ = Invalid;
      text_ = base.StringWithoutFragment() + "#" + rel.GetString();
      return;
    } else {
      // From entry "doc/a.xml", rel "b.xml" names "doc/b.xml"; "." is the archive's root and adds
      // no folder.
      rString entryDir = base.fragment_ == "." ? rString() : rString(dirOf(base.fragment_.View()));
      rString combined = entryDir + rel.path_;
      rString entry;
      if (!rArchiveEntryName(combined, entry)) {
        *this = rUri();
        state_ = Invalid;
        text_ = base.StringWithoutFragment() + "#" + combined;
        return;
      }
      hasFragment = true;
      // An empty fragment would be lost when the text is parsed again.
      fragment = entry.IsEmpty() ? rString(".") : entry;
    }
  } else if (rel.path_.IsEmpty()) {
    // Only a fragment: the same file.
  } else if (rel.path_.StartsWith("/")) {
    path = rString(normalisePath(rel.path_.View(), scheme));
  } else {
    std::string merged = base.hasAuthority_ && base.path_.IsEmpty() ? "/" : std::string(dirOf(base.path_.View()));
    merged += rel.path_.Str();
    // Base path "/a/b" and rel "../c" merge to "/a/../c" and give "/c".
    path = rString(normalisePath(merged, scheme));
  }
  SetString(build(scheme, hasAuthority, authority, path, hasFragment, fragment).c_str());
}

rString rUri::GetRelPathTo(const rUri& base) const {
  // Where no relative form can be given, the full address is returned instead, here and below.
  if (state_ == Empty || state_ == Invalid || base.state_ == Empty || base.state_ == Invalid) return GetString();
  if (scheme_ != base.scheme_ || hasAuthority_ != base.hasAuthority_ || authority_ != base.authority_)
    return GetString();

  if (hasFragment_ && base.hasFragment_ && path_ == base.path_) {
    rString target, from;
    rArchiveEntryName(fragment_, target);
    rArchiveEntryName(base.fragment_, from);
    std::string r = relativePath(dirOf(from.View()), target.View());
    return rString(r == "./" && target.IsEmpty() ? "." : r);
  }

  std::string_view p = path_.View(), b = base.path_.View();
  bool rooted = p.starts_with("/"), baseRooted = b.starts_with("/");
  bool local = scheme_.IsEmpty() || scheme_ == "file";
  // A path from the current folder and one from the root have no known folder in common. A ".." in
  // base hides the name of the folder it leaves, so no count of "../" can lead back into it.
  if (rooted != baseRooted || (local && isCwdRelative(p) != isCwdRelative(b)) ||
      hasDotDot(b))
    return GetString();
  rString r(relativePath(dirOf(b), p));
  if (hasFragment_) r += rString("#") + fragment_;
  return r;
}

// ---------------------------------------------------------------- conversions

rUri& rUri::ChangeToDir() {
  if (state_ == Empty || state_ == Invalid) return *this;
  if (hasFragment_) {
    if (fragment_ != "." && !fragment_.EndsWith("/")) fragment_ += "/";
  } else if (!path_.EndsWith("/")) {
    path_ += "/";
  }
  // Parsed again so that state and text_ follow the changed part.
  SetString(GetString().c_str());
  return *this;
}

rUri& rUri::ChangeToFile() {
  if (state_ == Empty || state_ == Invalid) return *this;
  if (hasFragment_) {
    while (fragment_.EndsWith("/")) fragment_.DeleteSubstring(fragment_.Length() - 1);
    if (fragment_.IsEmpty()) fragment_ = ".";
  } else {
    while (path_.Length() > 1 && path_.EndsWith("/")) path_.DeleteSubstring(path_.Length() - 1);
  }
  SetString(GetString().c_str());
  return *this;
}

rUri& rUri::operator+=(const char* text) {
  rString t(text);
  if (state_ == Empty) {
    SetString(t.c_str());
  } else if (state_ == Invalid) {
    text_ += t;
  } else if (hasFragment_) {
    SetString(build(scheme_, hasAuthority_, authority_, path_, true, fragment_ == "." ? t : fragment_ + t).c_str());
  } else {
    SetString(build(scheme_, hasAuthority_, authority_, path_ + t, false, rString()).c_str());
  }
  return *this;
}

rUri rUri::operator+(const char* text) const {
  rUri r(*this);
  r += text;
  return r;
}

// ---------------------------------------------------------------- catalogue schemes

namespace {

// The catalogue root: "Moxel.RootUri", or the data folder when it is unset.
rString moxelRootText() {
  rString root = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.RootUri");
  if (root.IsEmpty()) {
    // An empty XDG_DATA_HOME counts as unset; with HOME "/u" the data folder is then
    // "/u/.local/share".
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    rString data = xdg && *xdg ? rString(xdg) : rString(home ? home : "") + "/.local/share";
    root = fileUriOfLocalPath(data + "/Modulons/2.4/");
  }
  return root;
}

// "Moxel.LocalMap" (identifier -> address), copied under the environment's
// lock so that other threads may change it meanwhile.
std::vector<std::pair<rString, rString>> localMapCopy() {
  auto map = rEnvironment::GetValue<rEnvironment::StoreMap>(rEnvironment::GetGlobal(), "Moxel.LocalMap");
  std::vector<std::pair<rString, rString>> out;
  out.reserve(std::size_t(map.Count()));
  for (int i = 0; i < map.Count(); ++i) out.emplace_back(map.At(i).key, map.At(i).value);
  return out;
}

rUri moxelRoot() {
  rUri root(moxelRootText());
  if (root.GetParseState() == rUri::Relative) root = rUri(fileUriOfLocalPath(root.GetLocalPath()));
  // The closing slash makes the prefix test in fileToMoxel stop at a folder's end: root "/m/" does
  // not match "/m2/x".
  root.ChangeToDir();
  return root;
}

}  // namespace

bool rUri::ChangeScheme(const char* schemeText) {
  rString to = rString(schemeText).Lower();
  // False, with the address unchanged, also when it already has the scheme asked for.
  if (state_ == Empty || state_ == Invalid || to == scheme_) return false;
  const rString from = scheme_;

  auto fileToMoxel = [](const rUri& u, rUri& out) {
    rUri root = moxelRoot();
    rString rootPath = root.GetLocalPath();
    rString path = rUri(u.StringWithoutFragment()).GetLocalPath();
    if (rootPath.IsEmpty() || !path.StartsWith(rootPath.c_str())) return false;
    rString t = rString("moxel:") + rString(escapeLocal(path.Substring(rootPath.Length()).View()));
    if (u.hasFragment_) t += rString("#") + u.fragment_;
    out = rUri(t);
    return true;
  };
  auto moxelToFile = [](const rUri& u, rUri& out) {
    rUri root = moxelRoot();
    // The root ends with "/", so leading slashes of the path are dropped; the path is still in its
    // escaped form and can join as it is.
    rString rel = u.path_;
    while (rel.StartsWith("/")) rel.DeleteSubstring(0, 1);
    rString t = root.GetString() + rel;
    if (u.hasFragment_) t += rString("#") + u.fragment_;
    out = rUri(t);
    return out.GetParseState() != Invalid;
  };
  auto byValue = [](const rString& value, rUri& out) {
    for (auto& [id, v] : localMapCopy())
      if (v == value) {
        out = rUri(rString("nwid:") + id);
        return true;
      }
    return false;
  };
  auto byId = [](const rString& id, rUri& out) {
    for (auto& [k, v] : localMapCopy())
      if (k == id) {
        rUri u(v);
        // A map entry may lead to a moxel or a file address; another scheme counts as not found.
        if (u.scheme_ != "moxel" && u.scheme_ != "file") return false;
        out = u;
        return true;
      }
    return false;
  };

  rUri out;
  bool done = false;
  if (from == "file") {
    if (to == "moxel") {
      done = fileToMoxel(*this, out);
    } else if (to == "nwid") {
      rUri m;
      // The map may hold either form, so the file address is tried first and its moxel form next.
      done = byValue(GetString(), out) || (fileToMoxel(*this, m) && byValue(m.GetString(), out));
    }
  } else if (from == "moxel") {
    if (to == "file")
      done = moxelToFile(*this, out);
    else if (to == "nwid")
      done = byValue(GetString(), out);
  } else if (from == "nwid") {
    if (to == "moxel") {
      done = byId(path_, out);
    } else if (to == "file") {
      done = byId(path_, out);
      // The map may lead to a moxel address, which takes a second step to reach the file; the copy
      // keeps input and result apart.
      if (done && out.scheme_ == "moxel") done = moxelToFile(rUri(out), out);
    }
  }
  if (!done) return false;
  *this = out;
  return scheme_ != from;
}

// ---------------------------------------------------------------- local files

rString rUri::GetLocalPath() const {
  if (state_ == Empty || state_ == Invalid) return rString();
  // Returned as written: without a scheme "%" is no escape, which is why LocalChild uses the file
  // form for names that hold one.
  if (scheme_.IsEmpty()) return path_;
  if (scheme_ == "moxel" || scheme_ == "nwid") {
    rUri f(*this);
    if (!f.ChangeScheme("file")) return rString();
    return f.GetLocalPath();
  }
  if (scheme_ != "file") return rString();
  // A file on another host has no local path, so callers get an empty text.
  if (hasAuthority_ && !authority_.IsEmpty() && !authority_.EqualsIC("localhost")) return rString();
  std::string_view p = path_.View();
  // "/./a" becomes "./a", which the system resolves from the current folder.
  if (isCwdRelative(p)) p.remove_prefix(1);
  return unescapeLocal(p);
}

int rUri::GetEntry(rFileSystem::Entry& entry) const {
  if (state_ == Empty || state_ == Invalid) return EntryAbsent;
  if (scheme_ == "moxel" || scheme_ == "nwid") {
    rUri f(*this);
    if (!f.ChangeScheme("file")) return EntryAbsent;
    return f.GetEntry(entry);
  }
  if (!scheme_.IsEmpty() && scheme_ != "file") {
    // A scheme the program serves (a mail program for "mailto") exists as a
    // whole; there is nothing of it to list.
    if (!rSchemeHandler::IsHandled(scheme_)) return NoHandler;
    entry = rFileSystem::Entry();
    entry.name = GetString();
    return EntryExists;
  }
  rString local = GetLocalPath();
  if (local.IsEmpty()) return NoHandler;
  if (hasFragment_) {
    rString name;
    if (!rArchiveEntryName(fragment_, name)) return EntryAbsent;
    return rArchiveModule::GetEntry(local, name, entry);
  }
  std::string_view p = local.View();
  while (p.size() > 1 && p.ends_with('/')) p.remove_suffix(1);
  // The name is what follows the last slash once closing slashes are cut: "/a/b/" is called "b".
  std::size_t slash = p.rfind('/');
  rFileSystem::Entry e;
  if (!rStatFileEntry(local.Str(), rString(slash == std::string_view::npos ? p : p.substr(slash + 1)), e))
    return EntryAbsent;
  // Assigned after success, so a missing file leaves entry as the caller passed it.
  entry = e;
  return EntryExists;
}

rStream* rUri::Open(int mode, int /*flag*/) const {
  rString text = GetString();
  // Refusals come back as a failed stream with a text, not as null, so callers must look at the
  // stream's error.
  if (state_ == Empty) return rNewFailedStream(text, "No address to open");
  if (state_ == Invalid) {
    // A refused entry name and a malformed address share the Invalid state; the part behind "#" is
    // checked again to word the message.
    int hash = text.Pos('#');
    rString entry;
    if (hash >= 0 && !rArchiveEntryName(text.Substring(hash + 1), entry))
      return rNewFailedStream(
          text, Format("Cannot open \"%s\": the entry name leaves its archive", text.c_str()));
    return rNewFailedStream(text, Format("\"%s\" is not a valid address", text.c_str()));
  }
  if (scheme_ == "moxel" || scheme_ == "nwid") {
    rUri f(*this);
    if (!f.ChangeScheme("file"))
      return rNewFailedStream(text, Format("\"%s\" has no file", text.c_str()));
    rStream* s = f.Open(mode);
    // The stream shows the address asked for, not the file it led to.
    s->SetUriText(text);
    return s;
  }
  if (scheme_ == "winreg")
    return (mode & Write) ? rNewFailedStream(text, Format("Cannot write \"%s\": registry values are read only",
                                                          text.c_str()))
                          : rOpenWinRegValue(text);
  if (!scheme_.IsEmpty() && scheme_ != "file" && (mode & Write) && rSchemeHandler::IsHandled(scheme_))
    return rSchemeHandler::OpenForWriting(scheme_, text);
  if (!scheme_.IsEmpty() && scheme_ != "file" && !(mode & Write) && rSchemeHandler::IsReadable(scheme_))
    return rSchemeHandler::OpenForReading(scheme_, text);
  rString local = (scheme_.IsEmpty() || scheme_ == "file") ? GetLocalPath() : rString();
  if (local.IsEmpty()) return rNewFailedStream(text, Format("Cannot open \"%s\": no handler for this address", text.c_str()));
  if (hasFragment_) {
    rString entry;
    rArchiveEntryName(fragment_, entry);
    return rArchiveModule::OpenEntry(local, entry, mode, text);
  }
  struct stat st;
  // On Linux a folder can be opened for reading and fails at the first read, so it is refused
  // here. A failed stat goes on, as a file to be written need not exist yet.
  if (::stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return rNewFailedStream(text, Format("\"%s\" is a folder, not a file", text.c_str()));
  auto* s = new rFileStream(local.c_str(), mode);
  s->SetUriText(text);
  return s;
}

rString rUri::NamedFileRefusal() const { return NamedFileRefusal(rArchiveModule::MaxEntrySize()); }

rString rUri::NamedFileRefusal(std::int64_t limit) const {
  rString local = GetLocalPath();
  struct stat st;
  // An empty result means no objection, not that the file exists: a missing one is left for Open
  // to report.
  if (local.IsEmpty() || ::stat(local.c_str(), &st) != 0) return rString();
  // Opening a pipe can block, and a device may have no end.
  if (!S_ISREG(st.st_mode)) return rLocalText("\"%1\" is not a regular file", local.c_str());
  // An archive entry is bounded when it is inflated; a plain file here.
  if (!hasFragment_ && std::int64_t(st.st_size) > limit)
    return limit == rArchiveModule::MaxEntrySize()
               ? rLocalText("\"%1\" is larger than the limit of %2 bytes (\"Moxel.MaxEntrySize\")", local.c_str(),
                            Format("%lld", static_cast<long long>(limit)).c_str())
               : rLocalText("\"%1\" is larger than the limit of %2 bytes", local.c_str(),
                            Format("%lld", static_cast<long long>(limit)).c_str());
  return rString();
}

rStream* rUri::OpenNamed(int mode) const {
  if (rString refused = NamedFileRefusal(); !refused.IsEmpty()) return rNewFailedStream(GetString(), refused);
  // Masking leaves just the Binary flag, so a caller's Write does not get through.
  return Open(mode & Binary);
}

rStream* rUri::OpenNamed(int mode, std::int64_t limitIn) const {
  // limitIn can lower the general bound but not raise it.
  const std::int64_t limit = std::min(limitIn, rArchiveModule::MaxEntrySize());
  // Resolved here so that limit also reaches an archive entry behind the address; Open takes no
  // limit.
  if (scheme_ == "moxel" || scheme_ == "nwid") {
    rUri f(*this);
    if (!f.ChangeScheme("file")) return Open(mode & Binary);  // the failure names the address
    rStream* s = f.OpenNamed(mode, limit);
    s->SetUriText(GetString());
    return s;
  }
  if (rString refused = NamedFileRefusal(limit); !refused.IsEmpty()) return rNewFailedStream(GetString(), refused);
  const rString local = (scheme_.IsEmpty() || scheme_ == "file") ? GetLocalPath() : rString();
  if (state_ == Empty || state_ == Invalid || local.IsEmpty() || !hasFragment_) return Open(mode & Binary);
  rString entry;
  if (!rArchiveEntryName(fragment_, entry)) return Open(mode & Binary);
  // The entry is refused by its header, or where it inflates past limit.
  return rArchiveModule::OpenEntry(local, entry, mode & Binary, GetString(), limit);
}

rUri rStream::GetUri() const { return rUri(GetUriText()); }
