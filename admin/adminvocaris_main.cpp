#include <sys/stat.h>

#include "admin/admin_main_window.h"
#include "platform/acting_account.h"

int main(int argc, char** argv) {
  // Run as root: nothing it makes outside the base (settings, journal,
  // backups elsewhere) is writable by another account, whatever creation
  // mask it inherited; the base's own files get the group's sharing.
  umask(022);
  // Root's own home, never the account's whose environment it kept.
  vocaris::TakeRootsOwnHome();
  return vocaris::AdminVocarisMain(argc, argv);
}
