#pragma once
// Translates the visible texts of one window or frame (its owner) through the
// text localisation: the window's title and tool tip, and of every object the
// owner owns the texts a user reads — button and label texts, group box
// titles, tab titles, column headers of lists, actions and menus — and the
// tool tips of those. Edit controls (line edits, text boxes, spin boxes) and
// icon lists have their tool tips translated only: text the user edits and
// list items are data. Any other kind keeps all it shows.
//
// Texts are looked up as they stand and never formatted: one with no
// translation stays as written ("Opacity (100%)" keeps its "%").
//
// Menu texts carry "&" marks: "&File" is looked up as "File", "Save && Exit"
// as "Save & Exit". The translation is written back with each "&" of its own
// doubled, so it shows literally, and with no mark.
//
// Hints are "short|long" (or one text for both), looked up whole: the tool
// tip shows the translation's short part, the status bar its long one (the
// status tip). This loader is
// where every window's and frame's hints become tool tips.
//
// Made with the window or frame as owner, Load called once, then deleted.
#include <QObject>
#include <QString>

class rCaptionLoader : public QObject {
  Q_OBJECT
public:
  explicit rCaptionLoader(QObject* owner);
  ~rCaptionLoader() override;

  void Load();

  // The translation of a plain text (empty stays empty).
  static QString Translate(const QString& text);
  // The translation of a menu text by the mark rule above.
  static QString TranslateMenuText(const QString& text);
  // The parts of a hint's translation by the rule above; the long one
  // empty for a translation without "|".
  struct Hint {
    QString shortHint;
    QString longHint;
  };
  static Hint TranslateHint(const QString& hint);
};
