// The stored forms of window placements and CAM views, alone.
#include "document/session_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/document/session_fixture.h"

namespace {

// A placement is stored as eleven 16-bit values, so a larger number loses its upper bits: 70000 -
// 65536 = 4464 comes back in place of 70000. Values from -32768 to 32767, the negative ones
// included, survive the round trip.
TEST(SessionViews, PlacementKeepsItsLowSixteenBits) {
  platform::WindowPlacement p;
  p.flags = 2;
  p.show_cmd = 3;
  p.min_x = p.min_y = -1;
  p.max_x = 70000;  // low 16 bits: 4464
  p.max_y = -32768;
  p.left = 10;
  p.top = 20;
  p.right = 1290;
  p.bottom = 1044;
  unsigned char b[PLACEMENT_STORED_SIZE];
  placement_pack(&p, b);
  // The leading 44 is set by no line above; the packed form puts it before flags, and the view
  // record starts with the same value.
  const int want[11] = {44, 2, 3, -1, -1, 4464, -32768, 10, 20, 1290, 1044};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(le_get16(b + 2 * i), want[i]) << i;
  platform::WindowPlacement back;
  placement_unpack(b, &back);
  EXPECT_EQ(back.min_x, -1);
  EXPECT_EQ(back.min_y, -1);
  EXPECT_EQ(back.max_x, 4464);
  EXPECT_EQ(back.bottom, 1044);

  // The eleven values fill 22 bytes but the stream form takes 24, so the two forms are not
  // interchangeable.
  const std::string body = sessfix::write_body([&](BSTREAM* s) { return bstream_write_placement(s, &p); });
  EXPECT_EQ(body.size(), 24u);
  sessfix::Reader r(body);
  platform::WindowPlacement read;
  ASSERT_EQ(bstream_read_placement(&r.s, &read), 1);
  EXPECT_EQ(read.show_cmd, 3);
  // With 20 of the 24 bytes present the read must report 0, not hand back a half-filled placement
  // as a success.
  sessfix::Reader shorter(body.substr(0, 20));
  EXPECT_EQ(bstream_read_placement(&shorter.s, &read), 0);
}

TEST(SessionViews, ViewRecordAtItsOffsets) {
  SESSION_VIEW v;
  v.frame.left = 5;
  v.frame.bottom = 600;
  v.reserved_a[2] = 0.5;
  v.base_width = 11;
  v.base_height = 8.5;
  v.first_fit_pending = 1;
  v.camera_reserved_a[0] = -1;
  v.azimuth = 30;
  v.elevation = 60;
  v.camera_reserved_b = 7;
  // Each element's value spells its row and column, so the offsets checked below also prove row
  // order: [1][3] holds 113 and must lie at 112 + 8 * (1 * 4 + 3) = 168.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) v.world_to_window[r][c] = 100 + 10 * r + c;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) v.window_to_world[r][c] = 200 + 10 * r + c;
  v.pixel_world_size = 0.01;
  v.centre = PT3{1, 2, 3};
  v.half_width = PT3{4, 5, 6};
  v.half_height = PT3{7, 8, 9};
  v.viewport[2] = 0.75;
  v.reserved_b[3] = 9;
  v.zoom = 1.25;
  v.zoom_step = 1.5;
  v.pan_step = 10;
  v.rotate_step = 15;
  v.refit_pending = 1;
  v.grid = 1;
  v.reserved_c = -3;
  v.selected_only = 1;
  v.reserved_d[5] = 6;
  v.display_mask = 0x7fff;
  v.reserved_e[9] = -9;
  v.reserved_f = 70000;
  v.background = 7;
  unsigned char b[SESSION_VIEW_STORED_SIZE];
  // The fill is not zero, so a byte that session_view_pack leaves unwritten cannot pass for a
  // stored zero.
  std::memset(b, 0x77, sizeof b);
  session_view_pack(&v, b);
  struct Field {
    int offset;
    char kind;
    double value;
  };
  const std::vector<Field> fields = {
      {0, 's', 44},    {14, 's', 5},     {20, 's', 600},   {38, 'd', 0.5},   {46, 'd', 11},
      {54, 'd', 8.5},  {62, 's', 1},     {64, 'd', -1},    {88, 'd', 30},    {96, 'd', 60},
      {104, 'd', 7},   {112, 'd', 100},  {136, 'd', 103},  {144, 'd', 110},  {168, 'd', 113},
      {176, 'd', 200}, {200, 'd', 210},  {240, 'd', 222},  {248, 'd', 0.01}, {256, 'd', 1},
      {280, 'd', 4},   {304, 'd', 7},    {320, 'd', 9},    {328, 'd', 0},    {344, 'd', 0.75},
      {352, 'd', 1},   {360, 'd', 0},    {386, 'd', 0},    {418, 'd', 9},    {426, 'd', 1.25},
      {434, 'd', 1.5}, {442, 's', 10},   {444, 's', 15},   {446, 's', 1},    {448, 's', 1},
      {450, 's', -3},  {452, 's', 1},    {464, 's', 6},    {466, 's', 0x7fff}, {486, 's', -9},
      {488, 'l', 70000}, {492, 'l', 7},  {496, 'l', 4},
  };
  for (const Field& f : fields) {
    const double got = f.kind == 's'   ? le_get16(b + f.offset)
                       : f.kind == 'l' ? le_get32(b + f.offset)
                                       : le_get_double(b + f.offset);
    EXPECT_EQ(got, f.value) << f.offset;
  }
  // These 34 bytes lie between the viewport and reserved_b, which starts at 394. Packing has to
  // write them as zeros.
  for (int i = 360; i < 394; ++i) ASSERT_EQ(b[i], 0) << i;

  SESSION_VIEW back;
  // Cleared first, so that the 4 found later must have come out of the record and not from a
  // starting value.
  back.reserved_g = 0;
  session_view_unpack(b, &back);
  unsigned char again[SESSION_VIEW_STORED_SIZE];
  session_view_pack(&back, again);
  // Comparing the whole record also covers the bytes that the field table does not list.
  EXPECT_EQ(std::memcmp(again, b, sizeof b), 0);
  EXPECT_EQ(back.reserved_g, 4);
  EXPECT_EQ(back.window_to_world[2][1], 221);
  EXPECT_EQ(back.half_height.z, 9);
  EXPECT_EQ(back.display_mask, 0x7fff);
}

}  // namespace
