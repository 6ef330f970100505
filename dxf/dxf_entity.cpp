// Reading and writing DXF entities and tables.
//
// Order: helpers (entity heads, skipping); reading entities (sequences, LWPOLYLINE);
// reading table entries; writing tables; writing entities.
#include "dxf/dxf_entity.h"

#include <string_view>

#include "dxf/dxf_testing.h"

// Reads DXF groups into entity and table records and writes them back. The record path finds a
// group 0 head, makes the record, fills it through its template and then gathers the vertices or
// attributes that follow. The plain path reads a few simple types into a flat struct; when it
// meets something it does not take, it sets the file back so that the record path can read the
// same entity. Between records the file rests just before a group 0, and both paths count on that.
// State bits in the file track open sections, tables and sequences, so writing has to follow
// section order. Setting this switch to 0 turns the plain path off.
int g_dxf_plain_reader = 1;

namespace {

// Reads groups up to the next group 0 and its name; `at` is that group's position.
bool next_head(DXF_FILE* f, std::string_view* name, size_t* at) {
  for (;;) {
    int c = dxf_read_code(f);
    // False covers both the end of the file and a failed read. Callers tell them apart by f->bad
    // and word an error of their own only when it is not set.
    if (c == DXF_END) return false;
    // The position handed out lies before the group 0, so a caller that cannot use the head sets
    // f->pos to it and the head is read again by whoever comes next.
    if (c == 0) {
      *at = f->group_start;
      return dxf_read_line(f, name) != 0;
    }
    if (!dxf_read_value(f, c, nullptr)) return false;
  }
}

// Drops every group up to the next group 0 (set back before it).
bool skip_to_zero(DXF_FILE* f) {
  for (;;) {
    int c = dxf_read_code(f);
    if (c == DXF_END) {
      // A record is closed by the next group 0, so running out of groups here is an error, unless
      // a failed read has already been recorded.
      if (!f->bad) dxf_read_error(f, f->pos, "file ends inside a record");
      return false;
    }
    if (c == 0) {
      // Set back because next_head must see this group 0 as the head of the next record.
      dxf_unread_group(f);
      return true;
    }
    if (!dxf_read_value(f, c, nullptr)) return false;
  }
}

// Words messages such as "POLYLINE is not ended before LINE"; with an empty found the "before"
// part is left out.
void end_error(DXF_FILE* f, size_t at, std::string_view found, const char* inside) {
  std::string msg = std::string(inside) + " is not ended";
  if (!found.empty()) msg += " before " + std::string(found);
  dxf_read_error(f, at, msg.c_str());
}

// The types whose empty group 7 is replaced by STANDARD in read_body.
bool has_style(int type) {
  return type == DXF_TEXT || type == DXF_ATTDEF || type == DXF_ATTRIB;
}

// Reads the body of a made record: template groups, then extended data (dropped: no
// application is registered).
bool read_body(DXF_FILE* f, DXF_ENTITY* e) {
  int lt = 0, col = 0;
  int r = dxf_read_record(f, dxf_entity_values(e), dxf_entity_tmpl(e), &lt, &col);
  // Remembers whether the groups were present, not their values: dxf_write_entity passes the
  // negated flags on, so a record read without a linetype or color can be written without one.
  e->no_linetype = lt ? 0 : 1;
  e->no_color = col ? 0 : 1;
  if (r == DXF_END) return false;
  if (r == 1001 && !skip_to_zero(f)) return false;
  if (has_style(e->type) && dxf_get_string(e, 7).empty()) dxf_set_string(e, 7, "STANDARD");
  return true;
}

// VERTEX or ATTRIB records up to SEQEND into the owner's list.
bool read_sequence(DXF_FILE* f, DXF_ENTITY* owner, int sub_type) {
  // Returns true with the file past the SEQEND record, or before the next head when a POLYLINE has
  // neither vertices nor SEQEND. On false the owner keeps the members appended so far, and the
  // caller frees it.
  const std::string_view sub_name = dxf_entity_name(sub_type);
  const char* inside = sub_type == DXF_VERTEX ? "POLYLINE" : "INSERT's ATTRIB sequence";
  bool first = true;
  for (;;) {
    std::string_view name;
    size_t at = 0;
    if (!next_head(f, &name, &at)) {
      if (!f->bad) end_error(f, f->pos, "end of file", inside);
      return false;
    }
    if (name == "SEQEND") return skip_to_zero(f);
    if (name != sub_name) {
      // The foreign head is given back in both cases below, the tolerated one and the error.
      f->pos = at;
      // A POLYLINE without vertices may come without SEQEND.
      if (first && sub_type == DXF_VERTEX) return true;
      end_error(f, at, name, inside);
      return false;
    }
    first = false;
    DXF_ENTITY* sub = dxf_new_entity(sub_type, f);
    if (!sub) return false;
    // Until the append succeeds the sub-record belongs to this function, so a failure of either
    // step frees it here.
    if (!read_body(f, sub) || !dxf_entity_append_sub(owner, sub)) {
      dxf_free_entity(sub);
      return false;
    }
  }
}

// An LWPOLYLINE as the equivalent POLYLINE with its VERTEX list.
DXF_ENTITY* read_lwpolyline(DXF_FILE* f, int* more) {
  DXF_ENTITY* pl = dxf_new_entity(DXF_POLYLINE, f);
  if (!pl) return nullptr;
  // Vertices wait here instead of going straight into the polyline, because their layer and
  // elevation come from groups of the whole record and are known for certain only at its end.
  std::vector<DXF_ENTITY*> verts;
  verts.reserve(16);
  // The vertex that groups 20, 40, 41 and 42 belong to. It is null until the first group 10; such
  // groups met before that are read and dropped.
  DXF_ENTITY* cur = nullptr;
  double elevation = 0, width = 0;
  bool has_width = false;
  int flags = 0;
  bool ok = true;
  std::string text;
  pl->no_linetype = pl->no_color = 1;
  pl->from_lw = 1;
  for (;;) {
    int c = dxf_read_code(f);
    if (c == DXF_END) {
      if (!f->bad) dxf_read_error(f, f->pos, "file ends inside an LWPOLYLINE");
      ok = false;
      break;
    }
    if (c == 0) {
      dxf_unread_group(f);
      break;
    }
    double d = 0;
    int32_t i = 0;
    std::string_view s;
    switch (c) {
      case 10:
        // A group 10 starts a new vertex, so the number of vertices follows from the groups met
        // and no count group is consulted.
        if (!(ok = dxf_read_real(f, &d))) break;
        cur = dxf_new_entity(DXF_VERTEX, f);
        if (!cur) {
          ok = false;
          break;
        }
        verts.push_back(cur);
        dxf_set_real(cur, 10, d);
        break;
      case 20:
      case 40:
      case 41:
      case 42:
        if ((ok = dxf_read_real(f, &d)) && cur) dxf_set_real(cur, c, d);
        break;
      case 38: ok = dxf_read_real(f, &elevation); break;
      case 43:
        ok = dxf_read_real(f, &width);
        has_width = true;
        break;
      case 70: ok = dxf_read_int(f, &flags); break;
      case 5:
      case 6:
      case 8:
        if ((ok = dxf_read_line(f, &s))) {
          dxf_decode_text(f, s, &text);
          dxf_set_string(pl, c, text);
        }
        if (c == 6) pl->no_linetype = 0;
        break;
      case 62:
      case 67:
        if ((ok = dxf_read_int(f, &i))) dxf_set_int(pl, c, i);
        if (c == 62) pl->no_color = 0;
        break;
      case 39:
      case 210:
      case 220:
      case 230:
        if ((ok = dxf_read_real(f, &d))) dxf_set_real(pl, c, d);
        break;
      case 1001:
        // Only the code of this group has been read, not its value. Setting it back lets
        // skip_to_zero start at a code again.
        dxf_unread_group(f);
        ok = skip_to_zero(f);
        break;
      default: ok = dxf_read_value(f, c, nullptr); break;
    }
    // The break inside the switch leaves only the switch, so the loop is left here. After extended
    // data the file already stands before the next group 0.
    if (!ok || c == 1001) break;
  }
  if (!ok) {
    // The vertices are not in the polyline's list yet, so freeing the polyline would not reach
    // them.
    for (DXF_ENTITY* v : verts) dxf_free_entity(v);
    dxf_free_entity(pl);
    return nullptr;
  }
  dxf_set_real(pl, 30, elevation);
  // Keeps bits 1 and 128 and drops the rest: a value of 131 is stored as 129.
  dxf_set_int(pl, 70, flags & (1 | 128));
  // A constant width becomes the polyline's start and end width, and is set only when group 43 was
  // present.
  if (has_width) {
    dxf_set_real(pl, 40, width);
    dxf_set_real(pl, 41, width);
  }
  const std::string& layer = dxf_get_string(pl, 8);
  bool one_by_one = (f->state & DXF_ST_VERTEX_ONE) != 0;
  for (size_t k = 0; k < verts.size(); ++k) {
    DXF_ENTITY* v = verts[k];
    dxf_set_string(v, 8, layer);
    dxf_set_real(v, 30, elevation);
    // In one-by-one mode the vertices are queued in the file, and the following calls of
    // dxf_read_next_entity hand them out before reading on.
    if (one_by_one) {
      f->pending.push_back(v);
    } else if (!dxf_entity_append_sub(pl, v)) {
      // Vertices before k already belong to the polyline and go with it; those from k on still
      // have to be freed one by one.
      for (size_t j = k; j < verts.size(); ++j) dxf_free_entity(verts[j]);
      dxf_set_error(f, DXF_ERR_MEMORY);
      dxf_free_entity(pl);
      return nullptr;
    }
  }
  // No SEQEND follows an LWPOLYLINE in the file, so this bit is cleared when the last queued
  // vertex is handed out.
  if (one_by_one && !f->pending.empty()) f->state |= DXF_ST_SEQUENCE;
  *more = 1;
  return pl;
}

// Gives dxf_skipped_types something to refer to when there is no file.
const std::map<std::string, int> k_no_skips;

}  // namespace

// --- reading entities ------------------------------------------------------------------------------

DXF_ENTITY* dxf_read_next_entity(DXF_FILE* f, int* more) {
  int dummy;
  // Null with *more at 1 means that a record of unknown type was skipped and reading can go on.
  // Null with *more at 0 means the end of the section or block, or a failure.
  if (!more) more = &dummy;
  *more = 0;
  if (!f || !(f->mode & DXF_MODE_READ)) return nullptr;
  // Queued vertices go first, since they precede whatever the file position points at.
  if (!f->pending.empty()) {
    DXF_ENTITY* e = f->pending.front();
    f->pending.erase(f->pending.begin());
    if (f->pending.empty()) f->state &= ~DXF_ST_SEQUENCE;
    *more = 1;
    return e;
  }
  for (;;) {
    std::string_view name;
    size_t at = 0;
    if (!next_head(f, &name, &at)) {
      if (!f->bad) end_error(f, f->pos, "end of file", "section or block");
      return nullptr;
    }
    if (name == "ENDSEC" && (f->state & DXF_ST_IN_BLOCK)) {  // the block's ENDBLK is missing
      f->state &= ~(DXF_ST_SEQUENCE | DXF_ST_IN_BLOCK);
      end_error(f, at, name, "block");
      // The ENDSEC is left unread, so the end of the section can still be met after the block has
      // been given up.
      f->pos = at;
      return nullptr;
    }
    // The regular end. Unlike in the error cases around it, the head stays consumed.
    if (name == "ENDSEC" || name == "ENDBLK") {
      f->state &= ~(DXF_ST_SEQUENCE | DXF_ST_IN_BLOCK);
      return nullptr;
    }
    if (name == "SEQEND") {
      // Ends a sequence read one by one; a stray one is dropped.
      f->state &= ~DXF_ST_SEQUENCE;
      if (!skip_to_zero(f)) return nullptr;
      continue;
    }
    if (name == "EOF" || name == "SECTION" || name == "BLOCK") {
      end_error(f, at, name, "section or block");
      f->pos = at;
      return nullptr;
    }
    if (name == "LWPOLYLINE") return read_lwpolyline(f, more);
    int type = dxf_entity_type_from_name(name);
    if (!type) {
      // The position and a count by type name are kept for a later report; the record itself is
      // passed over.
      f->skipped.push_back(static_cast<int64_t>(at));
      ++f->skipped_types[std::string(name)];
      dxf_set_error(f, DXF_ERR_UNKNOWN_TYPE);
      if (!skip_to_zero(f)) return nullptr;
      *more = 1;
      return nullptr;
    }
    DXF_ENTITY* e = dxf_new_entity(type, f);
    if (!e) return nullptr;
    bool ok = read_body(f, e);
    if (ok && type == DXF_POLYLINE && !(f->state & DXF_ST_VERTEX_ONE))
      ok = read_sequence(f, e, DXF_VERTEX);
    if (ok && type == DXF_INSERT && !(f->state & DXF_ST_ATTRIB_ONE)) {
      // Attributes follow only when the next entity is an ATTRIB; group 66 is not consulted.
      size_t save = f->pos;
      std::string_view next;
      size_t next_at = 0;
      bool attrib = next_head(f, &next, &next_at) && next == "ATTRIB";
      // The look ahead is undone whatever it found, because read_sequence wants to read the first
      // ATTRIB head itself. Meeting the end of the file while looking does not fail the INSERT.
      if (!f->bad) f->pos = save;
      if (attrib) ok = read_sequence(f, e, DXF_ATTRIB);
    }
    if (!ok) {
      dxf_free_entity(e);
      return nullptr;
    }
    // Marks that a sequence is being handed out member by member; SEQEND or the end of the section
    // or block clears it.
    if ((type == DXF_VERTEX && (f->state & DXF_ST_VERTEX_ONE)) ||
        (type == DXF_ATTRIB && (f->state & DXF_ST_ATTRIB_ONE)))
      f->state |= DXF_ST_SEQUENCE;
    *more = 1;
    return e;
  }
}

// Loops past filtered entities, which are freed here, and past unknown types. Null therefore means
// that the section or block has ended or that reading failed. The layer of the entity returned is
// noted in the file.
DXF_ENTITY* dxf_read_entity(DXF_FILE* f, const DXF_FILTER* filter) {
  for (;;) {
    int more = 0;
    DXF_ENTITY* e = dxf_read_next_entity(f, &more);
    if (e) {
      if (dxf_filter_entity(e, filter)) {
        f->last_layer = dxf_get_string(e, 8);
        return e;
      }
      dxf_free_entity(e);
    }
    if (!more) return nullptr;
  }
}

// --- reading plain entities -------------------------------------------------------------------------

namespace {

// Groups as the record reader takes them, without recording errors: anything it would
// refuse or treat otherwise makes the plain reader give up (and the file is set back).
struct PlainGroups {
  DXF_FILE* f;
  std::string_view value;  // of the group just read

  // The next group (dxf_read_raw_group).
  int next() { return dxf_read_raw_group(f, &value); }
  // The value as dxf_read_line hands it out: up to the first zero or CR.
  std::string_view text() const {
    // Cutting at the CR makes a name from a file with CR LF line ends compare equal to "LINE".
    for (size_t i = 0; i < value.size(); ++i)
      if (value[i] == 0 || value[i] == '\r') return value.substr(0, i);
    return value;
  }
  template <class T>
  bool number(T* out) const {
    return dxf_parse_number(value, out);
  }
};

// Turns a group code into a coordinate: 20 with base 10 gives index 1, y; 230 with base 210 gives
// index 2, z. This relies on x, y and z lying next to each other in PT3 in that order.
double* plain_coord(PT3* p, int code, int base) {
  return &(&p->x)[(code - base) / 10];
}

// The groups of a record of the type up to the next group 0 (the file set back before it),
// as dxf_read_record stores them: codes of the template converted by their slot's kind
// (the last of a repeated code kept), other codes passed over. vertex: the record is a
// VERTEX whose point and bulge go there; its 70 is returned in *vertex_flags.
bool plain_body(PlainGroups* g, int type, DXF_PLAIN_ENTITY* out, DXF_PLAIN_VERTEX* vertex,
                int* vertex_flags) {
  const DXF_LAYOUT* L = dxf_template_layout(dxf_entity_template(type, 11));
  if (!L) return false;
  for (;;) {
    // Noted before each group so that the group 0 that ends the record can be given back.
    const size_t at = g->f->pos;
    const int c = g->next();
    if (c < 0 || c == 9 || c == 1001) return false;
    if (c == 0) {
      g->f->pos = at;
      return true;
    }
    // Codes outside the template need no skipping, as next() has already taken their value.
    if (c >= static_cast<int>(L->by_code.size()) || L->by_code[static_cast<size_t>(c)] < 0) continue;
    const DXF_SLOT& s = L->slots[static_cast<size_t>(L->by_code[static_cast<size_t>(c)])];
    if (s.prefix >= 0) return false;
    double d = 0;
    int32_t i = 0;
    switch (s.kind) {
      case DXF_SLOT_STRING:
        // Strings other than the entity's own layer are dropped, a vertex's layer included.
        if (c == 8 && !vertex) dxf_decode_text(g->f, g->text(), &out->layer);
        continue;
      case DXF_SLOT_REAL:
        // Converted even when nothing below stores the code, so a malformed number makes the plain
        // reader give up instead of passing unnoticed.
        if (!g->number(&d)) return false;
        break;
      case DXF_SLOT_INT:
        if (!g->number(&i)) return false;
        break;
      default:
        return false;
    }
    if (vertex) {
      if (c == 10 || c == 20 || c == 30) *plain_coord(&vertex->p, c, 10) = d;
      else if (c == 42) vertex->bulge = d;
      else if (c == 70) *vertex_flags = i;
      continue;
    }
    switch (c) {
      case 10: case 20: case 30: *plain_coord(&out->p10, c, 10) = d; break;
      case 11: case 21: case 31: *plain_coord(&out->p11, c, 11) = d; break;
      case 210: case 220: case 230: *plain_coord(&out->extrusion, c, 210) = d; break;
      case 40: out->radius = d; break;
      case 50: out->angle0 = d; break;
      case 51: out->angle1 = d; break;
      case 62:
        out->color = i;
        out->no_color = 0;
        break;
      case 67: out->space = i; break;
      case 70: out->flags = i; break;
      case 75:
        if (i != 0) return false;  // a curve-fit or spline kind
        break;
      default: break;
    }
  }
}

// A POLYLINE's VERTEX records up to its SEQEND (and the SEQEND's groups), as read_sequence
// reads them.
bool plain_vertices(PlainGroups* g, DXF_PLAIN_ENTITY* out) {
  for (bool first = true;; first = false) {
    // plain_body stops before a group 0, so each pass starts at a head, which can be given back if
    // it is not a VERTEX.
    const size_t at = g->f->pos;
    if (g->next() != 0) return false;
    const std::string_view name = g->text();
    if (name == "SEQEND") {
      for (;;) {
        const size_t end = g->f->pos;
        const int c = g->next();
        // A file that ends within the SEQEND record is left to the record reader, which reports
        // it.
        if (c < 0) return false;
        if (c == 0) {
          g->f->pos = end;
          return true;
        }
      }
    }
    if (name != "VERTEX") {
      if (!first) return false;  // not ended: the record reader words the error
      g->f->pos = at;            // no vertices and no SEQEND
      return true;
    }
    DXF_PLAIN_VERTEX v{{0, 0, 0}, 0};
    int flags = 0;
    if (!plain_body(g, DXF_VERTEX, out, &v, &flags)) return false;
    if (flags & 16) return false;  // a spline frame point: set aside by the import
    out->vertices.push_back(v);
  }
}

// An LWPOLYLINE's groups, as read_lwpolyline takes them.
bool plain_lwpolyline(PlainGroups* g, DXF_PLAIN_ENTITY* out) {
  double elevation = 0;
  DXF_PLAIN_VERTEX* cur = nullptr;
  for (;;) {
    const size_t at = g->f->pos;
    const int c = g->next();
    if (c < 0 || c == 1001) return false;
    if (c == 0) {
      g->f->pos = at;
      break;
    }
    double d = 0;
    int32_t i = 0;
    switch (c) {
      case 10:
        if (!g->number(&d)) return false;
        out->vertices.push_back(DXF_PLAIN_VERTEX{{d, 0, 0}, 0});
        // Taken anew after each push_back, since growth may move the vertices and leave an older
        // pointer dangling.
        cur = &out->vertices.back();
        break;
      case 20:
      case 40:
      case 41:
      case 42:
        // Widths (40, 41) are converted only to check them; y and bulge are stored once a vertex
        // exists.
        if (!g->number(&d)) return false;
        if (cur && c == 20) cur->p.y = d;
        if (cur && c == 42) cur->bulge = d;
        break;
      case 38:
        if (!g->number(&elevation)) return false;
        break;
      case 39:
      case 43:
        if (!g->number(&d)) return false;
        break;
      case 210:
      case 220:
      case 230:
        if (!g->number(&d)) return false;
        *plain_coord(&out->extrusion, c, 210) = d;
        break;
      case 70:
        if (!g->number(&out->flags)) return false;
        break;
      case 62:
      case 67:
        if (!g->number(&i)) return false;
        if (c == 62) {
          out->color = i;
          out->no_color = 0;
        } else {
          out->space = i;
        }
        break;
      case 8: dxf_decode_text(g->f, g->text(), &out->layer); break;
      default: break;  // passed over like the record reader's other groups
    }
  }
  // Applied after the loop because group 38 may come after vertices. The mask on the flags is the
  // one read_lwpolyline uses.
  out->p10.z = elevation;
  out->flags &= 1 | 128;
  for (DXF_PLAIN_VERTEX& v : out->vertices) v.p.z = elevation;
  return true;
}

bool read_plain(DXF_FILE* f, DXF_PLAIN_ENTITY* out) {
  PlainGroups g{f, {}};
  if (g.next() != 0) return false;
  const std::string_view name = g.text();
  int type = 0;
  if (name == "LINE") type = DXF_LINE;
  else if (name == "ARC") type = DXF_ARC;
  else if (name == "CIRCLE") type = DXF_CIRCLE;
  else if (name == "LWPOLYLINE" || name == "POLYLINE") type = DXF_POLYLINE;
  else if (name == "POINT") type = DXF_POINT;
  else return false;
  // Everything is reset before reading, so a caller can use one struct for many entities without
  // values of the last one showing through.
  out->type = type;
  // LINE starts with an L as well, hence the test of the type.
  out->from_lw = name[0] == 'L' && type == DXF_POLYLINE;
  out->layer.clear();
  out->no_color = 1;
  out->color = DXF_NO_COLOR;
  out->space = 0;
  out->p10 = out->p11 = out->extrusion = PT3{0, 0, 0};
  out->radius = out->angle0 = out->angle1 = 0;
  out->flags = 0;
  out->vertices.clear();
  if (out->from_lw) return plain_lwpolyline(&g, out);
  if (!plain_body(&g, type, out, nullptr, nullptr)) return false;
  if (type != DXF_POLYLINE) return true;
  if (out->flags & (16 | 64)) return false;  // meshes: reported by the import
  return plain_vertices(&g, out);
}

}  // namespace

int dxf_read_plain_entity(DXF_FILE* f, DXF_PLAIN_ENTITY* out) {
  // Binary files, queued vertices and the one-by-one modes need the record reader's state
  // handling, so the plain reader declines them without touching the file.
  if (!g_dxf_plain_reader || !f || !out || !(f->mode & DXF_MODE_READ) ||
      (f->mode & DXF_MODE_BINARY) || f->bad || !f->pending.empty() ||
      (f->state & (DXF_ST_VERTEX_ONE | DXF_ST_ATTRIB_ONE | DXF_ST_SEQUENCE)))
    return 0;
  const size_t start = f->pos;
  if (read_plain(f, out)) return 1;
  // Back to the entity's head, so that the record reader can take it from the start. A result of 0
  // thus means "not read here", not the end of the section, and out may be partly filled.
  if (!f->bad) f->pos = start;
  f->group_start = f->pos;
  return 0;
}

const std::map<std::string, int>& dxf_skipped_types(const DXF_FILE* f) {
  return f ? f->skipped_types : k_no_skips;
}

// --- reading table entries ---------------------------------------------------------------------------

DXF_TABLE_ENTRY* dxf_read_table_entry(DXF_FILE* f) {
  // Null stands for the ENDTAB as well as for a failure. The caller owns the entry returned.
  if (!f || !(f->mode & DXF_MODE_READ)) return nullptr;
  for (;;) {
    std::string_view name;
    size_t at = 0;
    if (!next_head(f, &name, &at)) {
      if (!f->bad) end_error(f, f->pos, "end of file", "table");
      return nullptr;
    }
    if (name == "ENDTAB") return nullptr;
    // These records are passed over, so a caller goes straight to the next entry of another kind,
    // or to the end of the table.
    if (name == "BLOCK_RECORD") {
      if (!skip_to_zero(f)) return nullptr;
      continue;
    }
    if (name == "ENDSEC" || name == "TABLE" || name == "SECTION" || name == "EOF") {
      end_error(f, at, name, "table");
      f->pos = at;
      return nullptr;
    }
    int table = dxf_table_type_from_name(name);
    if (table < 0) {
      dxf_set_error(f, DXF_ERR_UNKNOWN_TABLE);
      return nullptr;
    }
    DXF_TABLE_ENTRY* t = dxf_new_table_entry(table, f);
    if (!t) return nullptr;
    int r = dxf_read_record(f, dxf_entry_values(t), dxf_entry_tmpl(t), nullptr, nullptr);
    // A failure while dropping extended data is turned into DXF_END, so that one place below frees
    // the entry.
    if (r == 1001 && !skip_to_zero(f)) r = DXF_END;
    if (r == DXF_END) {
      dxf_free_table_entry(t);
      return nullptr;
    }
    return t;
  }
}

// --- writing tables -------------------------------------------------------------------------------

namespace {

// True while the TABLES section is open: begun, not ended, and neither BLOCKS nor ENTITIES begun
// after it.
bool tables_current(const DXF_FILE* f) {
  return (f->state & DXF_ST_TABLES) && !(f->state & DXF_ST_TABLES_END) &&
         !(f->state & (DXF_ST_BLOCKS | DXF_ST_ENTITIES));
}

}  // namespace

int dxf_begin_table(DXF_FILE* f, int table, int count) {
  const char* name = dxf_table_name(table);
  if (!f || !name || !(f->mode & DXF_MODE_WRITE)) return 0;
  // The first table opens the TABLES section by itself. The test below then refuses tables once
  // the section is over.
  if (!(f->state & DXF_ST_TABLES) && !dxf_begin_tables(f)) return 0;
  if (!tables_current(f)) return 0;
  // Tables do not nest: one still open is ended before the new one starts.
  if ((f->state & DXF_ST_OPEN) && !dxf_end_table(f)) return 0;
  if (!(dxf_write_string_group(f, 0, "TABLE") && dxf_write_string_group(f, 2, name))) return 0;
  // A negative count leaves the group out.
  if (count >= 0 && !dxf_write_int_group(f, 70, count)) return 0;
  f->state |= DXF_ST_OPEN;
  return 1;
}

int dxf_end_table(DXF_FILE* f) {
  if (!f || !(f->state & DXF_ST_OPEN) || !tables_current(f)) return 0;
  if (!dxf_write_string_group(f, 0, "ENDTAB")) return 0;
  f->state &= ~DXF_ST_OPEN;
  return 1;
}

int dxf_write_table_entry(DXF_FILE* f, const DXF_TABLE_ENTRY* t) {
  const char* name = t ? dxf_table_name(t->table) : nullptr;
  if (!f || !name || !(f->mode & DXF_MODE_WRITE)) return 0;
  if (!(f->state & DXF_ST_TABLES) && !dxf_begin_tables(f)) return 0;
  if (!tables_current(f)) return 0;
  // The closing 1, 1 take the place of the linetype and color switches, which dxf_write_entity
  // fills from the entity's flags.
  return dxf_write_string_group(f, 0, name) &&
                 dxf_write_record(f, dxf_entry_values(t), dxf_entry_tmpl(t), 1, 1)
             ? 1
             : 0;
}

DXF_TABLE_ENTRY* dxf_new_layer_entry(DXF_FILE* f, const char* name, int color, int flags,
                                     const char* linetype) {
  DXF_TABLE_ENTRY* t = dxf_new_table_entry(DXF_TBL_LAYER, f);
  if (!t) return nullptr;
  void* v = dxf_entry_values(t);
  const DXF_TEMPLATE* tm = dxf_entry_tmpl(t);
  // Flags are reduced to 0 or 1, so a value of 4 is stored as 1. Numbers are handed to
  // dxf_set_value by address, strings directly.
  int32_t fl = flags ? 1 : 0, col = color;
  dxf_set_value(v, tm, 2, 0, name ? name : "");
  dxf_set_value(v, tm, 70, 0, &fl);
  dxf_set_value(v, tm, 62, 0, &col);
  dxf_set_value(v, tm, 6, 0, linetype ? linetype : "");
  return t;
}

// --- writing entities -------------------------------------------------------------------------------

int dxf_write_entity(DXF_FILE* f, const DXF_ENTITY* e) {
  const DXF_TEMPLATE* tm = dxf_entity_tmpl(e);
  if (!f || !tm || !(f->mode & DXF_MODE_WRITE)) return 0;
  // With neither BLOCKS nor ENTITIES begun, the entity itself opens the ENTITIES section.
  if (!(f->state & (DXF_ST_BLOCKS | DXF_ST_ENTITIES)) && !dxf_begin_entities(f)) return 0;
  bool in_blocks = (f->state & DXF_ST_BLOCKS) && !(f->state & DXF_ST_BLOCKS_END);
  bool in_entities = (f->state & DXF_ST_ENTITIES) && !(f->state & DXF_ST_ENTITIES_END);
  if (!in_blocks && !in_entities) return 0;
  // In the ENTITIES section an INSERT is refused unless its block is listed in f->blocks. Inside
  // BLOCKS the name is not checked.
  if (e->type == DXF_INSERT && !in_blocks) {
    const std::string& block = dxf_get_string(e, 2);
    bool known = false;
    for (const DXF_BLOCK_POS& b : f->blocks) known = known || b.name == block;
    if (!known) return 0;
  }
  bool seq_member = e->type == DXF_VERTEX || e->type == DXF_ATTRIB;
  // Members may have been written singly, without their owner's list. The first entity that is not
  // a member closes that sequence with a SEQEND.
  if ((f->state & DXF_ST_SEQUENCE) && !seq_member && !dxf_write_seqend(f)) return 0;
  if (!(dxf_write_string_group(f, 0, dxf_entity_name(e->type)) &&
        dxf_write_record(f, dxf_entity_values(e), tm, !e->no_linetype, !e->no_color)))
    return 0;
  f->last_layer = dxf_get_string(e, 8);
  if (seq_member) f->state |= DXF_ST_SEQUENCE;
  if (e->type == DXF_POLYLINE || e->type == DXF_INSERT) {
    DML_LIST* subs = dxf_entity_sublist(e);
    if (subs && subs->count > 0) {
      // Writes the members by recursion, which sets the sequence bit, and then the SEQEND. An
      // owner without members gets no SEQEND here, so its vertices or attributes can still be
      // written one by one after it.
      for (DML_NODE* n = subs->first; n; n = n->next)
        if (!dxf_write_entity(f, static_cast<const DXF_ENTITY*>(n->record))) return 0;
      if (!dxf_write_seqend(f)) return 0;
    }
  }
  return 1;
}

DXF_ENTITY* dxf_point_entity(DXF_FILE* f, const PT3* p) {
  // Checked before anything is made, so a null point leaves nothing to free. The caller owns the
  // entity returned.
  if (!p) return nullptr;
  DXF_ENTITY* e = dxf_new_entity(DXF_POINT, f);
  if (!e) return nullptr;
  dxf_set_real(e, 10, p->x);
  dxf_set_real(e, 20, p->y);
  dxf_set_real(e, 30, p->z);
  return e;
}

int dxf_write_point(DXF_FILE* f, const PT3* p, const DXF_PROPS* props) {
  DXF_ENTITY* e = dxf_point_entity(f, p);
  if (!e) return 0;
  dxf_apply_props(f, e, props);
  // The result is kept until the temporary entity has been freed, which happens whether or not
  // writing succeeded.
  int ok = dxf_write_entity(f, e);
  dxf_free_entity(e);
  return ok;
}
