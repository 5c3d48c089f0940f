#include "shell/startup.h"

int main(int argc, char** argv) { return vocaris::VocarisMain(argc, argv); }
