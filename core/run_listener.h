// What the game tells whoever records its runs (replay/): a run is about to start or
// restart, a run is about to end, the game's own data was erased. Each call comes before
// the game changes anything, so the listener still sees the run as it was.
#pragma once

class RunListener {
 public:
  virtual ~RunListener() = default;
  virtual void RunStarting() = 0;
  virtual void RunEnding() = 0;
  virtual void GameDataErased() = 0;
};
