// The request parser: Beast's HTTP/1 grammar (which refuses two different Content-Length
// values and Content-Length beside chunked), plus our limits and a Host on HTTP/1.1.
#include "server/http/request_parser.h"

#include <boost/beast/http/error.hpp>

namespace vs::http {

namespace beasthttp = boost::beast::http;

RequestParser::RequestParser(const ParserLimits& limits) : limits_(limits), bodyBytes_(limits.bodyBytes) {
  header_limit(static_cast<std::uint32_t>(limits.headerBytes));
  // Beast weighs Content-Length against its limit before on_header_impl chooses this
  // request's: with a limit per request, the body's callbacks below do the refusing.
  if (limits.bodyBytesFor)
    body_limit(boost::none);
  else
    body_limit(limits.bodyBytes);
  eager(true);
}

void RequestParser::Refuse(int status, error_code& ec) {
  if (refusal_ == 0) refusal_ = status;
  ec = beasthttp::error::bad_value;
}

RequestParser::State RequestParser::Feed(std::string_view bytes, std::size_t& used) {
  used = 0;
  if (!bytes.empty()) started_ = true;
  // Beast waits for a whole line before looking at it: a request line longer than the
  // limit is refused as soon as that many bytes came without its end.
  if (!sawRequestLine_) {
    std::size_t end = bytes.find('\n');
    if ((end == std::string_view::npos ? bytes.size() : end) > limits_.requestLineBytes + 1) {
      refusal_ = 414;
      return State::Refused;
    }
  }
  while (used < bytes.size() && !is_done()) {
    error_code ec;
    std::size_t n = put(boost::asio::const_buffer(bytes.data() + used, bytes.size() - used), ec);
    used += n;
    if (ec == beasthttp::error::need_more) return State::NeedMore;
    if (ec) {
      if (refusal_ == 0) {
        if (ec == beasthttp::error::header_limit)
          refusal_ = 431;
        else if (ec == beasthttp::error::body_limit)
          refusal_ = 413;
        else
          refusal_ = 400;
      }
      return State::Refused;
    }
    if (n == 0) break;
  }
  return is_done() ? State::Done : State::NeedMore;
}

void RequestParser::on_request_impl(beasthttp::verb, string_view method, string_view target, int version,
                                    error_code& ec) {
  sawRequestLine_ = true;
  if (method.size() + target.size() + 10 > limits_.requestLineBytes) return Refuse(414, ec);
  if (version != 10 && version != 11) return Refuse(505, ec);
  request_.method.assign(method.data(), method.size());
  request_.target.assign(target.data(), target.size());
  std::size_t q = request_.target.find('?');
  request_.path = q == std::string::npos ? request_.target : request_.target.substr(0, q);
  request_.version = version;
}

void RequestParser::on_field_impl(beasthttp::field name, string_view nameText, string_view value, error_code& ec) {
  if (request_.headers.size() >= limits_.headerCount) return Refuse(431, ec);
  if (name == beasthttp::field::transfer_encoding) sawTransferEncoding_ = true;
  if (name == beasthttp::field::expect) {
    if (!EqualsNoCase(std::string_view(value.data(), value.size()), "100-continue")) return Refuse(417, ec);
    expectContinue_ = true;
  }
  request_.headers.push_back({std::string(nameText.data(), nameText.size()), std::string(value.data(), value.size())});
}

void RequestParser::on_header_impl(error_code& ec) {
  // HTTP/1.1 requires exactly one Host; a body is framed by Content-Length or chunked
  // only (any other transfer coding cannot be read safely).
  if (request_.version == 11) {
    std::size_t hosts = 0;
    for (const Header& h : request_.headers)
      if (EqualsNoCase(h.name, "Host")) ++hosts;
    if (hosts != 1) return Refuse(400, ec);
  }
  if (sawTransferEncoding_ && !chunked()) return Refuse(501, ec);
  request_.keepAlive = keep_alive();
  if (limits_.bodyBytesFor) {
    bodyBytes_ = limits_.bodyBytesFor(request_);
    body_limit(bodyBytes_);
  }
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) {
  if (length && *length > bodyBytes_) return Refuse(413, ec);
  if (length) request_.body.reserve(static_cast<std::size_t>(*length));
}

std::size_t RequestParser::on_body_impl(string_view body, error_code& ec) {
  if (request_.body.size() + body.size() > bodyBytes_) {
    Refuse(413, ec);
    return 0;
  }
  request_.body.append(body.data(), body.size());
  return body.size();
}

void RequestParser::on_chunk_header_impl(std::uint64_t size, string_view, error_code& ec) {
  if (request_.body.size() + size > bodyBytes_) Refuse(413, ec);
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) {
  return on_body_impl(body, ec);
}

void RequestParser::on_finish_impl(error_code&) {}

}  // namespace vs::http
