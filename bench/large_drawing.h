// A large drawing for the benchmarks: lines, arcs, circles and closed polylines at random
// places on the 20 layers of its layer table, one entity in ten in a colour of its own, as a
// DXF R12 program writes them or as an R2000 one does (handles, owners, subclass markers,
// LWPOLYLINE), without units (so that no job takes it for another unit system). Each layout
// is written once per run into a temporary file, removed at exit.
//
// The full case, 420,000 entities (about 50 MB in R12 and 63 MB in R2000), is written when
// the environment has MC_BENCH_FULL=1; otherwise a tenth of it, so that a CI run stays short.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace bench_dxf {

struct LargeDrawing {
  std::string path;
  long long bytes = 0;
  int entities = 0;
};

constexpr int kFullEntities = 420000;
constexpr int kLayers = 20;

inline bool full_size() {
  const char* v = std::getenv("MC_BENCH_FULL");
  return v && *v && *v != '0';
}

inline int large_entity_count() { return full_size() ? kFullEntities : kFullEntities / 10; }

namespace detail {

// Group lines into a buffer that goes to the file a megabyte at a time.
struct Writer {
  FILE* fp;
  std::string s;
  long long bytes = 0;
  unsigned handle = 0x100;

  void put(int code, const char* v) {
    char buf[96];
    const int n = std::snprintf(buf, sizeof buf, "%3d\n%s\n", code, v);
    s.append(buf, static_cast<size_t>(n));
  }
  void put(int code, int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%6d", v);
    put(code, buf);
  }
  void put(int code, double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    put(code, buf);
  }
  void point(int code, double x, double y) {
    put(code, x);
    put(code + 10, y);
    put(code + 20, 0.0);
  }
  void flush(bool always = false) {
    if (!always && s.size() < (1u << 20)) return;
    if (std::fwrite(s.data(), 1, s.size(), fp) != s.size()) std::abort();
    bytes += static_cast<long long>(s.size());
    s.clear();
  }
  // The entity's type and common groups; sub is its subclass marker after AcDbEntity.
  void head(bool r2000, const char* type, const char* layer, int colour, const char* sub) {
    put(0, type);
    if (r2000) {
      char h[16];
      std::snprintf(h, sizeof h, "%X", handle++);
      put(5, h);
      put(330, "1F");
      put(100, "AcDbEntity");
    }
    put(8, layer);
    if (colour) put(62, colour);
    if (r2000 && sub) put(100, sub);
  }
};

inline LargeDrawing write(bool r2000, int entities) {
  char name[] = "/tmp/bench_large_XXXXXX.dxf";
  const int fd = mkstemps(name, 4);
  if (fd < 0) std::abort();
  close(fd);
  LargeDrawing out;
  out.path = name;
  Writer w{std::fopen(name, "wb"), {}};
  if (!w.fp) std::abort();
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> pos(0.0, 1000.0), rad(0.5, 20.0), ang(0.0, 360.0);
  char layers[kLayers][16];
  for (int i = 0; i < kLayers; ++i) std::snprintf(layers[i], sizeof layers[i], "Layer %d", i);
  w.put(0, "SECTION");
  w.put(2, "HEADER");
  w.put(9, "$ACADVER");
  w.put(1, r2000 ? "AC1015" : "AC1009");
  w.put(0, "ENDSEC");
  w.put(0, "SECTION");
  w.put(2, "TABLES");
  w.put(0, "TABLE");
  w.put(2, "LAYER");
  w.put(70, kLayers);
  for (int i = 0; i < kLayers; ++i) {
    w.put(0, "LAYER");
    w.put(2, layers[i]);
    w.put(70, 0);
    w.put(62, 1 + i % 7);
    w.put(6, "CONTINUOUS");
  }
  w.put(0, "ENDTAB");
  w.put(0, "ENDSEC");
  w.put(0, "SECTION");
  w.put(2, "ENTITIES");
  for (int i = 0; i < entities; ++i) {
    const char* layer = layers[i % kLayers];
    const int colour = i % 10 == 3 ? 1 + (i / 10) % 7 : 0;
    const int kind = i % 10;
    if (kind < 5) {
      w.head(r2000, "LINE", layer, colour, "AcDbLine");
      const double x = pos(rng), y = pos(rng);
      w.point(10, x, y);
      w.point(11, x + rad(rng), y + rad(rng));
    } else if (kind < 7) {
      w.head(r2000, "ARC", layer, colour, "AcDbCircle");
      w.point(10, pos(rng), pos(rng));
      w.put(40, rad(rng));
      if (r2000) w.put(100, "AcDbArc");
      w.put(50, ang(rng));
      w.put(51, ang(rng));
    } else if (kind < 9) {
      w.head(r2000, "CIRCLE", layer, colour, "AcDbCircle");
      w.point(10, pos(rng), pos(rng));
      w.put(40, rad(rng));
    } else {
      const double x = pos(rng), y = pos(rng);
      if (r2000) {
        w.head(true, "LWPOLYLINE", layer, colour, "AcDbPolyline");
        w.put(90, 5);
        w.put(70, 1);
        for (int v = 0; v < 5; ++v) {
          w.put(10, x + 3.0 * v);
          w.put(20, y + (v % 2 ? 2.0 : 0.0));
          if (v == 2) w.put(42, 0.5);
        }
      } else {
        w.head(false, "POLYLINE", layer, colour, nullptr);
        w.put(66, 1);
        w.point(10, 0.0, 0.0);
        w.put(70, 1);
        for (int v = 0; v < 5; ++v) {
          w.put(0, "VERTEX");
          w.put(8, layer);
          w.point(10, x + 3.0 * v, y + (v % 2 ? 2.0 : 0.0));
          if (v == 2) w.put(42, 0.5);
        }
        w.put(0, "SEQEND");
        w.put(8, layer);
      }
    }
    ++out.entities;
    w.flush();
  }
  w.put(0, "ENDSEC");
  w.put(0, "EOF");
  w.flush(true);
  if (std::fclose(w.fp) != 0) std::abort();
  out.bytes = w.bytes;
  return out;
}

struct Files {
  LargeDrawing d[2];
  Files() {
    const int n = large_entity_count();
    d[0] = write(false, n);
    d[1] = write(true, n);
  }
  ~Files() {
    for (const LargeDrawing& x : d) std::remove(x.path.c_str());
  }
};

}  // namespace detail

// The drawing in the R12 layout (r2000 false) or the R2000 one, written on first use.
inline const LargeDrawing& large_drawing(bool r2000) {
  static detail::Files files;
  return files.d[r2000 ? 1 : 0];
}

}  // namespace bench_dxf
