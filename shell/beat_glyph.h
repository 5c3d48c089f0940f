#pragma once
// The beat unit of the rhythm tempo box drawn as a note value by the
// notation's glyph control: installed by the program at start-up.

namespace vocaris {

void InstallBeatGlyph();

}  // namespace vocaris
