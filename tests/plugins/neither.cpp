// A shared object that is no plug-in at all.
extern "C" __attribute__((visibility("default"))) int NotAPlugin() { return 7; }
