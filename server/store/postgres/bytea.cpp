// Binary values in PostgreSQL's hex form (see bytea.h).
#include "server/store/postgres/bytea.h"

#include "server/store/store.h"

namespace vs::pg {

namespace {

// Converts between raw bytes and PostgreSQL's hex text for bytea: encoding writes the \x prefix
// and two lowercase digits per byte, while decoding takes digits of either case and throws
// StoreUnavailable when the prefix is absent or HexValue returns -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ToByteaHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + bytes.size() * 2);
  // Going through unsigned char keeps bytes from 0x80 up positive, so both indexes stay within 0
  // to 15: 0xAB gives 10 and 11, written "ab".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string FromByteaHex(const char* text, int length) {
  if (length < 2 || text[0] != '\\' || text[1] != 'x') throw StoreUnavailable("PostgreSQL: bytea not in hex form");
  std::string out;
  out.reserve(static_cast<std::size_t>(length / 2));
  for (int i = 2; i + 1 < length; i += 2) {
    const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) throw StoreUnavailable("PostgreSQL: bytea not in hex form");
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

}  // namespace vs::pg
