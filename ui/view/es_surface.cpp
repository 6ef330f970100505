// The entity store's drawing surface over a viewport.
#include "ui/view/es_surface.h"

#include "geometry/curve3.h"
#include "ui/view/view_window.h"

namespace {

CViewport* vp(ES_VIEWPORT* ctx) { return vp_of(ctx); }

int set_color(ES_VIEWPORT* ctx, int index) { return vp(ctx)->SetColor(index); }
int set_dotted(ES_VIEWPORT* ctx, int dotted) { return vp(ctx)->SetDotted(dotted); }
int background(ES_VIEWPORT* ctx) { return vp(ctx)->Background(); }

// View width in world units over the window's client width in pixels.
double world_per_pixel(ES_VIEWPORT* ctx) {
  const vw_view* view = vp(ctx)->View();
  if (!view) return 0;
  double width = 0;
  vw_get_extent(view, &width, nullptr);
  return width / view->pixel_width;
}

// A straight line whose ends fall near the window is drawn from its two pixels; anything
// else goes through the polyliner, which clips to the view.
constexpr int kNearPixels = 1 << 15;

bool near_window(const platform::Point& p, const vw_view* view) {
  return p.x > -kNearPixels && p.y > -kNearPixels && p.x < view->pixel_width + kNearPixels &&
         p.y < view->pixel_height + kNearPixels;
}

// Drawing other than a tool path's polylines: what is gathered goes first, and a path being
// walked is not kept.
void draw_other(ES_VIEWPORT* ctx) {
  vp(ctx)->FlushPaths();
  vp(ctx)->Paths().Spoil();
}

void draw_curve(ES_VIEWPORT* ctx, const CURVE3* curve) {
  draw_other(ctx);
  vw_view* view = vp(ctx)->View();
  if (curve && curve->type == CRV_LINE && view && view->dc && curve->start.t == 0 && curve->end.t == 1) {
    const auto* line = static_cast<const LINE3*>(curve->geometry);
    platform::Point px[2];
    vw_world_to_pixel(&line->p0, view, &px[0]);
    vw_world_to_pixel(&line->p1, view, &px[1]);
    if (near_window(px[0], view) && near_window(px[1], view)) {
      view->dc->polyline(px, 2);
      return;
    }
  }
  vw_draw_curve(curve, nullptr, nullptr, view);
}

void draw_segment(ES_VIEWPORT* ctx, const PT3* a, const PT3* b, ES_PIXEL_MEMO* memo) {
  vw_view* view = vp(ctx)->View();
  if (!view || !view->dc) return;
  platform::Point px[2];
  if (memo && memo->valid && memo->world.x == a->x && memo->world.y == a->y && memo->world.z == a->z)
    px[0] = {memo->x, memo->y};
  else
    vw_world_to_pixel(a, view, &px[0]);
  vw_world_to_pixel(b, view, &px[1]);
  if (memo) *memo = {*b, px[1].x, px[1].y, 1};
  if (near_window(px[0], view) && near_window(px[1], view)) {
    vp(ctx)->Paths().Segment(view->dc, px[0], px[1], vp(ctx)->Dotted());
    return;
  }
  draw_other(ctx);
  LINE3 line;
  CURVE3 curve;
  es_line_curve(a, b, &line, &curve);
  vw_draw_curve(&curve, nullptr, nullptr, view);
}

// A tool path's arc joins the straight motions around it and keeps its points.
void draw_motion_arc(ES_VIEWPORT* ctx, const CURVE3* curve) {
  if (!vp(ctx)->Paths().Arc(vp(ctx)->View(), curve, vp(ctx)->Dotted())) draw_curve(ctx, curve);
}

// A tool path drawn again from what was kept of it for this view: the polylines its walk
// drew, polling for input where the walk did and, when stopped, drawing what the walk had
// gathered by then.
int draw_kept_path(ES_VIEWPORT* ctx, const void* path, uint64_t serial) {
  CViewport* v = vp(ctx);
  vw_view* view = v->View();
  const PathDrawing::KeptPath* kept = view && view->dc ? v->Paths().Kept(path, serial, view) : nullptr;
  if (!kept) return -1;
  v->FlushPaths();
  const platform::Point* px = kept->pixels.data();
  auto draw = [&](size_t from, size_t to) {
    if (to - from > 1) view->dc->polyline(px + from, static_cast<int>(to - from));
  };
  size_t poll = 0;
  for (const PathDrawing::Run& run : kept->runs) {
    v->SetDotted(run.dotted);
    const size_t end = run.start + run.count;
    for (; poll < kept->polls.size() && kept->polls[poll] <= end; ++poll)
      if (redraw_input_pending()) {
        draw(run.start, kept->polls[poll]);
        return 0;
      }
    draw(run.start, end);
  }
  for (; poll < kept->polls.size(); ++poll)
    if (redraw_input_pending()) return 0;
  return 1;
}

void begin_path(ES_VIEWPORT* ctx, const void* path, uint64_t serial) {
  vp(ctx)->FlushPaths();
  vp(ctx)->Paths().BeginPath(path, serial, vp(ctx)->View());
}

void end_path(ES_VIEWPORT* ctx, int completed) { vp(ctx)->Paths().EndPath(vp(ctx)->DC(), completed != 0); }

void draw_line(ES_VIEWPORT* ctx, const PT3* a, const PT3* b) {
  draw_other(ctx);
  vw_view* view = vp(ctx)->View();
  vw_move_to_3d(a, view);
  vw_line_to_3d(b, view);
}

int world_to_pixel(ES_VIEWPORT* ctx, const PT3* p, int* px, int* py) {
  const vw_view* view = vp(ctx)->View();
  if (!view) return 0;
  platform::Point q;
  vw_world_to_pixel(p, view, &q);
  *px = q.x;
  *py = q.y;
  return 1;
}

void square_marker(ES_VIEWPORT* ctx, int px, int py, int r) {
  draw_other(ctx);
  const platform::Point p{px, py};
  if (vp(ctx)->DC()) draw_square_marker(vp(ctx)->DC(), &p, r);
}

void circle_marker(ES_VIEWPORT* ctx, int px, int py, int r) {
  draw_other(ctx);
  const platform::Point p{px, py};
  if (vp(ctx)->DC()) draw_circle_marker(vp(ctx)->DC(), &p, r);
}

int input_pending(ES_VIEWPORT* ctx) {
  vp(ctx)->Paths().MarkPoll();
  return redraw_input_pending();
}

const ES_DRAW_OPS kOps = {set_color,     set_dotted,    background,   world_per_pixel, draw_curve,
                          draw_line,     world_to_pixel, square_marker, circle_marker,   input_pending,
                          draw_segment,  draw_motion_arc, draw_kept_path, begin_path,  end_path};

}  // namespace

const ES_DRAW_OPS* vp_es_draw_ops() { return &kOps; }

void vp_install_es_draw_ops() { es_set_draw_ops(&kOps); }
