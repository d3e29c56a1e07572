#pragma once
// Zip archives made for tests with libzip itself, and the byte surgery that
// turns them into damaged or lying ones: a flipped data byte (a checksum
// that fails), another compression method, another recorded size.
#include <cstdint>
#include <string>
#include <vector>

namespace zstest {

struct ZipEntry {
  std::string name;
  std::string data;
  bool store = false;    // uncompressed (deflated otherwise)
  bool encrypt = false;  // traditional PKWARE encryption, password "secret"
};

// Writes a new archive at path; fails the current test when libzip refuses.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);

// The entry names of the archive at path in the order they are stored;
// empty (and the current test failed) when libzip cannot open it.
std::vector<std::string> ZipEntryNames(const std::string& path);

// Header fields of one entry, changed alike in its local and central headers.
enum class ZipField { Method, UncompressedSize };
void PatchZipEntry(const std::string& path, const std::string& entry, ZipField field, std::uint32_t value);
// Points the central directory's entry at the stored data of from (method,
// checksum, sizes and local header taken over), as a crafted archive whose
// many entries share one body does; the entry's own data stays unused.
void ShareZipBody(const std::string& path, const std::string& entry, const std::string& from);
// Flips the first stored byte of the entry's data.
void CorruptZipEntry(const std::string& path, const std::string& entry);

}  // namespace zstest
