// Face milling: parallel rows along X over the whole stock top, level by level in Z from
// Z Start down to the facing depth, one-way or zigzag, with an optional finish level. The
// stock's origin is its top corner: the stock reaches from its origin's Z down by its
// Z size. Each row is entered beside the stock, never below the level it cuts.
#pragma once

#include "machining/tp_entity.h"

// Why a Face job is refused (face_check); FACE_OK when it can be cut.
enum FaceCheck : int {
  FACE_OK = 0,
  FACE_XY_STEP_TOO_SMALL = 1,
  FACE_Z_STEP_TOO_SMALL = 2,
  FACE_BAD_NUMBERS = 3,  // stock or depths not finite, or more rows or levels than an int holds
  FACE_BAD_TOOL = 4,     // tool radius not positive or not finite
  FACE_FINAL_ABOVE_START = 5,  // the facing depth (with its finish amount) above Z Start
  FACE_BAD_STOCK = 6,          // a stock size of 0 or below
  FACE_NO_DEPTH = 7,           // Z Final at Z Start: nothing to face
  FACE_RAPID_BELOW_START = 8,  // the rapids would run below Z Start
  FACE_START_ABOVE_STOCK = 9,  // Z Start above the stock's top (its origin's Z)
  FACE_TOO_MANY_LEVELS = 10,   // more than TP_MAX_LEVELS levels of the Z step
};

// Steps whose magnitude is below this are refused: the row or level loop would not end.
constexpr double FACE_MIN_STEP = 0.0001;

// An unchecked Z finish's amount is not used, here and by gen_face_toolpath.
int face_check(const StockDim* stock, const TP_DATA* tp);
const char* face_check_text(int code);  // the message for a refusal; null for FACE_OK

// Appends one entity list holding the whole operation to lists and returns 1. Returns 0
// with nothing appended when face_check refuses the job or memory runs out.
int gen_face_toolpath(const StockDim* stock, const TP_DATA* tp, DML_LIST* lists);
