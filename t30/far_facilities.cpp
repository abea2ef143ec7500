// The one place that reaches into SpanDSP's t30_state_t: 0.0.6 has no call
// that frees what it keeps of a far end's facilities frames.
#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include "t30/private/far_facilities.h"

#include <cstdlib>

namespace qxfax::t30 {

void ForgetFarFacilities(t30_state_t* t30) {
  t30_exchanged_info_t& far = t30->rx_info;
  auto forget = [](auto*& bytes, size_t& length) {
    std::free(bytes);
    bytes = nullptr;
    length = 0;
  };
  forget(far.nsf, far.nsf_len);
  forget(far.nsc, far.nsc_len);
  forget(far.nss, far.nss_len);
  forget(far.tsa, far.tsa_len);
  forget(far.ira, far.ira_len);
  forget(far.cia, far.cia_len);
  forget(far.isp, far.isp_len);
  forget(far.csa, far.csa_len);
}

}  // namespace qxfax::t30
