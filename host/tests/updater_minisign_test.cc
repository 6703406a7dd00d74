/*
 * Tests verify_minisign, which takes a byte span, a base64 signature and a base64 public key, and
 * on success returns the trusted comment. The suite makes two signers once, inside one temporary
 * folder. One signs; the other's key must be refused. TearDownTestSuite deletes the signers before
 * the folder that holds their files.
 */
#include "updater/minisign.h"

#include "updater_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace vocanta::updater;
using namespace vocanta::updater::testing_support;

// Views the string's bytes without copying, so the span is only valid while text lives; each call
// below uses it within one full expression.
std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

class UpdaterMinisign : public ::testing::Test {
 protected:
  // The signers keep their files under dir_, so dir_ is made first.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    signer_ = new Signer(dir_->path() / "a");
    other_ = new Signer(dir_->path() / "b");
  }
  static void TearDownTestSuite() {
    delete other_;
    delete signer_;
    delete dir_;
  }
  static inline TempDir* dir_ = nullptr;
  static inline Signer* signer_ = nullptr;
  static inline Signer* other_ = nullptr;
};

TEST_F(UpdaterMinisign, AcceptsPrehashedAndLegacySignaturesOfExactlyTheBytes) {
  const std::string data = "archive bytes\n";
  // The second argument of sign picks prehashed or legacy. Each kind must verify exactly the
  // signed bytes and must fail once one byte is appended.
  for (bool legacy : {false, true}) {
    auto verified = verify_minisign(bytes_of(data), signer_->sign(data, legacy),
                                    signer_->pubkey_base64());
    ASSERT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
    EXPECT_EQ(*verified, "vocanta 0.2.0 linux-x86_64");  // the trusted comment
    EXPECT_FALSE(verify_minisign(bytes_of(data + "x"), signer_->sign(data, legacy),
                                 signer_->pubkey_base64()))
        << (legacy ? "legacy" : "prehashed");
  }
}

TEST_F(UpdaterMinisign, RefusesAnotherKeyAndAlteredOrUndecodableInput) {
  const std::string data = "archive bytes\n";
  const std::string signature = signer_->sign(data);
  const std::string key = signer_->pubkey_base64();
  EXPECT_FALSE(verify_minisign(bytes_of(data), signature, other_->pubkey_base64()));

  // The trusted comment is covered by the global signature.
  std::string file = signer_->signature_file(data);
  const auto at = file.find("vocanta 0.2.0 linux-x86_64");
  ASSERT_NE(at, std::string::npos);
  // Writing the comment's first word in capitals keeps its length and the file's layout, so only
  // the global signature can notice the change.
  file.replace(at, 7, "VOCANTA");
  EXPECT_FALSE(verify_minisign(bytes_of(data), base64_of(file), key));

  // Refused signatures: empty, not base64, and base64 of a file that holds only an untrusted
  // comment line.
  for (const std::string& bad_signature :
       {std::string(""), std::string("not base64!"), base64_of("untrusted comment: x\n")}) {
    EXPECT_FALSE(verify_minisign(bytes_of(data), bad_signature, key)) << bad_signature;
  }
  // Refused keys: empty, not base64, and base64 that decodes but holds no key.
  for (const std::string& bad_key : {std::string(""), std::string("%%%"), base64_of("x\nabc\n")}) {
    EXPECT_FALSE(verify_minisign(bytes_of(data), signature, bad_key)) << bad_key;
  }
}

}  // namespace
