// NC writer: run, state, words, handlers and the file output.
//
// Call flow of a run (post_write_nc):
//   post_read_file -> platform::AtomicFile::open (temporary file beside the target) ->
//   post_state_init -> write_program (start block, every tool path through
//   post_dispatch_entity, end block; the output buffer is handed to the file as it grows)
//   -> commit (sync, rename over the target), or abandon on any failure.
//
// Sections: run data and output, words, motion handlers, arc output, command handlers,
// dispatch and state, runs.
#include "machining/nc_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/atomic_file.h"

namespace {

// --- run data and output ----------------------------------------------------------------------

struct NcRun {
  NC_ARC_GEOMETRY arc_geometry = nullptr;
  std::string op_name;
  platform::AtomicFile* file = nullptr;  // null: the program stays in POST_STATE::out
};

constexpr size_t kFlushAt = size_t{1} << 20;
constexpr double kMaxValue = 1e9;  // larger coordinates, feeds or speeds are refused

NcRun* run_of(POST_STATE* st) { return static_cast<NcRun*>(st->run); }

void flush_out(POST_STATE* st) {
  NcRun* run = run_of(st);
  if (!run || !run->file || st->out.empty()) return;
  run->file->write(st->out);
  st->out.clear();
}

// --- words --------------------------------------------------------------------------------------

struct Word {
  char s[48];
  int n = 0;
};

bool usable(double v) { return std::isfinite(v) && std::fabs(v) < kMaxValue; }

void word_set(Word* w, char letter, const char* text, int len) {
  w->s[0] = letter;
  std::memcpy(w->s + 1, text, static_cast<size_t>(len));
  w->n = len + 1;
}

constexpr long long kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The digits of m with a point before the last `decimals` of them, trailing zeros of the
// fraction and then a bare point dropped, at p; returns the new end. The common decimals
// divide by constants.
// "00" to "99".
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of v at p; returns the new end.
char* put_uint(char* p, char* end, unsigned long long v) {
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  if (v < 100) {
    p[0] = kDigitPairs[2 * v];
    p[1] = kDigitPairs[2 * v + 1];
    return p + 2;
  }
  return std::to_chars(p, end, v).ptr;
}

template <int D>
char* put_fixed_trimmed(char* p, char* end, unsigned long long m) {
  constexpr unsigned long long unit = static_cast<unsigned long long>(kPow10[D]);
  p = put_uint(p, end, m / unit);
  unsigned long long frac = m % unit;
  if (D == 0 || !frac) return p;
  // All D digits of the fraction, two at a time from the right, then its trailing zeros
  // dropped.
  char* q = p + 1 + D;
  int left = D;
  while (left >= 2) {
    const unsigned pair = static_cast<unsigned>(frac % 100);
    frac /= 100;
    q -= 2;
    q[0] = kDigitPairs[2 * pair];
    q[1] = kDigitPairs[2 * pair + 1];
    left -= 2;
  }
  if (left) *--q = static_cast<char>('0' + frac % 10);
  *p = '.';
  char* e = p + 1 + D;
  while (e[-1] == '0') --e;
  return e;
}

// Letter and the text post_fmt_fixed then gc_trim_zeros give for v, from its scaled value n
// (|n| = |v| * 10^decimals rounded, decimals 0 to 8; the sign is v's, so -0.00001 gives "-0").
void word_scaled(Word* w, char letter, bool negative, long long n, int decimals) {
  char* p = w->s;
  char* end = w->s + sizeof w->s;
  *p++ = letter;
  if (negative) *p++ = '-';
  const unsigned long long m = n < 0 ? 0ULL - static_cast<unsigned long long>(n)
                                     : static_cast<unsigned long long>(n);
  switch (decimals) {
    case 0: p = put_fixed_trimmed<0>(p, end, m); break;
    case 1: p = put_fixed_trimmed<1>(p, end, m); break;
    case 2: p = put_fixed_trimmed<2>(p, end, m); break;
    case 3: p = put_fixed_trimmed<3>(p, end, m); break;
    case 4: p = put_fixed_trimmed<4>(p, end, m); break;
    case 5: p = put_fixed_trimmed<5>(p, end, m); break;
    case 6: p = put_fixed_trimmed<6>(p, end, m); break;
    case 7: p = put_fixed_trimmed<7>(p, end, m); break;
    default: p = put_fixed_trimmed<8>(p, end, m); break;
  }
  w->n = static_cast<int>(p - w->s);
}

// Letter and value with `decimals` decimals, trimmed; *scaled gets the printed value.
void word_value(Word* w, char letter, double v, int decimals, long long* scaled) {
  long long n = 0;
  if (decimals >= 0 && decimals <= 8 && post_scaled_value(v, decimals, &n)) {
    word_scaled(w, letter, std::signbit(v), n, decimals);
    if (scaled) *scaled = n;
    return;
  }
  char buf[352];
  int len = gc_trim_zeros(buf, post_fmt_fixed(v, decimals, buf, scaled));
  word_set(w, letter, buf, len);
}

const char kAxisLetter[3] = {'X', 'Y', 'Z'};

// Modal X, Y, Z: written when the printed value changes by at least one step.
void gc_word_axis(POST_STATE* st, int axis, double v, Word* w) {
  POST_AXIS& last = st->modal.axis[axis];
  long long scaled = 0;
  if (st->decimals >= 0 && st->decimals <= 8 && post_scaled_value(v, st->decimals, &scaled)) {
    if (last.known && last.scaled == scaled) {
      w->n = 0;
      return;
    }
    word_scaled(w, kAxisLetter[axis], std::signbit(v), scaled, st->decimals);
    last = POST_AXIS{scaled, 1};
    return;
  }
  char buf[352];
  int len = post_fmt_fixed(v, st->decimals, buf, &scaled);
  if (last.known && last.scaled == scaled) {
    w->n = 0;
    return;
  }
  len = gc_trim_zeros(buf, len);
  word_set(w, kAxisLetter[axis], buf, len);
  last = POST_AXIS{scaled, 1};
}

// An axis word written whatever the modal memory holds (forced arc end points).
void gc_word_axis_forced(POST_STATE* st, int axis, double v, Word* w) {
  long long scaled = 0;
  word_value(w, kAxisLetter[axis], v, st->decimals, &scaled);
  st->modal.axis[axis] = POST_AXIS{scaled, 1};
}

// v as printed with `decimals` decimals, times 10^decimals.
long long printed_scaled(double v, int decimals) {
  long long scaled = 0;
  if (!post_scaled_value(v, decimals, &scaled)) {
    char buf[352];
    post_fmt_fixed(v, decimals, buf, &scaled);
  }
  return scaled;
}

// Records the last value of an axis as written by a template block.
void set_last_axis(POST_STATE* st, int axis, double v) {
  st->modal.axis[axis] = POST_AXIS{printed_scaled(v, st->decimals), 1};
}

void gc_word_g(POST_STATE* st, int code, Word* w) {
  if (code == st->modal.g) {
    w->n = 0;
    return;
  }
  char buf[16];
  int len = static_cast<int>(std::to_chars(buf, buf + sizeof buf, code).ptr - buf);
  word_set(w, 'G', buf, len);
  st->modal.g = code;
}

void gc_word_m(POST_STATE* st, int code, Word* w) {
  char buf[16];
  int len = std::snprintf(buf, sizeof buf, code < 10 ? "0%d" : "%d", code);
  word_set(w, 'M', buf, len);
  st->modal.m = code;
}

// F with 1 decimal when the current F is set and differs from the last by more than 0.01.
void gc_word_f(POST_STATE* st, Word* w) {
  w->n = 0;
  if (!(st->f >= 0) || (st->modal.f >= 0 && std::fabs(st->f - st->modal.f) <= 0.01)) return;
  word_value(w, 'F', st->f, 1, nullptr);
  st->modal.f = st->f;
}

constexpr int kShortWord = 24;
static_assert(kShortWord <= static_cast<int>(sizeof(Word::s)));

// Appends a word at p (nothing for an absent or empty word), then a blank when the post
// file asks for blanks after words; returns the new end.
char* gc_put_word(const POST_STATE* st, const Word* w, char* p) {
  if (!w || w->n <= 0) return p;
  // A short word is copied as a whole block of kShortWord bytes (the line buffer has room).
  if (w->n <= kShortWord)
    std::memcpy(p, w->s, kShortWord);
  else
    std::memcpy(p, w->s, static_cast<size_t>(w->n));
  p += w->n;
  if (st->def->blank_after_words) *p++ = ' ';
  return p;
}

constexpr size_t kMaxLineWords = 8;

// One generated line: line number, the words present, end-of-block text, line end. The
// words are gathered on the stack and appended at once.
void put_line(POST_STATE* st, std::initializer_list<const Word*> words) {
  if (st->line_increment > 0) {
    gc_word_n(st);
    if (st->def->blank_after_words) st->out += ' ';
  }
  char buf[kMaxLineWords * (sizeof(Word::s) + 1) + kShortWord + 1];
  char* p = buf;
  size_t k = 0;
  for (const Word* w : words) {
    if (++k > kMaxLineWords) {  // not reached by the handlers; kept safe all the same
      st->out.append(buf, static_cast<size_t>(p - buf));
      p = buf;
      k = 1;
    }
    p = gc_put_word(st, w, p);
  }
  const char* eob = st->def->eob;
  if (!eob || !*eob) {
    *p++ = '\n';
    st->out.append(buf, static_cast<size_t>(p - buf));
    return;
  }
  st->out.append(buf, static_cast<size_t>(p - buf));
  st->out += eob;
  st->out += '\n';
}

void set_pos(POST_STATE* st, double x, double y, double z) {
  st->pos = PT3{x, y, z};
  st->pos_known[0] = st->pos_known[1] = st->pos_known[2] = 1;
}

// --- motion handlers -------------------------------------------------------------------------------

// Z first, then X and Y; axes without a value (has_xy 0) are not moved.
void gc_rapid(POST_STATE* st, double x, double y, double z, int has_xy) {
  const bool known = st->pos_known[0] && st->pos_known[1] && st->pos_known[2];
  if (known && has_xy && st->pos.x == x && st->pos.y == y && st->pos.z == z) return;
  Word g, wz;
  gc_word_axis(st, 2, z, &wz);
  if (wz.n) {
    gc_word_g(st, 0, &g);
    put_line(st, {&g, &wz});
  }
  if (has_xy) {
    Word wx, wy;
    gc_word_axis(st, 0, x, &wx);
    gc_word_axis(st, 1, y, &wy);
    if (wx.n || wy.n) {
      gc_word_g(st, 0, &g);
      put_line(st, {&g, &wx, &wy});
    }
    set_pos(st, x, y, z);
  } else {
    st->pos.z = z;
    st->pos_known[2] = 1;
  }
}

void gc_linear(POST_STATE* st, double x, double y, double z) {
  st->f = st->feed;
  Word wx, wy, wz;
  gc_word_axis(st, 0, x, &wx);
  gc_word_axis(st, 1, y, &wy);
  gc_word_axis(st, 2, z, &wz);
  if (wx.n || wy.n || wz.n) {
    Word g, f;
    gc_word_g(st, 1, &g);
    gc_word_f(st, &f);
    put_line(st, {&g, &wx, &wy, &wz, &f});
  }
  set_pos(st, x, y, z);
}

bool usable_pt(const PT3* p) { return usable(p->x) && usable(p->y) && usable(p->z); }

int on_rapid(POST_STATE* st, const void* payload) {
  const PT3* p = static_cast<const PT3*>(payload);
  if (!p || !usable_pt(p)) return 0;
  gc_rapid(st, p->x, p->y, p->z, 1);
  return 1;
}

int on_linear(POST_STATE* st, const void* payload) {
  const PT3* p = static_cast<const PT3*>(payload);
  if (!p || !usable_pt(p)) return 0;
  gc_linear(st, p->x, p->y, p->z);
  return 1;
}

bool z_differs(const POST_STATE* st, double z) { return !st->pos_known[2] || st->pos.z != z; }

int on_rplunge(POST_STATE* st, const void* payload) {
  const PT3* p = static_cast<const PT3*>(payload);
  if (!p || !usable(p->z)) return 0;
  if (z_differs(st, p->z)) {
    const int has_xy = st->pos_known[0] && st->pos_known[1];
    gc_rapid(st, st->pos.x, st->pos.y, p->z, has_xy);
    set_last_axis(st, 2, p->z);
    st->modal.f = st->f;
  }
  return 1;
}

int on_plunge(POST_STATE* st, const void* payload) {
  const PT3* p = static_cast<const PT3*>(payload);
  if (!p || !usable(p->z)) return 0;
  if (z_differs(st, p->z)) {
    st->pos.z = p->z;
    st->pos_known[2] = 1;
    st->f = st->plunge_feed;
    st->modal.g = -1;
    post_emit_block(st, PB_PLUNGE);
    set_last_axis(st, 2, p->z);
    st->modal.f = st->f;
  }
  return 1;
}

int on_retract(POST_STATE* st, const void* payload) {
  const PT3* p = static_cast<const PT3*>(payload);
  if (!p || !usable(p->z)) return 0;
  if (z_differs(st, p->z)) {
    st->pos.z = p->z;
    st->pos_known[2] = 1;
    st->modal.g = -1;
    post_emit_block(st, PB_RETRACT);
    set_last_axis(st, 2, p->z);
  }
  return 1;
}

// --- arc output ------------------------------------------------------------------------------------

// Arcs of a smaller printed radius are written as their chord (which stays within the
// radius of the arc): about twice the radius below which the interpreter refuses an arc as
// of zero radius (near 0.00005 inch: it refuses 0.001 mm and takes 0.002 mm and 0.0001 inch).
constexpr double kMinArcRadiusMm = 0.0025;
constexpr double kMinArcRadiusInch = 0.0001;

// Arc planes: the axis normal to each and the two axes of its coordinates.
struct ArcPlane {
  int normal_axis;
  int first, second;  // in-plane axes
  int g;
  char first_letter, second_letter;  // centre words
};
const ArcPlane kPlanes[3] = {
    {2, 0, 1, 17, 'I', 'J'},  // XY
    {1, 0, 2, 18, 'I', 'K'},  // XZ
    {0, 1, 2, 19, 'J', 'K'},  // YZ
};

double coord(const PT3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// The principal plane whose normal axis the unit normal n lies along (0 XY, 1 XZ, 2 YZ),
// or -1 when it lies along none.
int gc_arc_plane(const double n[3]) {
  int plane = -1;
  for (int k = 0; k < 3; ++k) {
    const ArcPlane& pl = kPlanes[k];
    if (std::fabs(n[pl.first]) <= g_geo_tol && std::fabs(n[pl.second]) <= g_geo_tol) plane = k;
  }
  return plane;
}

// Writes an arc in a principal plane: centre words, modal end words (forced for a closing
// arc of more than half a turn), plane change line, arc line. G2 is clockwise seen from the
// positive end of the plane's normal axis (G17 +Z, G18 +Y, G19 +X). Returns 0 when the
// centre words cannot be placed (incremental centres from an unknown position).
int gc_arc(POST_STATE* st, const TPE_ARC_DATA* a, int plane, bool ccw, double sweep) {
  const ArcPlane& pl = kPlanes[plane];
  st->f = st->feed;
  Word ci, cj;
  const double c1 = coord(a->centre, pl.first), c2 = coord(a->centre, pl.second);
  long long s1 = 0, s2 = 0;
  if (st->arc_incremental) {
    // From the start as written, so that start plus offset prints the centre: offsets from
    // the exact start would add a second rounding.
    if (!st->pos_known[pl.first] || !st->pos_known[pl.second]) return 0;
    const int d = st->decimals;
    s1 = printed_scaled(c1, d) - printed_scaled(coord(st->pos, pl.first), d);
    s2 = printed_scaled(c2, d) - printed_scaled(coord(st->pos, pl.second), d);
    word_scaled(&ci, pl.first_letter, s1 < 0, s1, d);
    word_scaled(&cj, pl.second_letter, s2 < 0, s2, d);
  } else {
    word_value(&ci, pl.first_letter, c1, st->decimals, &s1);
    word_value(&cj, pl.second_letter, c2, st->decimals, &s2);
  }
  // A centre that prints on the start point (as last written) gives no circle to follow;
  // nor does a radius the interpreter takes for none, at the start or the end as printed.
  bool no_radius =
      st->arc_incremental ? s1 == 0 && s2 == 0
                          : st->modal.axis[pl.first].known && st->modal.axis[pl.second].known &&
                                s1 == st->modal.axis[pl.first].scaled &&
                                s2 == st->modal.axis[pl.second].scaled;
  if (!no_radius && st->pos_known[pl.first] && st->pos_known[pl.second]) {
    const int d = st->decimals;
    const long long p1 = st->modal.axis[pl.first].known ? st->modal.axis[pl.first].scaled
                                                        : printed_scaled(coord(st->pos, pl.first), d);
    const long long p2 = st->modal.axis[pl.second].known ? st->modal.axis[pl.second].scaled
                                                         : printed_scaled(coord(st->pos, pl.second), d);
    const long long k1 = st->arc_incremental ? p1 + s1 : s1, k2 = st->arc_incremental ? p2 + s2 : s2;
    const long long e1 = printed_scaled(coord(a->end, pl.first), d);
    const long long e2 = printed_scaled(coord(a->end, pl.second), d);
    const double unit = std::pow(10.0, -d);
    const double r_start = std::hypot(static_cast<double>(k1 - p1), static_cast<double>(k2 - p2)) * unit;
    const double r_end = std::hypot(static_cast<double>(k1 - e1), static_cast<double>(k2 - e2)) * unit;
    no_radius = std::min(r_start, r_end) < (st->metric ? kMinArcRadiusMm : kMinArcRadiusInch);
  }

  Word w[3];
  for (int k = 0; k < 3; ++k) gc_word_axis(st, k, coord(a->end, k), &w[k]);
  const bool moves = w[0].n || w[1].n || w[2].n;
  if (no_radius && moves) {
    // Below the resolution the arc is its chord.
    Word g, f;
    gc_word_g(st, 1, &g);
    gc_word_f(st, &f);
    put_line(st, {&g, &w[0], &w[1], &w[2], &f});
    set_pos(st, a->end.x, a->end.y, a->end.z);
    return 1;
  }
  if (!moves) {
    if (!(sweep > GEO_PI) || no_radius) {
      set_pos(st, a->end.x, a->end.y, a->end.z);
      return 1;
    }
    gc_word_axis_forced(st, pl.first, coord(a->end, pl.first), &w[pl.first]);
    gc_word_axis_forced(st, pl.second, coord(a->end, pl.second), &w[pl.second]);
  }
  Word g;
  if (plane != st->arc_plane) {
    st->modal.g = -1;
    gc_word_g(st, pl.g, &g);
    put_line(st, {&g});
  }
  Word f;
  gc_word_g(st, ccw ? 3 : 2, &g);
  gc_word_f(st, &f);
  put_line(st, {&g, &w[0], &w[1], &w[2], &ci, &cj, &f});
  set_pos(st, a->end.x, a->end.y, a->end.z);
  st->arc_plane = plane;
  return 1;
}

// The TPE_ARC handler: plane and direction from the arc's curve, then gc_arc.
int gc_on_arc(POST_STATE* st, const void* payload) {
  const TPE_ARC_DATA* a = static_cast<const TPE_ARC_DATA*>(payload);
  NcRun* run = run_of(st);
  if (!a || !a->curve || !run || !run->arc_geometry) return 0;
  if (!usable_pt(&a->end) || !usable_pt(&a->centre)) return 0;
  NC_ARC_GEOM geo{};
  const double len = run->arc_geometry(a->curve, &geo) ? pt3_length(&geo.normal) : 0;
  if (!(len > 0) || !std::isfinite(len) || !std::isfinite(geo.sweep)) {
    // No plane to be had: the curve is too flat or too small for one, and its chord is the
    // move.
    gc_linear(st, a->end.x, a->end.y, a->end.z);
    return 1;
  }
  const double n[3] = {geo.normal.x / len, geo.normal.y / len, geo.normal.z / len};
  const int plane = gc_arc_plane(n);
  if (plane < 0) return 0;  // not in a principal plane: no G-code arc can follow it
  if (!(geo.sweep > g_geo_tol)) {
    set_pos(st, a->end.x, a->end.y, a->end.z);
    return 1;
  }
  return gc_arc(st, a, plane, n[kPlanes[plane].normal_axis] > 0, geo.sweep);
}

// --- command handlers ---------------------------------------------------------------------------------

int on_start(POST_STATE* st, const void* payload) {
  const TPE_START_DATA* d = static_cast<const TPE_START_DATA*>(payload);
  if (!d || !usable(d->feed) || !usable(d->plunge_feed) || !usable(d->rpm)) return 0;
  st->tool = d->tool;
  st->feed = d->feed;
  st->plunge_feed = d->plunge_feed;
  st->s = d->rpm;
  gc_reset_modal(st);
  int block = -1;
  switch (st->op_type) {
    case OP_POCKET: case OP_SWEPT: block = PB_POCKET; break;
    case OP_CONTOUR: block = PB_CONTOUR; break;
    case OP_DRILL: block = PB_DRILL; break;
    case OP_FACE: block = PB_FACE; break;
    case OP_SURFREV: block = PB_SURFREV; break;
    case OP_RULED: block = PB_RULED; break;
    case OP_ENGRAVE: block = PB_ENGRAVE; break;
    default: break;
  }
  if (block >= 0) post_emit_block(st, block);
  return 1;
}

int on_select_tool(POST_STATE* st, const void* payload) {
  const int* tool = static_cast<const int*>(payload);
  if (!tool) return 0;
  if (*tool != st->tool) {
    st->tool = *tool;
    post_emit_block(st, PB_TOOL_CHANGE);
  }
  return 1;
}

int on_spindle(POST_STATE* st, const void* payload) {
  const int* state = static_cast<const int*>(payload);
  if (!state || *state < 0 || *state > 2) return 0;
  if (*state != st->spindle) {
    static const int kCode[3] = {5, 3, 4};
    Word m;
    gc_word_m(st, kCode[*state], &m);
    put_line(st, {&m});
    st->spindle = *state;
  }
  return 1;
}

int on_auxillary(POST_STATE* st, const void* payload) {
  const TPE_AUX_DATA* d = static_cast<const TPE_AUX_DATA*>(payload);
  if (!d || d->port < 0 || d->port > 1) return 0;
  const int on = d->state != 0;
  if (on == st->port[d->port]) return 1;
  // The post file's word, whole: it may be longer than a Word holds.
  const char* text = post_port_word(st->def, d->port, on);
  gc_word_n(st);
  const bool blank = st->def->blank_after_words;
  if (blank && st->line_increment > 0) st->out += ' ';
  st->out += text;
  if (blank) st->out += ' ';
  if (st->def->eob) st->out += st->def->eob;
  st->out += '\n';
  st->modal.m = -1;
  st->port[d->port] = on;
  return 1;
}

// G4 is not modal: it is written on every dwell, the seconds after the post file's dwell
// letter (F by default).
int on_dwell(POST_STATE* st, const void* payload) {
  const double* sec = static_cast<const double*>(payload);
  if (!sec || !usable(*sec) || *sec < 0) return 0;
  st->dwell = *sec;
  Word g, f;
  st->modal.g = -1;
  gc_word_g(st, 4, &g);
  word_value(&f, post_dwell_letter(st->def), *sec, 1, nullptr);
  put_line(st, {&g, &f});
  return 1;
}

int on_linear_feed(POST_STATE* st, const void* payload) {
  const double* v = static_cast<const double*>(payload);
  if (!v || !usable(*v)) return 0;
  st->feed = *v;
  return 1;
}

int on_plunge_feed(POST_STATE* st, const void* payload) {
  const double* v = static_cast<const double*>(payload);
  if (!v || !usable(*v)) return 0;
  st->plunge_feed = *v;
  return 1;
}

int on_spindle_speed(POST_STATE* st, const void* payload) {
  const double* v = static_cast<const double*>(payload);
  if (!v || !usable(*v)) return 0;
  st->s = *v;
  return 1;
}

int on_end(POST_STATE*, const void*) { return 1; }

bool known_code(int code) {
  return (code >= TPE_FIRST_MOTION && code <= TPE_LAST_MOTION) ||
         (code >= TPE_FIRST_COMMAND && code <= TPE_LAST_COMMAND);
}

// --- runs -----------------------------------------------------------------------------------------------

int write_program(POST_STATE* st, const DML_LIST* paths, NC_POST_PARAMS* params) {
  NcRun* run = run_of(st);
  post_emit_block(st, PB_START);
  int index = 0;
  for (DML_NODE* pn = dml_first(paths); pn; pn = pn->next, ++index) {
    const TP_PATH* path = static_cast<const TP_PATH*>(pn->record);
    if (!path || !path->op) {
      params->bad_path = index;
      return NC_BAD_ENTITY;
    }
    st->op_type = path->op->tp_type;
    run->op_name.assign(path->op->data.Name, strnlen(path->op->data.Name, TP_NAME_LEN));
    st->op_name = run->op_name.c_str();
    for (DML_NODE* ln = dml_first(path->lists); ln; ln = ln->next) {
      const DML_LIST* list = static_cast<const DML_LIST*>(ln->record);
      for (DML_NODE* en = dml_first(list); en; en = en->next) {
        const TP_ENTITY* e = static_cast<const TP_ENTITY*>(en->record);
        // Long lists are memory bound: fetch the next entity while this one is written.
        if (DML_NODE* nx = en->next) {
          __builtin_prefetch(nx->next);
          const TP_ENTITY* ne = static_cast<const TP_ENTITY*>(nx->record);
          __builtin_prefetch(ne);
          if (ne) __builtin_prefetch(ne->data);
        }
        if (!post_dispatch_entity(st, e)) {
          params->bad_path = index;
          params->bad_entity = e ? e->etype : 0;
          return NC_BAD_ENTITY;
        }
        if (st->out.size() >= kFlushAt) flush_out(st);
      }
    }
  }
  post_emit_block(st, PB_END);
  return NC_DONE;
}

}  // namespace

// --- dispatch and state ------------------------------------------------------------------------

void gc_install_handlers(POST_DEF* def) {
  for (POST_HANDLER& h : def->motion) h = nullptr;
  for (POST_HANDLER& h : def->command) h = nullptr;
  def->motion[TPE_ARC] = gc_on_arc;
  def->motion[TPE_LINEAR] = on_linear;
  def->motion[TPE_PLUNGE] = on_plunge;
  def->motion[TPE_RAPID] = on_rapid;
  def->motion[TPE_RETRACT] = on_retract;
  def->motion[TPE_RPLUNGE] = on_rplunge;
  auto cmd = [def](int code, POST_HANDLER h) { def->command[code - POST_COMMAND_BASE] = h; };
  cmd(TPE_START, on_start);
  cmd(TPE_END, on_end);
  cmd(TPE_LINEAR_FEED, on_linear_feed);
  cmd(TPE_SPINDLE, on_spindle);
  cmd(TPE_SPINDLE_SPEED, on_spindle_speed);
  cmd(TPE_PLUNGE_FEED, on_plunge_feed);
  cmd(TPE_DWELL, on_dwell);
  cmd(TPE_AUXILLARY, on_auxillary);
  cmd(TPE_SELECT_TOOL, on_select_tool);
}

int post_dispatch_entity(POST_STATE* st, const TP_ENTITY* e) {
  if (!e || !known_code(e->etype)) return 0;
  const int code = e->etype;
  POST_HANDLER h = code < POST_MOTION_SLOTS ? st->def->motion[code]
                                            : st->def->command[code - POST_COMMAND_BASE];
  return h ? h(st, e->data) : 1;
}

void post_state_init(POST_STATE* st, const POST_DEF* def, const NC_POST_PARAMS* params,
                     const DML_LIST* paths) {
  post_state_reset(st, def);
  st->tools = params->tools;
  st->tool_count = params->tools ? params->tool_count : 0;
  st->material = params->material;
  st->stock = params->stock;
  st->metric = params->metric;
  st->used_tools.clear();
  st->out.clear();
  for (DML_NODE* pn = dml_first(paths); pn; pn = pn->next) {
    const TP_PATH* path = static_cast<const TP_PATH*>(pn->record);
    if (!path || !path->op) continue;
    const int number = path->op->data.tool_id;
    bool seen = false;
    for (const POST_USED_TOOL& u : st->used_tools) seen = seen || u.number == number;
    if (!seen) st->used_tools.push_back(POST_USED_TOOL{number, post_find_tool(st, number)});
  }
  if (!st->used_tools.empty()) st->tool = st->used_tools[0].number;
}

// A program with a placeholder that had nothing to write is not usable.
static int finish(const POST_STATE* st, int rc, NC_POST_PARAMS* params) {
  if (rc == NC_DONE && st->empty_placeholder) {
    params->bad_placeholder = st->empty_placeholder;
    return NC_EMPTY_PLACEHOLDER;
  }
  return rc;
}

// A post file that selects the other unit system would scale the part by 25.4.
static bool units_mismatch(const POST_DEF* def, const NC_POST_PARAMS* params) {
  int units = post_units(def);
  return (units == POST_UNITS_INCH && params->metric) || (units == POST_UNITS_MM && !params->metric);
}

int post_write_nc_text(const DML_LIST* paths, POST_DEF* def, NC_POST_PARAMS* params,
                       std::string* out) {
  params->result = -1;
  params->bad_path = -1;
  params->bad_entity = 0;
  params->bad_placeholder = 0;
  if (units_mismatch(def, params)) return NC_UNITS_MISMATCH;
  gc_install_handlers(def);
  NcRun run;
  run.arc_geometry = params->arc_geometry;
  POST_STATE st{};
  post_state_init(&st, def, params, paths);
  st.run = &run;
  st.out.swap(*out);  // the caller's buffer, emptied, is grown no more than needed
  st.out.clear();
  int rc = finish(&st, write_program(&st, paths, params), params);
  if (rc != NC_DONE) return rc;
  out->swap(st.out);
  params->result = 0;
  return NC_DONE;
}

const char* nc_result_text(int result) {
  switch (result) {
    case NC_DONE:
      return nullptr;
    case NC_POST_UNREADABLE:
      return "the post processor file is missing or cannot be read";
    case NC_FILE_UNWRITABLE:
      return "the NC file cannot be written";
    case NC_BAD_ENTITY:
      return "a tool path holds a motion the post processor cannot write";
    case NC_UNITS_MISMATCH:
      return "the post processor file is for the other unit system";
    case NC_EMPTY_PLACEHOLDER:
      return "the post processor file asks for a value that is missing here";
    default:
      return "the NC writer failed";
  }
}

// The file's own account of a failure, for the caller's message.
static void note_file_error(NC_POST_PARAMS* params, const std::string& error) { params->file_error = error; }

// The post reader's result rc != 1, for the caller's message.
static void note_post_error(NC_POST_PARAMS* params, int rc, const POST_DEF* def) {
  std::snprintf(params->post_error, sizeof params->post_error, "%s", post_read_error(rc, def).c_str());
}

int post_write_nc(const DML_LIST* paths, NC_POST_PARAMS* params) {
  params->result = -1;
  params->bad_path = -1;
  params->bad_entity = 0;
  params->bad_placeholder = 0;
  params->file_error.clear();
  params->post_error[0] = 0;
  POST_DEF def;
  post_def_init(&def);
  const int read = params->post_file ? post_read_file(params->post_file, &def) : 0;
  if (read != 1) {
    note_post_error(params, read, &def);
    post_def_free(&def);
    return NC_POST_UNREADABLE;
  }
  if (!params->nc_file || !*params->nc_file) {
    note_file_error(params, "no file name");
    post_def_free(&def);
    return NC_FILE_UNWRITABLE;
  }
  if (units_mismatch(&def, params)) {
    post_def_free(&def);
    return NC_UNITS_MISMATCH;
  }
  gc_install_handlers(&def);

  platform::AtomicFile file;
  if (!file.open(params->nc_file)) {
    note_file_error(params, file.error());
    post_def_free(&def);
    return NC_FILE_UNWRITABLE;
  }

  NcRun run;
  run.arc_geometry = params->arc_geometry;
  run.file = &file;
  POST_STATE st{};
  post_state_init(&st, &def, params, paths);
  st.run = &run;
  st.out.reserve(kFlushAt + 4096);
  int rc = finish(&st, write_program(&st, paths, params), params);
  flush_out(&st);
  if (rc == NC_DONE && !file.commit()) {
    note_file_error(params, file.error());
    rc = NC_FILE_UNWRITABLE;
  }
  if (rc != NC_DONE) file.abandon();
  post_def_free(&def);
  if (rc == NC_DONE) params->result = 0;
  return rc;
}
