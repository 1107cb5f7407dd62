// The hidden panel: two secret buttons entered in one of two fixed sequences, confirmed
// by a third, open it and give a revive to a player who has none; and the test panel.
#include <string>

#include "core/game_manager.h"

namespace {

const char* const kSequences[] = {"1121121121121", "2112112112112"};
// Both sequences are this long; only the latest presses can still complete one.
constexpr size_t kSequenceLength = 13;

void Append(std::string& code, char digit) {
  code += digit;
  if (code.size() > kSequenceLength) code.erase(0, code.size() - kSequenceLength);
}

}  // namespace

// The secret buttons make no sound: a click would give away where they are.
void GameManagerScr::SecretButton1() {
  Append(secretcode, '1');
}

void GameManagerScr::SecretButton2() {
  Append(secretcode, '2');
}

void GameManagerScr::SecretButton3() {
  bool match = false;
  for (const char* s : kSequences) match = match || secretcode == s;
  if (match) {
    Show(secCanvas, true);
    // A player with no revive, here and in the store, gets one.
    if (revives <= 0 && prefs().GetInt("revv") <= 0) {
      revives = 1;
      prefs().SetInt("revv", 1);
      SaveData();
    }
  }
  // Right or wrong, the next sequence starts from scratch.
  secretcode.clear();
}

void GameManagerScr::OpenTestCanvas() {
  PlayClickSound();
  Show(testCanvas, true);
}

void GameManagerScr::CloseTestCanvas() {
  PlayClickSound();
  Show(testCanvas, false);
}

// The test panel's buttons do nothing.
void GameManagerScr::TestBtn1() {}
void GameManagerScr::TestBtn2() {}
void GameManagerScr::TestBtn3() {}
void GameManagerScr::TestBtn4() {}
void GameManagerScr::TestBtn5() {}

void GameManagerScr::CloseSecCanvas() {
  PlayClickSound();
  Show(secCanvas, false);
}
