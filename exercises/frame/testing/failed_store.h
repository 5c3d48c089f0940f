#pragma once
// For tests: a store of a pupil's session that fails at the session's end,
// each way the base can refuse it and each way the session can end. The
// session is then neither stored nor lost: the pupil is told, it is kept,
// and the next start offers it; stored from there, its row holds the
// pupil's figures as the window counted them.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlQuery>
#include <QVariantList>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <utime.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "exercises/frame/pupil_settings.h"
#include "exercises/frame/testing/desktop_session_end.h"
#include "exercises/frame/testing/dialog_sweep.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/testing/disk_full.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/main_window.h"
#include "shell/session_report.h"
#include "shell/store_wait.h"
#include "shell/unsaved_session.h"

namespace vocaris::testing {

// The program's time moves on whenever the program waits on `clock` (the
// test's virtual clock, when there is one), as the real one would: a wait
// for a lock then ends.
class TClockMover {
public:
  explicit TClockMover(TVirtualClock* clock) : clock_(clock) {
    if (!clock_) return;
    const int idle = clock_->Sleepers();
    mover_ = std::thread([this, idle] {
      while (!stop_) {
        if (clock_->Sleepers() > idle)
          clock_->AdvanceMs(50);
        else
          std::this_thread::yield();
      }
    });
  }
  ~TClockMover() {
    stop_ = true;
    if (mover_.joinable()) mover_.join();
  }
  TClockMover(const TClockMover&) = delete;
  TClockMover& operator=(const TClockMover&) = delete;

private:
  TVirtualClock* clock_;
  std::atomic<bool> stop_{false};
  std::thread mover_;
};

// The base's folders and files made read-only, as a share mounted read-only
// or a base whose rights were taken back leaves them. Root writes through
// modes: this thread (where the stores run) gives up that right meanwhile.
class TReadOnlyBase {
public:
  explicit TReadOnlyBase(TVirtualClock* clock) : time_(clock) {
    const QString base = TestBaseFolder();
    for (const QString& folder : {QStringLiteral("/Base"), QStringLiteral("/ShemaBase"), QStringLiteral("/NetDir")}) {
      QDirIterator files(base + folder, QDir::Files | QDir::Hidden);
      while (files.hasNext()) Take(files.next(), 0444);
      Take(base + folder, 0555);
    }
    if (::geteuid() != 0) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header, caps_) != 0) return;
    saved_ = caps_[0].effective;
    caps_[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = ::syscall(SYS_capset, &header, caps_) == 0;
  }
  ~TReadOnlyBase() {
    if (dropped_) {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      caps_[0].effective = saved_;
      ::syscall(SYS_capset, &header, caps_);
    }
    for (auto it = modes_.rbegin(); it != modes_.rend(); ++it)
      ::chmod(QFile::encodeName(it->first).constData(), it->second);
  }
  TReadOnlyBase(const TReadOnlyBase&) = delete;
  TReadOnlyBase& operator=(const TReadOnlyBase&) = delete;

private:
  void Take(const QString& path, mode_t mode) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return;
    modes_.emplace_back(path, st.st_mode & 07777);
    ::chmod(QFile::encodeName(path).constData(), mode);
  }
  std::vector<std::pair<QString, mode_t>> modes_;
  __user_cap_data_struct caps_[2]{};
  uint32_t saved_ = 0;
  bool dropped_ = false;
  TClockMover time_;
};

// The results lock held by another computer past the wait for it: the
// session is kept at once, and the program's own thread gives up waiting
// for it (here within a moment) while it is still held.
class TResultsLockHeld {
public:
  explicit TResultsLockHeld(TVirtualClock* clock) : path_(TestBaseFolder() + "/NetDir/Vcdata1db.jlk"), time_(clock) {
    QFile held(path_);
    EXPECT_TRUE(held.open(QIODevice::WriteOnly | QIODevice::Truncate));
    held.write("ljqzn31\r\nPC2");
    SetBackgroundStoreWaitForTesting(300);
  }
  ~TResultsLockHeld() {
    EXPECT_TRUE(SettleBackgroundStoresForTesting());
    SetBackgroundStoreWaitForTesting(0);
    QFile::remove(path_);
  }
  TResultsLockHeld(const TResultsLockHeld&) = delete;
  TResultsLockHeld& operator=(const TResultsLockHeld&) = delete;

private:
  QString path_;
  TClockMover time_;
};

// The last row stored, in the columns that carry a pupil's figures.
inline QVariantList LastStoredFigures() {
  return Row(QStringLiteral("SELECT Utilisateur, Session, Score, Questions, Duree FROM VocarData ORDER BY rowid DESC "
                            "LIMIT 1"));
}

// The next start stores the one kept session (`pupil`'s, marked `mark`,
// with what was said of its failure) without a word, nobody being logged in
// yet: the row is the one kept, and the pupil's profile shows its mark. The
// pupil is told at their login, once. `rows`: the rows stored before.
inline void ExpectTheNextStartStoresItForItsPupil(const QString& pupil, int mark, int rows) {
  const QList<TKeptSession> kept = KeptUnsavedSessions();
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(kept[0].Session.Pupil, pupil);
  EXPECT_EQ(kept[0].Session.Mark, mark);
  EXPECT_EQ(kept[0].Session.Row.value("Score").toInt(), mark);
  EXPECT_TRUE(kept[0].Why.contains(GetMessageText(451).trimmed())) << kept[0].Why.toStdString();
  TForm_Vocaris next;
  Dialogs().Clear();
  TellSessionsOfLastRun();
  for (const QString& text : Dialogs().ShownTexts()) EXPECT_FALSE(text.contains(pupil)) << text.toStdString();
  EXPECT_EQ(StoredRows(), rows + 1);
  const QVariantList stored = LastStoredFigures();
  ASSERT_EQ(stored.size(), 5);
  for (const auto& [i, field] : {std::pair{0, "Utilisateur"}, {1, "Session"}, {2, "Score"}, {3, "Questions"}, {4, "Duree"}})
    EXPECT_EQ(stored[i].toString(), kept[0].Session.Row.value(field).toString()) << field;
  EXPECT_EQ(Count(QString::fromUtf8("SELECT \"Last score\" FROM VocarUser WHERE \"Prénom\" = '%1'").arg(pupil)), mark);
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  Dialogs().Clear();
  StoreKeptSessionsAtLogin(pupil);
  ASSERT_EQ(Dialogs().ShownTexts().size(), 1) << "told at the login";
  const QString told = Dialogs().ShownTexts()[0];
  EXPECT_TRUE(told.contains(pupil) && told.contains(QString::number(mark) + QStringLiteral(" sur 20")) &&
              told.contains(QStringLiteral("l'est maintenant")))
      << told.toStdString();
  Dialogs().Clear();
  TellSessionsOfLastRun();
  StoreKeptSessionsAtLogin(pupil);
  EXPECT_TRUE(Dialogs().ShownTexts().isEmpty()) << "told once";
  EXPECT_EQ(StoredRows(), rows + 1) << "stored once";
  next.close();
  Settle();
}

// A real end whose write the base refuses: nothing waits for a click, no row
// is there, and the next start offers the pupil's session, saying it was not
// saved and why, and stores it once.
inline void ExpectARefusedWriteAtTheEndIsOfferedAtTheNextStart(const TSessionSteps& steps) {
  TForm_Vocaris main;
  int shown = -1;
  steps.Score(main, shown);
  if (::testing::Test::HasFatalFailure()) return;
  const int rows = StoredRows();
  // The base refuses the row by a trigger of the test's own, which the
  // programs would otherwise refuse to open the base for.
  const TForeignTriggersAllowedForTesting refusingTrigger;
  auto refuse = [](bool on) {
    TDataModuleUse module;
    QSqlQuery q(module->Base());
    return q.exec(on ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON VocarData BEGIN SELECT RAISE(ABORT, "
                                      "'full'); END")
                     : QStringLiteral("DROP TRIGGER refuse"));
  };
  ASSERT_TRUE(refuse(true));
  Dialogs().Clear();
  EXPECT_TRUE(EndDesktopSession(kDesktopEnds[1], main));
  EXPECT_FALSE(steps.WindowOpen());
  ASSERT_TRUE(refuse(false));
  EXPECT_EQ(StoredRows(), rows);
  EXPECT_TRUE(TakeSessionsKeptAtSessionEnd().isEmpty()) << "not told as stored";
  main.close();
  Settle();
  if (steps.Between) steps.Between();
  ASSERT_NO_FATAL_FAILURE(ExpectTheNextStartStoresItForItsPupil(steps.Pupil, shown, rows));
}

// Every way the store fails, at every way the session ends: the session
// scored by `steps` is not stored, the pupil is told, and the next start
// offers it and stores it with those figures.
inline void ExpectAFailedStoreIsKeptForTheNextStart(const TSessionSteps& steps) {
  InstallDesktopEndHandlers();
  enum TFailure { ReadOnly, LockHeld };
  enum TEnd { OwnWayAutoSave, CloseBoxYes, Sigterm };
  const std::pair<TFailure, const char*> failures[] = {{ReadOnly, "the base read-only"},
                                                       {LockHeld, "the results lock held past its wait"}};
  const std::pair<TEnd, const char*> ends[] = {
      {OwnWayAutoSave, "its own way home, results saved automatically"},
      {CloseBoxYes, "the close box, the pupil saying Yes"},
      {Sigterm, "SIGTERM"}};
  for (const auto& [failure, failureName] : failures) {
    for (const auto& [end, endName] : ends) {
      SCOPED_TRACE(std::string(failureName) + ", " + endName);
      const int rows = StoredRows();
      int shown = -1;
      int questions = -1;
      {
        TForm_Vocaris main;
        steps.Score(main, shown);
        if (::testing::Test::HasFatalFailure()) return;
        questions = steps.Questions();
        if (end == OwnWayAutoSave) steps.SetAutoSave(true);
        Dialogs().Clear();
        {
          std::unique_ptr<TReadOnlyBase> readOnly;
          std::unique_ptr<TResultsLockHeld> lockHeld;
          if (failure == ReadOnly)
            readOnly = std::make_unique<TReadOnlyBase>(steps.Clock);
          else
            lockHeld = std::make_unique<TResultsLockHeld>(steps.Clock);
          switch (end) {
            case OwnWayAutoSave: (steps.Return ? steps.Return : steps.Leave)(); break;
            case CloseBoxYes:
              CloseByWindowManager(*steps.Window());
              Settle();
              Settle();
              break;
            case Sigterm: EndDesktopSession(kDesktopEnds[1], main); break;
          }
        }
        EXPECT_EQ(StoredRows(), rows);
        // Told at once, but at the desktop's end, where nobody is there to
        // read it: the refusal then waits with the session.
        if (end != Sigterm) {
          EXPECT_TRUE(RefusalShown()) << Dialogs().ShownTexts().join(" | ").toStdString();
          bool toldKept = false;
          for (const QString& text : Dialogs().ShownTexts()) toldKept = toldKept || text.contains(KeptSessionNote());
          EXPECT_TRUE(toldKept) << Dialogs().ShownTexts().join(" | ").toStdString();
        }
        // Nothing of it is left to ask about or store in the window.
        if (steps.WindowOpen()) {
          Dialogs().Clear();
          steps.Leave();
          for (const QString& text : Dialogs().ShownTexts()) EXPECT_FALSE(text.contains(steps.Pupil)) << text.toStdString();
        }
        EXPECT_FALSE(steps.WindowOpen());
        EXPECT_EQ(StoredRows(), rows);
        main.close();
        Settle();
      }
      if (steps.Between) steps.Between();
      ASSERT_NO_FATAL_FAILURE(ExpectTheNextStartStoresItForItsPupil(steps.Pupil, shown, rows));
      // The figures the window counted are the row's.
      const QVariantList stored = LastStoredFigures();
      ASSERT_EQ(stored.size(), 5);
      EXPECT_EQ(stored[2].toInt(), shown);
      EXPECT_EQ(stored[3].toInt(), questions);
      if (steps.Between) steps.Between();
    }
  }
}

// A session whose store failed at its end is stored at the next occasion,
// before the session then stored, which stays the pupil's last session.
inline void ExpectAKeptSessionGoesInWithTheNextOne(const TSessionSteps& steps) {
  int first = -1, second = -1;
  const int rows = StoredRows();
  {
    TForm_Vocaris main;
    steps.Score(main, first);
    if (::testing::Test::HasFatalFailure()) return;
    steps.SetAutoSave(true);
    {
      const TReadOnlyBase readOnly(steps.Clock);
      steps.Leave();
    }
    ASSERT_EQ(KeptUnsavedSessions().size(), 1);
    main.close();
    Settle();
  }
  if (steps.Between) steps.Between();
  {
    TForm_Vocaris main;
    steps.Score(main, second);
    steps.AnswerMore(second);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_NE(second, first);
    steps.SetAutoSave(true);
    Dialogs().Clear();
    steps.Leave();
    EXPECT_FALSE(RefusalShown());
    main.close();
    Settle();
  }
  if (steps.Between) steps.Between();
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  EXPECT_EQ(StoredRows(), rows + 2);
  EXPECT_EQ(Count("SELECT Score FROM VocarData ORDER BY rowid LIMIT 1 OFFSET " + QString::number(rows)), first);
  EXPECT_EQ(LastStoredMark(), second);
  EXPECT_EQ(Count(QString::fromUtf8("SELECT \"Last score\" FROM VocarUser WHERE \"Prénom\" = '%1'").arg(steps.Pupil)),
            second);
}

// The folder of the user's settings replaced by a file, as a stray file
// left there does.
class TSettingsFolderIsAFile {
public:
  TSettingsFolderIsAFile() : folder_(QFileInfo(RegistryHiveFile(RegistryRoot::CurrentUser)).absolutePath()) {
    EXPECT_TRUE(QDir().rename(folder_, folder_ + ".aside"));
    QFile stray(folder_);
    EXPECT_TRUE(stray.open(QIODevice::WriteOnly));
  }
  ~TSettingsFolderIsAFile() {
    QFile::remove(folder_);
    QDir().rename(folder_ + ".aside", folder_);
  }
  TSettingsFolderIsAFile(const TSettingsFolderIsAFile&) = delete;
  TSettingsFolderIsAFile& operator=(const TSettingsFolderIsAFile&) = delete;

private:
  QString folder_;
};

// The user settings' lock held by another writer for as long as this lives
// (kept fresh, so that it never looks abandoned).
class TSettingsLockHeld {
public:
  TSettingsLockHeld() : lock_(RegistryHiveFile(RegistryRoot::CurrentUser) + ".lock") {
    EXPECT_TRUE(lock_.tryLock(0));
    path_ = QFile::encodeName(RegistryHiveFile(RegistryRoot::CurrentUser) + ".lock").toStdString();
    fresh_ = std::thread([this] {
      while (!stop_) {
        ::utime(path_.c_str(), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
  }
  ~TSettingsLockHeld() {
    stop_ = true;
    fresh_.join();
    lock_.unlock();
  }
  TSettingsLockHeld(const TSettingsLockHeld&) = delete;
  TSettingsLockHeld& operator=(const TSettingsLockHeld&) = delete;

private:
  QLockFile lock_;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread fresh_;
};

// Whether a text shown says the session is kept.
inline bool KeptSaid() {
  for (const QString& text : Dialogs().ShownTexts())
    if (text.contains(KeptSessionNote())) return true;
  return false;
}

// The session's name of the last row stored.
inline QString LastStoredSessionName() {
  return Row(QStringLiteral("SELECT Session FROM VocarData ORDER BY rowid DESC LIMIT 1")).value(0).toString();
}

// Whether `text` names `pupil`'s session of the exercise (the one stored
// last) and its mark, as a pupil who lets it go can give them to the teacher.
inline bool NamesSessionAndMark(const QString& text, const QString& pupil, int mark) {
  const QString session = SessionDisplayName(LastStoredSessionName());
  return text.contains(pupil) && !session.isEmpty() && text.contains(session) &&
         (text.contains(QString::number(mark) + QStringLiteral(" sur 20")) ||
          text.contains(QString::number(mark) + QStringLiteral(" out of 20")));
}

// The session lost at the desktop's end is told at its pupil's login after
// the next start, once: the session, its mark and `causes`, without the
// advice of that moment or the settings' path; never to another pupil.
inline void ExpectToldLostAtTheNextLogin(const QString& pupil, int mark, const QStringList& causes) {
  TellSessionsOfLastRun();
  EXPECT_TRUE(TakeSessionsKeptAtSessionEnd(QStringLiteral("Somebody else")).isEmpty());
  const QStringList told = TakeSessionsKeptAtSessionEnd(pupil);
  ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
  EXPECT_TRUE(NamesSessionAndMark(told[0], pupil, mark)) << told[0].toStdString();
  EXPECT_TRUE(told[0].contains(QString::fromUtf8("n'a pas pu être enregistrée")) ||
              told[0].contains(QStringLiteral("could not be saved")))
      << told[0].toStdString();
  for (const QString& cause : causes) EXPECT_TRUE(told[0].contains(cause)) << told[0].toStdString();
  EXPECT_TRUE(told[0].contains(QString::fromUtf8("montrez ce message à votre professeur")) &&
              !told[0].contains(QString::fromUtf8("réessayez")) && !told[0].contains(QString::fromUtf8("libérez")) &&
              !told[0].contains(TestRoot()))
      << told[0].toStdString();
  TellSessionsOfLastRun();
  EXPECT_TRUE(TakeSessionsKeptAtSessionEnd(pupil).isEmpty()) << "told once";
}

// Neither the base nor the settings take the session, each way the settings
// can fail, at each way the session ends. Never is the session said to be
// kept: the pupil is told why it is not (the base's cause and the
// settings'), in a box that names the session and its mark, and the Retry
// offered once space is back stores it, once. At the desktop's end nobody is
// there to answer: nothing is said and nothing is kept, and the pupil's
// next login names the session lost, its mark and both causes (unless no
// file at all could be written).
inline void ExpectASessionNeitherStoredNorKeptIsNeverSaidKept(const TSessionSteps& steps) {
  InstallDesktopEndHandlers();
  enum TFailure { DiskFull, FolderIsAFile, LockHeld };
  enum TEnd { OwnWayAutoSave, CloseBoxYes, Sigterm };
  const struct {
    TFailure failure;
    const char* name;
    const char* said;    // the settings' cause, as the pupil reads it
    const char* wayOut;  // and what puts that cause right, not another's
    const char* toldLost;  // the settings' cause told at the next login
  } failures[] = {{DiskFull, "a full disk", "le disque de vos réglages est plein", "libérez-y de la place", ""},
                  {FolderIsAFile, "a file at the settings folder", "à la place du dossier des réglages",
                   "déplacez ce fichier ailleurs", "un fichier était à la place du dossier des réglages"},
                  {LockHeld, "the settings' lock held", "un autre programme écrit vos réglages", "fermez ce programme",
                   "un autre programme écrivait vos réglages"}};
  const std::pair<TEnd, const char*> ends[] = {{OwnWayAutoSave, "its own way home, results saved automatically"},
                                               {CloseBoxYes, "the close box, the pupil saying Yes"},
                                               {Sigterm, "SIGTERM"}};
  for (const auto& f : failures) {
    for (const auto& [end, endName] : ends) {
      SCOPED_TRACE(std::string(f.name) + ", " + endName);
      const int rows = StoredRows();
      int shown = -1;
      TForm_Vocaris main;
      steps.Score(main, shown);
      if (::testing::Test::HasFatalFailure()) return;
      if (end == OwnWayAutoSave) steps.SetAutoSave(true);
      Dialogs().Clear();
      std::unique_ptr<TDiskFull> full;
      std::unique_ptr<TReadOnlyBase> readOnly;
      std::unique_ptr<TSettingsFolderIsAFile> folder;
      std::unique_ptr<TSettingsLockHeld> lock;
      const auto lift = [&] {
        full.reset();
        lock.reset();
        folder.reset();
        readOnly.reset();
      };
      if (f.failure == DiskFull) {
        full = std::make_unique<TDiskFull>(0);
      } else {
        readOnly = std::make_unique<TReadOnlyBase>(steps.Clock);
        if (f.failure == FolderIsAFile)
          folder = std::make_unique<TSettingsFolderIsAFile>();
        else
          lock = std::make_unique<TSettingsLockHeld>();
      }
      // The box that says the session is not kept either: space is freed
      // (the failure lifted) and the pupil tries again.
      int retries = 0;
      QString retryBox;
      Dialogs().SetBoxHandler([&](TMessageBox& box) {
        if (!box.Button(DialogButton::Retry) || !box.Button(DialogButton::Cancel)) return;
        ++retries;
        retryBox = box.Text()->text();
        lift();
        Dialogs().QueueAnswer(mrRetry);
      });
      switch (end) {
        case OwnWayAutoSave: (steps.Return ? steps.Return : steps.Leave)(); break;
        case CloseBoxYes:
          CloseByWindowManager(*steps.Window());
          Settle();
          Settle();
          break;
        case Sigterm: EndDesktopSession(kDesktopEnds[1], main); break;
      }
      Dialogs().SetBoxHandler(nullptr);
      lift();
      const QStringList texts = Dialogs().ShownTexts();
      EXPECT_FALSE(KeptSaid()) << texts.join(" | ").toStdString();
      if (end == Sigterm) {
        EXPECT_EQ(retries, 0);
        EXPECT_EQ(StoredRows(), rows);
        EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
        // A disk full for every file of the computer takes no note anywhere.
        if (f.failure == DiskFull)
          EXPECT_TRUE(TakeSessionsKeptAtSessionEnd().isEmpty());
        else
          ExpectToldLostAtTheNextLogin(steps.Pupil, shown, {QString::fromUtf8(f.toldLost)});
      } else {
        EXPECT_EQ(retries, 1) << texts.join(" | ").toStdString();
        bool toldWhy = false;
        for (const QString& text : texts)
          toldWhy = toldWhy || (text.contains(GetMessageText(451).trimmed()) && text.contains(QString::fromUtf8(f.said)) &&
                                text.contains(QString::fromUtf8(f.wayOut)) &&
                                text.contains(QString::fromUtf8("gardée sur cet ordinateur non plus")));
        EXPECT_TRUE(toldWhy) << texts.join(" | ").toStdString();
        EXPECT_EQ(StoredRows(), rows + 1);
        EXPECT_EQ(LastStoredMark(), shown);
        EXPECT_TRUE(NamesSessionAndMark(retryBox, steps.Pupil, shown)) << retryBox.toStdString();
        EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
      }
      if (steps.WindowOpen()) steps.Leave();
      EXPECT_FALSE(steps.WindowOpen());
      EXPECT_EQ(StoredRows(), end == Sigterm ? rows : rows + 1) << "stored once";
      main.close();
      Settle();
      if (steps.Between) steps.Between();
    }
  }
}

// The desktop's logout over a scored session that neither the base nor the
// settings take, with the project's session manager. A manager that lets the
// program speak is asked for leave, and the box that names the session and
// its mark is shown: Retry once space is freed stores it once (and the next
// start says it was stored as the session ended), Cancel loses it. A manager
// that refuses gets no request and no box is shown; the pupil's next login
// names the session lost, its mark and both causes.
inline void ExpectALogoutAsksLeaveToSpeakWhenNothingTakesTheSession(const TSessionSteps& steps) {
  InstallDesktopEndHandlers();
  enum TWay { GrantedRetry, GrantedCancel, Refused };
  const std::pair<TWay, const char*> ways[] = {{GrantedRetry, "leave given, space freed, Retry"},
                                               {GrantedCancel, "leave given, Cancel"},
                                               {Refused, "no leave"}};
  for (const auto& [way, name] : ways) {
    SCOPED_TRACE(name);
    const int rows = StoredRows();
    int shown = -1;
    TXsmpManager manager(way == Refused ? QStringList{"--no-first-save", "--no-interaction"}
                                        : QStringList{"--no-first-save"});
    ASSERT_TRUE(JoinDesktopSessionManager(manager.Address()));
    const QByteArray id = DesktopSessionClientId();
    QStringList boxes;
    {
      TForm_Vocaris main;
      steps.Score(main, shown);
      if (::testing::Test::HasFatalFailure()) return;
      Dialogs().Clear();
      // A full disk for both in the box's ways (space is freed in the box);
      // with no leave, two refusals that leave room for the closing note.
      std::unique_ptr<TDiskFull> full;
      std::unique_ptr<TReadOnlyBase> readOnly;
      std::unique_ptr<TSettingsFolderIsAFile> folder;
      if (way == Refused) {
        readOnly = std::make_unique<TReadOnlyBase>(steps.Clock);
        folder = std::make_unique<TSettingsFolderIsAFile>();
      } else {
        full = std::make_unique<TDiskFull>(0);
      }
      Dialogs().SetBoxHandler([&](TMessageBox& box) {
        if (!box.Button(DialogButton::Retry) || !box.Button(DialogButton::Cancel)) return;
        boxes << box.Text()->text();
        if (way == GrantedRetry) full.reset();
        Dialogs().QueueAnswer(way == GrantedRetry ? mrRetry : mrCancel);
      });
      EndDesktopSession(kDesktopEnds[0], main, &manager);
      Dialogs().SetBoxHandler(nullptr);
      full.reset();
      folder.reset();
      readOnly.reset();
      EXPECT_FALSE(steps.WindowOpen());
    }
    if (::testing::Test::HasFatalFailure()) return;
    bool asked = false;
    for (const QByteArray& line : manager.Lines()) asked = asked || line == "interact " + id;
    EXPECT_EQ(asked, way != Refused);
    EXPECT_EQ(boxes.size(), way == Refused ? 0 : 1) << Dialogs().ShownTexts().join(" | ").toStdString();
    EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    EXPECT_EQ(StoredRows(), way == GrantedRetry ? rows + 1 : rows) << "stored once, or not at all";
    if (way == GrantedRetry) {
      EXPECT_EQ(LastStoredMark(), shown);
      const QStringList told = TakeSessionsKeptAtSessionEnd(steps.Pupil);
      ASSERT_EQ(told.size(), 1);
      EXPECT_TRUE(NamesSessionAndMark(told[0], steps.Pupil, shown)) << told[0].toStdString();
    }
    // The session's name is the one the first way stored.
    if (way == GrantedCancel) EXPECT_TRUE(TakeSessionsKeptAtSessionEnd().isEmpty()) << "Cancel loses only what it said";
    if (way != Refused) {
      ASSERT_EQ(boxes.size(), 1);
      EXPECT_TRUE(NamesSessionAndMark(boxes[0], steps.Pupil, shown)) << boxes[0].toStdString();
      EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("le disque de vos réglages est plein"))) << boxes[0].toStdString();
    } else {
      ExpectToldLostAtTheNextLogin(steps.Pupil, shown,
                                   {QString::fromUtf8("un fichier était à la place du dossier des réglages")});
    }
    if (steps.Between) steps.Between();
  }
}

// An index of the results table damaged on the disk (its root page
// overwritten), as a one-bit fault or a bad sector leaves it: the base still
// opens, and a row cannot be written. The page comes back as it was.
class TDamagedResultsIndex {
public:
  TDamagedResultsIndex() : file_(TestBaseFolder() + "/Base/Base.abs") {
    int root = 0, pageSize = 0;
    {
      TDataModuleUse module;
      QSqlQuery q(module->Base());
      if (q.exec("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND tbl_name = 'VocarData' AND rootpage > 1 "
                 "LIMIT 1") &&
          q.next())
        root = q.value(0).toInt();
      if (q.exec("PRAGMA page_size") && q.next()) pageSize = q.value(0).toInt();
      module->CloseDatabaseSession();
    }
    EXPECT_GT(root, 1);
    EXPECT_GT(pageSize, 0);
    QFile f(file_);
    if (root <= 1 || pageSize <= 0 || !f.open(QIODevice::ReadWrite)) return;
    offset_ = qint64(root - 1) * pageSize;
    f.seek(offset_);
    page_ = f.read(pageSize);
    f.seek(offset_);
    f.write(QByteArray(pageSize, '\x5a'));
    // The change counter moves on, so that no open connection keeps the page as it was.
    f.seek(24);
    f.write(QByteArray::fromHex("7fffff01"));
  }
  ~TDamagedResultsIndex() {
    if (page_.isEmpty()) return;
    if (DataModule1) DataModule1->CloseDatabaseSession();
    QFile f(file_);
    if (!f.open(QIODevice::ReadWrite)) return;
    f.seek(offset_);
    f.write(page_);
    f.seek(24);
    f.write(QByteArray::fromHex("7fffff02"));
  }
  TDamagedResultsIndex(const TDamagedResultsIndex&) = delete;
  TDamagedResultsIndex& operator=(const TDamagedResultsIndex&) = delete;

private:
  QString file_;
  qint64 offset_ = 0;
  QByteArray page_;
};

// Every cause of a failed store, said in the one sentence every exercise
// uses, with the session kept: the base read-only, the disk full, the base
// damaged, the base in use (another computer's lock kept past the wait).
inline void ExpectEachFailedStoreSaysItsCause(const TSessionSteps& steps) {
  enum TCause { ReadOnly, DiskFull, Damaged, InUse };
  const std::pair<TCause, TStoreFault> causes[] = {{ReadOnly, TStoreFault::ReadOnly},
                                                   {DiskFull, TStoreFault::DiskFull},
                                                   {Damaged, TStoreFault::Damaged},
                                                   {InUse, TStoreFault::InUse}};
  for (const auto& [cause, fault] : causes) {
    // A base in use has the session kept at once: nothing to try again.
    const QString said = StoreFaultText(fault, cause == InUse);
    SCOPED_TRACE(said.toStdString());
    const int rows = StoredRows();
    int shown = -1;
    {
      TForm_Vocaris main;
      steps.Score(main, shown);
      if (::testing::Test::HasFatalFailure()) return;
      steps.SetAutoSave(true);
      Dialogs().Clear();
      {
        std::unique_ptr<TReadOnlyBase> readOnly;
        std::unique_ptr<TDiskFull> full;
        std::unique_ptr<TDamagedResultsIndex> damaged;
        std::unique_ptr<TResultsLockHeld> held;
        switch (cause) {
          case ReadOnly: readOnly = std::make_unique<TReadOnlyBase>(steps.Clock); break;
          case DiskFull:
            full = std::make_unique<TDiskFull>(0);
            // The settings cannot take it either: space is freed, and the
            // pupil tries again while the base still refuses it.
            Dialogs().SetBoxHandler([&](TMessageBox& box) {
              if (!box.Button(DialogButton::Retry) || !box.Button(DialogButton::Cancel)) return;
              full.reset();
              readOnly = std::make_unique<TReadOnlyBase>(steps.Clock);
              Dialogs().QueueAnswer(mrRetry);
            });
            break;
          case Damaged: damaged = std::make_unique<TDamagedResultsIndex>(); break;
          case InUse: held = std::make_unique<TResultsLockHeld>(steps.Clock); break;
        }
        steps.Leave();
        Dialogs().SetBoxHandler(nullptr);
      }
      EXPECT_EQ(StoredRows(), rows);
      // The first refusal said names the cause (the way on, if any, follows).
      QString refusal;
      for (const QString& text : Dialogs().ShownTexts())
        if (refusal.isEmpty() && text.contains(GetMessageText(451).trimmed())) refusal = text;
      EXPECT_TRUE(refusal.contains(said)) << Dialogs().ShownTexts().join(" | ").toStdString();
      // Whatever else the window could not write on its way out (the
      // pupil's settings) is said in the same words, not as a lock file
      // that "nothing" was written past, after the session was told kept.
      int settingsSaid = 0;
      for (const QString& text : Dialogs().ShownTexts()) {
        EXPECT_FALSE(text.contains(QLatin1String(kUsersLock))) << text.toStdString();
        if (!text.startsWith(SettingsNotSavedSentence())) continue;
        ++settingsSaid;
        EXPECT_TRUE(text.contains(StoreFaultText(TStoreFault::ReadOnly)) || text.contains(said)) << text.toStdString();
      }
      EXPECT_LE(settingsSaid, 1) << Dialogs().ShownTexts().join(" | ").toStdString();
      EXPECT_TRUE(KeptSaid()) << Dialogs().ShownTexts().join(" | ").toStdString();
      EXPECT_EQ(KeptUnsavedSessions().size(), 1);
      EXPECT_FALSE(steps.WindowOpen());
      main.close();
      Settle();
    }
    if (steps.Between) steps.Between();
    // Once the base takes it again, it goes in.
    EXPECT_TRUE(StoreKeptSessions());
    EXPECT_EQ(StoredRows(), rows + 1);
    EXPECT_EQ(LastStoredMark(), shown);
  }
}

// Anne's session kept on a computer that Lucie uses too: Lucie's starts and
// logins show nothing of it and drop nothing, and a start on a base found
// read-only tries nothing; at a start where the base takes it, it goes in
// quietly, once, with the mark and duration Anne saw, and Anne alone is
// told, at her login. `other`: the other pupil.
inline void ExpectAKeptSessionIsItsOwnPupils(const TSessionSteps& steps, const QString& other,
                                             const std::function<void(TForm_Vocaris&, const QString&)>& logIn) {
  const int rows = StoredRows();
  int shown = -1;
  {
    TForm_Vocaris main;
    steps.Score(main, shown);
    if (::testing::Test::HasFatalFailure()) return;
    steps.SetAutoSave(true);
    {
      const TReadOnlyBase readOnly(steps.Clock);
      steps.Leave();
    }
    main.close();
    Settle();
  }
  if (steps.Between) steps.Between();
  ASSERT_EQ(KeptUnsavedSessions().size(), 1);
  const TKeptSession kept = KeptUnsavedSessions().first();
  const auto nothingOfIt = [&] {
    for (const QString& text : Dialogs().ShownTexts())
      EXPECT_FALSE(text.contains(steps.Pupil) || text.contains(QString::number(shown) + " sur 20")) << text.toStdString();
    EXPECT_EQ(KeptUnsavedSessions().size(), 1) << "nothing dropped";
    EXPECT_EQ(StoredRows(), rows);
  };
  {
    // The start found the base read-only: no store is tried, nothing shown.
    SCOPED_TRACE("a start on a read-only base, the other pupil's login");
    TForm_Vocaris main;
    BaseReadOnly = true;
    Dialogs().Clear();
    TellSessionsOfLastRun();
    logIn(main, other);
    nothingOfIt();
    BaseReadOnly = false;
    main.close();
    Settle();
  }
  if (steps.Between) steps.Between();
  {
    // The base refuses under the program: the other pupil's start and login
    // try it, and it stays kept, unseen.
    SCOPED_TRACE("the other pupil's start and login, the base refusing");
    TForm_Vocaris main;
    Dialogs().Clear();
    {
      const TReadOnlyBase readOnly(steps.Clock);
      TellSessionsOfLastRun();
      logIn(main, other);
    }
    nothingOfIt();
    main.close();
    Settle();
  }
  if (steps.Between) steps.Between();
  {
    SCOPED_TRACE("the other pupil's start and login, the base taking it");
    TForm_Vocaris main;
    Dialogs().Clear();
    TellSessionsOfLastRun();
    logIn(main, other);
    for (const QString& text : Dialogs().ShownTexts()) EXPECT_FALSE(text.contains(steps.Pupil)) << text.toStdString();
    EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    EXPECT_EQ(StoredRows(), rows + 1);
    main.close();
    Settle();
  }
  if (steps.Between) steps.Between();
  const QVariantList stored = LastStoredFigures();
  ASSERT_EQ(stored.size(), 5);
  EXPECT_EQ(stored[0].toString(), steps.Pupil);
  EXPECT_EQ(stored[2].toInt(), shown);
  EXPECT_EQ(stored[3].toString(), kept.Session.Row.value("Questions").toString());
  EXPECT_EQ(stored[4].toString(), kept.Session.Row.value("Duree").toString());
  {
    SCOPED_TRACE("the pupil's own login");
    TForm_Vocaris main;
    Dialogs().Clear();
    TellSessionsOfLastRun();
    logIn(main, steps.Pupil);
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1) << Dialogs().ShownTexts().join(" | ").toStdString();
    const QString told = Dialogs().ShownTexts()[0];
    EXPECT_TRUE(told.contains(steps.Pupil) && told.contains(QString::number(shown) + " sur 20")) << told.toStdString();
    EXPECT_EQ(StoredRows(), rows + 1) << "stored once";
    main.close();
    Settle();
  }
  if (steps.Between) steps.Between();
}

}  // namespace vocaris::testing
