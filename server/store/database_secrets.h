// Keeps a database URL's password out of messages and log lines: libpq repeats parts of
// a URL it cannot parse, and an error naming the database must not carry its password.
#pragma once

#include <string>

namespace vs {

// `text` with the password of `url` (after "user:" in its user part, or a password=
// parameter), as written and percent-decoded, replaced by "***" wherever it occurs.
std::string HideDatabaseSecrets(std::string text, const std::string& url);

}  // namespace vs
