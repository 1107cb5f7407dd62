// What the server's database still holds of one account, read straight from it (the
// SQLite file or a PostgreSQL URL): a test's check that a deleted account left nothing
// behind, and dropping a test's PostgreSQL database once the test is done with it.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <string>

namespace gametest {

// "" when no row of `account` is left in the accounts' tables; otherwise which tables
// still hold some, or why the database could not be read.
inline std::string AccountLeftovers(const std::string& database, std::int64_t account) {
  static const char* const kTables[][2] = {{"accounts", "id"},
                                           {"account_devices", "account_id"},
                                           {"account_link_codes", "account_id"},
                                           {"account_saves", "account_id"},
                                           {"account_achievements", "account_id"}};
  const std::string id = std::to_string(account);
  std::string left;
  auto note = [&](const char* table, const std::string& rows) {
    if (rows != "0") left += std::string(left.empty() ? "" : ", ") + rows + " in " + table;
  };
  if (database.rfind("postgresql://", 0) == 0) {
    PGconn* c = PQconnectdb(database.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      left = std::string("the database cannot be read: ") + PQerrorMessage(c);
      PQfinish(c);
      return left;
    }
    for (const auto& t : kTables) {
      const std::string sql = std::string("SELECT count(*) FROM ") + t[0] + " WHERE " + t[1] + " = $1::bigint";
      const char* params[] = {id.c_str()};
      PGresult* r = PQexecParams(c, sql.c_str(), 1, nullptr, params, nullptr, nullptr, 0);
      if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) note(t[0], PQgetvalue(r, 0, 0));
      else left += std::string(left.empty() ? "" : ", ") + t[0] + " cannot be read: " + PQresultErrorMessage(r);
      PQclear(r);
    }
    PQfinish(c);
    return left;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    left = std::string("the database cannot be read: ") + (db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close(db);
    return left;
  }
  sqlite3_busy_timeout(db, 2000);
  for (const auto& t : kTables) {
    const std::string sql = std::string("SELECT count(*) FROM ") + t[0] + " WHERE " + t[1] + " = ?";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_bind_int64(s, 1, account) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      note(t[0], std::to_string(sqlite3_column_int64(s, 0)));
    else
      left += std::string(left.empty() ? "" : ", ") + t[0] + " cannot be read: " + sqlite3_errmsg(db);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return left;
}

// Drops the database a PostgreSQL URL of the test cluster names (its connections cut
// first), through the cluster's `postgres` database; false when that did not work.
inline bool DropPostgresDatabase(const std::string& url) {
  // postgresql:///NAME?host=DIR&...
  const std::string prefix = "postgresql:///";
  const std::size_t end = url.find('?');
  if (url.rfind(prefix, 0) != 0 || end == std::string::npos) return false;
  const std::string name = url.substr(prefix.size(), end - prefix.size());
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  PGconn* c = PQconnectdb((prefix + "postgres" + url.substr(end)).c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  PQfinish(c);
  return ok;
}

}  // namespace gametest
