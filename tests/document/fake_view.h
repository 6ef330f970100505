// A top view for store tests: pixel (px, py) is world (px * scale, -py * scale, 0); window
// coordinates are pixels / 100 (a 100-pixel square surface), y downwards. The frame is that
// surface, or, with half set, a square of that half size about the origin.
#pragma once

#include "document/entity_store.h"

namespace fakeview {

struct FakeView {
  double scale;
  double half = 0;
};

inline const FakeView* fake(const vw_view* v) { return reinterpret_cast<const FakeView*>(v); }
inline const vw_view* as_view(const FakeView* f) { return reinterpret_cast<const vw_view*>(f); }

inline void pixel_to_world(const vw_view* v, int px, int py, PT3* out) {
  *out = PT3{px * fake(v)->scale, -py * fake(v)->scale, 0};
}
inline void get_frame(const vw_view* v, PT3* c, PT3* hw, PT3* hh) {
  const double h = fake(v)->half > 0 ? fake(v)->half : 50 * fake(v)->scale;
  if (c) *c = fake(v)->half > 0 ? PT3{0, 0, 0} : PT3{h, -h, 0};
  if (hw) *hw = PT3{h, 0, 0};
  if (hh) *hh = PT3{0, h, 0};
}
inline void world_to_window(const vw_view* v, const PT3* p, double* wx, double* wy) {
  *wx = p->x / fake(v)->scale / 100;
  *wy = -p->y / fake(v)->scale / 100;
}
inline double pixel_size(const vw_view* v) { return fake(v)->scale; }

inline constexpr ES_VIEW_OPS kOps = {pixel_to_world, get_frame, world_to_window, pixel_size};

}  // namespace fakeview
