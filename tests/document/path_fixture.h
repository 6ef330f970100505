// Tool paths written out in tests: a TPE_START at a position, then motions to points.
#pragma once

#include <utility>
#include <vector>

#include "machining/tp_entity.h"

namespace pathfix {

using Motion = std::pair<int, PT3>;  // code and target

inline TP_PATH* path(int op_type, const PT3& start, const std::vector<Motion>& motions,
                     int visible_mask = ~0) {
  TP_DATA d{};
  d.tp_type = op_type;
  DML_LIST* lists = tp_lists_new();
  DML_LIST* list = tp_list_new();
  auto* s = static_cast<TPE_START_DATA*>(geo_malloc(sizeof(TPE_START_DATA)));
  *s = TPE_START_DATA{};
  s->pos = start;
  tp_list_append(list, tpe_new(TPE_START, s));
  for (const Motion& m : motions) {
    auto* p = static_cast<PT3*>(geo_malloc(sizeof(PT3)));
    *p = m.second;
    tp_list_append(list, tpe_new(m.first, p));
  }
  tp_list_append(lists, list);
  return tp_path_new(tp_data_copy(&d), lists, visible_mask);
}

}  // namespace pathfix
