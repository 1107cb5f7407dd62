// The on-disk form of the preference store: the signed file's text, the installation
// key file and the atomic replacement of a file. Used by FilePreferenceStore.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace eng::prefs_file {

using Value = std::variant<int, float, std::string, bool>;
using Entries = std::map<std::string, Value>;

constexpr std::size_t kKeySize = 32;

// The whole file text for these entries, signed with the installation key.
std::string Encode(const Entries& entries, const std::string& key);

// Reads a file text written by Encode with the same key. On failure returns false and
// sets `problem` to a sentence saying what is wrong with the file (for the tamper report).
bool Decode(const std::string& text, const std::string& key, Entries& out, std::string& problem);

enum class KeyStatus { Ok, Missing, Bad };
// Reads the installation key; Bad sets `problem` (wrong size, unreadable).
KeyStatus ReadKey(const std::filesystem::path& path, std::string& key, std::string& problem);
// Makes a new random key file with mode 0600. Without `replace`, an existing key file
// wins (another process made it first) and is read instead. False on an I/O error.
bool CreateKey(const std::filesystem::path& path, bool replace, std::string& key, std::string& error);

// 32 random bytes (a key that lives only in memory when none can be stored).
std::string RandomKey();

// Replaces `path` by `text` atomically: temporary file in the same folder, fsync,
// rename, fsync of the folder. False with `error` set when any step fails.
bool WriteAtomically(const std::filesystem::path& path, const std::string& text, std::string& error);

// Whole file contents; false with `error` on an I/O error.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text, std::string& error);

}  // namespace eng::prefs_file
