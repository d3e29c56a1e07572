/*
 * Adds up the geometry below the selected components and sends the totals as messages. StartState
 * keeps one DataCounts on its stack and lends its address to each Walk call. CountNode gets that
 * address back as an untyped pointer, so the two must agree on the type.
 */
#include "simulation/commands/rdatacountcommand.h"

#include <string>

#include "local/rxlt.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rlineset.h"
#include "scene/rmessage.h"
#include "scene/rpolymesh.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"

namespace {

struct DataCounts {
  long long sets = 0, polygons = 0, points = 0;
};

void CountNode(rSimNode* node, void* data) {
  auto* counts = static_cast<DataCounts*>(data);
  rGeoContainer* sets = node->Visualization()->GetGeoContainer();
  // A null container ends the loop before Count is called on it.
  for (int i = 0; sets && i < sets->Count(); ++i) {
    const rGeoSet* set = sets->GetSet(i);
    ++counts->sets;
    if (auto* mesh = dynamic_cast<const rPolyMesh*>(set)) {
      counts->polygons += mesh->PolygonCount();
      counts->points += mesh->PointCount();
    } else if (auto* lines = dynamic_cast<const rLineSet*>(set)) {
      counts->points += lines->PointCount();
    }
  }
}

}  // namespace

rDataCountCommand::rDataCountCommand() : rCommand(rCommand::SubStep) {
  // Counting only reads, so a run must not mark the layout as changed.
  SetDoesNotChangeWorld(true);
  AddState(&rDataCountCommand::StartState);
}

void rDataCountCommand::StartState() {
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!selection || selection->Count() == 0) {
    rMessageContext::Get()->AddMessage(rMessage(rString(rxlt("No components selected. Select a component."))));
    return;
  }
  DataCounts counts;
  for (int i = 0; i < selection->Count(); ++i)
    if (rSimNode* node = selection->GetNode(i)) node->Walk(CountNode, &counts);
  // Converted to text first, so that the whole long long reaches the placeholder.
  Message(rxlt("Geometry Sets: %1", std::to_string(counts.sets).c_str()));
  Message(rxlt("Polygons: %1", std::to_string(counts.polygons).c_str()));
  Message(rxlt("Points: %1", std::to_string(counts.points).c_str()));
}
