// Fuzz target: the server's check of a score submission (form parsing, the shared
// request value, nickname and score) on any body, with the shipped banned-word list. The
// first byte picks the board and whether the body comes as a form. Never a crash; a
// refusal has a status and a reason; what is accepted passes the nickname rules again
// as it is stored (normalising is idempotent), and its score lies within the board's range.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "server/submission_rules.h"

#ifndef VAYLO_SOURCE_DIR
#error "VAYLO_SOURCE_DIR names the checkout whose banned-word list the target loads"
#endif

namespace {

constexpr char kRequestValue[] = "fuzz-request-value";

const vs::SubmissionRules& Rules() {
  static const vs::SubmissionRules* rules = new vs::SubmissionRules(
      kRequestValue, vs::BannedWords::Load(std::string(VAYLO_SOURCE_DIR) + "/assets/banned_words.txt"), {});
  return *rules;
}

}  // namespace

VAYLO_FUZZ_TARGET(server_form) {
  if (size == 0) return 0;
  const vs::Board board = vs::kBoards[data[0] % 3];
  const std::string_view type =
      data[0] & 4 ? "text/plain" : "application/x-www-form-urlencoded; charset=UTF-8";
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const vs::Verdict v = Rules().Check(board, type, body);
  if (v.refusal != vs::Refusal::None) {
    if ((v.status != 400 && v.status != 403 && v.status != 413) || v.reason.empty()) std::abort();
    return 0;
  }
  if (v.status != 200 || v.score < 0 || v.score >= (board == vs::Board::Campaign ? 10'000 : 1'000'000)) std::abort();
  static const vs::BannedWords banned =
      vs::BannedWords::Load(std::string(VAYLO_SOURCE_DIR) + "/assets/banned_words.txt");
  const nickname::Verdict again = nickname::Check(v.name, banned);
  if (again.problem != nickname::Problem::None || again.name != v.name) std::abort();
  return 0;
}
