#pragma once
// Digests, ciphers and encodings over OpenSSL EVP.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using Bytes = std::vector<uint8_t>;

std::string md5Hex(std::string_view data);                 // lower-case hexadecimal
// Streamed; nullopt when unreadable, with the reason in *error when given.
std::optional<std::string> md5HexOfFile(const std::string& path, std::string* error = nullptr);
// One line of a file list, "rel=size,md5\n", for the file at `full` listed as `rel`; none, with
// the reason, when the file cannot be read (a line without its digest would fail every client).
std::optional<std::string> fileListLine(const std::string& rel, const std::string& full, std::string* error = nullptr);
std::string sha256Hex(std::string_view data);
Bytes sha256(std::string_view data);
std::string base64Encode(std::string_view data);  // standard alphabet, "=" padding, no line breaks
std::optional<std::string> base64Decode(std::string_view text);  // nullopt when not Base64
// AES-256-ECB with PKCS#7 padding; the key must be 32 bytes. Decrypt gives nullopt on a wrong key
// or bad padding; encrypt gives nullopt for a key of the wrong size.
std::optional<std::string> aes256EcbEncrypt(std::string_view plain, std::string_view key);
std::optional<std::string> aes256EcbDecrypt(std::string_view cipher, std::string_view key);

}  // namespace engine
