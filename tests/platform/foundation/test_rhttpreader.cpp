// Reading http addresses through rUri from a loopback server started by the
// test: a page, a missing page, and the bounds on hostile answers (a body too
// large, announced or not, a redirection loop, a redirection to another
// scheme).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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
    if (path == "/elsewhere")
      return "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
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
