#pragma once
// What the geometry reader (rgeoreader.cpp) and its import helper
// (tools/zsgeometry.cpp) say to each other; each message goes as
// foundation/rhelperprocess.h frames it. Numbers in native order, texts as
// a 64-bit length and their bytes.
//
//   reader -> helper   the request: kVersion, memory growth in bytes,
//                      processor seconds, the file's bare name; then the
//                      file's bytes as they are
//   helper -> reader   'F' name       a file the import library opens
//   reader -> helper   found, bytes
//   helper -> reader   'R' reason     the import library refused the file;
//                      'N', 'L' (and an empty reason): no reader knows the
//                      format, a scene too large to send
//   helper -> reader   'S' the scene: its meshes (name, points, texture
//                      coordinates when there are, faces as corner counts
//                      and corners), then each placement of a mesh in the
//                      node tree (mesh index, the node's matrix with those
//                      above it applied)
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace rGeoWire {

constexpr std::uint32_t kVersion = 2;
// How the helper ends when its memory bound stops it.
constexpr int kExitTooLarge = 4;
// The longest request or answer to a question the helper takes.
constexpr std::uint32_t kMaxRequest = 0xFFFFFFF0u;

class Writer {
public:
  template <class T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void PutText(std::string_view text) {
    Put(std::uint64_t(text.size()));
    bytes_.append(text);
  }
  void PutRaw(const void* data, std::size_t n) { bytes_.append(static_cast<const char*>(data), n); }
  std::string& Bytes() { return bytes_; }

private:
  std::string bytes_;
};

// Reads what a Writer wrote; every read past the end fails and leaves the
// reader failed.
class Reader {
public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  template <class T>
  bool Get(T* value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return Raw(value, sizeof *value);
  }
  bool GetText(std::string* text) {
    std::uint64_t n = 0;
    if (!Get(&n) || n > Left()) return Fail();
    text->assign(bytes_.substr(at_, std::size_t(n)));
    at_ += std::size_t(n);
    return true;
  }
  bool Raw(void* into, std::size_t n) {
    if (failed_ || n > Left()) return Fail();
    // An empty read copies nothing: the source of an empty message and the
    // target of an empty list may both be null, which memcpy does not take.
    if (n) std::memcpy(into, bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  // Whether count items of size bytes each can still follow.
  bool Holds(std::uint64_t count, std::size_t size) const { return !failed_ && count <= Left() / size; }
  std::size_t Left() const { return bytes_.size() - at_; }
  bool Ok() const { return !failed_; }

private:
  bool Fail() {
    failed_ = true;
    return false;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// A name the import library uses for a file, as both ends compare it:
// backslashes as slashes, without leading "./".
inline std::string CleanName(const char* file) {
  std::string f = file ? file : "";
  for (char& c : f)
    if (c == '\\') c = '/';
  while (f.rfind("./", 0) == 0) f.erase(0, 2);
  return f;
}

}  // namespace rGeoWire
