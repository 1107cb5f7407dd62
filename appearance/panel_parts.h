// Small helpers the appearance files share: widgets found by their place in a panel,
// colours from three components, and the purchase steps every option has in common.
#pragma once

#include <string>

#include "core/game_manager.h"

namespace appearance {

// The component of type T on child `index` of `panel`, or null.
template <class T>
T* At(eng::Node* panel, size_t index) {
  eng::Node* c = panel ? panel->child(index) : nullptr;
  return c ? c->getComponent<T>() : nullptr;
}

// The image on child 0 of a panel's child (the previews sit inside a frame).
inline eng::Image* PreviewAt(eng::Node* panel, size_t index) {
  eng::Node* c = panel ? panel->child(index) : nullptr;
  return At<eng::Image>(c, 0);
}

// Takes what the panel holds at that place; keeps the content's binding otherwise.
template <class T>
void Take(T*& field, T* found) {
  if (found) field = found;
}

inline void SetSlider(eng::Slider* s, float v) {
  if (s) s->setValue(v);
}

inline float Read(const eng::Slider* s, float fallback) { return s ? s->value() : fallback; }

inline eng::Color Rgb(float r, float g, float b) { return {r, g, b, 1}; }

inline void SetColor(eng::Image* img, eng::Color c) {
  if (img) img->color = c;
}

inline void SetSwitch(eng::Toggle* t, bool on) {
  if (t) t->setIsOn(on);
}

// The revive count label, shown or hidden (the settings panels cover its place).
inline void ShowRevivesLabel(GameManagerScr& gm, bool on) {
  if (gm.revivesText) GameManagerScr::Show(&gm.revivesText->node(), on);
}

// Takes the price when the option is not owned yet and the player can pay it; the
// caller then stores ownership. False (and nothing changed) otherwise; a price the
// player cannot pay says so.
inline bool TakePrice(GameManagerScr& gm, bool owned, int price) {
  if (owned) return false;
  if (gm.revives < price) {
    gm.NoticeCannotAfford(price);
    return false;
  }
  gm.revives -= price;
  return true;
}

inline void SendEvent(GameManagerScr& gm, const std::string& name) {
  if (gm.platform().analytics) gm.platform().analytics->Event(name);
}

}  // namespace appearance
