// The curriculum editor's own import of one-cycle files (`.ite`, `.ito`,
// `.mlo`, `.rit`) and its cycle viewer's reading of a cycle out of a `.shm`
// file: the bytes are the file, imported through each module's command of
// the editor's main window into that module's cycle panel, as a teacher
// choosing the file would. The name window is confirmed; every message box
// takes its first answer.

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

#include "plancraft/cadre_dir_window.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/cycle_viewer_readers.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/intonation_commands.h"
#include "curriculum/exchange_files.h"
#include "dbstructure/connection.h"
#include "dbstructure/schema.h"
#include "fuzz/fuzz_app.h"
#include "fuzz/fuzz_text.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "shell/base_dir.h"

namespace {

using namespace vocaris;
using namespace vocaris::plancraft;

// The run's own folder: home, settings, program folder and base.
QTemporaryDir* editorFuzzRoot = nullptr;

// One editor for the whole run, over an empty base of its own.
struct EditorFuzzHost {
  std::unique_ptr<TDialogScript> dialogs;
  std::unique_ptr<TDataModuleShemaDir> data;
  std::unique_ptr<TForm_CadreDir> window;
  QString file;

  static void Prepare() {
    editorFuzzRoot = new QTemporaryDir;
    const QString r = editorFuzzRoot->path();
    for (const char* sub : {"home", "config", "program", "base/Base", "base/ShemaBase", "base/NetDir"})
      QDir(r).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", (r + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (r + "/config").toUtf8());
    qputenv("VOCARIS_REGISTRY_USER", (r + "/config/user.reg.ini").toUtf8());
    qputenv("VOCARIS_REGISTRY_MACHINE", (r + "/config/machine.reg.ini").toUtf8());
    qputenv("VOCARIS_PROGRAM_DIR", (r + "/program").toUtf8());
    qputenv("VOCARIS_BASE_DIR", (r + "/base").toUtf8());
    qputenv("VOCARIS_COMPUTER_NAME", "EDITEUR");
    qputenv("VOCARIS_MIDI", "recording");
    qputenv("VOCARIS_AUDIO", "offline");
  }

  EditorFuzzHost() {
    const QString r = editorFuzzRoot->path();
    const QString base = r + "/base";
    for (auto [path, which] : {std::pair{"/Base/Base.abs", VocarDatabase::Main},
                               std::pair{"/ShemaBase/SchemaBase.abs", VocarDatabase::Schema}}) {
      QSqlDatabase db = OpenVocarDatabase(base + QLatin1String(path), "FuzzBaseMaker", OpenMode::CreateIfMissing);
      for (const TableDef& t : DatabaseTables(which))
        for (const QString& sql : CreateStatements(t)) QSqlQuery(db).exec(sql);
      db = QSqlDatabase();
      CloseVocarDatabase("FuzzBaseMaker");
    }
    TRegistry reg(RegistryRoot::LocalMachine);
    if (reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true)) reg.WriteString("VocarBase", base);
    ReadComputerName();

    // Nothing is shown: the name window goes on with "Continuer", any other
    // dialog is closed.
    dialogs = std::make_unique<TDialogScript>();
    dialogs->SetDialogHandler([](QDialog& d) { return dynamic_cast<TForm_FileDesingner*>(&d) ? 4 : 0; });
    data = std::make_unique<TDataModuleShemaDir>();
    window = std::make_unique<TForm_CadreDir>(*data);
    window->resize(1024, 768);
    window->show();

    file = r + "/cycle";
    const auto chosen = [this](QWidget*) { return file; };
    window->ChooseIteOpenFile = chosen;
    window->Intonation->ChooseItoOpenFile = chosen;
    window->ChooseMloOpenFile = chosen;
    window->ChooseRitFile = chosen;
  }

  // The base and the settings of the run go; nothing else is torn down.
  void AtExit() { editorFuzzRoot->remove(); }

  void ChooseModule(int module) {
    window->ComboBox1->setCurrentIndex(module);
    emit window->ComboBox1->activated(module);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EditorFuzzHost& host = fuzzing::FuzzWidgetHost<EditorFuzzHost>(EditorFuzzHost::Prepare);
  {
    QFile out(host.file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    out.write(fuzzing::FuzzBytes(data, size));
  }

  host.ChooseModule(0);
  host.window->ImportIntervalCycleFromFile();
  host.ChooseModule(1);
  host.window->Intonation->ImportIntonationCycleFromFile();
  host.ChooseModule(2);
  host.window->ToolButton34Click();
  host.ChooseModule(3);
  host.window->ToolButton45Click();

  // The cycle viewer looks a cycle up in a curriculum file by its module
  // and name: every name that follows a block header of the file.
  const QStringList lines = fuzzing::FuzzLines(fuzzing::FuzzText(data, size));
  int looked = 0;
  for (int i = 1; i + 1 < lines.size() && looked < 8; ++i) {
    for (int module = 0; module < 4; ++module) {
      if (lines[i] != ShmBlockHeader(module)) continue;
      ReadCycleFromFile(module, lines[i + 1], host.file);
      ++looked;
    }
  }
  host.dialogs->Clear();
  QCoreApplication::processEvents();
  return 0;
}
