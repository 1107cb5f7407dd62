// vaylo-server: the leaderboard server of the game.
#include "server/server_main.h"

int main(int argc, char** argv) { return vs::ServerMain(argc, argv); }
