// DXF entities to curves and back, the OCS, and block insertion.
//
// Sections: record access; OCS; entity to curve; insertion transforms; block insertion;
// curve to entity.
//
// Block insertion works on one affine transform per insertion (nested insertions compose
// theirs), so that mirrored, rotated, scaled and nested insertions all follow the same rule:
// a point goes from its entity's OCS to block coordinates, through the transform, and into
// the OCS of the copy's extrusion.
#include "dxf/dxf_curve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dxf/dxf_entity.h"
#include "dxf/dxf_file.h"
#include "dxf/dxf_record.h"
#include "geometry/arc3.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"

// --- record access --------------------------------------------------------------------------

namespace {

constexpr int T_POINT = DXF_POINT, T_VERTEX = DXF_VERTEX, T_LINE = DXF_LINE, T_CIRCLE = DXF_CIRCLE,
              T_ARC = DXF_ARC, T_TRACE = DXF_TRACE, T_SOLID = DXF_SOLID, T_POLYLINE = DXF_POLYLINE,
              T_3DLINE = DXF_3DLINE, T_3DFACE = DXF_3DFACE, T_TEXT = DXF_TEXT,
              T_INSERT = DXF_INSERT, T_ATTRIB = DXF_ATTRIB;

int etype(const DXF_ENTITY* e) {
  return e ? e->type : 0;
}
double rget(const DXF_ENTITY* e, int code) {
  return dxf_get_real(e, code);
}
int iget(const DXF_ENTITY* e, int code) {
  return dxf_get_int(e, code);
}
void rset(DXF_ENTITY* e, int code, double v) {
  dxf_set_real(e, code, v);
}
void iset(DXF_ENTITY* e, int code, int v) {
  dxf_set_int(e, code, v);
}

PT3 pget(const DXF_ENTITY* e, int code) {
  return PT3{rget(e, code), rget(e, code + 10), rget(e, code + 20)};
}

void pset(DXF_ENTITY* e, int code, const PT3& p) {
  rset(e, code, p.x);
  rset(e, code + 10, p.y);
  rset(e, code + 20, p.z);
}

PT3 extrusion(const DXF_ENTITY* e) {
  return pget(e, 210);
}

DML_LIST* sublist(const DXF_ENTITY* e) {
  return dxf_entity_sublist(e);
}

// An angle in degrees brought into [0, 360).
double norm_deg(double a) {
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360.0;
  return a >= 360.0 ? 0.0 : a;  // -1e-15 comes back as 360
}

// Sweep in degrees of an ARC from a to b, counter-clockwise with the angles taken modulo a
// turn: 0 for no sweep, 360 for a whole turn (0 to 360).
double arc_sweep_deg(double a_deg, double b_deg) {
  const double a = norm_deg(a_deg), b = norm_deg(b_deg);
  if (std::fabs(a - b) <= 1e-9) return std::fabs(a_deg - b_deg) <= 1e-9 ? 0.0 : 360.0;
  return b > a ? b - a : b - a + 360.0;
}

// OCS point of a 2D polyline's vertex. Writers often keep the elevation in the POLYLINE's
// own group 30 and 0 in the vertices: a vertex Z of 0 takes the polyline's elevation.
PT3 vertex_ocs(const DXF_ENTITY* pl, const DXF_ENTITY* v) {
  PT3 p = pget(v, 10);
  if (p.z == 0) p.z = rget(pl, 30);
  return p;
}

}  // namespace

// --- OCS ---------------------------------------------------------------------------------------

void dxf_ocs_axes(const PT3* extrusion_in, PT3* ax, PT3* ay, PT3* az) {
  PT3 n = extrusion_in ? *extrusion_in : PT3{0, 0, 0};
  if (std::fabs(n.x) <= g_geo_tol && std::fabs(n.y) <= g_geo_tol && std::fabs(n.z) <= g_geo_tol)
    n = PT3{0, 0, 1};
  double len = pt3_length(&n);
  pt3_scale(&n, 1.0 / len, &n);
  PT3 x;
  if (std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64)
    x = PT3{n.z, 0, -n.x};  // world Y x N
  else
    x = PT3{-n.y, n.x, 0};  // world Z x N
  pt3_scale(&x, 1.0 / pt3_length(&x), &x);
  PT3 y;
  pt3_cross(&n, &x, &y);
  if (ax) *ax = x;
  if (ay) *ay = y;
  if (az) *az = n;
}

void dxf_ocs_to_wcs(const PT3* extrusion_in, const PT3* p, PT3* out) {
  PT3 ax, ay, az;
  dxf_ocs_axes(extrusion_in, &ax, &ay, &az);
  PT3 q{p->x * ax.x + p->y * ay.x + p->z * az.x, p->x * ax.y + p->y * ay.y + p->z * az.y,
        p->x * ax.z + p->y * ay.z + p->z * az.z};
  *out = q;
}

void dxf_wcs_to_ocs(const PT3* extrusion_in, const PT3* p, PT3* out) {
  PT3 ax, ay, az;
  dxf_ocs_axes(extrusion_in, &ax, &ay, &az);
  PT3 q{pt3_dot(p, &ax), pt3_dot(p, &ay), pt3_dot(p, &az)};
  *out = q;
}

// --- entity to curve ----------------------------------------------------------------------------

PT3* dxf_entity_to_point(const DXF_ENTITY* e) {
  if (etype(e) != T_POINT) return nullptr;
  PT3 p = pget(e, 10);
  return pt3_new(p.x, p.y, p.z);
}

namespace {

struct PolyPoint {
  PT3 p;
  PT3 bulge_vec;
};

// Polycurve through the points (bulge vector of each segment at its first point), stored
// in blocks of at most DXF_POLY_BLOCK points, each further block starting with the last
// point of the one before. Null for fewer than two points or when memory runs out.
CURVE3* polycurve_from_points(const std::vector<PolyPoint>& pts) {
  const int n = static_cast<int>(pts.size());
  if (n < 2) return nullptr;
  const int first = std::min(n, DXF_POLY_BLOCK);
  CURVE3* c = cv3_new_polycurve(first, first);
  if (!c) return nullptr;
  auto* pc = static_cast<POLYCURVE3*>(c->geometry);
  auto fill = [&](PC_VERTEX3* v, int from, int count) {
    for (int i = 0; i < count; ++i) {
      v[i].pt = pts[static_cast<size_t>(from + i)].p;
      v[i].bulge_vec = i + 1 < count ? pts[static_cast<size_t>(from + i)].bulge_vec : PT3{0, 0, 0};
    }
  };
  fill(pc->vertices, 0, first);
  int at = first - 1;  // index of the last point stored so far
  while (at < n - 1) {
    int count = std::min(n - at, DXF_POLY_BLOCK);
    PC_BLOCK3* blk = pc3_block_alloc(nullptr, count);
    if (!blk || (!pc->blocks && !(pc->blocks = dml_create())) || !dml_append(pc->blocks, blk)) {
      if (blk) {
        geo_free(blk->vertices);
        geo_free(blk);
      };
      cv3_free(c);
      return nullptr;
    }
    blk->count = count;
    fill(blk->vertices, at, count);
    at += count - 1;
  }
  c->start.t = 0;
  c->start.piece = 0;
  c->end.t = n - 1;
  c->end.piece = n - 2;
  cv3_update_box(c);
  return c;
}

// The curve of a polyline of the flags (group 70), the extrusion and the elevation (the
// POLYLINE's group 30); each(visit) calls visit(point, bulge) for its vertices in order,
// with their groups 10, 20, 30 and 42.
template <class Each>
CURVE3* polyline_curve_of(int flags, const PT3& ext, double elevation, Each each) {
  if (flags & (16 | 64)) return nullptr;  // polygon meshes and polyface meshes
  const bool is3d = (flags & 8) != 0;
  PT3 ax, ay, az;
  dxf_ocs_axes(&ext, &ax, &ay, &az);

  // Vertex OCS points and bulges, dropping each vertex that coincides with the next. The
  // buffers are kept from call to call (the reader runs on one thread at a time).
  struct V {
    PT3 p;
    double bulge;
  };
  static thread_local std::vector<V> kept;
  static thread_local std::vector<PolyPoint> pts;
  struct Trim {  // a long polyline's buffers are not kept
    ~Trim() {
      if (kept.capacity() > 4096) std::vector<V>().swap(kept);
      if (pts.capacity() > 4096) std::vector<PolyPoint>().swap(pts);
    }
  } trim;
  kept.clear();
  bool have = false;  // a vertex waits for the next to tell whether it is kept
  V last{};
  each([&](PT3 p, double bulge) {
    if (!is3d && p.z == 0) p.z = elevation;  // as vertex_ocs
    const V cur{p, bulge};
    if (have && !pt3_coincide(&last.p, &cur.p)) kept.push_back(last);
    last = cur;
    have = true;
  });
  if (have) kept.push_back(last);
  const bool closed = (flags & 1) != 0;
  // A closed polyline whose last vertex repeats the first needs no extra closing point.
  if (closed && kept.size() >= 2 && pt3_coincide(&kept.front().p, &kept.back().p)) kept.pop_back();
  if (kept.size() < 2) return nullptr;
  if (closed) {
    V first = kept.front();
    first.bulge = 0;
    kept.push_back(first);
  }

  pts.resize(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    const PT3& q = kept[i].p;
    if (is3d)
      pts[i].p = q;
    else
      pts[i].p = PT3{q.x * ax.x + q.y * ay.x + q.z * az.x, q.x * ax.y + q.y * ay.y + q.z * az.y,
                     q.x * ax.z + q.y * ay.z + q.z * az.z};
    pts[i].bulge_vec = PT3{0, 0, 0};
    if (is3d || i + 1 >= kept.size()) continue;
    const double b = kept[i].bulge;
    if (b == 0.0) continue;
    const double dx = kept[i + 1].p.x - q.x, dy = kept[i + 1].p.y - q.y;
    const double len = std::hypot(dx, dy);
    if (len <= g_geo_len_tol) continue;
    // A bulge whose arc's measures overflow (its radius is chord (1 + b^2) / 4b) would give a
    // curve of no finite length whose box holds only its chord.
    if (!std::isfinite((1 + b * b) * len)) return nullptr;
    for (int k = 0; k < 3; ++k) {
      const double a = (&ax.x)[k], c = (&ay.x)[k];
      (&pts[i].bulge_vec.x)[k] = b * (dy * a - dx * c) / len;
    }
  }
  return polycurve_from_points(pts);
}

CURVE3* polyline_to_curve(const DXF_ENTITY* e) {
  if (iget(e, 75) != 0) return nullptr;
  DML_LIST* list = sublist(e);
  return polyline_curve_of(iget(e, 70), extrusion(e), rget(e, 30), [&](auto visit) {
    for (DML_NODE* nd = dml_first(list); nd; nd = dml_next(nd)) {
      const auto* v = static_cast<const DXF_ENTITY*>(dml_record(nd));
      if (etype(v) == T_VERTEX) visit(pget(v, 10), rget(v, 42));
    }
  });
}

// Open (closed = false) or closed polycurve through corner points.
CURVE3* corners_to_curve(const PT3* corners, int n, bool closed) {
  std::vector<PolyPoint> pts;
  for (int i = 0; i < n; ++i) pts.push_back(PolyPoint{corners[i], PT3{0, 0, 0}});
  if (closed) pts.push_back(PolyPoint{corners[0], PT3{0, 0, 0}});
  return polycurve_from_points(pts);
}

// An ARC of centre c (OCS), radius r and angles a_deg to b_deg about the extrusion.
CURVE3* arc_curve(const PT3& ext, const PT3& c, double r, double a_deg, double b_deg) {
  if (!(r > g_geo_len_tol) || !std::isfinite(r)) return nullptr;
  if (!std::isfinite(a_deg) || !std::isfinite(b_deg)) return nullptr;
  double a = norm_deg(a_deg), b = norm_deg(b_deg);
  PT3 ax, ay, az;
  dxf_ocs_axes(&ext, &ax, &ay, &az);
  const double span = arc_sweep_deg(a_deg, b_deg);
  if (span == 0 || span == 360) {
    // Equal angles: no arc; angles a whole turn apart (0 to 360): the full circle.
    if (span == 0) return nullptr;
    const PT3 w{c.x * ax.x + c.y * ay.x + c.z * az.x, c.x * ax.y + c.y * ay.y + c.z * az.y,
                c.x * ax.z + c.y * ay.z + c.z * az.z};
    return cv3_new_circle(&w, r, &az);
  }
  a *= DXF_DEG_TO_RAD;
  b *= DXF_DEG_TO_RAD;
  double m = a < b ? (a + b) / 2 : (a + b) / 2 + GEO_PI;
  auto at = [&](double t) {
    const double x = c.x + r * std::cos(t), y = c.y + r * std::sin(t);
    return PT3{x * ax.x + y * ay.x + c.z * az.x, x * ax.y + y * ay.y + c.z * az.y,
               x * ax.z + y * ay.z + c.z * az.z};
  };
  PT3 p0 = at(a), pm = at(m), p1 = at(b);
  return cv3_new_arc_3pt(&p0, &pm, &p1);
}

CURVE3* arc_to_curve(const DXF_ENTITY* e) {
  return arc_curve(extrusion(e), pget(e, 10), rget(e, 40), rget(e, 50), rget(e, 51));
}

CURVE3* circle_curve(PT3 ext, PT3 c, double r) {
  if (!(r > g_geo_len_tol) || !std::isfinite(r)) return nullptr;
  PT3 w, n;
  dxf_ocs_to_wcs(&ext, &c, &w);
  dxf_ocs_axes(&ext, nullptr, nullptr, &n);
  return cv3_new_circle(&w, r, &n);
}

CURVE3* circle_to_curve(const DXF_ENTITY* e) {
  return circle_curve(extrusion(e), pget(e, 10), rget(e, 40));
}

}  // namespace

namespace {

CURVE3* make_curve(const DXF_ENTITY* e) {
  switch (etype(e)) {
    case T_LINE:
    case T_3DLINE: {
      PT3 p0 = pget(e, 10), p1 = pget(e, 11);
      return cv3_new_line(&p0, &p1);
    }
    case T_CIRCLE:
      return circle_to_curve(e);
    case T_ARC:
      return arc_to_curve(e);
    case T_TRACE: {
      PT3 c[4] = {pget(e, 10), pget(e, 11), pget(e, 12), pget(e, 13)};
      return corners_to_curve(c, 4, false);
    }
    case T_3DFACE: {
      PT3 c[4] = {pget(e, 10), pget(e, 11), pget(e, 12), pget(e, 13)};
      return corners_to_curve(c, pt3_coincide(&c[3], &c[2]) ? 3 : 4, false);
    }
    case T_SOLID: {
      PT3 c[4] = {pget(e, 10), pget(e, 11), pget(e, 12), pget(e, 13)};
      if (pt3_coincide(&c[2], &c[3])) return corners_to_curve(c, 3, true);
      PT3 o[4] = {c[0], c[1], c[3], c[2]};
      return corners_to_curve(o, 4, true);
    }
    case T_POLYLINE:
      return polyline_to_curve(e);
    default:
      return nullptr;
  }
}

bool finite_box(const BOX3& b) {
  return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.zmin) &&
         std::isfinite(b.xmax) && std::isfinite(b.ymax) && std::isfinite(b.zmax);
}

// A curve whose box is not finite (a value that is not a number, or out of range) is none.
CURVE3* checked(CURVE3* c) {
  if (c && !finite_box(c->box)) {
    cv3_free(c);
    return nullptr;
  }
  return c;
}

}  // namespace

CURVE3* dxf_entity_to_curve(const DXF_ENTITY* e) {
  return checked(make_curve(e));
}

CURVE3* dxf_plain_to_curve(const DXF_PLAIN_ENTITY* e) {
  if (!e) return nullptr;
  switch (e->type) {
    case T_LINE: return checked(cv3_new_line(&e->p10, &e->p11));
    case T_CIRCLE: return checked(circle_curve(e->extrusion, e->p10, e->radius));
    case T_ARC: return checked(arc_curve(e->extrusion, e->p10, e->radius, e->angle0, e->angle1));
    case T_POLYLINE:
      return checked(polyline_curve_of(e->flags, e->extrusion, e->p10.z, [&](auto visit) {
        for (const DXF_PLAIN_VERTEX& v : e->vertices) visit(v.p, v.bulge);
      }));
    default: return nullptr;
  }
}

// --- insertion transforms --------------------------------------------------------------------

namespace {

PT3 lin(const XFORM3& m, const PT3& v) {
  PT3 out;
  xf3_apply_vector(&v, &m, &out);
  return out;
}

PT3 app(const XFORM3& m, const PT3& p) {
  PT3 out;
  xf3_apply(&p, &m, &out);
  return out;
}

PT3 ocs_to_wcs(const PT3& ext, const PT3& p) {
  PT3 w;
  dxf_ocs_to_wcs(&ext, &p, &w);
  return w;
}

PT3 wcs_to_ocs(const PT3& ext, const PT3& p) {
  PT3 o;
  dxf_wcs_to_ocs(&ext, &p, &o);
  return o;
}

// How an insertion transform acts on the plane of an entity with extrusion ext.
struct PlaneMap {
  PT3 ext;        // extrusion of the copy
  bool mirrored;  // the plane is reflected: arcs turn the other way about ext
  bool similar;   // the plane is scaled uniformly (arcs stay circular)
  double scale;   // the scale of lengths in the plane (uniform case)
  double phi;     // angle of the image of the OCS x axis in the copy's OCS
};

PlaneMap plane_map(const XFORM3& m, const PT3& ext_in) {
  PT3 ax, ay, az;
  dxf_ocs_axes(&ext_in, &ax, &ay, &az);
  const PT3 u = lin(m, ax), v = lin(m, ay), w = lin(m, az);
  PT3 n;
  pt3_cross(&u, &v, &n);
  PlaneMap pm{};
  const double lu = pt3_length(&u), lv = pt3_length(&v), ln = pt3_length(&n);
  if (!(ln > 0)) {  // the transform flattens the plane
    pm.ext = ext_in;
    pm.similar = false;
    return pm;
  }
  pt3_scale(&n, 1.0 / ln, &n);
  pm.mirrored = pt3_dot(&n, &w) < 0;
  if (pm.mirrored) pt3_scale(&n, -1.0, &n);
  pm.ext = n;
  const double rel = 1e-9;
  pm.similar =
      std::fabs(lu - lv) <= rel * std::max(lu, lv) && std::fabs(pt3_dot(&u, &v)) <= rel * lu * lv;
  pm.scale = lu;
  PT3 cx, cy;
  dxf_ocs_axes(&n, &cx, &cy, nullptr);
  pm.phi = std::atan2(pt3_dot(&u, &cy), pt3_dot(&u, &cx));
  return pm;
}

// An OCS point of an entity with extrusion ext through the transform into the OCS of the
// copy's extrusion.
PT3 map_ocs_point(const XFORM3& m, const PT3& ext, const PlaneMap& pm, const PT3& p) {
  return wcs_to_ocs(pm.ext, app(m, ocs_to_wcs(ext, p)));
}

// The transform of one copy of an insertion: block base to the origin, scale, rotate,
// array offset (turned with the insertion), insertion point, then the INSERT's OCS.
XFORM3 insert_xform(const DXF_ENTITY* ins, const PT3& base, int col, int row) {
  const double sx = rget(ins, 41), sy = rget(ins, 42), sz = rget(ins, 43);
  const double rot = rget(ins, 50) * DXF_DEG_TO_RAD;
  const double c = std::cos(rot), s = std::sin(rot);
  const PT3 p = pget(ins, 10);
  const double ox = col * rget(ins, 44), oy = row * rget(ins, 45);
  // Local (OCS of the insertion): q = R (S (x - B) + offset) + P.
  XFORM3 local{};
  local.m[0][0] = c * sx;
  local.m[0][1] = -s * sy;
  local.m[1][0] = s * sx;
  local.m[1][1] = c * sy;
  local.m[2][2] = sz;
  local.m[0][3] = p.x + c * (ox - sx * base.x) - s * (oy - sy * base.y);
  local.m[1][3] = p.y + s * (ox - sx * base.x) + c * (oy - sy * base.y);
  local.m[2][3] = p.z - sz * base.z;
  const PT3 ext = extrusion(ins);
  if (std::fabs(ext.x) <= g_geo_len_tol && std::fabs(ext.y) <= g_geo_len_tol &&
      (std::fabs(ext.z) <= g_geo_len_tol || std::fabs(ext.z - 1) <= g_geo_len_tol))
    return local;
  PT3 ax, ay, az;
  dxf_ocs_axes(&ext, &ax, &ay, &az);
  XFORM3 ocs{};
  for (int r = 0; r < 3; ++r) {
    ocs.m[r][0] = (&ax.x)[r];
    ocs.m[r][1] = (&ay.x)[r];
    ocs.m[r][2] = (&az.x)[r];
  }
  XFORM3 out;
  xf3_compose(&local, &ocs, &out);
  return out;
}

// Copies header flags and every plain value (strings, reals, integers) of src into dst;
// between records of different types only the values of the codes they share.
void copy_values(const DXF_ENTITY* src, DXF_ENTITY* dst) {
  dst->no_linetype = src->no_linetype;
  dst->no_color = src->no_color;
  if (src->type == dst->type) dst->from_lw = src->from_lw;
  const DXF_LAYOUT* lay = dxf_template_layout(dxf_entity_tmpl(src));
  if (!lay) return;
  const bool same = src->type == dst->type;
  const auto* s = static_cast<const unsigned char*>(dxf_entity_values(src));
  auto* d = static_cast<unsigned char*>(dxf_entity_values(dst));
  for (const DXF_SLOT& slot : lay->slots) {
    void* to = same ? d + slot.offset : dxf_value_ptr(d, dxf_entity_tmpl(dst), slot.code, 0);
    if (!to) continue;
    switch (slot.kind) {
      case DXF_SLOT_STRING:
        *static_cast<std::string*>(to) = *reinterpret_cast<const std::string*>(s + slot.offset);
        break;
      case DXF_SLOT_REAL:
        std::memcpy(to, s + slot.offset, sizeof(double));
        break;
      case DXF_SLOT_INT:
        std::memcpy(to, s + slot.offset, sizeof(int32_t));
        break;
      default:
        break;
    }
  }
}

DXF_ENTITY* clone(DXF_FILE* file, const DXF_ENTITY* src, int type) {
  DXF_ENTITY* e = dxf_new_entity(type, file);
  if (e) copy_values(src, e);
  return e;
}

// Sampling of arcs whose image is not circular: sagitta at most this fraction of the radius.
constexpr double kSampleSagitta = 1e-4;
constexpr int kMaxSamples = 4096;

int sample_count(double sweep) {
  const double step = 2 * std::acos(1 - kSampleSagitta);
  int n = static_cast<int>(std::ceil(std::fabs(sweep) / step));
  return std::clamp(n, 2, kMaxSamples);
}

// Points (world, through the transform) of the OCS arc about centre c, radius r, from angle
// a over sweep s (radians, signed); the first point is left out when skip_first is set.
void sample_arc(const XFORM3& m, const PT3& ext, const PT3& c, double r, double a, double s,
                bool skip_first, std::vector<PT3>* out) {
  const int n = sample_count(s);
  for (int i = skip_first ? 1 : 0; i <= n; ++i) {
    const double t = a + s * i / n;
    out->push_back(app(m, ocs_to_wcs(ext, PT3{c.x + r * std::cos(t), c.y + r * std::sin(t), c.z})));
  }
}

// A 3D POLYLINE record through world points (closed: flag 1, the last point not repeated).
DXF_ENTITY* polyline3d(DXF_FILE* file, const DXF_ENTITY* like, const std::vector<PT3>& pts,
                       bool closed) {
  DXF_ENTITY* pl = dxf_new_entity(T_POLYLINE, file);
  if (!pl) return nullptr;
  pl->no_linetype = like->no_linetype;
  pl->no_color = like->no_color;
  pl->from_lw = like->from_lw;
  dxf_set_string(pl, 8, dxf_get_string(like, 8));
  dxf_set_string(pl, 6, dxf_get_string(like, 6));
  iset(pl, 62, iget(like, 62));
  iset(pl, 70, 8 | (closed ? 1 : 0));
  size_t n = pts.size();
  if (closed && n > 1 && pt3_coincide(&pts.front(), &pts.back())) --n;
  for (size_t i = 0; i < n; ++i) {
    DXF_ENTITY* v = dxf_new_entity(T_VERTEX, file);
    if (!v || !dxf_entity_append_sub(pl, v)) {
      if (v) dxf_free_entity(v);
      dxf_free_entity(pl);
      return nullptr;
    }
    dxf_set_string(v, 8, dxf_get_string(like, 8));
    pset(v, 10, pts[i]);
    iset(v, 70, 32);
  }
  return pl;
}

// Centre, radius and start angle of a bulged OCS segment p0 -> p1 (2D, z of p0).
void bulge_arc(const PT3& p0, const PT3& p1, double b, PT3* c, double* r, double* a0,
               double* sweep) {
  const double dx = p1.x - p0.x, dy = p1.y - p0.y;
  const double chord = std::hypot(dx, dy);
  *sweep = 4 * std::atan(b);
  *r = chord * (1 + b * b) / (4 * std::fabs(b));
  // Distance from the chord midpoint to the centre, towards the left for a positive bulge.
  const double h = chord * (1 - b * b) / (4 * b);
  const double mx = (p0.x + p1.x) / 2, my = (p0.y + p1.y) / 2;
  *c = PT3{mx - h * dy / chord, my + h * dx / chord, p0.z};
  *a0 = std::atan2(p0.y - c->y, p0.x - c->x);
}

DXF_ENTITY* copy_polyline(DXF_FILE* file, const DXF_ENTITY* e, const XFORM3& m) {
  const int flags = iget(e, 70);
  DML_LIST* vs = sublist(e);
  if (flags & 8) {  // 3D: world vertices, straight segments
    DXF_ENTITY* pl = clone(file, e, T_POLYLINE);
    if (!pl) return nullptr;
    for (DML_NODE* nd = dml_first(vs); nd; nd = dml_next(nd)) {
      const auto* v = static_cast<const DXF_ENTITY*>(dml_record(nd));
      DXF_ENTITY* cv = clone(file, v, T_VERTEX);
      if (!cv || !dxf_entity_append_sub(pl, cv)) {
        if (cv) dxf_free_entity(cv);
        dxf_free_entity(pl);
        return nullptr;
      }
      pset(cv, 10, app(m, pget(v, 10)));
    }
    return pl;
  }
  const PT3 ext = extrusion(e);
  const PlaneMap pm = plane_map(m, ext);
  bool bulged = false;
  for (DML_NODE* nd = dml_first(vs); nd; nd = dml_next(nd))
    if (rget(static_cast<const DXF_ENTITY*>(dml_record(nd)), 42) != 0) bulged = true;

  if (!pm.similar && bulged) {
    // The arcs become elliptical: a 3D polyline through points on them.
    std::vector<const DXF_ENTITY*> v;
    for (DML_NODE* nd = dml_first(vs); nd; nd = dml_next(nd))
      if (etype(static_cast<const DXF_ENTITY*>(dml_record(nd))) == T_VERTEX)
        v.push_back(static_cast<const DXF_ENTITY*>(dml_record(nd)));
    const bool closed = (flags & 1) != 0;
    std::vector<PT3> pts;
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
      const PT3 p0 = vertex_ocs(e, v[i]);
      pts.push_back(app(m, ocs_to_wcs(ext, p0)));
      if (i + 1 >= n && !closed) break;
      const PT3 p1 = vertex_ocs(e, v[(i + 1) % n]);
      const double b = rget(v[i], 42);
      if (b == 0 || std::hypot(p1.x - p0.x, p1.y - p0.y) <= g_geo_len_tol) continue;
      PT3 c;
      double r, a0, sw;
      bulge_arc(p0, p1, b, &c, &r, &a0, &sw);
      std::vector<PT3> inner;
      sample_arc(m, ext, c, r, a0, sw, true, &inner);
      inner.pop_back();  // the segment's end is the next vertex
      pts.insert(pts.end(), inner.begin(), inner.end());
    }
    return polyline3d(file, e, pts, closed);
  }

  DXF_ENTITY* pl = clone(file, e, T_POLYLINE);
  if (!pl) return nullptr;
  pset(pl, 10, PT3{0, 0, 0});  // the vertices carry the elevation
  pset(pl, 210, pm.ext);
  rset(pl, 40, rget(e, 40) * pm.scale);
  rset(pl, 41, rget(e, 41) * pm.scale);
  for (DML_NODE* nd = dml_first(vs); nd; nd = dml_next(nd)) {
    const auto* v = static_cast<const DXF_ENTITY*>(dml_record(nd));
    DXF_ENTITY* cv = clone(file, v, T_VERTEX);
    if (!cv || !dxf_entity_append_sub(pl, cv)) {
      if (cv) dxf_free_entity(cv);
      dxf_free_entity(pl);
      return nullptr;
    }
    pset(cv, 10, map_ocs_point(m, ext, pm, vertex_ocs(e, v)));
    // A bulge is a ratio: only a mirror changes it, by its sign.
    if (pm.mirrored) rset(cv, 42, -rget(v, 42));
    if (rget(v, 40) >= 0) rset(cv, 40, rget(v, 40) * pm.scale);
    if (rget(v, 41) >= 0) rset(cv, 41, rget(v, 41) * pm.scale);
  }
  return pl;
}

DXF_ENTITY* copy_arc(DXF_FILE* file, const DXF_ENTITY* e, const XFORM3& m, bool full) {
  // An ARC a whole turn long (0 to 360) is the full circle; one of no sweep stays an ARC
  // of no sweep, which gives no curve.
  const double span = full ? 360.0 : arc_sweep_deg(rget(e, 50), rget(e, 51));
  if (span == 360) full = true;
  const PT3 ext = extrusion(e);
  const PlaneMap pm = plane_map(m, ext);
  const PT3 c = pget(e, 10);
  const double r = rget(e, 40);
  if (!pm.similar && span > 0) {
    double a = 0, sweep = GEO_TWO_PI;
    if (!full) {
      a = norm_deg(rget(e, 50)) * DXF_DEG_TO_RAD;
      sweep = span * DXF_DEG_TO_RAD;
    }
    std::vector<PT3> pts;
    sample_arc(m, ext, c, r, a, sweep, false, &pts);
    return polyline3d(file, e, pts, full);
  }
  DXF_ENTITY* out = clone(file, e, full ? T_CIRCLE : T_ARC);
  if (!out) return nullptr;
  pset(out, 10, map_ocs_point(m, ext, pm, c));
  pset(out, 210, pm.ext);
  rset(out, 40, r * pm.scale);
  if (!full) {
    const double phi = pm.phi / DXF_DEG_TO_RAD;
    const double a = rget(e, 50), b = rget(e, 51);
    if (pm.mirrored) {  // reflected: the arc from b to a, angles mirrored about phi
      rset(out, 50, norm_deg(phi - b));
      rset(out, 51, norm_deg(phi - a));
    } else {
      rset(out, 50, norm_deg(a + phi));
      rset(out, 51, norm_deg(b + phi));
    }
  }
  return out;
}

DXF_ENTITY* copy_text(DXF_FILE* file, const DXF_ENTITY* e, const XFORM3& m) {
  const PT3 ext = extrusion(e);
  const PlaneMap pm = plane_map(m, ext);
  DXF_ENTITY* out = clone(file, e, etype(e));
  if (!out) return nullptr;
  pset(out, 10, map_ocs_point(m, ext, pm, pget(e, 10)));
  pset(out, 11, map_ocs_point(m, ext, pm, pget(e, 11)));
  pset(out, 210, pm.ext);
  rset(out, 40, rget(e, 40) * pm.scale);
  const double phi = pm.phi / DXF_DEG_TO_RAD;
  rset(out, 50, norm_deg(pm.mirrored ? phi - rget(e, 50) : rget(e, 50) + phi));
  return out;
}

// The transformed copy of one block entity (not an INSERT); null when the type is not
// copied or memory runs out.
DXF_ENTITY* copy_entity(DXF_FILE* file, const DXF_ENTITY* e, const XFORM3& m) {
  switch (etype(e)) {
    case T_LINE:
    case T_3DLINE:
    case T_POINT:
    case T_TRACE:
    case T_SOLID:
    case T_3DFACE: {
      DXF_ENTITY* out = clone(file, e, etype(e));
      if (!out) return nullptr;
      const int corners = etype(e) == T_POINT ? 1 : (etype(e) & (T_LINE | T_3DLINE)) ? 2 : 4;
      for (int k = 0; k < corners; ++k) pset(out, 10 + k, app(m, pget(e, 10 + k)));
      return out;
    }
    case T_CIRCLE:
      return copy_arc(file, e, m, true);
    case T_ARC:
      return copy_arc(file, e, m, false);
    case T_POLYLINE:
      return copy_polyline(file, e, m);
    case T_TEXT:
    case T_ATTRIB:
      return copy_text(file, e, m);
    default:
      return nullptr;
  }
}

bool copied_type(int type) {
  return (type & (T_LINE | T_3DLINE | T_POINT | T_TRACE | T_SOLID | T_3DFACE | T_CIRCLE | T_ARC |
                  T_POLYLINE | T_TEXT | T_ATTRIB)) != 0;
}

// --- block insertion -------------------------------------------------------------------------

void count_up(int* n, long by = 1) {
  *n = static_cast<int>(std::min<long>(INT32_MAX, static_cast<long>(*n) + by));
}

// Paper-space blocks: "*Paper_Space", "*Paper_Space0", ...
bool paper_space_block(const std::string& key) {
  return key.compare(0, 12, "*PAPER_SPACE") == 0;
}

struct Expander {
  DXF_FILE* file;
  const DXF_FILTER* filter;
  DXF_EXPAND_SINK sink;
  void* user;
  DXF_EXPAND_INFO* info;
  DXF_BLOCK_CACHE* cache;
  std::vector<std::string> stack;  // keys of the blocks being expanded, outermost first
  bool spent = false;              // the work budget is used up, or the sink wants no more:
                                   // everything stops
  long problem_events = 0;         // problems met, each time (counted or not)

  // A problem with the insertion ins (null: not one of a block's entities); an insertion
  // inside a block counts once however many copies of it were asked for.
  void problem(int status, const std::string& block, const DXF_ENTITY* ins = nullptr) {
    ++problem_events;
    if (info->status == DXF_EXPAND_OK) {
      info->status = status;
      info->block = block;
    }
    if (!ins || first_visit(ins)) count_up(&info->problems);
  }

  // Counts n units of work; false (and the expansion stops) once the budget is used up.
  bool spend(long n, const std::string& block) {
    if (spent) return false;
    if (info->work >= info->max_work || n > info->max_work - info->work) {
      info->work = info->max_work;
      spent = true;
      info->out_of_work = true;
      if (info->out_of_work_block.empty()) info->out_of_work_block = block;
      problem(DXF_EXPAND_TOO_MANY, block);
      return false;
    }
    info->work += n;
    return true;
  }

  // True the first time a block entity is met by the expansions sharing the cache: what is
  // left out is counted as the drawing holds it, not once per copy.
  bool first_visit(const DXF_ENTITY* e) { return cache->counted.insert(e).second; }

  // The block's base point and entities, read once; null when the block is not there
  // (also remembered).
  const DXF_BLOCK_CACHE::Block* block(const std::string& name) {
    std::string key = dxf_name_key(name);
    auto found = cache->blocks.find(key);
    if (found != cache->blocks.end()) return &found->second;
    if (cache->missing.count(key)) return nullptr;
    if (!dxf_seek(file, name.c_str(), DXF_SEEK_ENTITIES)) {
      cache->missing.insert(std::move(key));
      return nullptr;
    }
    DXF_BLOCK_CACHE::Block blk;
    for (;;) {
      int code = dxf_read_code(file);
      if (code == DXF_END) break;
      if (code == 0) {
        dxf_unread_group(file);
        break;
      }
      if (code == 10 || code == 20 || code == 30) {
        double v = 0;
        if (!dxf_read_real(file, &v)) break;
        (&blk.base.x)[code / 10 - 1] = v;
      } else {
        dxf_read_value(file, code, nullptr);
      }
    }
    while (DXF_ENTITY* e = dxf_read_entity(file, filter)) {
      blk.entities.push_back(e);
      const long read = 1 + dml_count(sublist(e));
      if (info->work_per_read > 0 && info->max_work < LONG_MAX / 4)
        info->max_work += std::min(LONG_MAX / 4, info->work_per_read * read);
    }
    return &cache->blocks.emplace(key, std::move(blk)).first->second;
  }

  // Expands one INSERT under the transform outer (the identity for a drawing's INSERT). The
  // expansion itself, each of its array cells and each block entity visited in every cell
  // (a copy with its vertices) count against the work budget, whether they yield anything
  // or not.
  void expand(const DXF_ENTITY* ins, const XFORM3& outer) {
    const std::string& name = dxf_get_string(ins, 2);
    if (!spend(1, name)) return;
    const DXF_ENTITY* in_block = stack.empty() ? nullptr : ins;
    const std::string key = dxf_name_key(name);
    if (std::find(stack.begin(), stack.end(), key) != stack.end()) {
      problem(DXF_EXPAND_RECURSIVE, name, in_block);
      return;
    }
    if (static_cast<int>(stack.size()) > DXF_INSERT_MAX_DEPTH) {
      problem(DXF_EXPAND_TOO_DEEP, name, in_block);
      return;
    }
    const long cols = std::max(1, iget(ins, 70)), rows = std::max(1, iget(ins, 71));
    if (cols * rows > DXF_INSERT_MAX_ARRAY) {
      problem(DXF_EXPAND_TOO_MANY, name, in_block);
      return;
    }
    if (!(rget(ins, 41) != 0) || !(rget(ins, 42) != 0)) {  // the block would shrink to a point
      problem(DXF_EXPAND_ZERO_SCALE, name, in_block);
      return;
    }
    const DXF_BLOCK_CACHE::Block* blk = block(name);
    if (!blk) {
      problem(DXF_EXPAND_NO_BLOCK, name, in_block);
      return;
    }
    if (paper_space_block(key)) {
      for (const DXF_ENTITY* e : blk->entities)
        if (first_visit(e)) count_up(&info->paper_space);
      return;
    }
    // A hollow block (one that yields nothing) costs the same work in every cell: once one
    // cell has been expanded, the others are charged without visiting them again.
    const long cells = cols * rows;
    const size_t depth = stack.size();
    if (const auto h = cache->hollow.find(blk); h != cache->hollow.end() && depth <= h->second.depth) {
      spend(h->second.work > LONG_MAX / cells ? LONG_MAX : cells * h->second.work, name);
      return;
    }
    stack.push_back(key);
    for (long c = 0; c < cols && !spent; ++c) {
      for (long r = 0; r < rows && !spent; ++r) {
        const long work0 = info->work, copies0 = info->copies, events0 = problem_events;
        cell(ins, blk, outer, static_cast<int>(c), static_cast<int>(r), name);
        if (c == 0 && r == 0 && !spent && info->copies == copies0 && problem_events == events0) {
          const long w = info->work - work0;
          cache->hollow[blk] = DXF_BLOCK_CACHE::Hollow{w, depth};
          if (cells > 1) spend(w > LONG_MAX / (cells - 1) ? LONG_MAX : (cells - 1) * w, name);
          stack.pop_back();
          return;
        }
      }
    }
    stack.pop_back();
  }

  // One array cell of an insertion: a copy of each of the block's entities.
  void cell(const DXF_ENTITY* ins, const DXF_BLOCK_CACHE::Block* blk, const XFORM3& outer, int c, int r,
            const std::string& name) {
    if (!spend(1, name)) return;
    XFORM3 local = insert_xform(ins, blk->base, c, r), m;
    xf3_compose(&local, &outer, &m);
    for (const DXF_ENTITY* e : blk->entities) {
      if (spent) break;
      if (iget(e, 67) == 1) {
        if (!spend(1, name)) break;
        if (first_visit(e)) count_up(&info->paper_space);
        continue;
      }
      if (etype(e) == T_INSERT) {
        expand(e, m);
        for (DML_NODE* a = dml_first(sublist(e)); a && !spent; a = dml_next(a))
          add(copy_entity(file, static_cast<const DXF_ENTITY*>(dml_record(a)), m));
        continue;
      }
      if (!copied_type(etype(e))) {
        if (!spend(1, name)) break;
        if (first_visit(e))
          count_up(&info->not_copied[dxf_entity_name(etype(e)) ? dxf_entity_name(etype(e)) : "?"]);
        continue;
      }
      add(copy_entity(file, e, m));
    }
  }

  void add(DXF_ENTITY* copy) {
    if (!copy) {
      problem(DXF_EXPAND_FAILED, stack.empty() ? std::string() : stack.back());
      return;
    }
    // A copy costs its vertices too: a block of long polylines in a large array is as much
    // work as as many single entities.
    if (!spend(1 + dml_count(sublist(copy)), stack.empty() ? std::string() : stack.back())) {
      dxf_free_entity(copy);
      return;
    }
    ++info->copies;
    if (!sink(copy, user)) spent = true;
  }
};

bool append_to_list(DXF_ENTITY* e, void* user) {
  if (dml_append(static_cast<DML_LIST*>(user), e)) return true;
  dxf_free_entity(e);
  return false;
}

}  // namespace

DXF_BLOCK_CACHE::~DXF_BLOCK_CACHE() {
  for (auto& [name, blk] : blocks)
    for (DXF_ENTITY* e : blk.entities) dxf_free_entity(e);
}

const char* dxf_expand_text(int status) {
  switch (status) {
    case DXF_EXPAND_OK:
      return nullptr;
    case DXF_EXPAND_NO_BLOCK:
      return "missing";
    case DXF_EXPAND_RECURSIVE:
      return "recursive";
    case DXF_EXPAND_TOO_DEEP:
      return "too deep";
    case DXF_EXPAND_TOO_MANY:
      return "too large";
    case DXF_EXPAND_FAILED:
      return "unreadable";
    case DXF_EXPAND_ZERO_SCALE:
      return "zero scale";
    default:
      return "not expanded";
  }
}

int dxf_expand_insert_to(DXF_FILE* file, const DXF_ENTITY* insert, const DXF_FILTER* filter,
                         DXF_EXPAND_SINK sink, void* user, DXF_EXPAND_INFO* info,
                         DXF_BLOCK_CACHE* cache) {
  DXF_EXPAND_INFO local;
  if (!info) info = &local;
  if (!file || !sink || etype(insert) != T_INSERT) return 0;
  const int pos = dxf_tell(file);
  int ok = 1;
  {
    DXF_BLOCK_CACHE own;
    Expander x{file, filter, sink, user, info, cache ? cache : &own, {}};
    if (x.block(dxf_get_string(insert, 2))) {
      XFORM3 id;
      xf3_identity(&id);
      x.expand(insert, id);
    } else {
      x.problem(DXF_EXPAND_NO_BLOCK, dxf_get_string(insert, 2));
      ok = 0;
    }
  }
  dxf_seek(file, nullptr, DXF_SEEK_POS, pos);
  return ok;
}

DML_LIST* dxf_expand_insert(DXF_FILE* file, const DXF_ENTITY* insert, const DXF_FILTER* filter,
                            DML_LIST* list, DXF_EXPAND_INFO* info) {
  if (!file || etype(insert) != T_INSERT) return nullptr;
  DML_LIST* out = list ? list : dml_create();
  if (!out) return nullptr;
  if (!dxf_expand_insert_to(file, insert, filter, append_to_list, out, info)) {
    if (!list) dml_free_with(out, [](void* e) { dxf_free_entity(static_cast<DXF_ENTITY*>(e)); });
    return nullptr;
  }
  return out;
}

// --- curve to entity -------------------------------------------------------------------------

namespace {

// Every vertex of a polycurve in parameter order (block joins not repeated).
std::vector<PC_VERTEX3> all_vertices(const POLYCURVE3* pc) {
  std::vector<PC_VERTEX3> out;
  auto take = [&](const PC_VERTEX3* v, int n) {
    for (int i = 0; i < n; ++i) {
      if (i == 0 && !out.empty()) {
        out.back().bulge_vec = PT3{0, 0, 0};  // the join: the next block's segments follow
        continue;
      }
      out.push_back(v[i]);
    }
  };
  take(pc->vertices, pc->count);
  for (DML_NODE* nd = dml_first(pc->blocks); nd; nd = dml_next(nd)) {
    const auto* b = static_cast<const PC_BLOCK3*>(dml_record(nd));
    if (b && b->count > 0) {
      // The join vertex keeps the bulge of the segment that starts in this block.
      if (!out.empty()) {
        PC_VERTEX3 first = b->vertices[0];
        out.back().bulge_vec = first.bulge_vec;
        for (int i = 1; i < b->count; ++i) out.push_back(b->vertices[i]);
      } else {
        take(b->vertices, b->count);
      }
    }
  }
  if (!out.empty()) out.back().bulge_vec = PT3{0, 0, 0};
  return out;
}

// Turns a normal whose largest component is negative around ((0, 0, -1) becomes (0, 0, 1));
// true when it did.
bool flip_normal(PT3* n) {
  double big = n->x;
  if (std::fabs(n->y) > std::fabs(big)) big = n->y;
  if (std::fabs(n->z) > std::fabs(big)) big = n->z;
  if (big >= 0) return false;
  pt3_scale(n, -1, n);
  return true;
}

// The extrusion is left empty (the default direction) for (0, 0, 1).
void set_extrusion(DXF_ENTITY* e, const PT3& n) {
  if (std::fabs(n.x) <= g_geo_tol && std::fabs(n.y) <= g_geo_tol && std::fabs(n.z - 1) <= g_geo_tol)
    return;
  pset(e, 210, n);
}

bool is_zero(const PT3& v, double tol) {
  return std::fabs(v.x) <= tol && std::fabs(v.y) <= tol && std::fabs(v.z) <= tol;
}

DXF_ENTITY* polyline_from_pc(DXF_FILE* file, const POLYCURVE3* pc) {
  std::vector<PC_VERTEX3> vs = all_vertices(pc);
  if (vs.size() < 2) return nullptr;
  PT3 n{0, 0, 1};
  double d = 0;
  const int plane = pc3_plane(pc, &n, &d);
  const bool planar = plane == 0;
  if (!planar)
    for (const PC_VERTEX3& v : vs)
      if (!is_zero(v.bulge_vec, g_geo_len_tol)) return nullptr;
  if (planar) {
    if (flip_normal(&n)) d = -d;
  }
  const bool closed = pc3_is_closed(pc) != 0;
  DXF_ENTITY* pl = dxf_new_entity(T_POLYLINE, file);
  if (!pl) return nullptr;
  int flags = closed ? 1 : 0;
  if (!planar) flags |= 8;
  size_t count = vs.size();
  if (closed) --count;  // the closing point is the first vertex again
  for (size_t i = 0; i < count; ++i) {
    DXF_ENTITY* v = dxf_new_entity(T_VERTEX, file);
    if (!v || !dxf_entity_append_sub(pl, v)) {
      if (v) dxf_free_entity(v);
      dxf_free_entity(pl);
      return nullptr;
    }
    if (planar) {
      pset(v, 10, wcs_to_ocs(n, vs[i].pt));
      const PT3& w = vs[i].bulge_vec;
      double b = pt3_length(&w);
      if (b > 0 && i + 1 < vs.size()) {
        PT3 chord, nn;
        pt3_sub(&vs[i + 1].pt, &vs[i].pt, &chord);
        pt3_cross(&w, &chord, &nn);
        if (pt3_dot(&nn, &n) < 0) b = -b;
        rset(v, 42, b);
        flags |= 2;
      }
    } else {
      pset(v, 10, vs[i].pt);
      iset(v, 70, 32);
    }
  }
  iset(pl, 70, flags);
  if (planar) {
    set_extrusion(pl, n);
    rset(pl, 30, d);
  }
  return pl;
}

// An arc too shallow for the kernel's centre (bulge up to about 1e-3): the used part as a
// POLYLINE of one bulged segment, whose bulge keeps it exact; a straight one as a LINE.
DXF_ENTITY* shallow_arc_entity(DXF_FILE* file, const CURVE3* curve) {
  const auto* arc = static_cast<const ARC3*>(curve->geometry);
  if (arc->point_circle) return nullptr;
  PT3 p0, p1;
  if (!cv3_start_pt(curve, &p0) || !cv3_end_pt(curve, &p1)) return nullptr;
  ARC3 part = *arc;
  if (std::fabs(curve->start.t) > g_geo_tol || std::fabs(curve->end.t - 1) > g_geo_tol)
    arc3_sub(arc, curve->start.t, curve->end.t, &part);
  if (!is_zero(part.bulge_vec, g_geo_len_tol)) {
    POLYCURVE3* pc = pc3_new(2, 2);
    if (!pc) return nullptr;
    pc->vertices[0].pt = p0;
    pc->vertices[0].bulge_vec = part.bulge_vec;
    pc->vertices[1].pt = p1;
    DXF_ENTITY* e = polyline_from_pc(file, pc);
    pc3_free(pc);
    if (e) return e;
  }
  DXF_ENTITY* e = dxf_new_entity(T_LINE, file);
  if (!e) return nullptr;
  pset(e, 10, p0);
  pset(e, 11, p1);
  return e;
}

}  // namespace

DXF_ENTITY* dxf_polyline_entity(DXF_FILE* file, const CURVE3* curve, double t0, double t1) {
  if (!curve || curve->type != CRV_POLYCURVE || !curve->geometry) return nullptr;
  const auto* pc = static_cast<const POLYCURVE3*>(curve->geometry);
  const int points = pc3_vertex_count(pc);
  if (t0 > g_geo_tol || t1 < points - 1 - g_geo_tol) {
    POLYCURVE3* sub = pc3_sub(pc, t0, t1);
    if (!sub) return nullptr;
    DXF_ENTITY* e = polyline_from_pc(file, sub);
    pc3_free(sub);
    return e;
  }
  return polyline_from_pc(file, pc);
}

DXF_ENTITY* dxf_curve_to_entity(DXF_FILE* file, const CURVE3* curve) {
  if (!curve) return nullptr;
  switch (curve->type) {
    case CRV_LINE: {
      PT3 p0, p1;
      if (!cv3_start_pt(curve, &p0) || !cv3_end_pt(curve, &p1)) return nullptr;
      DXF_ENTITY* e = dxf_new_entity(T_LINE, file);
      if (!e) return nullptr;
      pset(e, 10, p0);
      pset(e, 11, p1);
      return e;
    }
    case CRV_ARC: {
      PT3 c, n, s;
      double r, sweep;
      if (!cv3_arc_info(curve, &c, &r, &n, &sweep)) return shallow_arc_entity(file, curve);
      if (!cv3_start_pt(curve, &s)) return nullptr;
      // An arc turning clockwise about its plane's natural normal is written from its end,
      // counter-clockwise about that normal.
      if (flip_normal(&n) && !cv3_end_pt(curve, &s)) return nullptr;
      const bool full = sweep > GEO_TWO_PI - g_geo_tol;
      DXF_ENTITY* e = dxf_new_entity(full ? T_CIRCLE : T_ARC, file);
      if (!e) return nullptr;
      const PT3 co = wcs_to_ocs(n, c);
      pset(e, 10, co);
      rset(e, 40, r);
      if (!full) {
        const PT3 so = wcs_to_ocs(n, s);
        const double a = norm_deg(std::atan2(so.y - co.y, so.x - co.x) / DXF_DEG_TO_RAD);
        rset(e, 50, a);
        rset(e, 51, a + sweep / DXF_DEG_TO_RAD);
      }
      set_extrusion(e, n);
      return e;
    }
    case CRV_POLYCURVE:
      return dxf_polyline_entity(file, curve, curve->start.t, curve->end.t);
    default:
      return nullptr;
  }
}

int dxf_write_curve(DXF_FILE* file, const CURVE3* curve, const DXF_PROPS* props) {
  DXF_ENTITY* e = dxf_curve_to_entity(file, curve);
  if (!e) return 0;
  if (props) dxf_apply_props(file, e, props);
  int ok = dxf_write_entity(file, e);
  dxf_free_entity(e);
  return ok;
}
