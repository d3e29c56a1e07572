#include "catalogue/rwebmarkup.h"

#include <QHash>
#include <QStringView>
#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "local/rxlt.h"

namespace {

QString WebQ(const char* text) { return QString::fromUtf8(text); }

// A length a page gives: what it may add to the height (nothing for a
// negative one, everything for one that is not a number).
double WebLength(double v) {
  if (!std::isfinite(v)) return std::numeric_limits<double>::infinity();
  return std::max(0.0, v);
}

// The height of a line of text in a font. A huge size is measured at a
// size the font engine handles and scaled, lines growing with the size.
double WebLineHeight(QFont font) {
  constexpr double kMeasured = 512;
  double scale = 1;
  if (font.pixelSize() > 0) {
    if (font.pixelSize() > kMeasured) {
      scale = font.pixelSize() / kMeasured;
      font.setPixelSize(int(kMeasured));
    }
  } else if (font.pointSizeF() > kMeasured / 2) {
    scale = font.pointSizeF() / (kMeasured / 2);
    font.setPointSizeF(kMeasured / 2);
  }
  const QFontMetricsF metrics(font);
  return WebLength(std::max(metrics.height(), metrics.lineSpacing()) * scale) + 1;
}

// The elements whose place in the tree the document's reader decides by
// kind; every other name (known or not) is an element that holds what
// follows until it is closed.
enum class WebTag {
  Other,
  List,
  Table,
  Tr,
  Td,
  Th,
  Thead,
  Tbody,
  Tfoot,
  Caption,
  P,
  Li,
  Dd,
  Dt,
  Dl,
  Body,
  Head,
  Style,
  Link,
  Empty
};

WebTag WebTagOf(const QString& name) {
  static const std::pair<const char*, WebTag> known[] = {
      {"table", WebTag::Table}, {"tr", WebTag::Tr},       {"td", WebTag::Td},       {"th", WebTag::Th},
      {"thead", WebTag::Thead}, {"tbody", WebTag::Tbody}, {"tfoot", WebTag::Tfoot}, {"caption", WebTag::Caption},
      {"p", WebTag::P},         {"li", WebTag::Li},       {"dd", WebTag::Dd},       {"dt", WebTag::Dt},
      {"dl", WebTag::Dl},       {"body", WebTag::Body},   {"qt", WebTag::Body},     {"head", WebTag::Head},
      {"style", WebTag::Style}, {"link", WebTag::Link},   {"img", WebTag::Empty},   {"hr", WebTag::Empty},
      {"br", WebTag::Empty},    {"meta", WebTag::Empty},  {"ul", WebTag::List},     {"ol", WebTag::List}};
  for (const auto& k : known)
    if (name == QLatin1String(k.first)) return k.second;
  return WebTag::Other;
}

// The elements the document takes as blocks: a paragraph closes the
// paragraph it stands in only when no other block lies between them.
bool WebIsBlock(const QString& name) {
  static const char* const blocks[] = {"blockquote", "body", "caption", "center", "dd", "div", "dl", "dt",
                                       "h1",         "h2",   "h3",      "h4",     "h5", "h6",  "hr", "li",
                                       "ol",         "p",    "pre",     "qt",     "td", "th",  "ul"};
  for (const char* b : blocks)
    if (name == QLatin1String(b)) return true;
  return false;
}

// Where an element may stand: a cell in a row, a row in a table or its
// sections, a section or caption in a table, a definition in its list.
bool WebAllowedIn(WebTag tag, WebTag parent) {
  switch (tag) {
    case WebTag::Dd: return parent == WebTag::Dt || parent == WebTag::Dl;
    case WebTag::Dt: return parent == WebTag::Dl;
    case WebTag::Tr:
      return parent == WebTag::Table || parent == WebTag::Thead || parent == WebTag::Tbody || parent == WebTag::Tfoot;
    case WebTag::Td:
    case WebTag::Th: return parent == WebTag::Tr;
    case WebTag::Thead:
    case WebTag::Tbody:
    case WebTag::Tfoot:
    case WebTag::Caption: return parent == WebTag::Table;
    case WebTag::Body: return parent != WebTag::Head;
    default: return true;
  }
}

struct WebNode {
  QString name;
  WebTag tag = WebTag::Other;
  int parent = 0;
  int depth = 0;   // its level: 1 at the top
  int tables = 0;  // tables around it (itself not counted)
  int table = -1;  // the table it is in or is, as an index into the tables
  int list = -1;   // the list it is in or is, as an index into the item counts
  bool block = false;
  bool inStyle = false;
  bool open = false;  // on the chain of open elements
};

struct WebTable {
  int tables = 0;  // tables around the table's cells (itself included)
  qint64 rows = 0;
  qint64 columns = 0;  // the widest row so far
  qint64 column = 0;   // where the current row stands
  // Columns that cells spanning rows take in the rows to come: how many
  // more (or fewer) from the row of each key on.
  std::map<qint64, qint64> carried;
  qint64 spanning = 0;  // the columns they take in the current row
};

class WebMarkupReader {
 public:
  explicit WebMarkupReader(const QString& text) : s_(text), len_(int(text.size())) {
    nodes_.push_back(WebNode());  // the document
    nodes_[0].open = true;
  }

  bool Read(rWebMarkup& out) {
    while (pos_ < len_ && why_.isEmpty()) {
      const QChar c = s_.at(pos_++);
      if (c == u'<') {
        Tag();
      } else if (nodes_[std::size_t(cur_)].inStyle) {
        // Each selector of a rule is tried on its own.
        if (c == u'{') {
          ++out.styleRules;
          ++braces_;
        } else if (c == u'}') {
          braces_ = std::max(0, braces_ - 1);
        } else if (c == u',' && braces_ == 0) {
          ++out.styleRules;
        }
      }
    }
    for (const WebTable& t : tables_)
      if (why_.isEmpty()) AddWork(t.rows * t.columns, t.tables);
    if (!why_.isEmpty()) {
      out.why = why_;
      return false;
    }
    out.elements = int(nodes_.size()) - 1;
    out.depth = maxDepth_;
    out.tableDepth = maxTables_;
    out.tableWork = work_;
    out.listWork = listWork_;
    out.styleVisits = visits_;
    // The markup handed on, in one pass: style sheet links given their
    // type, end tags that close nothing left out (the document's reader
    // would look for what they close through every open element).
    const QLatin1String type(" type=\"text/css\"");
    out.html.reserve(s_.size() + qsizetype(insertions_.size()) * type.size());
    int from = 0;
    std::size_t i = 0, d = 0;
    while (i < insertions_.size() || d < dropped_.size()) {
      if (d >= dropped_.size() || (i < insertions_.size() && insertions_[i] <= dropped_[d].first)) {
        out.html.append(QStringView(s_).mid(from, insertions_[i] - from));
        out.html.append(type);
        from = insertions_[i++];
      } else {
        out.html.append(QStringView(s_).mid(from, dropped_[d].first - from));
        from = dropped_[d++].second;
      }
    }
    out.html.append(QStringView(s_).mid(from));
    return true;
  }

 private:
  bool Space(QChar c) const { return c.isSpace() && c != QChar::ParagraphSeparator; }
  void EatSpace() {
    while (pos_ < len_ && Space(s_.at(pos_))) ++pos_;
  }
  bool At(QChar c) const { return pos_ < len_ && s_.at(pos_) == c; }

  // A word as the document's reader cuts it: quoted, or up to a space, "=",
  // "<", ">" or "/>".
  QString Word() {
    QString word;
    if (At(u'"')) {
      ++pos_;
      const int end = int(s_.indexOf(u'"', pos_));
      const int stop = end < 0 ? len_ : end;
      word = s_.mid(pos_, stop - pos_);
      pos_ = end < 0 ? len_ : end + 1;
    } else if (At(u'\'')) {
      ++pos_;
      const int start = pos_;
      while (pos_ < len_) {
        const QChar c = s_.at(pos_++);
        if (c == u'\'' && s_.at(pos_ - 2) != u'\\') break;
      }
      word = s_.mid(start, pos_ - start);
      if (word.endsWith(u'\'')) word.chop(1);
    } else {
      const int start = pos_;
      while (pos_ < len_) {
        const QChar c = s_.at(pos_);
        if (c == u'>' || (c == u'/' && pos_ + 1 < len_ && s_.at(pos_ + 1) == u'>') || c == u'<' || c == u'=' ||
            c.isSpace())
          break;
        ++pos_;
      }
      word = s_.mid(start, pos_ - start);
    }
    return word;
  }

  QStringList Attributes() {
    QStringList attributes;
    while (pos_ < len_) {
      EatSpace();
      if (At(u'>') || At(u'/')) break;
      const QString key = Word().toLower();
      QString value = QStringLiteral("1");
      if (key.isEmpty()) break;
      EatSpace();
      if (At(u'=')) {
        ++pos_;
        EatSpace();
        value = Word();
      }
      if (value.isEmpty()) continue;
      attributes << key << value;
    }
    return attributes;
  }

  static QString Attribute(const QStringList& attributes, const char* key) {
    QString value;
    for (int i = 0; i + 1 < attributes.size(); i += 2)
      if (attributes[i] == QLatin1String(key)) value = attributes[i + 1];  // the last one counts
    return value;
  }

  void Tag() {
    const int start = pos_ - 1;  // at "<"
    EatSpace();
    if (At(u'!')) {
      ++pos_;
      if (pos_ + 1 < len_ && s_.at(pos_) == u'-' && s_.at(pos_ + 1) == u'-') {
        const int end = int(s_.indexOf(QLatin1String("-->"), pos_ + 2));
        pos_ = end < 0 ? len_ : end + 3;
      } else {
        SkipPast();
      }
      return;
    }
    if (At(u'/')) {
      ++pos_;
      const QString name = Word().toLower().trimmed();
      SkipPast();
      // One that closes nothing open is ignored, without a look through the
      // open elements (nor in the document's reader: it is left out, except
      // after elements that hold nothing, which the reader matches itself).
      if (openNames_.value(name) == 0) {
        if (WebTagOf(name) != WebTag::Empty) dropped_.emplace_back(start, pos_);
        return;
      }
      for (int p = cur_; p; p = nodes_[std::size_t(p)].parent)
        if (nodes_[std::size_t(p)].name == name) {
          MoveTo(nodes_[std::size_t(p)].parent);
          break;
        }
      return;
    }
    const QString name = Word().toLower();
    const int afterName = pos_;
    QStringList attributes;
    if (pos_ < len_ && s_.at(pos_).isSpace()) attributes = Attributes();
    bool closed = false;
    while (pos_ < len_ && s_.at(pos_) != u'>') {
      if (s_.at(pos_) == u'/') closed = true;
      ++pos_;
    }
    ++pos_;
    if (name.isEmpty()) return;  // the reader keeps it as text

    const WebTag tag = WebTagOf(name);
    int p = cur_;
    // A cell outside a row gets a table and a row, a row outside a table a
    // table.
    if (tag == WebTag::Td || tag == WebTag::Th) {
      int n = p;
      while (n && nodes_[std::size_t(n)].tag != WebTag::Tr) n = nodes_[std::size_t(n)].parent;
      if (!n) {
        p = Add(QStringLiteral("table"), p);
        if (!why_.isEmpty()) return;
        p = Add(QStringLiteral("tr"), p);
        if (!why_.isEmpty()) return;
        Row(p);
      }
    }
    if (tag == WebTag::Tr) {
      int n = p;
      while (n && nodes_[std::size_t(n)].tag != WebTag::Table) n = nodes_[std::size_t(n)].parent;
      if (!n) {
        p = Add(QStringLiteral("table"), p);
        if (!why_.isEmpty()) return;
      }
    }
    // A paragraph inside inline elements of a paragraph closes that
    // paragraph; paragraphs and list items do not nest in their like.
    if (tag == WebTag::P) {
      int b = p;
      while (b && !nodes_[std::size_t(b)].block) b = nodes_[std::size_t(b)].parent;
      if (b && nodes_[std::size_t(b)].tag == WebTag::P) p = b;
    }
    if ((tag == WebTag::P || tag == WebTag::Li) && p && nodes_[std::size_t(p)].tag == tag)
      p = nodes_[std::size_t(p)].parent;
    while (p && !WebAllowedIn(tag, nodes_[std::size_t(p)].tag)) p = nodes_[std::size_t(p)].parent;

    const int node = Add(name, p);
    if (!why_.isEmpty()) return;
    if (tag == WebTag::Td || tag == WebTag::Th) Cell(node, attributes);
    if (tag == WebTag::Tr) Row(node);
    if (tag == WebTag::Link && Attribute(attributes, "type").isEmpty()) {
      const QStringList rel = Attribute(attributes, "rel").toLower().simplified().split(u' ', Qt::SkipEmptyParts);
      if (rel.contains(QLatin1String("stylesheet")) && !rel.contains(QLatin1String("alternate")))
        insertions_.push_back(afterName);
    }
    MoveTo(tag == WebTag::Empty || closed ? p : node);
  }

  // Makes target the element that holds what follows: the elements left
  // are closed, the new ones on the way opened. Each element opens and
  // closes once, so the page costs as many steps as it has elements.
  void MoveTo(int target) {
    fresh_.clear();
    int meet = target;
    while (meet && !nodes_[std::size_t(meet)].open) {
      fresh_.push_back(meet);
      meet = nodes_[std::size_t(meet)].parent;
    }
    for (int n = cur_; n && n != meet; n = nodes_[std::size_t(n)].parent) {
      nodes_[std::size_t(n)].open = false;
      --openNames_[nodes_[std::size_t(n)].name];
    }
    for (auto it = fresh_.rbegin(); it != fresh_.rend(); ++it) {
      nodes_[std::size_t(*it)].open = true;
      ++openNames_[nodes_[std::size_t(*it)].name];
    }
    cur_ = target;
  }

  void SkipPast() {
    while (pos_ < len_)
      if (s_.at(pos_++) == u'>') break;
  }

  int Add(const QString& name, int parent) {
    const WebNode& up = nodes_[std::size_t(parent)];
    WebNode n;
    n.name = name;
    n.tag = WebTagOf(name);
    n.parent = parent;
    n.depth = up.depth + 1;
    n.tables = up.tables + (up.tag == WebTag::Table ? 1 : 0);
    n.block = WebIsBlock(name);
    n.inStyle = up.inStyle || n.tag == WebTag::Style;
    n.table = up.table;
    n.list = up.list;
    if (n.tag == WebTag::List) {
      n.list = int(items_.size());
      items_.push_back(0);
    }
    if (n.tag == WebTag::Table) {
      WebTable t;
      t.tables = n.tables + 1;
      n.table = int(tables_.size());
      tables_.push_back(t);
    }
    if (n.depth > rWebMarkup::kMaxDepth) {
      Refuse(rxlt("its elements nest more than %1 deep", std::to_string(rWebMarkup::kMaxDepth).c_str()));
      return 0;
    }
    maxDepth_ = std::max(maxDepth_, n.depth);
    maxTables_ = std::max(maxTables_, n.tables + (n.tag == WebTag::Table ? 1 : 0));
    visits_ += n.depth;
    AddWork(1, n.tables);
    if (n.tag == WebTag::Li && n.list >= 0 && why_.isEmpty()) {
      // The n-th item of a list costs n.
      listWork_ += 2 * items_[std::size_t(n.list)]++ + 1;
      if (listWork_ > rWebMarkup::kMaxListWork)
        Refuse(rxlt("its lists are too long (the squares of their item counts pass %1)",
                    std::to_string(rWebMarkup::kMaxListWork).c_str()));
    }
    if (!why_.isEmpty()) return 0;
    nodes_.push_back(n);
    return int(nodes_.size()) - 1;
  }

  void AddWork(qint64 units, int tables) {
    if (!why_.isEmpty()) return;
    const qint64 add = units << std::min(tables, 40);
    if (units > rWebMarkup::kMaxTableWork || add > rWebMarkup::kMaxTableWork - work_) {
      Refuse(
          rxlt("it is too large to lay out (more than %1 elements and table cells, each counted twice per "
               "table around it)",
               std::to_string(rWebMarkup::kMaxTableWork).c_str()));
      return;
    }
    work_ += add;
  }

  // The table a row or cell belongs to (through its sections), or null.
  WebTable* TableOf(int node) {
    const int t = nodes_[std::size_t(node)].table;
    return t < 0 ? nullptr : &tables_[std::size_t(t)];
  }

  void Row(int node) {
    WebTable* t = TableOf(node);
    if (!t) return;
    const auto at = t->carried.find(t->rows);
    if (at != t->carried.end()) {
      t->spanning += at->second;
      t->carried.erase(at);
    }
    t->column = t->spanning;
    ++t->rows;
    t->columns = std::max(t->columns, t->column);
  }

  void Cell(int node, const QStringList& attributes) {
    WebTable* t = TableOf(node);
    if (!t) return;
    auto span = [&](const char* key) -> qint64 {
      const QString text = Attribute(attributes, key);
      if (text.isEmpty()) return 1;
      bool ok = false;
      const qint64 n = text.trimmed().toLongLong(&ok);
      if (!ok || n < 1) return 1;  // the document takes such a span as 1
      return n;
    };
    const qint64 columns = span("colspan"), rows = span("rowspan");
    // A cell wider than the work of a whole page widens its table's grid
    // past it already: so it is counted (and no sum of spans overflows).
    if (columns > rWebMarkup::kMaxTableWork) {
      AddWork(columns, t->tables);
      return;
    }
    t->column += columns;
    t->columns = std::max(t->columns, t->column);
    // The rows below, up to the last the cell spans, lose the columns it
    // takes from them (it starts in row rows - 1).
    if (rows > 1) {
      t->carried[t->rows] += columns;
      if (rows <= std::numeric_limits<qint64>::max() - t->rows) t->carried[t->rows - 1 + rows] -= columns;
    }
  }

  void Refuse(const char* why) {
    if (why_.isEmpty()) why_ = WebQ(why);
  }

  const QString& s_;
  int len_;
  int pos_ = 0;
  std::vector<WebNode> nodes_;
  std::vector<WebTable> tables_;
  std::vector<int> insertions_;
  std::vector<std::pair<int, int>> dropped_;  // end tags left out: [from, to)
  std::vector<int> fresh_;
  QHash<QString, int> openNames_;  // the open elements by name
  std::vector<qint64> items_;
  int cur_ = 0;
  int braces_ = 0;
  int maxDepth_ = 0, maxTables_ = 0;
  qint64 work_ = 0, visits_ = 0, listWork_ = 0;
  QString why_;
};

}  // namespace

QString rWebMarkup::CheckText(const QString& page, const QFont& font) {
  if (page.size() > kMaxCharacters)
    return WebQ(rxlt("it is longer than %1 characters", std::to_string(kMaxCharacters).c_str()));
  // In a narrow enough view every character wraps onto a line of its own.
  return CheckHeight(double(page.size() + 1) * WebLineHeight(font));
}

QString rWebMarkup::CheckHeight(double height) {
  if (height <= kMaxHeight) return QString();
  return WebQ(rxlt("it may be too high to lay out (more than %1 pixels)",
                   std::to_string(std::int64_t(kMaxHeight)).c_str()));
}

rWebMarkup rWebMarkup::Check(const QString& page) {
  rWebMarkup out;
  // Its height is read from the document laid out (rWebLayout).
  if (page.size() > kMaxCharacters)
    out.why = WebQ(rxlt("it is longer than %1 characters", std::to_string(kMaxCharacters).c_str()));
  if (!out.why.isEmpty()) return out;
  WebMarkupReader reader(page);
  out.ok = reader.Read(out);
  if (out.ok && !out.AdmitStyleRules(0)) {
    out.ok = false;
    out.why = WebQ(rxlt("its style rules are too many for its elements (more than %1 tries)",
                        std::to_string(kMaxStyleWork).c_str()));
  }
  if (!out.ok) out.html.clear();
  return out;
}

int rWebMarkup::CountStyleRules(const QString& css) {
  // Each selector of a rule is tried on its own: a list of them counts as
  // so many rules.
  qint64 rules = 0;
  int braces = 0;
  for (const QChar c : css) {
    if (c == u'{') {
      ++rules;
      ++braces;
    } else if (c == u'}') {
      braces = std::max(0, braces - 1);
    } else if (c == u',' && braces == 0) {
      ++rules;
    }
  }
  return int(std::min<qint64>(rules, std::numeric_limits<int>::max()));
}

bool rWebMarkup::AdmitStyleRules(int rules) {
  const qint64 tries = (styleVisits + elements) * (qint64(styleRules) + rules + 1);
  if (rules < 0 || tries > kMaxStyleWork) return false;
  styleRules += rules;
  return true;
}

// --- pictures --------------------------------------------------------------

const QImage& rWebPlaceholderPicture() {
  static const QImage picture = [] {
    QImage p(1, 1, QImage::Format_ARGB32_Premultiplied);
    p.fill(Qt::transparent);
    return p;
  }();
  return picture;
}
