/*
 * Starts the program: ExplorerMain takes the arguments and gives the exit code.
 */
#include "explorer/explorer_main.h"

int main(int argc, char** argv) { return vocaris::ExplorerMain(argc, argv); }
