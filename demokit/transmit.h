// The two exchanges that send data to the board: the font download and the
// transmission of the test document.
#pragma once

#include "demokit/session.h"

namespace qxfax::demokit {

// Sends "faxfont.1" after LOAD_FONT. Returns true when the transmission is
// to follow, false when the font file could not be opened.
bool FontDownload(Session& s);

// Dials the session's number and sends "testfax.doc"; after_font says it
// follows a font download in the same run. Returns when COMMAND reads IDLE
// after a poll step, or at once when the document cannot be opened.
void Transmission(Session& s, bool after_font);

}  // namespace qxfax::demokit
