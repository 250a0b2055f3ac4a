/*
 * Tests how keys are loaded, how an entry's signature is checked and how a download is compared
 * with its entry. Keys are generated afresh in each run, and downloads are real files in a
 * temporary directory. The signature and download tests are tables whose cases give either the
 * exact error expected or none, so a refusal for the wrong reason fails too.
 */
#include "release/update_verifier.h"

#include <gtest/gtest.h>

#include <functional>

#include "files/temp_dir_for_test.h"
#include "release/embedded_keys.h"
#include "sha256/sha256.h"
#include "sha256/stream.h"

namespace brevane::kit {
namespace {

using codesig::EncodeBase64;
using codesig::KeyPair;
using codesig::NewKeyPair;

// Sets every field but the signature. The length and digest describe no real file, so the download
// test replaces both.
AppcastEntry Entry() {
  AppcastEntry e;
  e.version = "1.3";
  e.build = 13;
  e.bundleID = "app.brevane";
  e.pubDate = "2026-10-01";
  e.minMacOS = "12";
  e.url = "B.tar.gz";
  e.length = 1234;
  e.sha256 = std::string(64, 'a');
  e.notesMD = "notes";
  return e;
}

// Signs the fields as they are at the call, so they must be final by then. The signature is not
// part of message() and can be stored in the entry afterwards.
std::string SignatureOf(const KeyPair& key, const AppcastEntry& e) {
  const auto sig = codesig::Sign(key, e.message());
  return EncodeBase64(
      std::string_view(reinterpret_cast<const char*>(sig.data()), sig.size()));
}

// The unusable texts fail in different ways: "YWJj" is well-formed base64 but gives only 3 bytes,
// while 32 bytes encode to 44 characters, so cutting the good key to 43 removes its padding.
TEST(UpdateVerifier, LoadsOnlyUsableKeys) {
  const KeyPair a = NewKeyPair();
  const std::string good = EncodeBase64(a.Public);
  EXPECT_TRUE(
      UpdateVerifier::keys({"", "", "not base64", "YWJj", good.substr(0, 43)})
          .empty());
  EXPECT_EQ(UpdateVerifier::keys({"", good, "YWJj"}),
            std::vector<codesig::PublicKey>{a.Public});
  // The build's own list has its key first and an empty slot.
  EXPECT_EQ(UpdateVerifier::keys(
                {EmbeddedKeys::update().begin(), EmbeddedKeys::update().end()})
                .size(),
            1u);
  // A usable key in this slot would also raise the count of one expected above.
  EXPECT_EQ(EmbeddedKeys::update()[1], "");
}

TEST(UpdateVerifier, TheSignatureCoversTheSevenFields) {
  const KeyPair key = NewKeyPair();
  const KeyPair second = NewKeyPair();
  AppcastEntry signed_entry = Entry();
  signed_entry.signature = SignatureOf(key, signed_entry);
  // Pins the exact bytes. Without this, a changed format would go unnoticed, since signing and
  // verifying both call message() and would still agree.
  EXPECT_EQ(signed_entry.message(),
            "brevane-update-v1\napp.brevane\n1.3\n13\n12\n1234\n" +
                std::string(64, 'a'));
  const std::vector<codesig::PublicKey> keys = {key.Public};
  const auto reject = [](const char* text) {
    return std::optional<UpdateError>(UpdateError::verification(text));
  };
  const auto mismatch = reject("the signature does not match the release key");
  const std::string sig64 = signed_entry.signature;
  // Each change is made to a copy of the entry that is already signed, so altering a covered field
  // leaves a signature that no longer fits. An unset error means the entry must be accepted.
  struct Case {
    const char* name;
    std::function<void(AppcastEntry&)> change;
    std::vector<codesig::PublicKey> keys;
    std::optional<UpdateError> error;
  };
  const Case cases[] = {
      {"as signed", [](auto&) {}, keys, std::nullopt},
      {"second key signs",
       [&](auto& e) { e.signature = SignatureOf(second, e); },
       {key.Public, second.Public},
       std::nullopt},
      {"notes changed", [](auto& e) { e.notesMD = "other"; }, keys,
       std::nullopt},
      {"date changed", [](auto& e) { e.pubDate = "x"; }, keys, std::nullopt},
      {"url changed", [](auto& e) { e.url = "C.tar.gz"; }, keys, std::nullopt},
      {"build + 1", [](auto& e) { ++e.build; }, keys, mismatch},
      {"version blank", [](auto& e) { e.version += " "; }, keys, mismatch},
      {"bundle id", [](auto& e) { e.bundleID = "app.other"; }, keys, mismatch},
      {"minimum OS", [](auto& e) { e.minMacOS = "11"; }, keys, mismatch},
      {"length", [](auto& e) { e.length = 1235; }, keys, mismatch},
      {"digest case", [](auto& e) { e.sha256 = std::string(64, 'A'); }, keys,
       mismatch},
      {"other key", [](auto&) {}, {second.Public}, mismatch},
      {"no keys", [](auto&) {}, {}, reject("this build has no update key")},
      {"63 bytes",
       [&](auto& e) {
         // Cut after decoding and then encoded again, so the text is well-formed base64 and only
         // the 64-byte size check can refuse it.
         e.signature =
             EncodeBase64(codesig::DecodeBase64(sig64)->substr(0, 63));
       },
       keys, reject("malformed signature")},
      {"65 bytes",
       [&](auto& e) {
         e.signature = EncodeBase64(*codesig::DecodeBase64(sig64) + "x");
       },
       keys, reject("malformed signature")},
      {"not base64", [](auto& e) { e.signature = "!!"; }, keys,
       reject("malformed signature")},
      {"line break", [&](auto& e) { e.signature.insert(40, "\n"); }, keys,
       reject("malformed signature")},
  };
  for (const Case& c : cases) {
    // A fresh copy keeps one case's change out of the next.
    AppcastEntry e = signed_entry;
    c.change(e);
    auto got = UpdateVerifier::verify(e, c.keys);
    if (!c.error) {
      // The streamed message is evaluated only when the expectation fails, so error() is not
      // called on a success.
      EXPECT_TRUE(got) << c.name << ": " << got.error().description();
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), *c.error) << c.name;
    }
  }
}

TEST(UpdateVerifier, TheDownloadHasItsExactLengthAndDigest) {
  files::testing::TempDir dir;
  constexpr std::int64_t MiB = 1 << 20;
  struct Case {
    std::int64_t size;
    std::int64_t length;  // what the entry says
    bool upper;           // digest given in upper case
    std::string error;
  };
  // The sizes sit around the 1 MiB read chunk: an exact multiple ends on an empty chunk, MiB - 1
  // on a partial one, and 3 MiB + 5 takes three full chunks and then 5 bytes. A size of 1 against
  // length 0 is refused at the first chunk.
  const Case cases[] = {
      {0, 0, false, ""},
      {MiB, MiB, false, ""},
      {MiB + 1, MiB + 1, false, ""},
      {MiB - 1, MiB - 1, false, ""},
      {3 * MiB + 5, 3 * MiB + 5, false, ""},
      {MiB + 1, MiB, false, "download is longer than 1048576 bytes"},
      {MiB - 1, MiB, false, "download is 1048575 bytes, expected 1048576"},
      {1, 0, false, "download is longer than 0 bytes"},
      {100, 100, true, "SHA-256 does not match"},
  };
  for (const Case& c : cases) {
    std::string bytes(static_cast<std::size_t>(c.size), '\0');
    // As 31 is odd, the low byte takes all 256 values (0, 31, 62 and so on) before the pattern
    // repeats.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31);
    const std::string path = dir.path() + "/download";
    // The cases share one path and rely on the old contents being replaced: MiB + 1 bytes follow 3
    // MiB + 5.
    files::testing::WriteText(path, bytes);
    AppcastEntry e = Entry();
    e.length = c.length;
    // The digest is that of the bytes written, so the cases with a wrong length can fail on length
    // alone.
    e.sha256 = sha256::Hex(sha256::Sum(bytes));
    if (c.upper) {
      // The same digest in other letters: verifyFile compares text, so upper case is refused.
      for (char& ch : e.sha256) ch = static_cast<char>(std::toupper(ch));
    }
    auto got = UpdateVerifier::verifyFile(e, path);
    if (c.error.empty()) {
      EXPECT_TRUE(got) << c.size << ": " << got.error().description();
    } else {
      ASSERT_FALSE(got) << c.size;
      EXPECT_EQ(got.error(), UpdateError::verification(c.error)) << c.size;
    }
  }
  auto missing = UpdateVerifier::verifyFile(Entry(), dir.path() + "/none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), UpdateError::verification("download missing"));
}

}  // namespace
}  // namespace brevane::kit
