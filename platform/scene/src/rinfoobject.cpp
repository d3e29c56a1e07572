/*
 * Keeps an object's named text fields, sorted by name, together with a list of history lines, and
 * converts both to and from a block of text. Reading feeds ReadToken one word at a time; it
 * fetches the value itself and stores the pair through ModifyFieldValue, the one place where
 * fields are inserted. WriteContent produces the same form, so its quoting of names and the
 * History test in ReadToken have to stay in step. A field can also carry an object that stays
 * attached while its text is unchanged.
 */
#include "scene/rinfoobject.h"

#include <cctype>
#include <utility>

#include "foundation/rstream.h"

const char* const rInfoObject::ProjectName = "ProjectName";

namespace {
const char* const kHistory = "History";

// A field name is written bare when it reads back as the same single word
// and cannot be taken for a history line; otherwise it is quoted.
bool IsPlainName(const rString& name) {
  // A field that happens to be called History is written quoted, which is how ReadToken tells it
  // from a history line.
  if (name.IsEmpty() || name == kHistory) return false;
  for (int i = 0; i < name.Length(); ++i) {
    // isalnum is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '_' && c != '.' && c != '-') return false;
  }
  return true;
}
}  // namespace

void rInfoObject::Clear() {
  fields_.Clear();
  history_.clear();
  changed_ = false;
}

int rInfoObject::Find(const char* name) const {
  rString key(name);
  for (int i = 0; i < fields_.Count(); ++i)
    if (fields_[i].name == key) return i;
  return -1;
}

// A missing field and a field with empty text both give an empty string.
rString rInfoObject::GetFieldValue(const char* name) const {
  int i = Find(name);
  return i < 0 ? rString() : fields_[i].text;
}

// The scan stops at the first name not below the key, which is either the field itself or the
// place that keeps the order: adding B to A, C stops at 1 and lands before C.
void rInfoObject::ModifyFieldValue(const char* name, const rString& text, bool markChanged) {
  rString key(name);
  int i = 0;
  while (i < fields_.Count() && fields_[i].name < key) ++i;
  if (i < fields_.Count() && fields_[i].name == key) {
    // The attached object goes with the old text, so it is dropped when the text changes; the
    // comparison has to come before the assignment.
    if (fields_[i].text != text) fields_[i].object.reset();
    fields_[i].text = text;
  } else
    fields_.InsertAt(Field{key, text, nullptr}, i);
  if (markChanged) changed_ = true;
}

bool rInfoObject::DeleteField(const char* name) {
  int i = Find(name);
  if (i < 0) return false;
  fields_.RemoveAt(i);
  return true;
}

std::shared_ptr<rInfoFieldObject> rInfoObject::GetFieldObject(const char* name) const {
  const int i = Find(name);
  return i < 0 ? nullptr : fields_[i].object;
}

// Attaches only to a field that already exists; a null object detaches the current one.
bool rInfoObject::SetFieldObject(const char* name, std::shared_ptr<rInfoFieldObject> object) {
  const int i = Find(name);
  if (i < 0) return false;
  fields_[i].object = std::move(object);
  return true;
}

void rInfoObject::AddHistory(const rString& line) {
  history_.push_back(line);
  changed_ = true;
}

// Handles one word the caller has already read. False means that the stream carries an error.
bool rInfoObject::ReadToken(rStream& stream, const rString& word) {
  if (word == "{" || word == "}") return true;
  // The name: a bare word, or a quoted one (names that are not plain words).
  rString name = word;
  bool quotedName = false;
  if (word.At(0) == '"') {
    if (!rString::Unquote(word.View(), name)) {
      stream.SetError(rStream::FormatError, "Bad field name in Info block: " + word);
      return false;
    }
    quotedName = true;
  }
  rStringToken token;
  stream >> token;
  // A quoted empty token is a valid empty value; only an unquoted one means that the input ran
  // out. An error already set in the stream is kept.
  if (token.IsEmpty() && !token.IsQuoted()) {
    if (stream.GetError() == rStream::NoError) stream.SetError(rStream::EndOfStream, "Unexpected end of Info block");
    return false;
  }
  rString value;
  if (token.IsQuoted()) {
    if (!rString::Unquote(token.View(), value)) {
      stream.SetError(rStream::FormatError, "Bad value in Info block: " + token);
      return false;
    }
  } else if (token == "}") {
    // A name without a value: the brace ends the block, leave it to the reader.
    stream.Unget('}');
  } else {
    value = token;
  }
  // An unquoted History adds a line, while a quoted one sets a field of that name. Passing false
  // keeps loading from marking the object as changed; a repeated field name keeps its last value.
  if (!quotedName && name == kHistory)
    history_.push_back(value);
  else
    ModifyFieldValue(name, value, false);
  return true;
}

void rInfoObject::WriteContent(rStream& stream) const {
  for (const Field& f : fields_) {
    // The quoted name is a temporary that lives until the end of this statement, so its c_str()
    // must be used here and not stored.
    stream << (IsPlainName(f.name) ? f.name : f.name.Quoted()).c_str() << ' ';
    f.text.Write(stream);
    stream << '\n';
  }
  for (const rString& line : history_) {
    stream << kHistory << ' ';
    line.Write(stream);
    stream << '\n';
  }
}
