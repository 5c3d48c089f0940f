#pragma once
// The demonstration edition's settings file `VocDemoParam.vct`: a section
// header "[VocarisDemo]" and one "L<level><name>=<value>" line per setting,
// in the order in which they were first written.

#include <QString>

namespace vocaris {

constexpr const char* kDemoParamFileName = "VocDemoParam.vct";

// The user's data folder of the suite, where the file lives (created on the
// first write).
QString DemoParamFolder();
QString DemoParamFile();

QString DemoParamKey(int level, const QString& name);
// Sets one setting, keeping every other line; a read-only file is left as it
// is. False when nothing was written.
bool WriteDemoParam(int level, const QString& name, const QString& text, const QString& file = DemoParamFile());
bool WriteDemoParamInt(int level, const QString& name, int value, const QString& file = DemoParamFile());

}  // namespace vocaris
