// The report header and footer files (VocReport1._xt, VocReport2._xt): rich
// text read back into a document, then written and read again.

#include <QGuiApplication>
#include <QTextDocument>

#include "explorer/report_texts.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vocaris;
  // Documents need the toolkit's fonts: one application for the whole run.
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_report_text";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  QTextDocument doc;
  if (RtfToDocument(fuzzing::FuzzBytes(data, size), doc)) {
    QTextDocument again;
    RtfToDocument(DocumentToRtf(doc), again);
  }
  return 0;
}
