/*
 * Turns byte strings and files into digests, Base64 text and AES blocks through OpenSSL's EVP
 * calls. In-memory hashes go through one helper that returns raw digest bytes, which the public
 * functions hand back as bytes or spell out in hexadecimal. File hashing instead feeds an MD5
 * context piece by piece, and its result also supplies the digest of a file list line. Failures
 * come back as nullopt; nothing is kept between calls.
 */
#include "engine/platform/Crypto.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/platform/Files.h"

namespace engine {
namespace {
// Each byte becomes two digits, high half first: 0xAF gives k[10] and k[15], so "af".
std::string hex(const unsigned char* d, unsigned n) {
  static const char* k = "0123456789abcdef";
  std::string s(n * 2, '0');
  for (unsigned i = 0; i < n; ++i) {
    s[2 * i] = k[d[i] >> 4];
    s[2 * i + 1] = k[d[i] & 15];
  }
  return s;
}
// Ties the context's lifetime to the scope, so the early return on a read error in md5HexOfFile
// frees it too.
struct MdCtx {
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  ~MdCtx() { EVP_MD_CTX_free(c); }
};
struct CipherCtx {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(c); }
};
// The result is raw bytes held in a string, not text: it may contain zero bytes, so its length
// must come from size(). OpenSSL sets n to the digest's length, 16 for MD5 and 32 for SHA-256.
std::string digest(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}
}  // namespace

std::string md5Hex(std::string_view data) {
  auto d = digest(EVP_md5(), data);
  return hex(reinterpret_cast<const unsigned char*>(d.data()), static_cast<unsigned>(d.size()));
}

std::optional<std::string> md5HexOfFile(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  MdCtx ctx;
  EVP_DigestInit_ex(ctx.c, EVP_md5(), nullptr);
  constexpr size_t kBuf = 256 * 1024;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kBuf]);
  // The file passes through one fixed buffer, so memory use does not grow with file size. A read
  // of 0 bytes is the end of the file; an empty file yields the MD5 of no data.
  for (;;) {
    ssize_t n = ::read(fd, buf.get(), kBuf);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before it delivered data; this is not a failure, so try
      // again.
      if (errno == EINTR) continue;
      // errno is turned into text before close, which may overwrite it.
      if (error) *error = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    EVP_DigestUpdate(ctx.c, buf.get(), static_cast<size_t>(n));
  }
  ::close(fd);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.c, out, &len);
  return hex(out, len);
}

Bytes sha256(std::string_view data) {
  auto d = digest(EVP_sha256(), data);
  return Bytes(d.begin(), d.end());
}
std::string sha256Hex(std::string_view data) {
  auto d = digest(EVP_sha256(), data);
  return hex(reinterpret_cast<const unsigned char*>(d.data()), static_cast<unsigned>(d.size()));
}

std::string base64Encode(std::string_view data) {
  // Four characters for each started group of three bytes: 4 bytes give 4 * ((4 + 2) / 3) = 8.
  // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator and is
  // not part of the returned length.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Checks length and alphabet before decoding, so line breaks and spaces are refused rather than
// skipped.
std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    // "=" may stand only in the last two places, and in the second to last only when another
    // follows: "TQ==" passes, "TQ=A" does not. The text has at least 4 characters here, so size()
    // - 2 cannot wrap around.
    if (c == '=') ok = i >= text.size() - 2 && (i == text.size() - 1 || text[text.size() - 1] == '=');
    if (!ok) return std::nullopt;
  }
  std::string out(3 * text.size() / 4, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here: "TQ==" decodes
  // to 3 bytes, less 2 for padding, leaving "M".
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// Shared by both directions. The key's length must be checked first because OpenSSL receives only
// a pointer and reads 32 bytes from it. ECB uses no IV, hence the null argument.
static std::optional<std::string> aes(bool enc, std::string_view in, std::string_view key) {
  if (key.size() != 32) return std::nullopt;
  CipherCtx ctx;
  if (EVP_CipherInit_ex(ctx.c, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                        enc ? 1 : 0) != 1)
    return std::nullopt;
  // Padding adds 1 to 16 bytes, so 32 spare bytes cover the output: 5 bytes encrypt to 16, and 16
  // bytes to 32.
  std::string out(in.size() + 32, '\0');
  int n1 = 0, n2 = 0;
  if (EVP_CipherUpdate(ctx.c, reinterpret_cast<unsigned char*>(out.data()), &n1,
                       reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1)
    return std::nullopt;
  // Writes behind the n1 bytes already produced. When encrypting, this adds the padded last block;
  // when decrypting, it checks and strips the padding, so bad padding is reported only at this
  // step.
  if (EVP_CipherFinal_ex(ctx.c, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1) return std::nullopt;
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

std::optional<std::string> aes256EcbEncrypt(std::string_view plain, std::string_view key) { return aes(true, plain, key); }
std::optional<std::string> aes256EcbDecrypt(std::string_view cipher, std::string_view key) {
  // Padded output is never empty and comes in whole 16-byte blocks (even an empty plain text
  // encrypts to 16 bytes), so other lengths are refused before OpenSSL is called.
  if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
  return aes(false, cipher, key);
}

// The digest comes first, so an unreadable file reports the system's reason from md5HexOfFile. A
// 5-byte file listed as "a.txt" gives "a.txt=5," followed by 32 hexadecimal digits and a newline.
std::optional<std::string> fileListLine(const std::string& rel, const std::string& full, std::string* error) {
  std::optional<std::string> md5 = md5HexOfFile(full, error);
  if (!md5) return std::nullopt;
  long long size = fileSize(full);
  if (size < 0) {
    if (error) *error = "no such file";
    return std::nullopt;
  }
  return rel + "=" + std::to_string(size) + "," + *md5 + "\n";
}

}  // namespace engine
