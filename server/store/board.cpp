// Board names as the database, the admin command and the metrics spell them.
#include "server/store/store.h"

namespace vs {

const char* BoardName(Board b) {
  switch (b) {
    case Board::Normal: return "normal";
    case Board::Rain: return "rain";
    case Board::Campaign: return "campaign";
  }
  return "normal";
}

std::optional<Board> BoardFromName(const std::string& name) {
  for (Board b : kBoards)
    if (name == BoardName(b)) return b;
  return std::nullopt;
}

}  // namespace vs
