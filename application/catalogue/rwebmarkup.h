#pragma once
// What a web page may ask of the text document that shows it (the
// catalogue's web roots, the wizard's pages).
//
// The text document builds and lays out a page on the GUI thread and cannot
// be stopped halfway, and some shapes of markup cost it far more than their
// size: each level of nesting makes every element below it dearer to read,
// each item of a list costs as much as the items before it, each level of
// nested tables doubles the layout of what is inside, a cell's span widens
// the whole table, and every style rule is tried on every element and its
// ancestors. So a page is read here first, in one pass, the way the
// document's own reader takes it (unclosed elements, implied tables and
// rows, paragraphs and list items that close their like), and refused
// beyond bounds on those counts. A refused page is not shown; the refusal
// names the bound. These counts are the first sieve only: a page within
// them is then read and laid out by the helper, within bounds it cannot
// pass however it is written (catalogue/rweblayout.h).
//
// The same reading makes the markup handed on cheaper and followable: the
// document asks for a linked sheet only when the link says its type, so a
// "stylesheet" link without a type is given type="text/css"; and an end
// tag that closes nothing (which the document's reader would look for
// through every open element) is left out.
//
// Pictures are bounded as decoded (rWebPictures, applied by the helper). A
// picture the page names but that was not read for it is answered with
// rWebPlaceholderPicture(), which needs no file: for anything less the
// document would read the name itself, as a local file.
#include <QFont>
#include <QImage>
#include <QString>

struct rWebMarkup {
  // A page is at most this many characters long (laying out text takes
  // about a second per million characters) ...
  static constexpr int kMaxCharacters = 1 << 21;
  // ... with its elements nested at most this deep.
  static constexpr int kMaxDepth = 256;
  // What the page costs to lay out: every element (implied ones included)
  // and every cell of a table's grid (rows times columns, as widened by
  // the cells' spans) counts 2^n, n the tables around it. This bounds the
  // elements, how deep tables nest and how far a cell spans by what they
  // cost together.
  static constexpr qint64 kMaxTableWork = qint64(1) << 15;
  // Each item makes the document renumber the items of its list before it:
  // the squares of the lists' item counts together stay below this.
  static constexpr qint64 kMaxListWork = qint64(1) << 20;
  // Style rules times the elements and ancestors they are tried on.
  static constexpr qint64 kMaxStyleWork = 10000000;
  // The height a page may take laid out at the narrowest width, in pixels.
  // The document's layout never ends once a line starts 2^23 pixels down
  // (where its positions, kept as floats, stop moving by a pixel); half of
  // that leaves room for what a wider or narrower view changes.
  static constexpr double kMaxHeight = double(1 << 22);

  bool ok = false;
  QString why;   // the refusal: which bound the page passes
  QString html;  // the markup to hand to the document
  int elements = 0;
  int depth = 0;
  int tableDepth = 0;
  qint64 tableWork = 0;
  qint64 listWork = 0;
  // Each element once for itself and once per ancestor: what one style rule
  // costs the page.
  qint64 styleVisits = 0;
  // The rules of the page's own style elements, and of the sheets admitted.
  int styleRules = 0;

  // Reads the page; ok tells whether it is within the bounds.
  static rWebMarkup Check(const QString& page);
  // Why a page of plain text is not shown in the given font, or nothing.
  static QString CheckText(const QString& page, const QFont& font = QFont());
  // Why a page of so many pixels in height is not shown, or nothing.
  static QString CheckHeight(double height);
  // The rules of a style sheet, counted from above (each block one rule,
  // and each selector of a list of them one more).
  static int CountStyleRules(const QString& css);
  // Whether a style sheet of so many rules fits what the page may still
  // cost; when it does, it is counted.
  bool AdmitStyleRules(int rules);
};

// What a page's pictures may be once decoded: the size is read from the
// header first, each picture is decoded at most at the size it is shown at,
// and all of a page's pictures together stay within one budget.
struct rWebPictures {
  // A picture larger than this (pixels, as stored) is not read at all ...
  static constexpr qint64 kMaxPicturePixels = qint64(16) << 20;
  // ... nor wider or higher than this ...
  static constexpr int kMaxPictureSide = 16384;
  // ... and all pictures of one page together keep at most this many
  // pixels, as decoded and scaled to what is shown.
  static constexpr qint64 kMaxPagePixels = qint64(32) << 20;
};

// A transparent picture of one pixel.
const QImage& rWebPlaceholderPicture();
