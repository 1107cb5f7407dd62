// Ending the process without its teardown (app/exit.h).
#include "app/exit.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace app {

void LeaveProcess(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace app
