#pragma once
// rMailLayoutCommand ("simMailLayout"): hands the current layout to the
// user's mail program. It saves the layout into a temporary file, may build a
// component package of the catalogue components the layout uses, and writes
// the body text ("CurrentProduct.LayoutMailBody") to a "mailto:" address
// whose query names the attachments and the subject:
//
//   mailto:?<layout name>=<layout file>[&components.nwp=<package file>]&subject=<project name>
//
// The layout name is the file name of the layout's address ("layout.nwm" for
// a layout never saved); names and subject lose the characters
// ;/?:@&=+$,{}|\^[]` and every part is percent-encoded (MailAddress), so no
// text of the layout can add a part or break the address.
//
// The temporary files "NWMLLOUT.tmp" and "NWMLPCKG.tmp" live in a folder of
// this process's own (mode 0700, a random name) made once below
// "Moxel.TempPath" (the system's temporary folder when the key is not set);
// a "Moxel.TempPath" that is not a folder is refused with a warning. They
// stay after the command, for the mail program to read.
//
// Steps: with both "pkgCreateComponentPackage" and "pkgEnumMoxelComponents"
// registered, the user is asked whether to include a package (Cancel ends the
// command; Yes builds the package anew; any other answer sends none); then the
// credits dialog "credShowCredits" runs when it exists, and anything but an
// accept ends the command; the layout is saved through "simSaveLayout"; the
// layout's own address and the world-modified flag are put back as they were
// (the record keeps the revision that save gave it).
//
// Availability: at construction a detached job waits for the plug-in scan and
// asks whether "mailto:" has a handler (rUri::GetEntry answers 5 without
// one); without one it posts the disabling of the command to the GUI thread
// (rMainThread::Post). The job never touches the command itself: a command
// destroyed before the post runs is not touched, and where no GUI loop runs
// the posted work (it then runs on the job's own thread) leaves the command
// alone. A run without a mail program warns and ends before anything is
// written.
#include <memory>

#include "foundation/rstring.h"
#include "service/rcommand.h"

class rMailLayoutCommand : public rCommand {
public:
  rMailLayoutCommand();
  ~rMailLayoutCommand() override;

  void init_state();

  // The address of the mail: see above. An empty package address sends no
  // package; an attachment name that is empty once stripped is "layout.nwm".
  static rString MailAddress(const rString& attachmentName, const rString& layoutAddress, const rString& packageAddress,
                             const rString& subject);
  // The text without the 18 characters ;/?:@&=+$,{}|\^[]`.
  static rString StripReserved(const rString& text);
  // True when the foundation has a handler for "mailto:".
  static bool MailHandlerExists();
  // The private folder of the temporary files (a folder address), made on
  // first use below the folder "Moxel.TempPath" names; empty with a reason
  // when it cannot be made.
  static rString TemporaryFolder(rString* reason);

  struct Link;  // what the availability job shares with the command

private:
  std::shared_ptr<Link> link_;
};
