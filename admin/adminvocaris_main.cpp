#include "admin/admin_main_window.h"

int main(int argc, char** argv) { return vocaris::AdminVocarisMain(argc, argv); }
