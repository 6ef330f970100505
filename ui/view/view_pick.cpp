// The CAM view's picking and selection: the mouse buttons, the rubber band, the window
// selection, the context menu, the group edits of the Selection menu and their questions.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/chain.h"
#include "geometry/cv3_ops.h"
#include "resources/ids.h"
#include "resources/strings.h"
#include "ui/view/quenvar_view.h"

namespace {

// Pick radius in screen pixels, so the reach of a click does not change with the zoom.
constexpr int kPickPixels = 10;

// The format must take exactly one double. The formatted value is cut at 63 characters; the prefix
// is added afterwards and is not limited.
std::string format_value(std::string_view prefix, const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return std::string(prefix) + buf;
}

// The selected curves and point markers of the store, in store order.
ListPtr selected_geometry(ENTITY_STORE* store) {
  // A failed allocation returns a null list, while a store without a list gives an empty one. The
  // entities are borrowed and remain the store's.
  ListPtr list(dml_create());
  if (!list || !store->list) return list;
  for (DML_NODE* n = store->list->first; n; n = n->next) {
    auto* e = static_cast<ENTITY*>(n->record);
    if (es_matches(e, ES_CLASS_GEOMETRY, ENT_SELECTED)) dml_append(list.get(), e);
  }
  return list;
}

}  // namespace

// An entity can be picked only if its kind is both selectable in the document and displayed in
// this view.
int CQuenvarView::PickClassMask() const { return m_Doc->m_SelectableKinds & m_DisplayMask; }

// --- pick routines --------------------------------------------------------------------------------

int CQuenvarView::PickEntity(platform::Point p, int class_mask, ENTITY** out) {
  *out = nullptr;
  if (!ViewReady()) return 0;
  m_Viewport.GetDC();
  const int found = es_pick(&m_Doc->m_Store, m_Viewport.View(), p.x, p.y, kPickPixels, class_mask, out);
  m_Viewport.ReleaseDC();
  return found;
}

// Returns at most one hit per layer, for the layer rows of the context menu. The caller owns the
// list and must expect null when the view is not ready or the pick fails.
DML_LIST* CQuenvarView::PickEntitiesPerLayer(platform::Point p, int class_mask) {
  if (!ViewReady()) return nullptr;
  m_Viewport.GetDC();
  DML_LIST* hits = es_pick_all(&m_Doc->m_Store, nullptr, m_Viewport.View(), p.x, p.y, kPickPixels,
                               class_mask, ES_ANY);
  m_Viewport.ReleaseDC();
  if (!hits) return nullptr;
  for (DML_NODE* n = hits->first; n;) {
    // The successor is read first because the node may be removed below.
    DML_NODE* next = n->next;
    const int layer = static_cast<const ENTITY*>(n->record)->layer;
    // Looks for an earlier hit on the same layer. With hits on layers 2, 5 and 2, the third is
    // removed and the order of the others is kept.
    for (DML_NODE* k = hits->first; k != n; k = k->next)
      if (static_cast<const ENTITY*>(k->record)->layer == layer) {
        dml_remove_node(hits, n);
        break;
      }
    n = next;
  }
  return hits;
}

int CQuenvarView::PickInGroup(platform::Point p, int slot, int class_mask, ENTITY** out) {
  *out = nullptr;
  EDGE* g = m_Doc->GetEdge(slot, 1);
  // A disabled group cannot be hit here, whereas the pick by start point does not look at the
  // enabled flag.
  if (!g || !g->enabled || !g->entities || !ViewReady()) return 0;
  m_Viewport.GetDC();
  const int found = es_pick_nearest(&m_Doc->m_Store, g->entities, m_Viewport.View(), p.x, p.y,
                                    kPickPixels, class_mask, ES_ANY, out);
  m_Viewport.ReleaseDC();
  return found;
}

int CQuenvarView::PickGroup(platform::Point p, int* slot, ENTITY** out) {
  // Slots are tried in ascending order and the first hit wins, so where two groups overlap the
  // lower slot is reported.
  for (int i = 0; i < DOC_EDGE_SLOTS; ++i)
    if (PickInGroup(p, i, ES_ANY, out)) {
      *slot = i;
      return 1;
    }
  return 0;
}

int CQuenvarView::PickGroupStartPoint(platform::Point p, int slot, ENTITY** out, double* dist2) {
  *out = nullptr;
  EDGE* g = m_Doc->GetEdge(slot, 1);
  if (!g || !g->entities || !ViewReady()) return 0;
  // This is a squared pixel distance, matching a radius of 10. A start point 6 and 7 pixels off
  // gives 85 and is accepted; one exactly 10 pixels off gives 100 and is not.
  double best = 100;
  m_Viewport.GetDC();
  for (DML_NODE* n = g->entities->first; n; n = n->next) {
    auto* e = static_cast<ENTITY*>(n->record);
    PT3 s, end;
    // Entities whose ends cannot be determined are skipped. Only the start is compared with the
    // click, the other end is ignored.
    if (!edge_entity_ends(g, e, &s, &end)) continue;
    platform::Point q;
    vw_world_to_pixel(&s, m_Viewport.View(), &q);
    const double dx = q.x - p.x, dy = q.y - p.y, d2 = dx * dx + dy * dy;
    if (d2 < best) {
      // Lowering the limit with each hit leaves the nearest start point in the result; on a tie
      // the earlier entity stays.
      best = d2;
      *out = e;
    }
  }
  m_Viewport.ReleaseDC();
  // Without a hit the value written is the initial limit of 100, so the return value must be used
  // to tell whether something was found.
  if (dist2) *dist2 = best;
  return *out ? 1 : 0;
}

int CQuenvarView::PickGroupEntity(platform::Point p, int slot, int class_mask, bool by_start,
                                  ENTITY** out) {
  // With by_start the class mask has no effect, because the start points are compared for all
  // entities of the group.
  if (by_start) return PickGroupStartPoint(p, slot, out, nullptr);
  *out = nullptr;
  EDGE* g = m_Doc->GetEdge(slot, 1);
  if (!g || !g->entities || !ViewReady()) return 0;
  return es_pick_nearest(&m_Doc->m_Store, g->entities, m_Viewport.View(), p.x, p.y, kPickPixels,
                         class_mask, ES_ANY, out);
}

int CQuenvarView::HitCenterline(platform::Point p) {
  CENTERLINE_REC c;
  PT3 a, b;
  // The centerline can be hit only in the surface of revolution mode, and only if its segment can
  // be determined for this view.
  if (m_Doc->GetOperationMode() != MODE_SURFREV || !m_Doc->GetCenterline(&c) || !ViewReady() ||
      !CenterlineSegment(c, &a, &b))
    return 0;
  const vw_view* view = m_Viewport.View();
  PT3 origin, dir, w0, w1;
  vw_pixel_to_world(&p, view, &origin);
  // The cross product of the view's two half axes is the direction of sight. The click becomes a
  // ray along it, so the test works at any view angle. A degenerate view gives no unit vector and
  // counts as a miss.
  pt3_cross(&view->half_width, &view->half_height, &dir);
  if (!pt3_unit(&dir, &dir)) return 0;
  const platform::Point p0{0, 0}, p1{10, 10};
  vw_pixel_to_world(&p0, view, &w0);
  vw_pixel_to_world(&p1, view, &w1);
  // Converts a reach of 10 pixels to world units by projecting two points 10 pixels apart. At 0.05
  // units per pixel the tolerance is 0.5; the larger of the x and y distances is used.
  const double tol = std::max(std::fabs(w1.x - w0.x), std::fabs(w1.y - w0.y));
  CurvePtr line(cv3_new_line(&a, &b));
  return line && cv3_pick(line.get(), &origin, &dir, tol, nullptr, nullptr) ? 1 : 0;
}

int CQuenvarView::PickStartPoint() {
  for (int i = 0; i < DOC_EDGE_SLOTS; ++i) {
    EDGE* g = m_Doc->GetEdge(i, 1);
    ENTITY* e = nullptr;
    if (!g || !PickGroupEntity(m_LastClick, i, ES_ANY, true, &e)) continue;
    // Only a closed group showing its end markers may get a new start. Otherwise the search goes
    // on with the next slot, so an open group under the click does not block a closed one.
    if ((g->flags & EDGE_CLOSED) && (g->flags & EDGE_END_MARKERS)) {
      m_Doc->SetEdgeStart(i, e);
      m_Doc->UpdateSweptSection();
      return 1;
    }
  }
  return 0;
}

// --- mouse --------------------------------------------------------------------------------------------

void CQuenvarView::OnLButtonDown(int flags, platform::Point p) {
  // Stored before anything else, since PickStartPoint reads the position from here and the rubber
  // band starts from it.
  m_LastClick = p;
  // Forgets the group a context menu had picked, so that a later menu command does not act on it
  // by accident.
  m_Doc->m_PickedEdge = -1;
  Status("");
  if (m_StartPickArmed) {
    // One click ends the start-point mode whether or not it hit something. A miss puts a message
    // in the status line, and the markers disappear in both cases.
    m_StartPickArmed = 0;
    if (!PickStartPoint()) Status(res_string(89));
    m_Doc->HideAllEdgeMarkers();
    m_Doc->RefreshViews(HINT_GROUPS);
    OnSetCursor();
    return;
  }
  // The band was armed earlier with a message waiting, so this click just begins the drag. It must
  // not pick or clear anything.
  if (m_RubberArmed && m_PendingMessage) {
    m_RubberLast = p;
    m_RubberActive = 1;
    if (m_Surface) m_Surface->set_capture(true);
    return;
  }
  ENTITY_STORE* store = &m_Doc->m_Store;
  ENTITY* hit = nullptr;
  bool hit_selected = false;
  if (PickEntity(p, PickClassMask(), &hit)) {
    m_Doc->ClearChangedFlags();
    // Remembered now because a click without Shift clears the selection below, and the chaining
    // still has to know how the hit entity started out.
    hit_selected = (hit->flags & ENT_SELECTED) != 0;
    Status("Selection successful");
  }
  // A snapshot taken before the selection is cleared. Chaining from a selected curve uses it as
  // its pool.
  ListPtr selected = selected_geometry(store);
  if (m_WaitingGroupPick) {
    // The click answers the question for a group: the group it names must still be there.
    int slot = -1;
    if (hit && m_Doc->FindEdgeOfEntity(hit, &slot)) {
      // The slot answers the question asked by the side or reverse command. OnGroupMessage resets
      // the waiting state, while a click that names no group has to reset it here.
      SendToSelf(m_PendingMessage, static_cast<uintptr_t>(slot));
    } else {
      Status(res_string(78));
      m_WaitingGroupPick = 0;
      m_PendingMessage = 0;
    }
    OnSetCursor();
    return;
  }
  bool selection_refresh = false, group_refresh = false;
  // Without Shift the click starts a new selection: the chain group and all selected geometry are
  // released first. With Shift both are kept and extended.
  if (!(flags & MK_SHIFT)) {
    m_Doc->ClearEdge(EDGE_SLOT_CHAIN);
    m_Doc->RefreshViews(HINT_GROUPS);
    for (DML_NODE* n = selected->first; n; n = n->next)
      ent_clear_flags(static_cast<ENTITY*>(n->record), ENT_SELECTED);
    selection_refresh = group_refresh = true;
  }
  int slot = -1;
  if (hit && m_Doc->FindEdgeOfEntity(hit, &slot)) {
    // Clicking an entity of a group dissolves that group, and the section is cleared with it.
    m_Doc->ClearEdge(slot);
    m_Doc->ClearEdge(EDGE_SLOT_SECTION);
    m_Doc->RefreshViews(HINT_GROUPS);
    group_refresh = true;
  }
  bool auto_chain = m_Doc->m_AutoChain != 0;
  // Ctrl inverts the automatic chaining for this one click; the document's setting is not changed.
  if (flags & MK_CONTROL) auto_chain = !auto_chain;
  const int options = m_Doc->m_ChainSameLayer ? CHAIN_SAME_LAYER : 0;
  if (!hit) {
    // A click on empty space begins a window selection. The message is only stored here;
    // OnLButtonUp sends it once the rectangle is known.
    m_PendingMessage = WMU_BOX_SELECT;
    m_RubberArmed = 1;
    m_RubberActive = 1;
    m_RubberLast = p;
    if (m_Surface) m_Surface->set_capture(true);
  } else if (auto_chain && m_Doc->GetOperationMode() != MODE_DRILL) {
    // Only curves can be chained, so a hit of another kind changes nothing in this branch.
    if (hit->kind == ENT_CURVE) {
      ListPtr chain(dml_create());
      int n = 0;
      EDGE* current = m_Doc->GetEdge(EDGE_SLOT_CHAIN, 1);
      // The pool depends on the click: a curve that was selected chains within the old selection,
      // Shift with a chain group present tries to extend that group, and anything else chains
      // through the whole store.
      if (hit_selected) {
        n = chain_from_list(selected.get(), hit, chain.get(), options);
      } else if ((flags & MK_SHIFT) && current) {
        // If the curve does not touch an end of the group, n stays 0 and the group is left as it
        // was.
        if (edge_touches_end(current, hit)) {
          // A copy of the list is extended, so the group's own list is intact if no chain results.
          ListPtr pool(dml_copy(current->entities));
          if (pool) {
            dml_append(pool.get(), hit);
            n = chain_from_list(pool.get(), nullptr, chain.get(), options);
          }
        }
      } else {
        n = chain_from_store(store, hit, chain.get(), options);
      }
      // An operation that needs no groups uses the chain merely to select or deselect its curves
      // in one go. Otherwise the chain becomes the chain group, provided it is not empty.
      if (m_Doc->m_GroupsNeeded == 0) {
        for (DML_NODE* k = chain->first; k; k = k->next) {
          auto* e = static_cast<ENTITY*>(k->record);
          if (hit_selected)
            ent_clear_flags(e, ENT_SELECTED);
          else
            ent_set_flags(e, ENT_SELECT);
        }
        selection_refresh = true;
      } else if (n > 0) {
        m_Doc->SetEdgeFromChain(EDGE_SLOT_CHAIN, chain.get());
        m_Doc->OrientEdgeSide(EDGE_SLOT_CHAIN);
        m_Doc->AlignRuledEdge();
        group_refresh = true;
      }
    }
  } else {
    // A click without Shift has already cleared the selected geometry, so picked geometry ends up
    // selected. With Shift the flag survives to this point and the click toggles it.
    if (hit->flags & ENT_SELECTED)
      ent_clear_flags(hit, ENT_SELECTED);
    else
      ent_set_flags(hit, ENT_SELECT);
    hit->flags |= ENT_REDRAW;
    selection_refresh = true;
    // Leaves nothing for OnLButtonUp to send after a plain pick.
    m_PendingMessage = 0;
  }
  if (selection_refresh)
    m_Doc->RefreshViews(HINT_CHANGED);
  else if (group_refresh)
    m_Doc->RefreshViews(HINT_GROUPS);
}

void CQuenvarView::OnLButtonUp(int, platform::Point p) {
  m_LastButtonUp = p;
  if (!m_RubberArmed) {
    // No band was armed, so the release only passes on a message that is still waiting.
    if (m_PendingMessage) SendToSelf(m_PendingMessage);
    return;
  }
  if (m_Surface) m_Surface->set_capture(false);
  m_RubberActive = 0;
  m_RubberArmed = 0;
  // Strictly to the right counts as left to right. A purely vertical drag has equal x and is
  // treated like a drag to the left.
  m_LeftToRight = m_LastClick.x < p.x ? 1 : 0;
  // The corners are sorted so that the drag direction does not matter: from (120, 80) to (40, 200)
  // gives left 40, top 80, right 120, bottom 200. The direction survives in m_LeftToRight.
  m_RubberRect = platform::Rect{std::min(m_LastClick.x, p.x), std::min(m_LastClick.y, p.y),
                                std::max(m_LastClick.x, p.x), std::max(m_LastClick.y, p.y)};
  // Erases the band by drawing it again at the last position the mouse move used, not at the
  // release point, which may differ.
  DrawRubberBand(m_LastClick, m_RubberLast);
  // Sent last, because the window selection reads the rectangle and the direction set above.
  if (m_PendingMessage) SendToSelf(m_PendingMessage);
}

void CQuenvarView::OnMouseMove(int flags, platform::Point p) {
  if ((flags & MK_RBUTTON) && m_Frame && m_Frame->is_active_view() && ViewReady()) {
    PT3 w;
    vw_pixel_to_world(&p, m_Viewport.View(), &w);
    char buf[96];
    // Seen from straight above, X and Y are meaningful; at 89.999 degrees and beyond, only Z is.
    // In between, a pixel does not give a plain coordinate and the status line is left alone.
    if (Elevation() < 0.001) {
      std::snprintf(buf, sizeof buf, "X:%2.2lf Y:%2.2lf", w.x, w.y);
      Status(buf);
    } else if (Elevation() >= 89.999) {
      std::snprintf(buf, sizeof buf, "Z:%2.2lf", w.z);
      Status(buf);
    }
  }
  if (m_RubberArmed && m_RubberActive && (p.x != m_RubberLast.x || p.y != m_RubberLast.y)) {
    // Erase, draw, then remember, in this order: the XOR erase works only with the exact corners
    // drawn last. An unchanged position is skipped by the test above.
    DrawRubberBand(m_LastClick, m_RubberLast);
    DrawRubberBand(m_LastClick, p);
    m_RubberLast = p;
  }
}

// The band between two corners, dotted white in XOR: drawn twice, it is gone. A band whose
// corners meet is never drawn, so neither is it erased (a click without a drag leaves no pixel).
void CQuenvarView::DrawRubberBand(platform::Point a, platform::Point b) {
  if (!ViewReady() || (a.x == b.x && a.y == b.y)) return;
  platform::Canvas* dc = m_Viewport.GetDC();
  if (dc) {
    const platform::Pen old_pen = dc->select_pen(platform::Pen{VP_WHITE, platform::PenStyle::dotted});
    // Without a brush only the outline is inverted, and the drawing inside the band stays
    // readable.
    const int old_brush = dc->select_brush(platform::NO_BRUSH);
    const bool old_xor = dc->set_xor(true);
    dc->rectangle(platform::Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                 std::max(a.y, b.y)});
    // The canvas is shared with the normal drawing, so the mode, brush and pen are restored before
    // it is released.
    dc->set_xor(old_xor);
    dc->select_brush(old_brush);
    dc->select_pen(old_pen);
  }
  m_Viewport.ReleaseDC();
}

void CQuenvarView::OnRButtonDown(int, platform::Point p) {
  // While a start point is awaited the menu stays closed, so the armed state and its markers are
  // not disturbed.
  if (m_StartPickArmed) return;
  platform::Menu menu;
  // Building the menu also records the group under the mouse in m_PickedEdge, which the routed
  // command then acts on. An id of 0 means no command is to be run.
  if (!BuildContextMenu(p, &menu) || !m_Frame) return;
  const int id = m_Frame->track_popup(menu, p);
  if (id) RouteCommand(id);
}

void CQuenvarView::OnRButtonUp(int, platform::Point) { Status(" "); }

int CQuenvarView::OnSetCursor() {
  // Waiting for a group outranks waiting for a start point if both are set. The id is returned
  // even without a surface.
  const int id = m_WaitingGroupPick ? IDC_CURSOR_GROUP_PICK
                 : m_StartPickArmed ? IDC_CURSOR_START_PICK
                                    : IDC_CURSOR_NORMAL;
  if (m_Surface) m_Surface->set_cursor(platform::Cursor{platform::CursorShape::resource, id});
  return id;
}

// --- window selection --------------------------------------------------------------------------------

void CQuenvarView::OnBoxSelect() {
  // Cleared first, otherwise the next button release would send the window selection again.
  m_PendingMessage = 0;
  if (!ViewReady()) return;
  ENTITY_STORE* store = &m_Doc->m_Store;
  m_Viewport.GetDC();
  // A drag to the right takes what lies inside the window; a drag to the left also takes what
  // crosses its edge.
  const int any = es_window_select(store, m_Viewport.View(), m_RubberRect.left, m_RubberRect.top,
                                   m_RubberRect.right, m_RubberRect.bottom, PickClassMask(),
                                   m_LeftToRight ? ES_WINDOW_INSIDE : ES_WINDOW_CROSSING);
  m_Viewport.ReleaseDC();
  // With automatic chaining and an operation that needs groups, the selection is chained without a
  // given starting curve. The pool is the entire selection, so curves selected earlier take part
  // too.
  if (any && m_Doc->m_AutoChain && m_Doc->m_GroupsNeeded > 0) {
    ListPtr selected = selected_geometry(store);
    ListPtr chain(dml_create());
    chain_from_list(selected.get(), nullptr, chain.get(), m_Doc->m_ChainSameLayer ? CHAIN_SAME_LAYER : 0);
    m_Doc->ClearEdge(EDGE_SLOT_CHAIN);
    m_Doc->SetEdgeFromChain(EDGE_SLOT_CHAIN, chain.get());
    m_Doc->OrientEdgeSide(EDGE_SLOT_CHAIN);
    m_Doc->AlignRuledEdge();
  }
  m_Doc->RefreshViews(HINT_CHANGED);
  Status(any ? "Selection Successful." : "Selection Failed.");
}

// --- group edits ----------------------------------------------------------------------------------------

int CQuenvarView::EnabledGroupCount() const {
  int count = 0;
  // Only the slots from chain to secondary count. The section slot is left out, since its group is
  // derived and not one the user edits.
  for (int i = EDGE_SLOT_CHAIN; i <= EDGE_SLOT_SECONDARY; ++i) {
    const EDGE* g = m_Doc->GetEdge(i, 1);
    if (g && g->enabled) ++count;
  }
  return count;
}

namespace {

// The first enabled group among slots 0-2; -1.
int only_enabled_slot(CQuenvarDoc* doc) {
  for (int i = EDGE_SLOT_CHAIN; i <= EDGE_SLOT_SECONDARY; ++i) {
    const EDGE* g = doc->GetEdge(i, 1);
    if (g && g->enabled) return i;
  }
  return -1;
}

}  // namespace

void CQuenvarView::OnChangeOffsetSide() {
  const int picked = m_Doc->m_PickedEdge;
  // A group picked through the context menu is used without asking and then forgotten, so the next
  // call from the main menu starts from the enabled groups again.
  if (picked >= 0) {
    m_Doc->ToggleEdgeSide(picked);
    m_Doc->UpdateSweptSection();
    m_Doc->RefreshViews(HINT_GROUPS);
    m_Doc->m_PickedEdge = -1;
    return;
  }
  const int count = EnabledGroupCount();
  if (count == 1) {
    // The count of 1 guarantees that only_enabled_slot finds a slot and does not return -1.
    m_Doc->ToggleEdgeSide(only_enabled_slot(m_Doc));
    m_Doc->RefreshViews(HINT_GROUPS);
  } else if (count > 1) {
    Status(res_string(79));
    // With several groups the command cannot know which is meant. It stores the message and waits;
    // the next left click sends it with the slot, and OnGroupMessage toggles the side.
    m_PendingMessage = WMU_SIDE_GROUP;
    m_WaitingGroupPick = 1;
  } else {
    Status(res_string(80));
  }
  OnSetCursor();
}

void CQuenvarView::OnReverseDirection() {
  const int picked = m_Doc->m_PickedEdge;
  if (picked >= 0) {
    m_Doc->ReverseEdge(picked);
    m_Doc->UpdateSweptSection();
    m_Doc->RefreshViews(HINT_GROUPS);
    m_Doc->m_PickedEdge = -1;
    return;
  }
  const int count = EnabledGroupCount();
  if (count == 1) {
    m_Doc->ReverseEdge(only_enabled_slot(m_Doc));
    m_Doc->RefreshViews(HINT_GROUPS);
  } else if (m_Doc->GetEdge(EDGE_SLOT_CHAIN, 1)) {
    // With several enabled groups the chain group is reversed without a question. This is also
    // reached when the chain group exists but is disabled.
    m_Doc->ReverseEdge(EDGE_SLOT_CHAIN);
    m_Doc->RefreshViews(HINT_GROUPS);
  } else if (count < 2) {
    Status(res_string(80));
  } else {
    Status(res_string(79));
    m_PendingMessage = WMU_REVERSE_GROUP;
    m_WaitingGroupPick = 1;
  }
  OnSetCursor();
}

void CQuenvarView::OnGroupMessage(unsigned msg, int slot) {
  // The question is settled, so the waiting state is cleared before the edit and the normal cursor
  // comes back at the end.
  m_PendingMessage = 0;
  m_WaitingGroupPick = 0;
  // Any message other than the reverse one is treated as the side question.
  if (msg == WMU_REVERSE_GROUP)
    m_Doc->ReverseEdge(slot);
  else
    m_Doc->ToggleEdgeSide(slot);
  m_Doc->UpdateSweptSection();
  m_Doc->RefreshViews(HINT_GROUPS);
  Status(res_string(81));
  OnSetCursor();
}

void CQuenvarView::AskNumber(int title_id, int label_id, double value,
                             const std::function<void(double)>& on_ok, bool* ok) {
  EditInfoRequest req;
  req.title_id = title_id;
  req.label_id = label_id;
  req.value = value;
  // The dialog writes its number into the request. Only a result of 1 passes it on; otherwise the
  // callback is not run and the caller's data stays unchanged.
  const int result = view_run_edit_info(Host(), &req);
  if (ok) *ok = result == 1;
  if (result == 1) on_ok(req.value);
}

void CQuenvarView::EditGroupDepth(int slot) {
  EDGE* g = m_Doc->GetEdge(slot, 1);
  PT3 start;
  if (!g || !edge_start_point(g, &start)) return;
  // The callback captures locals by reference, which holds because AskNumber runs it before
  // returning.
  AskNumber(189, 142, start.z, [&](double z) {
    EdgePtr copy(edge_copy(g));
    if (!copy) return;
    // Only z differs between the two points, so the group is shifted purely in depth: from a start
    // at (4, 2, 0), entering -3 moves it by (0, 0, -3).
    const PT3 to{start.x, start.y, z};
    edge_translate(copy.get(), &start, &to);
    copy->flags |= EDGE_MOVED;
    m_Doc->SetEdge(slot, std::move(copy));
    m_Doc->UpdateSweptSection();
    m_Doc->RefreshViews(HINT_FULL);
    m_Doc->FreeEdgeBackups();
  });
  Status(res_string(81));
}

// One coordinate of the centerline point (0 x, 1 y, 2 z) through the number dialog.
void CQuenvarView::EditCenterlineValue(int title_id, int label_id, int coordinate) {
  CENTERLINE_REC c;
  if (!m_Doc->GetCenterline(&c)) return;
  // Points into the local record, so writing the new number changes one coordinate and the record
  // is then stored whole, with the other two as they were.
  double* value = coordinate == 0 ? &c.point.x : coordinate == 1 ? &c.point.y : &c.point.z;
  AskNumber(title_id, label_id, *value, [&](double v) {
    *value = v;
    m_Doc->SetCenterlineRecord(c);
    m_Doc->CommitCenterline();
  });
}

void CQuenvarView::EditCenterlineDepth() { EditCenterlineValue(189, 142, 2); }
void CQuenvarView::EditCenterlineX() { EditCenterlineValue(185, 183, 0); }
void CQuenvarView::EditCenterlineY() { EditCenterlineValue(186, 184, 1); }

// --- the context menu -------------------------------------------------------------------------------

bool CQuenvarView::BuildContextMenu(platform::Point p, platform::Menu* menu) {
  // Builds the menu from the first thing found under the mouse: the centerline, then a group, then
  // the layers of single entities. A false result means there is nothing to show.
  menu->items.clear();
  CENTERLINE_REC c;
  if (HitCenterline(p) && m_Doc->GetCenterline(&c)) {
    Status("Picked Centerline");
    // Axis 1 is the Y axis. Such a line is placed by its X position, so the menu offers that value
    // and the change to the X axis; the other case mirrors this.
    if (c.axis == 1) {
      menu->append(ID_SEL_AXIS_X, std::string(res_string(194)));
      menu->append(ID_SEL_CENTERLINE_X, format_value(res_string(187), " %3.3lf", c.point.x));
    } else {
      menu->append(ID_SEL_AXIS_Y, std::string(res_string(194)));
      menu->append(ID_SEL_CENTERLINE_Y, format_value(res_string(188), " %3.3lf", c.point.y));
    }
    menu->append(ID_SEL_DEPTH, format_value(res_string(190), " %3.3lf", c.point.z));
    return true;
  }
  int slot = -1;
  ENTITY* hit = nullptr;
  if (PickGroup(p, &slot, &hit)) {
    // A lasting side effect: the offset side, reverse, start point and depth commands read this
    // slot when they are chosen from the menu.
    m_Doc->m_PickedEdge = slot;
    const EDGE* g = m_Doc->GetEdge(slot, 1);
    if (slot <= EDGE_SLOT_SECONDARY) {
      menu->append(ID_SEL_OFFSET_SIDE, std::string(res_string(148)));
      menu->append(ID_SEL_REVERSE, std::string(res_string(145)));
    }
    // Only the chain group can be made Primary or Secondary, and only for an operation that needs
    // more than one group.
    if (m_Doc->m_GroupsNeeded > 1 && slot == EDGE_SLOT_CHAIN) {
      menu->append(ID_SEL_PRIMARY, std::string(res_string(146)));
      menu->append(ID_SEL_SECONDARY, std::string(res_string(147)));
    }
    if (g->flags & EDGE_CLOSED) menu->append(ID_SEL_START_POINT, std::string(res_string(88)));
    const int mode = m_Doc->GetOperationMode();
    int depth_slot = -1;
    if (slot == EDGE_SLOT_PRIMARY || (slot == EDGE_SLOT_SECONDARY && mode != MODE_SWEPT)) {
      depth_slot = slot;
    } else if (slot == EDGE_SLOT_SECTION && mode == MODE_SWEPT && m_Doc->GetEdge(EDGE_SLOT_PRIMARY, 1)) {
      // The cross-section's depth is that of the Primary group it was placed on.
      depth_slot = EDGE_SLOT_PRIMARY;
      // The depth command edits the group in m_PickedEdge, so it is redirected from the section to
      // the Primary group.
      m_Doc->m_PickedEdge = EDGE_SLOT_PRIMARY;
    }
    PT3 start;
    if (depth_slot >= 0 && edge_start_point(m_Doc->GetEdge(depth_slot, 1), &start))
      menu->append(ID_SEL_DEPTH, format_value(res_string(142), " %3.3lf", start.z));
    return menu->size() > 0;
  }
  // The pointer takes over the list that PickEntitiesPerLayer hands out; null is a possible result
  // and is tested next.
  ListPtr hits(PickEntitiesPerLayer(p, PickClassMask()));
  if (!hits || hits->count == 0) return false;
  for (DML_NODE* n = hits->first; n; n = n->next) {
    const ENTITY* e = static_cast<const ENTITY*>(n->record);
    // An entity may name a layer slot that holds no layer (a damaged session).
    const LAYER_REC* layer = m_Doc->GetLayer(e->layer);
    std::string name;
    if (layer) name = layer->full_name.empty() ? std::string(layer->name) : layer->full_name;
    menu->append(ID_POPUP_LAYER_ROW, std::string(res_string(143)) + " " + name);
    // The layer rows are information only and cannot be chosen.
    menu->items.back().enabled = false;
  }
  return true;
}

// --- the Selection commands ------------------------------------------------------------------------

void CQuenvarView::RegisterSelectionCommands() {
  platform::CommandTable& t = m_Commands;
  auto any_group = [this](platform::CmdUI& ui) {
    bool any = false;
    for (int i = EDGE_SLOT_CHAIN; i <= EDGE_SLOT_SECONDARY; ++i) any = any || m_Doc->GetEdge(i, 1);
    ui.Enable(any);
  };
  auto move_to = [this](int slot) {
    // The chain group goes to its new slot before the chain slot is cleared. The section is
    // updated after that, and the second refresh shows it.
    m_Doc->MoveEdge(slot, EDGE_SLOT_CHAIN);
    m_Doc->ClearEdge(EDGE_SLOT_CHAIN);
    m_Doc->RefreshViews(HINT_GROUPS);
    m_Doc->UpdateSweptSection();
    m_Doc->RefreshViews(HINT_GROUPS);
  };
  auto can_move = [this](platform::CmdUI& ui) {
    const EDGE* g = m_Doc->GetEdge(EDGE_SLOT_CHAIN, 1);
    ui.Enable(m_Doc->m_GroupsNeeded >= 2 && g && g->enabled);
  };
  t.on(ID_SEL_PRIMARY, [move_to] { move_to(EDGE_SLOT_PRIMARY); });
  t.on_update(ID_SEL_PRIMARY, can_move);
  t.on(ID_SEL_SECONDARY, [move_to] { move_to(EDGE_SLOT_SECONDARY); });
  t.on_update(ID_SEL_SECONDARY, can_move);
  t.on(ID_SEL_CLEAR_ALL, [this] {
    // A pending start-point pick makes no sense once the groups are gone, so it is cancelled and
    // the cursor set back.
    m_StartPickArmed = 0;
    m_Doc->ClearEdges();
    OnSetCursor();
  });
  t.on(ID_SEL_OFFSET_SIDE, [this] { OnChangeOffsetSide(); });
  t.on_update(ID_SEL_OFFSET_SIDE, any_group);
  t.on(ID_SEL_REVERSE, [this] { OnReverseDirection(); });
  t.on_update(ID_SEL_REVERSE, any_group);
  t.on(ID_SEL_START_POINT, [this] {
    // The next left click is now taken as the start point. The markers are switched on because
    // PickStartPoint accepts only groups that show them.
    m_StartPickArmed = 1;
    if (m_Doc->m_PickedEdge >= 0)
      m_Doc->ShowEdgeMarkers(m_Doc->m_PickedEdge);
    else
      m_Doc->ShowAllEdgeMarkers();
    m_Doc->RefreshViews(HINT_GROUPS);
    OnSetCursor();
  });
  t.on_update(ID_SEL_START_POINT, [this](platform::CmdUI& ui) {
    const EDGE* g = m_Doc->GetEdge(EDGE_SLOT_CHAIN, 1);
    // The first group present, in the order chain, primary, secondary, decides alone. A closed
    // Primary group does not enable the command while an open chain group exists.
    if (!g) g = m_Doc->GetEdge(EDGE_SLOT_PRIMARY, 1);
    if (!g) g = m_Doc->GetEdge(EDGE_SLOT_SECONDARY, 1);
    ui.Enable(g && (g->flags & EDGE_CLOSED));
  });
  t.on(ID_SEL_DEPTH, [this] {
    // With no group picked, the depth meant is that of the centerline.
    if (m_Doc->m_PickedEdge >= 0)
      EditGroupDepth(m_Doc->m_PickedEdge);
    else
      EditCenterlineDepth();
  });
  t.on_update(ID_SEL_DEPTH, any_group);
  auto in_surfrev = [this](platform::CmdUI& ui) { ui.Enable(m_Doc->GetOperationMode() == MODE_SURFREV); };
  t.on(ID_SEL_CENTERLINE_X, [this] { EditCenterlineX(); });
  t.on_update(ID_SEL_CENTERLINE_X, in_surfrev);
  t.on(ID_SEL_CENTERLINE_Y, [this] { EditCenterlineY(); });
  t.on_update(ID_SEL_CENTERLINE_Y, in_surfrev);
  const struct {
    int id, axis;
  } axes[] = {{ID_SEL_AXIS_X, 0}, {ID_SEL_AXIS_Y, 1}};
  for (const auto& a : axes) {
    // The axis is captured by value because the table is a local array that is gone when the
    // handler runs.
    t.on(a.id, [this, axis = a.axis] {
      CENTERLINE_REC c = m_Doc->m_Centerline;
      // Choosing the axis already in force stops here, so no needless commit takes place.
      if (c.axis == axis) return;
      c.axis = axis;
      m_Doc->SetCenterlineRecord(c);
      m_Doc->CommitCenterline();
    });
    t.on_update(a.id, [this, axis = a.axis](platform::CmdUI& ui) {
      ui.Enable(m_Doc->GetOperationMode() == MODE_SURFREV);
      ui.SetCheck(m_Doc->m_Centerline.axis == axis ? 1 : 0);
    });
  }
}
