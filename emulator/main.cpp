/*
 * Hands the command line to FaxboardMain and returns its exit status.
 */
#include "emulator/serve.h"

int main(int argc, char** argv) { return qxfax::emulator::FaxboardMain(argc, argv); }
