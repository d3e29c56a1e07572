/*
 * Fills drop-down lists with the behaviours, nodes or features reached from one component, and
 * keeps a table of objects beside the rows so that row i and entries_[i] belong together. A fill
 * gathers texts and objects in parallel and hands them to AppendEntries, which selects the row of
 * the current object if it was found. That object is held apart from the list's selection, so it
 * outlasts a refill. A user's pick runs through Change, which stores it and then raises the
 * events. The component must be set before a fill, or the fill finds no objects.
 */
#include "editors/robjectpickers.h"

#include <QString>

#include "foundation/rstring.h"
#include "local/rxlt.h"
#include "rt/rttreeiterator.h"
#include "service/rfeature.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

// --- rObjectCombobox ---

rObjectCombobox::rObjectCombobox(QWidget* owner) : QComboBox(owner) {
  setEditable(false);
  // Only the user's pick is a change; filling and selecting from code are not.
  connect(this, &QComboBox::activated, this, [this](int) { Change(); });
}

rObjectCombobox::~rObjectCombobox() = default;

void rObjectCombobox::SetSimulationComponent(rSimResource* component) { component_ = component; }

rSimResource* rObjectCombobox::GetSimulationComponent() const { return component_.Get(); }

// Stores the pick before any handler runs, so handlers already read the new current object. The
// typed event of the derived class comes first, the general OnChange second. Picking the null
// entry makes the current object null.
void rObjectCombobox::Change() {
  const int index = currentIndex();
  SetCurrent(index < 0 || index >= count() ? nullptr : EntryObject(index));
  RaiseChanged();
  if (OnChange) {
    // The copy keeps the function alive if the handler reassigns the event while it runs; the
    // RaiseChanged methods do the same.
    NotifyEvent event = OnChange;
    event(this);
  }
}

void rObjectCombobox::StartReplacingFill() {
  clear();
  entries_.clear();
  addItem(QString::fromLatin1(NullText()));
  entries_.emplace_back(nullptr);
  // Adding to an empty list selects row 0 on its own. Taking that back means a current object the
  // fill does not find shows as no selection rather than as the null entry.
  setCurrentIndex(-1);
}

// Expects one object per text, in the same order. select is a position within this batch, or -1 to
// leave the selection as it was.
void rObjectCombobox::AppendEntries(const QStringList& texts, const std::deque<rSmartPtrTarget*>& objects,
                                    int select) {
  // The list and the table keep one entry each per row, also when a caller
  // appended rows of its own before.
  while (int(entries_.size()) < count()) entries_.emplace_back(nullptr);
  // Turns a batch position into a row: after a replacing fill first is 1 for the null entry, so
  // select 2 becomes row 3.
  const int first = count();
  const int keep = currentIndex();
  addItems(texts);
  for (rSmartPtrTarget* object : objects) entries_.emplace_back(object);
  // A first entry added to an empty list becomes selected on its own; the
  // fill decides the selection.
  setCurrentIndex(select >= 0 ? first + select : keep);
}

// Leaves the selection alone while there is a current object, even an unlisted one, since showing
// the null entry would then misstate it.
void rObjectCombobox::SelectNullWithoutCurrent() {
  if (!Current() && count() > 0) setCurrentIndex(0);
}

rSmartPtrTarget* rObjectCombobox::EntryObject(int i) const {
  // The table can be shorter than the list when a caller added rows of its own since the last
  // fill; such rows count as null.
  if (i < 0 || i >= int(entries_.size())) return nullptr;
  return entries_[std::size_t(i)].Target();
}

// --- rFunctionalityCombobox ---

rFunctionalityCombobox::rFunctionalityCombobox(QWidget* owner) : rObjectCombobox(owner) {}

rFunctionalityCombobox::~rFunctionalityCombobox() = default;

// The behaviour becomes current even if no row holds it; the list's selection then stays where it
// was. Null matches the first row without a behaviour, which after a replacing fill is the null
// entry in row 0.
void rFunctionalityCombobox::SetCurrentFunctionality(rFunctionality* f, bool) {
  SetCurrent(f);
  for (int i = 0; i < count(); ++i)
    if (GetFunctionalityAt(i) == f) {
      setCurrentIndex(i);
      return;
    }
}

rFunctionality* rFunctionalityCombobox::GetCurrentFunctionality() const {
  return dynamic_cast<rFunctionality*>(Current());
}

rFunctionality* rFunctionalityCombobox::GetFunctionalityAt(int i) const {
  return dynamic_cast<rFunctionality*>(EntryObject(i));
}

QString rFunctionalityCombobox::DisplayText(rFunctionality* f) {
  if (!f) return QString::fromLatin1(NullText());
  const char* name = f->GetName();
  if (name && *name) return QString::fromUtf8(name);
  // An unnamed behaviour is told apart by its id: id 7 gives "Functionality 7" before translation.
  return QString::fromUtf8(rxlt("Functionality %1", Format("%d", int(f->GetId())).c_str()));
}

void rFunctionalityCombobox::AddFunctionalities(bool append, ClassTest test, rFunctionality* leftOut) {
  if (!append) StartReplacingFill();
  QStringList texts;
  std::deque<rSmartPtrTarget*> objects;
  int select = -1;
  rFunctionality* current = GetCurrentFunctionality();
  if (rSimResource* component = GetSimulationComponent()) {
    for (rSimNode::ResIterator it(component); !it.AtEnd(); it.Increment())
      for (rFunctionality* f = it.Element()->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
        if (f == leftOut || !test(f)) continue;
        // Taken before the text is appended, so it is the position the behaviour is about to get.
        // Only accepted behaviours count: with two listed before it, select is 2.
        if (f == current) select = int(texts.size());
        texts.append(DisplayText(f));
        objects.push_back(f);
      }
  }
  AppendEntries(texts, objects, select);
  SelectNullWithoutCurrent();
}

void rFunctionalityCombobox::RaiseChanged() {
  if (!OnFunctionalityChanged) return;
  NotifyEvent event = OnFunctionalityChanged;
  event(this);
}

// --- rSimNodeCombobox ---

rSimNodeCombobox::rSimNodeCombobox(QWidget* owner) : rObjectCombobox(owner) {}

rSimNodeCombobox::~rSimNodeCombobox() = default;

// Looks for no row, unlike SetCurrentFunctionality; the next fill that lists the node selects it.
void rSimNodeCombobox::SetCurrentNode(rSimNode* node) { SetCurrent(node); }

rSimNode* rSimNodeCombobox::GetCurrentNode() const { return dynamic_cast<rSimNode*>(Current()); }

rSimNode* rSimNodeCombobox::GetNodeAt(int i) const { return dynamic_cast<rSimNode*>(EntryObject(i)); }

QString rSimNodeCombobox::DisplayText(rSimNode* node) {
  if (!node) return QString::fromLatin1(NullText());
  // The base's own name: the overrides of links and components name an
  // unnamed node after its class when asked, and a picker must not rename
  // what it lists.
  const char* name = node->rSimNode::GetName(nullptr);
  if (name && *name) return QString::fromUtf8(name);
  return QString::fromUtf8(rxlt("No Name"));
}

void rSimNodeCombobox::AddSimNodes(bool append, ClassTest test) {
  if (!append) StartReplacingFill();
  QStringList texts;
  std::deque<rSmartPtrTarget*> objects;
  int select = -1;
  rSimNode* current = GetCurrentNode();
  if (rSimResource* component = GetSimulationComponent()) {
    for (rSimNode::ResIterator it(component); !it.AtEnd(); it.Increment()) {
      rSimNode* node = it.Element();
      if (!test(node)) continue;
      if (node == current) select = int(texts.size());
      texts.append(DisplayText(node));
      objects.push_back(node);
    }
  }
  AppendEntries(texts, objects, select);
  SelectNullWithoutCurrent();
}

void rSimNodeCombobox::RaiseChanged() {
  if (!OnSimNodeChanged) return;
  NotifyEvent event = OnSimNodeChanged;
  event(this);
}

// --- rFeatureCombobox ---

rFeatureCombobox::rFeatureCombobox(QWidget* owner) : rObjectCombobox(owner) {}

rFeatureCombobox::~rFeatureCombobox() = default;

void rFeatureCombobox::SetCurrentFeature(rFeatureNode* feature) { SetCurrent(feature); }

rFeatureNode* rFeatureCombobox::GetCurrentFeature() const { return dynamic_cast<rFeatureNode*>(Current()); }

rFeatureNode* rFeatureCombobox::GetFeatureAt(int i) const { return dynamic_cast<rFeatureNode*>(EntryObject(i)); }

QString rFeatureCombobox::DisplayText(rFeatureNode* feature) {
  if (!feature) return QString::fromLatin1(NullText());
  if (!feature->GetName().IsEmpty()) return QString::fromUtf8(feature->GetName().c_str());
  return QString::fromUtf8(rxlt("No Name"));
}

// Continues the texts, objects and select of earlier calls, so several trees can form one batch.
// If a first tree gave 3 features and the current one is the second accepted from the next tree,
// select becomes 4. A feature met twice is listed twice, and the later row is selected.
void rFeatureCombobox::GatherFeatures(rFeatureNode* root, ClassTest test, QStringList& texts,
                                      std::deque<rSmartPtrTarget*>& objects, int& select) {
  rFeatureNode* current = GetCurrentFeature();
  // Pre-order over the subtree: a feature, then its children from the first
  // along the next-sibling links.
  for (rFeatureNode::Iterator it(root); !it.AtEnd(); it.Increment()) {
    rFeatureNode* f = it.Element();
    if (!f->GetParent() || !test(f)) continue;  // a tree's root is not listed
    if (f == current) select = int(texts.size());
    texts.append(DisplayText(f));
    objects.push_back(f);
  }
}

// Adds to the list as it stands: it never clears, and it does not fall back to the null entry when
// nothing is current, as AddFeatures does. The given feature is listed too, provided it has a
// parent and passes the test.
void rFeatureCombobox::AddFeatureTree(rFeatureNode* feature, ClassTest test) {
  if (!feature) return;
  QStringList texts;
  std::deque<rSmartPtrTarget*> objects;
  int select = -1;
  GatherFeatures(feature, test, texts, objects, select);
  AppendEntries(texts, objects, select);
}

void rFeatureCombobox::AddFeatures(bool append, ClassTest test) {
  if (!append) StartReplacingFill();
  QStringList texts;
  std::deque<rSmartPtrTarget*> objects;
  int select = -1;
  if (rSimResource* component = GetSimulationComponent()) {
    for (rSimNode::ResIterator it(component); !it.AtEnd(); it.Increment()) {
      rSimNodeClass* cls = it.Element()->Class();
      // Nodes without a class, or whose class has no feature tree, add nothing.
      if (cls && cls->GetRootFeature()) GatherFeatures(cls->GetRootFeature(), test, texts, objects, select);
    }
  }
  // Appended once after all trees, because select counts from the start of the whole batch.
  AppendEntries(texts, objects, select);
  SelectNullWithoutCurrent();
}

void rFeatureCombobox::RaiseChanged() {
  if (!OnFeatureChanged) return;
  NotifyEvent event = OnFeatureChanged;
  event(this);
}
