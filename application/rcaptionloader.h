#pragma once
// Translates the visible texts of one window or frame (its owner) through the
// text localisation: the window's title and tool tip, and of every object the
// owner owns the texts a user reads — button and label texts, group box
// titles, tab titles, column headers of lists, actions and menus — and all
// tool tips. Text the user edits (line edits, text boxes, list items) is data
// and stays.
//
// Menu texts carry "&" marks: "&File" is looked up as "File", "Save && Exit"
// as "Save & Exit", and the translation is written back with each "&"
// doubled, so the translated item shows it literally and has no mark.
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
};
