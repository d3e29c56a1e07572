#include "foundation/rarchive.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rfilereplace.h"
#include "foundation/rstream.h"

namespace {

// --- entry content within the memory budget ---------------------------------------

std::atomic<std::int64_t> memoryBudget{rArchiveModule::DefaultMemoryBudget};
std::atomic<std::int64_t> heldBytes{0};
std::atomic<std::int64_t> peakBytes{0};

// Takes n bytes of the budget; false (nothing taken) when they do not fit.
bool takeBudget(std::int64_t n) {
  const std::int64_t budget = memoryBudget.load();
  std::int64_t held = heldBytes.load();
  do {
    if (held + n > budget) return false;
  } while (!heldBytes.compare_exchange_weak(held, held + n));
  std::int64_t peak = peakBytes.load();
  while (held + n > peak && !peakBytes.compare_exchange_weak(peak, held + n)) {
  }
  return true;
}

void giveBudget(std::int64_t n) { heldBytes -= n; }

// The content of one entry: in memory while the archives' budget has room,
// else in an unnamed file, so that what an entry holds never decides how
// much memory its reading or writing takes. Filled by Append, then read
// with ReadAt (also from several threads: it no longer changes then).
class EntryData {
public:
  // spillFolder: where the file goes when the content leaves memory (the
  // archive's own folder); the temporary folder when that cannot take it.
  explicit EntryData(std::string spillFolder) : spillFolder_(std::move(spillFolder)) {}
  ~EntryData() {
    giveBudget(charged_);
    if (fd_ >= 0) ::close(fd_);
  }
  EntryData(const EntryData&) = delete;
  EntryData& operator=(const EntryData&) = delete;

  std::int64_t Size() const { return size_; }

  // False with err when the spill file cannot be made or written.
  bool Append(const char* data, std::size_t n, std::string& err) {
    if (n == 0) return true;
    if (fd_ < 0) {
      const std::size_t need = mem_.size() + n;
      if (need <= mem_.capacity()) {
        mem_.append(data, n);
        size_ += std::int64_t(n);
        return true;
      }
      // Grown by doubling, as a string grows, but each growth is taken from
      // the budget before it is made.
      const std::size_t capacity = std::max(need, 2 * mem_.capacity());
      const std::int64_t more = std::int64_t(capacity) - charged_;
      if (takeBudget(more)) {
        mem_.reserve(capacity);
        charged_ += more;
        mem_.append(data, n);
        size_ += std::int64_t(n);
        return true;
      }
      if (!Spill(err)) return false;
    }
    return WriteAll(data, n, size_, err) && (size_ += std::int64_t(n), true);
  }

  // Up to n bytes from pos; the count, 0 at the end, -1 on a read error.
  std::int64_t ReadAt(std::int64_t pos, void* buf, std::size_t n) const {
    if (pos >= size_) return 0;
    const std::size_t take = std::size_t(std::min<std::int64_t>(std::int64_t(n), size_ - pos));
    if (fd_ < 0) {
      std::memcpy(buf, mem_.data() + pos, take);
      return std::int64_t(take);
    }
    for (;;) {
      const ssize_t got = ::pread(fd_, buf, take, off_t(pos));
      if (got >= 0) return got;
      if (errno != EINTR) return -1;
    }
  }

  // Copies all of other's content after this one's.
  bool AppendFrom(const EntryData& other, std::string& err) {
    char buf[65536];
    for (std::int64_t pos = 0;;) {
      const std::int64_t n = other.ReadAt(pos, buf, sizeof buf);
      if (n < 0) {
        err = std::strerror(errno);
        return false;
      }
      if (n == 0) return true;
      if (!Append(buf, std::size_t(n), err)) return false;
      pos += n;
    }
  }

private:
  static int OpenUnnamed(const std::string& folder) {
    if (folder.empty()) return -1;
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    std::string name = folder + "/.entry.XXXXXX";
    const int named = ::mkstemp(name.data());
    if (named >= 0) ::unlink(name.c_str());
    return named;
  }

  bool Spill(std::string& err) {
    fd_ = OpenUnnamed(spillFolder_);
    if (fd_ < 0) {
      std::error_code ec;
      fd_ = OpenUnnamed(std::filesystem::temp_directory_path(ec).string());
    }
    if (fd_ < 0) {
      err = Format("Cannot make a file for an entry's content: %s", std::strerror(errno)).Str();
      return false;
    }
    if (!WriteAll(mem_.data(), mem_.size(), 0, err)) return false;
    std::string().swap(mem_);
    giveBudget(charged_);
    charged_ = 0;
    return true;
  }

  bool WriteAll(const char* data, std::size_t n, std::int64_t at, std::string& err) {
    while (n > 0) {
      const ssize_t put = ::pwrite(fd_, data, n, off_t(at));
      if (put < 0) {
        if (errno == EINTR) continue;
        err = Format("Cannot write an entry's content: %s", std::strerror(errno)).Str();
        return false;
      }
      data += put;
      n -= std::size_t(put);
      at += put;
    }
    return true;
  }

  std::string spillFolder_;
  std::string mem_;
  std::int64_t charged_ = 0;  // bytes of the budget mem_ holds
  std::int64_t size_ = 0;
  int fd_ = -1;
};

// A zip source over an entry's content, read when the archive is committed.
struct ContentSource {
  std::shared_ptr<EntryData> data;
  std::int64_t time = 0;
  std::int64_t pos = 0;
  zip_error_t error;
};

zip_int64_t contentSourceCallback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* src = static_cast<ContentSource*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      src->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::int64_t n = src->data->ReadAt(src->pos, data, std::size_t(std::min<zip_uint64_t>(len, 1u << 30)));
      if (n < 0) {
        zip_error_set(&src->error, ZIP_ER_READ, errno);
        return -1;
      }
      src->pos += n;
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = zip_uint64_t(src->data->Size());
      st->mtime = time_t(src->time);
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&src->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&src->error);
      delete src;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// One archive of the cache. Its zip handle is used only under the cache lock.
struct Archive {
  std::string path;
  zip_t* za = nullptr;
  int holders = 0;
  // Entries written in this session: libzip cannot read back data that is
  // not committed yet, so reads of these entries are served from here. The
  // contents also back the zip sources until the commit.
  struct Written {
    std::shared_ptr<EntryData> data;
    std::int64_t time = 0;
  };
  std::map<std::string, Written> written;
  std::string Folder() const { return std::filesystem::path(path).parent_path().string(); }
};

std::string zipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

// Writes the archive's changes and closes it; answers the error text or "".
std::string commit(Archive& a) {
  if (!a.za) return {};
  std::string err;
  if (zip_close(a.za) != 0) {
    err = Format("Cannot write archive \"%s\": %s", a.path.c_str(), zip_strerror(a.za)).Str();
    zip_discard(a.za);
  }
  a.za = nullptr;
  a.written.clear();
  return err;
}

class Cache {
public:
  ~Cache() {
    // Whatever is still open at exit is committed rather than lost.
    std::lock_guard<std::mutex> lock(m);
    for (auto& [k, a] : archives) commit(*a);
  }

  std::mutex m;
  std::map<std::string, std::unique_ptr<Archive>> archives;
  int instances = 0;
  std::string lastError;

  // Under the lock: the cached archive, opened when needed; null with err set
  // when it cannot be opened. create makes a missing archive.
  Archive* Acquire(const rString& path, bool create, std::string& err) {
    std::string key = Key(path.Str());
    auto it = archives.find(key);
    if (it == archives.end()) {
      // libzip would block on a FIFO and read a device without end: only a
      // regular file (or a missing one, to be created) is an archive.
      std::error_code ec;
      auto status = std::filesystem::status(key, ec);
      if (std::filesystem::is_directory(status)) {
        err = Format("Cannot open archive \"%s\": it is a folder", path.c_str()).Str();
        return nullptr;
      }
      if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        err = Format("Cannot open archive \"%s\": it is not a regular file", path.c_str()).Str();
        return nullptr;
      }
      int code = 0;
      zip_t* za = zip_open(key.c_str(), create ? ZIP_CREATE : 0, &code);
      if (!za) {
        err = Format("Cannot open archive \"%s\": %s", path.c_str(), zipErrorText(code).c_str()).Str();
        return nullptr;
      }
      auto a = std::make_unique<Archive>();
      a->path = key;
      a->za = za;
      it = archives.emplace(key, std::move(a)).first;
    }
    ++it->second->holders;
    return it->second.get();
  }

  // Under the lock: drops one holder; the last one commits. Answers the
  // commit's error text.
  std::string Release(Archive* a) {
    if (--a->holders > 0 || instances > 0) return {};
    std::string err = commit(*a);
    archives.erase(a->path);
    return err;
  }

  void CommitIdle() {
    for (auto it = archives.begin(); it != archives.end();) {
      if (it->second->holders > 0) {
        ++it;
        continue;
      }
      std::string err = commit(*it->second);
      if (!err.empty()) lastError = err;
      it = archives.erase(it);
    }
  }

  static std::string Key(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(path, ec);
    if (ec) p = std::filesystem::absolute(path, ec).lexically_normal();
    return p.string();
  }
};

Cache& cache() {
  static Cache c;
  return c;
}

class FailedStream : public rStream {
public:
  FailedStream(const rString& uri, const rString& error) {
    SetUriText(uri);
    SetError(OpenError, error);
    SetOpen(false);
  }

protected:
  std::size_t DoRead(void*, std::size_t) override { return 0; }
  std::size_t DoWrite(const void*, std::size_t) override { return 0; }
};

// A stream over one entry. Reading takes the whole entry at open (so a
// damaged entry fails at once and the archive is not touched while the
// caller reads); writing collects the bytes and hands them to the archive
// when the stream closes. Either way the content is an EntryData: in memory
// within the budget, else in a file.
class EntryStream : public rStream {
public:
  EntryStream(Archive* a, std::string entry, bool write, std::shared_ptr<EntryData> data)
      : archive_(a), entry_(std::move(entry)), write_(write), data_(std::move(data)) {}
  ~EntryStream() override {
    Close();
    Detach();
  }

protected:
  std::size_t DoRead(void* buf, std::size_t n) override {
    if (write_ || !data_) return 0;
    const std::int64_t got = data_->ReadAt(pos_, buf, n);
    if (got < 0) {
      SetError(ReadError, Format("Cannot read entry \"%s\": %s", entry_.c_str(), std::strerror(errno)));
      return 0;
    }
    pos_ += got;
    return std::size_t(got);
  }
  std::size_t DoWrite(const void* data, std::size_t n) override {
    if (!write_ || !data_) return 0;
    std::string err;
    if (!data_->Append(static_cast<const char*>(data), n, err)) {
      SetError(WriteError, Format("Cannot write entry \"%s\": %s", entry_.c_str(), err.c_str()));
      return 0;
    }
    return n;
  }
  void DoClose() override {
    if (write_ && archive_ && GetError() == NoError) Store();
    data_.reset();
    Detach();
  }

private:
  void Store() {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.m);
    const std::int64_t now = std::int64_t(std::time(nullptr));
    auto* content = new ContentSource{data_, now, 0, {}};
    zip_error_init(&content->error);
    zip_source_t* src = zip_source_function(archive_->za, contentSourceCallback, content);
    if (!src) {
      zip_error_fini(&content->error);
      delete content;
      SetError(WriteError, Format("Cannot write entry \"%s\": %s", entry_.c_str(), zip_strerror(archive_->za)));
      return;
    }
    if (zip_file_add(archive_->za, entry_.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(src);
      SetError(WriteError, Format("Cannot write entry \"%s\": %s", entry_.c_str(), zip_strerror(archive_->za)));
      return;
    }
    archive_->written[entry_] = Archive::Written{data_, now};
  }

  void Detach() {
    if (!archive_) return;
    Cache& c = cache();
    std::string err;
    {
      std::lock_guard<std::mutex> lock(c.m);
      err = c.Release(archive_);
    }
    archive_ = nullptr;
    if (!err.empty()) SetError(WriteError, err);
  }

  Archive* archive_;
  std::string entry_;
  bool write_;
  std::shared_ptr<EntryData> data_;
  std::int64_t pos_ = 0;
};

bool isFolderOf(const std::string& name, const std::string& folder) {
  return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0;
}

// Under the lock: whether entry (without trailing "/") is a folder, stated or
// implied by the names below it.
bool isFolder(Archive& a, const std::string& entry) {
  std::string prefix = entry.empty() ? std::string() : entry + "/";
  if (prefix.empty()) return true;
  for (auto& [name, w] : a.written)
    if (isFolderOf(name, prefix) || name == prefix) return true;
  zip_int64_t n = zip_get_num_entries(a.za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(a.za, zip_uint64_t(i), 0);
    if (name && (prefix == name || isFolderOf(name, prefix))) return true;
  }
  return false;
}

// Under the lock: the content of an entry, inflated to at most limit bytes.
// Failures name the archive and the entry, with libzip's reason. An entry
// written in this session is shared, not copied.
bool readEntry(Archive& a, const std::string& entry, std::int64_t limit, std::shared_ptr<EntryData>& out,
               std::string& err, bool entryLimit = true) {
  auto fail = [&](const std::string& reason) {
    out.reset();
    err = Format("Cannot read entry \"%s\" of archive \"%s\": %s", entry.c_str(), a.path.c_str(), reason.c_str())
              .Str();
    return false;
  };
  const long long cap = static_cast<long long>(limit);
  const char* const named = entryLimit ? " (\"Moxel.MaxEntrySize\")" : "";
  auto w = a.written.find(entry);
  if (w != a.written.end()) {
    if (w->second.data->Size() > limit)
      return fail(Format("it holds %lld bytes, more than the limit of %lld bytes%s",
                         static_cast<long long>(w->second.data->Size()), cap, named)
                      .Str());
    out = w->second.data;
    return true;
  }
  zip_int64_t idx = zip_name_locate(a.za, entry.c_str(), 0);
  if (idx < 0) {
    err = "No entry \"" + entry + "\" in the archive";
    return false;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  const bool claims = zip_stat_index(a.za, zip_uint64_t(idx), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE);
  if (claims && st.size > zip_uint64_t(limit))
    return fail(Format("its header gives %llu bytes, more than the limit of %lld bytes%s",
                       static_cast<unsigned long long>(st.size), cap, named)
                    .Str());
  zip_file_t* f = zip_fopen_index(a.za, zip_uint64_t(idx), 0);
  if (!f) return fail(zip_strerror(a.za));
  out = std::make_shared<EntryData>(a.Folder());
  // The header's size is only a claim: what is kept grows with what really
  // comes out, and inflation stops at the first byte past the size the
  // headers give (an entry that lies about its size is refused there, not
  // at the limit), or past the limit when they give none.
  const std::int64_t bound = claims ? std::int64_t(st.size) : limit;
  auto tooLong = [&] {
    zip_fclose(f);
    if (claims)
      return fail(Format("it inflates to more than the %llu bytes its header gives",
                         static_cast<unsigned long long>(st.size))
                      .Str());
    return fail(Format("it inflates to more than the limit of %lld bytes%s", cap, named).Str());
  };
  char buf[16384];
  for (;;) {
    // One byte more than may still come, so that an entry running over
    // shows at once.
    const std::int64_t room = bound - out->Size();
    const std::size_t want = std::size_t(std::min<std::int64_t>(std::int64_t(sizeof buf), room + 1));
    zip_int64_t n = zip_fread(f, buf, want);
    if (n < 0) {
      std::string reason = zip_file_strerror(f);
      zip_fclose(f);
      return fail(reason);
    }
    if (n == 0) break;
    if (n > room) return tooLong();
    std::string why;
    if (!out->Append(buf, std::size_t(n), why)) {
      zip_fclose(f);
      return fail(why);
    }
  }
  // A checksum that does not match may show only when the file is closed.
  if (int code = zip_fclose(f); code != 0) return fail(zipErrorText(code));
  return true;
}

}  // namespace

rStream* rNewFailedStream(const rString& uri, const rString& error) { return new FailedStream(uri, error); }

rArchiveModule::Instance::Instance() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.m);
  ++c.instances;
}

rArchiveModule::Instance::~Instance() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.m);
  if (--c.instances == 0) c.CommitIdle();
}

std::int64_t rArchiveModule::MaxEntrySize() {
  int set = rEnvironment::GetValue<rStoreInt>(rEnvironment::GetGlobal(), "Moxel.MaxEntrySize");
  return set > 0 ? std::int64_t(set) : DefaultMaxEntrySize;
}

std::int64_t rArchiveModule::MemoryBudget() { return memoryBudget.load(); }

void rArchiveModule::SetMemoryBudget(std::int64_t bytes) {
  memoryBudget.store(bytes > 0 ? bytes : DefaultMemoryBudget);
}

std::int64_t rArchiveModule::HeldBytes() { return heldBytes.load(); }

std::int64_t rArchiveModule::PeakHeldBytes() { return peakBytes.load(); }

void rArchiveModule::ResetPeakHeldBytes() { peakBytes.store(heldBytes.load()); }

rString rArchiveModule::TakeLastError() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.m);
  rString e(std::move(c.lastError));
  c.lastError.clear();
  return e;
}

rStream* rArchiveModule::OpenEntry(const rString& archivePath, const rString& entryName, int mode,
                                   const rString& uriText) {
  // Read before the cache lock: the environment has a lock of its own.
  return OpenEntry(archivePath, entryName, mode, uriText, MaxEntrySize());
}

rStream* rArchiveModule::OpenEntry(const rString& archivePath, const rString& entryName, int mode,
                                   const rString& uriText, std::int64_t limitIn) {
  const std::string& entry = entryName.Str();
  bool write = mode & rUri::Write;
  if (entry.empty() || entry.back() == '/')
    return new FailedStream(uriText, Format("\"%s\" is a folder, not a file", uriText.c_str()));

  const std::int64_t entryLimit = MaxEntrySize();
  const std::int64_t limit = std::min(limitIn, entryLimit);
  Cache& c = cache();
  std::string err;
  std::shared_ptr<EntryData> data;
  Archive* a = nullptr;
  {
    std::lock_guard<std::mutex> lock(c.m);
    a = c.Acquire(archivePath, write, err);
    if (a) {
      bool ok = true;
      if (!write) {
        ok = readEntry(*a, entry, limit, data, err, limit == entryLimit);
      } else {
        std::shared_ptr<EntryData> old;
        std::string ignored;
        data = std::make_shared<EntryData>(a->Folder());
        // Create without truncate appends, as for local files.
        if ((mode & rUri::Create) && !(mode & rUri::Truncate) && readEntry(*a, entry, limit, old, ignored))
          ok = data->AppendFrom(*old, err);
      }
      if (!ok) {
        c.Release(a);  // nothing was changed, so there is nothing to commit
        a = nullptr;
      }
    }
  }
  if (!a) return new FailedStream(uriText, Format("Cannot open \"%s\": %s", uriText.c_str(), err.c_str()));
  auto* s = new EntryStream(a, entry, write, std::move(data));
  s->SetBinary(mode & rUri::Binary);
  s->SetUriText(uriText);
  return s;
}

int rArchiveModule::GetEntry(const rString& archivePath, const rString& entryName, rFileSystem::Entry& out) {
  std::string entry = entryName.Str();
  bool wantFolder = !entry.empty() && entry.back() == '/';
  if (wantFolder) entry.pop_back();

  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.m);
  std::string err;
  Archive* a = c.Acquire(archivePath, false, err);
  if (!a) return rUri::EntryAbsent;

  int result = rUri::EntryAbsent;
  rFileSystem::Entry e;
  e.attributes = ::access(a->path.c_str(), W_OK) == 0 ? rFileSystem::Writable : 0;
  auto slash = entry.rfind('/');
  e.name = entry.empty() ? std::filesystem::path(a->path).filename().string()
                         : entry.substr(slash == std::string::npos ? 0 : slash + 1);

  auto w = a->written.find(entry);
  zip_stat_t st;
  zip_stat_init(&st);
  if (!wantFolder && w != a->written.end()) {
    e.type = rFileSystem::File;
    e.size = w->second.data->Size();
    e.created = e.modified = e.accessed = w->second.time;
    result = rUri::EntryExists;
  } else if (!wantFolder && !entry.empty() && zip_stat(a->za, entry.c_str(), 0, &st) == 0) {
    e.type = rFileSystem::File;
    e.size = (st.valid & ZIP_STAT_SIZE) ? std::int64_t(st.size) : 0;
    e.created = e.modified = e.accessed = (st.valid & ZIP_STAT_MTIME) ? std::int64_t(st.mtime) : 0;
    result = rUri::EntryExists;
  } else if (isFolder(*a, entry)) {
    e.type = rFileSystem::Directory;
    if (!entry.empty() && zip_stat(a->za, (entry + "/").c_str(), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
      e.created = e.modified = e.accessed = std::int64_t(st.mtime);
    result = rUri::EntryExists;
  }
  std::string rerr = c.Release(a);
  if (!rerr.empty()) c.lastError = rerr;
  if (result == rUri::EntryExists) out = e;
  return result;
}

namespace {

// A raw entry name as stored in the zip: usable only when it is its own
// normalised form (no ".", "..", empty segment or leading "/") and holds no
// backslash or drive, so that no name read from an archive reaches outside
// the folder it is copied into.
bool plainEntryName(const std::string& raw) {
  if (raw.empty() || raw.front() == '/' || raw.find('\\') != std::string::npos) return false;
  std::string_view v(raw);
  if (v.back() == '/') v.remove_suffix(1);
  std::size_t start = 0;
  while (start <= v.size()) {
    std::size_t end = v.find('/', start);
    if (end == std::string_view::npos) end = v.size();
    std::string_view seg = v.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == ".." || seg.find(':') != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool rArchiveModule::ListFolder(const rString& archivePath, const rString& folderName,
                                std::vector<rFileSystem::Entry>& out, std::vector<rString>& refused, rString& err) {
  out.clear();
  refused.clear();
  std::string folder = folderName.Str();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.m);
  std::string why;
  Archive* a = c.Acquire(archivePath, false, why);
  if (!a) {
    err = rString(why);
    return false;
  }
  bool ok = true;
  if (!folder.empty() && !isFolder(*a, folder.substr(0, folder.size() - 1))) {
    err = Format("\"%s\" is not a folder of the archive \"%s\"", folder.c_str(), archivePath.c_str());
    ok = false;
  }
  std::map<std::string, rFileSystem::Entry> found;
  const int writable = ::access(a->path.c_str(), W_OK) == 0 ? rFileSystem::Writable : 0;
  auto take = [&](const std::string& raw, bool isWritten, std::int64_t size, std::int64_t time) {
    if (!plainEntryName(raw)) {
      if (raw.compare(0, folder.size(), folder) == 0 || folder.empty()) refused.emplace_back(raw);
      return;
    }
    if (!isFolderOf(raw, folder)) return;
    std::string rest = raw.substr(folder.size());
    std::size_t slash = rest.find('/');
    rFileSystem::Entry e;
    e.attributes = writable;
    e.created = e.modified = e.accessed = time;
    if (slash == std::string::npos) {
      e.name = rString(rest);
      e.type = rFileSystem::File;
      e.size = size;
      found[rest] = e;  // a file written in this session replaces the stored one
    } else {
      rest.resize(slash);
      e.name = rString(rest);
      e.type = rFileSystem::Directory;
      if (!found.count(rest) || !isWritten) found.emplace(rest, e);
    }
  };
  if (ok) {
    zip_int64_t n = zip_get_num_entries(a->za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(a->za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
      take(st.name, false, (st.valid & ZIP_STAT_SIZE) ? std::int64_t(st.size) : 0,
           (st.valid & ZIP_STAT_MTIME) ? std::int64_t(st.mtime) : 0);
    }
    for (auto& [name, w] : a->written) take(name, true, w.data->Size(), w.time);
  }
  std::string rerr = c.Release(a);
  if (!rerr.empty()) c.lastError = rerr;
  if (!ok) return false;
  out.reserve(found.size());
  for (auto& [k, e] : found) out.push_back(e);
  return true;
}

bool rArchiveModule::CreateFolder(const rString& archivePath, const rString& folderName, rString& err) {
  std::string folder = folderName.Str();
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return true;
  if (!plainEntryName(folder)) {
    err = Format("\"%s\" is not a folder name inside an archive", folder.c_str());
    return false;
  }
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.m);
  std::string why;
  Archive* a = c.Acquire(archivePath, true, why);
  if (!a) {
    err = rString(why);
    return false;
  }
  bool ok = true;
  zip_stat_t st;
  zip_stat_init(&st);
  if (a->written.count(folder) || zip_stat(a->za, folder.c_str(), 0, &st) == 0) {
    err = Format("Cannot create the folder \"%s\" in \"%s\": a file of that name exists", folder.c_str(),
                 archivePath.c_str());
    ok = false;
  } else if (!isFolder(*a, folder) && zip_dir_add(a->za, folder.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
    err = Format("Cannot create the folder \"%s\" in \"%s\": %s", folder.c_str(), archivePath.c_str(),
                 zip_strerror(a->za));
    ok = false;
  }
  std::string rerr = c.Release(a);
  if (ok && !rerr.empty()) {
    err = rString(rerr);
    ok = false;
  }
  return ok;
}

bool rArchiveModule::CreateEmpty(const rString& archivePath, rString& err) {
  // The end record alone is a whole archive without entries.
  static const char kEmpty[22] = {'P', 'K', 5, 6};
  {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.m);
    auto it = c.archives.find(Cache::Key(archivePath.Str()));
    if (it != c.archives.end()) {
      if (it->second->holders > 0) {
        err = Format("Cannot replace archive \"%s\": it is in use", archivePath.c_str());
        return false;
      }
      // The cached handle belongs to the file being replaced.
      zip_discard(it->second->za);
      it->second->za = nullptr;
      c.archives.erase(it);
    }
  }
  rString why;
  bool ok = rReplaceFile(archivePath.c_str(), [](rStream& s) { s.WriteBytes(kEmpty, sizeof kEmpty); }, &why);
  if (!ok) err = Format("Cannot write archive \"%s\": %s", archivePath.c_str(), why.c_str());
  return ok;
}

bool rArchiveModule::Commit(const rString& archivePath, rString& err) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.m);
  auto it = c.archives.find(Cache::Key(archivePath.Str()));
  if (it == c.archives.end()) return true;
  if (it->second->holders > 0) {
    err = Format("Cannot commit archive \"%s\": it is in use", archivePath.c_str());
    return false;
  }
  std::string e = commit(*it->second);
  c.archives.erase(it);
  if (!e.empty()) err = rString(e);
  return e.empty();
}

bool rArchiveEntryName(const rString& fragment, rString& entry) {
  std::string_view f = fragment.View();
  if (!f.empty() && f[0] == '/') return false;
  std::vector<std::string_view> out;
  bool trailing = false;
  std::size_t start = 0;
  while (start <= f.size()) {
    std::size_t end = f.find('/', start);
    if (end == std::string_view::npos) end = f.size();
    std::string_view seg = f.substr(start, end - start);
    if (seg == "..") {
      if (out.empty()) return false;
      out.pop_back();
      trailing = true;
    } else if (seg == "." || seg.empty()) {
      trailing = true;
    } else {
      out.push_back(seg);
      trailing = false;
    }
    start = end + 1;
  }
  std::string r;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) r += '/';
    r += out[i];
  }
  if (trailing && !out.empty()) r += '/';
  entry = rString(std::move(r));
  return true;
}

// --- rArchiveWriter ----------------------------------------------------------------

namespace {

std::atomic<rArchiveWriter::WriteHook> writeHook{nullptr};

// The zip form of entries, built in memory; false with err set.
bool packArchive(const std::vector<std::pair<std::string, std::string>>& entries, std::string& out,
                 std::string& err) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (!mem) {
    err = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  zip_source_keep(mem);  // the archive's close must leave the bytes to read
  zip_t* za = zip_open_from_source(mem, ZIP_TRUNCATE, &ze);
  if (!za) {
    err = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    zip_source_free(mem);
    return false;
  }
  zip_error_fini(&ze);
  for (const auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      err = Format("Cannot add entry \"%s\": %s", name.c_str(), zip_strerror(za)).Str();
      if (src) zip_source_free(src);
      zip_discard(za);
      zip_source_free(mem);
      return false;
    }
  }
  if (zip_close(za) != 0) {
    err = zip_strerror(za);
    zip_discard(za);
    zip_source_free(mem);
    return false;
  }
  bool ok = false;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_open(mem) == 0) {
    if (zip_source_stat(mem, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
      out.resize(std::size_t(st.size));
      ok = zip_source_read(mem, out.data(), st.size) == zip_int64_t(st.size);
    }
    if (!ok) err = zip_error_strerror(zip_source_error(mem));
    zip_source_close(mem);
  } else {
    err = zip_error_strerror(zip_source_error(mem));
  }
  zip_source_free(mem);
  return ok;
}

}  // namespace

rArchiveWriter::rArchiveWriter(const rString& path) : path_(path) {}

rArchiveWriter::~rArchiveWriter() = default;

void rArchiveWriter::SetWriteHook(WriteHook hook) { writeHook.store(hook); }

bool rArchiveWriter::Add(const rString& entry, std::string data) {
  rString name;
  if (entry.IsEmpty() || !rArchiveEntryName(entry, name) || name.IsEmpty() || name.EndsWith("/")) return false;
  for (auto& e : entries_)
    if (e.first == name.Str()) {
      e.second = std::move(data);
      return true;
    }
  entries_.emplace_back(name.Str(), std::move(data));
  return true;
}

bool rArchiveWriter::Has(const rString& entry) const {
  rString name;
  if (!rArchiveEntryName(entry, name)) return false;
  for (const auto& e : entries_)
    if (e.first == name.Str()) return true;
  return false;
}

bool rArchiveWriter::Commit(rString* error) {
  std::string bytes, err;
  if (entries_.empty()) err = "The archive has no entries";
  if (err.empty() && !packArchive(entries_, bytes, err))
    err = Format("Cannot write archive \"%s\": %s", path_.c_str(), err.c_str()).Str();
  if (!err.empty()) {
    if (error) *error = rString(err);
    return false;
  }
  const WriteHook hook = writeHook.load();
  const std::int64_t total = std::int64_t(bytes.size());
  rString why;
  const bool written = rReplaceFile(
      path_.c_str(),
      [&](rStream& s) {
        for (std::size_t done = 0; done < bytes.size() && s.Assert();) {
          const std::size_t n = std::min(PieceSize, bytes.size() - done);
          s.WriteBytes(bytes.data() + done, n);
          done += n;
          if (!hook) continue;
          s.Flush();  // the hook sees the bytes in the file
          if (!hook(std::int64_t(done), total))
            s.SetError(rStream::WriteError, Format("Write stopped after %lld of %lld bytes",
                                                   static_cast<long long>(done), static_cast<long long>(total)));
        }
      },
      &why);
  if (!written && error) *error = Format("Cannot write archive \"%s\": %s", path_.c_str(), why.c_str());
  return written;
}
