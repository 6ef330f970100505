// The stored forms of window placements and CAM views.
#include "document/session_views.h"

// Converts window placements and CAM view records to and from fixed byte layouts. The placement
// pair serves two paths: the blob functions, which move a lone placement through a stream, and the
// view pair, which uses it for the first 22 bytes of the 500-byte record. Each unpack function
// mirrors its pack function offset by offset, so a change to one needs the same change in the
// other, and moving a field changes how stored records are read.
void placement_pack(const platform::WindowPlacement* p, unsigned char out[PLACEMENT_STORED_SIZE]) {
  const int v[11] = {p->length, p->flags, p->show_cmd, p->min_x, p->min_y, p->max_x,
                     p->max_y,  p->left,  p->top,      p->right, p->bottom};
  le_put16s(out, v, 11);
}

void placement_unpack(const unsigned char in[PLACEMENT_STORED_SIZE], platform::WindowPlacement* p) {
  int v[11];
  le_get16s(in, v, 11);
  // Same field order as the array in placement_pack; a swap here would exchange fields without any
  // error. Values outside int16 do not survive the round trip: 40000 comes back as -25536.
  int* f[11] = {&p->length, &p->flags, &p->show_cmd, &p->min_x, &p->min_y, &p->max_x,
                &p->max_y,  &p->left,  &p->top,      &p->right, &p->bottom};
  for (int i = 0; i < 11; ++i) *f[i] = v[i];
}

int bstream_write_placement(BSTREAM* s, const platform::WindowPlacement* p) {
  unsigned char b[PLACEMENT_STORED_SIZE];
  placement_pack(p, b);
  return bstream_write_blob(s, b, PLACEMENT_STORED_SIZE);
}

int bstream_read_placement(BSTREAM* s, platform::WindowPlacement* p) {
  unsigned char b[PLACEMENT_STORED_SIZE];
  // Decoding waits until the whole blob has been read into the local buffer, which is why a
  // failure leaves *p untouched.
  if (!bstream_read_blob(s, b, PLACEMENT_STORED_SIZE)) return 0;
  placement_unpack(b, p);
  return 1;
}

void session_view_pack(const SESSION_VIEW* v, unsigned char out[SESSION_VIEW_STORED_SIZE]) {
  // Must come before the field writes, which cover every byte outside that gap.
  std::memset(out, 0, SESSION_VIEW_STORED_SIZE);  // the 34 bytes at 360 stay zero
  placement_pack(&v->frame, out);
  le_put_doubles(out + 22, v->reserved_a, 3);
  le_put_double(out + 46, v->base_width);
  le_put_double(out + 54, v->base_height);
  le_put16(out + 62, v->first_fit_pending);
  le_put_doubles(out + 64, v->camera_reserved_a, 3);
  le_put_double(out + 88, v->azimuth);
  le_put_double(out + 96, v->elevation);
  le_put_double(out + 104, v->camera_reserved_b);
  // Passed as one flat run, row by row: element [1][0] lands at 112 + 4 * 8 = 144.
  le_put_doubles(out + 112, &v->world_to_window[0][0], 8);
  le_put_doubles(out + 176, &v->window_to_world[0][0], 9);
  le_put_double(out + 248, v->pixel_world_size);
  le_put_pt3(out + 256, v->centre);
  le_put_pt3(out + 280, v->half_width);
  le_put_pt3(out + 304, v->half_height);
  le_put_doubles(out + 328, v->viewport, 4);
  le_put_doubles(out + 394, v->reserved_b, 4);
  le_put_double(out + 426, v->zoom);
  le_put_double(out + 434, v->zoom_step);
  // Slot i is stored at 442 + 2 * i, so grid, slot 3, is at 448.
  const int head[6] = {v->pan_step, v->rotate_step, v->refit_pending,
                       v->grid,     v->reserved_c,  v->selected_only};
  le_put16s(out + 442, head, 6);
  le_put16s(out + 454, v->reserved_d, 6);
  le_put16(out + 466, v->display_mask);
  le_put16s(out + 468, v->reserved_e, 10);
  le_put32(out + 488, v->reserved_f);
  le_put32(out + 492, v->background);
  le_put32(out + 496, v->reserved_g);
}

// Values are taken as stored, with no range or finiteness check, so restore_session_view has to
// cope with them. Bytes 360 to 393 are ignored.
void session_view_unpack(const unsigned char in[SESSION_VIEW_STORED_SIZE], SESSION_VIEW* v) {
  placement_unpack(in, &v->frame);
  le_get_doubles(in + 22, v->reserved_a, 3);
  v->base_width = le_get_double(in + 46);
  v->base_height = le_get_double(in + 54);
  v->first_fit_pending = le_get16(in + 62);
  le_get_doubles(in + 64, v->camera_reserved_a, 3);
  v->azimuth = le_get_double(in + 88);
  v->elevation = le_get_double(in + 96);
  v->camera_reserved_b = le_get_double(in + 104);
  le_get_doubles(in + 112, &v->world_to_window[0][0], 8);
  le_get_doubles(in + 176, &v->window_to_world[0][0], 9);
  v->pixel_world_size = le_get_double(in + 248);
  v->centre = le_get_pt3(in + 256);
  v->half_width = le_get_pt3(in + 280);
  v->half_height = le_get_pt3(in + 304);
  le_get_doubles(in + 328, v->viewport, 4);
  le_get_doubles(in + 394, v->reserved_b, 4);
  v->zoom = le_get_double(in + 426);
  v->zoom_step = le_get_double(in + 434);
  // The slots must follow the order of head in session_view_pack.
  int head[6];
  le_get16s(in + 442, head, 6);
  v->pan_step = head[0];
  v->rotate_step = head[1];
  v->refit_pending = head[2];
  v->grid = head[3];
  v->reserved_c = head[4];
  v->selected_only = head[5];
  le_get16s(in + 454, v->reserved_d, 6);
  v->display_mask = le_get16(in + 466);
  le_get16s(in + 468, v->reserved_e, 10);
  v->reserved_f = le_get32(in + 488);
  v->background = le_get32(in + 492);
  v->reserved_g = le_get32(in + 496);
}
