// Finding a database URL's password and blotting it out of a text.
#include "server/store/database_secrets.h"

#include <vector>

#include "server/hex_digit.h"

namespace vs {

namespace {

// Lenient: a '%' not followed by two hex digits stays as it is.
std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::vector<std::string> Secrets(const std::string& url) {
  std::vector<std::string> found;
  const auto scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto query = url.find('?', start);
  // The user part ends at the last '@' before the query, whatever a malformed URL holds
  // between them: a password with an unescaped '/' or '[' is still found.
  const std::string authority = url.substr(start, query == std::string::npos ? std::string::npos : query - start);
  const auto at = authority.rfind('@');
  if (at != std::string::npos) {
    const auto colon = authority.find(':');
    if (colon != std::string::npos && colon < at) found.push_back(authority.substr(colon + 1, at - colon - 1));
  }
  if (query != std::string::npos) {
    std::size_t p = query + 1;
    while (p <= url.size()) {
      auto amp = url.find('&', p);
      if (amp == std::string::npos) amp = url.size();
      const std::string pair = url.substr(p, amp - p);
      if (pair.rfind("password=", 0) == 0) found.push_back(pair.substr(9));
      p = amp + 1;
    }
  }
  std::vector<std::string> out;
  for (const std::string& s : found) {
    if (s.empty()) continue;
    out.push_back(s);
    if (std::string d = PercentDecoded(s); d != s && !d.empty()) out.push_back(d);
  }
  return out;
}

}  // namespace

std::string HideDatabaseSecrets(std::string text, const std::string& url) {
  for (const std::string& secret : Secrets(url)) {
    for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + 3))
      text.replace(pos, secret.size(), "***");
  }
  return text;
}

}  // namespace vs
