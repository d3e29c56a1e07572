// The scene library's module record; its classes arrive with the simulation core.
extern "C" const char* zs_scene_version() { return "2.4"; }
