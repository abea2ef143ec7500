// What SpanDSP 0.0.6 keeps of the far end's optional frames (non-standard
// facilities NSF, NSC, NSS; internet addresses TSA, IRA, CIA, ISP, CSA):
// each such frame it takes into a fresh allocation and forgets the one
// before without freeing it, so a far end that repeats them, at the rate
// a T.38 line allows, grows the board's memory until the call ends. We use
// none of their bytes.
#pragma once

#include <spandsp.h>

namespace qxfax::t30 {

// Frees what t30 holds of those frames of the far end and forgets it.
// Called after each piece of input the end takes (an audio frame, a T.38
// packet), it bounds what they hold to what one piece can carry; SpanDSP's
// frame handler is not called for all of them, so it cannot do this.
void ForgetFarFacilities(t30_state_t* t30);

}  // namespace qxfax::t30
