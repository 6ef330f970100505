// Small value records of the job: the stock entity's data, the Surface of Revolution axis,
// the recent stock sizes and the display names of the operation modes.
//
// StockDim (machining/tp_entity.h) and CENTERLINE_REC (machining/tp_data.h) are the
// machining engine's records; this module adds the document's operations on them.
#pragma once

#include <string>

#include "machining/tp_data.h"
#include "machining/tp_entity.h"

struct CURVE3;

// --- records ---------------------------------------------------------------------------------
// Data of the stock entity. The outline is owned.
struct STOCK_DATA {
  StockDim dim;
  MATERIAL_REC material;
  CURVE3* outline;  // closed polycurve of the stock's top face, at z
};

// One entry of the recent stock sizes.
struct RecentStockDim {
  std::string label;  // "X%1.1lf Y%1.1lf Z%1.1lf" of the sizes
  double x = 0, y = 0, z = 0;
  int valid = 0;

  // Stores the sizes and their label; valid = 1.
  void SetSize(double sx, double sy, double sz);
  // Copies the sizes out only when the entry is valid.
  void GetSize(double* sx, double* sy, double* sz) const;
  // Takes label, sizes and valid flag from other when other is valid and not this entry.
  void Copy(const RecentStockDim& other);
};

// --- stock ------------------------------------------------------------------------------------
// The five-point outline (x, y), (x+sx, y), (x+sx, y+sy), (x, y+sy), (x, y) at z; null when
// memory runs out.
CURVE3* stock_outline(const StockDim* dim);
// A new record with copies of material and dim and a new outline; null when memory runs out.
STOCK_DATA* stock_data_new(const MATERIAL_REC* material, const StockDim* dim);
void stock_data_free(STOCK_DATA* data);  // null accepted

// --- centerline ------------------------------------------------------------------------------
void centerline_set(CENTERLINE_REC* rec, double x, double y, double z, int axis);  // valid = 1
void centerline_get(const CENTERLINE_REC* rec, double* x, double* y, double* z, int* axis);
void centerline_invalidate(CENTERLINE_REC* rec);  // valid = 0

// --- operation modes ---------------------------------------------------------------------------
// The display name of mode 1-8 ("Pocket", "Face", "Contour", "Drill", "Surf. of Rev.",
// "Swept", "Ruled", "Engrave"): 1; any other mode: 0, text unchanged.
int op_mode_name(int mode, std::string* text);
