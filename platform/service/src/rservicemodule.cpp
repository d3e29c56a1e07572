// The service library's module record; its classes arrive with the simulation core.
extern "C" const char* zs_service_version() { return "2.4"; }
