// The notes of the components in the 3D view: every note of the world is
// shown as a picture at the centre of its node, lying on the notes layer;
// a click on the picture opens the note editor, "Add Note" on the view's
// popup menu gives the node under the mouse a note, and "Delete Note" on
// the notes' popup menu removes the note that was clicked.
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <exception>

#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "commands/rfirecommand.h"
#include "toolwindows/rformregistry.h"
#include "startup/rparameterinfo.h"
#include "simcontext/rsimcontext.h"
#include "notes/rtgapicture.h"
#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rlayercontrol.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "service/rselection.h"
#include "simulation/commands/rcreatefunctionalitytonodecommand.h"
#include "simulation/commands/rsetnotesvisibilitycommand.h"
#include "simulation/commands/rsimnodeselectcommand.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "mainwindow/unitmain.h"
#include "view3d/rscreenbillboard.h"
#include "notes/unitmainnotes.h"
#include "mainwindow/unitmainperiph.h"
#include "notes/unitnote.h"

namespace {

// The depth-first walk of a node and everything below it.
template <class F>
void VisitTree(rSimNode* node, F&& visit) {
  if (!node) return;
  visit(node);
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) VisitTree(c, visit);
}

template <class F>
void ForEachNote(rSimNode* node, F&& visit) {
  for (rFunctionality* f = static_cast<rFunctionality*>(node->Functionalities().head); f;
       f = rTDLinkList<rFunctionality>::Next(f))
    if (auto* note = dynamic_cast<rNote*>(f)) visit(note);
}

bool HasNote(rSimNode* node) {
  bool found = false;
  ForEachNote(node, [&](rNote*) { found = true; });
  return found;
}

// The picture of a note when the skin has none: a yellow sheet with a
// folded corner and a few lines of writing; the active one is orange with a
// dark rim.
QImage DrawNotePicture(bool active) {
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  const QColor sheet = active ? QColor(255, 150, 40) : QColor(255, 232, 90);
  const QColor rim = active ? QColor(120, 40, 0) : QColor(130, 110, 20);
  const QPolygon outline({QPoint(2, 1), QPoint(16, 1), QPoint(21, 6), QPoint(21, 22), QPoint(2, 22)});
  p.setPen(QPen(rim, active ? 2 : 1));
  p.setBrush(sheet);
  p.drawPolygon(outline);
  p.setBrush(sheet.darker(125));
  p.drawPolygon(QPolygon({QPoint(16, 1), QPoint(16, 6), QPoint(21, 6)}));
  p.setPen(QPen(rim, 1));
  for (int y = 9; y <= 18; y += 3) p.drawLine(5, y, 17, y);
  return image;
}

// The skin's picture of that name with its transparency (TGA or any
// format Qt reads); null when the skin has none.
QImage LoadSkinPicture(const rString& skinFile, const rString& name) {
  if (skinFile.IsEmpty()) return {};
  try {
    rUri uri = rUri::FromLocalPath(skinFile);
    uri.SetFragment(name.c_str());
    rFileSystem::Entry entry;
    if (uri.GetEntry(entry) != rUri::EntryExists) return {};
    std::unique_ptr<rStream> stream(uri.Open(rUri::Binary));
    if (!stream) return {};
    const rString text = stream->ReadAll();
    const QByteArray bytes(text.c_str(), text.Length());
    QImage image = rDecodeTga(bytes);
    if (image.isNull()) image.loadFromData(bytes);
    return image;
  } catch (const std::exception&) {
    return {};
  }
}

// A picture as a texture: RGBA rows from the top.
void ToBitmap(const QImage& picture, rBitmap& bitmap) {
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  bitmap = rBitmap(rgba.width(), rgba.height(), 4);
  for (int y = 0; y < rgba.height(); ++y)
    std::copy(rgba.constScanLine(y), rgba.constScanLine(y) + bitmap.GetRowSize(), bitmap.GetRow(y));
  bitmap.Changed();
}

}  // namespace

// --- the click on a picture --------------------------------------------------

NoteHandleCommand::NoteHandleCommand(TFormMain* owner) : rCommand(rCommand::SubStep), owner_(owner) {
  AddState(&NoteHandleCommand::Start);
}

void NoteHandleCommand::SetCommandData(void* data) { data_ = reinterpret_cast<std::uintptr_t>(data); }

void NoteHandleCommand::Start() { ProcessEventMethod(&NoteHandleCommand::Click); }

void NoteHandleCommand::Click(rCommandEvent* event, rWindowData*) {
  if (!event || event->GetType() != rCommandEvent::Press) return;
  rNote* hit = owner_->FindNoteOfSet(reinterpret_cast<rGeoSet*>(data_));
  const int flags = event->GetState() & (rCommandEvent::ModifierMask | rCommandEvent::ButtonMask);
  if (flags == rCommandEvent::LeftButton) {
    owner_->ShowNoteEditor(hit);
  } else if (flags == rCommandEvent::RightButton) {
    if (auto* editor = qobject_cast<TFormNote*>(GetFormByName("FormNote"))) {
      editor->hide();
      editor->SetCurrentNote(hit);
    }
    if (hit && owner_->GetNotesMenu()) owner_->GetNotesMenu()->popup(QCursor::pos());
  }
  if (rCommandManager* manager = GetCommandManager()) manager->CancelNextClick();
  BatchRender();
  SetNextState(nullptr);
}

// --- the main window's side ---------------------------------------------------

void TFormMain::BuildNotes() {
  notes_ = std::make_unique<rMainNotes>();
  rMainNotes& n = *notes_;
  rCommandManager& manager = commandManager_->GetManager();
  n.handle = std::make_unique<NoteHandleCommand>(this);
  n.handle->SetCommandManager(&manager);

  // The pictures come from the skin; a skin without them gets the built-in
  // ones, so that notes always show.
  const rString skin = parameters_->GetSkinFile();
  const QImage picture = LoadSkinPicture(skin, "imgNoteBillboard.tga");
  ToBitmap(picture.isNull() ? DrawNotePicture(false) : picture, n.bitmap);
  const QImage active = LoadSkinPicture(skin, "imgNoteActiveBillboard.tga");
  ToBitmap(active.isNull() ? DrawNotePicture(true) : active, n.activeBitmap);
  // Blended over the scene, unlit white under their pictures, as every
  // billboard of the view.
  n.material = rNewBillboardMaterial("NoteMaterial", &n.bitmap);
  n.activeMaterial = rNewBillboardMaterial("ActiveNoteMaterial", &n.activeBitmap);
  n.layer = rLayerControl::NewLayer("Notes");

  n.popNotes = new QMenu(this);
  n.popNotes->setObjectName("popNotes");
  n.deleteNote = n.popNotes->addAction(QString::fromUtf8(rxlt("Delete Note")));
  n.deleteNote->setObjectName("miDeleteNote");
  connect(n.deleteNote, &QAction::triggered, this, &TFormMain::miDeleteNoteClick);
  if (periph_ && periph_->addNote) {
    connect(periph_->addNote, &QAction::triggered, this, &TFormMain::miAddNoteClick);
    // The node under the mouse is looked up each time the view's menu opens.
    connect(periph_->popViews, &QMenu::aboutToShow, this, &TFormMain::UpdatePickedNode);
  }

  if (rSelectionPool* pool = manager.GetSelectionPool())
    if (auto* world = dynamic_cast<rSimWorldSelection*>(pool->GetSelectionClass(rSimWorldSelection::ClassID))) {
      Connect(world->GetResourceAddedEvent(), this, &TFormMain::AddComponentNotes, &n.links);
      Connect(world->GetResourceRemovedEvent(), this, &TFormMain::RemoveComponentNotes, &n.links);
    }
  n.visibility = dynamic_cast<rSetNotesVisibilityCommand*>(manager.ResolveCommand("simSetNotesVisibility"));
  if (n.visibility) {
    Connect(n.visibility->GetVisibilityEvent(), this, &TFormMain::OnNotesVisibilityChanged, &n.links);
    n.layer->SetVisibility(n.visibility->GetVisibility());
  } else {
    n.layer->SetVisibility(false);
  }
  if (auto* create =
          dynamic_cast<rCreateFunctionalityToNodeCommand*>(manager.ResolveCommand("simCreateFunctionalityToNode")))
    Connect(create->GetFunctionalityCreatedEvent(), this, &TFormMain::OnNoteCreated, &n.links);

  // The components already in the world.
  if (rSimNode* world = simContext_->Simulation.GetWorld())
    for (rSimNode* c = world->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* component = dynamic_cast<rSimResource*>(c)) AddComponentNotes(component);
}

void TFormMain::DropNotes() {
  if (!notes_) return;
  if (rHandleController* handles = commandManager_->GetManager().GetHandleController())
    handles->UnRegisterHandle(notes_->handle.get());
  for (rNoteEntry& e : notes_->entries) delete e.billboard.Get();
  notes_.reset();
}

rDsgElement* TFormMain::CreateNoteBillboard(rSimNode* node) {
  if (!node || !notes_) return nullptr;
  rMainNotes& n = *notes_;
  const int w = n.bitmap.GetWidth(), h = n.bitmap.GetHeight();
  // The corners in pixels around the centre (an odd size leans to the
  // lower left, as an arithmetic shift does).
  return rNewScreenBillboard("NoteBillboard", {(-w) >> 1, (-h) >> 1, w >> 1, h >> 1}, n.material.Get(), n.layer,
                             node->Visualization(), &commandManager_->GetManager(), n.handle.get());
}

void TFormMain::AddNoteEntry(rNote* note, rDsgElement* billboard) {
  rNoteEntry entry;
  entry.key = std::make_unique<rNoteCallback>(note, this, &TFormMain::OnNoteDestroyed);
  entry.note = note;
  entry.billboard = billboard;
  if (billboard && billboard->GetGeoContainer()) entry.mesh = billboard->GetGeoContainer()->GetSet(0);
  notes_->entries.push_back(std::move(entry));
}

void TFormMain::AddComponentNotes(rSimResource* component) {
  if (!notes_ || !component) return;
  VisitTree(component, [this](rSimNode* node) {
    ForEachNote(node, [&](rNote* note) {
      if (FindNoteEntry(note)) return;  // announced twice
      AddNoteEntry(note, CreateNoteBillboard(node));
    });
  });
}

void TFormMain::RemoveComponentNotes(rSimResource* component) {
  if (!notes_ || !component) return;
  auto* editor = qobject_cast<TFormNote*>(GetFormByName("FormNote"));
  rHandleController* handles = commandManager_->GetManager().GetHandleController();
  VisitTree(component, [&](rSimNode* node) {
    if (handles) handles->UnRegisterAllChildNodeHandles(notes_->handle.get(), node->Visualization());
    ForEachNote(node, [&](rNote* note) {
      for (auto it = notes_->entries.begin(); it != notes_->entries.end(); ++it) {
        if (it->note != note || !it->key->Get()) continue;
        if (editor && editor->GetCurrentNote() == note) ShowNoteEditor(nullptr);
        delete it->billboard.Get();
        notes_->entries.erase(it);
        break;
      }
    });
  });
  RequestRender(false);
}

void TFormMain::OnNoteCreated(rFunctionality* functionality) {
  auto* note = dynamic_cast<rNote*>(functionality);
  if (!note || !notes_) return;
  // A note made with no node picked has no picture, and no click reaches it.
  AddNoteEntry(note, CreateNoteBillboard(notes_->picked.Get()));
  RequestRender(false);
  ShowNoteEditor(note);
}

int TFormMain::OnNoteDestroyed(rSmartPtrTarget*, rNoteCallback* callback) {
  if (!notes_) return 0;
  auto it = notes_->entries.begin();
  while (it != notes_->entries.end() && (it->key.get() != callback || !it->billboard)) ++it;
  if (it == notes_->entries.end()) {
    // A note without a picture goes from the map all the same.
    notes_->entries.remove_if([callback](const rNoteEntry& e) { return e.key.get() == callback; });
    return 0;
  }
  rNote* dead = it->note;
  delete it->billboard.Get();
  notes_->entries.erase(it);  // the callback goes with it; it is not used after this call
  // The note is gone: the editor must not write into it when it hides.
  if (auto* editor = qobject_cast<TFormNote*>(GetFormByName("FormNote")); editor && editor->GetCurrentNote() == dead) {
    editor->SetCurrentNote(nullptr);
    editor->hide();
  }
  RequestRender(false);
  return 0;
}

void TFormMain::OnNotesVisibilityChanged(bool visible) {
  if (!notes_) return;
  notes_->layer->SetVisibility(visible);
  if (!visible)
    if (QWidget* editor = GetFormByName("FormNote")) editor->hide();
  RequestRender(false);
}

void TFormMain::ShowNoteEditor(rNote* note) {
  auto* editor = qobject_cast<TFormNote*>(GetFormByName("FormNote"));
  if (!editor) return;
  if (note && note != editor->GetCurrentNote()) editor->hide();
  // The note shown until now holds its text already (stored as typed).
  if (!note) editor->hide();
  editor->SetCurrentNote(note);
  if (note) {
    editor->move(QCursor::pos());
    editor->show();
    editor->raise();
  }
  RequestRender(false);
}

void TFormMain::miAddNoteClick() {
  if (!notes_) return;
  rSimNode* node = notes_->picked.Get();
  if (!node || HasNote(node)) return;
  FireCommandWithTextAndNode(commandManager_->GetManager(), "simCreateFunctionalityToNode", "rNote", node);
  if (rSelectionPool* pool = commandManager_->GetManager().GetSelectionPool())
    if (auto* nodes = dynamic_cast<rSimNodeSelection*>(pool->GetSelectionClass(rSimNodeSelection::ClassID)))
      nodes->SetCurrentNode(notes_->picked.Get());
}

void TFormMain::miDeleteNoteClick() {
  auto* editor = qobject_cast<TFormNote*>(GetFormByName("FormNote"));
  if (!editor || !editor->GetCurrentNote()) return;
  rNote* note = editor->GetCurrentNote();
  // The editor lets go first: what it holds is not written into a note
  // about to go.
  editor->SetCurrentNote(nullptr);
  editor->hide();
  if (rSimNode* node = note->GetNode()) node->RemoveFunctionality(note);
  delete note;  // its picture goes through OnNoteDestroyed
  commandManager_->GetManager().SetWorldModified();
  if (notes_ && notes_->picked)
    if (rSelectionPool* pool = commandManager_->GetManager().GetSelectionPool())
      if (auto* nodes = dynamic_cast<rSimNodeSelection*>(pool->GetSelectionClass(rSimNodeSelection::ClassID)))
        nodes->SetCurrentNode(notes_->picked.Get());
}

void TFormMain::UpdatePickedNode() {
  if (!notes_) return;
  notes_->picked = nullptr;
  QAction* addNote = periph_ ? periph_->addNote : nullptr;
  if (notes_->layer->GetVisibility()) {
    auto* select =
        dynamic_cast<rSimNodeSelectCommand*>(commandManager_->GetManager().ResolveCommand("simNodeSelect"));
    if (!select) return;
    rSimNode* node = select->PickNode(&graphicsFrame_->GetWindowData());
    notes_->picked = node;
    if (node && !HasNote(node)) {
      if (addNote) addNote->setVisible(true);
      return;
    }
  }
  if (addNote) addNote->setVisible(false);
}

void TFormMain::MarkActiveNote(const rNote* note) {
  if (!notes_) return;
  for (rNoteEntry& e : notes_->entries) {
    if (!e.mesh || !e.billboard) continue;
    rMaterial* m = e.note == note ? notes_->activeMaterial.Get() : notes_->material.Get();
    if (e.mesh->GetMaterial() == m) continue;
    e.mesh->SetMaterial(m);
    static_cast<rPolyMesh*>(e.mesh)->GetPolygon(0)->SetMaterial(m);
  }
  RequestRender(false);
}

rSimNode* TFormMain::GetPickedNode() const { return notes_ ? notes_->picked.Get() : nullptr; }
void TFormMain::SetPickedNode(rSimNode* node) {
  if (notes_) notes_->picked = node;
}
rLayer* TFormMain::GetNotesLayer() const { return notes_ ? notes_->layer : nullptr; }
QMenu* TFormMain::GetNotesMenu() const { return notes_ ? notes_->popNotes : nullptr; }
NoteHandleCommand* TFormMain::GetNoteHandleCommand() const { return notes_ ? notes_->handle.get() : nullptr; }

const rNoteEntry* TFormMain::FindNoteEntry(const rNote* note) const {
  if (!notes_ || !note) return nullptr;
  for (const rNoteEntry& e : notes_->entries)
    if (e.note == note && e.key->Get()) return &e;
  return nullptr;
}

rDsgElement* TFormMain::GetNoteBillboard(const rNote* note) const {
  const rNoteEntry* e = FindNoteEntry(note);
  return e ? e->billboard.Get() : nullptr;
}

rNote* TFormMain::FindNoteOfSet(const rGeoSet* set) const {
  if (!notes_ || !set) return nullptr;
  for (const rNoteEntry& e : notes_->entries)
    if (rDsgElement* b = e.billboard.Get())
      if (b->GetGeoContainer() && b->GetGeoContainer()->FindSet(set) >= 0) return e.note;
  return nullptr;
}
