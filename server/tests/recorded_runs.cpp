// Recording runs with the game's tool, running the verifier, talking replays to the server.
#include "server/tests/recorded_runs.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include <sqlite3.h>
#include <zlib.h>

#include "server/replays/run_tickets.h"
#include "server/replays/verifier_process.h"
#include "server/tests/server_process.h"

namespace vs::test {

// Gets replay bytes from the recording tool, runs the verifier on them, and carries them through
// the server's HTTP endpoints. The helpers chain: RecordRun gives file bytes, DecodeOrFail opens
// them, WithTicket puts in a ticket from FetchTicket or TicketIssuedAgo and encodes again,
// PostReplay submits, and WaitForStatus polls with the id IdOf cuts from the answer. Failures show
// up as non-fatal gtest expectations or as empty results, so a caller keeps running with whatever
// came back.
std::string VerifierBinary() { return VAYLO_VERIFY_BIN; }

std::vector<std::string> VerifierFlags() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const char* memory = "0";
#else
  const char* memory = "1024";
#endif
  return {"--verifier", VerifierBinary(), "--verify-memory-mb", memory};
}

std::string TicketIssuedAgo(const std::string& key, long long agoMs) {
  // The wall clock is needed here: a ticket carries milliseconds since the epoch, which a steady
  // clock does not give.
  const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  return RunTickets(key).Issue(now - agoMs);
}

std::string SqliteTicketKey(const std::string& dbFile) {
  sqlite3* db = nullptr;
  std::string key;
  // Read-only, so a wrong path fails instead of creating an empty database.
  if (sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM server_secrets WHERE name = 'run_ticket_key'", -1, &s, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // The key was copied into a std::string above because the column's text dies with the
    // statement. Finalizing comes before the close, which would otherwise refuse with SQLITE_BUSY;
    // both calls accept null.
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  EXPECT_FALSE(key.empty()) << "no run ticket key in " << dbFile;
  return key;
}

std::string RecordRun(int frames, const std::vector<std::string>& more) {
  // Keyed by the whole command line, so the same options in another order count as another run and
  // are recorded again.
  static std::map<std::string, std::string> recorded;
  std::string cmd = std::string(VAYLO_RECORD_BIN) + " --frames " + std::to_string(frames);
  for (const std::string& a : more) cmd += " " + a;
  if (auto it = recorded.find(cmd); it != recorded.end()) return it->second;
  // The redirection is added here and not to `cmd`, which keeps it out of the cache key and the
  // failure message. Error output must stay apart from the replay bytes on standard output.
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return "";
  std::string bytes;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) bytes.append(buf, n);
  const int status = pclose(p);
  EXPECT_EQ(status, 0) << cmd;
  recorded[cmd] = bytes;
  return bytes;
}

replay::Recording DecodeOrFail(const std::string& bytes) {
  replay::Recording rec;
  // Decode reports a problem as text and success as "". The expectation does not stop the test, so
  // `rec` is returned even after a failed decode.
  EXPECT_EQ(replay::Decode(bytes, rec), "");
  return rec;
}

VerifyResult RunVerifyProgram(const std::string& input, const std::vector<std::string>& args) {
  signal(SIGPIPE, SIG_IGN);  // as the server: a verifier that stops reading early ends only its pipe
  VerifierLimits limits;
  limits.memoryMb = 0;  // the sanitizers' builds reserve far more address space than they use
  limits.wallSeconds = 120;
  limits.cpuSeconds = 120;
  std::vector<std::string> all = {"--assets", SourceDir() + "/assets"};
  all.insert(all.end(), args.begin(), args.end());
  VerifierRun run = RunVerifier(VerifierBinary(), all, input, limits);
  return {run.exitCode, run.line};
}

std::string Base64(const std::string& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Three bytes make one 24-bit number, written as four 6-bit digits; a tail of one or two bytes
  // is left for the block below.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += a[n >> 18];
    out += a[(n >> 12) & 63];
    out += a[(n >> 6) & 63];
    out += a[n & 63];
  }
  if (i < bytes.size()) {
    // Absent bytes count as zero bits and their digits become '='. For "AB", n is 0x414200, whose
    // digits 16, 20 and 8 give "QUI", then one '='; a lone "A" gives "QQ==".
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += a[n >> 18];
    out += a[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? a[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string ReplayForm(const std::string& name, const std::string& bytes, const std::string& scr) {
  // Base64 text may hold '+', '/' and '=', which have their own meaning in a form body ('+' reads
  // as a space), so it is URL-encoded as well.
  return "n=" + UrlEncode(name) + "&scr=" + UrlEncode(scr) + "&r=" + UrlEncode(Base64(bytes));
}

std::string FetchTicket(httplib::Client& client) {
  auto res = client.Post("/vaylo/RunTicket.php", "scr=" + UrlEncode(kRequestValue), "application/x-www-form-urlencoded");
  if (!res || res->status != 200) return "";
  return res->body;
}

std::string WithTicket(replay::Recording rec, const std::string& ticket) {
  rec.header.runTicket = ticket;
  return replay::Encode(rec);
}

Answer PostReplay(httplib::Client& client, const std::string& name, const std::string& bytes) {
  auto res = client.Post("/vaylo/SubmitReplay.php", ReplayForm(name, bytes, kRequestValue),
                         "application/x-www-form-urlencoded");
  // Without a response the default Answer has status 0, which tells a network failure from an HTTP
  // refusal.
  if (!res) return {};
  return {res->status, res->body};
}

std::string WaitForStatus(httplib::Client& client, const std::string& id, int timeoutMs) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string last;
  while (std::chrono::steady_clock::now() < giveUp) {
    last = GetText(client, "/vaylo/ReplayStatus.php?id=" + id);
    // An "ERROR ..." text from GetText also differs from "pending" and ends the wait at once. On a
    // timeout the caller gets the last "pending".
    if (last != "pending") return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return last;
}

std::string IdOf(const std::string& body) {
  const auto space = body.find(' ');
  // "queued 12" has its space at 6, so the id is what starts at 7: "12". A body without a space
  // gives "".
  return space == std::string::npos ? "" : body.substr(space + 1);
}

std::string WithRawPayload(const std::string& file, const std::string& raw) {
  // The payload's two sizes follow the header and result: find where the packed size
  // matches what is left.
  std::size_t front = 0;
  const auto u32At = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + i])) << (8 * i);
    return v;
  };
  // From offset f come the raw size, the packed size, the packed bytes and a 4-byte checksum, 12
  // bytes besides the payload. In a 100-byte file with f = 40, the size at 44 must be 48. `front`
  // stays 0 when nothing matches, which the expectation below reports.
  for (std::size_t f = 10; f + 12 <= file.size(); ++f)
    if (u32At(f + 4) == file.size() - f - 12) front = f;
  EXPECT_GT(front, 0u);
  // `n` goes in as the buffer's capacity and comes back as the length really used, hence the
  // resize after compressing.
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(n, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(n);
  std::string out = file.substr(0, front);
  const auto put = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  put(static_cast<std::uint32_t>(raw.size()));
  put(static_cast<std::uint32_t>(packed.size()));
  out += packed;
  // The checksum covers everything before it, header and sizes included. It is computed before
  // `put` appends, so it does not cover itself.
  put(static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.data()),
                                       static_cast<uInt>(out.size()))));
  return out;
}

std::string U32(std::uint32_t v) {
  std::string s;
  // Lowest byte first: 300 (0x012C) becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

}  // namespace vs::test
