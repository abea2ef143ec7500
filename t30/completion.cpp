#include "t30/completion.h"

#include <spandsp.h>

namespace qxfax::t30 {

// Our numbers are SpanDSP's: a code that moved in another SpanDSP stops
// the build here rather than naming the wrong failure.
#define QXFAX_T30_SAME_NUMBER(name, number) \
  static_assert(number == T30_ERR_##name, "T30_ERR_" #name " is not " #number);
QXFAX_T30_COMPLETIONS(QXFAX_T30_SAME_NUMBER)
#undef QXFAX_T30_SAME_NUMBER
static_assert(sizeof AllCompletions / sizeof AllCompletions[0] == T30_ERR_CSA_UNACCEPTABLE + 1,
              "a completion code of SpanDSP's is missing from the list");

const char* CompletionText(Completion code) {
  return t30_completion_code_to_str(static_cast<int>(code));
}

const char* CompletionName(Completion code) {
  switch (code) {
#define QXFAX_T30_NAME(name, number) \
  case Completion::name:             \
    return #name;
    QXFAX_T30_COMPLETIONS(QXFAX_T30_NAME)
#undef QXFAX_T30_NAME
  }
  return "UNKNOWN";
}

}  // namespace qxfax::t30
