/*
 * Fetches one web page with a GET request and turns the reply's signals into a plain return value,
 * by waiting in a local event loop that the finished signal ends. The answer is then judged in
 * order: size, network error, HTTP status. Only one that passes all three sets ok and keeps its
 * body.
 */
#include "toolwindows/rwebfetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "local/rxlt.h"

rWebPage rFetchWebPage(const QUrl& url, qint64 maxBytes, int timeoutMs) {
  rWebPage page;
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https")) {
    page.error = QString::fromUtf8(rxlt("Not a web address: %1", url.toString().toUtf8().constData()));
    return page;
  }
  QNetworkAccessManager network;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  request.setTransferTimeout(timeoutMs);
  QNetworkReply* reply = network.get(request);
  QEventLoop loop;
  bool tooLarge = false;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // With maxBytes 1000, a chunk that brings the body to 1001 aborts the transfer, while exactly
  // 1000 passes.
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    page.body.append(reply->readAll());
    if (page.body.size() > maxBytes) {
      tooLarge = true;
      reply->abort();
    }
  });
  // The request's transfer time-out starts anew whenever bytes move, so this timer is what bounds
  // the whole wait.
  QTimer::singleShot(timeoutMs, &loop, [reply] { reply->abort(); });
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!tooLarge) page.body.append(reply->readAll());
  page.url = reply->url();
  page.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Size is tested first because abort() leaves a cancellation error that would hide the real
  // reason.
  if (tooLarge || page.body.size() > maxBytes) {
    page.error = QString::fromUtf8(rxlt("The answer of %1 is larger than %2 bytes", url.toString().toUtf8().constData(),
                                        QByteArray::number(maxBytes).constData()));
  } else if (reply->error() != QNetworkReply::NoError) {
    page.error = reply->errorString();
  } else if (status < 200 || status >= 300) {
    page.error = QString::fromUtf8(
        rxlt("%1 answered %2", url.toString().toUtf8().constData(), QByteArray::number(status).constData()));
  } else {
    page.ok = true;
  }
  if (!page.ok) page.body.clear();
  delete reply;
  return page;
}
