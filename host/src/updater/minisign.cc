/*
 * Checks a file against a minisign signature made with a given public key, both passed as Base64
 * of the whole minisign file text. Each input is Base64-decoded and split into lines, and the
 * lines that matter are Base64-decoded again into the fixed layouts of PublicKey and Signature.
 * verify_minisign then requires the key ids to match and verifies the file signature over the data
 * or its BLAKE2b hash. It also verifies the global signature that binds the trusted comment and
 * returns that comment on success.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace vocanta::updater {
namespace {

constexpr std::size_t key_id_size = 8;
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::string_view untrusted_prefix = "untrusted comment: ";

// Decoded from a key blob laid out as two bytes "Ed", then the key id, then the Ed25519 public
// key.
struct PublicKey {
  std::array<unsigned char, key_id_size> id;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

// Decoded form of the four-line signature file; prehashed comes from the algorithm tag.
struct Signature {
  bool prehashed = false;
  std::array<unsigned char, key_id_size> key_id;
  std::array<unsigned char, crypto_sign_BYTES> signature;
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature;
};

// The buffer allows three bytes per four characters plus slack, and line breaks are skipped as
// ignored characters. The end check rejects text with anything left undecoded, such as a trailing
// "!". The vector is then cut to the decoded length.
std::optional<std::vector<unsigned char>> base64(std::string_view text) {
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), "\r\n", &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// Splits on '\n' and drops one '\r' per line. "a\r\nb\n" gives {"a","b"}, with no empty line for
// the final newline, while blank lines in between are kept.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    result.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return result;
}

std::string_view as_text(const std::vector<unsigned char>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::expected<PublicKey, std::string> decode_public_key(std::string_view public_key_base64) {
  auto file = base64(public_key_base64);
  if (!file) return std::unexpected(std::string("the public key is not Base64"));
  std::string_view key_line;
  // The key is the first non-empty line that is not the untrusted comment. If none is found,
  // key_line stays empty, decodes to zero bytes and fails the size check below.
  for (std::string_view line : lines(as_text(*file))) {
    if (!line.empty() && !line.starts_with(untrusted_prefix)) {
      key_line = line;
      break;
    }
  }
  auto key = base64(key_line);
  if (!key || key->size() != 2 + key_id_size + crypto_sign_PUBLICKEYBYTES ||
      std::memcmp(key->data(), "Ed", 2) != 0) {
    return std::unexpected(std::string("the public key is not a minisign Ed25519 key"));
  }
  PublicKey decoded;
  std::memcpy(decoded.id.data(), key->data() + 2, key_id_size);
  std::memcpy(decoded.key.data(), key->data() + 2 + key_id_size, crypto_sign_PUBLICKEYBYTES);
  return decoded;
}

std::expected<Signature, std::string> decode_signature(std::string_view signature_base64) {
  auto file = base64(signature_base64);
  if (!file) return std::unexpected(std::string("the signature is not Base64"));
  const auto parts = lines(as_text(*file));
  // Only the first four lines are read; any later lines are ignored.
  if (parts.size() < 4 || !parts[0].starts_with(untrusted_prefix) ||
      !parts[2].starts_with(trusted_prefix)) {
    return std::unexpected(std::string("the signature is not a minisign signature file"));
  }
  auto signature = base64(parts[1]);
  auto global = base64(parts[3]);
  if (!signature || signature->size() != 2 + key_id_size + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES) {
    return std::unexpected(std::string("the signature is not a minisign signature file"));
  }
  Signature decoded;
  // "ED" means the signature covers a BLAKE2b hash of the file and "Ed" the file itself; any other
  // tag is refused.
  if (std::memcmp(signature->data(), "ED", 2) == 0) {
    decoded.prehashed = true;
  } else if (std::memcmp(signature->data(), "Ed", 2) != 0) {
    return std::unexpected(std::string("the signature uses an unknown algorithm"));
  }
  std::memcpy(decoded.key_id.data(), signature->data() + 2, key_id_size);
  std::memcpy(decoded.signature.data(), signature->data() + 2 + key_id_size, crypto_sign_BYTES);
  // The prefix is stripped, so the global check and the caller both see only the comment text.
  decoded.trusted_comment = std::string(parts[2].substr(trusted_prefix.size()));
  std::memcpy(decoded.global_signature.data(), global->data(), crypto_sign_BYTES);
  return decoded;
}

}  // namespace

std::expected<std::string, std::string> verify_minisign(std::span<const unsigned char> data,
                                                 std::string_view signature_base64,
                                                 std::string_view public_key_base64) {
  // sodium_init returns 1 when the library is already initialised, so only a negative value is a
  // failure.
  if (sodium_init() < 0) return std::unexpected(std::string("the crypto library cannot start"));
  auto key = decode_public_key(public_key_base64);
  if (!key) return std::unexpected(key.error());
  auto signature = decode_signature(signature_base64);
  if (!signature) return std::unexpected(signature.error());
  // A signature made by a different key is refused here, before any signature check runs.
  if (signature->key_id != key->id) {
    return std::unexpected(std::string("the signature was made with another key"));
  }
  int verified = -1;
  if (signature->prehashed) {
    // The hash is unkeyed and uses the library's largest generic hash size, as the prehashed form
    // requires.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature->signature.data(), hash.data(), hash.size(),
                                           key->key.data());
  } else {
    verified = crypto_sign_verify_detached(signature->signature.data(), data.data(), data.size(),
                                           key->key.data());
  }
  if (verified != 0) return std::unexpected(std::string("the signature does not match the file"));
  // The global signature covers the file's signature and the trusted comment.
  std::vector<unsigned char> global_message(signature->signature.begin(),
                                            signature->signature.end());
  // The message is the file signature bytes followed directly by the comment bytes, with no
  // separator.
  global_message.insert(global_message.end(), signature->trusted_comment.begin(),
                        signature->trusted_comment.end());
  if (crypto_sign_verify_detached(signature->global_signature.data(), global_message.data(),
                                  global_message.size(), key->key.data()) != 0) {
    return std::unexpected(std::string("the signature's trusted comment has been altered"));
  }
  // The trusted comment is returned only after both signatures have passed.
  return std::move(signature->trusted_comment);
}

}  // namespace vocanta::updater
