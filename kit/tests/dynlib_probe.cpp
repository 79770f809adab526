// A library only the DynLib tests load, so they can tell whether it is
// mapped.
extern "C" __attribute__((visibility("default"))) int DynLibProbe(void) { return 42; }
