/*
 * Turns a robot program into a pair of controller texts and puts them on disk. Export derives the
 * base name and both target paths from the chosen path, lets Write make the texts in memory, and
 * only then replaces the files, the source nested inside the data file's replacement. Write checks
 * names and reads both templates first, then emits heads, comments and routines, handing each
 * statement to WriteNexcodeStatement with itself as the exporter. The counters are shared state:
 * Write resets them, the statement writer advances the record counters, and Export reports points.
 * The program and controller pointers are borrowed and must stay valid through the export.
 */
#include "simulation/wex/export/rnexcodeexport.h"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rexception.h"
#include "foundation/rfilereplace.h"
#include "foundation/rmatrix.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/export/rnexcodewriter.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"

const char* const rNexcodeTemplates::DefaultData = "C:\\NEX\\ROBOTER\\TEMPLATE\\vorgabe.dat";
const char* const rNexcodeTemplates::DefaultSource = "C:\\NEX\\ROBOTER\\TEMPLATE\\vorgabe.src";
const char* const rNexcodeTemplates::FolderKey = "Moxel.NexcodeTemplate";

namespace {

using rNexcode::CommentText;
using rNexcode::WriteLine;

// Both kinds count on every platform: the default template paths use backslashes, while InFolder
// joins with "/".
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The place where the file name of path starts.
int FileNameStart(const rString& path) {
  // "/jobs/Part7.src" has its last separator at index 5, so the name starts at 6. A path that ends
  // with a separator gives its own length, which means an empty file name.
  for (int i = path.Length() - 1; i >= 0; --i)
    if (IsSeparator(path[i])) return i + 1;
  return 0;
}

// path without the extension of its file name.
rString WithoutExtension(const rString& path) {
  const int dot = path.LastPos('.');
  // The dot must lie past the first character of the file name. In "/a.b/prog" the dot (2) is
  // before the name (5), and in "/jobs/.src" it is the name's first character (6), so both come
  // back unchanged.
  return dot > FileNameStart(path) ? path.Substring(0, dot) : path;
}

// A name as a message shows it: line breaks made visible.
rString Shown(const rString& name) {
  // The quotes also serve RefusedNames, which searches its list for the quoted form to find
  // duplicates.
  rString out = name;
  out.Replace("\r", "\\r");
  out.Replace("\n", "\\n");
  return "\"" + out + "\"";
}

// The lines of a template block; nothing when the file does not exist.
std::optional<std::vector<rString>> ReadTemplate(const rString& path) {
  const rUri uri = rUri::FromLocalPath(path);
  rFileSystem::Entry entry;
  // Nothing and an empty list differ for Write: nothing selects the built-in block, while a
  // template that exists but has no usable lines gives an empty block.
  if (path.IsEmpty() || uri.GetEntry(entry) != rUri::EntryExists) return std::nullopt;
  std::unique_ptr<rStream> s(uri.OpenNamed(0));
  auto refuse = [&](const rString& why) {
    return rException(rxlt("Nexcode export: cannot read the template \"%1\": %2", path.c_str(), why.c_str()));
  };
  // A stream that could not be opened at all has no error text to ask for, so its reason stays
  // empty.
  if (!s || !s->Assert()) throw refuse(s ? s->GetErrorText() : rString());
  std::vector<rString> lines;
  rString line;
  while (s->ReadLine(line)) {
    // Trimming comes before the empty test, so lines of blanks alone are dropped too. It also
    // takes off any CR left from the file, since WriteLine adds its own line end.
    line.Trim(" \t\r\n\f\v");
    if (!line.IsEmpty()) lines.push_back(line);
  }
  // The loop ends at the end of the file and on a read error alike. Without this check a half-read
  // template would be exported as if complete.
  if (s->GetError() != rStream::NoError && s->GetError() != rStream::EndOfStream) throw refuse(s->GetErrorText());
  return lines;
}

// The template rule: every line between the first and the last.
void WriteTemplate(rStream& out, const std::vector<rString>& lines) {
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) WriteLine(out, lines[i]);
}

// Used when ReadTemplate finds no data template. The percent signs are plain text, as WriteLine
// does no formatting, and the final empty string makes a blank line.
void WriteBuiltInData(rStream& out) {
  for (const char* line : {
           ";FOLD EXTERNAL DECLARATIONS;%{PE}%V3.2.0,%MZEMOTPBASIS,%CEXT,%VCOMMON,%P",
           ";FOLD BAS EXT;%{PE}%V3.2.0,%MZEMOTPBASIS,%CEXT,%VEXT,%P",
           "EXT  BAS (BAS_COMMAND  :IN,REAL  :IN )",
           "DECL INT SUCCESS",
           ";ENDFOLD",
           ";FOLD USER EXT;%{E}%V3.2.0,%MZEMOTPUSER,%CEXT,%VEXT,%P",
           ";Make here your modifications",
           ";ENDFOLD",
           ";ENDFOLD",
           "",
       })
    WriteLine(out, line);
}

void WriteBuiltInSource(rStream& out) {
  for (const char* line : {
           ";FOLD INI;%{PE}%V3.2.0,%MZEMOTPBASIS,%CINIT,%VCOMMON,%P",
           ";FOLD BAS INI;%{E}%V3.2.0,%MZEMOTPBASIS,%CINIT,%VINIT,%P",
           "GLOBAL INTERRUPT DECL 3 WHEN $STOPMESS==TRUE DO IR_STOPM ( )",
           "INTERRUPT ON 3",
           "BAS (#INITMOV,0 )",
           ";ENDFOLD (BAS INI)",
           ";FOLD USER INI;%{E}%V3.2.0,%MZEMOTPUSER,%CINIT,%VINIT,%P",
           ";Make your modifications here",
           ";ENDFOLD (USER INI)",
           ";ENDFOLD (INI)",
           "",
       })
    WriteLine(out, line);
}

// The main routine, then the subroutines in program order.
std::vector<rWexRoutine*> RoutinesOf(const rWexProgram& program) {
  // RefusedNames and Write both walk this list, so the names checked belong to the same routines
  // that are written. Null entries are left out, and the routines still belong to the program.
  std::vector<rWexRoutine*> all;
  if (program.GetMainRoutine()) all.push_back(program.GetMainRoutine());
  for (int i = 0; i < program.GetRoutineCount(); ++i)
    if (program.GetRoutine(i)) all.push_back(program.GetRoutine(i));
  return all;
}

// The map supplies the name order and holds each name once. The robot must not be null; Write
// calls this only after its cast has succeeded.
void WriteFrameComments(rStream& source, const std::map<rString, rMatrix>& frames, rSimRobotController* robot,
                        bool tool) {
  for (const auto& [name, m] : frames) {
    double x = 0, y = 0, z = 0, w = 0, p = 0, r = 0;
    m.GetPosition(&x, &y, &z);
    m.GetWPR(&w, &p, &r);
    // The list index counts from 0 and the controller's numbers from 1: index 2 becomes
    // BASE_DATA[3]. A place outside 1 to 16 falls back to the name, stripped of line breaks so
    // that it stays inside the comment.
    const int place = (tool ? robot->GetToolIndexByName(name) : robot->GetBaseIndexByName(name)) + 1;
    const rString label =
        place >= 1 && place <= 16 ? Format(tool ? "TOOL_DATA[%d]" : "BASE_DATA[%d]", place) : CommentText(name);
    // The angles go out in reverse order of GetWPR: a takes r, b takes p and c takes w, the same
    // mapping as in the E6POS declarations.
    source << "; " << label.c_str() << " = {x " << rNexcode::ZeroPosition(x) << ",y " << rNexcode::ZeroPosition(y) << ",z "
           << rNexcode::ZeroPosition(z) << ",a " << rNexcode::ZeroAngle(r) << ",b " << rNexcode::ZeroAngle(p) << ",c "
           << rNexcode::ZeroAngle(w) << "}\r\n";
  }
}

bool ExistsAsOther(const rString& path) {
  // Follows symbolic links, so a link to a regular file is accepted as a target. A path that does
  // not exist, or whose status cannot be read, gives false and is left to the later write to fail
  // on.
  std::error_code ec;
  const auto status = std::filesystem::status(path.c_str(), ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

bool Exists(const rString& path) {
  // Looks at the link itself rather than its target, so a dangling link still counts as existing
  // and Export will not delete it.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path.c_str(), ec));
}

}  // namespace

rNexcodeTemplates rNexcodeTemplates::InFolder(const rString& folder) {
  rString f = folder;
  while (f.Length() > 1 && IsSeparator(f[f.Length() - 1])) f = f.Substring(0, f.Length() - 1);
  // The loop above keeps the last character, so a root folder is still a lone separator here and
  // must not get a second one. "/nex//" becomes "/nex/vorgabe.dat", and "/" becomes
  // "/vorgabe.dat".
  const rString prefix = f.Length() == 1 && IsSeparator(f[0]) ? rString("/") : f + "/";
  rNexcodeTemplates t;
  t.data = prefix + "vorgabe.dat";
  t.source = prefix + "vorgabe.src";
  return t;
}

rNexcodeTemplates rNexcodeTemplates::FromEnvironment() {
  rEnvironment* env = rEnvironment::GetGlobal();
  if (!env || !env->IsSet(FolderKey)) return rNexcodeTemplates();
  const rString folder = rUri(rEnvironment::GetValue<rStoreString>(env, FolderKey)).GetLocalPath();
  // An empty folder must not reach InFolder, which would make "/vorgabe.dat" of it.
  return folder.IsEmpty() ? rNexcodeTemplates() : InFolder(folder);
}

rNexcodeExport::rNexcodeExport(rWexExecutor* executor, rCommandManager* manager)
    : templates(rNexcodeTemplates::FromEnvironment()) {
  // Either argument may be null; the members then keep their defaults, and a missing program is
  // reported only when Write or Export runs.
  if (executor) {
    program = executor->GetProgram();
    controller = executor->GetController();
    if (rSimResource* component = executor->GetResource()) {
      hasRobot = true;
      robotName = component->GetName();
    }
  }
  if (manager && manager->GetSelectionPool())
    if (auto* world = dynamic_cast<rSimWorldSelection*>(
            manager->GetSelectionPool()->GetSelectionClass(rSimWorldSelection::ClassID))) {
      // Set even when the address is empty, because Write shows an unsaved layout as <Untitled>
      // but leaves the line out when there is no world.
      hasWorld = true;
      layout = world->GetLayoutUri().GetValue();
    }
}

rString rNexcodeExport::RefusedNames(const rString& baseName) const {
  rString list;
  auto refuse = [&](const rString& name) {
    // A line break would start a source line of the name's own text.
    if (name.Pos("\r") < 0 && name.Pos("\n") < 0) return;
    const rString shown = Shown(name);
    // Each name is listed once, however many calls use it. Searching for the quoted form keeps a
    // name from matching inside a longer one.
    if (list.Pos(shown.c_str()) >= 0) return;
    if (!list.IsEmpty()) list += ", ";
    list += shown;
  };
  refuse(baseName);
  if (program) {
    for (rWexRoutine* routine : RoutinesOf(*program)) {
      // The main routine's own name is never written, since its DEF line uses baseName, so it is
      // not checked. Called names are checked at each call because they are written as code.
      if (routine != program->GetMainRoutine()) refuse(routine->name);
      for (int i = 0; i < routine->GetStatementCount(); ++i)
        if (auto* call = dynamic_cast<rWexCallStatement*>(routine->GetStatement(i))) refuse(call->GetRoutineName());
    }
  }
  if (list.IsEmpty()) return list;
  return rxlt(
      "Nexcode export: %1 holds a line break; nothing was written",
      list.c_str());
}

void rNexcodeExport::Write(const rString& baseName, rStream& data, rStream& source) {
  // Cleared before the first throw, so a failed Write does not leave the count of an earlier one.
  points = 0;
  if (!program) throw rException(rxlt("Nexcode export: there is no robot program to export"));
  const rString refused = RefusedNames(baseName);
  if (!refused.IsEmpty()) throw rException(refused);
  // Both templates are read before anything is written.
  const auto dataTemplate = ReadTemplate(templates.data);
  const auto sourceTemplate = ReadTemplate(templates.source);
  // Set before the first number is written, so coordinates in both files use the same notation.
  data.SetNumberFormat(rStream::General6);
  source.SetNumberFormat(rStream::General6);

  // Both files name the data template here, also when it does not exist and the built-in block is
  // used.
  const rString templateLine = "&PARAM TEMPLATE = " + WithoutExtension(templates.data);
  for (rStream* s : {&data, &source}) {
    WriteLine(*s, "&ACCESS RVP");
    WriteLine(*s, "&REL 5");
    WriteLine(*s, templateLine);
    WriteLine(*s, "&PARAM EDITMASK = *");
  }
  // The same base name appears in two cases: "Part7" gives "DEFDAT  part7" here and "DEF PART7( )"
  // in the source.
  WriteLine(data, "DEFDAT  " + baseName.Lower());
  if (dataTemplate)
    WriteTemplate(data, *dataTemplate);
  else
    WriteBuiltInData(data);
  WriteLine(source, "DEF " + baseName.Upper() + "( )");
  if (sourceTemplate)
    WriteTemplate(source, *sourceTemplate);
  else
    WriteBuiltInSource(source);

  if (hasWorld) {
    rUri uri = layout;
    uri.ChangeScheme("moxel");
    uri.ChangeScheme("file");
    const rString where =
        uri.GetParseState() == rUri::Empty ? rString("<") + rxlt("Untitled") + ">" : CommentText(uri.GetLocalPath());
    WriteLine(source, rString("; ") + rxlt("Layout") + " : " + where);
  }
  if (hasRobot) WriteLine(source, rString("; ") + rxlt("Robot") + " : " + CommentText(robotName));

  const std::vector<rWexRoutine*> routines = RoutinesOf(*program);
  if (auto* robot = dynamic_cast<rSimRobotController*>(controller)) {
    // Keyed by name, so a frame used by many motions gets one comment. Frames are collected from
    // all routines first because the comments stand before any routine's statements.
    std::map<rString, rMatrix> bases, tools;
    for (rWexRoutine* routine : routines)
      for (int i = 0; i < routine->GetStatementCount(); ++i) {
        auto* motion = dynamic_cast<rWexMotionStatement*>(routine->GetStatement(i));
        auto* chain = motion ? dynamic_cast<rKinChain*>(motion->GetTarget()) : nullptr;
        if (!chain) continue;
        if (rSimBaseFrame* base = chain->GetBase())
          bases[base->GetName()] = robot->GetBaseMatrix(robot->GetBaseIndexByName(base->GetName()));
        if (rSimBaseFrame* tool = chain->GetTool())
          tools[tool->GetName()] = robot->GetToolMatrix(robot->GetToolIndexByName(tool->GetName()));
      }
    WriteFrameComments(source, bases, robot, false);
    WriteFrameComments(source, tools, robot, true);
  }

  // Numbering restarts for each Write but not for each routine: all routines declare into the one
  // data file, so points and records must stay distinct across them.
  ptpRecord = 1;
  linRecord = 1;
  int position = 1;
  for (rWexRoutine* routine : routines) {
    if (routine != program->GetMainRoutine()) {
      WriteLine(source, "");
      WriteLine(source, "DEF " + routine->name + "()");
    }
    for (int i = 0; i < routine->GetStatementCount(); ++i) {
      rWexStatement* statement = routine->GetStatement(i);
      WriteNexcodeStatement(*this, position, statement, data, source);
      // Advanced only after a motion has been written, so other statements leave no gaps: motion,
      // wait, motion gives P1 and P2.
      if (dynamic_cast<rWexMotionStatement*>(statement)) ++position;
    }
    WriteLine(source, "END");
  }
  WriteLine(data, "ENDDAT");
  // position is always the next free number, so the count is one less, and 0 for a program without
  // motions.
  points = position - 1;
  data.Flush();
  source.Flush();
}

rNexcodeExport::Report rNexcodeExport::Export(const rString& path) {
  Report report;
  bool sourceWritten = false;
  bool sourceExisted = false;
  try {
    if (!program) throw rException(rxlt("Nexcode export: there is no robot program to export"));
    const rString stem = WithoutExtension(path);
    // "/jobs/Part7.src" gives the stem "/jobs/Part7" and the base name "Part7". "/jobs/" gives an
    // empty name and is refused.
    const rString baseName = stem.Substring(FileNameStart(stem));
    if (baseName.IsEmpty()) throw rException(rxlt("Nexcode export: no file name was given"));
    // Stored before the checks below, so a report of a later failure still carries both paths.
    report.dataPath = stem + ".dat";
    report.sourcePath = stem + ".src";
    for (const rString& target : {report.dataPath, report.sourcePath})
      if (ExistsAsOther(target))
        throw rException(rxlt("Nexcode export: \"%1\" is no regular file; nothing was written", target.c_str()));

    // The whole text is made here before any target is touched, so a refused name or an unreadable
    // template cannot damage existing files.
    rMemoryStream dataText, sourceText;
    Write(baseName, dataText, sourceText);
    if (!dataText.Assert() || !sourceText.Assert())
      throw rException(rxlt("Nexcode export: the text could not be made"));

    // Must be asked before the replacement, since afterwards the source exists either way. The
    // clean-up below relies on it to delete only a file that this export created.
    sourceExisted = Exists(report.sourcePath);
    rString error;
    const bool ok = rReplaceFile(
        report.dataPath.c_str(),
        [&](rStream& out) {
          out.WriteBytes(dataText.GetText().data(), dataText.GetText().size());
          rString inner;
          // Runs while the data file's replacement is still open. The result is kept outside the
          // lambda because the clean-up needs to know if the source was already in place when the
          // data file failed.
          sourceWritten = rReplaceFile(
              report.sourcePath.c_str(),
              [&](rStream& src) { src.WriteBytes(sourceText.GetText().data(), sourceText.GetText().size()); }, &inner);
          // Throwing from the data file's writer makes its replacement fail as well, and carries
          // the source file's error text outwards.
          if (!sourceWritten) throw rException(inner);
        },
        &error);
    if (!ok) {
      // The data file was left as it was; a source file made by this export
      // goes as well.
      if (sourceWritten && !sourceExisted) ::unlink(report.sourcePath.c_str());
      throw rException(rxlt("Nexcode export: cannot write \"%1\" and \"%2\": %3; nothing was written",
                            report.dataPath.c_str(), report.sourcePath.c_str(), error.c_str()));
    }
    report.ok = true;
    report.points = points;
    report.message = rxlt("Nexcode export: robot program \"%1\" written to \"%2\" and \"%3\" (%4 points)",
                          program->programName.c_str(), report.dataPath.c_str(), report.sourcePath.c_str(),
                          Format("%d", points).c_str());
  } catch (const rException& e) {
    // The text of an rException is taken as it is, since those thrown here are already localised;
    // other exceptions get the export's prefix below.
    report.ok = false;
    report.message = e.GetError();
  } catch (const std::exception& e) {
    report.ok = false;
    report.message = rxlt("Nexcode export: %1", e.what());
  }
  return report;
}
