// The simulation library's start-up: the module names its localisation table.
// (The localisation unit itself lives in i/local.)
extern "C" const char* zs_kinetra_version() { return "2.4"; }
