/*
 * Reads a wizard from XML into a tree of pages and actions, writes it back, loads its template
 * component and copies its web files into a private temporary folder. LoadWizard parses the
 * stream, builds the tree and then gives the template to the wizard, which owns it; actions reach
 * the template through their page and wizard to find the variables they name. Web paths are
 * checked by WizardWebPathRefusal before rWizardFolder opens them part by part from its folder
 * handle, which Make has to open first. The reader module passes layout reads on through a signal.
 */
#include "wizard/rwizard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "commands/rfirecommand.h"
#include "foundation/rdirectory.h"
#include "foundation/renvironment.h"
#include "foundation/rexception.h"
#include "foundation/rsamplebuffer.h"
#include "foundation/rstream.h"
#include "foundation/rvector.h"
#include "foundation/rxmltree.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "scene/rmessage.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "service/rselection.h"
#include "simulation/commands/rlayoutload.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

// Appends child and the line break that follows every written element.
void AppendLine(rXMLTree::Element* parent, rXMLTree::Element* child) {
  // A null child adds neither an element nor a line break.
  if (!child) return;
  parent->Append(child);
  parent->AppendText("\n");
}

// Renames the element itself and returns the same pointer, so a serialized value can be named and
// appended in one expression.
rXMLTree::Element* Named(rXMLTree::Element* element, const char* name) {
  element->SetName(name);
  return element;
}

rXMLTree::Element* NewElement(const char* name) {
  auto* e = new rXMLTree::Element(name);
  e->AppendText("\n");
  return e;
}

// The text of an optional child; a missing one leaves value as it is.
void ReadOptional(const rXMLTree::Element& element, const char* name, rStoreString& value) {
  // The exception leaves before the assignment, so a child that is present but cannot be read also
  // keeps the old value.
  try {
    value = rStoreString(element.FirstSubElementWithName(name));
  } catch (const rStorableException&) {
  }
}

// A page size: taken as written; a missing or malformed one keeps the
// default silently.
void ReadSize(const rXMLTree::Element& element, const char* name, rStoreInt& value) {
  const rXMLTree::Element* child = element.FirstSubElementWithName(name);
  if (!child) return;
  try {
    value = rStoreInt(child);
  } catch (const rStorableException&) {
  }
}

void AppendIfSet(rXMLTree::Element* parent, const char* name, const rStoreString& value) {
  // An empty string writes no element, which ReadOptional takes as a missing child when the file
  // is read again.
  if (!value.IsEmpty()) AppendLine(parent, Named(value.Serialize(), name));
}

}  // namespace

// --- actions --------------------------------------------------------------------

rWizardAction::~rWizardAction() = default;

// The base holds one line break; an action's element holds its children
// only, each followed by a line break.
rXMLTree::Element* rWizardAction::Serialize() const { return NewElement(""); }

// Null when the action has no page, the page no wizard or the wizard no template; the Variables
// methods then return an empty list.
rSimResource* rWizardAction::GetTarget() const {
  rWizard* wizard = page_ ? page_->GetWizard() : nullptr;
  return wizard ? wizard->GetTemplate() : nullptr;
}

rFunctionalityPropertyAction::rFunctionalityPropertyAction(const rXMLTree::Element& element, rWizardPage* page)
    : rWizardAction(page) {
  ReadOptional(element, "DisplayName", displayName);
  ReadOptional(element, "PropertyName", propertyName);
}

rXMLTree::Element* rFunctionalityPropertyAction::Serialize() const {
  auto* e = new rXMLTree::Element("FunctionalityPropertyAction");
  AppendIfSet(e, "DisplayName", displayName);
  AppendIfSet(e, "PropertyName", propertyName);
  return e;
}

// Goes through the whole variable space instead of stopping at the first hit, so several variables
// of the same name are returned together.
std::vector<rVariable*> rFunctionalityPropertyAction::Variables() const {
  std::vector<rVariable*> out;
  rSimResource* component = GetTarget();
  rVariableSpace* space = component ? component->GetVariableSpace() : nullptr;
  if (!space) return out;
  for (int i = 0; i < space->Count(); ++i)
    if (rVariable* v = (*space)[i]; v && v->GetName() == propertyName) out.push_back(v);
  return out;
}

rFeaturePropertyAction::rFeaturePropertyAction(const rXMLTree::Element& element, rWizardPage* page)
    : rWizardAction(page) {
  ReadOptional(element, "DisplayName", displayName);
  ReadOptional(element, "PropertyName", propertyName);
  ReadOptional(element, "FeatureName", featureName);
}

rXMLTree::Element* rFeaturePropertyAction::Serialize() const {
  auto* e = new rXMLTree::Element("FeaturePropertyAction");
  AppendIfSet(e, "DisplayName", displayName);
  AppendIfSet(e, "PropertyName", propertyName);
  AppendIfSet(e, "FeatureName", featureName);
  return e;
}

std::vector<rVariable*> rFeaturePropertyAction::Variables() const {
  std::vector<rVariable*> out;
  rSimResource* component = GetTarget();
  // The feature is looked up by name at each call, so a template set later is taken into account;
  // an unknown feature gives an empty list.
  rFeatureNode* feature = component ? component->FindNamedFeature(featureName.c_str()) : nullptr;
  if (!feature) return out;
  rVariableSpace& space = feature->GetVariableSpace();
  for (int i = 0; i < space.Count(); ++i)
    if (rVariable* v = space[i]; v && v->GetName() == propertyName) out.push_back(v);
  return out;
}

rComponentNameAction::rComponentNameAction(const rXMLTree::Element& element, rWizardPage* page)
    : rWizardAction(page) {
  ReadOptional(element, "ComponentName", componentName);
}

rXMLTree::Element* rComponentNameAction::Serialize() const {
  auto* e = new rXMLTree::Element("ComponentNameAction");
  AppendIfSet(e, "ComponentName", componentName);
  return e;
}

// --- pages ------------------------------------------------------------------------

rWizardPage::rWizardPage(const rXMLTree::Element& element, rWizard* wizard) : wizard_(wizard) {
  ReadSize(element, "PageWidth", pageWidth);
  ReadSize(element, "PageHeight", pageHeight);
  // The window shows the page at its size, every pixel of it in memory: a
  // page larger than the budget (each side taken as at least a pixel) would
  // ask for more than the program can hold, so its size is not used.
  const std::int64_t pixels = std::int64_t(std::max(pageWidth.value, 1)) * std::max(pageHeight.value, 1);
  if (pixels > MaxPagePixels) {
    // The warning quotes the sizes as read, so it has to come before they are replaced.
    rMessageContext::Get()->AddWarning(rString(
        rxlt("Wizard: a page of %1 x %2 pixels needs more memory than a page may take (%3 pixels); %4 x %5 is used",
             Format("%d", pageWidth.value).c_str(), Format("%d", pageHeight.value).c_str(),
             Format("%lld", static_cast<long long>(MaxPagePixels)).c_str(), Format("%d", DefaultWidth).c_str(),
             Format("%d", DefaultHeight).c_str())));
    // Both sides go back to the default together, even when only one was too long; Serialize then
    // writes neither of them.
    pageWidth = rStoreInt(DefaultWidth);
    pageHeight = rStoreInt(DefaultHeight);
  }
  ReadOptional(element, "Name", name);
  ReadOptional(element, "Description", description);
  ReadOptional(element, "PageUri", pageUri);
  const rXMLTree::Element* actions = element.FirstSubElementWithName("Actions");
  if (!actions) return;
  try {
    for (const rXMLTree::Content* c : actions->GetChildren()) {
      const rXMLTree::Element* e = c->AsElement();
      if (!e) continue;
      // An element of any other name is passed over, so it is also absent when the page is
      // serialized again.
      const rString& kind = e->GetName();
      if (kind == "FunctionalityPropertyAction")
        actions_.Add(new rFunctionalityPropertyAction(*e, this));
      else if (kind == "FeaturePropertyAction")
        actions_.Add(new rFeaturePropertyAction(*e, this));
      else if (kind == "ComponentNameAction")
        actions_.Add(new rComponentNameAction(*e, this));
    }
  } catch (const rException&) {
    // The actions read so far stay.
  }
}

// The page owns its actions, which keep a plain pointer back to it.
rWizardPage::~rWizardPage() {
  for (rWizardAction* a : actions_) delete a;
}

rXMLTree::Element* rWizardPage::Serialize() const {
  rXMLTree::Element* e = NewElement("WizardPage");
  AppendIfSet(e, "Name", name);
  AppendIfSet(e, "Description", description);
  AppendIfSet(e, "PageUri", pageUri);
  if (pageWidth.value != DefaultWidth) AppendLine(e, Named(pageWidth.Serialize(), "PageWidth"));
  if (pageHeight.value != DefaultHeight) AppendLine(e, Named(pageHeight.Serialize(), "PageHeight"));
  // The Actions element is written even when the page has no actions.
  rXMLTree::Element* actions = NewElement("Actions");
  for (rWizardAction* a : actions_) AppendLine(actions, a->Serialize());
  AppendLine(e, actions);
  return e;
}

// --- the wizard ---------------------------------------------------------------------

rWizard::rWizard(const rXMLTree::Element& element) {
  // An rException from these three reads is not caught here: the construction fails and LoadWizard
  // reports the file as not well formed.
  name = rStoreString(&element.RequiredSubElement("Name"));
  frontPage = rStoreString(&element.RequiredSubElement("WizardFrontPage"));
  templateUri = rStoreString(&element.RequiredSubElement("Template"));
  try {
    if (const rXMLTree::Element* web = element.FirstSubElementWithName("WebDirectory"))
      webFiles = rTStoreList<rStoreString>(web);
  } catch (const rException&) {
    // A web file list that cannot be read costs only the list, not the wizard: it is emptied, and
    // CopyWizardWebFiles then has nothing to copy.
    webFiles = rTStoreList<rStoreString>();
  }
  for (const rXMLTree::Content* c : element.GetChildren()) {
    const rXMLTree::Element* e = c->AsElement();
    if (e && e->GetName() == "WizardPage") pages_.Add(new rWizardPage(*e, this));
  }
}

// Pages and template belong to the wizard; a template that is to outlive it must be taken out with
// ReleaseTemplate first.
rWizard::~rWizard() {
  for (rWizardPage* p : pages_) delete p;
  delete template_;
}

rXMLTree::Element* rWizard::Serialize() const {
  rXMLTree::Element* e = NewElement("Wizard");
  AppendLine(e, Named(name.Serialize(), "Name"));
  AppendLine(e, Named(frontPage.Serialize(), "WizardFrontPage"));
  AppendLine(e, Named(templateUri.Serialize(), "Template"));
  AppendLine(e, Named(webFiles.Serialize(), "WebDirectory"));
  for (rWizardPage* p : pages_) AppendLine(e, p->Serialize());
  return e;
}

void rWizard::SetTemplate(rSimResource* component) {
  // Setting the same component again must change nothing: without this test it would be deleted
  // and then kept as a dangling pointer.
  if (component == template_) return;
  delete template_;
  template_ = component;
}

// Passes ownership to the caller. From then on the wizard does not delete the component, and the
// actions find no target until another template is set.
rSimResource* rWizard::ReleaseTemplate() {
  rSimResource* out = template_;
  template_ = nullptr;
  return out;
}

// --- loading ----------------------------------------------------------------------

namespace {

rSimResourceSelection* ComponentSelection(rCommandManager& manager) {
  rSelectionPool* pool = manager.GetSelectionPool();
  return pool ? dynamic_cast<rSimResourceSelection*>(pool->GetSelectionClass(rSimResourceSelection::ClassID))
              : nullptr;
}

// The template through the layout command, taken out of the layout again.
rSimResource* LoadTemplateByCommand(rCommandManager& manager, const rUri& uri) {
  rSimResourceSelection* selection = ComponentSelection(manager);
  if (!selection) return nullptr;
  // Only a component the load selected is the template: a load that failed
  // leaves the user's selection, which must stay in the layout.
  rSimNode* before = selection->GetActiveNode();
  const rVector origin(0, 0, 0);
  FireCommand(manager, "simLoadLayoutToPos", 3, new rTEventParam2<const rUri&, const rVector&>(uri, origin));
  rSimNode* active = selection->GetActiveNode();
  auto* component = active != before ? dynamic_cast<rSimResource*>(active) : nullptr;
  // The wizard deletes its template, so the component must leave the layout first; otherwise both
  // would hold it.
  if (component) component->Detach();
  return component;
}

// The template read straight from its file, outside the layout.
rSimResource* LoadTemplateDirectly(const rUri& uri, rInfoObject* info) {
  try {
    rSimNode* node = rLayoutReader::Read(uri, nullptr, info, rLayoutReader::ShareClasses, rMessageContext::Get(),
                                         nullptr);
    // A null node gives a null component as well, and deleting null does nothing, so one branch
    // serves both an empty result and a node of another type. The node was read without a parent,
    // so it is deleted here.
    auto* component = dynamic_cast<rSimResource*>(node);
    if (!component) {
      delete node;
      return nullptr;
    }
    rRecordLoadedClass(component, uri);
    return component;
  } catch (const rException& e) {
    // A template that fails with an exception is reported but does not fail the wizard: LoadWizard
    // then sets a null template and still returns the wizard.
    rMessageContext::Get()->AddError(rString(rxlt("Wizard: the template %1 did not load: %2",
                                                  uri.GetShownText().c_str(), e.GetError().c_str())));
    return nullptr;
  }
}

}  // namespace

// Returns null without a stream or without a root element, and throws rMessage when the file does
// not parse or the wizard cannot be built from it. The caller owns the result, whose template may
// be null.
std::unique_ptr<rWizard> LoadWizard(rStream* stream, rCommandManager* manager, rInfoObject* info) {
  if (!stream) return nullptr;
  const rUri location = stream->GetUri();
  rXMLTree tree;
  if (!tree.Read(*stream))
    throw rMessage(rString(rxlt("Wizard: %1 is not a well-formed wizard file", location.GetShownText().c_str())),
                   tree.LastError(), rMessage::Highlight);
  const rXMLTree::Element* root = tree.GetRoot();
  if (!root) return nullptr;

  std::unique_ptr<rWizard> wizard;
  try {
    wizard = std::make_unique<rWizard>(*root);
  } catch (const rException& e) {
    throw rMessage(rString(rxlt("Wizard: %1 is not a well-formed wizard file", location.GetShownText().c_str())),
                   e.GetError(), rMessage::Highlight);
  }
  // Kept in the wizard because CopyWizardWebFiles later builds the address of each web file on it.
  wizard->location = location;
  const rUri templateUri(location, wizard->templateUri.c_str());

  // Without a manager no template is loaded at all, and the wizard comes back with its pages only.
  if (manager) {
    // A wizard is usually opened by a load, which shows its progress with
    // the manager switched off (and may be the very command that would load
    // the template); then the template is read here, outside the layout.
    rCommand* load = manager->ResolveCommand("simLoadLayoutToPos");
    if (load && manager->IsEnabled() && !load->IsActive())
      wizard->SetTemplate(LoadTemplateByCommand(*manager, templateUri));
    else
      wizard->SetTemplate(LoadTemplateDirectly(templateUri, info));
  }
  return wizard;
}

// --- web files ----------------------------------------------------------------------

rString WizardWebPathRefusal(const rString& path) {
  // Returns an empty string for a path that may be used, otherwise the translated reason.
  // CopyWizardWebFiles asks before it opens the source, and OpenParent asks again, so creating and
  // reading files in the folder both pass this check.
  const std::string text(path.c_str());
  if (text.empty()) return rString(rxlt("the path is empty"));
  if (text.find(':') != std::string::npos) return rString(rxlt("a scheme or a drive is not allowed"));
  if (text.find('#') != std::string::npos || text.find('?') != std::string::npos)
    return rString(rxlt("\"#\" and \"?\" are not allowed"));
  if (text.front() == '/' || text.front() == '\\') return rString(rxlt("an absolute path is not allowed"));
  std::size_t start = 0;
  // The loop also runs with start equal to the size, which catches a trailing separator: "img/"
  // ends in an empty part and is refused as a folder. "img//a.png" passes, since an empty part
  // matters only at the end, while "img/../a.png" stops at its second part.
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of("/\\", start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return rString(rxlt("\"..\" is not allowed"));
    // An empty or "." folder stays where it is; the last part names the file.
    if (end == std::string::npos && (part.empty() || part == "."))
      return rString(rxlt("the path names a folder, not a file"));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return rString();
}

namespace {

// Splits a web path at "/" and "\\" (WizardWebPathRefusal has checked it);
// an empty or "." folder part stays where it is and is left out.
std::vector<std::string> WebParts(const rString& path) {
  // For "a\b/./c.png" the parts are "a", "b" and "c.png". The last part is kept even when empty,
  // so the result holds at least one part, and callers may use back() or pop_back() without a
  // test.
  std::vector<std::string> parts;
  std::string text(path.c_str());
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    const bool last = end == std::string::npos;
    // With end at the size of the text, start becomes one more than the size below, which ends the
    // loop.
    if (last) end = text.size();
    std::string part = text.substr(start, end - start);
    if (last || (!part.empty() && part != ".")) parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

// Removes everything inside the folder of the handle, depth first; a link
// is removed itself, never followed. Takes the handle over.
bool RemoveInside(int dir) {
  // From here the directory stream owns the handle: closedir closes it at the end, and only a
  // failed fdopendir leaves it to be closed by hand.
  DIR* d = ::fdopendir(dir);
  if (!d) {
    ::close(dir);
    return false;
  }
  bool ok = true;
  // The names are collected before anything is deleted, because POSIX leaves open whether readdir
  // still returns entries removed during the reading.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name(e->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    struct stat st;
    // An entry that cannot be examined does not count as a failure yet; if it is still there,
    // removing the folder around it fails and is noticed then.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW makes this fail if the folder was replaced by a link after fstatat looked at
      // it. The recursive call closes sub.
      const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0 || !RemoveInside(sub)) ok = false;
      // Tried even after a failure inside, so that as much as possible is removed; the result is
      // false all the same.
      if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
    } else if (::unlinkat(dir, name.c_str(), 0) != 0) {
      ok = false;
    }
  }
  ::closedir(d);
  return ok;
}

}  // namespace

rWizardFolder::~rWizardFolder() { Remove(); }

// Sets fd_ and path_ only once everything has worked, so an open fd_ is the sign that a folder
// exists. A folder left from an earlier call is deleted first with its files. On failure the
// result is false and the cause goes to reason, if one was passed.
bool rWizardFolder::Make(rString* reason) {
  Remove();
  const rString key = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.TempPath");
  std::string base = key.IsEmpty() ? std::string() : std::string(rUri(key).GetLocalPath().c_str());
  // A relative folder would depend on the working directory, which may differ by the time Remove
  // deletes the path.
  if (base.empty() || base.front() != '/') {
    if (reason)
      *reason = rxlt("Wizard: the temporary folder \"%1\" (\"Moxel.TempPath\") is not an absolute folder", key.c_str());
    return false;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // A new name each run (mkdtemp makes it with mode 0700 and fails rather
  // than take one that exists, a link included).
  std::string pattern = (base == "/" ? std::string() : base) + "/nw_wiz_XXXXXX";
  // mkdtemp overwrites the six X in place, so afterwards pattern holds the name of the folder
  // made. A base of "/tmp/" gives "/tmp/nw_wiz_XXXXXX"; a base of "/" is replaced by an empty
  // string so that the name begins with a single slash.
  if (!::mkdtemp(pattern.data())) {
    if (reason)
      *reason = rxlt("Wizard: no folder for the web files could be made in \"%1\": %2", base.c_str(),
                     std::strerror(errno));
    return false;
  }
  // Files are later reached from this handle and not through the path, so renaming or replacing
  // the path does not lead them elsewhere.
  fd_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    ::rmdir(pattern.c_str());
    if (reason) *reason = rxlt("Wizard: the folder \"%1\" could not be opened", pattern.c_str());
    return false;
  }
  path_ = pattern.c_str();
  return true;
}

void rWizardFolder::Remove() {
  if (fd_ < 0) return;
  // RemoveInside closes the handle it gets, so it works on a duplicate and fd_ is closed
  // separately.
  const int inside = ::dup(fd_);
  const bool emptied = inside >= 0 && RemoveInside(inside);
  ::close(fd_);
  // Reset before the outcome is known: after a failed deletion a second call, such as the one from
  // the destructor, does nothing.
  fd_ = -1;
  // rmdir removes only an empty folder, so it is not tried when something was left inside. The
  // path is cleared after the warning, which still names it.
  if (!emptied || ::rmdir(path_.c_str()) != 0)
    rMessageContext::Get()->AddWarning(rString(rxlt("Wizard: the folder \"%1\" could not be deleted", path_.c_str())));
  path_ = rString();
}

// Opens the folder that holds the file and returns its handle, which the caller must close, with
// the file's own name in name. For "css/img/a.png" it opens "css", then "img" below it, and name
// becomes "a.png"; for "a.png" it returns a duplicate of fd_. On failure it returns -1 and gives
// the reason.
int rWizardFolder::OpenParent(const std::string& rel, bool create, std::string& name, rString* reason) const {
  auto fail = [&](const rString& why) {
    if (reason) *reason = why;
    return -1;
  };
  if (fd_ < 0) return fail(rString(rxlt("no folder for the web files")));
  const rString refusal = WizardWebPathRefusal(rel.c_str());
  if (!refusal.IsEmpty()) return fail(refusal);
  const std::vector<std::string> parts = WebParts(rel.c_str());
  // A duplicate, because the loop closes each handle once the next folder is open, and fd_ must
  // stay open.
  int dir = ::dup(fd_);
  for (std::size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
    // The result is not looked at: the folder may exist already, and the openat that follows
    // decides whether it can be used.
    if (create) ::mkdirat(dir, parts[i].c_str(), 0700);
    // Opened one part at a time because O_NOFOLLOW covers only the last component of a path; this
    // way a link at any level is refused.
    const int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  if (dir < 0) return fail(rString(rxlt("a folder of the path is missing, a link or not a folder")));
  name = parts.back();
  return dir;
}

// Returns a handle open for writing that the caller must close, or -1. Missing folders on the way
// are made, and an existing file is emptied, so a path given twice ends up with the later content.
int rWizardFolder::CreateFile(const rString& rel, rString* reason) const {
  std::string name;
  const int dir = OpenParent(rel.c_str(), true, name, reason);
  if (dir < 0) return -1;
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  ::close(dir);
  struct stat st;
  // The open handle is examined and not the name, so the check concerns the very file that will be
  // written.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    if (reason) *reason = rxlt("the file is a link or not a regular file");
    return -1;
  }
  return fd;
}

bool rWizardFolder::ReadFile(const rString& rel, std::size_t max, std::string& bytes, rString* reason) const {
  bytes.clear();
  std::string name;
  const int dir = OpenParent(rel.c_str(), false, name, reason);
  if (dir < 0) return false;
  // Without O_NONBLOCK, opening a named pipe would wait for a writer; this way the open returns
  // and the check for a regular file turns it down.
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  ::close(dir);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    if (reason) *reason = rxlt("the file is missing, a link or not a regular file");
    return false;
  }
  // Refuses by the reported size before anything is read; the loop below keeps the limit for a
  // file that grows meanwhile.
  if (std::uint64_t(st.st_size) > max) {
    ::close(fd);
    if (reason) *reason = rxlt("the file is larger than %1 bytes", Format("%zu", max).c_str());
    return false;
  }
  char buffer[1 << 14];
  ssize_t n;
  while (bytes.size() <= max && (n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, std::size_t(n));
  ::close(fd);
  // The loop stops as soon as more than max bytes are held, so at most max plus one buffer of
  // 16384 bytes is in memory before the content is dropped.
  if (bytes.size() > max) {
    bytes.clear();
    if (reason) *reason = rxlt("the file is larger than %1 bytes", Format("%zu", max).c_str());
    return false;
  }
  return true;
}

// Handles each file on its own: one that is refused, cannot be opened or cannot be written gets a
// note, and the rest go on. Returns the number of files copied completely, or 0 without a note
// when the folder was not made.
int CopyWizardWebFiles(const rWizard& wizard, const rWizardFolder& folder, rMessageContext* messages) {
  if (!messages) messages = rMessageContext::Get();
  if (!folder.IsMade()) return 0;
  int copied = 0;
  for (int i = 0; i < wizard.webFiles.Count(); ++i) {
    const rString& path = wizard.webFiles[i];
    auto skip = [&](const rString& why) {
      messages->AddNote(rString(rxlt("Wizard: the web file \"%1\" is skipped: %2", path.c_str(), why.c_str())));
    };
    const rString refusal = WizardWebPathRefusal(path);
    if (!refusal.IsEmpty()) {
      skip(refusal);
      continue;
    }
    // Only the source address needs forward slashes; CreateFile gets the path as written, since
    // WebParts splits at both kinds.
    std::string target(path.c_str());
    for (char& c : target)
      if (c == '\\') c = '/';
    const rUri source(wizard.location, target.c_str());
    std::unique_ptr<rStream> in(source.OpenNamed(rUri::Binary));
    // The source is checked before the target is created, so a missing source leaves no empty file
    // in the folder.
    if (!in->Assert()) {
      skip(in->GetErrorText());
      continue;
    }
    rString why;
    const int out = folder.CreateFile(path, &why);
    if (out < 0) {
      skip(why);
      continue;
    }
    char buffer[1 << 14];
    std::size_t n;
    bool written = true;
    while (written && (n = in->ReadBytes(buffer, sizeof buffer)) > 0) written = ::write(out, buffer, n) == ssize_t(n);
    // close stands first so that it runs even after a failed write; its own failure also counts,
    // as an error may show up only then.
    written = ::close(out) == 0 && written;
    // A read of 0 bytes ends the loop both at the end of the stream and on an error, so the
    // stream's state tells them apart.
    if (!written || (in->GetError() != rStream::NoError && in->GetError() != rStream::EndOfStream)) {
      messages->AddNote(rString(rxlt("Wizard: the web file \"%1\" could not be copied", path.c_str())));
      continue;
    }
    ++copied;
  }
  return copied;
}

// Resolves a link against the folder of its page. With page "html/start.htm" and link
// "../img/a.png" the page leaves "html", ".." removes it, and the result is "img/a.png". The link
// "../../a.png" is refused, because nothing is left for the second "..". A refusal returns an
// empty string and sets reason.
rString WizardResourcePath(const rString& page, const rString& link, rString* reason) {
  auto fail = [&](const char* why) {
    if (reason) *reason = rxlt(why);
    return rString();
  };
  std::string text(link.c_str());
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text.empty()) return fail("the name is empty");
  if (text.find(':') != std::string::npos) return fail("a scheme or a drive is not allowed");
  if (text.find('?') != std::string::npos || text.find('#') != std::string::npos)
    return fail("\"#\" and \"?\" are not allowed");
  if (text.front() == '/') return fail("an absolute path is not allowed");
  // The page's folder, then the link's parts; ".." may climb within the
  // folder, never above it.
  std::vector<std::string> parts = WebParts(page);
  parts.pop_back();
  for (const std::string& part : WebParts(text.c_str())) {
    // WebParts drops such parts only before the last one, so a link like "img/" still arrives here
    // with an empty last part.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return fail("the name leads out of the wizard's folder");
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  // Reached, for example, by the link "." from a page in the top folder.
  if (parts.empty()) return fail("the name is empty");
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "/") + part;
  return rString(out.c_str());
}

// --- the reader module ----------------------------------------------------------------

rWizardReader::rWizardReader() : rLayoutReader("rwizardreader", "2.3", "This module reads component wizards", 8, "") {}

// The reader is made and put in the global module list at the first call only; C++ runs the
// initializer of a local static once, even with several threads calling.
rWizardReader* rWizardReader::Instance() {
  static rWizardReader* reader = [] {
    auto* r = new rWizardReader;
    rModuleList::GetGlobal()->AddModule(r);
    return r;
  }();
  return reader;
}

// The sample must begin with exactly these eight characters; a blank or an XML declaration in
// front makes the answer false.
bool rWizardReader::CanHandle(const rDataChunk& sample, rMessageContext*) { return sample.String(0, 8) == "<Wizard>"; }

// The first caller during a read gets true and later ones false, so that one listener alone takes
// the read. ReadLayout clears the flag for the next read.
bool rWizardReader::Claim() {
  if (claimed_) return false;
  claimed_ = true;
  return true;
}

// Does not parse anything itself: listeners of read_ get the stream and the result, which stays
// null when none of them sets it.
rSimNode* rWizardReader::ReadLayout(rStream* stream, rSimNode* parent, rInfoObject* info) {
  rSimNode* result = nullptr;
  // A read inside a read (a wizard's template) is claimed on its own.
  struct Scope {
    bool& claimed;
    bool outer;
    // Saves the flag of the read around it and starts unclaimed. If the outer read was already
    // claimed, the inner one can still be claimed once, and the destructor puts true back, also
    // when a listener throws.
    explicit Scope(bool& c) : claimed(c), outer(c) { claimed = false; }
    ~Scope() { claimed = outer; }
  } scope(claimed_);
  read_.Signal(stream, parent, info, result);
  return result;
}
