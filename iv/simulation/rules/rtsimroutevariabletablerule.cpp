/*
 * Routes a part by comparing one of its variables with the keys of a table. Route reads the
 * variable named by the "Variable" key, walks the rows in order and resolves the first one whose
 * key is equal; the default result answers when no row matches, the error result when the variable
 * cannot be read as T. The rows and both fallback results come from the base class, and the key
 * text calls address a row by its index.
 */
#include "simulation/rules/rtsimroutevariabletablerule.h"

#include <cstdlib>

#include "simulation/rules/rsimrulevariableread.h"

namespace {
// Type name and title for each key type. The type string must equal the name under which the rule
// is registered, or a written rule could not be made again.
template <class T>
struct Names;
template <> struct Names<int> {
  static constexpr const char* type = "rSimRouteIntVariableTableRule";
  static constexpr const char* title = "Int Table Rule";
};
template <> struct Names<bool> {
  static constexpr const char* type = "rSimRouteBoolVariableTableRule";
  static constexpr const char* title = "Bool Table Rule";
};
template <> struct Names<char> {
  static constexpr const char* type = "rSimRouteCharVariableTableRule";
  static constexpr const char* title = "Char Table Rule";
};
template <> struct Names<double> {
  static constexpr const char* type = "rSimRouteDoubleVariableTableRule";
  static constexpr const char* title = "Double Table Rule";
};
template <> struct Names<float> {
  static constexpr const char* type = "rSimRouteFloatVariableTableRule";
  static constexpr const char* title = "Float Table Rule";
};
template <> struct Names<rString> {
  static constexpr const char* type = "rSimRouteStringVariableTableRule";
  static constexpr const char* title = "String Table Rule";
};

// The editor's text forms of a key; the char, double and float tables have
// none.
void KeyFromText(int& key, const rString& text) { key = int(std::atol(text.c_str())); }
// Any non-zero number is true, so "2" gives true, while "0" and text without a leading number give
// false.
void KeyFromText(bool& key, const rString& text) { key = std::atol(text.c_str()) != 0; }
void KeyFromText(rString& key, const rString& text) { key = text; }
template <class T>
void KeyFromText(T&, const rString&) {}
void KeyToText(int key, rString& text) { text = Format("%d", key); }
void KeyToText(bool key, rString& text) { text = key ? "1" : "0"; }
void KeyToText(const rString& key, rString& text) { text = key; }
// This exact match also keeps a char key away from the int overload, which would otherwise take it
// by promotion and print its code. The text is left as it was.
template <class T>
void KeyToText(const T&, rString&) {}
}  // namespace

template <class T>
const char* rTSimRouteVariableTableRule<T>::GetTypeName() const {
  return Names<T>::type;
}

template <class T>
const char* rTSimRouteVariableTableRule<T>::GetTitle() const {
  return Names<T>::title;
}

template <class T>
bool rTSimRouteVariableTableRule<T>::ReadToken(rStream* s, rString& key) {
  if (key == "Variable") return rSimRuleValues::Read(s, variable_);
  return Base::ReadToken(s, key);
}

template <class T>
bool rTSimRouteVariableTableRule<T>::WriteContent(rStream* s) {
  if (!rSimRuleValues::WriteLine(s, "Variable", variable_)) return false;
  return Base::WriteContent(s);
}

template <class T>
int rTSimRouteVariableTableRule<T>::Route(int port, rSimResource* component, const rFunctionality* routing) {
  T value{};
  // A null part, an absent variable and a variable of another type all arrive here as a failed
  // read, so they share the error result.
  if (!rSimReadVariable(rSimFindPartVariable(component, variable_), value))
    return this->ErrorRoute(port, component, routing);
  for (int i = 0; i < this->rows_.Count(); ++i) {
    rTableResult* row = this->rows_.At(i);
    // The first equal key wins: with keys 3, 5, 3 a value of 3 takes row 0, and row 2 is never
    // reached. Floating-point keys are compared exactly, without a tolerance.
    if (row->GetKey() == value) return rSimResolveRoute(*row, port, component, routing);
  }
  return this->DefaultRoute(port, component, routing);
}

template <class T>
void rTSimRouteVariableTableRule<T>::SetKeyText(int i, const rString& text) {
  rTableResult* row = this->rows_.At(i);
  if (!row) return;
  // Starts from the current key, so for char, double and float, where KeyFromText does nothing,
  // the same key is stored back.
  T key = row->GetKey();
  KeyFromText(key, text);
  row->SetKey(key);
}

template <class T>
void rTSimRouteVariableTableRule<T>::GetKeyText(int i, rString& text) {
  // An index out of range gives a null row and leaves text unchanged.
  if (rTableResult* row = this->rows_.At(i)) KeyToText(row->GetKey(), text);
}

// The member definitions live in this file, so a new key type needs a line here, a Names entry and
// a matching rSimReadVariable overload.
template class rTSimRouteVariableTableRule<int>;
template class rTSimRouteVariableTableRule<bool>;
template class rTSimRouteVariableTableRule<char>;
template class rTSimRouteVariableTableRule<double>;
template class rTSimRouteVariableTableRule<float>;
template class rTSimRouteVariableTableRule<rString>;
