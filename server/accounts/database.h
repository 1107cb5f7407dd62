// The accounts' view of a database connection: run one statement with bound values and
// get its rows as strings. The SQLite and PostgreSQL engines implement it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vs::accounts {

// One statement of the accounts: its name (PostgreSQL prepares it under that name on
// every connection) and its text.
struct Statement {
  const char* name;
  const char* sql;
};
// Every statement the accounts run (accounts_store.cpp lists them).
const std::vector<Statement>& AllStatements();

struct Value {
  std::string text;
  bool blob = false;  // raw bytes (a saved game), not text
};
using Row = std::vector<std::string>;

class Database {
 public:
  virtual ~Database() = default;
  // Runs `sql` (placeholders $1..$n) with `params`; blob columns come back as raw bytes.
  // Throws StoreUnavailable.
  virtual std::vector<Row> Run(const Statement& statement, const std::vector<Value>& params) = 0;
  // Runs the statements in one transaction: all of them take effect, or none does (a
  // failure rolls back and throws StoreUnavailable).
  struct Step {
    const Statement* statement;
    std::vector<Value> params;
  };
  virtual void RunTogether(const std::vector<Step>& steps) = 0;
  virtual bool Healthy() = 0;
  virtual std::string EngineName() const = 0;
};

// Both run the accounts' migrations before returning; they throw std::runtime_error when
// the database cannot be opened or its accounts schema is newer than this server knows.
std::unique_ptr<Database> OpenSqliteDatabase(const std::string& path, std::chrono::milliseconds timeLimit);
std::unique_ptr<Database> OpenPostgresDatabase(const std::string& url, std::chrono::milliseconds timeLimit,
                                               std::chrono::milliseconds healthLimit);

}  // namespace vs::accounts
