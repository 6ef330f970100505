// The document's layer table and the colour tables between DXF colour numbers, the
// 16-colour palette and screen colours.
//
// Sections: layer records, the layer table and its renaming rule, colours.
//
// A layer keeps its whole name in memory; the 80-byte stored form (session files) holds at
// most 79 characters of it. Lookups compare whole names, so layers whose names share a long
// prefix stay apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/canvas.h"

struct ENTITY_STORE;

// --- layer records --------------------------------------------------------------------------

constexpr int LAYER_NAME_LEN = 80;  // stored name: 79 characters and a zero
constexpr int LAYER_TABLE_CAPACITY = 64;
constexpr int LAYER_REC_STORED_SIZE = 88;

struct LAYER_REC {
  char name[LAYER_NAME_LEN];  // stored form of the name
  short colour;               // palette index
  short index;
  short visible;          // 1 when made
  short count;            // entities imported onto it
  std::string full_name;  // the whole name
};

// New layer record, or null when memory runs out. The stored name keeps 79 characters.
LAYER_REC* layer_new(int index, int colour, const char* name);
void layer_free(LAYER_REC* layer);
// The layer's whole name ("" for null).
const char* layer_name(const LAYER_REC* layer);
// Replaces the layer's name (whole and stored forms).
void layer_set_name(LAYER_REC* layer, const char* name);
// Adds one to the layer's entity count (saturating).
void layer_count_entity(LAYER_REC* layer);

// The 88-byte stored form: name[80], then colour, index, visible, count as little-endian
// 16-bit values.
void layer_pack(const LAYER_REC* layer, unsigned char out[LAYER_REC_STORED_SIZE]);
// New record from its stored form (the name ends at the first zero or after 79 bytes);
// null when memory runs out.
LAYER_REC* layer_unpack(const unsigned char in[LAYER_REC_STORED_SIZE]);

// --- the layer table ----------------------------------------------------------------------------

// What the importers are handed: the document's array of LAYER_TABLE_CAPACITY pointers
// (empty slots are null), the entries in use and the capacity.
struct LAYER_TABLE {
  LAYER_REC** layers;
  short count;
  int capacity;
};

// Index of the first layer named name (whole name, byte for byte), its colour into
// *colour (may be null); -1 when there is none.
int layer_find(const LAYER_TABLE* table, const char* name, int* colour);

// Layer for name and colour (colour -1: any colour). A layer of that name is taken when
// its colour matches or nothing has been imported onto it yet (its colour is then
// replaced); otherwise the renamed layers name_15 .. name_1 are tried and a new one is
// added under the smallest free suffix (name_1 when all are taken). -1 when the table is
// full.
int layer_find_or_add(LAYER_TABLE* table, const char* name, int colour);

// The geometry entities (curves and point markers, hidden ones too) on each of the layers
// 0..n-1 into counts[0..n-1], in one walk over the store.
void layer_count_geometry(ENTITY_STORE* store, int* counts, int n);

// Frees n layer records of the array and clears the pointers.
void layer_free_all(LAYER_REC** layers, int n);
// Frees a heap block of the plain-record allocator when p is not null.
void geo_release(void* p);
// Zeroes n integers.
void ints_clear(int* array, int n);

// --- colours ---------------------------------------------------------------------------------

using platform::PALETTE_SIZE;
constexpr int COLOR_NONE = 15;  // DXF colour 15: no colour group is written

// COLORREF values 0x00BBGGRR by palette index, from the canvas's palette.
constexpr std::array<uint32_t, PALETTE_SIZE> palette_colorrefs() {
  std::array<uint32_t, PALETTE_SIZE> out{};
  for (int i = 0; i < PALETTE_SIZE; ++i) {
    const platform::Rgb& c = platform::kPaletteRgb[i];
    out[i] = uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16;
  }
  return out;
}
inline constexpr std::array<uint32_t, PALETTE_SIZE> g_palette_colors = palette_colorrefs();

// The COLORREF of a palette index; 0 outside 0-15.
uint32_t color_ref(int index);
// Palette index of a DXF colour number; 0 outside 0-15.
int color_from_dxf(int dxf_colour);
// DXF colour number of a palette index; 0 when none.
int color_to_dxf(int index);
// The colour shown against the background: its complement (c XOR 15) when it equals the
// background.
int color_keyed(int colour, int background);
