// The public page of the three boards, rendered on the server as plain HTML and CSS.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "server/board_view.h"

namespace vs {

// Escapes the five characters that mean something in HTML text and attributes.
std::string HtmlEscape(std::string_view s);

// The page for the normal, rain and campaign boards (in that order); a null view shows
// that the board could not be read just now.
std::string RenderBoardsPage(const std::array<std::shared_ptr<const BoardView>, 3>& views);

// The Content-Security-Policy sent with the page: no scripts at all, only inline styles
// and inline pictures.
inline constexpr const char* kPageSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

}  // namespace vs
