// Duplicate index of the imports and the paste: the store's curves and point markers by
// kind, layer and the grid cell of their start point, so that each duplicate test
// (curve_equal, coinciding points) looks at a few candidates only instead of the whole
// store. Curves go by the cells of two points (a line's ends, a polycurve's start and middle
// vertex), and arcs, which are equal only with the same bits, by those bits: curves through
// one point (copies set less than a tolerance apart, a fan of lines, closed polylines that
// start at one corner) would otherwise share one cell and each test look at all of them.
// An open-addressing table of entities with a byte per slot beside it (0: empty, else 7
// bits of the key): a test that finds nothing, the common case, mostly reads the bytes
// only, which stay in cache where the table does not. A slot holds the entity only: where
// the byte matches, its key is worked out again from its start point. The table is as long
// as a load of 3/4 needs, not a power of two: a key's slot is the product of its low 32
// bits and the length, shifted; the bytes alone say which slots are in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/entity_store.h"
#include "geometry/geo_vec.h"

struct ARC3;
struct CURVE3;

// A curve's start and end points, read from the record without evaluating the curve where
// they are stored as they are (a line or an arc over its whole range). 0 when it has none.
bool curve_start_point(const CURVE3* c, PT3* p);
bool curve_end_point(const CURVE3* c, PT3* p);

class DupIndex {
 public:
  // Indexes every entity of the store, with room for expected more.
  DupIndex(ENTITY_STORE* store, int expected);

  // Adds a curve or point-marker entity (hidden ones and other kinds are left out).
  void add(ENTITY* e);
  // The same with the entity's start point known.
  void add(ENTITY* e, const PT3& start);
  // A curve entity on the layer whose curve is curve_equal to c (es_has_curve); start is
  // c's start point.
  bool has_curve(const CURVE3* c, const PT3& start, int layer) const;
  bool has_curve(const CURVE3* c, int layer) const;
  // A point marker on the layer whose point coincides with p (es_has_point).
  bool has_point(const PT3& p, int layer) const;
  // The key a curve with that start is filed under on the layer: handed to the calls below,
  // it spares working it out again.
  uint64_t key_for(const CURVE3* c, int layer, const PT3& start) const { return curve_key(c, layer, start); }
  bool has_curve(const CURVE3* c, const PT3& start, int layer, uint64_t own) const;
  // Adds a curve entity under its key (key_for of its curve, start and layer).
  void add(ENTITY* e, uint64_t own);
  // Starts loading the memory that a test or an addition of the key will read, so that a
  // caller going through many curves can ask for one a few curves ahead of the one it
  // tests (the table is too large to stay in cache, its cells are met in no order).
  void prefetch(uint64_t key) const;
  // Entities compared with the curve or point of a test so far (its key matched).
  long compared() const { return compared_; }

 private:
  static bool start_of(const ENTITY* e, PT3* p);
  int64_t cell(double v) const;
  static uint64_t key(int kind, int layer, int64_t x, int64_t y, int64_t z);
  uint64_t key_of(int kind, int layer, const PT3& p) const;
  // The key a curve is filed under: an arc's by its bits, others by the cells of both ends.
  uint64_t curve_key(const CURVE3* c, int layer, const PT3& start) const;
  // The key an entity is filed under: a curve's, or a point's by its cell.
  uint64_t key_of(const ENTITY* e, const PT3& start) const;
  static const ARC3* arc_of(const CURVE3* c);
  static uint64_t arc_key(int layer, const ARC3* a);
  // The key of a start key and the cell of a curve's second point (and its vertex count).
  static uint64_t end_key(uint64_t start_key, int64_t x, int64_t y, int64_t z, int vertices);
  // The point a curve other than an arc is filed by besides its start: a polycurve's middle
  // vertex (*vertices its vertex count), any other curve's end (*vertices 0).
  static bool second_point(const CURVE3* c, PT3* q, int* vertices);
  // The cells within the tolerance of p on each axis.
  void cells_near(const PT3& p, int64_t lo[3], int64_t hi[3]) const;
  static uint8_t tag(uint64_t key) { return static_cast<uint8_t>(0x80 | (key >> 57)); }
  size_t home(uint64_t key) const {
    return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(key)) * size_) >> 32);
  }
  size_t after(size_t i) const { return i + 1 == size_ ? 0 : i + 1; }
  void put(uint64_t key, ENTITY* e);
  void grow(size_t n);
  template <typename Match>
  bool find(int kind, int layer, const PT3& p, Match match) const;
  template <typename Match>
  bool find_key(uint64_t k, int kind, int layer, Match match) const;

  double cell_;
  double inv_cell_;
  std::unique_ptr<ENTITY*[]> slots_;  // a slot is set where its byte is
  std::vector<uint8_t> tags_;
  size_t size_ = 0;
  size_t used_ = 0;
  mutable long compared_ = 0;
};
