#include "catalogue/rwebfetch.h"

#include <QEventLoop>
#include <QMetaObject>
#include <string>
#include <thread>

#include "foundation/rhttpreader.h"
#include "local/rxlt.h"

rWebPage rFetchWebPage(const QUrl& url, qint64 maxBytes) {
  rWebPage page;
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https")) {
    page.error = QString::fromUtf8(rxlt("Not a web address: %1", url.toString().toUtf8().constData()));
    return page;
  }
  const rString address(url.toString(QUrl::FullyEncoded).toUtf8().constData());
  std::string body;
  rString why;
  bool ok = false;
  QEventLoop loop;
  std::thread transfer([&] {
    ok = rHttpReader::Fetch(address, body, &why);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  transfer.join();
  if (!ok) {
    page.error = QString::fromUtf8(why.c_str());
  } else if (qint64(body.size()) > maxBytes) {
    page.error = QString::fromUtf8(rxlt("The answer of %1 is larger than %2 bytes", address.c_str(),
                                        QByteArray::number(maxBytes).constData()));
  } else {
    page.ok = true;
    page.body = QByteArray(body.data(), qsizetype(body.size()));
  }
  return page;
}
