#pragma once
// A web page read and laid out where it can be stopped, before a view shows
// it (the catalogue's web roots, the wizard's pages).
//
// The text document builds and lays out a page on the GUI thread in one go,
// and what that costs follows what it makes of the page, its style sheets
// and its pictures, which no count of the markup foresees. So the page goes
// first to the helper program zswebpage, built beside the program
// (tools/zswebpage.cpp): it reads the page with the same text document, asks
// here for every style sheet and picture the page names, lays the page out
// at the view's width and at the narrowest the view may become, and decodes
// its pictures; it does so with its address space bounded (kMaxGrowth past
// what it holds with its fonts loaded) and its processor time bounded
// (kLayoutMs to read and lay out the page, kDecodeMs to decode the
// pictures), and it is killed when the caller stops it (Cancel, the
// errand's deadline). A page it did not finish is refused.
//
// What the helper sends is taken only as far as it was asked for: a
// picture only for a key it was given for a picture, once, within the
// page's pixel budget, and no message longer than one picture's (a helper
// gone wrong would otherwise fill the program's memory with pictures and
// hold the GUI thread up making them pixmaps). So too for the names and
// keys it asks about: no more names than a page may have, all of them
// together no longer than the page and the style sheets it was given can
// spell them, a resource read only by a key it was given (another is not
// found, and not kept), and a reason no longer than kMaxReason.
//
// Every resource is known by a key (what its name means: an address, a
// file of the wizard's folder), and each key is read, applied and decoded
// once, however many spellings of it the page writes: a style sheet named
// again is an empty sheet, a picture named again the same decoded picture.
// The view then gets the same page with the same sheets and the decoded
// pictures (rWebLayoutView), so its own reading and layout cost what the
// helper's did, without decoding anything.
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "catalogue/rwebmarkup.h"

struct rWebLayout {
  // What the helper may grow by, in bytes of address space.
  static constexpr qint64 kMaxGrowth = qint64(320) << 20;
  // Processor time to read the page and lay it out at both widths, and to
  // decode its pictures, in milliseconds.
  // The view does more than the helper with the same page (it lays it out
  // again when its scroll bar comes, and paints it), about twice the
  // helper's time at one width: so little keeps the GUI thread's share
  // well within two seconds.
  static constexpr int kLayoutMs = 500;
  static constexpr int kDecodeMs = 4000;
  // The narrowest a view of web pages becomes, in pixels.
  static constexpr int kMinWidth = 120;
  // The names of style sheets and pictures a page may ask for (each
  // spelling of an address counts: the view looks each one up).
  static constexpr int kMaxNames = 4096;
  // The refused resources kept by name; the others are only counted.
  static constexpr int kMaxRefusalsKept = 5;
  // The longest a name or a reason of a refused resource is kept, in
  // characters; a longer one is cut (the helper's own reasons are a line).
  static constexpr int kMaxReason = 400;

  // What a name the page wrote means: its key, or empty (not loaded) with why.
  using Keyer = std::function<QString(int type, const QUrl& name, QString* why)>;
  // Reads a resource by key (of the type it was first named as); false
  // with why.
  using Getter = std::function<bool(int type, const QString& key, QByteArray* bytes, QString* why)>;

  struct Page {
    bool rich = true;
    QString text;
    QFont font;
    int width = 0;  // the view's width
    double ratio = 1.0;
    // The helper's bounds (the defaults everywhere but in tests of the
    // bounds themselves).
    qint64 growth = kMaxGrowth;
    int layoutMs = kLayoutMs;
    qint64 pagePixels = rWebPictures::kMaxPagePixels;  // all pictures together
    QString helper;  // the helper program; empty: HelperPath()
  };

  bool ok = false;
  QString why;  // why the page is refused
  double height = 0;
  std::map<QString, QString> sheets;   // key -> the sheet as applied
  std::map<QString, QPixmap> pictures;  // key -> as decoded (made by Adopt on the GUI thread)
  std::map<QString, QImage> decoded;    // key -> as the helper decoded it
  std::map<QString, QString> refusedPictures;  // key -> why not decoded
  // Resources not loaded: the first few (name, why) and how many in all.
  std::vector<std::pair<QString, QString>> refused;
  int refusedCount = 0;
  bool stopped = false;  // the caller stopped it

  // Runs the helper over the page and waits for it, on the calling thread
  // (not the GUI's: it blocks); stop is asked every few tens of
  // milliseconds and kills the helper when it answers true.
  static rWebLayout Run(const Page& page, const Keyer& keyer, const Getter& getter, const std::function<bool()>& stop);
  // Makes the decoded pictures pixmaps (GUI thread), so painting converts
  // nothing.
  void Adopt();
  // Where the helper is: beside the program.
  static QString HelperPath();
};

// What a view of web pages answers for a resource of a page the helper laid
// out: the same sheets, each key's once per reading of the page, and the
// decoded pictures; anything else a transparent pixel or an empty answer,
// never nothing (for nothing the text document would read the name itself,
// as a local file).
class rWebLayoutView {
 public:
  // keyer: the one the helper was run with (it must not read anything).
  void Set(rWebLayout layout, rWebLayout::Keyer keyer) {
    layout_ = std::move(layout);
    keyer_ = std::move(keyer);
    served_.clear();
  }
  void Clear() { Set(rWebLayout(), {}); }
  // Before the page is read again: each sheet once more.
  void Restart() { served_.clear(); }
  QVariant Resource(int type, const QUrl& name);
  const rWebLayout& Layout() const { return layout_; }

 private:
  rWebLayout layout_;
  rWebLayout::Keyer keyer_;
  QSet<QString> served_;
};
