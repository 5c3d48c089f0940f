/*
 * Hands the arguments to ReportMain and returns its result as exit code.
 */
#include "explorer/report_window.h"

int main(int argc, char** argv) { return vocaris::ReportMain(argc, argv); }
