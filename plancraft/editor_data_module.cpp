/*
 * Binds the editor to the two databases of one data folder and lets it change folder while
 * running. The databases are bound at construction but opened when first asked for, through one
 * shared opener and under connection names private to the module. Since both go through that
 * opener, a refusal text speaks of the last open, whichever database it was for. A change of
 * folder closes a connection before its file is replaced, so a QSqlDatabase taken earlier must be
 * fetched again afterwards.
 */
#include "plancraft/editor_data_module.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>

#include "dbstructure/connection.h"
#include "platform/dialogs.h"
#include "shell/base_dir.h"
#include "shell/store_try.h"

namespace vocaris::plancraft {

TDataModuleShemaDir* DataModuleShemaDir = nullptr;

namespace {

// Numbers the modules so that each gets connection names of its own: the first uses
// Plancraft.1.SchemaBase, a second Plancraft.2.SchemaBase. Qt keeps connections by name, and a
// repeated name would replace the other module's connection.
std::atomic<int> g_editorModuleCount{0};

// One trailing separator is removed, so that a sub-folder can be appended with a single slash:
// "D:/Data/" and "D:/Data" both give "D:/Data".
QString EditorChop(QString folder) {
  if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

bool EditorIsNetworkPath(const QString& folder) {
  return folder.startsWith(QLatin1String("\\\\")) || folder.startsWith(QLatin1String("//"));
}

// <folder>/<sub>, or the folder itself when it has no such sub-folder.
QString EditorSubFolder(const QString& folder, const char* sub) {
  const QString path = EditorChop(folder) + QLatin1Char('/') + QLatin1String(sub);
  return QFileInfo(path).isDir() ? path : EditorChop(folder);
}

}  // namespace

// The editor keeps the base it opened when another takes its place: what
// the teacher prepares was read there, and is saved to files from there.
TDataModuleShemaDir::TDataModuleShemaDir() : opener_(TBaseDatabaseOpener::TOnReplaced::Keep) {
  const int n = ++g_editorModuleCount;
  schemaConnection_ = QStringLiteral("Plancraft.%1.SchemaBase").arg(n);
  mainConnection_ = QStringLiteral("Plancraft.%1.VocarBase").arg(n);
  DataFolder = GetBaseDir();
  QString network;
  // Place() compares with this text, so it must hold either a usable network folder or the marker
  // for none before the label is computed.
  NetworkFolderText = GetNetworkBaseDir(network) && IsValidBaseDir(network) ? network : QLatin1String(kNoNetworkFolder);
  BaseLabel = QLatin1String(Place() == TBasePlace::Local ? kLocalBaseLabel : kRemoteBaseLabel);
  SchemaFolder = EditorSubFolder(DataFolder, "ShemaBase");
  MainBaseFolder = EditorSubFolder(DataFolder, "Base");
  schemaDb_ = BaseDatabaseOf(DataFolder, VocarDatabase::Schema);
  mainDb_ = BaseDatabaseOf(DataFolder, VocarDatabase::Main);
  // The first module made becomes the shared one; a later one leaves it in place, and the
  // destructor clears the pointer only for its own module.
  if (!DataModuleShemaDir) DataModuleShemaDir = this;
}

TDataModuleShemaDir::~TDataModuleShemaDir() {
  if (DataModuleShemaDir == this) DataModuleShemaDir = nullptr;
  CloseVocarDatabase(schemaConnection_);
  CloseVocarDatabase(mainConnection_);
}

QSqlDatabase TDataModuleShemaDir::SchemaDataBase() { return opener_.Open(schemaDb_, schemaConnection_); }
QSqlDatabase TDataModuleShemaDir::VocarDataBase() { return opener_.Open(mainDb_, mainConnection_); }

QString TDataModuleShemaDir::OpenRefusal() const { return opener_.Refusal(false); }

// Looks for causes from the most specific to the least: a replaced file, then what the opener can
// tell, then a plain busy text. The opener gets the busy text as its fallback, so an answer equal
// to it means that it knows no other cause.
QString TDataModuleShemaDir::BaseBusyText() const {
  if (const TBaseDatabaseFile* replaced = ReplacedFile()) return BaseReplacedText(*replaced);
  const QString busy = QString::fromUtf8(kBaseBusyText);
  const QString said = opener_.FailureText(busy, false);
  if (said != busy) return said;
  // Held, in the suite's words: who holds it when that is known, and the way on.
  bool backup = false;
  BaseHeldCause(&backup);
  return busy + (backup ? QStringLiteral("\rL'administration est en train de sauvegarder la base.") : QString()) +
         QStringLiteral("\rAttendez un moment, puis réessayez.");
}

const TBaseDatabaseFile* TDataModuleShemaDir::ReplacedFile() const {
  if (ConnectionReplacedAtName(schemaConnection_, schemaDb_)) return &schemaDb_;
  if (ConnectionReplacedAtName(mainConnection_, mainDb_)) return &mainDb_;
  return nullptr;
}

QString BaseReplacedText(const TBaseDatabaseFile& file) {
  return vocaris::BaseReplacedText(file, false) +
         QStringLiteral("\r\rRien n'y a été enregistré : Plancraft n'écrit plus dans la base qu'il a ouverte, d'où "
                        "vient ce que vous préparez.\rPour le garder, enregistrez-le dans un fichier : le schéma "
                        "directeur par « Enregistrer dans un Fichier » de la barre Schéma Directeur, le cycle en "
                        "cours par « Enregistrer le cycle dans un fichier » (F10) du menu Action.\rFermez ensuite "
                        "Plancraft et relancez-le : il ouvrira la base qui est maintenant à sa place, où vous "
                        "importerez ces fichiers (« Importer depuis un Fichier »).");
}

// The store calls the lock functions when it needs them, so each holds its own TFrenchWords for
// the length of the call; one made here would end with this method.
TCurriculumStore TDataModuleShemaDir::Store() {
  return TCurriculumStore(SchemaDataBase(), VocarDataBase(),
                          {[] {
                             const TFrenchWords french;
                             return TakeLockFile(QLatin1String(kSchemaLock));
                           },
                           [] {
                             const TFrenchWords french;
                             ReleaseLockFile(QLatin1String(kSchemaLock));
                           }});
}

bool TDataModuleShemaDir::FreeRecordName(const QString& table, const QString& field, QString& out,
                                         const QString& wanted) {
  bool changed = false;
  out = vocaris::FreeRecordName(SchemaDataBase(), table, field, wanted, &changed).value_or(wanted);
  return changed;
}

bool TDataModuleShemaDir::FreePatternName(const QString& wanted, QString& out, int maxLength) {
  bool changed = false;
  out = vocaris::FreeRecordName(VocarDataBase(), QStringLiteral("Pattern"), QStringLiteral("Name"), wanted, &changed,
                                maxLength)
            .value_or(wanted);
  return changed;
}

bool TDataModuleShemaDir::IsValidBaseFolder(const QString& folder) {
  const QString dir = EditorChop(folder);
  return (EditorIsNetworkPath(dir) || QFileInfo(dir).isDir()) && IsValidBaseDir(dir);
}

bool TDataModuleShemaDir::Repoint(const QString& folder, const QString& fileName, TBaseDatabaseFile& file,
                                  const QString& connection) {
  const QString dir = EditorChop(folder);
  if (!EditorIsNetworkPath(dir) && !QFileInfo(dir).isDir()) return false;
  // Read before closing; the false keeps Qt from opening the connection just to answer.
  const bool wasOpen = QSqlDatabase::contains(connection) && QSqlDatabase::database(connection, false).isOpen();
  CloseVocarDatabase(connection);
  file = BaseDatabaseAt(dir + QLatin1Char('/') + fileName);
  if (wasOpen) opener_.Open(file, connection);
  // By now the database points at the new file even if it is missing: a false here differs from
  // the early false, which leaves the old connection as it was.
  return QFileInfo(file.Path()).isFile();
}

bool TDataModuleShemaDir::SetMainBaseFolder(const QString& folder) {
  return Repoint(folder, QStringLiteral("Base.abs"), mainDb_, mainConnection_);
}

bool TDataModuleShemaDir::SetSchemaBaseFolder(const QString& folder) {
  return Repoint(folder, QStringLiteral("SchemaBase.abs"), schemaDb_, schemaConnection_);
}

bool TDataModuleShemaDir::SwitchBase(const QString& folder) {
  const QString dir = EditorChop(folder);
  if (!IsValidBaseFolder(dir)) return false;
  SetMainBaseFolder(dir + QLatin1String("/Base"));
  const bool result = SetSchemaBaseFolder(dir + QLatin1String("/ShemaBase"));
  DataFolder = dir;
  MainBaseFolder = dir + QLatin1String("/Base");
  SchemaFolder = dir + QLatin1String("/ShemaBase");
  // Place() reads DataFolder, so the label comes after it is set.
  BaseLabel = QLatin1String(Place() == TBasePlace::Local ? kLocalBaseLabel : kRemoteBaseLabel);
  return result;
}

// Cleaned paths are compared, so a trailing slash or a "./" makes no difference. The local folder
// is tested first and wins if the designated folder is the same.
TBasePlace TDataModuleShemaDir::Place() const {
  const QString here = QDir::cleanPath(DataFolder);
  if (here == QDir::cleanPath(GetLocalBaseDir())) return TBasePlace::Local;
  if (NetworkFolderText != QLatin1String(kNoNetworkFolder) && here == QDir::cleanPath(NetworkFolderText))
    return TBasePlace::Designated;
  return TBasePlace::Other;
}

QString TDataModuleShemaDir::PlaceText() const {
  switch (Place()) {
    case TBasePlace::Local: return QStringLiteral("Base de Vocaris locale");
    case TBasePlace::Designated: return QStringLiteral("Base désignée du réseau : ") + DataFolder;
    case TBasePlace::Other: break;
  }
  return QStringLiteral("Base sur l'ordinateur du réseau : ") + DataFolder;
}

// An insertion or an unchanged name passes without a question. With "A" kept by CycleBeforeEdit
// and "B" now given, No returns false and keeps "A", so the next attempt asks again; otherwise the
// kept name is cleared, and the next edit must set it anew.
bool TDataModuleShemaDir::CycleBeforePost(const QString& newName, bool inserting) {
  if (!inserting && newName != EditedCycleName &&
      MessageDlg(QString::fromUtf8(kCycleRenameQuestion), DialogType::Warning, DialogButton::Yes | DialogButton::No) !=
          mrYes)
    return false;
  EditedCycleName.clear();
  return true;
}

}  // namespace vocaris::plancraft
