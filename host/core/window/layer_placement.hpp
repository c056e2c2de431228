#pragma once
// Where a bar that is a layer surface of a Wayland compositor goes. Such a surface has no place
// of its own on the screen: it is tied to one monitor and placed by the edges it is anchored to
// and its distances from them. The core keeps working in logical screen coordinates, the same as
// on X11 and in the position file; this rule turns a window's place there into anchors, margins
// and the strip it keeps for itself.
#include "window/geometry.hpp"

namespace zb::window {

enum class DockEdge { None, Top, Bottom };

struct LayerPlacement {
  /// None: anchored to the monitor's top and left edges, placed by the top and left margins, its
  /// size its own. Top or Bottom: anchored to that edge and to both sides, so the compositor
  /// counts the exclusive zone; the side margins then give both the place and the width.
  DockEdge edge = DockEdge::None;
  int margin_top = 0;
  int margin_bottom = 0;
  int margin_left = 0;
  int margin_right = 0;
  /// The strip kept from other windows beyond the margin of the docked edge; -1 when the bar
  /// floats, so other surfaces' strips do not move it from its place.
  int exclusive_zone = -1;
  bool operator==(const LayerPlacement&) const = default;
};

/// The placement of a window of `size` whose outer top-left corner is at `position` (logical
/// pixels of the whole screen) on a monitor covering `area`. It docks only when `reserve` is
/// asked, the window has the bar's height (a panel changes it) and it lies within the snap
/// distance of the top or bottom edge; unlike on X11 every monitor's edges count, since a
/// layer surface's strip belongs to its own monitor.
LayerPlacement layer_placement(Point position, Size size, const Area& area, bool reserve);

}  // namespace zb::window
