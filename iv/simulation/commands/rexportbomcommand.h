#pragma once
// rExportBomCommand ("simExportBom"): writes a bill of materials of the whole
// layout as delimited text (the save dialog offers CSV). Every component of
// the world tree becomes one line, optionally followed by lines for its
// selected options and for all of its parameters.
//
// What is written is steered by nine environment keys, read afresh at every
// run; a key that is not set (or holds a value of another type) gets its
// default stored (a persisted key) and used:
//
//   "BOM.Main.Numbering"          int     2           0 or less: no item numbers; 1: every component
//                                                     numbered in turn (without child indent); 2 or
//                                                     more, or 1 with child indent: top-level only
//   "BOM.Main.ComponentName"      flag    1           write the component's name
//   "BOM.Main.ComponentCode"      string  "#BOM_ITEM"  parameter whose value goes on the component line
//   "BOM.Options.OptionVariable"  flag    1           read and stored; no line depends on it
//   "BOM.Options.OptionCode"      string  "#BOM_OPTION_"  prefix of option parameters; empty: none
//   "BOM.General.ChildIndent"     flag    0           sub-components in columns by nesting level
//   "BOM.General.Variables"       flag    0           a line for every parameter of every component
//   "BOM.General.ExcludeFilter"   string  "MYDATA::"  prefix cut from parameter and option names
//   "BOM.General.Delimiter"       string  "GetPlatformDelimiter"  the column delimiter
//
// The delimiter must be one that cells can be quoted against: empty, or one
// holding a double quote, CR or LF, it is replaced (with a warning) by the
// platform's list separator, as an unset key is.
//
// Each cell is written as it is, except that a cell holding the delimiter, a
// double quote, CR or LF is enclosed in double quotes with its quotes doubled
// (CsvCell), so that it keeps its column and row.
// Values are the parameter's value text: a text or address parameter its text
// as it is, any other its stream form (rVariable::WriteValue).
//
// A cancelled dialog or a file that cannot be opened ends the command without
// output; a file that could not be written whole is reported.
#include "foundation/rstring.h"
#include "service/rcommand.h"

class rSimNode;
class rSimResource;
class rStream;
class rVariable;

class rExportBomCommand : public rCommand {
public:
  rExportBomCommand();
  ~rExportBomCommand() override;

  void StartState();

  // Reads the nine keys into the members (storing defaults for unset keys).
  void ReadEnvironment();
  // The deepest component nesting below node: 1 for a child component of the
  // world, 2 for a component inside it, and so on (links between them do not
  // count). Sets the maximum level.
  void FindMaxLevel(rSimNode* node);
  // Writes the lines of every component below node, in pre-order.
  void TraverseNode(rSimNode* node);
  // Writes the lines of one component at the current level.
  void WriteBom(rSimResource* component);
  // Cuts the exclude prefix from the front of name when it starts with it;
  // answers the name, changed in place.
  rString& Filter(rString& name) const;

  // One cell as delimited text writes it (see above).
  static rString CsvCell(const rString& text, const rString& delimiter);
  // The value text of a parameter as a cell holds it.
  static rString ValueText(rVariable* variable);

  // The settings of the last run (for the options window and tests).
  int GetNumberingMode() const { return numbering_; }
  const rString& GetDelimiter() const { return delimiter_; }

private:
  void MaxLevelBelow(rSimNode* node, int level);
  void Put(const rString& text);
  void PutCell(const rString& text);
  void PutDelimiters(int count);

  int numbering_ = 2;
  bool writeName_ = true;
  rString codeName_;
  bool optionVariable_ = true;
  rString optionPrefix_;
  bool childIndent_ = false;
  bool allVariables_ = false;
  rString delimiter_;
  rString excludePrefix_;
  int maxLevel_ = 0;
  int level_ = 0;
  int item_ = 1;
  rStream* out_ = nullptr;
};
