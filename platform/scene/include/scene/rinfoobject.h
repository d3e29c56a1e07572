#pragma once
// The project information of a layout: text fields by name ("ProjectName",
// "Description", "Author" ...) and a history of text lines. Layouts store it
// as their Info block:
//
//   Info
//   {
//   Author "Ann"
//   ProjectName "Cell 4"
//   History "..."
//   }
//
// The layout reader reads the words of the block and hands each one, the
// opening "{" included, to ReadToken until it meets "}"; WriteContent writes
// the lines between the braces. Format: docs/formats.md.
#include <memory>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtqtable.h"

class rStream;

// What a field may carry beside its text: the picture an "Icon" field
// names, read once. It is never saved; copies of the record share it.
class rInfoFieldObject {
public:
  virtual ~rInfoFieldObject() = default;
};

class rInfoObject {
public:
  static const char* const ProjectName;  // "ProjectName"

  struct Field {
    rString name;
    rString text;
    std::shared_ptr<rInfoFieldObject> object;
    bool operator==(const Field& o) const { return name == o.name && text == o.text; }
  };

  rInfoObject() = default;

  // Removes every field and the history; the record is unchanged afterwards.
  void Clear();

  // Fields in name order.
  int GetFieldCount() const { return fields_.Count(); }
  const Field& GetField(int index) const { return fields_[index]; }
  bool HasField(const char* name) const { return Find(name) >= 0; }
  // The field's text, empty when there is no such field.
  rString GetFieldValue(const char* name) const;
  // Sets (or adds) a field; markChanged sets the changed flag. A field whose
  // text changes lets go of its object.
  void ModifyFieldValue(const char* name, const rString& text, bool markChanged = true);
  // Removes the field with its object.
  bool DeleteField(const char* name);
  // The field's object, null when it has none or there is no such field.
  std::shared_ptr<rInfoFieldObject> GetFieldObject(const char* name) const;
  // Gives an existing field its object; false when there is no such field.
  bool SetFieldObject(const char* name, std::shared_ptr<rInfoFieldObject> object);

  // Appends a history line and marks the record changed.
  void AddHistory(const rString& line);
  int GetHistoryCount() const { return int(history_.size()); }
  const rString& GetHistory(int index) const { return history_[std::size_t(index)]; }

  bool IsChanged() const { return changed_; }
  void SetChanged(bool on) { changed_ = on; }

  // One word of the block: "{" is accepted and ignored; any other word is a
  // field name (or "History") whose quoted value is read from the stream.
  // False when the value cannot be read (the stream then carries the error).
  bool ReadToken(rStream& stream, const rString& word);
  // One line per field, `Name "text"`, then one `History "line"` per line.
  void WriteContent(rStream& stream) const;

private:
  int Find(const char* name) const;

  rTQTable<Field> fields_;
  std::vector<rString> history_;
  bool changed_ = false;
};
