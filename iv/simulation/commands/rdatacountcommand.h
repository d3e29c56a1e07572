#pragma once
// rDataCountCommand ("simDataCount"): tells how much geometry the selected
// components hold. For each selected component, every node of its tree
// (sub-components included, so a component selected with its parent is
// counted twice) and every geometry set of the node's display group count:
// one set each; a polygon mesh adds its polygons and points, a line set its
// points, any other set only itself. The three sums go out as command
// messages "Geometry Sets: %1", "Polygons: %1" and "Points: %1". With
// nothing selected it posts "No components selected. Select a component."
// to the message context instead. Changes nothing.
#include "service/rcommand.h"

class rDataCountCommand : public rCommand {
public:
  rDataCountCommand();
  void StartState();
  bool UndoInvalidate() override { return true; }
};
