#pragma once
// The header and footer of the attendance reports: two rich-text files,
// `VocReport1._xt` (the school's title) and `VocReport2._xt` (its contact
// details), in Rich Text Format. Only what the editor offers is read and
// written: paragraphs and their alignment, fonts, sizes, bold, italic,
// underline and colours; other groups of a file are skipped.

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace vocaris {

constexpr const char* kReportHeaderFile = "VocReport1._xt";
constexpr const char* kReportFooterFile = "VocReport2._xt";

// The writable folder that keeps the two files (created when needed): the
// suite's data folder of the user.
QString ReportTextFolder();
QString ReportTextPath(const char* file);

QByteArray DocumentToRtf(const QTextDocument& doc);
// False when the bytes are not an RTF document (the document is then left alone).
bool RtfToDocument(const QByteArray& rtf, QTextDocument& doc);

// Loads a file into the document when it exists; false when it does not or
// cannot be read.
bool LoadReportText(const char* file, QTextDocument& doc);
// Writes the document to the file; false when it cannot be written.
bool SaveReportText(const char* file, const QTextDocument& doc);

}  // namespace vocaris
