// What the game reads of a board: the list text ("name|score|…", under 300 characters)
// and the check value; built from the store's top entries and cached per board.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store/store.h"

namespace vs {

// The game refuses a list of 300 characters or more.
inline constexpr std::size_t kMaxViewCharacters = 299;

struct BoardView {
  std::vector<Entry> entries;  // the board's top entries (up to the list length), best first
  std::size_t shown = 0;       // how many of them the list text holds
  std::string text;            // "name|score|name|score", at most 299 code points
  std::int64_t check = 0;      // the lowest score shown on a full board, 0 on one not full
};

// Cuts the list to the most entries whose text fits in 299 characters (decoded code
// points). Characters that would break the format or open markup in the game's label
// ('|', '<', '>', control characters), which only an older database can hold, show as '?'.
BoardView BuildBoardView(std::vector<Entry> top, int listLength);

struct CacheCounters {
  std::atomic<std::uint64_t> hits{0};
  std::atomic<std::uint64_t> misses{0};
};

// One cached view per board. A write that changes the board drops it; so does a notice
// from the store that another process wrote, and (when set) an expiry.
class ViewCache {
 public:
  // expiry 0: kept until dropped.
  ViewCache(Store& store, int listLength, std::chrono::milliseconds expiry);

  // Throws StoreUnavailable when the view has to be read and the database does not answer.
  std::shared_ptr<const BoardView> Get(Board board);
  // The cached view when there is a fresh one (counted as a hit), else null: never reads
  // the database.
  std::shared_ptr<const BoardView> Peek(Board board);
  void Invalidate(Board board);

  const CacheCounters& counters(Board board) const { return slots_[static_cast<int>(board)].counters; }

 private:
  struct Slot {
    std::mutex mutex;
    std::shared_ptr<const BoardView> view;
    std::chrono::steady_clock::time_point loaded;
    std::uint64_t generation = 0;
    CacheCounters counters;
  };
  Store& store_;
  int listLength_;
  std::chrono::milliseconds expiry_;
  std::array<Slot, 3> slots_;
};

}  // namespace vs
