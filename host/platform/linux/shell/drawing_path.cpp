/*
 * Moves a web view between WebKit's compositor and its software drawing by setting the view's
 * hardware acceleration policy. A see-through report composites at once and drops a waiting timer,
 * while an opaque one starts a one-shot timer that makes the switch back. Cancelling before each
 * start keeps at most one timer pending.
 */
#include "linux/shell/drawing_path.hpp"

namespace zb::linux_platform {
namespace {
void set_policy(WebKitWebView* view, WebKitHardwareAccelerationPolicy policy) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (webkit_settings_get_hardware_acceleration_policy(settings) != policy)
    webkit_settings_set_hardware_acceleration_policy(settings, policy);
}
}  // namespace

DrawingPath::DrawingPath(WebKitWebView* view) : view_(view) {}

// The timer holds a bare pointer to this object, so it must not outlive it.
DrawingPath::~DrawingPath() { cancel_settle(); }

void DrawingPath::cancel_settle() {
  if (settle_source_) g_source_remove(settle_source_);
  settle_source_ = 0;
}

void DrawingPath::page_see_through(bool on) {
  see_through_ = on;
  if (on)
    composite();
  else
    settle_later();
}

void DrawingPath::composite() {
  cancel_settle();
  set_policy(view_, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
}

// Each later colour starts the wait again.
void DrawingPath::settle_later() {
  cancel_settle();
  if (see_through_) return;
  if (webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view_)) ==
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
    return;
  settle_source_ = g_timeout_add(kSettleMillis, &DrawingPath::on_settled, this);
}

gboolean DrawingPath::on_settled(gpointer self) {
  auto* path = static_cast<DrawingPath*>(self);
  // G_SOURCE_REMOVE ends this source, so its id is forgotten here; a later cancel_settle would
  // otherwise remove a source that is gone.
  path->settle_source_ = 0;
  if (!path->see_through_) set_policy(path->view_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return G_SOURCE_REMOVE;
}

}  // namespace zb::linux_platform
