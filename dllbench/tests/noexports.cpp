// A library that offers none of the contract's names.
extern "C" __attribute__((visibility("default"))) int NotAProtocol(void) { return 42; }
