// MD5, SHA-1 and SHA-256 of a blob's bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zelk::stdlib::blob {

enum class Digest { Md5, Sha1, Sha256 };

// The digest as lower-case hexadecimal (32, 40 or 64 characters).
std::string digest_hex(Digest digest, std::span<const uint8_t> bytes);

}  // namespace zelk::stdlib::blob
