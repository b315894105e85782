// A shared library that is no plug-in: it lacks both exports.
extern "C" int NotAPlugin() { return 0; }
