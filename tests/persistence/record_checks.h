// What a record written back lacks of the record it replaced: a best, the load count or
// the level below it, or an option it owned; "" when it lacks nothing.
#pragma once

#include <string>

#include "persistence/cloud_merge.h"

namespace gametest {

inline std::string WorseThan(const cloud::Record& written, const cloud::Record& was) {
  std::string out;
  for (int i : {1, 2, 6, 12}) {
    if (was.field[i] && written.field[i].value_or(0) < *was.field[i]) out += " field " + std::to_string(i) + " lower";
  }
  if (was.field[7] == 7 && written.field[7] != 7) out += " colour option lost";
  if ((was.field[8] == 7 || was.field[8] == 5) && written.field[8] != 7) out += " custom background lost";
  for (int i : {10, 11}) {
    if (was.field[i] && cloud::Owns(*was.field[i]) && !cloud::Owns(written.field[i].value_or(0)))
      out += " option " + std::to_string(i) + " lost";
  }
  return out;
}

}  // namespace gametest
