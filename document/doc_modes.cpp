// The job document's operation modes, geometry-group slots, centerline and drill radius.
#include <cmath>
#include <cstring>

#include "document/entity_ops.h"
#include "document/op_groups.h"
#include "document/quenvar_doc.h"
#include "resources/ids.h"
#include "resources/strings.h"

using platform::MbIcon;

namespace {

// Switches the job between its eight operation modes and manages the geometry-group slots,
// centerline and drill radius those modes work on. A fixed table holds the settings of each mode,
// and SetOperationMode pushes its row into the slots, the operation parameters and the selection
// filter. Slot edits go through BackupEdge before they touch a group, so the copy in m_EdgeBackups
// predates the change until FreeEdgeBackups or FreeAllEdges drops it. The per-slot attributes
// outlive the groups, so a group built later from a chain picks up the slot's current display
// settings.
constexpr OperationModeInfo kModes[8] = {
    {MODE_POCKET, 109, ID_MILL_POCKET, OP_POCKET, ES_CLASS_CURVES, 0, 0, {0, 0, 0, 0}},
    {MODE_FACE, 110, ID_MILL_FACE, OP_FACE, 0, 0, 0, {0, 0, 0, 0}},
    {MODE_CONTOUR, 107, ID_MILL_CONTOUR, OP_CONTOUR, ES_CLASS_CURVES, 1, 1, {1, 0, 0, 0}},
    {MODE_DRILL, 113, ID_MILL_DRILL, OP_DRILL, ES_CLASS_POINTS, 0, 0, {0, 0, 0, 0}},
    {MODE_SURFREV, 108, ID_MILL_SURFREV, OP_SURFREV, ES_CLASS_CURVES, 1, 1, {1, 0, 0, 0}},
    {MODE_SWEPT, 117, ID_MILL_SWEPT, OP_SWEPT, ES_CLASS_CURVES, 2, 1, {1, 1, 1, 1}},
    {MODE_RULED, 116, ID_MILL_RULED, OP_RULED, ES_CLASS_CURVES, 2, 1, {1, 1, 1, 0}},
    {MODE_ENGRAVE, 120, ID_MILL_ENGRAVE, OP_ENGRAVE, ES_CLASS_CURVES, 0, 0, {0, 0, 0, 0}},
};

constexpr const char* kDevelopment = "DEVELOPMENT";

}  // namespace

// The order in which the combo lists the modes, which differs from their numbering.
// FillOperationCombo indexes kModes with these values unchecked, so each must stay within 1 to 8.
const int kOperationComboModes[8] = {MODE_POCKET, MODE_CONTOUR, MODE_FACE,  MODE_ENGRAVE,
                                     MODE_DRILL,  MODE_SWEPT,   MODE_RULED, MODE_SURFREV};

const OperationModeInfo* operation_mode_info(int mode) {
  // Modes count from 1 and rows from 0, so mode 3 reads kModes[2]. A row must therefore sit at its
  // mode number minus one.
  return mode >= 1 && mode <= 8 ? &kModes[mode - 1] : nullptr;
}

// --- modes and names ------------------------------------------------------------------------------

int CQuenvarDoc::SetOperationMode(unsigned mode) {
  // The parameter is unsigned, so a negative int passed in becomes a huge value; testing it
  // against 8 first rejects it before the cast.
  const OperationModeInfo* info = mode <= 8 ? operation_mode_info(static_cast<int>(mode)) : nullptr;
  if (!info) {
    MessageBox("CQuenvarDoc::SetOperationMode() Invalid mode !", kDevelopment, MbIcon::none);
    return 0;
  }
  SetAllEdgeArrows(info->arrows);
  // Slots without a group are visited too, because EnableEdge also records the flag in the slot's
  // attributes.
  for (int i = 0; i < DOC_EDGE_SLOTS; ++i) EnableEdge(i, info->slots_enabled[i]);
  m_TpData.tp_type = info->tp_type;
  m_SelectableKinds = info->selectable;
  m_GroupsNeeded = info->groups_needed;
  // Entering drill mode takes the radius from the operation parameters and, through
  // SetDrillRadius, marks the document modified even if the radius is the same.
  if (info->mode == MODE_DRILL) {
    SetDrillRadius(m_TpData.tool_rad);
    UpdatePointSizes();
  }
  // Names the mode held so far: Go! refreshes the name before it generates.
  UpdateOperationName();
  const int previous = m_OperationMode;
  m_OperationMode = info->mode;
  // Leaving drill mode refreshes the points as well, this time after the new mode has been stored.
  if (previous != info->mode && previous == MODE_DRILL) UpdatePointSizes();
  return 1;
}

// The number shown is that of the next operation: with two counted for the mode, the name ends in
// 3. On an invalid mode *out is left untouched.
int CQuenvarDoc::GetOperationName(int mode, std::string* out) const {
  const OperationModeInfo* info = operation_mode_info(mode);
  if (!info) return 0;
  *out = std::string(res_string(info->name_id)) + " " + std::to_string(m_OpCounters[mode] + 1);
  return 1;
}

void CQuenvarDoc::UpdateOperationName() {
  std::string name;
  if (!GetOperationName(m_OperationMode, &name)) return;
  m_OperationName = name;
  // Name takes at most 39 characters plus the terminator, so a 45-character name loses its last
  // six there while m_OperationName keeps all of them.
  size_t n = std::min<size_t>(name.size(), 39);
  std::memcpy(m_TpData.Name, name.data(), n);
  m_TpData.Name[n] = 0;
}

void CQuenvarDoc::CountOperation(int mode) {
  if (!operation_mode_info(mode)) return;
  ++m_OpCounters[mode];
  // The same array also holds the changed flag, in the DOC_NC_CHANGED element.
  m_OpCounters[DOC_NC_CHANGED] = 1;
  SetModifiedFlag(1);
}

void CQuenvarDoc::FillOperationCombo() {
  platform::ComboBox* combo = m_Host->operation_combo();
  if (!combo) return;
  combo->reset();
  // The mode number travels with each string as item data, so a selection can be mapped back to a
  // mode regardless of list position.
  for (int mode : kOperationComboModes) combo->add_string(res_string(kModes[mode - 1].name_id), mode);
}

void CQuenvarDoc::FillCombos() {
  FillOperationCombo();
  FillToolCombo();
}

// --- group slots ----------------------------------------------------------------------------------

EDGE* CQuenvarDoc::GetEdge(int i, int flag) {
  // Flag 1 gives the live group and 0 its backup. Either pointer stays owned by the document and
  // dies when the slot is replaced or freed.
  if (!EdgeIndexOk(i)) return nullptr;
  if (flag == 1) return m_Edges[i].get();
  if (flag == 0) return m_EdgeBackups[i].get();
  MessageBox("CQruenvarDoc::GetEdge(): Invalid flag", kDevelopment, MbIcon::none);
  return nullptr;
}

void CQuenvarDoc::BackupEdge(int i) {
  // An existing backup is never overwritten, so several edits in a row keep the state before the
  // first one. An empty slot yields no backup.
  if (!EdgeIndexOk(i) || !m_Edges[i] || m_EdgeBackups[i]) return;
  m_EdgeBackups[i].reset(edge_copy(m_Edges[i].get()));
  if (!(m_Edges[i]->flags & EDGE_OWNS_COPIES)) list_set_flags(m_Edges[i]->entities, ENT_REDRAW);
}

void CQuenvarDoc::FreeEdgeBackups() {
  for (EdgePtr& b : m_EdgeBackups) b.reset();
}

void CQuenvarDoc::FreeAllEdges() {
  for (int i = 0; i < DOC_EDGE_SLOTS; ++i) {
    m_Edges[i].reset();
    m_EdgeBackups[i].reset();
  }
}

void CQuenvarDoc::SetEdge(int i, EDGE* group) {
  // Ownership passes to the document at once, so a bad index frees the group instead of leaking
  // it.
  EdgePtr owned(group);
  if (!EdgeIndexOk(i)) return;
  BackupEdge(i);
  if (owned.get() == m_Edges[i].get()) {
    // Without the release, owned would delete the very group the slot still holds.
    owned.release();  // the slot's own group stored again
    return;
  }
  m_Edges[i] = std::move(owned);
}

void CQuenvarDoc::ClearEdge(int i) {
  if (!EdgeIndexOk(i)) return;
  BackupEdge(i);
  m_Edges[i].reset();
}

void CQuenvarDoc::ClearEdges() {
  for (int i = 0; i < DOC_EDGE_SLOTS; ++i) ClearEdge(i);
  if (m_StoreReady) es_deselect_all(&m_Store, ES_CLASS_GEOMETRY);
  RefreshViews(HINT_FULL);
}

void CQuenvarDoc::MoveEdge(int i, int j) {
  if (!EdgeIndexOk(i)) return;
  BackupEdge(i);
  // A source of -1 means "empty slot i". Another invalid source, or i itself, leaves the group in
  // place.
  if (j == -1) {
    m_Edges[i].reset();
    return;
  }
  if (!EdgeIndexOk(j) || j == i) return;
  BackupEdge(j);
  m_Edges[i] = std::move(m_Edges[j]);
  // The moved group still carries the display settings of slot j and must take those of slot i.
  if (m_Edges[i]) edge_set_display(m_Edges[i].get(), &m_EdgeAttr[i]);
}

void CQuenvarDoc::SetEdgeFromChain(int i, const DML_LIST* chain) {
  if (!EdgeIndexOk(i)) return;
  EDGE* g = edge_from_list(chain, nullptr, ENT_EDGE_FWD, &m_EdgeAttr[i]);
  if (g) SetEdge(i, g);
}

int CQuenvarDoc::EnableEdge(int i, int flag) {
  if (!EdgeIndexOk(i)) return 0;
  m_EdgeAttr[i].enabled = flag;
  EDGE* g = m_Edges[i].get();
  // The result is 1 only when a group really changed; updating the attributes alone returns 0.
  if (!g || g->enabled == flag) return 0;
  BackupEdge(i);
  g->enabled = flag;
  return 1;
}

int CQuenvarDoc::SetEdgeArrows(int i, int flag) {
  if (!EdgeIndexOk(i)) return 0;
  m_EdgeAttr[i].arrows = flag;
  EDGE* g = m_Edges[i].get();
  if (!g || g->arrows == flag) return 0;
  BackupEdge(i);
  g->arrows = flag;
  return 1;
}

int CQuenvarDoc::SetAllEdgeArrows(int flag) {
  // Only slots 0 to 2 follow the common arrow setting. The result compares m_GroupArrows, not the
  // individual slots.
  for (int i = 0; i < 3; ++i) SetEdgeArrows(i, flag);
  const int changed = m_GroupArrows != flag;
  m_GroupArrows = flag;
  return changed;
}

int CQuenvarDoc::FindEdgeOfEntity(const ENTITY* e, int* index) {
  for (int i = 0; i < DOC_EDGE_SLOTS; ++i) {
    const EDGE* g = m_Edges[i].get();
    // Disabled or invalid groups are skipped. Entities match by address, the lowest slot wins, and
    // *index is written only on success.
    if (edge_check(g) != EDGE_VALID || !g->enabled) continue;
    for (DML_NODE* n = dml_first(g->entities); n; n = dml_next(n))
      if (dml_record(n) == e) {
        *index = i;
        return 1;
      }
  }
  return 0;
}

void CQuenvarDoc::ReverseEdge(int i) {
  if (!EdgeIndexOk(i) || !m_Edges[i]) return;
  BackupEdge(i);
  edge_reverse(m_Edges[i].get(), m_Edges[i]->direction_bit);
}

void CQuenvarDoc::ToggleEdgeSide(int i) {
  if (!EdgeIndexOk(i) || !m_Edges[i]) return;
  BackupEdge(i);
  m_Edges[i]->side = 1 - m_Edges[i]->side;
}

int CQuenvarDoc::SetEdgeStart(int i, ENTITY* e) {
  if (!EdgeIndexOk(i) || !m_Edges[i]) return 0;
  // The backup is taken before it is known whether the new start is accepted.
  BackupEdge(i);
  return edge_set_start(m_Edges[i].get(), e);
}

void CQuenvarDoc::OrientEdgeSide(int i) {
  if (!EdgeIndexOk(i) || !m_Edges[i]) return;
  double neg = 0, pos = 0;
  if (!edge_side_balance(m_Edges[i].get(), &neg, &pos)) return;
  // The two balances are summed with their signs: neg -30 and pos 10 give -20, so the side flips;
  // a sum of 0 keeps it.
  if (neg + pos < 0) ToggleEdgeSide(i);
}

int CQuenvarDoc::PlaneAxisIndex(int plane) { return plane == EDGE_PLANE_YZ ? 1 : 0; }

namespace {
double coord(const PT3& p, int k) { return k == 1 ? p.y : p.x; }
double dist(const PT3& a, const PT3& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }
}  // namespace

// Reverses an open chain group, if needed, so that it runs the same way as the primary group, or
// the secondary one when the primary slot is empty.
void CQuenvarDoc::AlignRuledEdge() {
  EDGE* g = m_Edges[EDGE_SLOT_CHAIN].get();
  if (m_OperationMode != MODE_RULED || edge_check(g) != EDGE_VALID || (g->flags & EDGE_CLOSED)) return;
  const int k = PlaneAxisIndex(g->plane);
  PT3 s0, e0;
  if (!edge_start_point(g, &s0) || !edge_end_point(g, &e0)) return;
  const EDGE* ref = m_Edges[EDGE_SLOT_PRIMARY] ? m_Edges[EDGE_SLOT_PRIMARY].get() : m_Edges[EDGE_SLOT_SECONDARY].get();
  if (!ref) {
    // With nothing to compare against, the chain is made to run towards increasing coordinates on
    // its own axis.
    if (coord(e0, k) < coord(s0, k)) ReverseEdge(EDGE_SLOT_CHAIN);
    return;
  }
  PT3 sr, er;
  if (!edge_start_point(ref, &sr) || !edge_end_point(ref, &er)) return;
  const int kr = PlaneAxisIndex(ref->plane);
  if (k == kr) {
    // Both groups must rise or both fall along the shared axis: a chain from 10 to 2 against a
    // reference from 0 to 8 is reversed.
    if ((coord(e0, k) > coord(s0, k)) != (coord(er, k) > coord(sr, k))) ReverseEdge(EDGE_SLOT_CHAIN);
    return;
  }
  const double d = dist(s0, sr);
  const double others[3] = {dist(e0, sr), dist(s0, er), dist(e0, er)};
  bool smallest = true, largest = true;
  for (double o : others) {
    smallest = smallest && d < o;
    largest = largest && d > o;
  }
  // With different axes the start-to-start distance decides. At 2 against 6, 7 and 10 it is the
  // smallest and the chain stays; at 5 against 3, 8 and 9 it is neither extreme and the chain is
  // reversed. A tie does not count as smallest or largest.
  if (!smallest && !largest) ReverseEdge(EDGE_SLOT_CHAIN);
}

int CQuenvarDoc::BuildSweptSection() {
  EDGE* path = m_Edges[EDGE_SLOT_PRIMARY].get();
  EDGE* section = m_Edges[EDGE_SLOT_SECONDARY].get();
  if (!path || !section) return 0;
  // The section is placed as a copy, so the group in the secondary slot keeps its own position and
  // can be placed again when the path changes.
  EdgePtr copy(edge_copy(section));
  if (!copy) return 0;
  gen_swept_place_section(path, copy.get());
  copy->flags |= EDGE_MOVED;
  copy->colour = m_EdgeAttr[EDGE_SLOT_SECTION].colour;
  copy->arrows = 0;
  SetEdge(EDGE_SLOT_SECTION, std::move(copy));
  // Runs after SetEdge so that the flag reaches the new group as well as the slot's attributes.
  EnableEdge(EDGE_SLOT_SECTION, 1);
  return 1;
}

int CQuenvarDoc::UpdateSweptSection() {
  // Other modes need no placed section, so this counts as success; 0 means swept mode lacks its
  // path or section.
  if (m_OperationMode != MODE_SWEPT) return 1;
  if (!m_Edges[EDGE_SLOT_PRIMARY] || !m_Edges[EDGE_SLOT_SECONDARY]) return 0;
  return BuildSweptSection();
}

void CQuenvarDoc::SetEdgeMarkers(int i, bool on) {
  // Leaving early when the state already matches is what lets the XOR below act as a plain set or
  // clear.
  if (!EdgeIndexOk(i) || !m_Edges[i] || ((m_Edges[i]->flags & EDGE_END_MARKERS) != 0) == on) return;
  if (m_Edges[i]->flags & EDGE_OWNS_COPIES) {
    // A shallow copy would outlive the entities the slot's group frees: switch in place.
    BackupEdge(i);
    m_Edges[i]->flags ^= EDGE_END_MARKERS;
    return;
  }
  EDGE* copy = edge_clone(m_Edges[i].get());
  if (!copy) return;
  copy->flags ^= EDGE_END_MARKERS;
  SetEdge(i, copy);
}

void CQuenvarDoc::ShowEdgeMarkers(int i) { SetEdgeMarkers(i, true); }

void CQuenvarDoc::HideEdgeMarkers(int i) { SetEdgeMarkers(i, false); }

void CQuenvarDoc::ShowAllEdgeMarkers() {
  for (int i = 0; i < 3; ++i) ShowEdgeMarkers(i);
}

void CQuenvarDoc::HideAllEdgeMarkers() {
  for (int i = 0; i < 3; ++i) HideEdgeMarkers(i);
}

// --- centerline and drill radius ------------------------------------------------------------------

void CQuenvarDoc::SetCenterline(double x, double y, double z, int axis) {
  // Successive moves keep the earliest valid centerline until CommitCenterline invalidates the
  // backup.
  if (!m_CenterlineBackup.valid) m_CenterlineBackup = m_Centerline;
  centerline_set(&m_Centerline, x, y, z, axis);
}

void CQuenvarDoc::SetCenterlineRecord(const CENTERLINE_REC& rec) {
  SetCenterline(rec.point.x, rec.point.y, rec.point.z, rec.axis);
}

int CQuenvarDoc::GetCenterline(CENTERLINE_REC* out) const {
  if (!m_Centerline.valid) return 0;
  *out = m_Centerline;
  return 1;
}

void CQuenvarDoc::CommitCenterline() {
  // The views update while the backup still holds the previous centerline; it is dropped only
  // afterwards.
  update_all_views(nullptr, HINT_CENTERLINE);
  centerline_invalidate(&m_CenterlineBackup);
}

void CQuenvarDoc::SetDrillRadius(double r) {
  m_DrillRadius = r;
  SetModifiedFlag(1);
}

void CQuenvarDoc::UpdatePointSizes() {
  RefreshViews(HINT_TOOL);
  // Points take the current tool's radius, not m_DrillRadius, and only once the store is ready.
  if (m_StoreReady) es_set_point_size(&m_Store, m_CurrentTool.diameter / 2);
}
