// Tool-path entities, entity lists, tool paths and the builder context.
//
// Sections: names; records and lists; operation copy and tool path; context; motion and
// command constructors; builders; prologue; position and dump.
#include "machining/tp_entity.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "geometry/arc3.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "platform/atomic_file.h"

// --- names -----------------------------------------------------------------------------------

namespace {

// Indexed by the code itself, so the entries must follow TpeCode from 0 to 14: TPE_LINEAR, code 7,
// is the eighth string. The trailing blanks keep the coordinate columns of tp_dump aligned.
const char* const kMotionNames[] = {
    "TPE_ENTITY_UNDEFINED   ", "TPE_ARC                ", "TPE_CONTOUR_2D         ",
    "TPE_CONTOUR_3D         ", "TPE_HOME               ", "TPE_HOME_RETURN        ",
    "TPE_MACHINE_CS         ", "TPE_LINEAR             ", "TPE_PLUNGE             ",
    "TPE_RAMP_PLUNGE        ", "TPE_RAPID              ", "TPE_RETRACT            ",
    "TPE_RPLUNGE            ", "TPE_TPLUNGE            ", "TPE_NMTYPE (UNDEFINED) ",
};

// Indexed by the code less TPE_FIRST_COMMAND: TPE_DWELL, 111, is found at 111 - 101 = 10.
const char* const kCommandNames[] = {
    "TPE_START              ", "TPE_END                ", "TPE_LINEAR_FEED        ",
    "TPE_SET_PLANE          ", "TPE_SPINDLE            ", "TPE_SPINDLE_SPEED      ",
    "TPE_PLUNGE_FEED        ", "TPE_SET_RAPID_DEPTH    ", "TPE_SET_CUTTING_DEPTH  ",
    "TPE_SET_CLEARANCE_DEPTH", "TPE_DWELL              ", "TPE_WAIT_INPUT         ",
    "TPE_CUTCOMP            ", "TPE_AUXILLARY          ", "TPE_COOLANT            ",
    "TPE_SELECT_TOOL        ", "TPE_OPSTOP             ", "TPE_STOP               ",
    "TPE_PREP_FN            ", "TPE_REWIND             ", "TPE_CALL_SUBPROG       ",
    "TPE_LITERAL            ", "TPE_COMMENT            ", "TPE_MACRO              ",
    "TPE_MESSAGE            ", "TPE_NEW_COORD_SYS      ",
};

// These checks stop the build when a code is added without a name. They compare counts only, so
// two names in the wrong order still compile.
static_assert(sizeof(kMotionNames) / sizeof(kMotionNames[0]) == TPE_LAST_MOTION + 1);
static_assert(sizeof(kCommandNames) / sizeof(kCommandNames[0]) ==
              TPE_LAST_COMMAND - TPE_FIRST_COMMAND + 1);

bool is_motion(int code) {
  return code >= TPE_FIRST_MOTION && code <= TPE_LAST_MOTION;
}
bool is_command(int code) {
  return code >= TPE_FIRST_COMMAND && code <= TPE_LAST_COMMAND;
}

// Centre, end and radius of a 3D arc curve, and the curve itself, into an arc payload.
// The payload owns the curve only when the result is 1.
int arc_fill(CURVE3* curve, TPE_ARC_DATA* d) {
  if (!curve || curve->type != CRV_ARC || !curve->geometry) return 0;
  const auto* arc = static_cast<const ARC3*>(curve->geometry);
  const double r = arc3_centre_radius(arc, &d->centre);
  // A negative radius means there is no usable centre. The centre or the end may already be
  // written by then, but the curve is not yet stored, so it is still the caller's to free.
  if (r < 0 || !cv3_end_pt(curve, &d->end)) return 0;
  d->radius = r;
  d->curve = curve;
  return 1;
}

// An arc too flat for a centre (the 3D kernel calls it straight) is its chord: *end gets
// the end point. Point circles have no move.
bool flat_arc_end(const CURVE3* c, PT3* end) {
  return c && c->type == CRV_ARC && c->geometry &&
         !static_cast<const ARC3*>(c->geometry)->point_circle && cv3_end_pt(c, end);
}

// A 2D arc on the plane Z = z. Returns 1 for an arc, 2 when *flat_end holds the end of a
// flat one, 0 otherwise.
int arc_from_cv2(const CURVE2* arc, double z, TPE_ARC_DATA* d, PT3* flat_end) {
  if (!arc || arc->type != CRV_ARC) return 0;
  // With the X and Y unit vectors as axes and the origin at height z, a 2D point (3, 4) at z = -2
  // becomes (3, 4, -2).
  const PT3 origin{0, 0, z}, u{1, 0, 0}, v{0, 1, 0};
  CURVE3* c = cv2_to_cv3(arc, &origin, &u, &v);
  // The payload now owns c, so this return has to come before the cv3_free below.
  if (arc_fill(c, d)) return 1;
  // The end point is read from c while it still exists; the caller needs it for the straight move
  // that replaces the arc.
  const int r = flat_arc_end(c, flat_end) ? 2 : 0;
  cv3_free(c);
  return r;
}

int arc_from_cv3(const CURVE3* arc, TPE_ARC_DATA* d, PT3* flat_end) {
  if (!arc || arc->type != CRV_ARC) return 0;
  // The payload gets a copy of its own, so the caller keeps arc and may free it while the path
  // lives on.
  CURVE3* c = cv3_dup(arc);
  if (arc_fill(c, d)) return 1;
  cv3_free(c);
  return flat_arc_end(arc, flat_end) ? 2 : 0;
}

// Motions 2-13: a bare PT3, kept for the next one when freed.
bool pt3_payload(int code) { return code >= 2 && code <= 13; }

// Frees a payload by its code: an arc's curve goes with it.
void payload_free(int code, void* payload) {
  if (!payload) return;
  // The curve goes first, because its pointer is lost with the payload record.
  if (code == TPE_ARC) cv3_free(static_cast<TPE_ARC_DATA*>(payload)->curve);
  // The code picks the release routine: new_motion takes points for codes 2 to 13 from
  // geo_block_alloc, while new_payload uses geo_malloc. An entity's etype must therefore not
  // change to another kind once its payload is attached.
  if (pt3_payload(code))
    geo_block_free(payload, sizeof(PT3));
  else
    geo_free(payload);
}

}  // namespace

const char* tpe_name(int code) {
  // The range is tested here instead of with is_motion, because code 0 has a name too but is not a
  // motion.
  if (code >= 0 && code <= TPE_LAST_MOTION) return kMotionNames[code];
  if (is_command(code)) return kCommandNames[code - TPE_FIRST_COMMAND];
  return nullptr;
}

// --- records and lists -----------------------------------------------------------------------

TP_ENTITY* tpe_new(int code, void* payload) {
  if (!payload) return nullptr;
  auto* e = static_cast<TP_ENTITY*>(geo_block_alloc(sizeof(TP_ENTITY)));
  if (!e) {
    // The payload counts as handed over even when this fails, which is why the constructors return
    // the null without freeing anything themselves.
    payload_free(code, payload);
    return nullptr;
  }
  e->etype = code;
  e->data = payload;
  return e;
}

void tpe_free(TP_ENTITY* e) {
  if (!e) return;
  // The payload's kind is read from the entity, so the entity record must be released last.
  payload_free(e->etype, e->data);
  geo_block_free(e, sizeof(TP_ENTITY));
}

// dml_free_with passes each record as a void pointer, so the list code needs this form of
// tpe_free.
void tpe_free_v(void* e) {
  tpe_free(static_cast<TP_ENTITY*>(e));
}

DML_LIST* tp_list_new() {
  return dml_create();
}
DML_LIST* tp_lists_new() {
  return dml_create();
}

int tp_list_append(DML_LIST* list, void* item) {
  if (!list || !item) return 0;
  return dml_append(list, item) ? 1 : 0;
}

void tp_list_free(DML_LIST* list) {
  dml_free_with(list, tpe_free_v);
}

void tp_lists_free(DML_LIST* lists) {
  if (!lists) return;
  // Each record is itself an entity list, so the inner lists are released with their entities
  // first; only the outer list is then left for dml_free.
  for (DML_NODE* n = dml_first(lists); n; n = dml_next(n))
    tp_list_free(static_cast<DML_LIST*>(dml_record(n)));
  dml_free(lists);
}

// --- operation copy and tool path ------------------------------------------------------------

TP_OP_COPY* tp_data_copy(const TP_DATA* tp) {
  if (!tp) return nullptr;
  auto* c = static_cast<TP_OP_COPY*>(geo_malloc(sizeof(TP_OP_COPY)));
  if (!c) return nullptr;
  c->tp_type = tp->tp_type;
  // TP_DATA holds no pointers, so the assignment copies everything, the name included, and later
  // edits of the job do not reach the copy.
  c->data = *tp;
  return c;
}

void tp_data_copy_free(TP_OP_COPY* copy) {
  geo_free(copy);
}

namespace {

// The counter is atomic, so paths made at the same moment on different threads still get different
// numbers. The first one is 1.
uint64_t next_path_serial() {
  static std::atomic<uint64_t> serial{0};
  return ++serial;
}

}  // namespace

TP_PATH* tp_path_new(TP_OP_COPY* op, DML_LIST* lists, int mask) {
  auto* p = static_cast<TP_PATH*>(geo_malloc(sizeof(TP_PATH)));
  // On failure op and lists still belong to the caller; they pass to the path only when one is
  // returned.
  if (!p) return nullptr;
  p->op = op;
  p->lists = lists;
  p->visible_mask = mask;
  p->serial = next_path_serial();
  return p;
}

void tp_path_free(TP_PATH* path) {
  if (!path) return;
  tp_data_copy_free(path->op);
  tp_lists_free(path->lists);
  geo_free(path);
}

void tp_path_free_v(void* path) {
  tp_path_free(static_cast<TP_PATH*>(path));
}

int tp_path_set_visible(TP_PATH* path, int code, int on) {
  if (!path || !is_motion(code)) return 0;
  const int before = path->visible_mask;
  if (on)
    path->visible_mask |= 1 << code;
  else
    path->visible_mask &= ~(1 << code);
  // A new serial is drawn only for a real change. Switching code 7 on when bit 7 (128) is already
  // set leaves the mask and the serial alone, so a drawing kept under that serial stays valid.
  if (path->visible_mask != before) path->serial = next_path_serial();
  return 1;
}

int tp_path_is_visible(const TP_PATH* path, int code) {
  // The code is tested before the path, so a command is reported visible even for a null path,
  // while a motion is not.
  if (!is_motion(code)) return 1;
  if (!path) return 0;
  return (path->visible_mask >> code) & 1;
}

const char* tp_path_name(const TP_PATH* path) {
  if (!path || !path->op) return nullptr;
  // The pointer leads into the path's own copy of the parameters and ends with the path.
  return path->op->data.Name;
}

// --- context ---------------------------------------------------------------------------------

void tp_context_init(const TP_DATA* tp, TP_CONTEXT* ctx) {
  ctx->op_type = tp->tp_type;
  ctx->z_rapid = tp->rapid_depth;
  ctx->z_start = tp->initial_depth;
  ctx->depth = tp->final_depth;
  ctx->allowance = TP_RAPID_ALLOWANCE;
  ctx->tool = tp->tool_id;
  ctx->feed = tp->linear_rate;
  ctx->plunge_feed = tp->plunge_rate;
  ctx->rpm = tp->speed;
  ctx->spindle = TP_SPINDLE_OFF;
  // The ports start with the wanted states; tp_begin_operation reads them from here to make the
  // two commands.
  ctx->port[0] = tp->acc_port1;
  ctx->port[1] = tp->acc_port2;
  // cur_z and the Z of cur_pos start equal, and move_to keeps them so.
  ctx->cur_z = tp->rapid_depth;
  // Not yet known: the prologue's TPE_START sets it. Defined rather than left unset.
  pt3_set(0, 0, tp->rapid_depth, &ctx->cur_pos);
  ctx->arc_number = 0;
}

// --- motion constructors ---------------------------------------------------------------------

namespace {

template <typename T>
T* new_payload() {
  // The memory comes without a constructor call, so the caller has to fill in the record before
  // handing it to tpe_new.
  return static_cast<T*>(geo_malloc(sizeof(T)));
}

// Both forms of the height change together: the 2D moves take their Z from cur_z, the vertical
// ones their X and Y from cur_pos. Updating just one would send the next motion to a mixed
// position.
void move_to(TP_CONTEXT* ctx, const PT3* p) {
  ctx->cur_pos = *p;
  ctx->cur_z = p->z;
}

// A PT3-payload motion to (x, y, z); the context follows only when the entity was made.
TP_ENTITY* new_motion(int code, double x, double y, double z, TP_CONTEXT* ctx) {
  auto* p = static_cast<PT3*>(geo_block_alloc(sizeof(PT3)));
  if (!p) return nullptr;
  pt3_set(x, y, z, p);
  TP_ENTITY* e = tpe_new(code, p);
  // p may be read only when e exists, since tpe_new has already freed it otherwise.
  if (e) move_to(ctx, p);
  return e;
}

}  // namespace

TP_ENTITY* tpe_new_start(const PT3* p, TP_CONTEXT* ctx) {
  auto* d = new_payload<TPE_START_DATA>();
  if (!d) return nullptr;
  d->pos = *p;
  d->op_type = ctx->op_type;
  d->tool = ctx->tool;
  d->feed = ctx->feed;
  d->plunge_feed = ctx->plunge_feed;
  d->allowance = ctx->allowance;
  d->rpm = ctx->rpm;
  d->spindle = ctx->spindle;
  d->port[0] = ctx->port[0];
  d->port[1] = ctx->port[1];
  TP_ENTITY* e = tpe_new(TPE_START, d);
  // START is a command by its code, yet it sets the position, because the motions that follow are
  // built from this point.
  if (e) move_to(ctx, p);
  return e;
}

TP_ENTITY* tpe_new_linear2(const PT2* p, TP_CONTEXT* ctx) {
  // The height carries over from the last motion: after a plunge to -0.5, a move to (2, 3) ends at
  // (2, 3, -0.5).
  return new_motion(TPE_LINEAR, p->x, p->y, ctx->cur_z, ctx);
}

TP_ENTITY* tpe_new_linear3(const PT3* p, TP_CONTEXT* ctx) {
  return new_motion(TPE_LINEAR, p->x, p->y, p->z, ctx);
}

TP_ENTITY* tpe_new_feed_to(const MOT_LINE* line, TP_CONTEXT* ctx) {
  // The start of the line is only a condition here; the motion itself begins wherever the context
  // stands.
  if (!line || !line->has_from || !line->has_to) return nullptr;
  return new_motion(TPE_LINEAR, line->to.x, line->to.y, ctx->cur_z, ctx);
}

TP_ENTITY* tpe_new_rapid2(const PT2* p, TP_CONTEXT* ctx) {
  return new_motion(TPE_RAPID, p->x, p->y, ctx->cur_z, ctx);
}

TP_ENTITY* tpe_new_rapid3(const PT3* p, TP_CONTEXT* ctx) {
  return new_motion(TPE_RAPID, p->x, p->y, p->z, ctx);
}

TP_ENTITY* tpe_new_rapid_z(double z, TP_CONTEXT* ctx) {
  return new_motion(TPE_RAPID, ctx->cur_pos.x, ctx->cur_pos.y, z, ctx);
}

TP_ENTITY* tpe_new_rapid_to(const MOT_LINE* line, TP_CONTEXT* ctx) {
  if (!line || !line->has_to) return nullptr;
  return new_motion(TPE_RAPID, line->to.x, line->to.y, ctx->cur_z, ctx);
}

TP_ENTITY* tpe_new_plunge(double z, TP_CONTEXT* ctx) {
  return new_motion(TPE_PLUNGE, ctx->cur_pos.x, ctx->cur_pos.y, z, ctx);
}

TP_ENTITY* tpe_new_plunge_at(const MOT_POINT* pt, TP_CONTEXT* ctx) {
  if (!pt || !pt->valid) return nullptr;
  // The target is the context's depth, which is Z Final after tp_context_init; to cut another
  // level, depth has to be set before the call.
  return new_motion(TPE_PLUNGE, pt->pt.x, pt->pt.y, ctx->depth, ctx);
}

TP_ENTITY* tpe_new_rplunge(double z, TP_CONTEXT* ctx) {
  return new_motion(TPE_RPLUNGE, ctx->cur_pos.x, ctx->cur_pos.y, z, ctx);
}

// Both go to the line's to-point: a line without one gives no entity.
TP_ENTITY* tpe_new_ramp_to(const MOT_LINE* line, TP_CONTEXT* ctx) {
  if (!line || !line->has_to) return nullptr;
  // X, Y and Z change in one motion, so the tool reaches the depth only at the line's end.
  return new_motion(TPE_RAMP_PLUNGE, line->to.x, line->to.y, ctx->depth, ctx);
}

TP_ENTITY* tpe_new_tplunge_to(const MOT_LINE* line, TP_CONTEXT* ctx) {
  if (!line || !line->has_to) return nullptr;
  return new_motion(TPE_TPLUNGE, line->to.x, line->to.y, ctx->depth, ctx);
}

TP_ENTITY* tpe_new_retract(TP_CONTEXT* ctx) {
  return new_motion(TPE_RETRACT, ctx->cur_pos.x, ctx->cur_pos.y, ctx->z_rapid, ctx);
}

TP_ENTITY* tpe_new_retract_at(const MOT_POINT* pt, TP_CONTEXT* ctx) {
  if (!pt || !pt->valid) return nullptr;
  return new_motion(TPE_RETRACT, pt->pt.x, pt->pt.y, ctx->z_rapid, ctx);
}

TP_ENTITY* tpe_new_retract_to(const MOT_LINE* line, TP_CONTEXT* ctx) {
  if (!line || !line->has_from || !line->has_to) return nullptr;
  // The tool rises while it travels to the line's end, unlike tpe_new_retract, which keeps X and
  // Y.
  return new_motion(TPE_RETRACT, line->to.x, line->to.y, ctx->z_rapid, ctx);
}

// An arc too flat for a centre becomes a TPE_LINEAR to its end, so that the move is kept.
TP_ENTITY* tpe_new_arc(const CURVE2* arc, TP_CONTEXT* ctx) {
  auto* d = new_payload<TPE_ARC_DATA>();
  if (!d) return nullptr;
  PT3 end;
  const int kind = arc_from_cv2(arc, ctx->cur_z, d, &end);
  if (kind != 1) {
    // Freeing the record alone is enough, because arc_fill stores the curve only on success and
    // nothing else hangs on the payload.
    geo_free(d);
    // The end already lies at cur_z, since the arc was placed on that plane, so the straight move
    // stays level like the arc it replaces.
    return kind == 2 ? new_motion(TPE_LINEAR, end.x, end.y, end.z, ctx) : nullptr;
  }
  d->arc_number = 0;
  TP_ENTITY* e = tpe_new(TPE_ARC, d);
  // d belongs to the entity now but stays readable, so the context can take the end point from it.
  if (e) move_to(ctx, &d->end);
  return e;
}

TP_ENTITY* tpe_new_arc3(const CURVE3* arc, TP_CONTEXT* ctx) {
  auto* d = new_payload<TPE_ARC_DATA>();
  if (!d) return nullptr;
  PT3 end;
  const int kind = arc_from_cv3(arc, d, &end);
  if (kind != 1) {
    geo_free(d);
    // Unlike the 2D case, the end keeps the Z of the 3D arc, which may differ from cur_z.
    return kind == 2 ? new_motion(TPE_LINEAR, end.x, end.y, end.z, ctx) : nullptr;
  }
  d->arc_number = ctx->arc_number;
  TP_ENTITY* e = tpe_new(TPE_ARC, d);
  if (e) move_to(ctx, &d->end);
  return e;
}

TP_ENTITY* tpe_new_nmtype(const PT3* p, double value, TP_CONTEXT* ctx) {
  auto* d = new_payload<TPE_NMTYPE_DATA>();
  if (!d) return nullptr;
  d->value = value;
  d->z_rapid = ctx->z_rapid;
  d->pt = *p;
  TP_ENTITY* e = tpe_new(TPE_NMTYPE, d);
  if (e) {
    // The payload keeps the point's own Z, but the context goes to Z Rapid. A point at (1, 2,
    // -0.5) with Z Rapid 1 leaves cur_pos at (1, 2, 1), and the next 2D move runs at height 1.
    PT3 at{p->x, p->y, ctx->z_rapid};
    move_to(ctx, &at);
  }
  return e;
}

// --- command constructors --------------------------------------------------------------------

namespace {

TP_ENTITY* new_int_command(int code, int v) {
  auto* d = new_payload<int>();
  if (!d) return nullptr;
  *d = v;
  // tpe_new frees d when it fails, so nothing is left to clean up here.
  return tpe_new(code, d);
}

TP_ENTITY* new_real_command(int code, double v) {
  auto* d = new_payload<double>();
  if (!d) return nullptr;
  *d = v;
  return tpe_new(code, d);
}

}  // namespace

TP_ENTITY* tpe_new_select_tool(const TP_CONTEXT* ctx) {
  return new_int_command(TPE_SELECT_TOOL, ctx->tool);
}

TP_ENTITY* tpe_new_spindle(int state, TP_CONTEXT* ctx) {
  TP_ENTITY* e = new_int_command(TPE_SPINDLE, state);
  // The state is noted only once the command exists, so a failed allocation does not change the
  // context.
  if (e) ctx->spindle = state;
  return e;
}

// There are two ports: any other index gives no entity.
TP_ENTITY* tpe_new_auxillary(int index, int state, TP_CONTEXT* ctx) {
  // The index is also used on ctx->port below, so the test keeps that write inside its two
  // elements.
  if (index != 0 && index != 1) return nullptr;
  auto* d = new_payload<TPE_AUX_DATA>();
  if (!d) return nullptr;
  d->port = index;
  d->state = state;
  TP_ENTITY* e = tpe_new(TPE_AUXILLARY, d);
  if (e) ctx->port[index] = state;
  return e;
}

TP_ENTITY* tpe_new_linear_feed(const TP_CONTEXT* ctx) {
  return new_real_command(TPE_LINEAR_FEED, ctx->feed);
}

TP_ENTITY* tpe_new_plunge_feed(const TP_CONTEXT* ctx) {
  return new_real_command(TPE_PLUNGE_FEED, ctx->plunge_feed);
}

TP_ENTITY* tpe_new_spindle_speed(const TP_CONTEXT* ctx) {
  return new_real_command(TPE_SPINDLE_SPEED, ctx->rpm);
}

TP_ENTITY* tpe_new_dwell(double seconds) {
  // A dwell needs no context, because it neither moves the tool nor changes a commanded state.
  return new_real_command(TPE_DWELL, seconds);
}

// --- builders --------------------------------------------------------------------------------

namespace {

// Makes one entity and appends it. When the list cannot take it, the entity is freed and
// the context's position is put back to where it was before.
template <typename Make>
int add(DML_LIST* list, TP_CONTEXT* ctx, Make make) {
  // Saved before make runs, because a motion constructor moves the context as soon as its entity
  // exists, before the list has accepted it.
  const PT3 pos = ctx->cur_pos;
  const double z = ctx->cur_z;
  TP_ENTITY* e = make();
  // Nothing needs restoring here: the constructors move the context only after their entity was
  // made.
  if (!e) return 0;
  if (tp_list_append(list, e)) return 1;
  tpe_free(e);
  // Without this the next motion would be built from a point that the list never reaches.
  ctx->cur_pos = pos;
  ctx->cur_z = z;
  return 0;
}

}  // namespace

int tp_add_linear3d(const PT3* p, DML_LIST* list, TP_CONTEXT* ctx) {
  return add(list, ctx, [&] { return tpe_new_linear3(p, ctx); });
}

int tp_add_linear(const PT2* p, DML_LIST* list, TP_CONTEXT* ctx) {
  return add(list, ctx, [&] { return tpe_new_linear2(p, ctx); });
}

int tp_add_arc(const CURVE3* arc, DML_LIST* list, TP_CONTEXT* ctx) {
  return add(list, ctx, [&] { return tpe_new_arc3(arc, ctx); });
}

int tp_add_rapid(const PT2* p, DML_LIST* list, TP_CONTEXT* ctx) {
  return add(list, ctx, [&] { return tpe_new_rapid2(p, ctx); });
}

int tp_add_approach(double z, DML_LIST* list, TP_CONTEXT* ctx) {
  // With Z Start 0 the first motion stops at 0 + 0.07 = 0.07, and the second goes from there to z,
  // for example -0.5. The order matters, as the second takes its X and Y from where the first
  // ended.
  const int a = add(list, ctx, [&] { return tpe_new_rplunge(ctx->z_start + ctx->allowance, ctx); });
  const int b = add(list, ctx, [&] { return tpe_new_plunge(z, ctx); });
  return a && b;
}

int tp_add_retract(DML_LIST* list, TP_CONTEXT* ctx) {
  return add(list, ctx, [&] { return tpe_new_retract(ctx); });
}

int tp_add_plunge(double z, DML_LIST* list, TP_CONTEXT* ctx) {
  return add(list, ctx, [&] { return tpe_new_plunge(z, ctx); });
}

int tp_add_rapid_z(double z, DML_LIST* list, TP_CONTEXT* ctx) {
  return add(list, ctx, [&] { return tpe_new_rapid_z(z, ctx); });
}

int tp_add_dwell(double seconds, DML_LIST* list, TP_CONTEXT* ctx) {
  // ctx is passed only because add saves the position; the dwell leaves it as it was.
  return add(list, ctx, [&] { return tpe_new_dwell(seconds); });
}

// --- prologue --------------------------------------------------------------------------------

int tp_begin_operation(DML_LIST* list, const PT2* start, TP_CONTEXT* ctx) {
  // The start has no height of its own, so it is placed at Z Rapid.
  const PT3 at{start->x, start->y, ctx->z_rapid};
  int ok = add(list, ctx, [&] { return tpe_new_select_tool(ctx); });
  // add gives 0 or 1, so ok stays 1 only when each step succeeded. A failed step does not keep the
  // later ones from being tried.
  ok &= add(list, ctx, [&] { return tpe_new_start(&at, ctx); });
  ok &= add(list, ctx, [&] { return tpe_new_spindle(TP_SPINDLE_CW, ctx); });
  // The port is commanded to the state the context already holds, so tpe_new_auxillary writes the
  // same value back.
  ok &= add(list, ctx, [&] { return tpe_new_auxillary(0, ctx->port[0], ctx); });
  ok &= add(list, ctx, [&] { return tpe_new_auxillary(1, ctx->port[1], ctx); });
  // This must follow START, which put the context at the start point. Before it, cur_pos is still
  // X 0, Y 0 from tp_context_init, and the retract would go there.
  ok &= tp_add_retract(list, ctx);
  ok &= add(list, ctx, [&] { return tpe_new_rapid3(&at, ctx); });
  return ok;
}

int tp_rapid_plunge(DML_LIST* list, TP_CONTEXT* ctx) {
  // The depth is read at the time of the call, so a generator that cuts level by level sets
  // ctx->depth first.
  return tp_add_approach(ctx->depth, list, ctx);
}

int tp_end_operation(DML_LIST* lists, TP_CONTEXT* ctx) {
  auto* list = static_cast<DML_LIST*>(dml_last_record(lists));
  if (!list || !ctx) return 0;
  // The search runs backwards, because commands such as a dwell may follow the last motion and say
  // nothing about where the tool is.
  for (const DML_NODE* n = dml_last(list); n; n = dml_prev(n)) {
    const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
    PT3 at{};
    if (!e || !e->data || !is_motion(e->etype)) continue;
    // An arc is handled apart because tpe_position gives its centre, while the tool stands at its
    // end.
    if (e->etype == TPE_ARC)
      at = static_cast<const TPE_ARC_DATA*>(e->data)->end;
    else if (!tpe_position(e, &at))
      continue;
    // The tolerance keeps rounding from adding a needless retract. With Z Rapid 1, an end at Z
    // -0.5 goes on to the retract, and one at 1 returns here.
    if (!(at.z < ctx->z_rapid - g_geo_tol)) return 1;
    // The retract takes its X and Y from the context, so the context is first set to where the
    // listed motions really end.
    ctx->cur_pos = at;
    ctx->cur_z = at.z;
    return tp_add_retract(list, ctx);
  }
  // Reached when the list holds no motion with a payload, so there is no position to retract from.
  return 1;
}

// --- position and dump -----------------------------------------------------------------------

int tpe_position(const TP_ENTITY* e, PT3* out) {
  if (!e || !e->data) return 0;
  // This payload starts with two reals, so its point cannot be read from the front as below.
  if (e->etype == TPE_NMTYPE) {
    *out = static_cast<const TPE_NMTYPE_DATA*>(e->data)->pt;
    return 1;
  }
  // Every other motion payload, and the start's, begins with its PT3.
  if (is_motion(e->etype) || e->etype == TPE_START) {
    // This relies on the PT3 being the first member: the centre in TPE_ARC_DATA and pos in
    // TPE_START_DATA must stay in front.
    std::memcpy(out, e->data, sizeof(PT3));
    return 1;
  }
  return 0;
}

namespace {

// printf's "%W.Pf" without the locale: a decimal point whatever the user's settings.
void put_fixed(std::string& s, double v, int width, int prec) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
  // to_chars writes no terminating zero, so the length comes from the end pointer. A number too
  // long for the buffer counts as length 0 and prints as blanks.
  const int n = r.ec == std::errc() ? static_cast<int>(r.ptr - buf) : 0;
  // The width is a minimum: 1.5 with width 6 and 3 decimals is "1.500" after one blank, while with
  // 6 decimals its 8 characters go out unpadded.
  if (n < width) s.append(static_cast<size_t>(width - n), ' ');
  s.append(buf, static_cast<size_t>(n));
}

void put_int(std::string& s, int v) {
  s += std::to_string(v);
}

void dump_entity(std::string& s, const TP_ENTITY* e) {
  const int code = e->etype;
  PT3 p;
  // A motion without a payload fails this test and, not being a command, ends in the unrecognized
  // line below.
  if (is_motion(code) && tpe_position(e, &p)) {
    s += tpe_name(code);
    s += ' ';
    put_fixed(s, p.x, 6, 6);
    s += ' ';
    put_fixed(s, p.y, 6, 3);
    s += ' ';
    put_fixed(s, p.z, 6, 3);
    s += '\n';
    return;
  }
  // This return must precede the next tpe_name call, which gives null for unassigned codes, and a
  // null pointer must not be appended to a string.
  if (!is_command(code)) {
    s += "Unrecongnized toolpath entity, etype = ";
    put_int(s, code);
    s += '\n';
    return;
  }
  s += tpe_name(code);
  // Commands other than the three handled here print their name alone, as do these three when they
  // have no payload.
  if (code == TPE_START && e->data) {
    const auto* d = static_cast<const TPE_START_DATA*>(e->data);
    s += "tool: ";
    put_int(s, d->tool);
    s += "  rate: ";
    put_fixed(s, d->feed, 4, 4);
    s += " pl rate: ";
    put_fixed(s, d->plunge_feed, 4, 4);
    s += "  speed: ";
    put_fixed(s, d->rpm, 4, 4);
  } else if (code == TPE_AUXILLARY && e->data) {
    const auto* d = static_cast<const TPE_AUX_DATA*>(e->data);
    s += "Acc Port(";
    put_int(s, d->port);
    // Any nonzero state prints as ON.
    s += d->state ? "): ON" : "): OFF";
  } else if (code == TPE_SELECT_TOOL && e->data) {
    s += "tool: ";
    put_int(s, *static_cast<const int*>(e->data));
  }
  s += '\n';
}

}  // namespace

int tp_dump(const char* file_name, const DML_LIST* list) {
  if (!file_name) return 0;
  std::string text;
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
    if (e) dump_entity(text, e);
  }
  // The whole text is built first and written in one call; a list without entities gives an empty
  // text.
  return platform::atomic_write_file(file_name, text) ? 1 : 0;
}
