#include <sys/stat.h>

#include "admin/admin_main_window.h"

int main(int argc, char** argv) {
  // Run as root: nothing it makes outside the base (settings, journal,
  // backups elsewhere) is writable by another account, whatever creation
  // mask it inherited; the base's own files get the group's sharing.
  umask(022);
  return vocaris::AdminVocarisMain(argc, argv);
}
