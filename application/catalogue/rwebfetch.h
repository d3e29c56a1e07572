#pragma once
// Reading web pages and files (http or https) for the windows that show web
// content (the catalogue's web roots). The transfer is the foundation's
// http(s) reader (rHttpReader: its size, redirect and time bounds, the
// proxy keys of the environment); it runs on a thread of its own while the
// GUI thread waits, so windows keep painting and the program's own sockets
// keep being served. Call on the GUI thread.
//
// One rWebFetch is one errand (a page with what it names, or one file): all
// its reads, and the work done with what was read (Run), together end by its
// time bound. A read that takes longer than a
// moment shows a progress window over the parent; until then the user's
// input is held back, and while it is up it is the only window taking
// input. Its "Cancel" ends the read at once and the errand with it.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>

class QProgressDialog;
class QWidget;

struct rWebPage {
  bool ok = false;
  QByteArray body;
  QString error;  // why it failed
  QUrl url;       // the address the body came from, after redirections
};

class rWebFetch {
public:
  // title: what the progress window says the errand is.
  rWebFetch(QWidget* parent, const QString& title);
  ~rWebFetch();
  rWebFetch(const rWebFetch&) = delete;
  rWebFetch& operator=(const rWebFetch&) = delete;

  // Reads url with at most maxBytes of body (the reader stops there). A
  // redirection is followed only where followRedirect (when given) allows
  // its address. Fails at once once the errand was cancelled or its time
  // is over.
  rWebPage Get(const QUrl& url, qint64 maxBytes, const std::function<bool(const QUrl&)>& followRedirect = {});
  // Reads as Get does, on the calling thread and without a progress window:
  // for the work of Run. Safe on any thread; received follows the bytes
  // read.
  rWebPage Read(const QUrl& url, qint64 maxBytes, const std::function<bool(const QUrl&)>& followRedirect = {},
                std::atomic<qint64>* received = nullptr);
  // Runs work on a thread of its own while the GUI thread waits as for a
  // read (the progress window, once up, shows label()). The work cannot be
  // stopped from here: it must be bounded itself, and may watch Cancelled()
  // and Expired() to stop (as rWebLayout::Run does by killing its helper);
  // Cancel and the time bound keep the errand from starting more. False (work not run) once the
  // errand was cancelled or its time is over.
  bool Run(const std::function<void()>& work, const std::function<QString()>& label);
  bool Cancelled() const { return cancel_.load(); }
  // Whether the errand's time is over ...
  bool Expired() const;
  // ... and whether it is over by kOverrun: work that reads nothing more
  // once the time is over (each read then fails at once) may finish what
  // it has until then.
  bool Overrun() const;
  static constexpr std::chrono::milliseconds kOverrun{5000};
  // Ends the errand as the progress window's "Cancel" does.
  void Cancel() { cancel_ = true; }
  // Takes the progress window down (before a box about the errand).
  void Finish();

  // The time one errand may take in all; tests shorten it.
  static std::chrono::milliseconds& TimeLimit();
  // How long a read runs before the progress window shows.
  static constexpr std::chrono::milliseconds kShowAfter{400};

private:
  QPointer<QWidget> parent_;
  QString title_;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> cancel_{false};
  QPointer<QProgressDialog> progress_;  // owned; made when first needed
};
