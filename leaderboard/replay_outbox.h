// The replays waiting for the server's verifier (SubmitReplay.php): kept in
// replays/outbox/ until the server has taken them, so one that could not be sent
// (offline, the server's queue full) goes at a later try, after a restart of the game too.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace leaderboard {

class ReplayOutbox {
 public:
  // At most this many wait; a newer one pushes the oldest out.
  static constexpr size_t kMaxWaiting = 8;

  // `dataDir` is the game's data directory.
  explicit ReplayOutbox(const std::filesystem::path& dataDir);

  // Keeps a replay file's bytes to be sent. "" or the error (nothing kept then).
  std::string Add(const std::string& bytes);
  // The files waiting, oldest first.
  std::vector<std::filesystem::path> Waiting() const;
  // A waiting file's bytes; false when it cannot be read.
  static bool Read(const std::filesystem::path& file, std::string& bytes);
  // The server took it, or it can never be sent.
  void Remove(const std::filesystem::path& file);
  const std::filesystem::path& folder() const { return dir_; }

 private:
  std::filesystem::path dir_;
  unsigned serial_ = 0;
};

// RFC 4648 base64 with padding.
std::string Base64(const std::string& bytes);

}  // namespace leaderboard
