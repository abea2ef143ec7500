// MD5 authentication as IAX2 does it: the answer to a CHALLENGE is the MD5
// of the challenge followed by the secret, as 32 lowercase hex digits.
#pragma once

#include <string>

namespace qxfax::iax2 {

// Returns the MD5_RESULT for challenge and secret.
std::string Md5Result(const std::string& challenge, const std::string& secret);

}  // namespace qxfax::iax2
