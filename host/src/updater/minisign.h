// Verification of minisign signatures: pure Ed25519 ("Ed") and Ed25519 over
// the BLAKE2b-512 hash of the file ("ED"), each with the global signature
// that binds the trusted comment to the file's signature.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vocanta::updater {

// `signature_base64` is the Base64 form of a whole signature file, as the
// manifest carries it; `public_key_base64` that of a public-key file (a
// comment line and the key line), as the build settings carry it. A bare key
// line is accepted too. Answers the signature's trusted comment, which the
// global signature binds to the file's signature.
std::expected<std::string, std::string> verify_minisign(std::span<const unsigned char> data,
                                                 std::string_view signature_base64,
                                                 std::string_view public_key_base64);

}  // namespace vocanta::updater
