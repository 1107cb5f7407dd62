// The background checkpoint: PASSIVE, so it never blocks the writer or the readers; it
// flushes the log and the database file while submissions go on appending to the log.
#include "server/store/sqlite/wal_checkpointer.h"

#include <pthread.h>
#include <signal.h>

namespace vs {

WalCheckpointer::WalCheckpointer(std::string path, int startPages, int inlinePages)
    : path_(std::move(path)), startPages_(startPages), inlinePages_(inlinePages) {
  // The thread takes no signals: a stop signal belongs to the thread the server waits
  // for it on, which may be set up only after the store is opened.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  thread_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

WalCheckpointer::~WalCheckpointer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void WalCheckpointer::Attach(sqlite3* writer) { sqlite3_wal_hook(writer, &WalCheckpointer::OnCommit, this); }

int WalCheckpointer::OnCommit(void* self, sqlite3* db, const char* schema, int pages) {
  auto* c = static_cast<WalCheckpointer*>(self);
  if (pages >= c->inlinePages_) {
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (pages >= c->startPages_) {
    {
      std::lock_guard<std::mutex> lock(c->mutex_);
      c->due_ = true;
    }
    c->wake_.notify_one();
  }
  return SQLITE_OK;
}

void WalCheckpointer::Run() {
  sqlite3* db = nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return due_ || stop_; });
    if (stop_) break;
    due_ = false;
    lock.unlock();
    // A connection finds the file in WAL mode only once it has read it: asking for the
    // journal mode does that.
    if (!db && (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
                sqlite3_exec(db, "PRAGMA journal_mode", nullptr, nullptr, nullptr) != SQLITE_OK)) {
      sqlite3_close(db);  // the writer's own checkpoint takes over until a later try works
      db = nullptr;
    }
    // Busy (another process checkpointing) or failed: the next commit past the start
    // length asks again.
    if (db) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
  lock.unlock();
  sqlite3_close(db);
}

}  // namespace vs
