// Reading a whole file in one sized read: the start-up reads fonts and content this way
// instead of through stream iterators, which cost a call per character.
#pragma once

#include <string>
#include <vector>

namespace eng {

// The file's bytes into `out`; false (and `out` empty) when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
bool ReadWholeFile(const std::string& path, std::vector<char>& out);

}  // namespace eng
