#pragma once
// What the program and its page-layout helper (zswebpage) say to each other
// over the helper's standard input and output (catalogue/rweblayout.h).
// Every message is a 32-bit length (native order, both ends run on one
// machine) followed by that many bytes of QDataStream; a length beyond
// kMaxMessage ends the conversation. Qt only, so the helper needs nothing of
// the program.
//
//   program -> helper   the request: kVersion, rich, text, default font,
//                       widths, pixel ratio and the helper's bounds
//   helper  -> program  'K' type name      what a name the page wrote means
//   program -> helper   key                 (empty: refused)
//   helper  -> program  'G' key            the resource's bytes
//   program -> helper   found bytes
//   helper  -> program  'P' each picture by key: decoded (width, height,
//                       then its ARGB32 premultiplied rows as they are,
//                       filling the rest of the message) or why not
//   helper  -> program  'D' the outcome: status, height
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

namespace rWebLayoutWire {

constexpr qint32 kVersion = 1;
constexpr quint32 kMaxMessage = quint32(512) << 20;

// The helper's answers in 'D'.
enum Status : qint32 { Shown = 0, TooHigh = 1, Unreadable = 2, TooManyNames = 3 };
// How the helper ends when a bound stops it.
constexpr int kExitTooLong = 3;
constexpr int kExitTooLarge = 4;
constexpr int kExitDecodeTooLong = 5;

struct Request {
  bool rich = true;
  QString text;
  QString font;          // QFont::toString of the view's default font
  qint32 width = 0;      // the view's width, and ...
  qint32 minWidth = 0;   // ... the narrowest it may become
  double ratio = 1.0;    // device pixels per pixel
  qint64 memoryBytes = 0;      // what the helper may grow by
  qint32 layoutMs = 0;         // processor time to read and lay out the page
  qint32 decodeMs = 0;         // processor time to decode its pictures
  qint64 maxPicturePixels = 0;
  qint32 maxPictureSide = 0;
  qint64 maxPagePixels = 0;
  double maxHeight = 0;
  qint32 maxNames = 0;  // names of style sheets and pictures the page may ask for

  void Write(QDataStream& out) const {
    out << kVersion << rich << text << font << width << minWidth << ratio << memoryBytes << layoutMs << decodeMs
        << maxPicturePixels << maxPictureSide << maxPagePixels << maxHeight << maxNames;
  }
  bool Read(QDataStream& in) {
    qint32 version = 0;
    in >> version;
    if (version != kVersion) return false;
    in >> rich >> text >> font >> width >> minWidth >> ratio >> memoryBytes >> layoutMs >> decodeMs >>
        maxPicturePixels >> maxPictureSide >> maxPagePixels >> maxHeight >> maxNames;
    return in.status() == QDataStream::Ok;
  }
};

inline QByteArray Frame(const QByteArray& payload) {
  const quint32 size = quint32(payload.size());
  QByteArray out(reinterpret_cast<const char*>(&size), sizeof size);
  out += payload;
  return out;
}

template <typename... T>
QByteArray Message(const T&... parts) {
  QByteArray payload;
  QDataStream out(&payload, QIODevice::WriteOnly);
  (out << ... << parts);
  return Frame(payload);
}

}  // namespace rWebLayoutWire
