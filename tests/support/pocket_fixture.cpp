// Pocket regions for the tests.
#include "tests/support/pocket_fixture.h"

#include <fstream>
#include <sstream>

#include "geometry/curve2.h"

// Builds profiles and regions from loops, and makes or parses such loops. pocket_regions_of goes
// through pocket_region_of for each set and pocket_profile_of for each loop. A segment holds its
// start point and the bulge towards the next, so the last one wraps round to the first.
PROFILE* pocket_profile_of(const CutLoop& loop) {
  if (loop.segs.empty()) return nullptr;
  PROFILE* p = prof_new(nullptr, nullptr);
  const size_t n = loop.segs.size();
  for (size_t i = 0; i < n; ++i) {
    const PT2 a = loop.segs[i].p;
    const PT2 b = loop.segs[(i + 1) % n].p;
    CURVE2* c = loop.segs[i].bulge == 0 ? cv2_new_line(&a, &b)
                                        : cv2_new_arc_bulge(&a, &b, loop.segs[i].bulge);
    if (c) prof_add_curve(p, c, 1, JOIN_NONE, 1);
  }
  prof_update_closed(p);
  prof_update_box(p);
  return p;
}

REGION* pocket_region_of(const CutLoops& loops) {
  DML_LIST* profiles = dml_create();
  for (size_t i = 0; i < loops.size(); ++i) {
    PROFILE* p = pocket_profile_of(loops[i]);
    if (!p) continue;
    // The outer loop is picked by its place in the set, not by its size.
    prof_set_orientation(p, i == 0 ? 1 : 0);
    dml_append(profiles, p);
  }
  REGION* r = reg_new(profiles);
  // Owners are set last, since the region is made from the finished list.
  for (DML_NODE* n = dml_first(profiles); n; n = dml_next(n))
    static_cast<PROFILE*>(dml_record(n))->owner = r;
  return r;
}

DML_LIST* pocket_regions_of(const std::vector<CutLoops>& sets) {
  DML_LIST* l = dml_create();
  for (const CutLoops& s : sets) dml_append(l, pocket_region_of(s));
  return l;
}

CutLoops pocket_read_loops(const std::string& path) {
  CutLoops loops;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    CutLoop loop;
    double x, y, b;
    while (in >> x >> y >> b) loop.segs.push_back({{x, y}, b});
    // Each line is one loop; reading it stops at the first incomplete triple, which is dropped.
    if (!loop.segs.empty()) loops.push_back(loop);
  }
  return loops;
}

CutLoop pocket_c_shape(double s, double w, double d) {
  // With s 10, w 2 and d 6 the channel runs from y 4 to 6 and ends at x 4.
  const double y0 = (s - w) / 2, y1 = (s + w) / 2;
  CutLoop l;
  l.segs = {{{0, 0}, 0}, {{s, 0}, 0}, {{s, y0}, 0}, {{s - d, y0}, 0},
            {{s - d, y1}, 0}, {{s, y1}, 0}, {{s, s}, 0}, {{0, s}, 0}};
  return l;
}
