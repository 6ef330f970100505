// DXF entities to curves, block insertion and curves back to entities.
#include "dxf/dxf_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dxf/dxf_entity.h"
#include "dxf/dxf_file.h"
#include "dxf/dxf_record.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "tests/dxf/dxf_test_util.h"
#include "tests/dxf/dxf_text.h"

namespace {

using dxft::EntityPtr;
using dxft::FilePtr;

// Lets CurvePtr release a curve through cv3_free when a test leaves early on a failed ASSERT. A
// unique_ptr does not call its deleter for null, so a refused conversion can be held in one as
// well.
struct CurveFree {
  void operator()(CURVE3* c) const { cv3_free(c); }
};
using CurvePtr = std::unique_ptr<CURVE3, CurveFree>;

// --- building drawings in memory ------------------------------------------------------------

using dxftext::g;
using dxftext::gi;
using dxftext::pt;

// Builds the smallest drawing the tests need. BLOCKS is left out when there are none, and
// otherwise comes before ENTITIES, so the INSERTs refer to blocks already defined.
std::string drawing(const std::string& blocks, const std::string& entities) {
  std::string s;
  if (!blocks.empty()) s += g(0, "SECTION") + g(2, "BLOCKS") + blocks + g(0, "ENDSEC");
  s += g(0, "SECTION") + g(2, "ENTITIES") + entities + g(0, "ENDSEC") + g(0, "EOF");
  return s;
}

// Group 10 is the base point: the point of the block that lands on the insertion point. The body
// is placed between BLOCK and ENDBLK as it is, so it can hold further INSERTs.
std::string block(const std::string& name, const std::string& body, double bx = 0, double by = 0) {
  return g(0, "BLOCK") + g(8, "0") + g(2, name) + gi(70, 0) + pt(10, bx, by) + body +
         g(0, "ENDBLK") + g(8, "0");
}

std::string line(double x0, double y0, double x1, double y1) {
  return g(0, "LINE") + g(8, "0") + pt(10, x0, y0) + pt(11, x1, y1);
}
// Angles are in degrees. The extrusion is written just when ez differs from 1, because without
// group 210 it is +Z. With -1 the centre and angles are read in a coordinate system whose x axis
// points along the world's -x.
std::string arc(double cx, double cy, double r, double a, double b, double ez = 1) {
  std::string s = g(0, "ARC") + g(8, "0") + pt(10, cx, cy) + g(40, r) + g(50, a) + g(51, b);
  if (ez != 1) s += pt(210, 0, 0, ez);
  return s;
}
std::string circle(double cx, double cy, double r, double ez = 1) {
  std::string s = g(0, "CIRCLE") + g(8, "0") + pt(10, cx, cy) + g(40, r);
  if (ez != 1) s += pt(210, 0, 0, ez);
  return s;
}
struct Vx {
  double x, y, z, bulge;
};
// Bit 1 of flags closes the polyline and bit 8 makes it a 3D one, whose vertices then carry 32 in
// their own group 70. A bulge belongs to the segment that starts at its vertex; on the last vertex
// of a closed polyline that is the segment back to the first.
std::string polyline(const std::vector<Vx>& vs, int flags, double ez = 1) {
  std::string s = g(0, "POLYLINE") + g(8, "0") + gi(66, 1) + pt(10, 0, 0) + gi(70, flags);
  if (ez != 1) s += pt(210, 0, 0, ez);
  for (const Vx& v : vs) {
    s += g(0, "VERTEX") + g(8, "0") + pt(10, v.x, v.y, v.z);
    if (v.bulge != 0) s += g(42, v.bulge);
    if (flags & 8) s += gi(70, 32);
  }
  return s + g(0, "SEQEND") + g(8, "0");
}
// Values equal to the default are not written, so these drawings also exercise what the reader
// assumes when a group is absent. Groups 70 and 71 are the column and row counts, 44 and 45 the
// distances between columns and rows.
std::string insert(const std::string& name, double x, double y, double sx = 1, double sy = 1,
                   double rot = 0, int cols = 1, int rows = 1, double dc = 0, double dr = 0) {
  std::string s = g(0, "INSERT") + g(8, "0") + g(2, name) + pt(10, x, y);
  if (sx != 1) s += g(41, sx);
  if (sy != 1) s += g(42, sy);
  if (rot != 0) s += g(50, rot);
  if (cols != 1) s += gi(70, cols);
  if (rows != 1) s += gi(71, rows);
  if (dc != 0) s += g(44, dc);
  if (dr != 0) s += g(45, dr);
  return s;
}

// The entities of a drawing's ENTITIES section, with the file kept open for insertion.
struct Loaded {
  // The order of these members matters: they are destroyed in reverse, so the entities go first,
  // then the file, and last the text it was opened on.
  std::string bytes;
  FilePtr file;
  std::vector<EntityPtr> entities;
};

std::unique_ptr<Loaded> load(const std::string& text) {
  // The object lives on the heap, so the string passed to open_mem stays at one address while the
  // Loaded is handed to the caller.
  auto l = std::make_unique<Loaded>();
  l->bytes = text;
  l->file = dxft::open_mem(l->bytes);
  EXPECT_TRUE(l->file);
  if (!l->file) return l;
  EXPECT_TRUE(dxf_seek(l->file.get(), nullptr, DXF_SEEK_ENTITIES));
  l->entities = dxft::read_all(l->file.get());
  return l;
}

// The Loaded ends with this function while the curve is returned, so a converted curve must not
// depend on its entity or its file. An empty result can thus be checked as a refused conversion.
CurvePtr curve_of(const std::string& entity_text) {
  auto l = load(drawing("", entity_text));
  EXPECT_EQ(l->entities.size(), 1u);
  if (l->entities.empty()) return nullptr;
  return CurvePtr(dxf_entity_to_curve(l->entities[0].get()));
}

PT3 at(const CURVE3* c, double t) {
  PT3 p{};
  cv3_eval(c, t, &p);
  return p;
}

void expect_near(const PT3& a, const PT3& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

bool near(const PT3& a, const PT3& b, double tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// The first block's count is held in the POLYCURVE3 itself and later blocks hang in its list, so
// both places have to be read to get the sizes in order.
std::vector<int> block_sizes(const CURVE3* c) {
  const auto* pc = static_cast<const POLYCURVE3*>(c->geometry);
  std::vector<int> out{pc->count};
  for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n))
    out.push_back(static_cast<const PC_BLOCK3*>(dml_record(n))->count);
  return out;
}

// --- entity to curve -------------------------------------------------------------------------

struct CurveCase {
  const char* name;
  std::string text;
  std::function<void(const CURVE3*)> check;  // null: no curve expected
};

TEST(DxfEntityToCurve, Cases) {
  std::vector<Vx> v450;
  // The points lie 0.8 degrees apart on a circle of radius 50. No two neighbours coincide, so none
  // is dropped as a repeated vertex.
  for (int i = 0; i < 450; ++i) {
    double a = GEO_TWO_PI * i / 450;
    v450.push_back({50 * std::cos(a), 50 * std::sin(a), 0, 0});
  }
  const CurveCase cases[] = {
      {"line", line(1, 2, 4, 6),
       [](const CURVE3* c) {
         EXPECT_EQ(c->type, CRV_LINE);
         expect_near(at(c, 1), {4, 6, 0});
       }},
      {"arc 350 to 10 runs through 0 degrees", arc(0, 0, 2, 350, 10),
       [](const CURVE3* c) {
         EXPECT_EQ(c->type, CRV_ARC);
         // The end angle is below the start angle, so the sweep is 10 + 360 - 350 = 20 degrees and
         // its middle is at 0 degrees. Taking the angles as they stand would put the middle at
         // 180.
         expect_near(at(c, 0.5), {2, 0, 0});
         expect_near(at(c, 0),
                     {2 * std::cos(-10 * DXF_DEG_TO_RAD), 2 * std::sin(-10 * DXF_DEG_TO_RAD), 0});
       }},
      {"arc about -Z lies mirrored", arc(30, 10, 5, 0, 90, -1),
       [](const CURVE3* c) {
         // With the extrusion along -Z only x changes sign. The arc starts at 30 + 5 = 35 in its
         // own coordinates, hence -35 in the world, and it ends at (30, 15), hence (-30, 15).
         expect_near(at(c, 0), {-35, 10, 0});
         expect_near(at(c, 1), {-30, 15, 0});
       }},
      {"circle about -Z: world centre x negated", circle(3, 4, 1, -1),
       [](const CURVE3* c) {
         PT3 centre;
         ASSERT_TRUE(cv3_arc_centre(c, &centre));
         expect_near(centre, {-3, 4, 0});
         EXPECT_TRUE(cv3_is_closed(c));
       }},
      {"closed polyline of 4 vertices: 5 points ending at the first",
       polyline({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 5, 0, 0}, {0, 5, 0, 0}}, 1),
       [](const CURVE3* c) {
         EXPECT_EQ(c->type, CRV_POLYCURVE);
         // Closing adds the first point again at the end: five points make four segments, so t
         // runs from 0 to 4.
         EXPECT_DOUBLE_EQ(c->end.t, 4);
         expect_near(at(c, 4), {0, 0, 0});
       }},
      {"450 vertices: blocks of 200, 200 and 52 points", polyline(v450, 0),
       [&v450](const CURVE3* c) {
         // The blocks hold 452 points for 450 vertices: one point is held twice at each of the two
         // joins. Parameters still run over the vertices, so the last is 449 and not 451.
         EXPECT_EQ(block_sizes(c), (std::vector<int>{200, 200, 52}));
         EXPECT_DOUBLE_EQ(c->end.t, 449);
         expect_near(at(c, 449), {v450.back().x, v450.back().y, 0});
         // This point lies beyond the first block, so evaluation has to find the right block
         // before it can interpolate.
         expect_near(at(c, 300.5),
                     {(v450[300].x + v450[301].x) / 2, (v450[300].y + v450[301].y) / 2, 0});
       }},
      {"repeated vertex dropped",
       polyline({{0, 80, 0, 0}, {10, 80, 0, 0}, {10, 80, 0, 0}, {10, 90, 0, 0}}, 0),
       [](const CURVE3* c) { EXPECT_DOUBLE_EQ(c->end.t, 2); }},
      {"bulge 1 is a half circle to the right of the chord",
       polyline({{0, 0, 0, 1}, {2, 0, 0, 0}}, 0),
       [](const CURVE3* c) {
         // A bulge is the tangent of a quarter of the arc's angle, so 1 means 180 degrees.
         // Positive turns counter-clockwise, which from (0, 0) to (2, 0) passes below the chord,
         // at (1, -1).
         expect_near(at(c, 0.5), {1, -1, 0});
       }},
      {"bulged polyline about -Z", polyline({{0, 0, 0, 1}, {2, 0, 0, 0}}, 0, -1),
       [](const CURVE3* c) {
         // The same half circle as in the case before, with x negated by the extrusion: (1, -1)
         // becomes (-1, -1).
         expect_near(at(c, 0.5), {-1, -1, 0});
       }},
      {"the POLYLINE's elevation for vertices at Z 0",
       g(0, "POLYLINE") + g(8, "0") + gi(66, 1) + pt(10, 0, 0, 5) + gi(70, 0) + g(0, "VERTEX") +
           g(8, "0") + pt(10, 1, 1) + g(0, "VERTEX") + g(8, "0") + pt(10, 4, 1) + g(0, "SEQEND"),
       [](const CURVE3* c) {
         expect_near(at(c, 1), {4, 1, 5});
       }},
      {"3D polyline: world points",
       polyline({{100, 0, 0, 0}, {110, 0, -2, 0}, {110, 10, -4, 0}}, 8),
       [](const CURVE3* c) {
         // The vertices of a 3D polyline each keep their own z, where a plain one takes its height
         // from the POLYLINE.
         expect_near(at(c, 2), {110, 10, -4});
       }},
      {"solid with corners 3 and 4 equal: closed triangle",
       g(0, "SOLID") + g(8, "0") + pt(10, 60, 0) + pt(11, 70, 0) + pt(12, 65, 8) + pt(13, 65, 8),
       [](const CURVE3* c) {
         // Corners 3 and 4 are the same point, so one side has no length and is dropped; three
         // sides remain.
         EXPECT_DOUBLE_EQ(c->end.t, 3);
         EXPECT_TRUE(cv3_is_closed(c));
       }},
      {"polyline without vertices", polyline({}, 0), nullptr},
      {"polyline of one vertex", polyline({{1, 1, 0, 0}}, 1), nullptr},
      {"polyline of one point repeated", polyline({{1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}}, 1),
       nullptr},
      {"arc of radius 0", arc(0, 0, 0, 0, 90), nullptr},
      {"bulge whose square overflows", polyline({{0, 0, 0, 1e154}, {2, 0, 0, 0}}, 0), nullptr},
      {"bulge 1e200", polyline({{0, 0, 0, 0}, {2, 0, 0, -1e200}, {2, 2, 0, 0}}, 0), nullptr},
      {"arc of no sweep", arc(0, 0, 1, 30, 30), nullptr},
      {"arc from 0 to 360 is the full circle", arc(1, 2, 3, 0, 360),
       [](const CURVE3* c) {
         // A sweep of 360 must not be reduced to 0, which would give no curve, as for the arc from
         // 30 to 30 above.
         EXPECT_TRUE(cv3_is_closed(c));
         PT3 centre;
         ASSERT_TRUE(cv3_arc_centre(c, &centre));
         expect_near(centre, {1, 2, 0});
       }},
      {"arc with angles past a turn", arc(0, 0, 1, 370, 380),
       [](const CURVE3* c) {
         // Angles count modulo a turn: 370 to 380 is 10 to 20, with its middle at 15 degrees.
         expect_near(at(c, 0.5), {std::cos(15 * DXF_DEG_TO_RAD), std::sin(15 * DXF_DEG_TO_RAD), 0});
       }},
  };
  for (const CurveCase& k : cases) {
    SCOPED_TRACE(k.name);
    CurvePtr c = curve_of(k.text);
    if (!k.check) {
      EXPECT_EQ(c, nullptr);
      continue;
    }
    ASSERT_NE(c, nullptr);
    k.check(c.get());
  }
  // A value that is not a number (the reader refuses one in a file) gives no curve.
  EntityPtr bad(dxf_new_entity(DXF_LINE, nullptr));
  ASSERT_NE(bad, nullptr);
  // Group 11 is the x of the line's end point, so one bad coordinate is enough for the whole line
  // to be refused.
  dxf_set_real(bad.get(), 11, std::nan(""));
  EXPECT_EQ(dxf_entity_to_curve(bad.get()), nullptr);
}

// --- block insertion ---------------------------------------------------------------------------

// Where an INSERT puts a block point: R (S (p - B) + array offset) + P.
struct Ins {
  const char* name;
  double x, y, sx, sy, rot;
  int cols = 1, rows = 1;
  double dc = 0, dr = 0;
};

// The array offset is added after scaling and before rotation, so the spacing is not scaled but
// does turn. With rot = 90 and dc = 30, column 1 is moved by (0, 30) and not by (30, 0). Here z is
// only shifted by the base, which suits insertions at height 0.
PT3 place(const Ins& k, const PT3& base, int c, int r, const PT3& p) {
  const double a = k.rot * DXF_DEG_TO_RAD, co = std::cos(a), si = std::sin(a);
  const double lx = k.sx * (p.x - base.x) + c * k.dc, ly = k.sy * (p.y - base.y) + r * k.dr;
  return PT3{k.x + co * lx - si * ly, k.y + si * lx + co * ly, p.z - base.z};
}

// Points that fix a curve's geometry: start, middle and end of each line, arc or segment.
std::vector<PT3> marks(const CURVE3* c) {
  std::vector<PT3> out;
  if (c->type == CRV_POLYCURVE) {
    // Each segment is cut out and marked as a line or arc of its own, so a vertex between two
    // segments appears twice. That does no harm, as both curves compared are treated alike.
    for (int i = 0; i <= c->end.piece - c->start.piece; ++i) {
      CurvePtr s(cv3_segment(c, i));
      for (const PT3& p : marks(s.get())) out.push_back(p);
    }
    return out;
  }
  // A circle has no start that must survive a copy, so its marks come from the centre and radius
  // alone. Start, middle and end would differ between two equal circles that begin at different
  // angles.
  if (c->type == CRV_ARC && cv3_is_closed(c)) {  // a circle: centre and a point either side
    PT3 centre, n;
    double r;
    cv3_arc_info(c, &centre, &r, &n, nullptr);
    return {centre, PT3{centre.x + r, centre.y, centre.z}, PT3{centre.x, centre.y + r, centre.z}};
  }
  return {at(c, c->start.t), at(c, (c->start.t + c->end.t) / 2), at(c, c->end.t)};
}

// The copy matches the original moved by the insertion, in either direction of travel.
void expect_placed(const CURVE3* copy, const CURVE3* orig, const Ins& k, const PT3& base, int c,
                   int r) {
  std::vector<PT3> want = marks(orig), got = marks(copy);
  if (orig->type == CRV_ARC && cv3_is_closed(orig)) {
    PT3 centre = place(k, base, c, r, want[0]);
    // The radius is scaled by |sx| alone. That holds only when sx and sy have the same size, as
    // they do in each row of the test that uses this.
    double rad = std::hypot(want[1].x - want[0].x, want[1].y - want[0].y) * std::fabs(k.sx);
    expect_near(got[0], centre, 1e-9);
    EXPECT_NEAR(got[1].x - got[0].x, rad, 1e-9);
    return;
  }
  for (PT3& p : want) p = place(k, base, c, r, p);
  ASSERT_EQ(got.size(), want.size());
  // A mirrored arc may be written from its other end to stay counter-clockwise. The points must
  // then match wholly in one order or wholly in the other; a mixture of both fails.
  bool forward = true, backward = true;
  for (size_t i = 0; i < got.size(); ++i) {
    forward = forward && near(got[i], want[i], 1e-9);
    backward = backward && near(got[i], want[want.size() - 1 - i], 1e-9);
  }
  EXPECT_TRUE(forward || backward);
}

// Tilted extrusions, with the OCS axes worked out by hand: each entity lies in its plane,
// turns counter-clockwise about its extrusion, and writes back to the same curve.
TEST(DxfEntityToCurve, TiltedExtrusions) {
  const double r2 = std::sqrt(2.0), r6 = std::sqrt(6.0);
  struct Axes {
    const char* name;
    PT3 n, ax, ay;  // extrusion and its OCS axes
  };
  // Dividing by the length sqrt(1 + 0.01 * 0.01) gives the unit vector (e, 0, f). It is so close
  // to -Z that the x axis is taken from world Y: Y cross (e, 0, f) = (f, 0, -e).
  const double e = 0.01 / std::sqrt(1.0001);  // (0.01, 0, -1) made a unit vector: x part
  const double f = -1 / std::sqrt(1.0001);
  const Axes axes[] = {
      {"(1, 1, 1): x axis from world Z",
       {1, 1, 1},
       {-1 / r2, 1 / r2, 0},
       {-1 / r6, -1 / r6, 2 / r6}},
      {"(0.01, 0, -1): x axis from world Y", {0.01, 0, -1}, {f, 0, -e}, {0, f * f + e * e, 0}},
      {"(0, -1, 0)", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  for (const Axes& k : axes) {
    SCOPED_TRACE(k.name);
    PT3 ax, ay, az, nu;
    // The axes are compared on their own first, so a failure here can be told apart from one in
    // converting the entities.
    dxf_ocs_axes(&k.n, &ax, &ay, &az);
    expect_near(ax, k.ax, 1e-12);
    expect_near(ay, k.ay, 1e-12);
    pt3_unit(&k.n, &nu);
    // Uses the axes worked out by hand and not those from dxf_ocs_axes, so an error there cannot
    // cancel out in the expected points.
    auto world = [&](double x, double y, double z) {
      return PT3{x * k.ax.x + y * k.ay.x + z * nu.x, x * k.ax.y + y * k.ay.y + z * nu.y,
                 x * k.ax.z + y * k.ay.z + z * nu.z};
    };
    const std::string ext = pt(210, k.n.x, k.n.y, k.n.z);
    const std::string ents[] = {
        g(0, "ARC") + g(8, "0") + pt(10, 3, 4, 5) + g(40, 2) + g(50, 30) + g(51, 300) + ext,
        g(0, "CIRCLE") + g(8, "0") + pt(10, 3, 4, 5) + g(40, 2) + ext,
        g(0, "POLYLINE") + g(8, "0") + gi(66, 1) + pt(10, 0, 0, 5) + gi(70, 0) + ext +
            g(0, "VERTEX") + g(8, "0") + pt(10, 1, 2) + g(42, 0.5) + g(0, "VERTEX") + g(8, "0") +
            pt(10, 5, 2) + g(0, "SEQEND"),
    };
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      CurvePtr c = curve_of(ents[i]);
      ASSERT_NE(c, nullptr);
      PT3 centre, n;
      double r;
      // The polyline has no centre and radius of its own; its one arc segment is examined
      // separately below.
      if (i < 2) {
        ASSERT_TRUE(cv3_arc_info(c.get(), &centre, &r, &n, nullptr));
        expect_near(centre, world(3, 4, 5));
        expect_near(n, nu);
        EXPECT_NEAR(r, 2, 1e-12);
      }
      if (i == 0) {
        // The arc runs from 30 to 300 degrees, so its middle is at 165. Had the extrusion's sense
        // been lost, the middle would lie on the other side.
        const double a = 30 * DXF_DEG_TO_RAD, b = 300 * DXF_DEG_TO_RAD, m = (a + b) / 2;
        expect_near(at(c.get(), 0), world(3 + 2 * std::cos(a), 4 + 2 * std::sin(a), 5));
        expect_near(at(c.get(), 0.5), world(3 + 2 * std::cos(m), 4 + 2 * std::sin(m), 5));
        expect_near(at(c.get(), 1), world(3 + 2 * std::cos(b), 4 + 2 * std::sin(b), 5));
      }
      if (i == 2) {  // bulge 0.5 from (1, 2) to (5, 2): the middle is 1 to the right
        expect_near(at(c.get(), 0), world(1, 2, 5));
        // The height of the arc over its chord is the bulge times half the chord: 0.5 * 2 = 1, so
        // the middle is at y = 2 - 1.
        expect_near(at(c.get(), 0.5), world(3, 1, 5));
        CurvePtr seg(cv3_segment(c.get(), 0));
        ASSERT_TRUE(cv3_arc_normal(seg.get(), &n));
        expect_near(n, nu);
      }
      // No file is given, so the entity has to be complete without one. Converting it back then
      // tests the written extrusion along with the coordinates.
      EntityPtr out(dxf_curve_to_entity(nullptr, c.get()));
      ASSERT_NE(out, nullptr);
      CurvePtr back(dxf_entity_to_curve(out.get()));
      ASSERT_NE(back, nullptr);
      EXPECT_NEAR(cv3_length(back.get()), cv3_length(c.get()), 1e-9);
      std::vector<PT3> m0 = marks(c.get()), m1 = marks(back.get());
      ASSERT_EQ(m0.size(), m1.size());
      bool forward = true, backward = true;  // an arc may be written from its other end
      for (size_t j = 0; j < m0.size(); ++j) {
        forward = forward && near(m0[j], m1[j], 1e-9);
        backward = backward && near(m0[j], m1[m1.size() - 1 - j], 1e-9);
      }
      // The reversed order is accepted for the arc alone. A polyline has to keep its direction,
      // since its vertices are written in order.
      EXPECT_TRUE(forward || (i == 0 && backward));
    }
  }
}

// A mix meant to meet each way of placing a copy: arcs and a polyline about -Z, an arc that is a
// full circle, bulges of both signs and a 3D polyline. The bulge 0.4142 is tan(22.5 degrees), a
// quarter turn, and the -0.5 sits on the closing segment.
const std::string k_block_body = line(5, 5, 25, 15) + arc(20, 10, 3, 0, 180) +
                                 arc(30, 10, 5, 0, 90, -1) + circle(10, 10, 2) +
                                 arc(15, 12, 1.5, 0, 360) +
                                 polyline({{7, 5, 0, 0},
                                           {23, 5, 0, 0.41421356237309503},
                                           {25, 7, 0, 0},
                                           {25, 13, 0, 1},
                                           {5, 13, 0, -0.5}},
                                          1) +
                                 polyline({{0, 0, 0, 0.3}, {4, 1, 0, 0}}, 0, -1) +
                                 polyline({{100, 0, 0, 0}, {110, 0, -2, 0}, {110, 10, -4, 0}}, 8);

TEST(DxfExpandInsert, CopiesFollowTheInsertion) {
  // A base away from the origin shows whether it is subtracted before scaling and rotation.
  const PT3 base{5, 5, 0};
  const Ins cases[] = {
      {"plain", 0, 0, 1, 1, 0},
      {"scaled 2, rotated 30", 60, 0, 2, 2, 30},
      {"mirrored in x", 140, 0, -1, 1, 0},
      {"mirrored in y", 0, 40, 1, -1, 0},
      {"mirrored in both (a half turn)", 10, 10, -1, -1, 0},
      {"mirrored and rotated", 10, 10, -1.5, 1.5, 60},
      {"array of 2 columns and 3 rows", 0, 60, 1, 1, 0, 2, 3, 30, 25},
      {"rotated array turns with the insertion", 0, 60, 1, 1, 90, 2, 2, 30, 25},
  };
  // The same entities read outside any block serve as the reference, so the expected places come
  // from place() and not from another expansion.
  auto originals = load(drawing("", k_block_body));
  for (const Ins& k : cases) {
    SCOPED_TRACE(k.name);
    auto l = load(drawing(block("PART", k_block_body, base.x, base.y),
                          insert("PART", k.x, k.y, k.sx, k.sy, k.rot, k.cols, k.rows, k.dc, k.dr)));
    ASSERT_EQ(l->entities.size(), 1u);
    DXF_EXPAND_INFO info;
    DML_LIST* copies =
        dxf_expand_insert(l->file.get(), l->entities[0].get(), nullptr, nullptr, &info);
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(info.status, DXF_EXPAND_OK);
    const size_t n = originals->entities.size();
    ASSERT_EQ(static_cast<size_t>(dml_count(copies)), n * k.cols * k.rows);
    size_t i = 0;
    for (DML_NODE* nd = dml_first(copies); nd; nd = dml_next(nd), ++i) {
      const auto* e = static_cast<const DXF_ENTITY*>(dml_record(nd));
      const DXF_ENTITY* o = originals->entities[i % n].get();
      const int cell = static_cast<int>(i / n);
      SCOPED_TRACE(std::string(dxf_entity_name(o->type)) + " " + std::to_string(i % n));
      CurvePtr cc(dxf_entity_to_curve(e)), oc(dxf_entity_to_curve(o));
      ASSERT_NE(cc, nullptr);
      // The copies of one cell come together, and the rows of a column come before the next
      // column. With 3 rows, cell 4 is column 4 / 3 = 1 and row 4 % 3 = 1.
      expect_placed(cc.get(), oc.get(), k, base, cell / k.rows, cell % k.rows);
      if (o->type == DXF_POLYLINE && !(dxf_get_int(o, 70) & 8)) {
        // Bulges are kept; a mirror flips their sign.
        const double sign = k.sx * k.sy < 0 ? -1 : 1;
        for (int v = 0; v < dxft::vertex_count(o); ++v)
          EXPECT_DOUBLE_EQ(dxf_get_real(dxft::sub(e, v), 42),
                           sign * dxf_get_real(dxft::sub(o, v), 42));
      }
    }
    // The caller owns the copies as well as the list, so each entity is freed along with its node.
    dml_free_with(copies, [](void* e) { dxf_free_entity(static_cast<DXF_ENTITY*>(e)); });
  }
}

// A nested block read while an array of its parent is being expanded leaves the parent's
// base point and entities in place for the next column.
TEST(DxfExpandInsert, NestedBlocksInAnArray) {
  auto l = load(drawing(block("OUTER", insert("INNER", 0, 0) + line(0, 0, 1, 0), 1, 1) +
                            block("INNER", line(0, 0, 0, 1), 0, 0),
                        insert("OUTER", 10, 0, 1, 1, 0, 3, 1, 100, 0)));
  // The cache outlives a single expansion. The second pass must give the same copies from it as
  // the first one did from the file.
  DXF_BLOCK_CACHE cache;
  std::vector<PT3> starts;
  for (int pass = 0; pass < 2; ++pass) {  // the second pass reads the blocks from the cache
    DML_LIST* copies = dml_create();
    ASSERT_TRUE(dxf_expand_insert_to(
        l->file.get(), l->entities[0].get(), nullptr,
        [](DXF_ENTITY* e, void* u) { return dml_append(static_cast<DML_LIST*>(u), e) != 0; }, copies, nullptr,
        &cache));
    ASSERT_EQ(dml_count(copies), 6);
    starts.clear();
    for (DML_NODE* nd = dml_first(copies); nd; nd = dml_next(nd)) {
      CurvePtr c(dxf_entity_to_curve(static_cast<const DXF_ENTITY*>(dml_record(nd))));
      starts.push_back(at(c.get(), 0));
    }
    dml_free_with(copies, [](void* e) { dxf_free_entity(static_cast<DXF_ENTITY*>(e)); });
    for (int col = 0; col < 3; ++col) {
      // OUTER's base (1, 1) lands on (10, 0), so its origin, and INNER's with it, lies at (9, -1);
      // each column adds 100 in x. The inner line comes first because its INSERT stands before the
      // line in OUTER.
      expect_near(starts[2 * col], {9.0 + 100 * col, -1, 0});  // the inner line
      expect_near(starts[2 * col + 1], {9.0 + 100 * col, -1, 0});
    }
  }
  // Two passes over three columns still leave one cache entry for each of OUTER and INNER.
  EXPECT_EQ(cache.blocks.size(), 2u);
}

TEST(DxfExpandInsert, NonUniformScaleKeepsArcsOnTheScaledCurve) {
  auto l = load(drawing(block("P", circle(10, 10, 2) + arc(20, 10, 3, 0, 180), 5, 5),
                        insert("P", 160, 0, 2, 0.5)));
  DML_LIST* copies =
      dxf_expand_insert(l->file.get(), l->entities[0].get(), nullptr, nullptr, nullptr);
  ASSERT_NE(copies, nullptr);
  ASSERT_EQ(dml_count(copies), 2);
  const PT3 centres[2] = {{10, 10, 0}, {20, 10, 0}};
  const double radii[2] = {2, 3};
  int k = 0;
  for (DML_NODE* nd = dml_first(copies); nd; nd = dml_next(nd), ++k) {
    CurvePtr c(dxf_entity_to_curve(static_cast<const DXF_ENTITY*>(dml_record(nd))));
    ASSERT_NE(c, nullptr);
    // A circle scaled by 2 and 0.5 is an ellipse, which neither CIRCLE nor ARC can hold, so both
    // copies arrive as polylines of sampled points.
    EXPECT_EQ(c->type, CRV_POLYCURVE);
    EXPECT_EQ(cv3_is_closed(c.get()), k == 0);
    // Every point maps back onto the block's circle.
    for (double t = c->start.t; t <= c->end.t; t += 0.25) {
      PT3 p = at(c.get(), t);
      // The insertion undone: subtract the insertion point, divide by the scale, add the base. A
      // point placed at x = 170 goes back to (170 - 160) / 2 + 5 = 10.
      double bx = (p.x - 160) / 2 + 5, by = (p.y - 0) / 0.5 + 5;
      if (std::fmod(t, 1.0) == 0)
        EXPECT_NEAR(std::hypot(bx - centres[k].x, by - centres[k].y), radii[k], 1e-9);
      else  // between samples: within the sampling tolerance
        EXPECT_NEAR(std::hypot(bx - centres[k].x, by - centres[k].y), radii[k],
                    2e-4 * radii[k] * 4);
    }
  }
  dml_free_with(copies, [](void* e) { dxf_free_entity(static_cast<DXF_ENTITY*>(e)); });
}

// ARC angles in an insertion that scales unevenly, so that the arcs become sampled
// polylines: the sweep is that of the angles taken modulo a turn, and an ARC of no sweep
// still gives no curve. The same angles in a rotated insertion keep a whole turn whole.
TEST(DxfExpandInsert, ArcAnglesModuloATurnInEveryInsertion) {
  struct Case {
    const char* name;
    double a, b;      // ARC angles in degrees
    double sx, rot;   // the insertion: scale sx by 1, rotation
    double from, to;  // expected start and end angles back in the block (NAN: no curve)
    bool closed;
  };
  // A sweep is reduced by whole turns: 740 - 10 = 730 leaves 10, so the first arc ends at 20. A
  // whole turn itself has to stay whole, even when rounding carries it a hair past 360, or it
  // would shrink to almost nothing.
  const Case cases[] = {
      {"10 to 740 is ten degrees", 10, 740, 2, 0, 10, 20, false},
      {"-30 to 30 through 0", -30, 30, 2, 0, -30, 30, false},
      {"no sweep gives no curve", 30, 30, 2, 0, NAN, NAN, false},
      {"0 to 360 is the full ellipse", 0, 360, 2, 0, 0, 360, true},
      {"0 to a hair past 360 is the full circle, rotated", 0, 360.0000000001, 1, 30, 0, 360, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto l = load(drawing(block("P", arc(0, 0, 3, k.a, k.b)), insert("P", 0, 0, k.sx, 1, k.rot)));
    DML_LIST* copies =
        dxf_expand_insert(l->file.get(), l->entities[0].get(), nullptr, nullptr, nullptr);
    ASSERT_NE(copies, nullptr);
    ASSERT_EQ(dml_count(copies), 1);
    CurvePtr c(dxf_entity_to_curve(static_cast<const DXF_ENTITY*>(dml_record(dml_first(copies)))));
    // The curve does not depend on the entity it was made from, so the copies can be released
    // before it is examined.
    dml_free_with(copies, [](void* e) { dxf_free_entity(static_cast<DXF_ENTITY*>(e)); });
    if (std::isnan(k.from)) {
      EXPECT_EQ(c, nullptr);
      continue;
    }
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(cv3_is_closed(c.get()) != 0, k.closed);
    // Back in the block: the angle of every point, unwound along the curve.
    const double ra = -k.rot * DXF_DEG_TO_RAD;
    // Turns the point back by the insertion's rotation and then divides x by the scale, the
    // reverse of the order in which the insertion applied them. The result is the point's angle on
    // the block's circle, in degrees.
    auto angle = [&](double t) {
      PT3 p = at(c.get(), t);
      double x = std::cos(ra) * p.x - std::sin(ra) * p.y,
             y = std::sin(ra) * p.x + std::cos(ra) * p.y;
      return std::atan2(y, x / k.sx) / DXF_DEG_TO_RAD;
    };
    double a0 = angle(c->start.t), prev = a0, total = 0;
    for (int i = 1; i <= 400; ++i) {
      double a = angle(c->start.t + (c->end.t - c->start.t) * i / 400);
      // atan2 jumps from 180 to -180, so the steps are summed and not the end angles subtracted.
      // remainder brings each step into -180 to 180; a step from 179 to -179 counts as 2. A full
      // ellipse thus adds up to 360 instead of 0.
      total += std::remainder(a - prev, 360.0);
      prev = a;
    }
    if (!k.closed) {  // a circle may start anywhere
      // The start is compared modulo a turn, as the measured angle can differ from the one in the
      // table by 360.
      EXPECT_NEAR(std::remainder(a0 - k.from, 360.0), 0, 1e-6);
    }
    // The absolute value is taken because what counts here is the size of the sweep, not the sense
    // in which the curve is travelled.
    EXPECT_NEAR(std::fabs(total), k.to - k.from, 1e-6);
  }
}

struct Bad {
  const char* name;
  std::string blocks;
  std::string entities;
  int status;
  int lines;  // LINE copies still made
};

// Each block holds one line and inserts the next; the last has just its line. The number of lines
// in the result is therefore the number of levels that were expanded.
std::string chain_of_blocks(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += block("B" + std::to_string(i),
               line(0, i, 1, i) + (i + 1 < n ? insert("B" + std::to_string(i + 1), 0, 0) : ""));
  return s;
}

// The y values alternate between 0 and 1, so neighbouring vertices differ and each of the n
// vertices counts.
std::string long_polyline(int n) {
  std::vector<Vx> vs;
  for (int i = 0; i < n; ++i) vs.push_back({static_cast<double>(i), static_cast<double>(i % 2), 0, 0});
  return polyline(vs, 0);
}

// Each level inserts the next one fan times and the last level holds fan lines. With 6 levels of
// 10 a full expansion would give 10^6 lines from a very short file.
std::string fan_of_blocks(int levels, int fan) {
  std::string s;
  for (int i = 0; i < levels; ++i) {
    std::string body;
    for (int k = 0; k < fan; ++k)
      body += i + 1 < levels ? insert("F" + std::to_string(i + 1), k, 0) : line(k, 0, k, 1);
    s += block("F" + std::to_string(i), body);
  }
  return s;
}

TEST(DxfExpandInsert, RecursionNestingAndArraysAreCapped) {
  const Bad cases[] = {
      {"a block that inserts itself", block("A", line(0, 0, 1, 1) + insert("A", 5, 0)),
       insert("A", 0, 0), DXF_EXPAND_RECURSIVE, 1},
      {"two blocks inserting each other",
       block("A", line(0, 0, 1, 1) + insert("B", 5, 0)) +
           block("B", line(0, 0, 2, 2) + insert("A", 0, 5)),
       insert("A", 0, 0), DXF_EXPAND_RECURSIVE, 2},
      {"nesting deeper than the cap", chain_of_blocks(DXF_INSERT_MAX_DEPTH + 5), insert("B0", 0, 0),
       DXF_EXPAND_TOO_DEEP, DXF_INSERT_MAX_DEPTH + 1},
      {"an array over the cap", block("A", line(0, 0, 1, 1)),
       insert("A", 0, 0, 1, 1, 0, 1000, 1000, 1, 1), DXF_EXPAND_TOO_MANY, 0},
      {"a nested block that is missing", block("A", line(0, 0, 1, 1) + insert("NOPE", 0, 0)),
       insert("A", 0, 0), DXF_EXPAND_NO_BLOCK, 1},
      // Every insertion and array cell costs one unit besides its copies: a block of 10
      // lines inserted costs 12, a block of 10 of those 122; 8 of them and a part of the
      // 9th fit in 1000.
      {"nesting that multiplies beyond the work cap", fan_of_blocks(6, 10), insert("F0", 0, 0),
       DXF_EXPAND_TOO_MANY, 810},
      {"vertices count against the cap", block("A", long_polyline(99)),
       insert("A", 0, 0, 1, 1, 0, 2, 10, 200, 5), DXF_EXPAND_TOO_MANY, 9},
  };
  for (const Bad& k : cases) {
    SCOPED_TRACE(k.name);
    auto l = load(drawing(k.blocks, k.entities));
    ASSERT_EQ(l->entities.size(), 1u);
    DXF_EXPAND_INFO info;
    // For the polyline case, 99 vertices and the polyline itself cost 100 and the cell 1 more.
    // Nine cells and the insertion make 9 * 101 + 1 = 910; a tenth would reach 1011, so nine
    // copies are made.
    info.max_work = 1000;
    DML_LIST* copies =
        dxf_expand_insert(l->file.get(), l->entities[0].get(), nullptr, nullptr, &info);
    // A problem inside the expansion does not discard the result: the list holds the copies that
    // could be made, and the status tells that it is incomplete. The array of 1000 by 1000 cells
    // is the exception with no copies.
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(info.status, k.status);
    EXPECT_GE(info.problems, 1);
    EXPECT_EQ(dml_count(copies), k.lines);
    dml_free_with(copies, [](void* e) { dxf_free_entity(static_cast<DXF_ENTITY*>(e)); });
  }
}

// A sink that wants no more copies (an import refused for memory) stops the expansion at
// once, with no further copies made; the work spent is that of the copies handed out.
TEST(DxfExpandInsert, SinkStopsTheExpansion) {
  auto l = load(drawing(block("A", line(0, 0, 1, 1) + line(0, 0, 2, 2)), insert("A", 0, 0, 1, 1, 0, 300, 300, 1, 1)));
  DXF_EXPAND_INFO info;
  int handed = 0;
  // The sink takes ownership even of the copy at which it stops, so it frees the entity before it
  // answers. The third call returns false, since 3 < 3 fails, and the expansion still reports
  // success.
  ASSERT_TRUE(dxf_expand_insert_to(
      l->file.get(), l->entities[0].get(), nullptr,
      [](DXF_ENTITY* e, void* u) {
        dxf_free_entity(e);
        return ++*static_cast<int*>(u) < 3;
      },
      &handed, &info));
  EXPECT_EQ(handed, 3);
  EXPECT_EQ(info.copies, 3);
  // An insertion, two cells and three copies cost 6. Had the 300 by 300 cells been charged
  // beforehand, the work would be far above 10.
  EXPECT_LT(info.work, 10);
  EXPECT_FALSE(info.out_of_work);
}

// When the outermost block is missing, or the entity is no INSERT, there is no list at all; a
// block missing deeper down still leaves one with the other copies. Neither failure may move the
// reading position.
TEST(DxfExpandInsert, MissingBlockOrNotAnInsert) {
  auto l = load(drawing(block("A", line(0, 0, 1, 1)), insert("B", 0, 0) + line(0, 0, 1, 0)));
  ASSERT_EQ(l->entities.size(), 2u);
  const int pos = dxf_tell(l->file.get());
  DXF_EXPAND_INFO info;
  EXPECT_EQ(dxf_expand_insert(l->file.get(), l->entities[0].get(), nullptr, nullptr, &info),
            nullptr);
  EXPECT_EQ(info.status, DXF_EXPAND_NO_BLOCK);
  EXPECT_EQ(info.block, "B");
  EXPECT_EQ(dxf_expand_insert(l->file.get(), l->entities[1].get(), nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(dxf_tell(l->file.get()), pos);
}

// The corpus drawing's insertions, each expanded on its own: the extents of its curves.
TEST(DxfExpandInsert, CorpusInsertExtents) {
  struct Want {
    const char* insert;
    double x0, y0, x1, y1;
  };
  // As in the corpus manifest; the last one without its attribute text (y up to 10).
  const Want want[] = {
      {"plain", 0, 0, 20, 10},
      {"scaled2_rot30", 51.463434, 0, 93.177582, 37.320508},
      {"mirrored_x", 120, 0, 140, 10},
      {"nonuniform_2x_0.5y", 160, 0, 200, 5},
      {"array_2cols_3rows", 0, 60, 50, 120},
      {"nested_PAIR_rot45", 113.757359, 60, 141.213203, 94.526912},
      {"with_attribs", 200, 0, 220, 10},
  };
  for (const char* file : {"inserts_r12.dxf", "inserts_r12_bin.dxf", "inserts_r2000.dxf"}) {
    SCOPED_TRACE(file);
    auto l = load(dxft::corpus(file));
    ASSERT_EQ(l->entities.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
      SCOPED_TRACE(want[i].insert);
      DML_LIST* copies =
          dxf_expand_insert(l->file.get(), l->entities[i].get(), nullptr, nullptr, nullptr);
      ASSERT_NE(copies, nullptr);
      // The box starts inside out, with its minima above its maxima, so the first union replaces
      // it by that curve's box.
      BOX3 box{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
      int curves = 0;
      for (DML_NODE* nd = dml_first(copies); nd; nd = dml_next(nd)) {
        CurvePtr c(dxf_entity_to_curve(static_cast<const DXF_ENTITY*>(dml_record(nd))));
        // An attribute definition of the block has no curve, so it adds nothing to the extents or
        // to the count.
        if (!c) continue;
        ++curves;
        box3_union(&box, &c->box);
      }
      EXPECT_EQ(curves % 4, 0);  // polyline, circle, arc and line per copy of the part
      const double tol = 1e-3;
      EXPECT_NEAR(box.xmin, want[i].x0, tol);
      EXPECT_NEAR(box.ymin, want[i].y0, tol);
      EXPECT_NEAR(box.xmax, want[i].x1, tol);
      EXPECT_NEAR(box.ymax, want[i].y1, tol);
      dml_free_with(copies, [](void* e) { dxf_free_entity(static_cast<DXF_ENTITY*>(e)); });
    }
  }
}

// --- curve to entity -------------------------------------------------------------------------

TEST(DxfCurveToEntity, ArcsCirclesAndPolylines) {
  // An empty drawing is enough here: the file is needed just to be passed to dxf_curve_to_entity.
  auto f = dxft::open_mem(drawing("", ""));
  const PT3 o{0, 0, 0}, z{0, 0, 1};
  CurvePtr circle_c(cv3_new_circle(&o, 2, &z));
  EntityPtr ce(dxf_curve_to_entity(f.get(), circle_c.get()));
  ASSERT_NE(ce, nullptr);
  EXPECT_EQ(ce->type, DXF_CIRCLE);
  EXPECT_DOUBLE_EQ(dxf_get_real(ce.get(), 40), 2);

  // 359 degrees counter-clockwise from (2, 0).
  const double a = 359 * DXF_DEG_TO_RAD;
  PT3 p0{2, 0, 0}, pm{2 * std::cos(a / 2), 2 * std::sin(a / 2), 0},
      p1{2 * std::cos(a), 2 * std::sin(a), 0};
  CurvePtr arc359(cv3_new_arc_3pt(&p0, &pm, &p1));
  EntityPtr ae(dxf_curve_to_entity(f.get(), arc359.get()));
  ASSERT_NE(ae, nullptr);
  // One degree short of closed must stay an ARC; taking it for a circle would close the gap.
  EXPECT_EQ(ae->type, DXF_ARC);
  EXPECT_NEAR(dxf_get_real(ae.get(), 50), 0, 1e-9);
  EXPECT_NEAR(dxf_get_real(ae.get(), 51), 359, 1e-9);

  // A clockwise quarter from (0, 2) to (2, 0) is written counter-clockwise from (2, 0).
  PT3 q0{0, 2, 0}, qm{std::sqrt(2.0), std::sqrt(2.0), 0}, q1{2, 0, 0};
  // An ARC is defined counter-clockwise, so the curve's end becomes the start angle 0 and its
  // start becomes the end angle 90. The alternative, an extrusion along -Z, is ruled out by the
  // check of group 230.
  CurvePtr cw(cv3_new_arc_3pt(&q0, &qm, &q1));
  EntityPtr we(dxf_curve_to_entity(f.get(), cw.get()));
  ASSERT_NE(we, nullptr);
  EXPECT_NEAR(dxf_get_real(we.get(), 50), 0, 1e-9);
  EXPECT_NEAR(dxf_get_real(we.get(), 51), 90, 1e-9);
  EXPECT_DOUBLE_EQ(dxf_get_real(we.get(), 230), 0);  // no extrusion written

  // A closed polyline with a bulge, through the reader and back.
  CurvePtr pl =
      curve_of(polyline({{0, 0, 0, 0}, {10, 0, 0, 1}, {10, 4, 0, 0}, {0, 4, 0, -0.25}}, 1));
  ASSERT_NE(pl, nullptr);
  EntityPtr pe(dxf_curve_to_entity(f.get(), pl.get()));
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->type, DXF_POLYLINE);
  EXPECT_EQ(dxf_get_int(pe.get(), 70), 1 | 2);
  // The curve has five points, the last equal to the first. The closed flag stands for that last
  // point, so four vertices are written.
  ASSERT_EQ(dxft::vertex_count(pe.get()), 4);
  EXPECT_NEAR(dxf_get_real(dxft::sub(pe.get(), 1), 42), 1, 1e-12);
  // The last vertex keeps the bulge of the closing segment; losing it would turn that side into a
  // straight line.
  EXPECT_NEAR(dxf_get_real(dxft::sub(pe.get(), 3), 42), -0.25, 1e-12);
  CurvePtr back(dxf_entity_to_curve(pe.get()));
  ASSERT_NE(back, nullptr);
  std::vector<PT3> m0 = marks(pl.get()), m1 = marks(back.get());
  ASSERT_EQ(m0.size(), m1.size());
  for (size_t i = 0; i < m0.size(); ++i) EXPECT_TRUE(near(m0[i], m1[i], 1e-9)) << i;

  // A long polyline over several point blocks comes back whole.
  std::vector<Vx> zig;
  for (int i = 0; i < 450; ++i) zig.push_back({static_cast<double>(i), (i % 2) * 1.0, 0, 0});
  CurvePtr long_pl = curve_of(polyline(zig, 0));
  EntityPtr le(dxf_curve_to_entity(f.get(), long_pl.get()));
  ASSERT_NE(le, nullptr);
  // The points held twice where two blocks meet are written once, so the number of vertices is
  // that of the original.
  EXPECT_EQ(dxft::vertex_count(le.get()), 450);
  EXPECT_DOUBLE_EQ(dxf_get_real(dxft::sub(le.get(), 449), 10), 449);

  // A non-planar polycurve with an arc has no single entity.
  PT3 n0{0, 0, 0}, n1{1, 0, 0}, n2{1, 1, 1};
  CurvePtr bent(cv3_new_polycurve(3, 3));
  auto* pc = static_cast<POLYCURVE3*>(bent->geometry);
  // The second member makes the first segment an arc, and the last point at z = 1 lies outside
  // that arc's plane. A bulge needs a polyline with one plane and a 3D polyline has no bulges, so
  // the result is null.
  pc->vertices[0] = {n0, {0, 0.2, 0}};
  pc->vertices[1] = {n1, {0, 0, 0}};
  pc->vertices[2] = {n2, {0, 0, 0}};
  // The vertices were written straight into the geometry, so the box has to be brought up to date
  // by hand.
  cv3_update_box(bent.get());
  EXPECT_EQ(dxf_curve_to_entity(f.get(), bent.get()), nullptr);
}

// Arcs too shallow for a centre (a bulge below about 1e-3) are still written: as one bulged
// polyline segment, or as a line when straight; the used part only.
TEST(DxfCurveToEntity, ShallowArcsAreKept) {
  // For the first case the bulge is the sagitta over half the chord, 0.02 / 50 = 0.0004. That is
  // below the limit at which a centre can be found, so an ARC is out of the question.
  struct Case {
    const char* name;
    PT3 p0, pm, p1;
    double t0, t1;
    int type;  // the entity written
  };
  const Case cases[] = {
      {"sagitta 0.02 over 100", {0, 0, 0}, {50, 0.02, 0}, {100, 0, 0}, 0, 1, DXF_POLYLINE},
      {"tilted, clockwise", {0, 0, 0}, {30, 30, -0.01}, {60, 60, 0.02}, 0, 1, DXF_POLYLINE},
      {"a trimmed part", {0, 0, 0}, {50, 0.02, 0}, {100, 0, 0}, 0.25, 0.75, DXF_POLYLINE},
      {"straight", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0, 1, DXF_LINE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CurvePtr c(cv3_new_arc_3pt(&k.p0, &k.pm, &k.p1));
    ASSERT_NE(c, nullptr);
    // Trimming changes only the parameters; the three defining points stay. An entity written from
    // those points alone would cover the full arc and fail the third case.
    c->start.t = k.t0;
    c->end.t = k.t1;
    EntityPtr e(dxf_curve_to_entity(nullptr, c.get()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, k.type);
    CurvePtr back(dxf_entity_to_curve(e.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_NEAR(cv3_length(back.get()), cv3_length(c.get()), 1e-9);
    // Start, middle and end of the used part fix the segment.
    const double b0 = back->start.t, b1 = back->end.t;
    expect_near(at(back.get(), b0), at(c.get(), k.t0));
    expect_near(at(back.get(), (b0 + b1) / 2), at(c.get(), (k.t0 + k.t1) / 2));
    expect_near(at(back.get(), b1), at(c.get(), k.t1));
  }
}

}  // namespace
