// The public page of the boards: every name escaped, shown exactly in a real browser
// (headless Chromium), and nothing a name holds ever runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "server/store/store.h"
#include "server/tests/server_process.h"
#include "server/web_page.h"

namespace vs {
namespace {

// One page covers the three states RenderBoard tells apart: a list with entries, an empty list,
// and a null view for a board that could not be read. Four entries are the fewest that show the
// change from medals to plain numbers.
TEST(WebPage, EscapesNamesAndShowsEveryBoard) {
  auto view = [](std::vector<Entry> e) { return std::make_shared<const BoardView>(BuildBoardView(std::move(e), 10)); };
  std::string page = RenderBoardsPage({view({{"<b>\"x\"&'y'</b>", 5}, {"B", 4}, {"C", 3}, {"D", 2}}), view({}), nullptr});
  EXPECT_NE(page.find("&lt;b&gt;&quot;x&quot;&amp;&#39;y&#39;&lt;/b&gt;"), std::string::npos);
  // This searches the whole page, which works because the page's own template uses no bare b
  // element; one added there would fail the check without any name having leaked.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"30\">"), std::string::npos);
  EXPECT_NE(page.find("name=\"viewport\""), std::string::npos);
  EXPECT_NE(page.find("No entries yet."), std::string::npos) << "the empty rain board";
  EXPECT_NE(page.find("cannot be read just now"), std::string::npos) << "the unreadable campaign board";
  EXPECT_NE(page.find("aria-label=\"place 3\""), std::string::npos) << "three medals";
  EXPECT_EQ(page.find("aria-label=\"place 4\""), std::string::npos);
  // The dot matters: B's score of 4 is on the page too, but is written without one.
  EXPECT_NE(page.find(">4.<"), std::string::npos) << "then numbers";
}

TEST(WebPage, MarksVerifiedEntriesAndShowsTheDailyBoard) {
  auto view = [](std::vector<Entry> e) { return std::make_shared<const BoardView>(BuildBoardView(std::move(e), 10)); };
  // The replay ids 7 and 3 differ so that each link can be traced to its entry, and the winner's
  // name holds a character that must be escaped on this path too.
  DailyPage daily{"2026-12-30", std::vector<Entry>{{"Proven", 40, true, 7}, {"Plain", 30}}, Entry{"Won<", 99, true, 3}};
  std::string page = RenderBoardsPage({view({{"Kept", 9, true, 0}}), view({}), view({})}, &daily);
  EXPECT_NE(page.find("<h2>Daily 2026-12-30</h2>"), std::string::npos);
  EXPECT_NE(page.find("Yesterday's winner: Won&lt; with 99"), std::string::npos);
  EXPECT_NE(page.find("href=\"replay/3.vrep\" download"), std::string::npos);
  EXPECT_NE(page.find("href=\"replay/7.vrep\" download"), std::string::npos);
  // Marks on the list entries only: the daily one and the classic one whose replay was removed (no link).
  std::size_t marks = 0;
  // The stylesheet names the class as .mark, so only the attribute on list entries is counted.
  for (std::size_t at = page.find("class=\"mark\""); at != std::string::npos; at = page.find("class=\"mark\"", at + 1))
    ++marks;
  // Kept and Proven give the two marks. Plain is not verified, and the winner's paragraph carries
  // a link but no mark.
  EXPECT_EQ(marks, 2u);
  EXPECT_EQ(page.find("replay/0.vrep"), std::string::npos);
  // With both values gone, the daily section must still appear and say it cannot be read. The
  // other three boards are empty but not null, so that sentence can only come from the daily one.
  daily.today.reset();
  daily.winner.reset();
  page = RenderBoardsPage({view({}), view({}), view({})}, &daily);
  EXPECT_EQ(page.find("Yesterday's winner"), std::string::npos);
  EXPECT_NE(page.find("cannot be read just now"), std::string::npos);
}

// The text inside each <span class="name"> of a serialised DOM, entities decoded.
std::vector<std::string> NamesIn(const std::string& dom) {
  std::vector<std::string> names;
  const std::string open = "<span class=\"name\">";
  for (std::size_t at = dom.find(open); at != std::string::npos; at = dom.find(open, at + 1)) {
    std::size_t start = at + open.size();
    std::size_t end = dom.find("</span>", start);
    // An unclosed span ends the scan, and the names found so far are returned.
    if (end == std::string::npos) break;
    std::string raw = dom.substr(start, end - start), text;
    // A single pass from left to right never looks at decoded text again, so an escaped "&amp;lt;"
    // comes out as "&lt;" and not as "<".
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // These are the five entities HtmlEscape writes. A browser serialises quotes in text as
      // plain characters, and those are copied through unchanged.
      static const std::pair<const char*, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
      bool decoded = false;
      for (auto [entity, c] : kEntities)
        if (raw.compare(i, std::strlen(entity), entity) == 0) {
          text += c;
          // One less than the entity's length, because the loop adds the last step: "&lt;" at 0
          // moves i to 3, then 4.
          i += std::strlen(entity) - 1;
          decoded = true;
          break;
        }
      if (!decoded) text += raw[i];
    }
    names.push_back(text);
  }
  return names;
}

// Returns what the command wrote to standard output, or an empty string if it could not be
// started. The exit status is not reported, so a caller has to judge success by the text.
std::string RunCapturing(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(WebPage, AHeadlessBrowserShowsHostileAndForeignNamesLiterally) {
  const char* chromium = "/usr/bin/chromium";
  if (access(chromium, X_OK) != 0) GTEST_SKIP() << "Chromium is not installed (scripts/setup.sh installs it)";
  test::TempDir dir;
  const std::vector<std::string> names = {
      "<script>alert(1)</script>",
      "<img src=x onerror=\"document.title='pwned'\">",
      "Tom & Jerry",
      "O'Neil \"Q\"",
      "Жёлтый шар",
  };
  {
    // Straight into the store, past the submission rules, as an older database may hold them.
    auto store = OpenStore("", dir / "data");
    long long score = 500;
    // Falling scores, 500 down to 496, keep the board in the order of the list, which lets the
    // names be compared by index below.
    for (const std::string& n : names) store->Submit(Board::Normal, n, score--);
    store->Submit(Board::Campaign, "Ąžuolas", 7);
  }
  // Started after the block above has ended, so the names are already stored when the server opens
  // its data.
  test::ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  std::string profile = dir / "chromium-profile";
  // The dumped DOM is what the browser holds after parsing, so markup that came to life would show
  // up as elements. The timeout keeps a hung browser from blocking the test, and Chromium will not
  // start as root with its sandbox on.
  std::string cmd = std::string("timeout 60 ") + chromium +
                    " --headless --disable-gpu --no-first-run --disable-background-networking"
                    " --disable-component-update --disable-sync --user-data-dir=" + profile +
                    (geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom " + server.baseUrl() +
                    "/vaylo/ 2>/dev/null";
  std::string dom = RunCapturing(cmd);
  ASSERT_NE(dom.find("Vaylo leaderboards"), std::string::npos) << "the browser loaded the page:\n" << dom;
  std::vector<std::string> shown = NamesIn(dom);
  // The extra one is the campaign entry; it comes last because that board is rendered after
  // Classic and Rain.
  ASSERT_EQ(shown.size(), names.size() + 1) << dom;
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(shown[i], names[i]);
  EXPECT_EQ(shown.back(), "Ąžuolas");
  EXPECT_EQ(dom.find("<script"), std::string::npos) << "no script element came to be";
  EXPECT_EQ(dom.find("<img"), std::string::npos);
  EXPECT_NE(dom.find("<title>Vaylo leaderboards</title>"), std::string::npos) << "the onerror text never ran";
}

}  // namespace
}  // namespace vs
