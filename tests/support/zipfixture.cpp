/*
 * Writes archives with libzip, then edits their bytes directly to get ones that libzip itself
 * would not write. The editing functions take the same path: read the whole file, find the entry's
 * headers, overwrite fields at fixed offsets, write the file back. The edits keep the length, so
 * the offsets recorded in the archive stay valid. A failed ASSERT leaves only the function it
 * stands in, so the caller runs on.
 */
#include "zipfixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>

#include "testsupport.h"

namespace zstest {

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  std::remove(path.c_str());
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr) << "zip_open " << code;
  for (const ZipEntry& e : entries) {
    // libzip does not copy the data: entries has to stay alive and unchanged until zip_close has
    // read it.
    zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    ASSERT_NE(src, nullptr);
    zip_int64_t i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0) << zip_strerror(za);
    ASSERT_EQ(zip_set_file_compression(za, zip_uint64_t(i), e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0), 0);
    if (e.encrypt) {
      ASSERT_EQ(zip_file_set_encryption(za, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, "secret"), 0) << zip_strerror(za);
    }
  }
  // Compressing and writing happen only here, so errors in them show up here and not in the loop.
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

std::vector<std::string> ZipEntryNames(const std::string& path) {
  std::vector<std::string> names;
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
  // ASSERT needs a void function, so this one uses EXPECT and returns by hand.
  EXPECT_NE(za, nullptr) << "zip_open " << code << " " << path;
  if (!za) return names;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i)
    if (const char* name = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW)) names.emplace_back(name);
  // Closes without writing and frees the names libzip handed out; the vector holds copies.
  zip_discard(za);
  return names;
}

namespace {

std::uint32_t Get(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  // Zip numbers are little-endian: the bytes 34 12 (hex) read with n = 2 give 0x1234. The cast
  // keeps bytes from 0x80 up from turning negative.
  for (int k = n - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(k)]);
  return v;
}

void Put(std::string& b, std::size_t at, int n, std::uint32_t v) {
  // Bits above the n bytes are dropped.
  for (int k = 0; k < n; ++k) b[at + std::size_t(k)] = char((v >> (8 * k)) & 0xff);
}

// Offsets of the central and local headers of entry; npos when absent.
void FindHeaders(const std::string& b, const std::string& entry, std::size_t& central, std::size_t& local) {
  central = local = std::string::npos;
  for (std::size_t at = b.find("PK\1\2"); at != std::string::npos; at = b.find("PK\1\2", at + 4)) {
    std::uint32_t nameLength = Get(b, at + 28, 2);
    // The name follows the 46 fixed bytes of a central header. The first entry of that name wins.
    if (b.compare(at + 46, nameLength, entry) == 0 && nameLength == entry.size()) {
      central = at;
      // Used directly as an index into b, so the archive has to begin at the file's first byte.
      local = Get(b, at + 42, 4);
      return;
    }
  }
}

}  // namespace

void PatchZipEntry(const std::string& path, const std::string& entry, ZipField field, std::uint32_t value) {
  std::string b = ReadFile(path);
  std::size_t central, local;
  FindHeaders(b, entry, central, local);
  ASSERT_NE(central, std::string::npos) << entry;
  if (field == ZipField::Method) {
    // The central header has one more 2-byte field in front, so its offsets are 2 higher than the
    // local ones.
    Put(b, central + 10, 2, value);
    Put(b, local + 8, 2, value);
  } else {
    Put(b, central + 24, 4, value);
    Put(b, local + 22, 4, value);
  }
  WriteFile(path, b);
}

void ShareZipBody(const std::string& path, const std::string& entry, const std::string& from) {
  std::string b = ReadFile(path);
  std::size_t central, local, fromCentral, fromLocal;
  FindHeaders(b, entry, central, local);
  FindHeaders(b, from, fromCentral, fromLocal);
  ASSERT_NE(central, std::string::npos) << entry;
  ASSERT_NE(fromCentral, std::string::npos) << from;
  // Flags, method, time, date, checksum and both sizes; then the offset.
  b.replace(central + 8, 20, b, fromCentral + 8, 20);
  Put(b, central + 42, 4, std::uint32_t(fromLocal));
  WriteFile(path, b);
}

void CorruptZipEntry(const std::string& path, const std::string& entry) {
  std::string b = ReadFile(path);
  std::size_t central, local;
  FindHeaders(b, entry, central, local);
  ASSERT_NE(central, std::string::npos) << entry;
  // The data follows the 30 fixed bytes, the name and the extra field: with a 5-byte name and no
  // extra field it starts at local + 35. The lengths come from the local header, as its extra
  // field may differ from the central one.
  std::size_t data = local + 30 + Get(b, local + 26, 2) + Get(b, local + 28, 2);
  b[data] = char(b[data] ^ 0x5a);
  WriteFile(path, b);
}

}  // namespace zstest
