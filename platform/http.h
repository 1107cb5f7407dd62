// The HTTP client the game asks for web requests: GET, POST with URL-encoded form
// fields, and any method with headers and a body of bytes (the game services). Requests run off the main thread; their results come back on it as the value
// of a Pending, so a routine reads `eng::HttpResult r = co_await http.Get(url);`.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/routine.h"

namespace eng {

// What became of a request, as one of three kinds.
struct HttpResult {
  enum class Kind {
    NetworkError,  // no connection, name lookup, transfer failure, time limit, bad URL
    HttpError,     // the server answered with a status of 300 or more (redirects are not followed)
    Body,          // the server answered 2xx; the body may be empty
  };
  Kind kind = Kind::NetworkError;
  long status = 0;    // HTTP status when the server answered, else 0
  // Body, and HttpError of 400 or more: the response text as received (bytes, not checked)
  std::string body;
  // Body: the response was longer than the client accepts and was not read to its end
  // (`body` is then empty).
  bool tooLarge = false;
  std::string error;  // NetworkError: what failed, for logs
  bool timedOut = false;  // NetworkError: the time limit ended it
  // Body and HttpError: the response headers, names in lower case (Send only).
  std::map<std::string, std::string> headers;

  static HttpResult Network(std::string why) {
    HttpResult r;
    r.error = std::move(why);
    return r;
  }
};

struct FormField {
  std::string name;
  std::string value;
};

// A request of any method with headers and a body of raw bytes.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<FormField> headers;  // name and value, sent as given
  std::string body;
};

// Limits every request gets.
struct HttpLimits {
  long connectTimeoutMs = 5000;   // connection set-up
  long totalTimeoutMs = 10000;    // the whole request, from start to last byte
  long maxBodyBytes = 64 * 1024;  // a longer body is refused without reading it all
  std::string extraCaFile;        // a CA file trusted besides the system's bundle ("" none)
};

class Http {
 public:
  virtual ~Http() = default;
  virtual Pending<HttpResult> Get(const std::string& url) = 0;
  // The fields are sent in the order given, each name and value URL-encoded.
  virtual Pending<HttpResult> PostForm(const std::string& url, std::vector<FormField> fields) = 0;
  // Clients that cannot send other methods answer a network failure.
  virtual Pending<HttpResult> Send(HttpRequest /*request*/) {
    Pending<HttpResult> p;
    p.resolve(HttpResult::Network("this client sends GET and POST forms only"));
    return p;
  }
  // Hands finished requests to their routines. Called on the main thread once a frame,
  // before the frame runs; results are never delivered at any other time.
  virtual void Poll() = 0;
};

}  // namespace eng
