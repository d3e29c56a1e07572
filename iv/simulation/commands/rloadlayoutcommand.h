#pragma once
// rLoadLayoutCommand ("simLoadLayout"): opens a layout file into the world,
// or adds a component file to it. Argument: the file's address.
//
// Steps: reset the simulation; read the file through rLayoutReader::Read
// into the world; for a layout, record its address and component record in
// the world selection; for a single component, select it, run
// "simCheckResourceNames" on it, and record where its class came from;
// announce every component the load added on the world selection's
// component-added event; update the simulation and redraw.
//
// rStaticComponentContext lists the components of a stream that count as
// static.
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "rt/rtcommand.h"
#include "rt/rtsorted.h"

class rSimResource;

class rLoadLayoutCommand : public rTCommand1<const rUri&> {
public:
  rLoadLayoutCommand();
  void StartLoading();
  bool UndoInvalidate() override { return true; }
  // Whether the last load read a file that can be the layout's own (a
  // layout or a component file); false after a package or a wizard, whose
  // files act only through their read.
  bool ReadLayoutFile() const { return layoutFile_; }
  // Whether the last load read such a file and it placed nothing (a
  // package, a wizard cancelled): the world is as it was, so the run does
  // not mark it changed, and nothing waits to be placed.
  bool PlacedNothing() const { return placedNothing_; }
  // Whether the user declined the last load's read (a package whose install
  // window was cancelled): it loaded nothing.
  bool ReadDeclined() const { return declined_; }

private:
  bool layoutFile_ = true;
  bool placedNothing_ = false;
  bool declined_ = false;
};

class rStaticComponentContext : public rStreamContext {
public:
  static constexpr const char* ContextName = "rStaticComponentContext";

  // A component already present stays once.
  void AddResource(rSimResource* resource);
  bool IsStatic(rSimResource* resource) const;
  // The context of that name on the stream decides; false without one (or
  // with one of another kind).
  static bool IsStatic(rStream* stream, rSimResource* resource);
  void AddToStream(rStream* stream);

private:
  rTSet<rSimResource*> resources_;
};
