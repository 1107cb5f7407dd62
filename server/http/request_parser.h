// Reads one request off a connection's bytes with Beast's HTTP/1 parser, under the
// server's limits, into the server's own Request. A request that breaks a limit or the
// rules of HTTP/1.1 ends with the status to answer (400, 413, 414, 431, 501).
#pragma once

#include <boost/beast/http/basic_parser.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "server/http/message.h"

namespace vs::http {

struct ParserLimits {
  std::size_t requestLineBytes = 2048;  // method, target and version
  std::size_t headerBytes = 8192;       // the request line and every header together
  std::size_t headerCount = 64;
  std::size_t bodyBytes = 1024;
  // The body limit of one request, chosen from its head (method, path, headers) once that
  // is whole, so that one path may take larger bodies than the rest; empty: bodyBytes.
  std::function<std::size_t(const Request& head)> bodyBytesFor;
};

class RequestParser : private boost::beast::http::basic_parser<true> {
 public:
  explicit RequestParser(const ParserLimits& limits);

  enum class State { NeedMore, Done, Refused };

  // Feeds the bytes received so far (from where the last call stopped); `used` is set to
  // how many were taken. Done: request() is whole, the rest of the bytes belong to the
  // next request. Refused: refusal() is the status to answer, then close.
  State Feed(std::string_view bytes, std::size_t& used);

  // Whether some of the request has arrived (the idle time is over, the read time runs).
  bool started() const { return started_; }
  // The whole header is in and the client waits for "100 Continue" before the body.
  bool expectsContinue() const { return expectContinue_ && is_header_done() && !is_done(); }
  int refusal() const { return refusal_; }
  Request& request() { return request_; }

 private:
  using Base = boost::beast::http::basic_parser<true>;
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;

  void on_request_impl(boost::beast::http::verb, string_view method, string_view target, int version,
                       error_code& ec) override;
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(boost::beast::http::field name, string_view nameText, string_view value,
                     error_code& ec) override;
  void on_header_impl(error_code& ec) override;
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) override;
  std::size_t on_body_impl(string_view body, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t size, string_view extensions, error_code& ec) override;
  std::size_t on_chunk_body_impl(std::uint64_t remain, string_view body, error_code& ec) override;
  void on_finish_impl(error_code& ec) override;

  void Refuse(int status, error_code& ec);

  ParserLimits limits_;
  Request request_;
  bool started_ = false;
  bool sawRequestLine_ = false;
  bool expectContinue_ = false;
  bool sawTransferEncoding_ = false;
  int refusal_ = 0;
  std::size_t bodyBytes_;  // this request's body limit (known once its head is in)
};

}  // namespace vs::http
