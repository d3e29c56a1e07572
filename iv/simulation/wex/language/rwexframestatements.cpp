/*
 * Places a named robot frame at a stored matrix when executed. The derived class chooses between
 * base and tool frames through Resolve, and ResolveFrame passes that choice and the name to the
 * executor. Reading, copying and writing handle only name and matrix; the frame found is a cache.
 */
#include "simulation/wex/language/rwexframestatements.h"

#include <memory>

#include "simulation/wex/language/rwexruntime.h"

rWexBaseFrameStatement::rWexBaseFrameStatement(rWexRoutine* routine, const char* name)
    : rWexSimpleStatement(routine), name_(name ? name : "") {}

// The frame found by the source is not copied: the clone may run for another robot and must look
// up its own.
rWexBaseFrameStatement::rWexBaseFrameStatement(const rWexBaseFrameStatement& other, rWexRoutine* routine)
    : rWexSimpleStatement(other, routine), name_(other.name_), position_(other.position_) {}

rWexBaseFrameStatement::rWexBaseFrameStatement(const rXMLTree::Element* element, rWexRoutine* routine)
    : rWexSimpleStatement(routine) {
  if (!element) throw rStorableException("Missing frame statement element");
  // A missing name is accepted as empty, whereas a missing Position raises.
  const char* name = element->GetAttribute("name");
  name_ = name ? name : "";
  position_ = rStoreMatrix(&element->RequiredSubElement("Position"));
}

rWexBaseFrameStatement::~rWexBaseFrameStatement() = default;

rXMLTree::Element* rWexBaseFrameStatement::Serialize() const {
  auto element = std::make_unique<rXMLTree::Element>(ElementName());
  element->SetAttribute("name", name_);
  element->AppendText("\n");
  rXMLTree::Element* position = rStoreMatrix(position_).Serialize();
  position->SetName("Position");
  element->Append(position);
  element->AppendText("\n");
  return element.release();
}

rSmartTarget* rWexBaseFrameStatement::ResolveFrame(bool tool) {
  rWexRuntime* executor = GetExecutor();
  return executor ? executor->FindRobotFrame(tool, name_.c_str()) : nullptr;
}

void rWexBaseFrameStatement::Execute() {
  if (!frame_) frame_ = Resolve();
  rSmartTarget* frame = frame_.Get();
  rWexRuntime* executor = GetExecutor();
  if (frame && executor) executor->PlaceRobotFrame(frame, position_);
}
