#pragma once
// The program's implementations of the libraries' GUI hooks.
//
// InstallQtHooks makes the libraries' message boxes real QMessageBox dialogs
// and routes rMainThread::Post onto the Qt event loop of the GUI thread. Call
// it once the QApplication exists; RemoveQtHooks puts the libraries' defaults
// back (the program calls it before the application object goes).
//
// Message boxes may be asked for from any thread. Off the GUI thread the call
// blocks until the GUI thread has shown the box and the user answered; a
// thread that asks must therefore never be one the GUI thread is waiting for.
// Notices never block: they open a non-modal box and return.
void InstallQtHooks();
void RemoveQtHooks();

// Message types 0 to 3 show the information, question, warning and critical
// icons; button sets 1, 2, 4 and 5 show OK, OK/Cancel, Yes/No and
// Yes/No/Cancel; the answers are 1 Cancel, 3 No, 4 OK, 6 Yes. A box closed
// without a button answers Cancel, No for the Yes/No set, OK for a lone OK.
namespace rQtHooks {
// Object names of the modal boxes and of the notices.
inline constexpr const char* MessageBoxName = "ZsMessageBox";
inline constexpr const char* NoticeBoxName = "ZsNoticeBox";
}  // namespace rQtHooks
