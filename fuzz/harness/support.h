#pragma once
// What the fuzz targets share, and the tests that replay their findings
// with them: a private scratch folder for the files a reading needs, the
// guard that keeps names read from fuzz data inside that folder, and the
// oracle for "read, written, read again" checks.
//
// The readings themselves live in the other headers of this folder, one per
// kind of input, each a function taking the raw bytes. A reading must never
// crash, hang or leak; a thrown rException or a failed stream is an answer.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace zsfuzz {

// A folder of this process's own below the system's temporary folder,
// made on first use and removed when the process ends.
inline const std::string& Scratch() {
  // Never destroyed: the removal at exit still needs the name.
  static const std::string* path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zsfuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::perror("zsfuzz: mkdtemp");
      std::abort();
    }
    return new std::string(pattern);
  }();
  static const bool removeAtExit = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*path, ec);
    });
    return true;
  }();
  (void)removeAtExit;
  return *path;
}

// The file URI of a name in the scratch folder.
inline std::string ScratchUri(const std::string& name) { return "file://" + Scratch() + "/" + name; }

inline void WriteScratchFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(Scratch() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Makes the scratch folder the current folder for a scope, so that relative
// names read from data resolve inside it. The fuzzer writes crash inputs
// while a reading runs: give it an absolute -artifact_prefix.
class InScratch {
public:
  InScratch() {
    std::error_code ec;
    old_ = std::filesystem::current_path(ec);
    std::filesystem::current_path(Scratch());
  }
  ~InScratch() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  InScratch(const InScratch&) = delete;
  InScratch& operator=(const InScratch&) = delete;

private:
  std::filesystem::path old_;
};

// True when no file name in text can leave the scratch folder: no scheme,
// no backslash (it reads as a slash), no parent step, and no slash that
// could start an absolute path. A slash is let through after a name
// character ("sub/x.rsc"), in a closing tag ("</ITEM>") and in the end of
// an empty element ("\"/>" before a line end, a blank or "<"), so that
// records and relative names still read. The only changes the readers make
// to a name before they resolve it are the escapes of quoted items and the
// backslash read as a slash, both refused here; so a name that passes stays
// relative, and resolves inside the scratch folder when the reading runs
// there (InScratch) with its streams' addresses there. Every reading that may
// open what the data names (layouts, Inline, templates, containers, component
// records) reads only such data.
inline bool NamesStayInScratch(std::string_view text) {
  if (text.find_first_of(":\\") != std::string_view::npos || text.find("..") != std::string_view::npos) return false;
  auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; };
  for (std::size_t i = text.find('/'); i != std::string_view::npos; i = text.find('/', i + 1)) {
    const char before = i > 0 ? text[i - 1] : '\0';
    const char after = i + 1 < text.size() ? text[i + 1] : '\0';
    const char afterNext = i + 2 < text.size() ? text[i + 2] : '\n';
    const bool tagEnd = after == '>' && (afterNext == '\n' || afterNext == '\r' || afterNext == ' ' || afterNext == '<');
    if (!nameChar(before) && before != '<' && !tagEnd) return false;
  }
  return true;
}

// Keeps plug-in discovery and the catalogue's default root inside the
// scratch folder (the fuzz targets call this once, at start).
inline void IsolateProcess() { ::setenv("XDG_DATA_HOME", (Scratch() + "/xdg").c_str(), 1); }

// A broken round trip is a finding of its own: print what differs and stop
// the way a sanitizer does.
[[noreturn]] inline void RoundTripFailed(const char* what, std::string_view first, std::string_view second) {
  std::fprintf(stderr, "zsfuzz: %s\n--- first ---\n%.*s\n--- second ---\n%.*s\n", what, int(first.size()),
               first.data(), int(second.size()), second.data());
  std::abort();
}

}  // namespace zsfuzz
