#pragma once
// The steps of the program's start and end that need no window: the shared
// data folder, the environment file and its defaults, the plug-in modules.
//
//   rStartup::BeforeApplication();          // before the application object
//   rStartup startup(rStartup::DefaultFolders(programPath));
//   startup.Prepare();                      // data folder, plug-ins, environment
//   ... main window and message loop ...
//   startup.Finish();                       // environment written back
//
// The environment file is "environment.env" beside the program when the
// program's folder is writable, else $XDG_CONFIG_HOME/Modulons/2.4/. It is
// read from the same place (beside the program when the config file does not
// exist yet), so what the end writes is what the next start reads. While a
// start-up is alive, WriteEnvironment() writes the file again (the main
// window does so during its creation).
#include "foundation/rstring.h"

struct rStartupFolders {
  rString programPath;  // full path of the program file
  rString dataHome;     // $XDG_DATA_HOME
  rString configHome;   // $XDG_CONFIG_HOME
};

class rStartup {
public:
  // "2.4".
  static const char* GetVersionString();
  // The folders of this process: the XDG variables, or their defaults under
  // $HOME.
  static rStartupFolders DefaultFolders(const rString& programPath);
  // Steps that come before the application object exists: the program's
  // texts are looked up under its own module, "rPelixon", and the program's
  // variable types are entered in the variable factory.
  static void BeforeApplication();

  explicit rStartup(const rStartupFolders& folders);
  ~rStartup();
  rStartup(const rStartup&) = delete;
  rStartup& operator=(const rStartup&) = delete;

  // Creates the data folder, freezes the plug-ins, reads the environment,
  // writes the missing defaults and loads the plug-ins.
  void Prepare();
  // Writes the environment back; false when the file could not be written.
  bool Finish();

  // "file:///<program path>".
  const rString& GetProgramUri() const { return programUri_; }
  // $XDG_DATA_HOME/Modulons/<main version>.
  const rString& GetDataFolder() const { return dataFolder_; }
  // Where the environment is written (and read when it exists).
  const rString& GetEnvironmentFile() const { return envFile_; }

  // Writes the global environment to the file of the start-up alive; false
  // when there is none or writing failed.
  static bool WriteEnvironment();

private:
  void ChooseEnvironmentFile();
  void WriteDefaults();

  rStartupFolders folders_;
  rString programUri_;
  rString dataFolder_;
  rString envFile_;
  rString envReadFile_;
};
