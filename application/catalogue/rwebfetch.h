#pragma once
// Reading one web page or file (http or https) for the windows that show web
// content (the catalogue's web roots). The transfer is the foundation's
// http(s) reader (rHttpReader: its size, redirect and time bounds, the
// proxy keys of the environment); it runs on a thread of its own while the
// GUI thread waits with the user's input held back, so windows keep
// painting and the program's own sockets keep being served. Call on the GUI
// thread.
#include <QByteArray>
#include <QString>
#include <QUrl>

struct rWebPage {
  bool ok = false;
  QByteArray body;
  QString error;  // why it failed
};

// maxBytes bounds the body further (below the reader's own bound).
rWebPage rFetchWebPage(const QUrl& url, qint64 maxBytes);
