// Job records: stock outline and data, centerline, recent stock sizes, mode names.
#include "document/job_records.h"

#include <charconv>

#include "geometry/curve3.h"
#include "geometry/dml.h"

// --- stock ------------------------------------------------------------------------------------

CURVE3* stock_outline(const StockDim* dim) {
  // The fifth point repeats the first to close the rectangle. With x = y = 0, sx = 100 and sy = 50
  // the corners run (0,0), (100,0), (100,50), (0,50), all at dim->z; sz plays no part.
  const PT3 p[5] = {{dim->x, dim->y, dim->z},
                    {dim->x + dim->sx, dim->y, dim->z},
                    {dim->x + dim->sx, dim->y + dim->sy, dim->z},
                    {dim->x, dim->y + dim->sy, dim->z},
                    {dim->x, dim->y, dim->z}};
  CURVE3* c = cv3_begin_polycurve(&p[0]);
  if (!c) return nullptr;
  for (int i = 1; i < 5; ++i) {
    if (!cv3_append_pt(c, &p[i])) {
      // A failed append discards the partly built curve, so the caller gets a whole outline or
      // null.
      cv3_free(c);
      return nullptr;
    }
  }
  return c;
}

STOCK_DATA* stock_data_new(const MATERIAL_REC* material, const StockDim* dim) {
  auto* d = static_cast<STOCK_DATA*>(geo_malloc(sizeof(STOCK_DATA)));
  if (!d) return nullptr;
  d->dim = *dim;
  d->material = *material;
  d->outline = stock_outline(dim);
  if (!d->outline) {
    // Only the block is released, since the outline is null here.
    geo_free(d);
    return nullptr;
  }
  return d;
}

void stock_data_free(STOCK_DATA* data) {
  if (!data) return;
  // The outline goes first, because its pointer lies in the block freed next.
  cv3_free(data->outline);
  geo_free(data);
}

// --- centerline ------------------------------------------------------------------------------

void centerline_set(CENTERLINE_REC* rec, double x, double y, double z, int axis) {
  rec->point = PT3{x, y, z};
  rec->axis = axis;
  rec->valid = 1;
}

void centerline_get(const CENTERLINE_REC* rec, double* x, double* y, double* z, int* axis) {
  *x = rec->point.x;
  *y = rec->point.y;
  *z = rec->point.z;
  *axis = rec->axis;
}

// Clears the flag alone; point and axis stay, and centerline_get copies them without testing it.
void centerline_invalidate(CENTERLINE_REC* rec) { rec->valid = 0; }

// --- recent stock sizes -----------------------------------------------------------------------

namespace {

std::string one_decimal(double v) {
  // The largest double has 309 digits before the point, so sign, point and one decimal fit easily.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.0");
}

}  // namespace

void RecentStockDim::SetSize(double sx, double sy, double sz) {
  x = sx;
  y = sy;
  z = sz;
  label = "X" + one_decimal(sx) + " Y" + one_decimal(sy) + " Z" + one_decimal(sz);
  valid = 1;
}

void RecentStockDim::GetSize(double* sx, double* sy, double* sz) const {
  // An unset record leaves the outputs untouched, so callers must preset them.
  if (!valid) return;
  *sx = x;
  *sy = y;
  *sz = z;
}

void RecentStockDim::Copy(const RecentStockDim& other) {
  // An unset source does not erase the size already held here.
  if (!other.valid || &other == this) return;
  label = other.label;
  x = other.x;
  y = other.y;
  z = other.z;
  valid = other.valid;
}

// --- operation modes ---------------------------------------------------------------------------

int op_mode_name(int mode, std::string* text) {
  static const char* const kNames[8] = {"Pocket", "Face",  "Contour", "Drill",
                                        "Surf. of Rev.", "Swept", "Ruled",   "Engrave"};
  // Modes count from 1, so mode 4 reads kNames[3], "Drill"; other values leave text unchanged.
  if (mode < 1 || mode > 8) return 0;
  *text = kNames[mode - 1];
  return 1;
}
