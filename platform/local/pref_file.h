// The on-disk form of the preference store: the signed file's text, the installation
// key file and the atomic replacement of a file. Used by FilePreferenceStore.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace eng::prefs_file {

using Value = std::variant<int, float, std::string, bool>;
using Entries = std::map<std::string, Value>;

constexpr std::size_t kKeySize = 32;

// The format version Encode writes; Decode also reads every older one.
constexpr int kCurrentVersion = 2;

// The whole file text for these entries, signed with the installation key.
std::string Encode(const Entries& entries, const std::string& key);

// What Decode found. Corrupt: the text is not a well-formed preference file (cut short,
// not JSON, wrong shape, a number out of range). Tampered: well-formed, but its
// signature does not match this installation's key. Newer: written by a later version
// of the game, which this one cannot check; it must be left as it is.
enum class FileStatus { Ok, Corrupt, Tampered, Newer };

// Reads a file text written by Encode with the same key. Never throws. On anything but
// Ok, `out` is empty and `problem` is a sentence saying what is wrong with the file.
FileStatus Decode(const std::string& text, const std::string& key, Entries& out, std::string& problem);

// A whole file around `entriesJson` (the JSON text of an entries list), signed with
// `key` the way format `version` signs. "" when the text is not JSON or nests deeper
// than a preference file does. For tests and fuzzing, which prepare files by hand.
std::string SignedFileForTests(int version, const std::string& entriesJson, const std::string& key);

// Missing: no such file. Unreadable: present but cannot be read (permissions, a folder,
// an I/O error): it must never be replaced. Corrupt: a readable file of the wrong size.
enum class KeyStatus { Ok, Missing, Unreadable, Corrupt };
// Reads the installation key; anything but Ok or Missing sets `problem`.
KeyStatus ReadKey(const std::filesystem::path& path, std::string& key, std::string& problem);
// Makes a new random key file with mode 0600. Without `replace`, an existing key file
// wins (another process made it first) and is read instead. False on an I/O error.
bool CreateKey(const std::filesystem::path& path, bool replace, std::string& key, std::string& error);

// 32 random bytes (a key that lives only in memory when none can be stored).
std::string RandomKey();

// Replaces `path` by `text` atomically: temporary file in the same folder (named
// `<name>.tmp.<pid>`, so two processes never share one), fsync, rename, fsync of the
// folder. False with `error` set when any step fails; no temporary file is left then.
bool WriteAtomically(const std::filesystem::path& path, const std::string& text, std::string& error);

// Removes temporary files of ours in `dir` that no running process is writing: those
// named `<name>.tmp.<pid>` whose process is gone, and the older form `<name>.tmp`.
// With `names`, only temporaries of those file names; without, any in the folder.
void RemoveStaleTemporaries(const std::filesystem::path& dir, const std::vector<std::string>& names = {});

// Moves `file` aside as `<name>.bad-<UTC time>` with mode 0600 and removes older such
// copies of it, so exactly one copy, the newest, is kept. Sets `copy` to its path.
// False with `error` (and the file where it was) when it cannot be moved.
bool KeepBadCopy(const std::filesystem::path& file, std::filesystem::path& copy, std::string& error);

// Larger files are never read into memory (no honest preference file comes near it).
constexpr std::size_t kMaxFileSize = 16u << 20;

enum class ReadStatus { Ok, Missing, Unreadable, TooLarge };
// Whole contents of a regular file of at most kMaxFileSize bytes; `error` says why not.
ReadStatus ReadFile(const std::filesystem::path& path, std::string& text, std::string& error);
// The same as a yes or no.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text, std::string& error);

}  // namespace eng::prefs_file
