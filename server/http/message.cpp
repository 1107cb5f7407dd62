// Header lookups and the serialisation of an answer into one buffer.
#include "server/http/message.h"

#include <charconv>

namespace vs::http {

// Folds A to Z by hand, so the result does not depend on the locale, and other bytes must match
// exactly: "ETag" equals "etag".
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The first match wins. The view points into this request's headers and is valid while they stay
// unchanged. A missing header and an empty one both give an empty view; Has() tells them apart.
std::string_view Request::Get(std::string_view name) const {
  for (const Header& h : headers)
    if (EqualsNoCase(h.name, name)) return h.value;
  return {};
}

bool Request::Has(std::string_view name) const {
  for (const Header& h : headers)
    if (EqualsNoCase(h.name, name)) return true;
  return false;
}

std::vector<std::string> Request::All(std::string_view name) const {
  std::vector<std::string> out;
  for (const Header& h : headers)
    if (EqualsNoCase(h.name, name)) out.push_back(h.value);
  return out;
}

// Replaces the value of the first match and keeps the spelling of its name, so setting a header
// twice does not send it twice.
void Response::Set(std::string name, std::string value) {
  for (Header& h : headers)
    if (EqualsNoCase(h.name, name)) {
      h.value = std::move(value);
      return;
    }
  headers.push_back({std::move(name), std::move(value)});
}

bool Response::Has(std::string_view name) const {
  for (const Header& h : headers)
    if (EqualsNoCase(h.name, name)) return true;
  return false;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // A code not listed still gets a phrase: 302 gives "OK" and 502 gives "Error".
    default: return status < 400 ? "OK" : "Error";
  }
}

void Serialize(const Response& res, bool head, bool keepAlive, std::string_view date, std::string& out) {
  char num[24];
  // `out` is emptied rather than replaced, so a session can use one buffer for answer after
  // answer.
  out.clear();
  out.reserve(256 + res.body.size());
  out += "HTTP/1.1 ";
  auto r = std::to_chars(num, num + sizeof num, res.status);
  out.append(num, r.ptr);
  out += ' ';
  out += ReasonPhrase(res.status);
  // Header lines begin with their line break instead of ending with it. Optional ones can so be
  // left out freely, and the double break at the end closes both the last line and the header
  // block.
  out += "\r\nDate: ";
  out += date;
  if (!res.contentType.empty()) {
    out += "\r\nContent-Type: ";
    out += res.contentType;
  }
  out += "\r\nContent-Length: ";
  r = std::to_chars(num, num + sizeof num, res.body.size());
  out.append(num, r.ptr);
  for (const Header& h : res.headers) {
    out += "\r\n";
    out += h.name;
    out += ": ";
    out += h.value;
  }
  out += "\r\nX-Content-Type-Options: nosniff";
  if (!keepAlive) out += "\r\nConnection: close";
  out += "\r\n\r\n";
  // An answer to HEAD keeps the Content-Length of the body it leaves out.
  if (!head) out += res.body;
}

}  // namespace vs::http
