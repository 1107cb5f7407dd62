// The server's own HTTP request and response: what the routes, the page, health and
// metrics see, whatever library reads and writes the connections.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vs::http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;  // as sent, e.g. "GET"
  std::string target;  // the request target, query included
  std::string path;    // the target up to '?'
  int version = 11;    // 10 for HTTP/1.0, 11 for HTTP/1.1
  std::vector<Header> headers;
  std::string body;
  std::string peer;      // the address of the socket's other end
  int listener = 0;      // which listening address took the connection (0: the boards)
  bool keepAlive = true;

  // The first value of a header (names compare without case); empty when absent.
  std::string_view Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Every value of a header, in the order received.
  std::vector<std::string> All(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<Header> headers;  // besides Content-Type and Content-Length
  bool close = false;           // end the connection after this answer

  void Set(std::string name, std::string value);
  bool Has(std::string_view name) const;
};

// "OK", "Not Found", ...: the reason phrase of a status.
const char* ReasonPhrase(int status);

// The whole answer as it goes on the wire, in one buffer (status line, headers, body;
// without the body for HEAD). `date` is the Date header's value.
void Serialize(const Response& res, bool head, bool keepAlive, std::string_view date, std::string& out);

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace vs::http
