// Reading http addresses through rUri from a loopback server started by the
// test: a page, a missing page, and the bounds on hostile answers (a body too
// large, announced or not, a redirection loop, a redirection to another
// scheme), and the bounds a read sets for itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rhttpreader.h"
#include "foundation/rschemehandler.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"

namespace {

// Answers each request by its path; runs until destroyed.
class HttpReaderLoopback {
public:
  HttpReaderLoopback() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int on = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HttpReaderLoopback() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listen_);
  }
  static constexpr std::int64_t kEndless = std::int64_t(48) << 20;
  std::atomic<std::int64_t> endlessSent{0};
  std::atomic<int> requests{0};
  std::string redirectTo;  // where "/hop" leads; set before the first read
  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

private:
  void Serve() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(listen_, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[1024];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, std::size_t(n));
      }
      const std::size_t sp = request.find(' ');
      const std::string path = sp == std::string::npos ? "" : request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
      ++requests;
      if (path == "/endless")
        SendEndless(c);
      else if (path == "/silent")
        Wait(c);
      else
        Send(c, Answer(path));
      ::close(c);
    }
  }
  std::string Answer(const std::string& path) const {
    const std::string big(5000, 'x');
    if (path == "/page") return "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
    if (path == "/moved") return "HTTP/1.1 302 Found\r\nLocation: /page\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (path == "/big")
      return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\nConnection: close\r\n\r\n" + big;
    if (path == "/unannounced") return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big;
    if (path == "/loop") return "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (path == "/hop")
      return "HTTP/1.1 302 Found\r\nLocation: " + redirectTo + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (path == "/elsewhere")
      return "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  // An unannounced body of up to kEndless bytes, sent as long as the reader
  // takes it; endlessSent counts what was handed to the connection.
  void SendEndless(int c) {
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string chunk(64 * 1024, 'z');
    while (endlessSent < kEndless && !stop_) {
      pollfd q{c, POLLOUT, 0};
      if (::poll(&q, 1, 50) <= 0) continue;
      const ssize_t n = ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      endlessSent += n;
    }
  }
  // Answers nothing while the reader waits (at most 5 s).
  void Wait(int c) {
    char buf[64];
    for (int i = 0; i < 100 && !stop_; ++i) {
      pollfd q{c, POLLIN, 0};
      if (::poll(&q, 1, 50) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0) return;  // the reader gave up
    }
  }
  static void Send(int c, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::send(c, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += std::size_t(n);
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct HttpReaderRead {
  std::optional<std::string> body;
  std::string error;
};

HttpReaderRead ReadUrl(const std::string& url) {
  std::unique_ptr<rStream> in(rUri(url.c_str()).Open(0));
  HttpReaderRead r;
  if (in && in->Assert())
    r.body = in->ReadAll().Str();
  else if (in)
    r.error = in->GetErrorText().Str();
  return r;
}

}  // namespace

TEST(HttpReader, PagesAreReadAndHostileAnswersAreBounded) {
  HttpReaderLoopback server;
  ASSERT_NE(server.Port(), 0);
  // Until it is installed, nothing reads http.
  rHttpReader::Remove();
  EXPECT_FALSE(ReadUrl(server.Url("/page")).body);

  rHttpReader::Install();
  const rHttpReader::Limits before = rHttpReader::GetLimits();
  rHttpReader::Limits small = before;
  small.maxBytes = 1000;
  small.maxRedirects = 3;
  small.transferTimeoutMs = 20000;
  rHttpReader::SetLimits(small);
  struct Case {
    const char* path;
    std::optional<std::string> body;
    const char* reason;  // in the stream's error text when the read fails
  } cases[] = {
      {"/page", "hello", ""},
      {"/moved", "hello", ""},
      {"/missing", std::nullopt, "404"},
      {"/big", std::nullopt, "larger than 1000 bytes"},
      {"/unannounced", std::nullopt, "larger than 1000 bytes"},
      {"/loop", std::nullopt, "more than 3 redirections"},
      {"/elsewhere", std::nullopt, "Cannot read"},
  };
  for (const Case& c : cases) {
    const HttpReaderRead r = ReadUrl(server.Url(c.path));
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.path << ": " << r.error;
  }
  rHttpReader::SetLimits(before);
  rHttpReader::Remove();
}

// A read's own bounds: a body bound the reader stops at (not read on to its
// own bound), a redirection checked before it is followed, a time for the
// whole read, and a cancel flag.
TEST(HttpReader, AReadsOwnBoundsStopTheTransfer) {
  HttpReaderLoopback server, other;
  ASSERT_NE(server.Port(), 0);
  ASSERT_NE(other.Port(), 0);
  server.redirectTo = other.Url("/page");
  std::string body;
  rString why;

  rHttpReader::Request small;
  small.maxBytes = 256 * 1024;
  EXPECT_FALSE(rHttpReader::Fetch(server.Url("/endless").c_str(), body, &why, small));
  EXPECT_NE(std::string(why.c_str()).find("larger than 262144 bytes"), std::string::npos) << why.c_str();
  EXPECT_TRUE(body.empty());
  // The reader hung up at the bound: the server could not hand over its
  // whole body (far more than any socket buffers hold).
  EXPECT_LT(server.endlessSent.load(), HttpReaderLoopback::kEndless);

  // A redirection the caller refuses is not followed; the other server is
  // never asked. One it allows is.
  std::vector<std::string> asked;
  rHttpReader::Request sameOrigin;
  sameOrigin.followRedirect = [&asked, &server](const rString& to) {
    asked.emplace_back(to.c_str());
    return std::string(to.c_str()).rfind(server.Url("/"), 0) == 0;
  };
  EXPECT_FALSE(rHttpReader::Fetch(server.Url("/hop").c_str(), body, &why, sameOrigin));
  EXPECT_NE(std::string(why.c_str()).find("redirected to " + other.Url("/page")), std::string::npos) << why.c_str();
  EXPECT_EQ(asked, std::vector<std::string>{other.Url("/page")});
  EXPECT_EQ(other.requests.load(), 0);
  EXPECT_TRUE(rHttpReader::Fetch(server.Url("/moved").c_str(), body, &why, sameOrigin)) << why.c_str();
  EXPECT_EQ(body, "hello");
  // The caller is told where the body came from: the last redirection's
  // address (the page's names resolve there), or the address asked for.
  rString from;
  rHttpReader::Request any;
  any.from = &from;
  EXPECT_TRUE(rHttpReader::Fetch(server.Url("/hop").c_str(), body, &why, any)) << why.c_str();
  EXPECT_EQ(other.requests.load(), 1);
  EXPECT_STREQ(from.c_str(), other.Url("/page").c_str());
  EXPECT_TRUE(rHttpReader::Fetch(server.Url("/page").c_str(), body, &why, any)) << why.c_str();
  EXPECT_STREQ(from.c_str(), server.Url("/page").c_str());

  // A cancelled read ends; so does one that runs out of its time.
  std::atomic<bool> cancel{true};
  rHttpReader::Request cancelled;
  cancelled.cancel = &cancel;
  EXPECT_FALSE(rHttpReader::Fetch(other.Url("/endless").c_str(), body, &why, cancelled));
  EXPECT_NE(std::string(why.c_str()).find("cancelled"), std::string::npos) << why.c_str();
  rHttpReader::Request brief;
  brief.timeoutMs = 300;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(rHttpReader::Fetch(server.Url("/silent").c_str(), body, &why, brief));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}
