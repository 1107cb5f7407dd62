// Building the list text with the 299-character cut, and the per-board view cache.
#include "server/board_view.h"

#include "server/nickname.h"

namespace vs {

namespace {
// Turns a board's top entries into the text and check value, and keeps the latest view of each
// board. A miss in Get reads the store without holding the slot's lock, then builds the view, with
// names made harmless to the format on the way. Invalidate raises the slot's generation, which
// tells a Get still reading that its result is out of date. Views are shared and const, so a
// caller may go on using one that was dropped.
std::string SafeForList(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    out += (c == '|' || c == '<' || c == '>' || u < 0x20 || u == 0x7F) ? '?' : c;
  }
  return out;
}
}  // namespace

BoardView BuildBoardView(std::vector<Entry> top, int listLength) {
  BoardView v;
  if (listLength < 0) listLength = 0;
  if (top.size() > static_cast<std::size_t>(listLength)) top.resize(static_cast<std::size_t>(listLength));
  v.entries = std::move(top);
  std::size_t chars = 0;
  for (const Entry& e : v.entries) {
    std::string piece = SafeForList(e.name) + "|" + std::to_string(e.score);
    // The joining '|' counts too: "Ann|120" adds 7, then "Bo|90" adds 5 + 1, for 13 in all.
    std::size_t add = CountCodePoints(piece) + (v.shown > 0 ? 1 : 0);
    // Stops at the first entry that does not fit, so a shorter one further down never takes its
    // place.
    if (chars + add > kMaxViewCharacters) break;
    if (v.shown > 0) v.text += '|';
    v.text += piece;
    chars += add;
    ++v.shown;
  }
  if (v.entries.size() >= static_cast<std::size_t>(listLength) && !v.entries.empty()) {
    // With 10 entries of which 7 fit, the seventh score; if none fits, the last entry's.
    std::size_t last = v.shown > 0 ? v.shown - 1 : v.entries.size() - 1;
    v.check = v.entries[last].score;
  }
  return v;
}

ViewCache::ViewCache(Store& store, int listLength, std::chrono::milliseconds expiry)
    : store_(store), listLength_(listLength), expiry_(expiry) {}

std::shared_ptr<const BoardView> ViewCache::Get(Board board) {
  Slot& slot = slots_[static_cast<int>(board)];
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.view && (expiry_.count() == 0 || std::chrono::steady_clock::now() - slot.loaded < expiry_)) {
      slot.counters.hits.fetch_add(1, std::memory_order_relaxed);
      return slot.view;
    }
    generation = slot.generation;
  }
  slot.counters.misses.fetch_add(1, std::memory_order_relaxed);
  // Taken before the read, so the expiry also covers the time the read takes.
  auto loaded = std::chrono::steady_clock::now();
  auto view = std::make_shared<const BoardView>(BuildBoardView(store_.Top(board, listLength_), listLength_));
  std::lock_guard<std::mutex> lock(slot.mutex);
  // A write that landed while this view was read makes it stale: serve it once, keep it not.
  if (slot.generation == generation) {
    slot.view = view;
    slot.loaded = loaded;
  }
  return view;
}

std::shared_ptr<const BoardView> ViewCache::Peek(Board board) {
  Slot& slot = slots_[static_cast<int>(board)];
  std::lock_guard<std::mutex> lock(slot.mutex);
  // A miss is not counted here; the Get that follows counts it.
  if (!slot.view || (expiry_.count() != 0 && std::chrono::steady_clock::now() - slot.loaded >= expiry_)) return nullptr;
  slot.counters.hits.fetch_add(1, std::memory_order_relaxed);
  return slot.view;
}

void ViewCache::Invalidate(Board board) {
  Slot& slot = slots_[static_cast<int>(board)];
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.view.reset();
  ++slot.generation;
}

}  // namespace vs
