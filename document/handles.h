// Owning handles for the plain records of the lower libraries: a std::unique_ptr whose
// deleter is the record's own free function. The document and its tests hold records only
// through these; nothing is freed by hand.
//
// LayerSlots owns the document's layer table: the array of pointers the DXF import and the
// clipboard paste are handed (they may add records to it, which the table then owns).
#pragma once

#include <memory>

#include "document/chain.h"
#include "document/dxf_import.h"
#include "document/entity_store.h"
#include "document/job_records.h"
#include "document/layers.h"
#include "geometry/curve3.h"
#include "geometry/dml.h"
#include "geometry/profile.h"
#include "machining/tp_entity.h"

namespace handles {

template <class T, void (*Free)(T*)>
struct FreeWith {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};

inline void free_list(DML_LIST* l) { dml_free(l); }
inline void free_curve(CURVE3* c) { cv3_free(c); }
inline void free_import(DML_LIST* l) { import_list_free(l); }

}  // namespace handles

// A list that owns nothing but its nodes.
using ListPtr = std::unique_ptr<DML_LIST, handles::FreeWith<DML_LIST, handles::free_list>>;
// An import item list with its curves and texts.
using ImportListPtr = std::unique_ptr<DML_LIST, handles::FreeWith<DML_LIST, handles::free_import>>;
// A geometry group: its list, and its entity copies when it owns them (EDGE_OWNS_COPIES).
using EdgePtr = std::unique_ptr<EDGE, handles::FreeWith<EDGE, edge_free>>;
using CurvePtr = std::unique_ptr<CURVE3, handles::FreeWith<CURVE3, handles::free_curve>>;
using ProfilePtr = std::unique_ptr<PROFILE, handles::FreeWith<PROFILE, prof_free>>;
using RegionPtr = std::unique_ptr<REGION, handles::FreeWith<REGION, reg_free>>;
using TpPathPtr = std::unique_ptr<TP_PATH, handles::FreeWith<TP_PATH, tp_path_free>>;
using StockDataPtr = std::unique_ptr<STOCK_DATA, handles::FreeWith<STOCK_DATA, stock_data_free>>;
using LayerPtr = std::unique_ptr<LAYER_REC, handles::FreeWith<LAYER_REC, layer_free>>;

// The layer table: LAYER_TABLE_CAPACITY slots, null when free, each record owned.
class LayerSlots {
 public:
  LayerSlots() = default;
  LayerSlots(const LayerSlots&) = delete;
  LayerSlots& operator=(const LayerSlots&) = delete;
  ~LayerSlots() { clear(); }

  LAYER_REC* operator[](int i) const { return in_range(i) ? slots_[i] : nullptr; }
  // Puts a record into a slot (the old one is freed); false, with layer freed, for a slot
  // outside the table.
  bool reset(int i, LayerPtr layer) {
    if (!in_range(i)) return false;
    layer_free(slots_[i]);
    slots_[i] = layer.release();
    return true;
  }
  void clear() {
    for (LAYER_REC*& l : slots_) {
      layer_free(l);
      l = nullptr;
    }
  }
  // The pointer array for the importers, which may fill free slots.
  LAYER_REC** data() { return slots_; }
  LAYER_REC* const* data() const { return slots_; }
  static constexpr int size() { return LAYER_TABLE_CAPACITY; }

 private:
  static bool in_range(int i) { return i >= 0 && i < LAYER_TABLE_CAPACITY; }
  LAYER_REC* slots_[LAYER_TABLE_CAPACITY] = {};
};
