// The blob module's digests through libcrypto, as lower-case hexadecimal.
#include "engine/stdlib/blob/digests.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "engine/stdlib/blob/blob.h"

namespace zelk::stdlib::blob {

namespace {

const EVP_MD* algorithm(Digest digest) {
  switch (digest) {
    case Digest::Md5:
      return EVP_md5();
    case Digest::Sha1:
      return EVP_sha1();
    case Digest::Sha256:
      return EVP_sha256();
  }
  return nullptr;
}

}  // namespace

std::string digest_hex(Digest digest, std::span<const uint8_t> bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A failure here is the library's, never the input's: the engine turns
  // it into its internal error.
  if (EVP_Digest(bytes.data(), bytes.size(), md, &size, algorithm(digest), nullptr) != 1)
    throw std::runtime_error("the digest could not be computed");
  return hex_text(std::span<const uint8_t>(md, size));
}

}  // namespace zelk::stdlib::blob
