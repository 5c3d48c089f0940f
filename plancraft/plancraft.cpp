/*
 * Passes the process arguments to PlancraftMain and returns its exit code.
 */
#include "plancraft/plancraft_main.h"

int main(int argc, char** argv) { return vocaris::plancraft::PlancraftMain(argc, argv); }
