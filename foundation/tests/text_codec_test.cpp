/*
 * Checks the Windows-1252 codec in both directions, including characters without a byte and bytes
 * without a character.
 */
#include <gtest/gtest.h>

#include "foundation/text_codec.h"

namespace vocaris {
namespace {

TEST(TextCodec, RoundTripsTheWholeCodePageAndMarksWhatItLacks) {
  const QString text = QString::fromUtf8("Prénom g-730-PC € “œ” Ÿ ß\r\n");
  bool lossless = false;
  const QByteArray bytes = ToWindows1252(text, &lossless);
  EXPECT_TRUE(lossless);
  // Each character here is one UTF-16 unit and becomes one byte, so byte offsets equal string
  // positions.
  EXPECT_EQ(bytes.size(), text.size());
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0xE9);  // é
  EXPECT_EQ(static_cast<unsigned char>(bytes[16]), 0x80);  // €
  EXPECT_EQ(FromWindows1252(bytes), text);

  // The flag is still true from the call above, so false must come from this one.
  EXPECT_EQ(ToWindows1252(QString::fromUtf8("a→b"), &lossless), QByteArray("a?b"));
  EXPECT_FALSE(lossless);
  EXPECT_FALSE(IsWindows1252(QString::fromUtf8("♩")));
  // Bytes the code page leaves undefined still read as something.
  EXPECT_EQ(FromWindows1252(QByteArray("\x81", 1)).size(), 1);
}

}  // namespace
}  // namespace vocaris
