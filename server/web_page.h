// The public page of the three boards, rendered on the server as plain HTML and CSS.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "server/board_view.h"

namespace vs {

// Escapes the five characters that mean something in HTML text and attributes.
std::string HtmlEscape(std::string_view s);

// Today's daily board and yesterday's winner, when the server keeps daily boards.
struct DailyPage {
  std::string day;
  std::optional<std::vector<Entry>> today;  // nullopt: it could not be read just now
  std::optional<Entry> winner;              // yesterday's best; nullopt: none (or unread)
};

// The page for the normal, rain and campaign boards (in that order); a null view shows
// that the board could not be read just now. Verified entries carry a mark and, while
// their replay is kept, a link to download it.
std::string RenderBoardsPage(const std::array<std::shared_ptr<const BoardView>, 3>& views,
                             const DailyPage* daily = nullptr);

// The Content-Security-Policy sent with the page: no scripts at all, only inline styles
// and inline pictures.
inline constexpr const char* kPageSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

}  // namespace vs
