// Collider's link to the physics world it is registered with: enable switches and
// removal are forwarded so the backend can keep its bodies in step.
#include "platform/physics.h"

namespace eng {

void Collider::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (world_) world_->ColliderEnabledChanged(*this);
}

Collider::~Collider() {
  if (world_) world_->Unregister(*this);
}

}  // namespace eng
