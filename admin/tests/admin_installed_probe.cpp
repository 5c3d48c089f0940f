// The administration as the computer's administrator runs it on an installed
// computer, driven through its main window with no display (the package
// test runs it as root in an image of a computer): every question answered
// as its default (Yes), each window opened from its button.
//   admin_installed_probe windows       opens and closes each window
//   admin_installed_probe backup        backs the local base up
//   admin_installed_probe restore       restores the latest backup over it
//   admin_installed_probe undo          cancels that restore
//   admin_installed_probe sync SOURCE   synchronises the base SOURCE into the local base
//   admin_installed_probe update        forces the structure update
//   admin_installed_probe move FOLDER   moves the local base into FOLDER
//   admin_installed_probe elevate [en]  as an ordinary account: asks the system for the rights as the
//                                       menu entry does, and prints what the window said
// Prints what the program said; exit status 0 when the operation did what it should.

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>

#include "admin/admin_backup.h"
#include "admin/admin_base.h"
#include "admin/admin_elevation.h"
#include "admin/admin_files.h"
#include "admin/admin_journal.h"
#include "admin/admin_main_window.h"
#include "admin/admin_messages.h"
#include "admin/backup_windows.h"
#include "admin/designation_dialog.h"
#include "admin/folder_chooser.h"
#include "platform/dialogs.h"
#include "shell/base_dir.h"

namespace {

using namespace vocaris;

void Say(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  printf("%s\n", qPrintable(out));
}

int Run(const QStringList& args) {
  const QString command = args.value(1);
  const QString folder = args.value(2);
  TDialogScript script;
  if (command == QLatin1String("elevate")) {
    const int language = folder == QLatin1String("en") ? 1 : 0;
    AdminLanguageSetting = static_cast<uint8_t>(language);
    const int status = ElevateAdministration(QStringLiteral("/usr/lib/vocaris/AdminVocaris"), language);
    Say(script.ShownTexts().join(QLatin1String(" | ")));
    return status == 1 && script.ShownTexts().size() == 1 ? 0 : 1;
  }
  TForm_Main main;
  main.PasswordCheck = [] { return true; };
  if (!main.Start()) {
    Say(QStringLiteral("not started: ") + script.ShownTexts().join(QLatin1String(" | ")));
    return 1;
  }
  main.show();
  const QString base = main.LocalBase;
  // The folder chooser: the folder typed in its field, then its own button.
  const auto typeFolder = [&folder](QDialog& dialog) {
    auto& chooser = dynamic_cast<TForm_ouline&>(dialog);
    chooser.Edit1->setText(folder);
    chooser.Button_RecBackupDir->click();
    return dialog.result();
  };
  bool ok = false;
  if (command == QLatin1String("windows")) {
    QStringList opened;
    script.SetDialogHandler([&opened](QDialog& dialog) {
      opened << QString::fromLatin1(dialog.metaObject()->className());
      dialog.show();
      QApplication::processEvents();
      return int(QDialog::Rejected);
    });
    for (QPushButton* button : {main.Button1, main.Button2, main.Button3, main.Button5, main.Button6, main.Button12})
      button->click();
    main.ActionShowJournal->trigger();
    Say(QStringLiteral("windows: ") + opened.join(QLatin1String(", ")));
    ok = opened.size() >= 6;
  } else if (command == QLatin1String("backup")) {
    const int before = ReadSaveList(base + QLatin1String("/Safe")).names.size();
    script.SetDialogHandler([](QDialog& dialog) {
      dynamic_cast<TForm_BaseSave&>(dialog).Button1->click();
      return int(QDialog::Accepted);
    });
    main.Button2->click();
    ok = ReadSaveList(base + QLatin1String("/Safe")).names.size() == before + 1;
  } else if (command == QLatin1String("restore")) {
    QString restored;
    script.QueueAnswer(mrYes);  // the question answers No unless told
    script.SetDialogHandler([&restored](QDialog& dialog) {
      auto& window = dynamic_cast<TForm_BaseRecup&>(dialog);
      window.RadioGroup1->setCurrentRow(0);
      window.Button1->click();
      restored = window.LastRestoredBase;
      return int(QDialog::Accepted);
    });
    main.Button3->click();
    ok = !restored.isEmpty() && HasRestoreCopies(base);
  } else if (command == QLatin1String("undo")) {
    // The safety copies are judged while the window is up.
    while (main.JudgingLastRestore()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    main.Button4->click();
    ok = !HasRestoreCopies(base);
  } else if (command == QLatin1String("sync")) {
    script.SetDialogHandler(typeFolder);
    main.Button5->click();
    ok = main.SourceValid && main.Button8->isEnabled();
    if (ok) {
      main.Button8->click();
      ok = script.ShownTexts().join(QLatin1Char('|')).contains(AdminText("a réussi", "succeeded"));
    }
  } else if (command == QLatin1String("update")) {
    main.Button13->click();
    ok = script.ShownTexts() == QStringList{StructureUpdateDoneText(base)};
  } else if (command == QLatin1String("move")) {
    script.SetDialogHandler(typeFolder);
    main.Button12->click();
    ok = AdminCleanFolder(GetLocalBaseDir()) != base && IsValidBaseDir(GetLocalBaseDir());
  } else {
    Say(QStringLiteral("unknown command: ") + command);
    return 64;
  }
  for (const QString& text : script.ShownTexts()) Say(QStringLiteral("said: ") + text);
  Say(QStringLiteral("base: ") + GetLocalBaseDir());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return Run(QApplication::arguments());
}
