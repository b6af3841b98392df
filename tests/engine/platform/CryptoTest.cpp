/*
 * Checks the digest, Base64 and AES-256-ECB functions against known vectors, round trips and
 * malformed input. Failures are expected as an empty optional rather than an exception, and the
 * file digest can also give a reason through an optional pointer. The tests share no state; those
 * that need files make them in their own temporary directory.
 */
#include "engine/platform/Crypto.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace engine;

namespace {
// Turns two hex digits into one byte, so "6bc1" gives the bytes 0x6b and 0xc1. The input must be
// hex digits in an even number; std::stoi throws when it finds no digit to read.
std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}
}  // namespace

TEST(Crypto, DigestsMatchPublishedVectors) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The plain function returns the 32 raw bytes, half the length of the 64 hex digits above.
  EXPECT_EQ(sha256("abc").size(), 32u);
}

TEST(Crypto, Md5OfFileStreamsTheWholeFile) {
  testing_support::TempDir dir;
  std::string big(200000, 'z');
  testing_support::writeFile(dir / "f.bin", big);
  // The file begins with the first one's content and then changes letter, so a digest that stopped
  // early or reused one buffer would not match.
  std::string big2 = big + std::string(300000, 'y');  // more than one read's buffer
  testing_support::writeFile(dir / "g.bin", big2);
  EXPECT_EQ(md5HexOfFile((dir / "f.bin").string()), md5Hex(big));
  EXPECT_EQ(md5HexOfFile((dir / "g.bin").string()), md5Hex(big2));
  testing_support::writeFile(dir / "empty", "");
  EXPECT_EQ(md5HexOfFile((dir / "empty").string()), md5Hex(""));
}

TEST(Crypto, Md5OfAnUnreadableFileGivesNothingAndTheReason) {
  testing_support::TempDir dir;
  struct Case {
    std::string path;
    const char* reason;
  };
  // On Linux a directory can be opened for reading and fails only at the first read, so this
  // covers read errors as well as open errors.
  for (const Case& c : {Case{(dir / "missing").string(), "No such file"}, Case{dir.str(), "Is a directory"}}) {
    std::string why;
    EXPECT_EQ(md5HexOfFile(c.path, &why), std::nullopt) << c.path;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(md5HexOfFile(c.path), std::nullopt) << "the reason is optional";
  }
}

TEST(Crypto, Base64FollowsTheStandardAlphabetAndPadding) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},     {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (auto& c : cases) {
    EXPECT_EQ(base64Encode(c.plain), c.encoded);
    EXPECT_EQ(base64Decode(c.encoded), std::string(c.plain));
  }
  // The length is given because the data starts with a zero byte, where a plain C string would
  // end.
  std::string binary("\0\xff\xfe\x80", 4);
  EXPECT_EQ(base64Decode(base64Encode(binary)), binary);
  // The bits 11111011 11111111 split into 62, 63 and 60, which are +, / and 8. This reaches the
  // two symbols that the text cases above never use.
  EXPECT_EQ(base64Encode("\xfb\xff"), "+/8=");
  // Decoding is strict: wrong length, misplaced or surplus padding, foreign characters and white
  // space, even a final newline, all refuse the whole input.
  for (const char* bad : {"Zg=", "Z===", "Zm9v\n", "Zm9v!A==", "=Zm9", "Zg==Zg==", "Zm 9v"})
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
}

TEST(Crypto, Aes256EcbMatchesTheNistVectorAndPadsWithPkcs7) {
  // NIST SP 800-38A, F.1.5 ECB-AES256 block 1.
  std::string key = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  std::string plain = unhex("6bc1bee22e409f96e93d7e117393172a");
  auto cipher = aes256EcbEncrypt(plain, key);
  ASSERT_TRUE(cipher);
  ASSERT_EQ(cipher->size(), 32u) << "a full block of padding follows a whole block";
  EXPECT_EQ(cipher->substr(0, 16), unhex("f3eed1bdb5d2a03c064b5a7e3db181f8"));
  EXPECT_EQ(aes256EcbDecrypt(*cipher, key), plain);

  // Padding always adds 1 to 16 bytes, so the size is (n / 16 + 1) * 16: 16 for 0 and 15 bytes, 32
  // for 17.
  EXPECT_EQ(aes256EcbEncrypt("", key)->size(), 16u);
  EXPECT_EQ(aes256EcbEncrypt(std::string(15, 'a'), key)->size(), 16u);
  EXPECT_EQ(aes256EcbEncrypt(std::string(17, 'a'), key)->size(), 32u);
  EXPECT_EQ(aes256EcbDecrypt(*aes256EcbEncrypt("", key), key), std::string());
}

TEST(Crypto, AesRefusesBadKeysAndDamagedCipherText) {
  std::string key(32, 'k');
  auto cipher = *aes256EcbEncrypt("secret record", key);
  EXPECT_EQ(aes256EcbEncrypt("x", std::string(31, 'k')), std::nullopt);
  EXPECT_EQ(aes256EcbDecrypt(cipher, std::string(16, 'k')), std::nullopt);
  EXPECT_EQ(aes256EcbDecrypt(cipher.substr(0, 15), key), std::nullopt);
  // Even an empty text encrypts to one padding block, so empty cipher text cannot be valid.
  EXPECT_EQ(aes256EcbDecrypt("", key), std::nullopt);
  std::string flipped = cipher;
  flipped.back() ^= 0x01;  // the padding block no longer decrypts to valid PKCS#7
  auto out = aes256EcbDecrypt(flipped, key);
  // The 13 characters and 3 padding bytes share one block, and a flipped bit scrambles all of it.
  // The check asks only that the old text does not come back, since scrambled bytes can end in
  // valid padding by chance.
  EXPECT_NE(out, std::optional<std::string>("secret record"));
}
