// What a web page may ask of the text document that shows it: its markup
// read the way the document reads it, the bounds on what building and laying
// it out costs, its style sheet links made ones the document follows, and
// its pictures decoded within one budget.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/rwebmarkup.h"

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
      {"25 unclosed tables", WebMarkupRepeat("<table><tr><td>", 25) + "x", "tables nest more than 12"},
      {"22 closed nested tables",
       WebMarkupRepeat("<table><tr><td>a</td><td>", 22) + WebMarkupRepeat("</td></tr></table>", 22),
       "tables nest more than 12"},
      {"12 nested tables", WebMarkupRepeat("<table><tr><td>", 12) + "x", nullptr},
      {"32000 nested divisions", WebMarkupRepeat("<div>", 32000) + "x", "nest more than 256 deep"},
      {"256 nested divisions", WebMarkupRepeat("<div>", 256) + "x", nullptr},
      {"too many elements", WebMarkupRepeat("<p>x</p>", rWebMarkup::kMaxElements + 1), "more than 20000 elements"},
      {"as many elements as may be", WebMarkupRepeat("<p>x</p>", rWebMarkup::kMaxElements), nullptr},
      {"a cell spanning too many columns", "<table><tr><td colspan=20480>x</td></tr></table>", "spans more than 32"},
      {"a cell spanning too many rows", "<table><tr><td rowspan=1000000>x</td></tr></table>", "spans more than 32"},
      {"a cell spanning as many as may be", "<table><tr><td colspan=32 rowspan=32>x</td></tr></table>", nullptr},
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
  EXPECT_EQ(rWebMarkup::CountStyleRules("@import url(a.css); p { color: red } .a, .b { margin: 0 }"), 2);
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

// The document's layout never ends once a line starts 2^23 pixels down, however
// the page gets there: margins, line heights, paddings and pictures, given
// in style attributes, style elements, linked sheets or attributes, and text
// that wraps a character a line. Such pages are refused by the height they
// may take; pages of ordinary lengths are taken.
TEST(WebMarkup, PagesThatMayReachTooFarDownAreRefused) {
  struct Case {
    const char* what;
    QString page;
    bool taken;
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
      {"a picture's width, the picture high", "<img src=a.png width=10000000><p>y</p>", false},
      {"a division's margin", "<div style=\"margin-top:9000000px\">x</div><p>y</p>", false},
      {"a rule's margin", "a<hr style=\"margin-top:9000000px\">y", false},
      {"a table's margin", "<table style=\"margin-bottom:9000000px\"><tr><td>x</td></tr></table><p>y</p>", false},
      {"a table's cell padding", "<table cellpadding=9000000><tr><td>x</td></tr></table><p>y</p>", false},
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
      {"a percentage height", "<table height=\"1000000%\"><tr><td>x</td></tr></table><p>y</p>", true},
      {"negative margins", WebMarkupRepeat("<p style=\"margin-top:-100000px\">x</p>", 90), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rWebMarkup m = rWebMarkup::Check(c.page);
    ASSERT_TRUE(m.ok) << m.why.toStdString();  // within the bounds on the markup
    rWebPageProbe probe(QUrl("http://127.0.0.1/cat/"), [](int type, const QUrl& name) {
      if (type == QTextDocument::StyleSheetResource && name.path().endsWith("tall.css"))
        return QVariant(QString("p { margin-top: 100000px }"));
      return QVariant();
    });
    probe.setHtml(m.html);
    // The picture as read: one pixel wide, a thousand high.
    const double height = probe.Height([](const QUrl&) { return QSize(1, 1000); });
    const QString why = rWebMarkup::CheckHeight(height);
    EXPECT_EQ(why.isEmpty(), c.taken) << height;
    if (!c.taken) {
      EXPECT_NE(why.toStdString().find("too high"), std::string::npos) << why.toStdString();
    }
  }
  // A picture whose size is not known may be as high as a picture may be.
  rWebPageProbe probe{QUrl(), rWebPageProbe::Loader()};
  probe.setHtml(WebMarkupRepeat("<img src=a.png>", 300));
  EXPECT_GE(probe.Height({}), 300.0 * rWebPictures::kMaxPictureSide);
  EXPECT_LT(probe.Height([](const QUrl&) { return QSize(16, 16); }), rWebMarkup::kMaxHeight);
}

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
  rWebPageProbe probe(QUrl("http://127.0.0.1/cat/"), [](int, const QUrl&) { return QVariant(); });
  probe.setHtml(m.html);
  std::vector<QUrl> sheets = probe.sheets;
  std::sort(sheets.begin(), sheets.end());
  EXPECT_EQ(sheets, (std::vector<QUrl>{QUrl("http://127.0.0.1/cat/a.css"), QUrl("http://127.0.0.1/cat/b.css"),
                                       QUrl("http://127.0.0.1/cat/e.css")}));
  // What the page is shown from still reads as before.
  EXPECT_EQ(probe.toPlainText().trimmed(), "x");
}

TEST(WebMarkup, PicturesAreReadAtTheSizeShownWithinThePagesBudget) {
  const QByteArray large = WebMarkupPng(4096, 4096);  // as many pixels as one picture may have
  struct Case {
    const char* what;
    QByteArray bytes;
    QSize shown;
    QSize decoded;  // empty: refused
    const char* why;
  };
  const Case cases[] = {
      {"shown smaller", large, QSize(40, 30), QSize(40, 30), nullptr},
      {"its width given", large, QSize(64, 0), QSize(64, 64), nullptr},
      {"its height given", WebMarkupPng(200, 100), QSize(0, 50), QSize(100, 50), nullptr},
      {"never larger than it is", WebMarkupPng(20, 10), QSize(400, 200), QSize(20, 10), nullptr},
      {"too wide", WebMarkupPng(20000, 1), QSize(10, 10), QSize(), "too large"},
      {"too many pixels", WebMarkupPng(4097, 4096), QSize(10, 10), QSize(), "too large"},
      {"not a picture", QByteArray("secret"), QSize(), QSize(), "not a picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rWebPictures pictures;
    QImage image;
    QString why;
    const bool ok = pictures.Decode(c.bytes, c.shown, &image, &why);
    if (c.why) {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(image.isNull());
      EXPECT_NE(why.toStdString().find(c.why), std::string::npos) << why.toStdString();
      EXPECT_EQ(pictures.Used(), 0);
      continue;
    }
    ASSERT_TRUE(ok) << why.toStdString();
    EXPECT_EQ(image.size(), c.decoded);
    EXPECT_EQ(pictures.Used(), qint64(c.decoded.width()) * c.decoded.height());
  }

  // All of a page's pictures together: two large ones shown at their own
  // size fill the budget; then not even a small one fits.
  rWebPictures page;
  QImage image;
  QString why;
  ASSERT_TRUE(page.Decode(large, QSize(), &image, &why)) << why.toStdString();
  ASSERT_TRUE(page.Decode(large, QSize(), &image, &why)) << why.toStdString();
  EXPECT_EQ(page.Used(), rWebPictures::kMaxPagePixels);
  EXPECT_FALSE(page.Decode(large, QSize(10, 10), &image, &why));
  EXPECT_NE(why.toStdString().find("together"), std::string::npos) << why.toStdString();

  const QImage& placeholder = rWebPlaceholderPicture();
  EXPECT_EQ(placeholder.size(), QSize(1, 1));
  EXPECT_EQ(qAlpha(placeholder.pixel(0, 0)), 0);
}

}  // namespace
