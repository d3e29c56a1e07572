#pragma once
// Reading "http:" and "https:" addresses through rUri::Open (mode 0 or 1):
// Install puts a reader for both schemes into rSchemeHandler; the program
// does so at start. A read fetches the whole body with a GET before the
// stream is handed out, so the caller reads it like a file.
//
// Bounds, so that a hostile or broken server cannot hold the program: at
// most Limits::maxBytes of body (a larger announced or delivered body fails
// the read), at most Limits::maxRedirects redirections, and only to "http" or
// "https"; the connection and the whole transfer have time limits. A status
// of 400 or more fails the read with the status in the reason.
//
// The proxy is the environment's "Network.HTTP.Proxy.Server" (host:port; an
// empty or missing key means no proxy) with the hosts of
// "Network.HTTP.Proxy.NoProxyHosts" reached directly.
//
// A read may narrow these bounds for itself (Request): a smaller body, a
// shorter time for the whole read with its redirections, a check of every
// address a redirection leads to, and a flag that cancels it.
//
// Any thread; each read is a transfer of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/rstring.h"

class rHttpReader {
public:
  struct Limits {
    std::int64_t maxBytes = 64ll << 20;
    int maxRedirects = 5;
    long connectTimeoutMs = 15000;
    long transferTimeoutMs = 120000;
  };

  static void Install();
  static void Remove();
  // The bounds of the reads that start from now on.
  static void SetLimits(const Limits& limits);
  static Limits GetLimits();

  // One read's own bounds, within the reader's Limits (a larger value is
  // the reader's bound; 0 or less leaves the reader's bound).
  struct Request {
    std::int64_t maxBytes = 0;
    // The whole read, every redirection included.
    long timeoutMs = 0;
    // Asked with the address of every redirection before it is followed;
    // false ends the read there. Without it any http(s) address is followed.
    std::function<bool(const rString&)> followRedirect;
    // Set from any thread to end the read; it then fails as cancelled.
    const std::atomic<bool>* cancel = nullptr;
    // Told the bytes of body received so far, now and then, on the reading
    // thread.
    std::function<void(std::int64_t)> progress;
    // Told the address the body came from, after every redirection (when
    // given), so that the caller can resolve the names the body holds.
    rString* from = nullptr;
  };

  // Fetches the body of address; false with the reason in why (when given).
  static bool Fetch(const rString& address, std::string& body, rString* why = nullptr);
  static bool Fetch(const rString& address, std::string& body, rString* why, const Request& request);
};
