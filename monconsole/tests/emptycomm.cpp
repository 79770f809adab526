// A library that loads but offers none of the communication entry points.
extern "C" __attribute__((visibility("default"))) int empty_Nothing() { return 0; }
