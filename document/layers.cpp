// The layer table and the colour tables.
//
// Sections: layer records, stored form, lookup and renaming, counts, colours.
#include "document/layers.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "document/entity_store.h"
#include "geometry/dml.h"

// --- layer records --------------------------------------------------------------------------

static void set_stored_name(LAYER_REC* layer, const std::string& name) {
  // Cuts an overlong name to fit: a 100-character name leaves n at 79, so the last byte of the
  // buffer stays zero.
  size_t n = name.size();
  if (n > LAYER_NAME_LEN - 1) n = LAYER_NAME_LEN - 1;
  // Clearing the whole buffer first supplies the terminator and leaves no bytes of a longer
  // earlier name behind a shorter new one.
  std::memset(layer->name, 0, sizeof layer->name);
  std::memcpy(layer->name, name.data(), n);
}

// The caller owns the record and releases it with layer_free.
LAYER_REC* layer_new(int index, int colour, const char* name) {
  auto* layer = new (std::nothrow) LAYER_REC{};
  if (!layer) return nullptr;
  layer->colour = static_cast<short>(colour);
  layer->index = static_cast<short>(index);
  layer->visible = 1;
  layer->count = 0;
  layer_set_name(layer, name);
  return layer;
}

void layer_free(LAYER_REC* layer) {
  delete layer;
}

const char* layer_name(const LAYER_REC* layer) {
  if (!layer) return "";
  // The pointer refers to the record's own string, so it holds only until the layer is renamed or
  // freed.
  return layer->full_name.c_str();
}

void layer_set_name(LAYER_REC* layer, const char* name) {
  if (!layer) return;
  layer->full_name = name ? name : "";
  // A name read from a file may carry a zero inside; the whole name ends there too.
  layer->full_name.resize(std::strlen(layer->full_name.c_str()));
  // Runs after the cut at the zero, so that both forms are made from the same name.
  set_stored_name(layer, layer->full_name);
}

void layer_count_entity(LAYER_REC* layer) {
  // Stops at 32767, since layer_find_or_add reads a count of 0 as a layer that may still change
  // colour.
  if (layer && layer->count < SHRT_MAX) ++layer->count;
}

// --- stored form ------------------------------------------------------------------------------

static void put16(unsigned char* p, short v) {
  // Going through the unsigned type keeps the bit pattern of negative values: -2 becomes 0xFFFE
  // and is stored as FE FF.
  auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<unsigned char>(u & 0xff);
  p[1] = static_cast<unsigned char>(u >> 8);
}

static short get16(const unsigned char* p) {
  return static_cast<short>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

void layer_pack(const LAYER_REC* layer, unsigned char out[LAYER_REC_STORED_SIZE]) {
  std::memset(out, 0, LAYER_REC_STORED_SIZE);
  // Copies 79 bytes at most, so byte 79 keeps the zero from the memset and ends the name.
  std::memcpy(out, layer->name, LAYER_NAME_LEN - 1);
  put16(out + 80, layer->colour);
  put16(out + 82, layer->index);
  put16(out + 84, layer->visible);
  put16(out + 86, layer->count);
}

LAYER_REC* layer_unpack(const unsigned char in[LAYER_REC_STORED_SIZE]) {
  char name[LAYER_NAME_LEN];
  std::memcpy(name, in, LAYER_NAME_LEN - 1);
  // The stored bytes may hold no zero, and layer_new needs a terminated string.
  name[LAYER_NAME_LEN - 1] = 0;
  LAYER_REC* layer = layer_new(get16(in + 82), get16(in + 80), name);
  if (!layer) return nullptr;
  // layer_new has set visible to 1 and count to 0, so the stored values go in afterwards.
  layer->visible = get16(in + 84);
  layer->count = get16(in + 86);
  return layer;
}

// --- lookup and renaming ------------------------------------------------------------------------

int layer_find(const LAYER_TABLE* table, const char* name, int* colour) {
  if (!table || !table->layers || !name) return -1;
  for (int i = 0; i < table->count && i < table->capacity; ++i) {
    const LAYER_REC* layer = table->layers[i];
    if (layer && layer->full_name == name) {
      if (colour) *colour = layer->colour;
      return i;
    }
  }
  return -1;
}

// Appends a layer at index count; -1 when the table is full or memory runs out.
static int layer_add(LAYER_TABLE* table, const std::string& name, int colour) {
  // The smaller limit wins: a capacity of 100 still gives 64, so the last index used is 63.
  int cap = table->capacity < LAYER_TABLE_CAPACITY ? table->capacity : LAYER_TABLE_CAPACITY;
  if (table->count >= cap) return -1;
  int index = table->count;
  // A new layer needs a palette colour; "any colour" makes it colour 0.
  LAYER_REC* layer = layer_new(index, colour < 0 ? 0 : colour, name.c_str());
  if (!layer) return -1;
  table->layers[index] = layer;
  // Raised only once the record is in its slot, so a failed allocation leaves the table as it was.
  table->count = static_cast<short>(index + 1);
  return index;
}

int layer_find_or_add(LAYER_TABLE* table, const char* name, int colour) {
  if (!table || !table->layers) return -1;
  if (!name) name = "";
  int found = layer_find(table, name, nullptr);
  if (found < 0) return layer_add(table, name, colour);

  LAYER_REC* layer = table->layers[found];
  if (colour == -1 || layer->colour == colour) return found;
  // The count is not raised here. Until the caller reports an entity through layer_count_entity, a
  // request with another colour recolours this same layer.
  if (layer->count == 0) {
    layer->colour = static_cast<short>(colour);
    return found;
  }

  // Taken by another colour that already holds entities: a renamed layer.
  int free_suffix = 0;
  // Counting down leaves the smallest free suffix in free_suffix: with only _1 and _3 taken by
  // other colours, it ends as 2. The loop passes over free names without stopping, so a layer of
  // the right colour at a lower suffix is still found.
  for (int k = 15; k >= 1; --k) {
    std::string candidate = std::string(name) + "_" + std::to_string(k);
    int c = -1;
    int i = layer_find(table, candidate.c_str(), &c);
    if (i >= 0) {
      if (c == colour) return i;
    } else {
      free_suffix = k;
    }
  }
  if (free_suffix == 0) free_suffix = 1;
  return layer_add(table, std::string(name) + "_" + std::to_string(free_suffix), colour);
}

namespace {

struct LayerCounts {
  int* counts;
  int n;
};

int count_on_layer(ENTITY_STORE*, ENTITY* e, void* user) {
  auto* c = static_cast<LayerCounts*>(user);
  if (e->layer >= 0 && e->layer < c->n) ++c->counts[e->layer];
  return 0;
}

}  // namespace

void layer_count_geometry(ENTITY_STORE* store, int* counts, int n) {
  if (!counts || n <= 0) return;
  // Zeroed before the store is checked, so a null store gives all zeros.
  std::memset(counts, 0, sizeof(int) * static_cast<size_t>(n));
  LayerCounts c{counts, n};
  if (store) es_for_each(store, count_on_layer, &c, ES_CLASS_GEOMETRY, ES_ANY);
}

void layer_free_all(LAYER_REC** layers, int n) {
  if (!layers) return;
  for (int i = 0; i < n; ++i) {
    layer_free(layers[i]);
    // With the slot cleared, a second call over the same array deletes only null pointers. The
    // array itself stays with its owner.
    layers[i] = nullptr;
  }
}

void geo_release(void* p) {
  if (p) geo_free(p);
}

void ints_clear(int* array, int n) {
  if (array && n > 0) std::memset(array, 0, sizeof(int) * static_cast<size_t>(n));
}

// --- colours ---------------------------------------------------------------------------------

static const int k_dxf_to_palette[PALETTE_SIZE] = {7, 12, 14, 10, 11, 9, 13, 0,
                                                   8, 1,  2,  3,  4,  5, 6,  15};

uint32_t color_ref(int index) {
  if (index < 0 || index >= PALETTE_SIZE) return 0;
  return g_palette_colors[index];
}

int color_from_dxf(int dxf_colour) {
  if (dxf_colour < 0 || dxf_colour >= PALETTE_SIZE) return 0;
  return k_dxf_to_palette[dxf_colour];
}

int color_to_dxf(int index) {
  // Each palette index stands once in the table, so this undoes color_from_dxf: 1 gives 12, and 12
  // gives 1 again. A result of 0 can mean palette index 7 as well as no match.
  for (int n = 0; n < PALETTE_SIZE; ++n)
    if (k_dxf_to_palette[n] == index) return n;
  return 0;
}

int color_keyed(int colour, int background) {
  // Flipping the low four bits always changes the value and keeps a palette index within 0-15: 7
  // on 7 is shown as 8.
  return colour == background ? (colour ^ 15) : colour;
}
