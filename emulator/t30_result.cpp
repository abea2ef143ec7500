#include "emulator/t30_result.h"

#include "board/results.h"

namespace qxfax::emulator {
namespace {

using namespace board;
using t30::Completion;

struct ResultOf {
  Completion code;
  uint8_t sender;    // the board sent the pages (caller)
  uint8_t receiver;  // the board received them (answerer)
};

// One row a code, grouped by the board's result. Busy has no row: T.30
// never starts on a busy line, the board's line tells it.
constexpr ResultOf RESULTS[] = {
    {Completion::OK, RESULT_TRANSMIT_OK, RESULT_RECEIVE_OK},

    // No fax at the far end at all, or the line gone.
    {Completion::T0_EXPIRED, RESULT_NO_CARRIER, RESULT_NO_CARRIER},
    {Completion::RX_NOCARRIER, RESULT_NO_CARRIER, RESULT_NO_CARRIER},
    {Completion::CALLDROPPED, RESULT_NO_CARRIER, RESULT_NO_CARRIER},

    // No usable DIS.
    {Completion::T1_EXPIRED, RESULT_BAD_DIS, RESULT_BAD_DIS},
    {Completion::TX_GOTDCN, RESULT_BAD_DIS, RESULT_BAD_DIS},
    {Completion::TX_NODIS, RESULT_BAD_DIS, RESULT_BAD_DIS},
    {Completion::RX_INCAPABLE, RESULT_BAD_DIS, RESULT_BAD_DIS},

    {Completion::CANNOT_TRAIN, RESULT_BAD_TRAINING, RESULT_BAD_TRAINING},

    // The rest of phase B: what the two ends could not agree on.
    {Completion::CEDTONE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::HDLC_CARRIER, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::INCOMPATIBLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::TX_INCAPABLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::NORESSUPPORT, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::NOSIZESUPPORT, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::UNEXPECTED, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::RX_GOTDCS, RESULT_PHASE_B, RESULT_PHASE_B},
    // Commands repeated without an answer; on a bad line this is phase B.
    {Completion::RETRYDCN, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::NOPOLL, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::IDENT_UNACCEPTABLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::SUB_UNACCEPTABLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::SEP_UNACCEPTABLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::PSA_UNACCEPTABLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::SID_UNACCEPTABLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::PWD_UNACCEPTABLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::TSA_UNACCEPTABLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::IRA_UNACCEPTABLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::CIA_UNACCEPTABLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::ISP_UNACCEPTABLE, RESULT_PHASE_B, RESULT_PHASE_B},
    {Completion::CSA_UNACCEPTABLE, RESULT_PHASE_B, RESULT_PHASE_B},

    // DCS (and its training) unanswered or answered wrong, or never come.
    {Completion::TX_BADDCS, RESULT_BAD_DCS, RESULT_BAD_DCS},
    {Completion::TX_PHBDEAD, RESULT_BAD_DCS, RESULT_BAD_DCS},
    {Completion::RX_T2EXP, RESULT_BAD_DCS, RESULT_BAD_DCS},
    {Completion::RX_DCNWHY, RESULT_BAD_DCS, RESULT_BAD_DCS},

    // After a page: MPS or EOP unanswered, or answered with other than MCF.
    {Completion::TX_PHDDEAD, RESULT_BAD_MPS, RESULT_BAD_MPS},
    {Completion::TX_INVALRSP, RESULT_BAD_MCF, RESULT_BAD_MCF},

    // The rest of phase D.
    {Completion::T3_EXPIRED, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::OPER_INT_FAIL, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::TX_ECMPHD, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::TX_T5EXP, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::RX_ECMPHD, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::RX_INVALCMD, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::RX_T2EXPDCN, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::RX_T2EXPD, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::RX_T2EXPMPS, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::RX_T2EXPRR, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::RX_DCNFAX, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::RX_DCNPHD, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::RX_DCNRRD, RESULT_PHASE_D, RESULT_PHASE_D},
    {Completion::RX_DCNNORTN, RESULT_PHASE_D, RESULT_PHASE_D},

    // A page began but no image came.
    {Completion::RX_NOFAX, RESULT_NO_DATA, RESULT_NO_DATA},
    {Completion::RX_T2EXPFAX, RESULT_NO_DATA, RESULT_NO_DATA},
    {Completion::RX_DCNDATA, RESULT_NO_DATA, RESULT_NO_DATA},

    // A page refused, or cut in its rows.
    {Completion::TX_BADPG, RESULT_PAGE_ERROR, RESULT_PAGE_ERROR},
    {Completion::RX_NOEOL, RESULT_PAGE_ERROR, RESULT_PAGE_ERROR},

    // The board's own pages: a sender's could not be read, a receiver's
    // could not be kept.
    {Completion::FILEERROR, RESULT_PHASE_B, RESULT_NO_MEMORY},
    {Completion::NOPAGE, RESULT_PHASE_B, RESULT_NO_MEMORY},
    {Completion::BADTIFF, RESULT_PHASE_B, RESULT_NO_MEMORY},
    {Completion::BADPAGE, RESULT_PHASE_B, RESULT_NO_MEMORY},
    {Completion::BADTAG, RESULT_PHASE_B, RESULT_NO_MEMORY},
    {Completion::BADTIFFHDR, RESULT_PHASE_B, RESULT_NO_MEMORY},
    {Completion::NOMEM, RESULT_NO_MEMORY, RESULT_NO_MEMORY},
};

}  // namespace

std::optional<uint8_t> T30Result(t30::Completion code, t30::Role role) {
  for (const ResultOf& row : RESULTS) {
    if (row.code == code) return role == t30::Role::CALLER ? row.sender : row.receiver;
  }
  return std::nullopt;
}

}  // namespace qxfax::emulator
