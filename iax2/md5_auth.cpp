/*
 * Feeds the challenge and then the secret to Nettle's MD5 as one stream, so their order matters,
 * and spells each digest byte high nibble first: 0x3F becomes "3f".
 */
#include "iax2/md5_auth.h"

#include <nettle/md5.h>

namespace qxfax::iax2 {

std::string Md5Result(const std::string& challenge, const std::string& secret) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, challenge.size(), reinterpret_cast<const uint8_t*>(challenge.data()));
  md5_update(&context, secret.size(), reinterpret_cast<const uint8_t*>(secret.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, sizeof digest, digest);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string result;
  for (uint8_t byte : digest) {
    result += HEX[byte >> 4];
    result += HEX[byte & 0x0F];
  }
  return result;
}

}  // namespace qxfax::iax2
