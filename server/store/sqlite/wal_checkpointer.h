// Copies the SQLite write-ahead log back into the database file on a thread of its own,
// so that a submission never waits for the checkpoint's disk flushes.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vs {

class WalCheckpointer {
 public:
  // `startPages`: the log length (in pages) from which a commit wakes the checkpointer.
  // `inlinePages`: the length at which the writer checkpoints by itself, for when the
  // thread cannot keep up or cannot open the file; this keeps the log bounded.
  WalCheckpointer(std::string path, int startPages, int inlinePages);
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Takes over `writer`'s automatic checkpoints (its WAL hook). The connection must
  // outlive the hook or be closed before this object goes.
  void Attach(sqlite3* writer);

 private:
  static int OnCommit(void* self, sqlite3* db, const char* schema, int pages);
  void Run();

  std::string path_;
  int startPages_;
  int inlinePages_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vs
