// The ghost's setting: a toggle in the settings panel, stored under "ghost" (on unless
// the player switched it off).
#include "core/game_manager.h"

void GameManagerScr::SwitchGhost(const eng::HandlerArg& toggle) {
  bool on = !(prefs().HasKey("ghost") && !prefs().GetBool("ghost"));
  if (auto* const* n = std::get_if<eng::Node*>(&toggle); n && *n)
    if (const auto* t = (*n)->getComponent<eng::Toggle>()) on = t->isOn();
  prefs().SetBool("ghost", on);
}
