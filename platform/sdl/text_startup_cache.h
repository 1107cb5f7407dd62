// The start-up cache of rendered text: the label pixels the first frames drew, kept in one
// file of the data folder (texts.cache), so that the next start draws its first frame
// without the text module. The file names what its pixels depend on besides the request
// (the font files' digests, the text libraries' versions and files, the format) and ends
// with a digest of everything before it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdl/text_raster.h"

namespace eng::startup_texts {

// Bumped whenever the layout of the file or of a key changes.
constexpr std::uint32_t kFormat = 1;
// A larger file is no cache of ours and is not read (a first frame's texts take well
// under a megabyte at the usual window sizes).
constexpr std::uint64_t kMaxFileSize = 32u << 20;

// What the pixels depend on besides the requests.
struct Context {
  std::string fonts;                      // the font files' digests
  // FileIdentity of each font file: while they stand, the digests need not be made again.
  std::vector<std::string> fontFiles;
  std::string libraries;                  // the text libraries' versions
  std::vector<std::string> libraryFiles;  // FileIdentity of each text library
  bool operator==(const Context&) const = default;
};

struct Entry {
  std::string key;  // TextKey of the request
  TextPixels pixels;
};

std::string Encode(const Context& context, const std::vector<Entry>& entries);
// False with `why` when the bytes are truncated, not such a file, of another format, or
// do not match their digest; `entries` is then empty.
bool Decode(std::string_view bytes, Context& context, std::vector<Entry>& entries, std::string& why);

// "path size mtime" of a file as it is now ("path" alone when it cannot be looked at).
std::string FileIdentity(const std::string& path);
// The SHA-256 of each font file, in hex ("none" for a file that cannot be read).
std::string FontsDigest(const std::string& regular, const std::string& bold);
// Whether every library file the context names is still the same file.
bool LibrariesUnchanged(const Context& context);
// FileIdentity of the regular and the bold font file.
std::vector<std::string> FontFiles(const std::string& regular, const std::string& bold);

}  // namespace eng::startup_texts
