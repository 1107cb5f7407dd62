// The game manager's construction: defaults beyond the field initialisers, the two
// sound players, the clips, the build settings and the manager's own generator.
#include "core/game_manager.h"

#include <chrono>

#include "platform/physics.h"

namespace {

std::uint64_t ClockSeed() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

GameManagerScr::GameManagerScr(eng::Platform& platform) : platform_(platform) {
  if (eng::AudioSystem* audio = platform.audio) {
    // Effects first, music second: the order the settings and the sounds rely on.
    audioSource = &audio->CreatePlayer(0.5f);
    audioSource2 = &audio->CreatePlayer(0.5f);
    clickSound = audio->Clip("click");
    dieSound = audio->Clip("crash");
    pickupSound = audio->Clip("pickup");
    musicClip = audio->Clip("music");
  }
  privacyPolicyUrl = platform.config.privacyPolicyUrl;
  termsOfServiceUrl = platform.config.termsOfServiceUrl;
  domainUrl = platform.config.domainUrl;
  gameId = platform.config.gameId;
  r.Seed(platform.managerSeed != 0 ? platform.managerSeed : ClockSeed());

  // Delayed calls that reach the manager by name.
  RegisterMethod("EnableBalloonCollider", [this] { EnableBalloonCollider(); });
}

void GameManagerScr::SetBalloonColliderEnabled(bool on) {
  if (!balloonTransform) return;
  for (eng::Collider* c : balloonTransform->getComponents<eng::Collider>())
    if (!c->isTrigger) c->setEnabled(on);
}
