#include "catalogue/rweblayout.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextDocument>
#include <csignal>
#include <cstring>
#include <set>
#include <string>

#include "catalogue/rweblayoutwire.h"
#include "catalogue/rwebmarkup.h"
#include "local/rxlt.h"

namespace {

namespace LayWire = rWebLayoutWire;

QString LayQ(const char* text) { return QString::fromUtf8(text); }

// The longest message the helper may send: one picture at the largest it
// may be decoded (its rows), with its head, whose key is at most a name of
// the page spelled out in full (each character of the page up to 12 bytes
// percent-encoded, 24 as text).
constexpr quint32 kMaxHelperMessage =
    quint32(rWebPictures::kMaxPicturePixels * 4 + qint64(rWebMarkup::kMaxCharacters) * 24 + 64);
static_assert(kMaxHelperMessage <= LayWire::kMaxMessage);

// What the names a page asks about may add up to, in bytes of their
// encoded form, for each character of the page and of its style sheets
// (where every name is written): a character percent-encoded takes up to 9
// bytes, a host name's label in its ASCII form a few more.
constexpr qint64 kNameBytesPerCharacter = 12;

// A name or a reason as a refusal keeps it: at most rWebLayout::kMaxReason
// characters, a longer one cut (never inside a surrogate pair) and marked.
QString LayKept(const QString& text) {
  if (text.size() <= rWebLayout::kMaxReason) return text;
  qsizetype keep = rWebLayout::kMaxReason - 1;
  if (text.at(keep - 1).isHighSurrogate()) --keep;
  return text.left(keep) + QChar(0x2026);
}

}  // namespace

QString rWebLayout::HelperPath() { return QDir(QCoreApplication::applicationDirPath()).filePath("zswebpage"); }

rWebLayout rWebLayout::Run(const Page& page, const Keyer& keyer, const Getter& getter,
                           const std::function<bool()>& stop) {
  rWebLayout out;
  const QString path = page.helper.isEmpty() ? HelperPath() : page.helper;
  if (!QFileInfo(path).isExecutable()) {
    out.why = LayQ(rxlt("its reader %1 is missing", path.toUtf8().constData()));
    return out;
  }
  QProcess helper;
  helper.setProgram(path);
  helper.setStandardErrorFile(QProcess::nullDevice());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  helper.setProcessEnvironment(env);
  helper.start(QIODevice::ReadWrite);
  if (!helper.waitForStarted(10000)) {
    out.why = LayQ(rxlt("its reader could not be started: %1", helper.errorString().toUtf8().constData()));
    return out;
  }
  LayWire::Request request;
  request.rich = page.rich;
  request.text = page.text;
  request.font = page.font.toString();
  request.width = std::max(page.width, kMinWidth);
  request.minWidth = kMinWidth;
  request.ratio = page.ratio;
  request.memoryBytes = page.growth;
  request.layoutMs = page.layoutMs;
  request.decodeMs = kDecodeMs;
  request.maxPicturePixels = rWebPictures::kMaxPicturePixels;
  request.maxPictureSide = rWebPictures::kMaxPictureSide;
  request.maxPagePixels = page.pagePixels;
  request.maxHeight = rWebMarkup::kMaxHeight;
  request.maxNames = kMaxNames;
  {
    QByteArray payload;
    QDataStream s(&payload, QIODevice::WriteOnly);
    request.Write(s);
    helper.write(LayWire::Frame(payload));
  }

  QByteArray pending;
  std::map<QString, std::pair<bool, QByteArray>> read;  // by key: found, bytes
  std::set<QString> sheetKeys;
  std::map<QString, int> typeOf;  // by key: the type it was first named as
  std::set<QString> pictureKeys;  // the keys given for pictures
  qint64 picturePixels = 0;       // of the pictures taken
  int names = 0;  // the names it asked about
  // What the names it asks about may still add up to (see
  // kNameBytesPerCharacter); each sheet it is given adds its own.
  qint64 nameBytesLeft = kNameBytesPerCharacter * (qint64(page.text.size()) + 1);
  auto refuse = [&out](const QString& name, const QString& why) {
    if (int(out.refused.size()) < kMaxRefusalsKept) out.refused.emplace_back(LayKept(name), LayKept(why));
    ++out.refusedCount;
  };
  bool done = false;
  auto kill = [&helper] {
    helper.kill();
    helper.waitForFinished(5000);
  };
  while (!done) {
    // The next message, or the helper's end.
    QByteArray payload;
    for (;;) {
      if (pending.size() >= qsizetype(sizeof(quint32))) {
        quint32 size = 0;
        std::memcpy(&size, pending.constData(), sizeof size);
        if (size > kMaxHelperMessage) {
          kill();
          out.why = LayQ(rxlt("its reader failed"));
          return out;
        }
        if (pending.size() >= qsizetype(sizeof size + size)) {
          if (pending.size() == qsizetype(sizeof size + size)) {
            // The whole of what came (a decoded picture, say): no copy.
            payload = std::move(pending);
            pending = QByteArray();
            payload.remove(0, sizeof size);
          } else {
            payload = pending.mid(sizeof size, size);
            pending.remove(0, qsizetype(sizeof size + size));
          }
          break;
        }
      }
      if (stop && stop()) {
        kill();
        out.stopped = true;
        out.why = LayQ(rxlt("it was given up"));
        return out;
      }
      if (helper.state() == QProcess::NotRunning && helper.bytesAvailable() == 0) break;
      helper.waitForReadyRead(40);
      pending += helper.readAllStandardOutput();
    }
    if (payload.isNull()) {
      // The helper ended without its answer: a bound stopped it.
      helper.waitForFinished(5000);
      const bool exited = helper.exitStatus() == QProcess::NormalExit;
      const int code = helper.exitCode();
      if (exited && code == LayWire::kExitTooLong)
        out.why = LayQ(rxlt("it takes too long to read and lay out (more than %1 ms of processor time)",
                            std::to_string(page.layoutMs).c_str()));
      else if (exited && code == LayWire::kExitDecodeTooLong)
        out.why = LayQ(rxlt("its pictures take too long to decode (more than %1 ms of processor time)",
                            std::to_string(kDecodeMs).c_str()));
      else if (exited && code == LayWire::kExitTooLarge)
        out.why = LayQ(rxlt("it needs too much memory to read and lay out (more than %1 MB)",
                            std::to_string(page.growth >> 20).c_str()));
      else if (!exited && code == SIGXCPU)
        out.why = LayQ(rxlt("it takes too long to read and lay out (more than %1 ms of processor time)",
                            std::to_string(page.layoutMs).c_str()));
      else
        out.why = LayQ(rxlt("its reader failed on it"));
      return out;
    }
    QDataStream in(payload);
    qint8 kind = 0;
    in >> kind;
    if (kind == 'K') {
      qint32 type = 0;
      QUrl name;
      in >> type >> name;
      // More names than a page may have, or longer ones than the page and
      // its sheets hold: the helper went wrong.
      nameBytesLeft -= name.toEncoded().size();
      if (++names > kMaxNames || nameBytesLeft < 0) {
        kill();
        out.why = LayQ(rxlt("its reader failed"));
        return out;
      }
      QString why;
      const QString key = keyer ? keyer(type, name, &why) : QString();
      if (key.isEmpty())
        refuse(name.toString(), why);
      else
        typeOf.emplace(key, type);
      if (!key.isEmpty() && type == QTextDocument::StyleSheetResource) sheetKeys.insert(key);
      if (!key.isEmpty() && type == QTextDocument::ImageResource) pictureKeys.insert(key);
      helper.write(LayWire::Message(key));
    } else if (kind == 'G') {
      QString key;
      in >> key;
      const auto type = typeOf.find(key);
      // A key it was not given is not found, and nothing of it is kept.
      if (type == typeOf.end()) {
        helper.write(LayWire::Message(false, QByteArray()));
        continue;
      }
      // Each key's bytes are sent once: the helper reads a resource once,
      // and a helper that asked again and again without reading would have
      // the answers buffered here without bound.
      if (read.count(key)) {
        helper.write(LayWire::Message(false, QByteArray()));
        continue;
      }
      QByteArray bytes;
      QString why;
      const bool found = getter && getter(type->second, key, &bytes, &why);
      if (!found) refuse(key, why);
      // The names a sheet writes are names of the page too.
      if (found && type->second == QTextDocument::StyleSheetResource)
        nameBytesLeft += kNameBytesPerCharacter * bytes.size();
      helper.write(LayWire::Message(found, found ? bytes : QByteArray()));
      read.emplace(key, std::make_pair(found, found ? std::move(bytes) : QByteArray()));
    } else if (kind == 'P') {
      QString key;
      bool decoded = false;
      in >> key >> decoded;
      // A picture it was not asked for, or one it sent before, is dropped.
      if (!pictureKeys.count(key) || out.decoded.count(key) || out.refusedPictures.count(key)) continue;
      if (!decoded) {
        QString why;
        in >> why;
        why = LayKept(why);
        out.refusedPictures[key] = why;
        refuse(key, why);
        continue;
      }
      // The rows follow the head as they are.
      qint32 w = 0, h = 0;
      in >> w >> h;
      const qint64 at = in.device()->pos();
      if (in.status() != QDataStream::Ok || w <= 0 || h <= 0 || qint64(w) * h > rWebPictures::kMaxPicturePixels ||
          qint64(w) * h > page.pagePixels - picturePixels || payload.size() - at != qint64(w) * h * 4)
        continue;
      QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
      if (image.isNull() || image.sizeInBytes() != payload.size() - at) continue;
      std::memcpy(image.bits(), payload.constData() + at, std::size_t(image.sizeInBytes()));
      payload = QByteArray();
      picturePixels += qint64(w) * h;
      out.decoded[key] = std::move(image);
    } else if (kind == 'D') {
      qint32 status = 0;
      in >> status >> out.height;
      done = true;
      if (status == LayWire::Shown) {
        out.ok = true;
      } else if (status == LayWire::TooManyNames) {
        out.why = LayQ(rxlt("it names more than %1 style sheets and pictures", std::to_string(kMaxNames).c_str()));
      } else if (status == LayWire::TooHigh) {
        out.why = rWebMarkup::CheckHeight(out.height);
        if (out.why.isEmpty()) out.why = LayQ(rxlt("it is too high to lay out"));
      } else {
        out.why = LayQ(rxlt("its reader failed on it"));
      }
    } else {
      kill();
      out.why = LayQ(rxlt("its reader failed"));
      return out;
    }
  }
  helper.closeWriteChannel();
  if (!helper.waitForFinished(2000)) kill();
  for (const QString& key : sheetKeys) {
    const auto found = read.find(key);
    if (found != read.end() && found->second.first) out.sheets[key] = QString::fromUtf8(found->second.second);
  }
  if (!out.ok) {
    out.decoded.clear();
    out.sheets.clear();
  }
  return out;
}

void rWebLayout::Adopt() {
  for (auto& [key, image] : decoded) {
    pictures[key] = QPixmap::fromImage(image);
    image = QImage();
  }
  decoded.clear();
}

QVariant rWebLayoutView::Resource(int type, const QUrl& name) {
  const bool picture = type == QTextDocument::ImageResource;
  QString why;
  const QString key = keyer_ ? keyer_(type, name, &why) : QString();
  if (picture) {
    const auto found = layout_.pictures.find(key);
    if (!key.isEmpty() && found != layout_.pictures.end()) return found->second;
    return rWebPlaceholderPicture();
  }
  if (type == QTextDocument::StyleSheetResource && !key.isEmpty()) {
    const auto found = layout_.sheets.find(key);
    if (found != layout_.sheets.end() && !served_.contains(key)) {
      served_.insert(key);
      return found->second;
    }
    return QString();
  }
  return QVariant(QByteArray());
}
