// The boards page: the game's sky colours behind dark panels, medals drawn in inline SVG.
#include "server/web_page.h"

namespace vs {

// Works byte by byte, which is fine for UTF-8: every byte of a multi-byte character is above the
// ASCII range, so none matches a case and foreign names pass through whole. For example, O'Neil
// "Q" becomes O&#39;Neil &quot;Q&quot;.
std::string HtmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  for (char c : s) {
    switch (c) {
      // Replacements go to the output and are not read again, so the ampersand of an entity
      // written here is not escaped a second time.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// Ends with the main element still open: the sections are appended inside it and RenderBoardsPage
// closes it. The styles are inline because kPageSecurityPolicy allows no other source, and the
// refresh tag reloads the boards without a script. The class names must match those written by the
// functions below.
constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="refresh" content="30">
<title>Vaylo leaderboards</title>
<style>
html{min-height:100%;background:linear-gradient(180deg,#8FD3F4 0%,#7EC4EE 12%,#6FB2E6 22%,#8C9BD0 38%,#B88EB8 52%,#D08C8C 66%,#A8707A 80%,#5E5478 100%) fixed}
body{margin:0;padding:16px;font-family:"DejaVu Sans",Verdana,sans-serif;color:#F4F6FB}
h1{margin:8px 0 16px;text-align:center;font-size:1.9em;font-weight:bold;color:#141B2B;letter-spacing:.02em}
main{display:flex;flex-wrap:wrap;gap:16px;justify-content:center}
section{background:#141B2BE0;border-radius:20px;padding:14px 16px 18px;flex:1 1 300px;max-width:420px;box-sizing:border-box}
h2{margin:0 0 10px;font-size:1.35em;text-align:center}
ol{list-style:none;margin:0;padding:0}
li{display:flex;align-items:center;gap:10px;padding:7px 4px;border-top:1px solid #F4F6FB22;font-size:1.05em}
li:first-child{border-top:none}
.rank{flex:0 0 30px;text-align:center;font-weight:bold}
.rank svg{display:block;margin:auto}
.name{flex:1 1 auto;overflow-wrap:anywhere}
.score{flex:0 0 auto;color:#E6E164;font-weight:bold}
.mark{flex:0 0 auto;color:#7FE08A;font-weight:bold}
.replay{flex:0 0 auto;color:#9CC8FF;font-size:.85em}
.winner{text-align:center;margin:0 0 10px}
.empty{text-align:center;opacity:.8;margin:14px 0}
footer{text-align:center;margin:20px 0 6px;font-size:.9em}
footer a{color:#141B2B;margin:0 10px}
</style>
</head>
<body>
<h1>Vaylo leaderboards</h1>
<main>
)";

// Gold, silver and bronze: a disc with its place number.
std::string Medal(int place) {
  // Both tables are indexed by place - 1, so place must be 1 to 3; RenderEntries keeps to that by
  // asking for a medal only up to place 3.
  static const char* const kFill[] = {"#F5C542", "#C9D1D9", "#CD7F32"};
  static const char* const kEdge[] = {"#B8860B", "#8A949E", "#8B5A2B"};
  return std::string("<svg width=\"28\" height=\"28\" viewBox=\"0 0 28 28\" role=\"img\" aria-label=\"place ") +
         std::to_string(place) + "\"><circle cx=\"14\" cy=\"14\" r=\"12\" fill=\"" + kFill[place - 1] +
         "\" stroke=\"" + kEdge[place - 1] +
         "\" stroke-width=\"2\"/><text x=\"14\" y=\"19\" text-anchor=\"middle\" font-size=\"14\" "
         "font-weight=\"bold\" fill=\"#141B2B\" font-family=\"DejaVu Sans,sans-serif\">" +
         std::to_string(place) + "</text></svg>";
}

// The place is the position in the vector, so the entries must arrive already sorted, and equal
// scores still get different places.
void RenderEntries(std::string& out, const std::vector<Entry>& entries) {
  out += "<ol>\n";
  int place = 0;
  for (const Entry& e : entries) {
    ++place;
    out += "<li><span class=\"rank\">";
    out += place <= 3 ? Medal(place) : std::to_string(place) + ".";
    out += "</span><span class=\"name\">";
    out += HtmlEscape(e.name);
    out += "</span>";
    // The mark depends on verified alone, while the link below also needs a replay id above 0. A
    // verified entry with id 0 therefore keeps its mark and has no link.
    if (e.verified) out += "<span class=\"mark\" title=\"verified: the server played the run again\">&#10003;</span>";
    out += "<span class=\"score\">";
    out += std::to_string(e.score);
    out += "</span>";
    if (e.verified && e.replayId > 0)
      out += "<a class=\"replay\" href=\"replay/" + std::to_string(e.replayId) + ".vrep\" download>replay</a>";
    out += "</li>\n";
  }
  out += "</ol>";
}

// Only entry names are escaped further down. The title, id and before are appended as they are, so
// the caller must pass them as finished HTML.
void RenderBoard(std::string& out, const std::string& title, const char* id, const std::vector<Entry>* entries,
                 const std::string& before = "") {
  out += "<section id=\"";
  out += id;
  out += "\"><h2>";
  out += title;
  out += "</h2>\n";
  out += before;
  // Null means the board could not be read and an empty vector means nobody is on it. The null
  // test has to come first, since the next branch dereferences the pointer.
  if (!entries) out += "<p class=\"empty\">This board cannot be read just now.</p>";
  else if (entries->empty()) out += "<p class=\"empty\">No entries yet.</p>";
  else RenderEntries(out, *entries);
  out += "</section>\n";
}

}  // namespace

// The three views are matched to titles and ids by index, so their order is part of the contract.
// The lists are only borrowed: the caller's shared pointers keep them alive during the call. A
// null daily leaves the whole daily section out.
std::string RenderBoardsPage(const std::array<std::shared_ptr<const BoardView>, 3>& views, const DailyPage* daily) {
  std::string out = kHead;
  const char* const kTitles[] = {"Classic", "Rain", "Campaign"};
  const char* const kIds[] = {"normal", "rain", "campaign"};
  for (int i = 0; i < 3; ++i) RenderBoard(out, kTitles[i], kIds[i], views[i] ? &views[i]->entries : nullptr);
  if (daily) {
    std::string winner;
    // The winner's line is built as ready HTML, with the name escaped here, because RenderBoard
    // inserts it untouched. It is placed above the list, so it shows even when today's entries
    // could not be read.
    if (daily->winner)
      winner = "<p class=\"winner\">Yesterday's winner: " + HtmlEscape(daily->winner->name) + " with " +
               std::to_string(daily->winner->score) +
               (daily->winner->replayId > 0
                    ? " (<a class=\"replay\" href=\"replay/" + std::to_string(daily->winner->replayId) +
                          ".vrep\" download>replay</a>)"
                    : std::string()) +
               "</p>\n";
    // Turns the optional into the pointer RenderBoard expects: an unset one becomes null and gives
    // the "cannot be read" text, while a set but empty list gives "No entries yet."
    RenderBoard(out, "Daily " + HtmlEscape(daily->day), "daily", daily->today ? &*daily->today : nullptr, winner);
  }
  out += "</main>\n<footer><a href=\"privacy.html\">Privacy</a><a href=\"terms.html\">Terms</a></footer>\n";
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace vs
