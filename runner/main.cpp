// The program pylon: everything lives in the pylon_app library; this only hands it the
// command line.
#include "main.h"

int main(int argc, char** argv) { return pylon::runApp(argc, argv); }
