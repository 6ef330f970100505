// The recording canvas: calls passed on and kept in blocks with their state and extent.
#include "ui/view/canvas_record.h"

#include <algorithm>
#include <climits>

namespace {

using platform::Rect;

// Passes canvas calls on to a target and records them as one list of operations, cut into blocks,
// so that replay can redraw only what may touch given rectangles. The drawing and selecting calls
// go through add, which stores the operation and widens its block's extent. m_state follows the
// selections and the position, and each block starts with a copy of it, so replay can enter a
// block without running those before it. Points and texts lie in side lists that operations refer
// to by index. begin must come first, since it reads the target's present state.
constexpr Rect kEverywhere{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
constexpr Rect kNowhere{0, 0, 0, 0};

// Right and bottom edges are exclusive: {0, 0, 10, 10} and {10, 0, 20, 10} only touch and do not
// overlap.
bool overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// a is the extent gathered so far. While it is empty b replaces it, so kNowhere and {5, 5, 8, 8}
// give {5, 5, 8, 8} and not a box stretched to the origin.
Rect merged(const Rect& a, const Rect& b) {
  if (a.left >= a.right || a.top >= a.bottom) return b;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The pixels of a line between two points lie within their box, both ends included.
Rect line_box(int x0, int y0, int x1, int y1) {
  // The ends may come in either order, and the + 1 makes the exclusive edges take in the last
  // pixel: (10, 4) to (3, 4) gives {3, 4, 11, 5}. Without it a horizontal or vertical line would
  // have an empty box.
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
}

}  // namespace

// The position is not read from the target and starts at {0, 0}, so a move_to belongs before the
// first recorded line_to.
void CanvasRecord::begin(platform::Canvas* target) {
  clear();
  m_target = target;
  if (!target) return;
  // The canvas tells its state only as what a selection replaces.
  m_state.pen = target->select_pen(platform::Pen{0, platform::PenStyle::solid});
  target->select_pen(m_state.pen);
  m_state.brush = target->select_brush(platform::NO_BRUSH);
  target->select_brush(m_state.brush);
  m_state.background = target->set_background(15);
  target->set_background(m_state.background);
  m_state.xor_on = target->set_xor(false);
  target->set_xor(m_state.xor_on);
}

void CanvasRecord::clear() {
  m_target = nullptr;
  m_state = State{};
  m_ops.clear();
  m_blocks.clear();
  m_points.clear();
  m_texts.clear();
}

// Callers change m_state only after this call, so a new block's copy is the state before its first
// operation. Operation 256 opens the second block; if it selects a pen, the block's state still
// has the old pen and the operation brings the new one.
void CanvasRecord::add(Kind kind, const Rect& box, int arg, int count) {
  if (m_ops.size() % kBlockOps == 0) m_blocks.push_back(Block{m_ops.size(), m_state, kNowhere});
  m_ops.push_back(Op{kind, box, arg, count});
  Rect& extent = m_blocks.back().box;
  switch (kind) {
    case LINE:
    case SEGMENT:
      extent = merged(extent, line_box(box.left, box.top, box.right, box.bottom));
      break;
    case POLYLINE:
    case ELLIPSE:
    case RECTANGLE:
    case FILL:
    case TEXT:
      extent = merged(extent, box);
      break;
    // Selections and moves touch no pixels and leave the extent alone.
    default:
      break;
  }
}

platform::Size CanvasRecord::size() const { return m_target ? m_target->size() : platform::Size{0, 0}; }

// The style travels in count, from where apply casts it back. Without a target the call is still
// recorded and the given pen is returned.
platform::Pen CanvasRecord::select_pen(platform::Pen pen) {
  add(PEN, kNowhere, pen.color, static_cast<int>(pen.style));
  m_state.pen = pen;
  return m_target ? m_target->select_pen(pen) : pen;
}

int CanvasRecord::select_brush(int color) {
  add(BRUSH, kNowhere, color);
  m_state.brush = color;
  return m_target ? m_target->select_brush(color) : color;
}

int CanvasRecord::set_background(int color) {
  add(BACKGROUND, kNowhere, color);
  m_state.background = color;
  return m_target ? m_target->set_background(color) : color;
}

bool CanvasRecord::set_xor(bool on) {
  add(XOR, kNowhere, on ? 1 : 0);
  m_state.xor_on = on;
  return m_target ? m_target->set_xor(on) : on;
}

void CanvasRecord::move_to(int x, int y) {
  add(MOVE, Rect{x, y, x, y});
  m_state.pos = {x, y};
  if (m_target) m_target->move_to(x, y);
}

void CanvasRecord::line_to(int x, int y) {
  // The start point is stored with the line, so it can be replayed even when the operations
  // leading to it were skipped.
  add(LINE, Rect{m_state.pos.x, m_state.pos.y, x, y});
  m_state.pos = {x, y};
  if (m_target) m_target->line_to(x, y);
}

// A null pointer or fewer than two points is passed on but not recorded.
void CanvasRecord::polyline(const platform::Point* pts, int n) {
  if (pts && n == 2) {
    add(SEGMENT, Rect{pts[0].x, pts[0].y, pts[1].x, pts[1].y});  // the most common: kept without points
  } else if (pts && n > 2) {
    Rect box = line_box(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) box = merged(box, line_box(pts[i].x, pts[i].y, pts[i].x, pts[i].y));
    // This must precede the insert, as the present size of m_points is the index of the first new
    // point: with 7 points stored and n = 3, arg is 7 and the points become 7 to 9.
    add(POLYLINE, box, static_cast<int>(m_points.size()), n);
    m_points.insert(m_points.end(), pts, pts + n);
  }
  if (m_target) m_target->polyline(pts, n);
}

void CanvasRecord::ellipse(const Rect& r) {
  add(ELLIPSE, r);
  if (m_target) m_target->ellipse(r);
}

void CanvasRecord::rectangle(const Rect& r) {
  add(RECTANGLE, r);
  if (m_target) m_target->rectangle(r);
}

void CanvasRecord::fill_rect(const Rect& r, int color) {
  add(FILL, r, color);
  if (m_target) m_target->fill_rect(r, color);
}

// Its pixels depend on the font: taken to reach everywhere.
void CanvasRecord::text(int x, int y, std::string_view utf8) {
  add(TEXT, kEverywhere, static_cast<int>(m_texts.size()));
  m_points.push_back({x, y});
  // For a text, count is not a number of points but the index of its position in m_points, known
  // once that point is in; arg is the index in m_texts.
  m_ops.back().count = static_cast<int>(m_points.size()) - 1;
  m_texts.emplace_back(utf8);
  if (m_target) m_target->text(x, y, utf8);
}

platform::TextMetrics CanvasRecord::text_metrics() const {
  return m_target ? m_target->text_metrics() : platform::kFixedTextMetrics;
}

int CanvasRecord::text_width(std::string_view utf8) const {
  return m_target ? m_target->text_width(utf8) : Canvas::text_width(utf8);
}

// Clipping is not recorded. replay draws an operation that hits a rectangle whole, under whatever
// clip dc has at that time.
bool CanvasRecord::set_clip(const Rect* rects, int n) { return m_target && m_target->set_clip(rects, n); }

void CanvasRecord::clear_clip() {
  if (m_target) m_target->clear_clip();
}

void CanvasRecord::apply(platform::Canvas* dc, const Op& op) const {
  const Rect& b = op.box;
  switch (op.kind) {
    case PEN:
      dc->select_pen(platform::Pen{op.arg, static_cast<platform::PenStyle>(op.count)});
      break;
    case BRUSH:
      dc->select_brush(op.arg);
      break;
    case BACKGROUND:
      dc->set_background(op.arg);
      break;
    case XOR:
      dc->set_xor(op.arg != 0);
      break;
    case MOVE:
      dc->move_to(b.left, b.top);
      break;
    case LINE:
      dc->move_to(b.left, b.top);
      dc->line_to(b.right, b.bottom);
      break;
    case SEGMENT: {
      const platform::Point ends[2] = {{b.left, b.top}, {b.right, b.bottom}};
      dc->polyline(ends, 2);
      break;
    }
    case POLYLINE:
      dc->polyline(m_points.data() + op.arg, op.count);
      break;
    case ELLIPSE:
      dc->ellipse(b);
      break;
    case RECTANGLE:
      dc->rectangle(b);
      break;
    case FILL:
      dc->fill_rect(b, op.arg);
      break;
    case TEXT:
      dc->text(m_points[static_cast<size_t>(op.count)].x, m_points[static_cast<size_t>(op.count)].y,
               m_texts[static_cast<size_t>(op.arg)]);
      break;
  }
}

void CanvasRecord::replay(platform::Canvas* dc, const std::vector<Rect>& rects) const {
  if (!dc || rects.empty()) return;
  // One box around all rectangles serves as a cheap first test before each rectangle is tried.
  Rect bounds = kNowhere;
  for (const Rect& r : rects) bounds = merged(bounds, r);
  auto hits = [&](const Rect& box) {
    return overlap(bounds, box) && std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return overlap(r, box); });
  };
  State saved;
  bool changed = false;
  for (size_t k = 0; k < m_blocks.size(); ++k) {
    const Block& block = m_blocks[k];
    if (!hits(block.box)) continue;
    const State& s = block.state;
    const platform::Pen pen = dc->select_pen(s.pen);
    const int brush = dc->select_brush(s.brush), background = dc->set_background(s.background);
    const bool xor_on = dc->set_xor(s.xor_on);
    // Only the first replayed block gets dc's own selections back from the select calls; later
    // ones get what this replay had set.
    if (!changed) saved = State{pen, brush, background, xor_on, {0, 0}};
    changed = true;
    dc->move_to(s.pos.x, s.pos.y);
    // A block ends where the next begins: 600 operations make blocks from 0, 256 and 512, the last
    // running to 600.
    const size_t end = k + 1 < m_blocks.size() ? m_blocks[k + 1].first : m_ops.size();
    for (size_t i = block.first; i < end; ++i) {
      const Op& op = m_ops[i];
      const bool ends = op.kind == LINE || op.kind == SEGMENT;
      const Rect box = ends ? line_box(op.box.left, op.box.top, op.box.right, op.box.bottom) : op.box;
      // Relies on the order of Kind: everything from LINE on draws, everything before it only
      // changes state and is applied in any replayed block.
      const bool draws = op.kind >= LINE;
      if (draws && !hits(box)) {
        // A skipped line still has to leave the position at its end, as drawing it would.
        if (op.kind == LINE) dc->move_to(op.box.right, op.box.bottom);
        continue;
      }
      apply(dc, op);
    }
  }
  if (changed) {
    dc->select_pen(saved.pen);
    dc->select_brush(saved.brush);
    dc->set_background(saved.background);
    dc->set_xor(saved.xor_on);
  }
}
