#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/registry.h"
#include "platform/testing/disk_full.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

TEST(Registry, TypedValuesRoundTripAndKeepTheirType) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  const QString tricky = QString::fromUtf8("a=b\\c\r\n[d] é ß \\n");
  const QByteArray bytes("\x00\x01\xFF\x7F", 4);
  EXPECT_TRUE(reg.WriteInteger("Vocar_Lang", -7));
  EXPECT_TRUE(reg.WriteString("Name=odd", tricky));
  EXPECT_TRUE(reg.WriteBinaryData("Param", bytes));
  EXPECT_TRUE(reg.WriteString("Empty", QString()));

  TRegistry other;  // a fresh object reads what the first one wrote
  ASSERT_TRUE(other.OpenKeyReadOnly("Software\\Vocaris"));
  EXPECT_EQ(other.ReadInteger("Vocar_Lang"), -7);
  EXPECT_EQ(other.ReadString("Name=odd"), tricky);
  EXPECT_EQ(other.ReadBinaryData("Param"), bytes);
  EXPECT_EQ(other.ReadString("Empty"), QString());
  EXPECT_TRUE(other.ValueExists("Empty"));

  // Another type than the one stored reads as missing.
  EXPECT_FALSE(other.ReadString("Vocar_Lang").has_value());
  EXPECT_FALSE(other.ReadInteger("Param").has_value());
  EXPECT_FALSE(other.ReadInteger("Missing").has_value());
  EXPECT_EQ(other.GetDataType("Param"), RegistryValueType::Binary);
  EXPECT_EQ(other.GetDataType("Vocar_Lang"), RegistryValueType::Integer);
  EXPECT_EQ(other.GetDataType("Missing"), RegistryValueType::None);
}

// Key paths come back as written, whatever letter follows a separator, and a
// file written before separators were doubled reads as it always did.
TEST(Registry, KeyPathsComeBackWholeAndOlderFilesReadAsBefore) {
  const QString paths[] = {"Software\\release", "Software\\net\\cache", "Software\\c]d\\x",
                           QString::fromUtf8("Software\\line\nbreak\\été")};
  for (const QString& path : paths) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(path, true)) << path.toStdString();
    ASSERT_TRUE(reg.WriteInteger("N", 5));
  }
  for (const QString& path : paths) {
    TRegistry other;
    ASSERT_TRUE(other.OpenKeyReadOnly(path)) << path.toStdString();
    EXPECT_EQ(other.ReadInteger("N"), 5) << path.toStdString();
  }
  QFile file(RegistryHiveFile(RegistryRoot::CurrentUser));
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("[Software\\Older\\Vocaris]\nN=int:7\n\n[Software\\Older\\one\\ctwo]\nN=int:8\n");
  file.close();
  TRegistry older;
  ASSERT_TRUE(older.OpenKeyReadOnly("Software\\Older\\Vocaris"));
  EXPECT_EQ(older.ReadInteger("N"), 7);
  ASSERT_TRUE(older.OpenKeyReadOnly("Software\\Older\\one]two"));  // an escape of those files
  EXPECT_EQ(older.ReadInteger("N"), 8);
}

// A change that does not fit on the disk fails and leaves the settings file
// as it was, rather than replacing it with an empty or cut one.
TEST(Registry, AWriteThatDoesNotFitLeavesTheSettingsWhole) {
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  ASSERT_TRUE(reg.WriteString("VocarBase", "/srv/ecole/vocaris"));
  QFile file(RegistryHiveFile(RegistryRoot::LocalMachine));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  {
    testing::TDiskFull full(before.size() + 200);  // room for the settings' lock file, not for the change
    EXPECT_FALSE(reg.WriteString("Supervisor", QString(1000, QLatin1Char('h'))));
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  TRegistry other(RegistryRoot::LocalMachine);
  ASSERT_TRUE(other.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
  EXPECT_EQ(other.ReadString("VocarBase"), "/srv/ecole/vocaris");
  EXPECT_FALSE(other.ValueExists("Supervisor"));
}

TEST(Registry, NamesIgnoreCaseAndKeepTheFirstSpelling) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Vocaris\\Spanivo", true));
  reg.WriteInteger("MidiOutDevice", 1);
  reg.CloseKey();

  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\vocaris\\SPANIVO\\", false));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Vocaris\\Spanivo");
  EXPECT_EQ(reg.ReadInteger("midioutdevice"), 1);
  reg.WriteInteger("MIDIOUTDEVICE", 2);  // overwrites, keeps the first spelling
  EXPECT_EQ(reg.GetValueNames(), QStringList{"MidiOutDevice"});
  EXPECT_EQ(reg.ReadInteger("MidiOutDevice"), 2);

  EXPECT_TRUE(reg.KeyExists("software\\VOCARIS"));
  EXPECT_TRUE(reg.KeyExists("Software"));
  EXPECT_FALSE(reg.KeyExists("Software\\Voc"));  // a prefix of a name is not a key
}

TEST(Registry, OpeningWithoutCreateNeverCreates) {
  TRegistry reg(RegistryRoot::LocalMachine);
  EXPECT_FALSE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", false));
  EXPECT_FALSE(reg.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
  EXPECT_FALSE(reg.KeyExists("SOFTWARE\\Ormavel"));
  EXPECT_FALSE(reg.WriteInteger("x", 1));  // nothing open
  EXPECT_FALSE(QFile::exists(RegistryHiveFile(RegistryRoot::LocalMachine)));

  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  EXPECT_TRUE(reg.KeyExists("SOFTWARE\\Ormavel\\Vocaris"));
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
  EXPECT_FALSE(reg.WriteString("BaseDir", "/x"));  // read-only
  EXPECT_FALSE(reg.DeleteValue("BaseDir"));
}

TEST(Registry, TheTwoHivesAreSeparateFilesChosenByTheEnvironment) {
  TRegistry user(RegistryRoot::CurrentUser), machine(RegistryRoot::LocalMachine);
  ASSERT_TRUE(user.OpenKey("Software\\Vocaris", true));
  user.WriteInteger("Vocar_Lang", 1);
  EXPECT_FALSE(machine.KeyExists("Software\\Vocaris"));
  EXPECT_EQ(RegistryHiveFile(RegistryRoot::CurrentUser), testing::TestRoot() + "/config/user.reg.ini");
  EXPECT_TRUE(QFile::exists(RegistryHiveFile(RegistryRoot::CurrentUser)));
}

TEST(Registry, DeletingKeysAndValues) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris\\Spanivo", true));
  reg.WriteInteger("A", 1);
  reg.WriteInteger("B", 2);
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris\\Pulsaro\\Deep", true));
  reg.WriteInteger("C", 3);
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  QStringList keys = reg.GetKeyNames();
  keys.sort();
  EXPECT_EQ(keys, (QStringList{"Pulsaro", "Spanivo"}));

  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris\\Spanivo", false));
  EXPECT_TRUE(reg.DeleteValue("a"));
  EXPECT_FALSE(reg.DeleteValue("a"));
  EXPECT_EQ(reg.GetValueNames(), QStringList{"B"});

  EXPECT_TRUE(reg.DeleteKey("software\\vocaris\\pulsaro"));
  EXPECT_FALSE(reg.KeyExists("Software\\Vocaris\\Pulsaro\\Deep"));
  EXPECT_TRUE(reg.KeyExists("Software\\Vocaris\\Spanivo"));
  EXPECT_FALSE(reg.DeleteKey("Software\\Vocaris\\Pulsaro"));
}

TEST(Registry, ConcurrentWritersLoseNothing) {
  // Two writers (as two programs of the suite would) change the same hive at
  // once; every value of both must survive.
  auto writer = [](QString prefix) {
    TRegistry reg;
    reg.OpenKey("Software\\Vocaris", true);
    for (int i = 0; i < 40; ++i) reg.WriteInteger(prefix + QString::number(i), i);
  };
  std::thread a(writer, QStringLiteral("a")), b(writer, QStringLiteral("b"));
  a.join();
  b.join();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Vocaris"));
  EXPECT_EQ(reg.GetValueNames().size(), 80);
  EXPECT_EQ(reg.ReadInteger("a39"), 39);
  EXPECT_EQ(reg.ReadInteger("b0"), 0);
}

// The machine settings of a computer whose system root is the test's: no
// variable chooses the file, the system's folders do.
struct SystemHive {
  QString root = testing::TestRoot() + "/computer";
  QString saved = qEnvironmentVariable("VOCARIS_REGISTRY_MACHINE");
  SystemHive() {
    qunsetenv("VOCARIS_REGISTRY_MACHINE");
    qputenv("VOCARIS_SYSTEM_ROOT", root.toUtf8());
  }
  ~SystemHive() {
    qputenv("VOCARIS_REGISTRY_MACHINE", saved.toUtf8());
    qunsetenv("VOCARIS_SYSTEM_ROOT");
  }
  static QString UserCopy() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Vocaris/machine.reg.ini";
  }
  QString SystemFile() const { return root + "/etc/xdg/Vocaris/machine.reg.ini"; }
};

mode_t ModeOf(const QString& file) {
  struct stat st {};
  return stat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void WriteBase(TRegistry reg, const QString& folder) {
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  ASSERT_TRUE(reg.WriteString("VocarBase", folder));
}

TEST(Registry, TheComputersSettingsAreTheSystemFileWheneverOneExists) {
  const SystemHive computer;
  // No system folder at all (a build tree on a bare system): the account's own copy.
  EXPECT_EQ(RegistryHiveFile(RegistryRoot::LocalMachine), SystemHive::UserCopy());
  WriteBase(TRegistry::ForHiveFile(SystemHive::UserCopy()), "/home/me/.local/share/Vocaris");

  // The system's folder, which this account may write: the file is made
  // there, and a mere read makes nothing.
  ASSERT_TRUE(QDir().mkpath(computer.root + "/etc/xdg"));
  EXPECT_EQ(RegistryHiveFile(RegistryRoot::LocalMachine), computer.SystemFile());
  EXPECT_FALSE(QFileInfo::exists(computer.root + "/etc/xdg/Vocaris"));

  // Once the system file exists it is the one every account reads, the
  // account's older copy notwithstanding, and it stays readable by all
  // whatever the writer's creation mask.
  const mode_t mask = umask(077);
  WriteBase(TRegistry(RegistryRoot::LocalMachine), "/var/lib/vocaris/VocarBase");
  umask(mask);
  EXPECT_EQ(ModeOf(computer.SystemFile()), mode_t(0644));
  TRegistry machine(RegistryRoot::LocalMachine);
  ASSERT_TRUE(machine.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
  EXPECT_EQ(machine.ReadString("VocarBase"), "/var/lib/vocaris/VocarBase");
}

TEST(Registry, TheAdministratorsSecretLivesApartReadableByItsOwnerAlone) {
  const SystemHive computer;
  ASSERT_TRUE(QDir().mkpath(computer.root + "/etc/xdg"));
  const QString key = "SOFTWARE\\Ormavel\\Vocaris";
  // What an older installation left among the settings every account reads
  // is still read, until the administration writes it again.
  WriteBase(TRegistry(RegistryRoot::LocalMachine), "/base");
  {
    TRegistry old = TRegistry::ForHiveFile(computer.SystemFile());
    ASSERT_TRUE(old.OpenKey(key, false));
    ASSERT_TRUE(old.WriteString("AdminPassW", "$argon2id$old"));
  }
  TRegistry machine(RegistryRoot::LocalMachine);
  ASSERT_TRUE(machine.OpenKey(key, false));
  EXPECT_EQ(machine.ReadString("AdminPassW"), "$argon2id$old");

  const mode_t mask = umask(0);
  ASSERT_TRUE(machine.WriteString("adminpassw", "$argon2id$new"));
  umask(mask);
  EXPECT_EQ(RegistrySecretFile(), computer.root + "/etc/xdg/Vocaris/admin.reg.ini");
  EXPECT_EQ(ModeOf(RegistrySecretFile()), mode_t(0600));
  QFile shared(computer.SystemFile());
  ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
  EXPECT_FALSE(shared.readAll().contains("argon2id")) << "the secret left the file every account reads";
  EXPECT_EQ(machine.ReadString("AdminPassW"), "$argon2id$new");
  EXPECT_EQ(machine.GetValueNames(), (QStringList{"VocarBase", "adminpassw"}));
  EXPECT_EQ(machine.GetDataType("AdminPassW"), RegistryValueType::String);

  // Removing the value or its key removes the secret too.
  EXPECT_TRUE(machine.DeleteValue("AdminPassW"));
  EXPECT_FALSE(machine.ValueExists("AdminPassW"));
  ASSERT_TRUE(machine.WriteString("AdminPassW", "$argon2id$again"));
  EXPECT_TRUE(machine.DeleteKey(key));
  TRegistry after(RegistryRoot::LocalMachine);
  EXPECT_FALSE(after.KeyExists(key));
  EXPECT_FALSE(TRegistry::ForHiveFile(RegistrySecretFile()).KeyExists(key));
}

}  // namespace
// A write that fails says why, for the user to be told: a full disk, a file
// where the settings folder goes (named), the settings' lock held by another
// writer; a write that succeeds clears it. The user's own file is written
// readable by its account alone, whatever the creation mask.
TEST(Registry, AFailedWriteSaysWhyAndTheUsersFileIsItsOwn) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(reg.WriteString("Kept", "one"));
  ::umask(mask);
  EXPECT_EQ(ModeOf(RegistryHiveFile(RegistryRoot::CurrentUser)), mode_t(0600));
  EXPECT_EQ(LastSettingsWriteFault().Kind, TSettingsFault::None);
  {
    testing::TDiskFull full(0);
    EXPECT_FALSE(reg.WriteString("Kept", "two"));
  }
  EXPECT_EQ(LastSettingsWriteFault().Kind, TSettingsFault::DiskFull);
  {
    QLockFile held(RegistryHiveFile(RegistryRoot::CurrentUser) + ".lock");
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_FALSE(reg.WriteString("Kept", "three"));
    EXPECT_EQ(LastSettingsWriteFault().Kind, TSettingsFault::Locked);
  }
  const QString stray = testing::TestRoot() + "/stray";
  QFile file(stray);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  TRegistry elsewhere = TRegistry::ForHiveFile(stray + "/Vocaris/user.reg.ini");
  EXPECT_FALSE(elsewhere.OpenKey("Software\\Vocaris", true));
  EXPECT_EQ(LastSettingsWriteFault().Kind, TSettingsFault::NotAFolder);
  EXPECT_EQ(LastSettingsWriteFault().Path, stray);
  EXPECT_TRUE(reg.WriteString("Kept", "four"));
  EXPECT_EQ(LastSettingsWriteFault().Kind, TSettingsFault::None);
  EXPECT_EQ(reg.ReadString("Kept"), "four");
}

// Under a creation mask of 002 (accounts sharing a group), the folder the
// account's settings are made in is its alone.
TEST(Registry, TheUsersSettingsFolderIsMadePrivateWhateverTheMask) {
  const QByteArray before = qgetenv("VOCARIS_REGISTRY_USER");
  const QString fresh = testing::TestRoot() + "/fresh-config/Vocaris";
  qputenv("VOCARIS_REGISTRY_USER", QFile::encodeName(fresh + "/user.reg.ini"));
  const mode_t mask = ::umask(002);
  TRegistry reg;
  const bool written = reg.OpenKey("Software\\Vocaris", true) && reg.WriteString("Kept", "one");
  ::umask(mask);
  qputenv("VOCARIS_REGISTRY_USER", before);
  ASSERT_TRUE(written);
  EXPECT_EQ(ModeOf(fresh), mode_t(0700));
  EXPECT_EQ(ModeOf(fresh + "/user.reg.ini"), mode_t(0600));
}

// The process number of a run that has ended.
qint64 EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A lock file of the settings that no writer holds (a writer keeps a
// kernel lock on its own) was left by a writer that is gone when it says
// so: made whole before it took its name (this version's), or naming a
// process of this computer that has ended. One of an earlier version that
// names nothing that can be told (empty, not a lock's content, another
// computer) goes once nobody here holds it open and no kernel lock holds it
// for a second, where the toolkit alone would keep it out for ten.
TEST(Registry, ALockFileLeftByAWriterThatIsGoneDoesNotKeepWritesOut) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  const QString lock = RegistryHiveFile(RegistryRoot::CurrentUser) + ".lock";
  const QByteArray here = QSysInfo::machineHostName().toUtf8();
  const struct {
    const char* name;
    QByteArray content;
  } left[] = {{"empty", ""},
              {"not a lock's content", "\x01\x02garbage"},
              {"another computer's", "4242\nVocaris\nANOTHERPC\n"},
              {"another computer's, made whole", "4242\nVocaris\nANOTHERPC\nid\nboot\nlinked\n"},
              {"a process of this computer that ended", QByteArray::number(EndedProcess()) + "\nVocaris\n" + here + "\n"}};
  for (const auto& l : left) {
    SCOPED_TRACE(l.name);
    ASSERT_TRUE(testing::WriteBytes(lock, l.content));
    EXPECT_TRUE(reg.WriteString("Kept", l.name));
    EXPECT_EQ(reg.ReadString("Kept"), l.name);
    EXPECT_FALSE(QFileInfo::exists(lock));  // the writer's own lock gone with it
  }
}

// A writer that is not known gone keeps its lock, however long it takes:
// one holding the kernel lock; one of an earlier version naming a live
// process here, before it locks it or after it let it go; an empty one a
// process here holds open (an earlier version between making it and locking
// it). The write waits, then says the settings are held.
TEST(Registry, ALockFileOfALiveWriterKeepsWritesOut) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  const QString lock = RegistryHiveFile(RegistryRoot::CurrentUser) + ".lock";
  const QByteArray self = QByteArray::number(qint64(::getpid())) + "\n" +
                          QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName().toUtf8() + "\n" +
                          QSysInfo::machineHostName().toUtf8() + "\n";
  enum THold { Kernel, Named, OpenElsewhere };
  const struct {
    const char* name;
    QByteArray content;
    THold hold;
  } held[] = {{"empty, its kernel lock held", "", Kernel},
              {"made whole, its kernel lock held", "4242\nVocaris\nANOTHERPC\nid\nboot\nlinked\n", Kernel},
              {"an earlier version's, naming a live process here", self, Named},
              {"empty, held open by another process here", "", OpenElsewhere}};
  for (const auto& h : held) {
    SCOPED_TRACE(h.name);
    ASSERT_TRUE(testing::WriteBytes(lock, h.content));
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (h.hold == Kernel) ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QProcess holder;
    if (h.hold == OpenElsewhere) {
      holder.setStandardInputFile(lock);
      holder.start("sleep", {"60"});
      ASSERT_TRUE(holder.waitForStarted());
    }
    EXPECT_FALSE(reg.WriteString("Kept", h.name));
    EXPECT_EQ(LastSettingsWriteFault().Kind, TSettingsFault::Locked);
    EXPECT_TRUE(QFileInfo::exists(lock));
    ::close(fd);
    holder.kill();
    holder.waitForFinished();
    QFile::remove(lock);
  }
  EXPECT_TRUE(reg.WriteString("Kept", "free"));
}

}  // namespace vocaris
