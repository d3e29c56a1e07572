// What a web page may ask of the text document that shows it: its markup
// read the way the document reads it, the bounds on what building and laying
// it out costs, its style sheet links made ones the document follows, and
// its pictures decoded within one budget.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>
#include <QTextCharFormat>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalogue/rweblayout.h"
#include "gifbomb.h"
#include "catalogue/rwebmarkup.h"
#include "testsupport.h"

namespace {

QString WebMarkupRepeat(const char* piece, int n) { return QString::fromUtf8(piece).repeated(n); }

QByteArray WebMarkupPng(int width, int height) {
  QImage image(width, height, QImage::Format_Mono);  // one bit a pixel: large pictures stay small here
  image.fill(0);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return bytes;
}

TEST(WebMarkup, ReadsTheTreeAsTheDocumentBuildsIt) {
  struct Case {
    const char* what;
    QString page;
    int depth;
    int elements;
  };
  const Case cases[] = {
      {"closed divisions", WebMarkupRepeat("<div>x</div>", 100), 1, 100},
      {"a paragraph closes the one before", WebMarkupRepeat("<p>x", 100), 1, 100},
      {"... also through inline elements", WebMarkupRepeat("<p><b>x", 50), 2, 100},
      {"an item closes the one before", "<ul>" + WebMarkupRepeat("<li>x", 100), 2, 101},
      {"empty elements hold nothing", WebMarkupRepeat("<br><img src=a.png><hr><meta name=x>", 50), 1, 200},
      {"a tag closed with / holds nothing", WebMarkupRepeat("<div/>", 100), 1, 100},
      {"an end tag closes all it passes", WebMarkupRepeat("<div><span><b>x</div>", 10), 3, 30},
      {"an end tag of nothing open is ignored", WebMarkupRepeat("<b></i>", 20), 20, 20},
      {"unknown elements hold what follows", WebMarkupRepeat("<x>", 100), 100, 100},
      {"a link holds what follows", WebMarkupRepeat("<link href=a>", 10), 10, 10},
      {"a cell brings its table and row", "<td>x", 3, 3},
      {"a row brings its table", "<tr><td>x", 3, 3},
      {"comments and declarations are no elements", "<!DOCTYPE html><!-- <div><div> --><p>x", 1, 1},
      {"a quoted > does not end a tag", "<a title=\"x>y\"><b>z</b></a>", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rWebMarkup m = rWebMarkup::Check(c.page);
    ASSERT_TRUE(m.ok) << m.why.toStdString();
    EXPECT_EQ(m.depth, c.depth);
    EXPECT_EQ(m.elements, c.elements);
  }
}

// Markup that holds the document up far longer than its size suggests, and
// the largest pages of the same kind that are still taken.
TEST(WebMarkup, RefusesWhatWouldHoldTheDocumentUpAndTakesWhatIsWithin) {
  const QString tables8 = WebMarkupRepeat("<table><tr><td>", 8) + "x" + WebMarkupRepeat("</td></tr></table>", 8);
  struct Case {
    const char* what;
    QString page;
    const char* why;  // null: taken
  };
  const Case cases[] = {
      {"25 unclosed tables", WebMarkupRepeat("<table><tr><td>", 25) + "x", "too large to lay out"},
      {"22 closed nested tables",
       WebMarkupRepeat("<table><tr><td>a</td><td>", 22) + WebMarkupRepeat("</td></tr></table>", 22),
       "too large to lay out"},
      // How deep tables nest is bounded by what they cost to lay out.
      {"13 nested tables", WebMarkupRepeat("<table><tr><td>", 13) + "x", "too large to lay out"},
      {"12 nested tables", WebMarkupRepeat("<table><tr><td>", 12) + "x", nullptr},
      {"13 nested tables of one cell each, bare",
       WebMarkupRepeat("<table>", 13) + "x", nullptr},
      {"32000 nested divisions", WebMarkupRepeat("<div>", 32000) + "x", "nest more than 256 deep"},
      {"256 nested divisions", WebMarkupRepeat("<div>", 256) + "x", nullptr},
      // So is how many elements a page holds.
      {"21000 small elements", WebMarkupRepeat("<p>x</p>", 21000), nullptr},
      {"as many elements as may be", WebMarkupRepeat("<p>x</p>", int(rWebMarkup::kMaxTableWork)), nullptr},
      {"more elements than the work", WebMarkupRepeat("<p>x</p>", int(rWebMarkup::kMaxTableWork) + 1),
       "too large to lay out"},
      // And how far a cell spans, by the grid it widens.
      {"a cell spanning too many columns", "<table><tr><td colspan=20480>x</td></tr></table>", "too large to lay out"},
      {"a cell spanning past any count", "<table><tr><td colspan=9223372036854775807>x</td><td colspan=9>y",
       "too large to lay out"},
      {"a cell spanning 40 columns and rows", "<table><tr><td colspan=40 rowspan=40>x</td></tr></table>", nullptr},
      {"cells spanning 100 rows", "<table>" + WebMarkupRepeat("<tr><td rowspan=100>x</td></tr>", 100), nullptr},
      {"a long row", "<table><tr>" + WebMarkupRepeat("<td>x</td>", 9000) + "</tr></table>", "too large to lay out"},
      {"rows widened by cells spanning rows", "<table>" + WebMarkupRepeat("<tr><td rowspan=32>x</td></tr>", 600),
       "too large to lay out"},
      {"rows of one cell", "<table>" + WebMarkupRepeat("<tr><td>x</td></tr>", 600), nullptr},
      {"twenty tables eight deep", tables8.repeated(20), "too large to lay out"},
      {"four tables eight deep", tables8.repeated(4), nullptr},
      {"a long list", "<ol>" + WebMarkupRepeat("<li>x", 1100), "lists are too long"},
      {"lists as long as may be", WebMarkupRepeat("<ol>", 1) + WebMarkupRepeat("<li>x", 1000), nullptr},
      {"style rules tried on many elements",
       "<style>" + WebMarkupRepeat(".a{color:red}", 3000) + "</style>" + WebMarkupRepeat("<p>x</p>", 2000),
       "style rules are too many"},
      {"one rule of 200 000 selectors",
       "<style>" + WebMarkupRepeat("p.c,", 200000) + "p{color:red}</style>" + WebMarkupRepeat("<p>x</p>", 100),
       "style rules are too many"},
      {"too long", QString(rWebMarkup::kMaxCharacters + 1, u'x'), "longer than"},
      {"as long as may be", QString(rWebMarkup::kMaxCharacters, u'x'), nullptr},
      {"braces outside style are text", WebMarkupRepeat("{", 30000) + WebMarkupRepeat("<p>x</p>", 2000), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rWebMarkup m = rWebMarkup::Check(c.page);
    if (!c.why) {
      EXPECT_TRUE(m.ok) << m.why.toStdString();
      EXPECT_FALSE(m.html.isEmpty());
      continue;
    }
    EXPECT_FALSE(m.ok);
    EXPECT_NE(m.why.toStdString().find(c.why), std::string::npos) << m.why.toStdString();
    EXPECT_TRUE(m.html.isEmpty());
  }
}

TEST(WebMarkup, StyleSheetsAreAdmittedWhileThePageCanAffordThem) {
  rWebMarkup m = rWebMarkup::Check(WebMarkupRepeat("<p>x</p>", 2000));
  ASSERT_TRUE(m.ok);
  // Each selector of a rule counts: it is tried on its own.
  EXPECT_EQ(rWebMarkup::CountStyleRules("@import url(a.css); p { color: red } .a, .b { margin: 0 }"), 3);
  EXPECT_EQ(rWebMarkup::CountStyleRules("a, b, c { font-family: x, y }"), 3);
  EXPECT_TRUE(m.AdmitStyleRules(2000));
  EXPECT_FALSE(m.AdmitStyleRules(2000));  // together they would cost too much
  EXPECT_EQ(m.styleRules, 2000);
  EXPECT_TRUE(m.AdmitStyleRules(10));
}

// Plain text is bounded in length, and in the height it takes with every
// character wrapped onto a line of its own (as in a narrow view).
TEST(WebMarkup, PlainTextIsBoundedInLengthAndHeight) {
  EXPECT_TRUE(rWebMarkup::CheckText(WebMarkupRepeat("x\n", 50000)).isEmpty());
  EXPECT_NE(rWebMarkup::CheckText(QString(rWebMarkup::kMaxCharacters + 1, u'x')).toStdString().find("longer than"),
            std::string::npos);
  EXPECT_NE(rWebMarkup::CheckText(WebMarkupRepeat("x\n", 600000)).toStdString().find("too high"), std::string::npos);
  EXPECT_NE(rWebMarkup::CheckText(QString(rWebMarkup::kMaxCharacters, u'x')).toStdString().find("too high"),
            std::string::npos);
}

// A document that notes the style sheets it asks for.
struct WebMarkupSheets : QTextDocument {
  std::vector<QUrl> sheets;
  QVariant loadResource(int type, const QUrl& name) override {
    if (type == QTextDocument::StyleSheetResource) sheets.push_back(QUrl("http://127.0.0.1/cat/").resolved(name));
    return QVariant(QString());
  }
};

// The document follows a style sheet link only when it gives its type;
// such links are given one, others are left as they are.
TEST(WebMarkup, StyleSheetLinksBecomeOnesTheDocumentFollows) {
  const QString page =
      "<html><head><link rel=\"stylesheet\" href=\"a.css\"><LINK REL=StyleSheet HREF=b.css>"
      "<link rel=\"alternate stylesheet\" href=\"c.css\"><link rel=\"icon\" href=\"d.png\">"
      "<link rel=\"stylesheet\" type=\"text/css\" href=\"e.css\"></head><body><p>x</p></body></html>";
  const rWebMarkup m = rWebMarkup::Check(page);
  ASSERT_TRUE(m.ok) << m.why.toStdString();
  EXPECT_TRUE(m.html.contains("<link type=\"text/css\" rel=\"stylesheet\" href=\"a.css\">"));
  EXPECT_TRUE(m.html.contains("<LINK type=\"text/css\" REL=StyleSheet HREF=b.css>"));
  EXPECT_EQ(m.html.count("type=\"text/css\""), 3);
  WebMarkupSheets probe;
  probe.setHtml(m.html);
  std::vector<QUrl> sheets = probe.sheets;
  std::sort(sheets.begin(), sheets.end());
  EXPECT_EQ(sheets, (std::vector<QUrl>{QUrl("http://127.0.0.1/cat/a.css"), QUrl("http://127.0.0.1/cat/b.css"),
                                       QUrl("http://127.0.0.1/cat/e.css")}));
  // What the page is shown from still reads as before.
  EXPECT_EQ(probe.toPlainText().trimmed(), "x");
}

// The markup handed on is rebuilt in one pass: style sheet links get their
// type and end tags that close nothing are left out (the document's reader
// would look through every open element for each), however many there are.
TEST(WebMarkup, EndTagsThatCloseNothingAreLeftOutAndLinksTypedInOnePass) {
  struct Case {
    const char* what;
    QString page;
    QString html;
  };
  const QString link = "<link rel=stylesheet href=\"a.css\"/>";
  const QString typed = "<link type=\"text/css\" rel=stylesheet href=\"a.css\"/>";
  const Case cases[] = {
      {"an end tag of nothing open", "<b>x</i>y</b>", "<b>xy</b>"},
      {"after its element closed", "<div>x</div></div>", "<div>x</div>"},
      {"closed with its parent", "<div><b>x</div></b>y", "<div><b>x</div>y"},
      {"an end tag of an element that holds nothing stays", "<br>x</br>", "<br>x</br>"},
      {"links typed around end tags left out", link + "</i>" + link + "</p><p>x</p>",
       typed + typed + "<p>x</p>"},
      {"2 MB of end tags under 250 divisions", WebMarkupRepeat("<div>", 250) + WebMarkupRepeat("</x>", 500000),
       WebMarkupRepeat("<div>", 250)},
      {"19 990 links", link.repeated(19990), typed.repeated(19990)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rWebMarkup m = rWebMarkup::Check(c.page);
    ASSERT_TRUE(m.ok) << m.why.toStdString();
    EXPECT_TRUE(m.html == c.html) << m.html.left(200).toStdString();
  }
}

// Resources by address, as a site would answer them; counts what is read.
struct WebLayoutSite {
  std::map<QString, QByteArray> files;  // by address
  std::map<QString, int> reads;
  rWebLayout::Keyer Keyer() const {
    return [](int, const QUrl& name, QString*) {
      return QUrl("http://127.0.0.1/cat/").resolved(name).adjusted(QUrl::NormalizePathSegments).toString();
    };
  }
  rWebLayout::Getter Getter() {
    return [this](int, const QString& key, QByteArray* bytes, QString* why) {
      ++reads[key];
      const auto found = files.find(key);
      if (found == files.end()) {
        *why = "missing";
        return false;
      }
      *bytes = found->second;
      return true;
    };
  }
  rWebLayout Run(const QString& html, qint64 growth = rWebLayout::kMaxGrowth) {
    rWebLayout::Page page;
    page.text = html;
    page.width = 600;
    page.growth = growth;
    return rWebLayout::Run(page, Keyer(), Getter(), {});
  }
};

// The helper reads and lays out each shape of page that held the program up
// for seconds or minutes: one sheet or picture under many spellings is read
// and applied or decoded once, and what its bounds do not allow ends it and
// refuses the page, whatever the markup looks like.
TEST(WebLayout, TheHelperFinishesAPageWithinItsBoundsOrRefusesIt) {
  WebLayoutSite site;
  QString rules;
  for (int i = 0; i < 1000; ++i) rules += QString(".c%1 { color: #1060c0 }\n").arg(i);
  site.files["http://127.0.0.1/cat/b.css"] = rules.toUtf8();
  site.files["http://127.0.0.1/cat/a.png"] = WebMarkupPng(64, 48);
  site.files["http://127.0.0.1/cat/bomb.gif"] = zsapptest::GifBomb(65535, 65535);
  auto spellings = [](const char* form, int n) {
    QString out;
    for (int i = 0; i < n; ++i) out += QString::fromUtf8(form).arg(i);
    return out;
  };
  QString selectors;
  for (int i = 0; i < 200000; ++i) selectors += QString("p.c%1,").arg(i);
  struct Case {
    const char* what;
    QString page;
    const char* why;  // null: shown
  };
  const Case cases[] = {
      {"one sheet imported under 3000 spellings",
       "<style>" + spellings("@import \"%1/../b.css\";\n", 3000) + "</style><p class=c5>x</p>", nullptr},
      {"one picture under 200 spellings", spellings("<img src=\"%1/../a.png\">", 200), nullptr},
      {"a picture of one pixel with a frame of 65535 x 65535", "<p>x<img src=bomb.gif></p>", nullptr},
      {"more spellings than may be asked for",
       "<style>" + spellings("@import \"%1/../b.css\";\n", 5000) + "</style><p class=c5>x</p>",
       "names more than 4096"},
      {"5000 pictures", spellings("<img src=\"%1/../a.png\">", 5000), "takes too long"},
      {"one rule of 200 000 selectors over 1000 paragraphs",
       "<style>" + selectors + "p{color:red}</style>" + WebMarkupRepeat("<p class=c5>x</p>", 1000),
       "takes too long"},
      {"a million words in a narrow table",
       "<table width=1><tr><td>" + WebMarkupRepeat("x ", 1000000) + "</td></tr></table>", "takes too long"},
      {"margins far down", WebMarkupRepeat("<p style=\"margin-top:100000px\">x</p>", 60), "too high"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site.reads.clear();
    const rWebLayout layout = site.Run(c.page);
    if (c.why) {
      EXPECT_FALSE(layout.ok);
      EXPECT_NE(layout.why.toStdString().find(c.why), std::string::npos) << layout.why.toStdString();
      EXPECT_TRUE(layout.decoded.empty());
      continue;
    }
    ASSERT_TRUE(layout.ok) << layout.why.toStdString();
    // Whatever was read, was read once.
    for (const auto& [key, n] : site.reads) EXPECT_EQ(n, 1) << key.toStdString();
  }

  // The sheet applies, once.
  rWebLayout sheet = site.Run("<style>" + spellings("@import \"%1/../b.css\";\n", 50) + "</style><p class=c5>x</p>");
  ASSERT_TRUE(sheet.ok) << sheet.why.toStdString();
  ASSERT_EQ(sheet.sheets.size(), 1u);
  EXPECT_EQ(sheet.sheets.begin()->second, rules);
  // The picture is decoded once, at its size; the bomb is refused before it
  // is decoded and the page is shown without it.
  rWebLayout pictures = site.Run(spellings("<img src=\"%1/../a.png\">", 200) + "<img src=bomb.gif>");
  ASSERT_TRUE(pictures.ok) << pictures.why.toStdString();
  ASSERT_EQ(pictures.decoded.size(), 1u);
  EXPECT_EQ(pictures.decoded.begin()->second.size(), QSize(64, 48));
  ASSERT_EQ(pictures.refusedPictures.count("http://127.0.0.1/cat/bomb.gif"), 1u);
  EXPECT_NE(pictures.refusedPictures["http://127.0.0.1/cat/bomb.gif"].toStdString().find("larger than the picture"),
            std::string::npos);
  EXPECT_EQ(pictures.refusedCount, 1);
}

// The helper's memory bound and the caller's stop end it at once: the page
// is refused, the helper gone. (The memory bound is made small here: the
// program's own is far above any page these tests can build quickly.)
TEST(WebLayout, TheMemoryBoundAndTheCallersStopEndTheHelper) {
  WebLayoutSite site;
  const rWebLayout large = site.Run(WebMarkupRepeat("<p>x</p>", 200000), qint64(16) << 20);
  EXPECT_FALSE(large.ok);
  EXPECT_NE(large.why.toStdString().find("too much memory"), std::string::npos) << large.why.toStdString();

  rWebLayout::Page page;
  page.text = "<table width=1><tr><td>" + WebMarkupRepeat("x ", 1000000) + "</td></tr></table>";
  int asked = 0;
  const rWebLayout stopped = rWebLayout::Run(page, site.Keyer(), site.Getter(), [&asked] { return ++asked > 3; });
  EXPECT_FALSE(stopped.ok);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_GT(asked, 3);
}

// The document's layout never ends once a line starts 2^23 pixels down,
// however the page gets there: margins, line heights, paddings and
// pictures, given in style attributes, style elements, linked sheets or
// attributes, and text that wraps a character a line in a narrow table.
// The helper refuses such pages (too high at the narrowest width, or too
// long to lay out); pages of ordinary lengths are shown, and so are those
// whose lengths the document does not take as they are written (a picture
// wider than the page, a division's margin, a table's cell padding).
TEST(WebLayout, PagesThatReachTooFarDownAreRefused) {
  WebLayoutSite site;
  site.files["http://127.0.0.1/cat/tall.css"] = "p { margin-top: 100000px }";
  site.files["http://127.0.0.1/cat/a.png"] = WebMarkupPng(1, 1000);
  struct Case {
    const char* what;
    QString page;
    bool shown;
  };
  const QString sheet = "<html><head><link rel=stylesheet type=text/css href=tall.css></head><body>";
  const Case cases[] = {
      {"90 paragraphs 100000 pixels apart", WebMarkupRepeat("<p style=\"margin-top:100000px\">x</p>", 90), false},
      {"9000 paragraphs 1000 pixels apart", WebMarkupRepeat("<p style=\"margin-top:1000px\">x</p>", 9000), false},
      {"a bottom margin", "<p style=\"margin-bottom:9000000px\">x</p><p>y</p>", false},
      {"margins from a style element",
       "<style>p { margin-bottom: 100000px }</style>" + WebMarkupRepeat("<p>x</p>", 90), false},
      {"margins from a linked sheet", sheet + WebMarkupRepeat("<p>x</p>", 90), false},
      {"a line height", "<p style=\"line-height:9000000px\">x</p><p>y</p>", false},
      {"a picture's height", "<img src=a.png width=10 height=9000000><p>y</p>", false},
      {"a picture's width, the picture high", "<img src=a.png width=10000000><p>y</p>", true},
      {"a division's margin", "<div style=\"margin-top:9000000px\">x</div><p>y</p>", true},
      {"a rule's margin", "a<hr style=\"margin-top:9000000px\">y", false},
      {"a table's margin", "<table style=\"margin-bottom:9000000px\"><tr><td>x</td></tr></table><p>y</p>", false},
      {"a table's cell padding", "<table cellpadding=9000000><tr><td>x</td></tr></table><p>y</p>", true},
      {"a cell's padding", "<table><tr><td style=\"padding-bottom:9000000px\">x</td></tr></table>y", false},
      {"a table's height", "<table height=9000000><tr><td>x</td></tr></table>y", false},
      {"text a character a line in a narrow table",
       "<table width=1><tr><td>" + WebMarkupRepeat("x ", 300000) + "</td></tr></table>", false},
      {"many short lines", "<pre>" + WebMarkupRepeat("x\n", 300000) + "</pre>", false},
      {"ordinary margins and text", WebMarkupRepeat("<p style=\"margin:20px;line-height:150%\">some words</p>", 2000),
       true},
      {"a picture and a table",
       "<img src=a.png width=800 height=600><table cellpadding=4 border=1><tr><td>x</td><td>y</td></tr></table>",
       true},
      {"negative margins", WebMarkupRepeat("<p style=\"margin-top:-100000px\">x</p>", 90), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rWebLayout layout = site.Run(c.page);
    EXPECT_EQ(layout.ok, c.shown) << layout.why.toStdString();
    if (!c.shown) {
      EXPECT_NE(layout.why.toStdString().find("lay out"), std::string::npos) << layout.why.toStdString();
    }
  }
}

// Pictures are decoded at the size shown, never larger than they are,
// refused by their header when too large, and all of a page's together
// within one budget.
TEST(WebLayout, PicturesAreDecodedAtTheSizeShownWithinThePagesBudget) {
  WebLayoutSite site;
  const QByteArray large = WebMarkupPng(4096, 4096);  // as many pixels as one picture may have
  struct Case {
    const char* what;
    QByteArray bytes;
    QString shown;   // the attributes of the picture
    QSize decoded;   // empty: refused
    const char* why;
  };
  const Case cases[] = {
      {"shown smaller", large, "width=40 height=30", QSize(40, 30), nullptr},
      {"its width given", large, "width=64", QSize(64, 64), nullptr},
      {"its height given", WebMarkupPng(200, 100), "height=50", QSize(100, 50), nullptr},
      {"never larger than it is", WebMarkupPng(20, 10), "width=400 height=200", QSize(20, 10), nullptr},
      {"too wide", WebMarkupPng(20000, 1), "width=10 height=10", QSize(), "too large"},
      {"too many pixels", WebMarkupPng(4097, 4096), "width=10 height=10", QSize(), "too large"},
      {"not a picture", QByteArray("secret"), "", QSize(), "not a picture"},
  };
  const QString key = "http://127.0.0.1/cat/p.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site.files[key] = c.bytes;
    const rWebLayout layout = site.Run("<p>x<img src=p.png " + c.shown + "></p>");
    ASSERT_TRUE(layout.ok) << layout.why.toStdString();
    if (c.why) {
      EXPECT_EQ(layout.decoded.count(key), 0u);
      ASSERT_EQ(layout.refusedPictures.count(key), 1u);
      EXPECT_NE(layout.refusedPictures.at(key).toStdString().find(c.why), std::string::npos)
          << layout.refusedPictures.at(key).toStdString();
      continue;
    }
    ASSERT_EQ(layout.decoded.count(key), 1u);
    EXPECT_EQ(layout.decoded.at(key).size(), c.decoded);
  }

  // All of a page's pictures together: two large ones shown at their own
  // size fill the budget; then not even a small one fits.
  site.files["http://127.0.0.1/cat/a.png"] = large;
  site.files["http://127.0.0.1/cat/b.png"] = large;
  site.files["http://127.0.0.1/cat/c.png"] = WebMarkupPng(10, 10);
  const rWebLayout page = site.Run("<img src=a.png><img src=b.png><img src=c.png>");
  ASSERT_TRUE(page.ok) << page.why.toStdString();
  EXPECT_EQ(page.decoded.size(), 2u);
  ASSERT_EQ(page.refusedPictures.count("http://127.0.0.1/cat/c.png"), 1u);
  EXPECT_NE(page.refusedPictures.at("http://127.0.0.1/cat/c.png").toStdString().find("together"), std::string::npos);

  const QImage& placeholder = rWebPlaceholderPicture();
  EXPECT_EQ(placeholder.size(), QSize(1, 1));
  EXPECT_EQ(qAlpha(placeholder.pixel(0, 0)), 0);
}

// A helper gone wrong (a stand-in that speaks the helper's side of the
// conversation): the program takes a picture only for a key it gave for a
// picture, once, within the page's pixel budget; it reads a resource only
// for a key it gave, keeps a reason only so long, and ends the
// conversation at a message longer than any picture can be (without
// waiting for it), at more names than a page may have, and at names longer
// than the page can spell; a key asked for again gets its bytes only once.
TEST(WebLayout, WhatAHelperSendsUnaskedIsDropped) {
  zstest::TempDir tmp;
  const std::string helper = tmp / "zswebpage";
  zstest::WriteFile(helper, R"(#!/usr/bin/env python3
import struct, sys, time
inp, out = sys.stdin.buffer, sys.stdout.buffer
mode = sys.argv[1] if sys.argv[1:] else ""
def read():
    return inp.read(struct.unpack("=I", inp.read(4))[0])
def send(payload):
    out.write(struct.pack("=I", len(payload)) + payload)
    out.flush()
def text(s):
    b = s.encode("utf-16-be")
    return struct.pack(">I", len(b)) + b
def name(n, kind=2):
    send(b"K" + struct.pack(">i", kind) + struct.pack(">I", len(n)) + n)
    read()
def picture(key, side):
    send(b"P" + text(key) + b"\x01" + struct.pack(">ii", side, side) + b"\xff" * (side * side * 4))
read()
if mode == "names":
    for i in range(4097):
        name(b"n%d.png" % i)
if mode == "long":
    name(b"x" * 100000 + b".png")
for n in (b"a.png", b"b.png", b"c.png", b"s.css"):
    name(n, 3 if n.endswith(b".css") else 2)
root = "http://127.0.0.1/cat/"
if mode == "again":
    # The same sheet asked for again and again before any answer is read;
    # the outcome's height says how many answers carried its bytes.
    for i in range(300):
        send(b"G" + text(root + "s.css"))
    carried = sum(read()[0] for i in range(300))
    send(b"D" + struct.pack(">i", 0) + struct.pack(">d", float(carried)))
    sys.exit(0)
picture(root + "never.png", 2)  # not asked for
picture(root + "s.css", 2)      # asked for, but not as a picture
picture(root + "a.png", 2)
picture(root + "a.png", 3)      # again
picture(root + "b.png", 3)      # past the budget of 10 pixels
send(b"P" + text(root + "c.png") + b"\x00" + text("no " * 1000000))  # a reason of 3 million characters
send(b"G" + text(root + "u" * 1000000))  # a key it was not given
read()
if mode == "huge":
    out.write(struct.pack("=I", 200 << 20))
    out.flush()
    time.sleep(60)
send(b"D" + struct.pack(">i", 0) + struct.pack(">d", 20.0))
)");
  std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
  auto withMode = [&tmp, &helper](const std::string& mode) {
    const std::string path = tmp / mode;
    zstest::WriteFile(path, "#!/bin/sh\nexec \"" + helper + "\" " + mode + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return QString::fromStdString(path);
  };
  WebLayoutSite site;
  rWebLayout::Page page;
  page.text = "<img src=a.png><img src=b.png><img src=c.png>";
  page.width = 600;
  page.pagePixels = 10;
  page.helper = QString::fromStdString(helper);
  const rWebLayout shown = rWebLayout::Run(page, site.Keyer(), site.Getter(), {});
  ASSERT_TRUE(shown.ok) << shown.why.toStdString();
  ASSERT_EQ(shown.decoded.size(), 1u);
  ASSERT_EQ(shown.decoded.count("http://127.0.0.1/cat/a.png"), 1u);
  EXPECT_EQ(shown.decoded.at("http://127.0.0.1/cat/a.png").size(), QSize(2, 2));
  ASSERT_EQ(shown.refusedPictures.count("http://127.0.0.1/cat/c.png"), 1u);
  const QString reason = shown.refusedPictures.at("http://127.0.0.1/cat/c.png");
  EXPECT_LE(reason.size(), rWebLayout::kMaxReason);
  EXPECT_TRUE(reason.startsWith("no no no")) << reason.left(40).toStdString();
  EXPECT_EQ(site.reads.size(), 0u) << "read a resource for a key it did not give";
  EXPECT_EQ(shown.refusedCount, 1) << "kept what was read for a key it did not give";
  for (const auto& [name, why] : shown.refused) {
    EXPECT_LE(name.size(), rWebLayout::kMaxReason);
    EXPECT_LE(why.size(), rWebLayout::kMaxReason);
  }

  // A helper asking for one key again and again is given its bytes once;
  // the asks after the first find nothing.
  site.files["http://127.0.0.1/cat/s.css"] = QByteArray(64 << 10, ' ') + "p { color: red }";
  page.helper = withMode("again");
  const rWebLayout asked = rWebLayout::Run(page, site.Keyer(), site.Getter(), {});
  ASSERT_TRUE(asked.ok) << asked.why.toStdString();
  EXPECT_EQ(asked.height, 1.0) << "answers that carried the sheet's bytes";
  EXPECT_EQ(site.reads["http://127.0.0.1/cat/s.css"], 1);
  EXPECT_EQ(asked.sheets.count("http://127.0.0.1/cat/s.css"), 1u);

  struct Case {
    const char* mode;
    QString page;
  };
  const Case cases[] = {
      {"huge", page.text},                                                   // a message longer than any picture
      {"names", page.text + WebMarkupRepeat("<img src=n0000.png>", 4097)},  // one name more than a page may have
      {"long", page.text + QString(2000, 'x')},                              // a name longer than the page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    page.helper = withMode(c.mode);
    page.text = c.page;
    QElapsedTimer waited;
    waited.start();
    const rWebLayout ended =
        rWebLayout::Run(page, site.Keyer(), site.Getter(), [&waited] { return waited.elapsed() > 20000; });
    EXPECT_FALSE(ended.ok);
    EXPECT_FALSE(ended.stopped) << "waited for the helper";
    EXPECT_EQ(ended.why.toStdString(), "its reader failed");
  }
}

}  // namespace
