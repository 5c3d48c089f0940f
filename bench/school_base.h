#pragma once
// The base of a large school, for the benchmarks: pupils with their tutors
// and sessions, one or two a day each, from the first of September 2015.

#include <sched.h>

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <vector>

namespace vocaris::bench {

constexpr int kSchoolPupils = 1000;
constexpr int kSchoolSessions = 500000;

QString SchoolPupilName(int pupil);
QString SchoolTutorName(int pupil);
// The day of session n (sessions are numbered pupil after pupil, day after day).
QDate SchoolSessionDay(int n, int pupils = kSchoolPupils);

// Creates the tables (with the kept counts) in an open, empty main database
// and fills sessions [first, first + count) of `pupils` pupils; false on any
// error. The pupils are always all there.
bool FillSchoolBase(QSqlDatabase db, int first, int count, int pupils = kSchoolPupils);

// A whole base folder (Base/Base.abs and ShemaBase/SchemaBase.abs) in
// `folder`, filled as above; false on any error.
bool MakeSchoolBase(const QString& folder, int first, int count, int pupils = kSchoolPupils);

// The machine's load averages (1, 5 and 15 minutes), to print beside timings.
QString LoadAverage();

// Runs a shell command line and returns its wall time in seconds (negative
// when it fails).
double TimeShell(const QString& commandLine);

// CPU seconds (user and system) used so far by this process, or by its
// finished children.
double CpuSeconds(bool children = false);

// Median of a few timings.
double Median(std::vector<double> values);

// Keeps the calling thread, and the programs it starts, on the processor it
// is running on while this lives. On the virtual machines we measure on, a
// processor runs memory-bound work at one of two speeds, 1.5 to 2 times
// apart, for seconds at a time: ours and its anchor, timed one after the
// other on one processor, meet the same speed.
class TSameProcessor {
public:
  TSameProcessor();
  ~TSameProcessor();
  TSameProcessor(const TSameProcessor&) = delete;
  TSameProcessor& operator=(const TSameProcessor&) = delete;

private:
  cpu_set_t before_;
  bool pinned_ = false;
};

}  // namespace vocaris::bench
