// Binary values (bytea) over libpq's text protocol: sent and read in PostgreSQL's hex
// form ("\x0a1b..."), which needs no escaping and no binary result format.
#pragma once

#include <string>

namespace vs::pg {

inline constexpr unsigned kByteaOid = 17;

// The hex form of `bytes`, as a bytea parameter.
std::string ToByteaHex(const std::string& bytes);
// The bytes of a bytea value in hex form; throws StoreUnavailable for anything else.
std::string FromByteaHex(const char* text, int length);

}  // namespace vs::pg
