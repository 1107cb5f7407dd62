// The banned-word list, the shared nickname rule over it, and the server's name refusals.
#include "leaderboard/nick_filter.h"

#include <stdexcept>

#include "platform/engine/loader.h"

namespace leaderboard {

std::vector<std::string> LoadBannedWords(const std::string& path) {
  try {
    return nickname::BannedWords::ReadList(path);  // the keys wait for the first check
  } catch (const std::runtime_error& e) {
    throw eng::LoadError(e.what());
  }
}

nickname::Verdict CheckNickname(const std::string& text, const std::vector<std::string>& words) {
  // The words' keys are worked out once for the list in use, not at every check.
  thread_local std::vector<std::string> cachedFrom;
  thread_local nickname::BannedWords cached;
  if (cachedFrom != words) {
    cached = nickname::BannedWords(words);
    cachedFrom = words;
  }
  return nickname::Check(text, cached);
}

bool NameRefused(const eng::HttpResult& r) {
  return r.kind == eng::HttpResult::Kind::HttpError && r.status == 400 &&
         r.body.rfind(nickname::kRefusalPrefix, 0) == 0;
}

}  // namespace leaderboard
