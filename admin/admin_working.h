#pragma once
// What the administrator sees while an operation copies and checks a base
// (a large school's takes seconds): the hourglass, and a small note over the
// window that says the step and how far it has gone, both gone on every way
// out. The operation runs on the interface thread; its long steps report to
// AdminProgress, and each report lets the windows draw (a few times a
// second), while a blocking call that opens its own connection runs through
// AdminWhileWorking on a thread of its own as the windows draw. Meanwhile no
// click or key reaches the program's windows (no second operation starts
// inside the first), and a request to close a window (its close box,
// Alt+F4) is refused and answered in the note. A box or dialog the
// operation opens (a question, a refusal) takes the note away and is used as
// any box is.

#include <QString>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QWidget;
class QLabel;
class QObject;

namespace vocaris {

// The long steps of the operations, as the note names them. Wait: another
// program keeps a database from being read; said once it lasts a second.
enum class TAdminStep { Copy, Compare, Update, Check, Rebuild, Count, Wait };

class TAdminWorking {
public:
  TAdminWorking(QWidget* over, const QString& text);
  ~TAdminWorking();
  TAdminWorking(const TAdminWorking&) = delete;
  TAdminWorking& operator=(const TAdminWorking&) = delete;

  // Draws the note again with the last progress reported, and lets the
  // windows draw (user input is swallowed meanwhile). Interface thread only.
  void Pump();
  // The note's text and drawing, from the last progress reported.
  QString NoteText() const;
  void Refresh();

private:
  friend class TAdminWorkingFilter;
  void CloseRefused();

  QWidget* window_ = nullptr;
  QLabel* note_ = nullptr;
  QObject* filter_ = nullptr;
  QString text_;
  bool closeAsked_ = false;
  TAdminWorking* outer_ = nullptr;
};

// Reported by a long step, from any thread: what it does to which file
// (its name as the administrator knows it) and how far, in bytes (total 0:
// unknown). On the interface thread, while a note is shown, it lets the
// windows draw at most every few tens of milliseconds; elsewhere it only
// keeps the figures for the note. Cheap when no note is shown.
void AdminProgress(TAdminStep step, const QString& file, qint64 done = 0, qint64 total = 0);

// The text of the note shown now; empty when none (tests).
QString AdminWorkingNoteText();

// Runs `work` on a thread of its own while the interface thread keeps the
// windows drawn and answered (as above), then returns. `work` must touch no
// widget and use no database connection made on another thread: a call that
// opens its own connection inside (CheckDatabaseFile, RebuildDatabaseIndexes)
// is such a call. Without a note shown, or off the interface thread, `work`
// runs right here.
void AdminRunOffInterface(const std::function<void()>& work);

// The same, returning what `work` returns:
//   const TDatabaseCheck c = AdminWhileWorking([&] { return CheckDatabaseFile(file, which, &table, &reason); });
template <class F>
auto AdminWhileWorking(F&& work) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    AdminRunOffInterface([&work] { work(); });
  } else {
    std::optional<R> result;
    AdminRunOffInterface([&work, &result] { result.emplace(work()); });
    return std::move(*result);
  }
}

}  // namespace vocaris
