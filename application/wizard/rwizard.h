#pragma once
// Component wizards: an XML file that walks the user through a few web pages
// while he sets chosen parameters of a template component; Finish places the
// component in the layout (the window is toolwindows/unitwizard.h).
//
// The file begins with exactly "<Wizard>" (no declaration, byte-order mark or
// blank before it, no attribute in the root tag); that is how the wizard
// reader tells it from other files, whatever its name:
//
//   <Wizard>
//   <Name>..</Name>                   required
//   <WizardFrontPage>..</WizardFrontPage>  required
//   <Template>..</Template>           required: the template component file,
//                                     relative to the wizard file
//   <WebDirectory><STRING>pages/a.html</STRING>..</WebDirectory>
//                                     the web files the pages need, relative
//                                     to the wizard file ("/" or "\")
//   <WizardPage>                      any number, in document order
//     <Name/> <Description/>          the description is the window caption
//     <PageUri/>                      the page, relative to the copied files
//     <PageWidth>320</PageWidth> <PageHeight>400</PageHeight>
//     <Actions>
//       <FunctionalityPropertyAction><DisplayName/><PropertyName/></...>
//       <FeaturePropertyAction><DisplayName/><PropertyName/><FeatureName/></...>
//       <ComponentNameAction><ComponentName/></...>
//     </Actions>
//   </WizardPage>
//   </Wizard>
//
// A missing required element throws the foundation's storable exception;
// optional ones take their defaults silently; an action of another name is
// skipped. Writing puts a line break after every element and leaves out
// what equals its default (a page's empty texts, 320 and 400).
//
// Web files are outside input: a path that is absolute, climbs with "..",
// or names a scheme or a drive is refused, so every source lies beside the
// wizard file and every copy inside the run's own folder (rWizardFolder).
// An empty or "." folder part stays where it is ("./a.html" and
// "web//a.html" name "a.html" and "web/a.html").
//
// GUI thread only (the template is loaded through the command manager).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "rt/rtqtable.h"
#include "rt/rtstore.h"
#include "simulation/resource/rlayoutreader.h"

class rCommandManager;
class rMessageContext;
class rSimResource;
class rStream;
class rVariable;
class rWizard;
class rWizardPage;

// One thing of the template component the user may set on a page.
class rWizardAction : public rStorable {
public:
  explicit rWizardAction(rWizardPage* page) : page_(page) {}
  ~rWizardAction() override;
  // The base writes an element without a name holding a line break.
  rXMLTree::Element* Serialize() const override;
  // The label of the action's editors (empty: the variable's own name).
  virtual rString GetDisplayName() const { return rString(); }
  // The variables the action edits, in the order they are shown.
  virtual std::vector<rVariable*> Variables() const { return {}; }

  rWizardPage* GetPage() const { return page_; }
  // The template component of the page's wizard, or null.
  rSimResource* GetTarget() const;

private:
  rWizardPage* page_;
};

// Every variable of the component's space with the name PropertyName.
class rFunctionalityPropertyAction : public rWizardAction {
public:
  rFunctionalityPropertyAction(const rXMLTree::Element& element, rWizardPage* page);
  rXMLTree::Element* Serialize() const override;
  rString GetDisplayName() const override { return displayName; }
  std::vector<rVariable*> Variables() const override;

  rStoreString displayName;
  rStoreString propertyName;
};

// Every variable named PropertyName of the component's feature FeatureName.
class rFeaturePropertyAction : public rWizardAction {
public:
  rFeaturePropertyAction(const rXMLTree::Element& element, rWizardPage* page);
  rXMLTree::Element* Serialize() const override;
  rString GetDisplayName() const override { return displayName; }
  std::vector<rVariable*> Variables() const override;

  rStoreString displayName;
  rStoreString featureName;
  rStoreString propertyName;
};

// A row that renames the component; ComponentName is the text it starts with.
class rComponentNameAction : public rWizardAction {
public:
  rComponentNameAction(const rXMLTree::Element& element, rWizardPage* page);
  rXMLTree::Element* Serialize() const override;

  rStoreString componentName;
};

class rWizardPage : public rStorable {
public:
  static constexpr int DefaultWidth = 320;
  static constexpr int DefaultHeight = 400;
  // The most pixels a page may have: the window holds each of them at 4
  // bytes, and 128 MB is what all of a page's pictures may take together.
  // A larger page keeps the default size.
  static constexpr std::int64_t MaxPagePixels = std::int64_t(32) << 20;

  rWizardPage(const rXMLTree::Element& element, rWizard* wizard);
  ~rWizardPage() override;
  rXMLTree::Element* Serialize() const override;

  rWizard* GetWizard() const { return wizard_; }
  int GetActionCount() const { return actions_.Count(); }
  rWizardAction* GetAction(int i) const { return i >= 0 && i < actions_.Count() ? actions_[i] : nullptr; }

  rStoreString name;
  rStoreString description;
  rStoreString pageUri;
  rStoreInt pageWidth{DefaultWidth};
  rStoreInt pageHeight{DefaultHeight};

private:
  rWizard* wizard_;
  rTQTable<rWizardAction*> actions_;  // owned
};

class rWizard : public rStorable {
public:
  // Throws rStorableException when Name, WizardFrontPage or Template is
  // missing.
  explicit rWizard(const rXMLTree::Element& element);
  // Destroys the pages and the template component while it holds one.
  ~rWizard() override;
  rWizard(const rWizard&) = delete;
  rWizard& operator=(const rWizard&) = delete;
  rXMLTree::Element* Serialize() const override;

  int GetPageCount() const { return pages_.Count(); }
  rWizardPage* GetPage(int i) const { return i >= 0 && i < pages_.Count() ? pages_[i] : nullptr; }

  rSimResource* GetTemplate() const { return template_; }
  // Takes the component over (the previous one is destroyed).
  void SetTemplate(rSimResource* component);
  // Hands the component to the caller; the wizard no longer destroys it.
  rSimResource* ReleaseTemplate();

  rStoreString name;
  rStoreString frontPage;
  rStoreString templateUri;
  rTStoreList<rStoreString> webFiles;
  rUri location;  // the file the wizard was read from

private:
  rTQTable<rWizardPage*> pages_;  // owned
  rSimResource* template_ = nullptr;
};

// Reads a wizard from the stream (the whole stream is parsed) and, when a
// command manager is given, loads its template: "simLoadLayoutToPos" at the
// origin, the component it selects taken out of the layout again. While the
// manager is switched off (a load in progress shows its progress) or that
// command is running, the template is read directly with info. Answers null when the document holds
// no element; a malformed document or a missing required element throws
// rMessage naming the wizard file.
std::unique_ptr<rWizard> LoadWizard(rStream* stream, rCommandManager* manager, rInfoObject* info = nullptr);

// Why a web file path of a wizard must not be copied; empty when it may.
rString WizardWebPathRefusal(const rString& path);

// The folder of one run of a wizard: made fresh inside the temporary folder
// ("Moxel.TempPath", which must be absolute) under a new name no one else
// knows, with mode 0700, and removed with everything in it when the run
// ends. Nothing inside it is reached through a link: every folder and file
// is opened below the folder's own handle without following one, and only
// regular files are read. GUI thread only.
class rWizardFolder {
public:
  rWizardFolder() = default;
  ~rWizardFolder();
  rWizardFolder(const rWizardFolder&) = delete;
  rWizardFolder& operator=(const rWizardFolder&) = delete;

  // Makes the folder; false with the reason (the key unset or not
  // absolute, the temporary folder missing).
  bool Make(rString* reason);
  // Removes the folder and everything in it, following no link.
  void Remove();
  bool IsMade() const { return fd_ >= 0; }
  // The folder's local path (empty while none is made).
  const rString& GetPath() const { return path_; }

  // The file at rel (a path as WizardWebPathRefusal allows, "/" or ""
  // between folders), created with its missing folders, truncated when it
  // exists; -1 with the reason when a part is a link or not a folder.
  int CreateFile(const rString& rel, rString* reason) const;
  // Reads the regular file at rel (at most max bytes); false with the
  // reason for a refused path, a link, a missing or larger file.
  bool ReadFile(const rString& rel, std::size_t max, std::string& bytes, rString* reason) const;

private:
  // The folder holding rel's last part (made when create), and that part.
  int OpenParent(const std::string& rel, bool create, std::string& name, rString* reason) const;

  int fd_ = -1;
  rString path_;
};

// Copies the wizard's web files from beside its file into the folder (with
// their missing folders); a refused path or a file that cannot be read is
// skipped with a note on messages. Answers how many were copied.
int CopyWizardWebFiles(const rWizard& wizard, const rWizardFolder& folder, rMessageContext* messages);

// The path inside the wizard's folder that a page refers to with link, the
// page lying at page (both relative to the folder): link is resolved
// against the page's folder; empty, with the reason, when it is not a
// relative path (a scheme, an absolute path, a query) or climbs out of the
// folder.
rString WizardResourcePath(const rString& page, const rString& link, rString* reason);

// The layout reader module of wizard files ("rwizardreader", sample 8, no
// filter): it takes a stream that begins with "<Wizard>" and hands it to the
// listener of its read event, which answers the finished component (or
// leaves null when the user cancels).
class rWizardReader : public rLayoutReader {
public:
  using ReadEvent = rTCmdEvent4<rStream*, rSimNode*, rInfoObject*, rSimNode*&>;

  // The one reader of the process, entered into the module list (which owns
  // it) on first use, so that every window that listens finds the same one.
  static rWizardReader* Instance();

  bool CanHandle(const rDataChunk& sample, rMessageContext* messages) override;
  rSimNode* ReadLayout(rStream* stream, rSimNode* parent, rInfoObject* info) override;
  // A wizard builds a component; it is never a layout's file.
  bool ReadsLayoutFiles() const override { return false; }
  ReadEvent& GetReadEvent() { return read_; }
  // A listener takes the read in progress: true for the first that asks, so
  // that a second window listening does not run the same wizard again.
  bool Claim();

private:
  rWizardReader();
  ReadEvent read_;
  bool claimed_ = false;
};
