#include "foundation/rstorable.h"

#include <charconv>
#include <memory>

#include "foundation/rmutex.h"
#include "foundation/rstream.h"
#include "rmathtext.h"
#include "rt/rtstore.h"

namespace {

// The registry and its lock live until the process ends: sentries of other
// modules may unregister during exit, after this module's statics are gone.
struct Registry {
  rMutex mutex;
  rStorableRegistry map;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

rString trimmedText(const rXMLTree::Element* element) {
  rString t = element->GetText();
  t.Trim(" \t\r\n");
  return t;
}

void requireElement(const rXMLTree::Element* element, const char* type) {
  if (!element) throw rStorableException(Format("Missing %s element", type));
}

[[noreturn]] void malformed(const char* type, const rString& text) {
  throw rStorableException(Format("Malformed %s value \"%s\"", type, text.c_str()));
}

}  // namespace

rStorable::~rStorable() {
  // A volatile store, so the compiler keeps it although the object ends here:
  // the word is what tells a live storable from a dead one.
  *const_cast<volatile std::uint32_t*>(&storableWord) = 0;
}

rBagEntry::~rBagEntry() = default;

void rTouchSentry(const rRegSentry*) {}

// --- the registry -----------------------------------------------------------

rRegSentry::rRegSentry(rRegCallback callback) : callback_(callback) {
  if (!callback_) return;
  Registry& r = registry();
  rMutexLock lock(r.mutex);
  callback_(&r.map, true);
}

rRegSentry::~rRegSentry() {
  if (!callback_) return;
  Registry& r = registry();
  rMutexLock lock(r.mutex);
  callback_(&r.map, false);
}

rStorableCreator rFindStorableCreator(const char* name) {
  Registry& r = registry();
  rMutexLock lock(r.mutex);
  const rStorableCreator* c = r.map.Lookup(rString(name));
  return c ? *c : nullptr;
}

rBagEntry* rCreateStorable(const rXMLTree::Element* element) {
  if (!element) throw rStorableException("Missing storable element");
  rStorableCreator create = rFindStorableCreator(element->GetName().c_str());
  if (!create) throw rStorableException(Format("Unknown storable element \"%s\"", element->GetName().c_str()));
  return create(element);
}

// --- value types --------------------------------------------------------------

rStoreString::rStoreString(const rXMLTree::Element* element) {
  requireElement(element, xmlname);
  rString::operator=(element->GetText());
}

rStoreString::~rStoreString() = default;

rXMLTree::Element* rStoreString::Serialize() const {
  auto* e = new rXMLTree::Element(xmlname);
  e->SetText(*this);
  return e;
}

rStoreInt::rStoreInt(const rXMLTree::Element* element) : value(0) {
  requireElement(element, GetXMLName());
  rString t = trimmedText(element);
  const char* b = t.c_str();
  const char* e = b + t.Length();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, value);
  if (b == e || r.ec != std::errc() || r.ptr != e) malformed(GetXMLName(), t);
}

rStoreInt::~rStoreInt() = default;

rXMLTree::Element* rStoreInt::Serialize() const {
  auto* e = new rXMLTree::Element(GetXMLName());
  e->SetText(Format("%d", value));
  return e;
}

rStoreDouble::rStoreDouble(const rXMLTree::Element* element) : value(0.0) {
  requireElement(element, GetXMLName());
  rString t = trimmedText(element);
  if (!rTextToDouble(t.View(), value)) malformed(GetXMLName(), t);
}

rStoreDouble::~rStoreDouble() = default;

rXMLTree::Element* rStoreDouble::Serialize() const {
  auto* e = new rXMLTree::Element(GetXMLName());
  e->SetText(rDoubleToText(value));
  return e;
}

rStoreVector::rStoreVector(const rXMLTree::Element* element) {
  requireElement(element, GetXMLName());
  rString t = element->GetText();
  // <VECTOR>x y z w</VECTOR>: four numbers as written now; three as files
  // written before the fourth component was kept, which read with w = 1.
  double d[4];
  if (rParseNumberList(t.View(), d, 4))
    static_cast<rVector&>(*this) = rVector(d[0], d[1], d[2], d[3]);
  else if (!rVector::FromText(t.View(), *this))
    malformed(GetXMLName(), t);
}

rStoreVector::~rStoreVector() = default;

rXMLTree::Element* rStoreVector::Serialize() const {
  auto* e = new rXMLTree::Element(GetXMLName());
  // The fourth component travels too: a colour keeps its alpha in it.
  const double v[4] = {x, y, z, w};
  e->SetText(rNumberListText(v, 4));
  return e;
}

rStoreMatrix::rStoreMatrix(const rXMLTree::Element* element) {
  requireElement(element, GetXMLName());
  rString t = element->GetText();
  if (!rMatrix::FromText(t.View(), *this)) malformed(GetXMLName(), t);
}

rStoreMatrix::~rStoreMatrix() = default;

rXMLTree::Element* rStoreMatrix::Serialize() const {
  auto* e = new rXMLTree::Element(GetXMLName());
  e->SetText(ToText());
  return e;
}

rIdentified::rIdentified(const rXMLTree::Element* element) {
  requireElement(element, GetXMLName());
  if (const char* id = element->GetAttribute("ID")) id_ = id;
}

rIdentified::~rIdentified() = default;

rXMLTree::Element* rIdentified::Serialize() const {
  auto* e = new rXMLTree::Element(GetXMLName());
  e->SetAttribute("ID", id_);
  return e;
}

// The foundation registers its own value types and the containers the
// libraries store, so that files hold readable values in any program.
template class rTStoreBase<rStoreString>;
template class rTStoreBase<rStoreInt>;
template class rTStoreBase<rStoreDouble>;
template class rTStoreBase<rStoreVector>;
template class rTStoreBase<rStoreMatrix>;
template class rTStoreBase<rIdentified>;
template class rTStoreBase<rTStoreList<rStoreString>>;
template class rTStoreBase<rTStoreList<rStoreDouble>>;
template class rTStoreBase<rTStoreMap<rStoreString, rStoreString>>;
