// kestrel_launch [--headless] PORT ID NAME THEME BG PARENTBG [flags...]:
// starts one engine with those entry arguments (any may be left off) and
// runs it until SIGINT or SIGTERM. The engine draws into a window that the
// main thread presents when a display is there, else headless.
#include "launch/engine_view.h"

int main(int argc, char** argv) { return kestrel::launch::runLaunched(argc, argv, "Kestrel"); }
