/*
 * Reads web addresses on a worker thread while the calling thread keeps handling events. Get hands
 * Read to Run, which starts the thread, shows the progress window when the work lasts, and returns
 * once the thread has ended. The deadline is fixed at construction and the cancel flag is never
 * cleared, so both hold across all reads of one object. The flag and the byte count are atomic
 * because the two threads share them.
 */
#include "catalogue/rwebfetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <string>
#include <memory>

#include "foundation/rhttpreader.h"
#include "local/rxlt.h"

// Hands out the one stored value for changing. A deadline already computed keeps the old limit, so
// set it before constructing the object.
std::chrono::milliseconds& rWebFetch::TimeLimit() {
  static std::chrono::milliseconds limit{60000};
  return limit;
}

rWebFetch::rWebFetch(QWidget* parent, const QString& title)
    : parent_(parent), title_(title), deadline_(std::chrono::steady_clock::now() + TimeLimit()) {}

rWebFetch::~rWebFetch() { Finish(); }

// The pointer clears itself when the window is deleted, so a second call, or the destructor after
// it, deletes nothing.
void rWebFetch::Finish() { delete progress_.data(); }

bool rWebFetch::Expired() const { return std::chrono::steady_clock::now() >= deadline_; }

bool rWebFetch::Overrun() const { return std::chrono::steady_clock::now() >= deadline_ + kOverrun; }

rWebPage rWebFetch::Read(const QUrl& url, qint64 maxBytes, const std::function<bool(const QUrl&)>& followRedirect,
                         std::atomic<qint64>* received) {
  rWebPage page;
  const QByteArray text = url.toString().toUtf8();
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https")) {
    page.error = QString::fromUtf8(rxlt("Not a web address: %1", text.constData()));
    return page;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  if (Cancelled()) {
    page.error = QString::fromUtf8(rxlt("Cannot read %1: cancelled", text.constData()));
    return page;
  }
  if (left.count() <= 0) {
    page.error = QString::fromUtf8(rxlt("Cannot read %1: the page took longer than %2 seconds", text.constData(),
                                        std::to_string(TimeLimit().count() / 1000).c_str()));
    return page;
  }

  rHttpReader::Request request;
  request.maxBytes = std::max<qint64>(maxBytes, 1);
  // Each read gets only what is left of the errand: after 45 of 60 seconds, 15000 ms.
  request.timeoutMs = long(left.count());
  request.cancel = &cancel_;
  if (received) request.progress = [received](std::int64_t bytes) { *received = bytes; };
  if (followRedirect)
    request.followRedirect = [&followRedirect](const rString& to) {
      return followRedirect(QUrl(QString::fromUtf8(to.c_str())));
    };

  const rString address(url.toString(QUrl::FullyEncoded).toUtf8().constData());
  std::string body;
  rString why, from;
  request.from = &from;
  if (!rHttpReader::Fetch(address, body, &why, request)) {
    // A failure that comes without a reason is reported as a cancellation.
    page.error = why.IsEmpty() ? QString::fromUtf8(rxlt("Cannot read %1: cancelled", text.constData()))
                               : QString::fromUtf8(why.c_str());
  } else {
    page.ok = true;
    page.body = QByteArray(body.data(), qsizetype(body.size()));
    page.url = QUrl(QString::fromUtf8(from.c_str()));
  }
  return page;
}

rWebPage rWebFetch::Get(const QUrl& url, qint64 maxBytes, const std::function<bool(const QUrl&)>& followRedirect) {
  const QByteArray text = url.toString().toUtf8();
  std::atomic<qint64> received{0};
  rWebPage page;
  // When Run refuses, page is still untouched. The second Read then stops at its own cancel or
  // time check, before any transfer, and fills in the error.
  if (!Run([&] { page = Read(url, maxBytes, followRedirect, &received); },
           [&] {
             return QString::fromUtf8(
                 rxlt("Reading %1 (%2 KiB)", text.constData(), std::to_string(received.load() / 1024).c_str()));
           }))
    page = Read(url, maxBytes, followRedirect);  // says why: cancelled, or the time is over
  return page;
}

bool rWebFetch::Run(const std::function<void()>& work, const std::function<QString()>& label) {
  if (Cancelled() || Expired()) return false;
  std::atomic<bool> done{false};
  QObject waker;  // its queued call wakes the wait below when the work is over
  // A thread of Qt's own, so that the work may use Qt's I/O (the layout
  // helper's process).
  std::unique_ptr<QThread> worker(QThread::create([&] {
    work();
    // Set before the wake-up is queued; the other way round, the waiting loop could wake, find the
    // work unfinished and sleep until the next tick.
    done = true;
    QMetaObject::invokeMethod(&waker, [] {}, Qt::QueuedConnection);
  }));
  worker->start();
  // The wait wakes now and then to show where the work stands.
  QTimer tick;
  tick.start(100);
  const auto started = std::chrono::steady_clock::now();
  while (!done.load()) {
    if (!progress_ && std::chrono::steady_clock::now() - started >= kShowAfter) {
      progress_ = new QProgressDialog(parent_);
      progress_->setObjectName("WebFetchProgress");
      progress_->setWindowTitle(title_);
      progress_->setCancelButtonText(QString::fromUtf8(rxlt("Cancel")));
      progress_->setRange(0, 0);
      progress_->setAutoClose(false);
      progress_->setAutoReset(false);
      progress_->setMinimumDuration(0);
      progress_->setWindowModality(Qt::ApplicationModal);
      // Only raises the flag: the loop goes on until the work itself returns.
      QObject::connect(progress_, &QProgressDialog::canceled, progress_, [this] { cancel_ = true; });
      progress_->show();
    }
    if (progress_) progress_->setLabelText(label());
    // Until the progress window is up, nothing the user does reaches the
    // program; then it alone takes input.
    QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
    // Cancel hides the window, so input is held back again while the work winds down.
    if (!progress_ || !progress_->isVisible()) flags |= QEventLoop::ExcludeUserInputEvents;
    QCoreApplication::processEvents(flags);
  }
  // The thread may still be queueing its wake-up after done is set; it must end before waker, done
  // and the thread object are destroyed.
  worker->wait();
  return true;
}
