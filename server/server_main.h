// The vaylo-server program: serving the boards, or one moderation command.
#pragma once

namespace vs {

// Runs the program with its command line; returns the process exit code.
int ServerMain(int argc, const char* const* argv);

}  // namespace vs
