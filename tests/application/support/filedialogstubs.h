#pragma once
// Stand-ins of the file dialog commands "dlgFileSave" and "dlgFileOpen" for
// tests that drive the main window's file items: each answers with the path
// the test set (a path confirms, an empty one cancels) and records what it
// was asked.
#include <gtest/gtest.h>
#include <string>

#include "foundation/ruri.h"
#include "rt/rtcommand.h"
#include "testsupport.h"

namespace zsapptest {

class SaveDialogStub : public rTCommand2<rUri&, bool&> {
public:
  SaveDialogStub() : rTCommand2(SubStep) {
    SetDoesNotChangeWorld(true);
    AddState(&SaveDialogStub::Run);
  }
  // A path inside the source tree is refused (the test fails and the
  // dialog answers as cancelled): tests save into a TempDir.
  void Run() {
    ++shown;
    proposed = GetParam()->Get1().GetString().Str();
    const bool refused = zstest::InSourceTree(answer);
    if (refused) ADD_FAILURE() << "refused: a test saves " << answer << " inside the source tree";
    GetParam()->Get2() = !answer.empty() && !refused;
    if (GetParam()->Get2()) GetParam()->Get1() = rUri(("file:///" + answer).c_str());
  }
  std::string answer;
  std::string proposed;  // the address the dialog was opened on
  int shown = 0;
};

// The open and import commands ask with the file filter as a third and the
// dialog's title as a fourth argument.
class OpenDialogStub : public rTCommand4<rUri&, bool&, const rString&, const rString&> {
public:
  OpenDialogStub() : rTCommand4(SubStep) {
    SetDoesNotChangeWorld(true);
    AddState(&OpenDialogStub::Run);
  }
  void Run() {
    ++shown;
    start = GetParam()->Get1().GetString().Str();
    filter = GetParam()->Get3().Str();
    title = GetParam()->Get4().Str();
    GetParam()->Get2() = !answer.empty();
    if (!answer.empty()) GetParam()->Get1() = rUri(("file:///" + answer).c_str());
  }
  std::string answer;
  std::string start;  // the address the dialog was opened on
  std::string filter;
  std::string title;
  int shown = 0;
};

// "dlgGenericFileSave" (file, confirmed, filter entry, title), answered
// with the file and the filter entry the test chose.
struct FileAndFilterAnswer : rTCommand4<rUri&, bool&, rString&, const rString&> {
  FileAndFilterAnswer() : rTCommand4(SubStep) { AddState(&FileAndFilterAnswer::Run); }
  void Run() {
    if (auto* p = GetParam()) {
      p->Get1() = rUri::FromLocalPath(rString(file.c_str()));
      p->Get2() = true;
      p->Get3() = rString(entry.c_str());
    }
    SetNextState(nullptr);
  }
  std::string file, entry;
};

}  // namespace zsapptest
