#pragma once
// Reading one web page (http or https) for the windows that show web
// content (the catalogue's web roots). The call waits for the answer with
// the user's input held back, for at most the time-out, and takes at most
// maxBytes of body; redirects are followed only as far as they stay as safe
// (never from https to http). Runs on the GUI thread.
#include <QByteArray>
#include <QString>
#include <QUrl>

struct rWebPage {
  bool ok = false;
  QByteArray body;
  QString contentType;
  QUrl url;       // where the body came from, after redirects
  QString error;  // why it failed
};

rWebPage rFetchWebPage(const QUrl& url, qint64 maxBytes, int timeoutMs = 15000);
