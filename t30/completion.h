// How a call ends: the completion codes of SpanDSP 0.0.6's T.30, every
// one it can give, with the same numbers, so that a code read from a log
// or a test's table means the same here as there.
#pragma once

#include <span>

namespace qxfax::t30 {

// X(name, number) for every code, in SpanDSP's order; the library checks
// at build time that each number is SpanDSP's own.
#define QXFAX_T30_COMPLETIONS(X) \
  X(OK, 0) \
  X(CEDTONE, 1) \
  X(T0_EXPIRED, 2) \
  X(T1_EXPIRED, 3) \
  X(T3_EXPIRED, 4) \
  X(HDLC_CARRIER, 5) \
  X(CANNOT_TRAIN, 6) \
  X(OPER_INT_FAIL, 7) \
  X(INCOMPATIBLE, 8) \
  X(RX_INCAPABLE, 9) \
  X(TX_INCAPABLE, 10) \
  X(NORESSUPPORT, 11) \
  X(NOSIZESUPPORT, 12) \
  X(UNEXPECTED, 13) \
  X(TX_BADDCS, 14) \
  X(TX_BADPG, 15) \
  X(TX_ECMPHD, 16) \
  X(TX_GOTDCN, 17) \
  X(TX_INVALRSP, 18) \
  X(TX_NODIS, 19) \
  X(TX_PHBDEAD, 20) \
  X(TX_PHDDEAD, 21) \
  X(TX_T5EXP, 22) \
  X(RX_ECMPHD, 23) \
  X(RX_GOTDCS, 24) \
  X(RX_INVALCMD, 25) \
  X(RX_NOCARRIER, 26) \
  X(RX_NOEOL, 27) \
  X(RX_NOFAX, 28) \
  X(RX_T2EXPDCN, 29) \
  X(RX_T2EXPD, 30) \
  X(RX_T2EXPFAX, 31) \
  X(RX_T2EXPMPS, 32) \
  X(RX_T2EXPRR, 33) \
  X(RX_T2EXP, 34) \
  X(RX_DCNWHY, 35) \
  X(RX_DCNDATA, 36) \
  X(RX_DCNFAX, 37) \
  X(RX_DCNPHD, 38) \
  X(RX_DCNRRD, 39) \
  X(RX_DCNNORTN, 40) \
  X(FILEERROR, 41) \
  X(NOPAGE, 42) \
  X(BADTIFF, 43) \
  X(BADPAGE, 44) \
  X(BADTAG, 45) \
  X(BADTIFFHDR, 46) \
  X(NOMEM, 47) \
  X(RETRYDCN, 48) \
  X(CALLDROPPED, 49) \
  X(NOPOLL, 50) \
  X(IDENT_UNACCEPTABLE, 51) \
  X(SUB_UNACCEPTABLE, 52) \
  X(SEP_UNACCEPTABLE, 53) \
  X(PSA_UNACCEPTABLE, 54) \
  X(SID_UNACCEPTABLE, 55) \
  X(PWD_UNACCEPTABLE, 56) \
  X(TSA_UNACCEPTABLE, 57) \
  X(IRA_UNACCEPTABLE, 58) \
  X(CIA_UNACCEPTABLE, 59) \
  X(ISP_UNACCEPTABLE, 60) \
  X(CSA_UNACCEPTABLE, 61) \

enum class Completion : int {
#define QXFAX_T30_COMPLETION_ENUM(name, number) name = number,
  QXFAX_T30_COMPLETIONS(QXFAX_T30_COMPLETION_ENUM)
#undef QXFAX_T30_COMPLETION_ENUM
};

// Every code, once each, in order.
inline constexpr Completion AllCompletions[] = {
#define QXFAX_T30_COMPLETION_LIST(name, number) Completion::name,
    QXFAX_T30_COMPLETIONS(QXFAX_T30_COMPLETION_LIST)
#undef QXFAX_T30_COMPLETION_LIST
};

// Returns SpanDSP's words for code ("OK", "Received no response to DCS,
// training or TCF"...).
const char* CompletionText(Completion code);
// Returns our name for code: "TX_PHBDEAD".
const char* CompletionName(Completion code);

}  // namespace qxfax::t30
