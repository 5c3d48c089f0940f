/*
 * Passes the process arguments to SonoprobeMain and returns its exit code.
 */
#include "soundtest/sonoprobe_main.h"

int main(int argc, char** argv) { return vocaris::SonoprobeMain(argc, argv); }
