/*
 * Replaces a file's content in one step, so that whoever opens the path finds either the old
 * content or the complete new one. The caller's writer fills a temporary file in the target's own
 * folder through a stream over its descriptor. Permissions, fsync and close follow, and the rename
 * comes last. A failure on the way removes the temporary file and reports the reason through the
 * optional error text.
 */
#include "foundation/rfilereplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "foundation/rexception.h"
#include "foundation/rstream.h"

namespace {

// A write-only stream over a file descriptor it does not own.
class FdStream : public rStream {
public:
  explicit FdStream(int fd) : fd_(fd) {}
  ~FdStream() override { Close(); }

protected:
  std::size_t DoRead(void*, std::size_t) override { return 0; }
  std::size_t DoWrite(const void* data, std::size_t n) override {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n) {
      // write may take fewer bytes than asked, so the loop goes on at p + done. An interrupted
      // call is repeated; another error marks the stream and the short count is returned.
      ssize_t w = ::write(fd_, p + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        SetError(WriteError, Format("Write error: %s", std::strerror(errno)));
        break;
      }
      done += std::size_t(w);
    }
    return done;
  }

private:
  int fd_;
};

void setError(rString* error, const rString& text) {
  if (error) *error = text;
}

}  // namespace

bool rReplaceFile(const char* path, const std::function<void(rStream&)>& write, rString* error) {
  if (!path || !*path) {
    setError(error, "No file name");
    return false;
  }
  std::string target(path);
  std::string::size_type slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : target.substr(0, slash));
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // "/a/b.txt" gives "/a/.b.txt.XXXXXX", and a plain "b.txt" gives ".b.txt.XXXXXX". The same
  // folder keeps both names on one file system, which rename needs.
  std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + base + ".XXXXXX";

  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    setError(error, Format("Cannot create a temporary file beside \"%s\": %s", path, std::strerror(errno)));
    return false;
  }

  // fd is captured by reference, so once the code below has closed it and set it to -1, it is not
  // closed a second time. Callers build the text from errno before close and unlink can change it.
  auto fail = [&](const rString& text) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    setError(error, text);
    return false;
  };

  rString problem;
  bool failed = false;
  {
    FdStream s(fd);
    s.SetUriText(temp.c_str());
    try {
      write(s);
      s.Flush();
    } catch (const rException& e) {
      failed = true;
      problem = e.GetError();
    } catch (const std::exception& e) {
      failed = true;
      problem = rString(e.what());
    }
    // The writer may return normally although a write failed, so the stream's own error counts as
    // well as an exception.
    if (!failed && s.GetError()) {
      failed = true;
      problem = s.GetErrorText().IsEmpty() ? rString("Write error") : s.GetErrorText();
    }
    // Nothing more may reach the descriptor once the write failed.
    if (failed && !s.GetError()) s.SetError(rStream::WriteError, problem);
  }
  if (failed) return fail(problem);

  // Keep the permissions of the file being replaced; a new file gets the
  // usual rw-r--r--.
  struct stat st;
  mode_t mode = ::stat(path, &st) == 0 ? (st.st_mode & 07777) : 0644;
  ::fchmod(fd, mode);

  // The data must be on disk before the rename; otherwise a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) return fail(Format("Cannot write \"%s\": %s", path, std::strerror(errno)));
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) return fail(Format("Cannot write \"%s\": %s", path, std::strerror(errno)));
  if (::rename(temp.c_str(), path) != 0) return fail(Format("Cannot replace \"%s\": %s", path, std::strerror(errno)));

  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  // A failure from here on is not reported, because the file has already been replaced.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}
