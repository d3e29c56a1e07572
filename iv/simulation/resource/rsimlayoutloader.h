#pragma once
// rSimLayoutLoader: the native text of a layout or a single component.
//
// A layout file is the stream signature "#!COMPONENT", an optional Info block
// with the project information, and one root group named "LAYOUT" that holds
// the top-level components:
//
//   #!COMPONENT
//   Info
//   {
//   ProjectName "Cell 4"
//   }
//   Node "rSimGroup"
//   {
//   Name "LAYOUT"
//   Node "rSimResource"
//   { ... }
//   }
//
// A component file is the signature followed by the component's node block.
// Reading a layout into a parent moves the root group's children under the
// parent and answers null; reading one where a component is expected (no
// parent) fails. Everything here is static; errors are thrown as rMessage.
#include "foundation/rstring.h"

class rInfoObject;
class rMessageContext;
class rSimNode;
class rStream;

class rSimLayoutLoader {
public:
  // Reads the file at path (through rUri) under parent. Throws "Error opening
  // file" (the stream's error text as detail) and the stream form's messages,
  // wrapped at the level "Reading layout from file: <path>".
  static rSimNode* Load(const char* path, rSimNode* parent, rInfoObject* info, rMessageContext* messages);
  // Reads the optional Info block and one node block, then runs the post-load
  // sequence on the result. A layout's root group is dissolved into parent
  // (the answer is null). On an error nothing read stays in the tree.
  static rSimNode* Load(rStream* stream, rSimNode* parent, rInfoObject* info);

  // The layout form: signature, Info (when info is given), the root group
  // with the blocks of root's children. Path form: false when the file cannot
  // be opened for writing (m_status "Failed to open stream").
  static bool Write(const char* path, rSimNode* root, rInfoObject* info);
  static bool Write(rStream* stream, rSimNode* root, rInfoObject* info);
  // The component form: signature and the node's own block.
  static bool WriteComponent(rStream* stream, rSimNode* node);

  // The translated text of the last failure.
  static rString m_status;
};
