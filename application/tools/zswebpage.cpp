// zswebpage: reads and lays out one web page for the program, within bounds
// it cannot pass (catalogue/rweblayout.h starts it; the conversation is in
// catalogue/rweblayoutwire.h). The text document builds and lays out a page
// in one go and cannot be stopped, and how long that takes depends on what
// it makes of the markup, the style sheets and the pictures, not on their
// size; so it is done here first, in a process of its own with a limit on
// its memory and on its processor time, and the program shows only a page
// this process finished. The pictures are decoded here too, once for each
// resource, at the size the page shows them at, and handed back decoded.
//
// Bounds: the address space may grow by the request's memory bound past
// what the process holds once its fonts are loaded (an allocation beyond
// ends it, kExitTooLarge); reading the page and laying it out at both
// widths may take the request's processor time, decoding the pictures the
// same again (the profiling timer ends it, kExitTooLong); the program kills
// it at its own deadline or when the user cancels.
//
// Not built with the sanitizers: their shadow memory takes terabytes of
// address space, which the memory bound would refuse.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <new>
#include <vector>

#include "catalogue/rweblayoutwire.h"
#include "foundation/rhelperprocess.h"

namespace {

namespace W = rWebLayoutWire;

using rHelperSide::ReadAll;
using rHelperSide::WriteAll;

// The program went away: nothing left to do.
QByteArray Receive() {
  quint32 size = 0;
  if (!ReadAll(0, reinterpret_cast<char*>(&size), sizeof size) || size > W::kMaxMessage) _exit(2);
  QByteArray payload(qsizetype(size), Qt::Uninitialized);
  if (!ReadAll(0, payload.data(), size)) _exit(2);
  return payload;
}

void Send(const QByteArray& framed) {
  if (!WriteAll(1, framed.constData(), std::size_t(framed.size()))) _exit(2);
}

// What the processor time is spent on: reading and laying out the page, or
// decoding its pictures.
volatile sig_atomic_t decoding = 0;

extern "C" void OnProcessorTime(int) { _exit(decoding ? W::kExitDecodeTooLong : W::kExitTooLong); }

// The profiling timer counts the processor time of the whole process; time
// spent waiting for the program's answers is not counted.
bool armed = false;

// Times in microseconds: a page may ask thousands of questions, and each
// answer disarms the timer and arms it again.
void Arm(qint64 us) {
  armed = true;
  us = std::max<qint64>(us, 1);
  itimerval t{};
  t.it_value.tv_sec = time_t(us / 1000000);
  t.it_value.tv_usec = suseconds_t(us % 1000000);
  setitimer(ITIMER_PROF, &t, nullptr);
}

qint64 Disarm() {
  armed = false;
  itimerval zero{}, left{};
  setitimer(ITIMER_PROF, &zero, &left);
  return qint64(left.it_value.tv_sec) * 1000000 + left.it_value.tv_usec;
}

const QImage& Placeholder() {
  static const QImage picture = [] {
    QImage p(1, 1, QImage::Format_ARGB32_Premultiplied);
    p.fill(Qt::transparent);
    return p;
  }();
  return picture;
}

// The page: style sheets come from the program, each resource once (a
// resource named again under another spelling is an empty sheet), pictures
// are added before the layout asks for them.
class Page : public QTextDocument {
 public:
  explicit Page(int maxNames) : maxNames_(maxNames) {}
  QString Key(int type, const QUrl& name) {
    const QString spelled = QString::number(type) + u' ' + name.toString(QUrl::FullyEncoded);
    const auto known = keys_.constFind(spelled);
    if (known != keys_.constEnd()) return *known;
    // Every name costs the view a look-up however it is answered: a page
    // naming more than so many is not shown.
    if (keys_.size() >= maxNames_) {
      Send(W::Message(qint8('D'), qint32(W::TooManyNames), 0.0));
      _exit(0);
    }
    // The layout must not count waiting for the program.
    const bool was = armed;
    const qint64 left = Disarm();
    Send(W::Message(qint8('K'), qint32(type), name));
    QDataStream in(Receive());
    QString key;
    in >> key;
    if (was) Arm(left);
    keys_.insert(spelled, key);
    return key;
  }
  bool Get(const QString& key, QByteArray* bytes) {
    const bool was = armed;
    const qint64 left = Disarm();
    Send(W::Message(qint8('G'), key));
    QDataStream in(Receive());
    bool found = false;
    in >> found >> *bytes;
    if (was) Arm(left);
    return found && in.status() == QDataStream::Ok;
  }
  QVariant loadResource(int type, const QUrl& name) override {
    if (type == QTextDocument::ImageResource) return Placeholder();
    if (type != QTextDocument::StyleSheetResource) return QVariant(QByteArray());
    const QString key = Key(type, name);
    QByteArray bytes;
    if (key.isEmpty() || served_.contains(key) || !Get(key, &bytes)) return QVariant(QString());
    served_.insert(key);
    return QVariant(QString::fromUtf8(bytes));
  }

 private:
  int maxNames_;
  QHash<QString, QString> keys_;
  QSet<QString> served_;
};

struct Picture {
  QSize shown;  // a side of 0: left to the picture
  std::vector<QString> names;
  // As the view keeps it: a picture the document gets as an image it
  // converts at every layout.
  QPixmap pixmap;
  QString why;
};

// A GIF's frames each say where they lie on the picture; the decoder works
// through a frame's pixels whatever the picture's own size, so a frame
// beyond the picture (a picture of one pixel with a frame of four billion)
// is refused before anything is decoded. False when the blocks do not read.
bool GifFramesWithin(const QByteArray& b, QSize size) {
  auto at = [&b](qsizetype i) { return i < b.size() ? uchar(b[i]) : 0; };
  auto word = [&at](qsizetype i) { return int(at(i)) | int(at(i + 1)) << 8; };
  qsizetype i = 13;
  if (b.size() < 13) return false;
  if (at(10) & 0x80) i += 3 * (qsizetype(2) << (at(10) & 7));
  auto skipBlocks = [&b, &at](qsizetype& j) {
    while (j < b.size()) {
      const int n = at(j++);
      if (n == 0) return true;
      j += n;
    }
    return false;
  };
  while (i < b.size()) {
    const int kind = at(i++);
    if (kind == 0x3B) return true;  // the end
    if (kind == 0x21) {
      ++i;  // the extension's label
      if (!skipBlocks(i)) return false;
    } else if (kind == 0x2C) {
      const int left = word(i), top = word(i + 2), width = word(i + 4), height = word(i + 6);
      const int flags = at(i + 8);
      if (left + width > size.width() || top + height > size.height()) return false;
      i += 9;
      if (flags & 0x80) i += 3 * (qsizetype(2) << (flags & 7));
      ++i;  // the code size
      if (!skipBlocks(i)) return false;
    } else {
      return false;
    }
  }
  return true;
}

QString Decode(const QByteArray& bytes, QSize shown, const W::Request& r, qint64* used, QImage* picture) {
  QByteArray data(bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  // Nothing larger than one picture may be is ever allocated, whatever the
  // frames say.
  reader.setAllocationLimit(int(std::max<qint64>(1, r.maxPicturePixels * 4 / (1 << 20) + 1)));
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return QStringLiteral("not a picture of a known size");
  if (size.width() > r.maxPictureSide || size.height() > r.maxPictureSide ||
      qint64(size.width()) * size.height() > r.maxPicturePixels)
    return QStringLiteral("the picture is too large (%1 x %2 pixels)").arg(size.width()).arg(size.height());
  if (reader.format() == "gif" && !GifFramesWithin(bytes, size))
    return QStringLiteral("a frame of the picture is larger than the picture");
  QSize target = size;
  if (shown.width() > 0 && shown.height() > 0)
    target = shown;
  else if (shown.width() > 0)
    target = QSize(shown.width(), int(std::max<qint64>(1, qint64(size.height()) * shown.width() / size.width())));
  else if (shown.height() > 0)
    target = QSize(int(std::max<qint64>(1, qint64(size.width()) * shown.height() / size.height())), shown.height());
  target = target.boundedTo(size).expandedTo(QSize(1, 1));
  const qint64 pixels = qint64(target.width()) * target.height();
  if (pixels > r.maxPagePixels - *used)
    return QStringLiteral("the page's pictures together pass %1 pixels").arg(r.maxPagePixels);
  if (target != size) reader.setScaledSize(target);
  QImage image = reader.read();
  if (image.isNull()) return reader.errorString();
  // A frame larger than the header said, or than it was asked for, is not
  // the picture the page was read with.
  if (image.width() > std::max(size.width(), target.width()) ||
      image.height() > std::max(size.height(), target.height()))
    return QStringLiteral("the picture is larger than its header says");
  if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  *used += pixels;
  *picture = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return QString();
}

int Side(const QTextImageFormat& f, QTextFormat::Property p, int most) {
  if (!f.hasProperty(p)) return 0;
  const double v = f.doubleProperty(p);
  return std::isfinite(v) && v >= 1 ? int(std::min(std::ceil(v), double(most))) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // One arena: each thread's own would take address space the bound counts.
  mallopt(M_ARENA_MAX, 1);
  signal(SIGPIPE, SIG_IGN);
  std::set_new_handler([] { _exit(W::kExitTooLarge); });
  std::set_terminate([] { _exit(W::kExitTooLarge); });
  struct sigaction timer{};
  timer.sa_handler = OnProcessorTime;
  sigaction(SIGPROF, &timer, nullptr);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  W::Request request;
  {
    QDataStream in(Receive());
    if (!request.Read(in)) return 2;
  }
  const auto ratio = [&request](int side) { return int(std::ceil(side * std::max(1.0, request.ratio))); };
  QFont font;
  if (!request.font.isEmpty()) font.fromString(request.font);

  // What the process holds with its fonts loaded; the bounds start here.
  {
    QTextDocument warm;
    warm.setDefaultFont(font);
    warm.setHtml(QStringLiteral("<p>x <b>y</b> <i>z</i></p>"));
    warm.size();
  }
  rHelperSide::BoundAddressSpace(request.memoryBytes);
  rHelperSide::BoundProcessorTime((request.layoutMs + request.decodeMs) / 1000 + 5);

  Page page(request.maxNames);
  page.setDefaultFont(font);
  qint64 layoutLeft = qint64(request.layoutMs) * 1000;
  Arm(layoutLeft);
  if (request.rich)
    page.setHtml(request.text);
  else
    page.setPlainText(request.text);
  layoutLeft = Disarm();

  // Each picture once, by what its name means, at the largest size it is
  // shown at.
  std::map<QString, Picture> pictures;
  std::vector<QString> order;
  if (request.rich) {
    Arm(layoutLeft);
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next())
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (!format.isImageFormat()) continue;
        const QTextImageFormat image = format.toImageFormat();
        const QString key = page.Key(QTextDocument::ImageResource, QUrl(image.name()));
        if (key.isEmpty()) continue;
        const QSize shown(Side(image, QTextFormat::ImageWidth, request.maxPictureSide),
                          Side(image, QTextFormat::ImageHeight, request.maxPictureSide));
        auto known = pictures.find(key);
        if (known == pictures.end()) {
          order.push_back(key);
          Picture& p = pictures[key];
          p.shown = shown;
          p.names.push_back(image.name());
          continue;
        }
        QSize& was = known->second.shown;
        was = QSize(was.width() && shown.width() ? std::max(was.width(), shown.width()) : 0,
                    was.height() && shown.height() ? std::max(was.height(), shown.height()) : 0);
        if (std::find(known->second.names.begin(), known->second.names.end(), image.name()) ==
            known->second.names.end())
          known->second.names.push_back(image.name());
      }
    layoutLeft = Disarm();
    qint64 used = 0;
    qint64 decodeLeft = qint64(request.decodeMs) * 1000;
    for (const QString& key : order) {
      Picture& p = pictures[key];
      QByteArray bytes;
      if (!page.Get(key, &bytes)) {
        p.why = QStringLiteral("not read");
        continue;
      }
      decoding = 1;
      Arm(decodeLeft);
      QImage image;
      p.why = Decode(bytes, QSize(p.shown.width() ? ratio(p.shown.width()) : 0,
                                  p.shown.height() ? ratio(p.shown.height()) : 0),
                     request, &used, &image);
      if (p.why.isEmpty()) p.pixmap = QPixmap::fromImage(std::move(image));
      decodeLeft = Disarm();
      decoding = 0;
      for (const QString& name : p.names)
        page.addResource(QTextDocument::ImageResource, QUrl(name),
                         p.why.isEmpty() ? QVariant(p.pixmap) : QVariant(Placeholder()));
    }
  }

  // Laid out at the narrowest the view may become (the highest and dearest
  // it gets) and at its width.
  Arm(layoutLeft);
  page.setTextWidth(std::max(1, request.minWidth));
  const double height = page.size().height();
  page.setTextWidth(std::max(1, request.width));
  page.size();
  Disarm();

  for (const QString& key : order) {
    const Picture& p = pictures[key];
    if (!p.why.isEmpty()) {
      Send(W::Message(qint8('P'), key, false, p.why));
      continue;
    }
    // The rows follow the head as they are, without a copy.
    const QImage image = p.pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray head;
    {
      QDataStream out(&head, QIODevice::WriteOnly);
      out << qint8('P') << key << true << qint32(image.width()) << qint32(image.height());
    }
    const quint32 size = quint32(head.size() + image.sizeInBytes());
    if (image.bytesPerLine() != qsizetype(image.width()) * 4 ||
        !WriteAll(1, reinterpret_cast<const char*>(&size), sizeof size) ||
        !WriteAll(1, head.constData(), std::size_t(head.size())) ||
        !WriteAll(1, reinterpret_cast<const char*>(image.constBits()), std::size_t(image.sizeInBytes())))
      _exit(2);
  }
  const bool tooHigh = !(height <= request.maxHeight);
  Send(W::Message(qint8('D'), qint32(tooHigh ? W::TooHigh : W::Shown), height));
  return 0;
}
