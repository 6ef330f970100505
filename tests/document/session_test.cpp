// Session files of the job document: the golden file of a small job, round trips of a job
// with every operation's tool path, damaged files (every prefix, every count and length
// field), saves that fail, and the mended faults of the document record and the views.
#include "document/session.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/quenvar_doc.h"
#include "document/session_records.h"
#include "document/session_views.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "platform/atomic_file.h"
#include "tests/document/doc_fixture.h"
#include "tests/document/job_paths.h"
#include "tests/document/session_dump.h"
#include "tests/document/session_fixture.h"

namespace fs = std::filesystem;

namespace {

// A CAM view as the session sees it: its state is a record the test sets.
class SessionView : public testhost::RecordingView, public SessionCamView {
 public:
  explicit SessionView(testhost::ScriptedHost* host) : host_(host) {}
  bool save_session_view(SESSION_VIEW* out) const override {
    if (fail_save) return false;
    *out = state;
    return true;
  }
  bool restore_session_view(const SESSION_VIEW& v) override {
    state = v;
    ++restores;
    return true;
  }
  void activate_session_frame() override {
    ++activations;
    host_->active = this;
  }

  SESSION_VIEW state;
  bool fail_save = false;
  int restores = 0;
  int activations = 0;

 private:
  testhost::ScriptedHost* host_;
};

class SessionHost : public testhost::ScriptedHost {
 public:
  platform::DocView* open_new_cam_window(platform::Document* doc, bool visible) override {
    auto view = std::make_unique<SessionView>(this);
    view->visible = visible;
    doc->add_view(view.get());
    active = view.get();
    opened_views.push_back(std::move(view));
    return active;
  }
};

SESSION_VIEW view_state(double seed) {
  SESSION_VIEW v;
  v.frame.left = static_cast<int>(seed * 10);
  v.frame.top = 20;
  v.frame.right = 800;
  v.frame.bottom = 600;
  v.base_width = 4 + seed;
  v.base_height = 3;
  v.azimuth = 30 * seed;
  v.elevation = 45;
  v.world_to_window[0][0] = 0.25;
  v.world_to_window[1][1] = -0.25;
  v.world_to_window[0][3] = v.world_to_window[1][3] = 0.5;
  v.window_to_world[0][0] = 4;
  v.window_to_world[1][1] = -4;
  v.pixel_world_size = 0.005;
  v.centre = PT3{2, 1.5, 0};
  v.half_width = PT3{2, 0, 0};
  v.half_height = PT3{0, 1.5, 0};
  v.zoom = 1;
  v.zoom_step = 1.25;
  v.pan_step = 10;
  v.rotate_step = 15;
  v.display_mask = 0x0f;
  return v;
}

// A tool path made as the builders make one: prologue at (x, 0), plunge, a line, a quarter
// circle, retract.
TP_PATH* small_path(const char* name, double x) {
  TP_DATA tp = jobpaths::job(OP_CONTOUR, name);
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* lists = tp_lists_new();
  DML_LIST* pass = tp_list_new();
  const PT2 start{x, 0}, p1{x + 1, 0};
  tp_begin_operation(pass, &start, &ctx);
  tp_add_plunge(-0.1, pass, &ctx);
  tp_add_linear(&p1, pass, &ctx);
  const PT3 a0{x + 1, 0, -0.1}, a1{x + 2, 1, -0.1}, c{x + 1, 1, -0.1};
  CURVE3* arc = cv3_new_arc_centre(&a0, &a1, &c);
  tp_add_arc(arc, pass, &ctx);
  cv3_free(arc);
  tp_add_retract(pass, &ctx);
  tp_list_append(lists, pass);
  return tp_path_new(tp_data_copy(&tp), lists, 0x7ffe);
}

ENTITY* add_entity(CQuenvarDoc& d, int kind, void* data, int flags, int colour, int layer) {
  ENTITY* e = ent_new(kind, data);
  e->flags = flags;
  e->color = colour;
  e->layer = layer;
  EXPECT_EQ(es_add(&d.m_Store, e), 1);
  return e;
}

class SessionTest : public ::testing::Test {
 protected:
  CQuenvarDoc& make(std::unique_ptr<CQuenvarDoc>* out) {
    *out = std::make_unique<CQuenvarDoc>(&host);
    return **out;
  }
  void SetUp() override {
    docfix::install_shipped_data(host);
    host.write_profile("");
    make(&doc);
  }
  void TearDown() override { platform::atomic_file_fail_after(-1); }

  SessionView* open_view(CQuenvarDoc& d, double seed) {
    auto* v = static_cast<SessionView*>(host.open_new_cam_window(&d, true));
    v->state = view_state(seed);
    return v;
  }

  // The small job of the golden file: everything fixed by the test, nothing from the
  // machine it runs on.
  void small_job(CQuenvarDoc& d) {
    d.m_ProgramFolder = "/opt/quenvar/";
    d.m_SessionFolder = "/home/user/jobs/";
    d.SetSessionName("PLATE.QZS");
    d.m_MaterialCount = 2;
    d.m_Materials[0] = MATERIAL_REC{"Aluminium", 0.002, 800, 300};
    d.m_Materials[1] = MATERIAL_REC{"Mild Steel", 0.001, 350, 100};
    d.m_MaterialsModified = 1;
    d.m_ToolCount = 2;
    d.m_Tools[0] = TOOL_REC{1, 1, 0.25, 2, TOOL_CARBIDE, "1/4 flat end mill"};
    d.m_Tools[1] = TOOL_REC{2, 2, 0.125, 4, TOOL_HSS, "1/8 ball end mill"};
    d.m_ToolsModified = 0;
    d.m_CurrentTool = d.m_Tools[0];
    d.m_CurrentMaterial = d.m_Materials[0];
    d.SetOperationMode(MODE_CONTOUR);
    d.m_OperationName = "Contour 2";
    d.m_OpCounters[MODE_CONTOUR] = 1;
    d.m_TpData = jobpaths::job(OP_CONTOUR, "Contour");
    d.m_TpDataValid = 1;
    d.m_NextToolPathTag = 66;
    d.m_ToolPathCount = 1;
    d.m_EdgeAttr[1].colour = 9;
    d.m_MetricToolLib = "mtoollib.dat";
    d.m_InchToolLib = "itoollib.dat";
    d.m_ToolLibPath = "/home/user/.local/share/quenvar/itoollib.dat";
    d.m_MetricMaterialLib = "mmatlib.dat";
    d.m_InchMaterialLib = "imatlib.dat";
    d.m_MaterialLibPath = "/home/user/.local/share/quenvar/imatlib.dat";
    d.m_Metric = 0;
    d.m_PostDllName = "";
    d.m_PostProcName = "";
    d.m_PostFolder = "/home/user/.local/share/quenvar/Posts/";
    d.m_PostFileCount = 2;
    d.m_PostFiles[0] = "HBX7700.PST";
    d.m_PostFiles[1] = "RS274_INCH.PST";
    d.m_CurrentPostFile = "RS274_INCH.PST";
    d.m_Machine = MACHINE_REC{"RS274 inch", 1, 1, 100, 10000, 3, 0};
    d.m_LastDxfFile = "/home/user/jobs/PLATE.DXF";
    d.m_NcFileName = "PLATE.NC";
    const int first = d.AddLayer("0", 1, 7);
    d.AddLayer("OUTLINE", 1, 4);
    d.m_CurrentColor = 12;
    d.m_CurrentLayer = 1;
    d.m_StockColor = 8;
    d.m_BackgroundColor = 15;
    const StockDim stock{0, 0, 0, 4, 3, 0.5};
    d.SetStock(stock);
    d.AddRecentStock(stock);
    const PT3 p0{0, 0, 0}, p1{2, 0, 0}, w{0, -0.5, 0}, m{1, 1, 0};
    add_entity(d, ENT_CURVE, cv3_new_line(&p0, &p1), ENT_VISIBLE | ENT_PLANE_XY, 4, 1);
    add_entity(d, ENT_CURVE, cv3_new_arc_bulge(&p1, &p0, &w), ENT_VISIBLE | ENT_PLANE_XY, 4, 1);
    add_entity(d, ENT_POINT, point_marker_new(&m, 0.5), ENT_VISIBLE, 14, first);
    add_entity(d, ENT_TOOLPATH, small_path("Contour 1", 0), ENT_VISIBLE, 12, 0);
    platform::WindowPlacement main;
    main.left = 10;
    main.top = 10;
    main.right = 1290;
    main.bottom = 1010;
    host.set_main_placement(main);
    open_view(d, 1);
  }

  // Added to the small job for the full one: every operation's tool path (tagged with a
  // letter, as Go! does), a path of every code, a polycurve and two more views.
  void full_extras(CQuenvarDoc& d) {
    for (int op = OP_POCKET; op <= OP_ENGRAVE; ++op)
      if (TP_PATH* p = jobpaths::operation_path(op)) add_entity(d, ENT_TOOLPATH, p, ENT_VISIBLE, op, 'A' + op);
    add_entity(d, ENT_TOOLPATH, jobpaths::every_code_path(jobpaths::job(OP_CONTOUR, "Every code")),
               ENT_VISIBLE | ENT_HIDDEN, 3, 'Z');
    const PT3 pts[3] = {{0, 3, 0}, {1, 3, 0}, {1, 4, 0}};
    add_entity(d, ENT_CURVE, cv3_new_polycurve_pts(pts, 3), ENT_VISIBLE, 2, 0);
    d.m_ToolPathCount = d.CountToolPaths();
    open_view(d, 2);
    open_view(d, 3);
  }
  void full_job(CQuenvarDoc& d) {
    small_job(d);
    full_extras(d);
  }

  std::string written(CQuenvarDoc& d) {
    std::string out;
    SessionReport r;
    EXPECT_EQ(session_write_mem(&d, &out, &r), SESSION_OK) << r.message;
    return out;
  }

  // What the reader discards by design (the post folder and the post file list, which
  // come from the machine the session is opened on), copied so that writes compare.
  static void take_discarded(CQuenvarDoc& to, const CQuenvarDoc& from) {
    to.m_PostFolder = from.m_PostFolder;
    to.m_PostFileCount = from.m_PostFileCount;
    to.m_PostFiles = from.m_PostFiles;
  }

  // The small job's file and its dump, walked to the end.
  sessdump::Dump small_file(std::string* bytes) {
    small_job(*doc);
    *bytes = written(*doc);
    sessdump::Dump dump = sessdump::dump(*bytes);
    EXPECT_TRUE(dump.complete);
    return dump;
  }

  // Reads bytes into the reused document as File > Open does (its contents cleared first).
  int read_into(CQuenvarDoc& d, const std::string& bytes, SessionReport* r) {
    d.DeleteContents();
    return session_read_mem(&d, bytes.data(), bytes.size(), r);
  }

  SessionHost host;
  std::unique_ptr<CQuenvarDoc> doc;
};

std::string golden_path(const char* name) { return std::string(MC_TEST_DATA) + "/session/" + name; }

// The fuzz target's seeds are the golden file and the round-trip job, written with them.
void update_seed(const char* name, const std::string& bytes) {
  if (!std::getenv("MC_UPDATE_GOLDEN")) return;
  const fs::path dir = fs::path(MC_SOURCE_DIR) / "fuzz" / "corpus" / "session";
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

// After a reviewed change, regenerate the golden file, its dump and the fuzz seeds with
//   MC_UPDATE_GOLDEN=1 ./test_document --gtest_filter='SessionTest.*'
TEST_F(SessionTest, GoldenFileOfASmallJob) {
  small_job(*doc);
  const std::string bytes = written(*doc);
  const sessdump::Dump dump = sessdump::dump(bytes);
  EXPECT_TRUE(dump.complete) << dump.text;
  if (std::getenv("MC_UPDATE_GOLDEN")) {
    fs::create_directories(golden_path(""));
    std::ofstream(golden_path("small_job.qzs"), std::ios::binary) << bytes;
    std::ofstream(golden_path("small_job.dump"), std::ios::binary) << dump.text;
  }
  update_seed("small_job.qzs", bytes);
  EXPECT_EQ(bytes, sessfix::slurp(golden_path("small_job.qzs"))) << "regenerate with MC_UPDATE_GOLDEN=1 after review";
  EXPECT_EQ(dump.text, sessfix::slurp(golden_path("small_job.dump")));
  // The golden file reads back into the same job.
  std::unique_ptr<CQuenvarDoc> other;
  SessionReport r;
  EXPECT_EQ(read_into(make(&other), sessfix::slurp(golden_path("small_job.qzs")), &r), 1);
  EXPECT_FALSE(r.damaged) << r.message;
  take_discarded(*other, *doc);
  EXPECT_EQ(written(*other), bytes);
}

TEST_F(SessionTest, FullJobRoundTripsAndWritesTheSameProgram) {
  full_job(*doc);
  EXPECT_EQ(es_count_matching(&doc->m_Store, ES_CLASS_TOOLPATHS, ES_ANY), 10);
  const std::string a = written(*doc);
  ASSERT_TRUE(sessdump::dump(a).complete);
  update_seed("full_job.qzs", a);

  std::unique_ptr<CQuenvarDoc> other;
  CQuenvarDoc& d = make(&other);
  const size_t boxes = host.boxes.size();
  SessionReport r;
  ASSERT_EQ(read_into(d, a, &r), 1);
  EXPECT_FALSE(r.damaged) << r.message;
  EXPECT_EQ(host.boxes.size(), boxes);
  take_discarded(d, *doc);
  EXPECT_EQ(written(d), a);
  EXPECT_EQ(sessfix::nc_of(&d.m_Store, "restored"), sessfix::nc_of(&doc->m_Store, "original"));

  // The document's record.
  EXPECT_EQ(d.m_SessionHasName, 1);
  EXPECT_EQ(d.m_SessionFileName, "PLATE.QZS");
  EXPECT_EQ(host.captions.back(), d.m_ProgramTitle + " - PLATE.QZS");
  EXPECT_EQ(d.m_ToolCount, 2);
  EXPECT_EQ(host.tool.count(), 2);
  EXPECT_EQ(d.GetOperationMode(), MODE_CONTOUR);
  EXPECT_EQ(d.m_OperationName, "Contour 2");
  EXPECT_EQ(d.m_Layers[1]->full_name, "OUTLINE");
  // The stock is rebuilt from its record, in its colour.
  const ENTITY* stock = es_next(&d.m_Store, 0, ES_CLASS_STOCK, ES_ANY);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(static_cast<const STOCK_DATA*>(stock->data)->dim.sx, 4);
  EXPECT_EQ(stock->color, 8);
  EXPECT_EQ(d.m_RecentStock[0].label, "X4.0 Y3.0 Z0.5");
  EXPECT_FALSE(d.m_RecentStock[1].valid);
  // Three views reopen with their states, the last one active; the main window is placed.
  std::vector<SessionView*> views;
  for (platform::DocView* v : d.views()) views.push_back(dynamic_cast<SessionView*>(v));
  ASSERT_EQ(views.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(views[i]->restores, 1);
    EXPECT_EQ(views[i]->state.azimuth, 30.0 * static_cast<double>(i + 1));
    EXPECT_EQ(views[i]->activations, i == 2 ? 1 : 0);
  }
  EXPECT_EQ(host.active, views[2]);
  EXPECT_EQ(views[2]->title_updates, 1);
  platform::WindowPlacement main;
  ASSERT_TRUE(host.get_main_placement(&main));
  EXPECT_EQ(main.right, 1290);
}

TEST_F(SessionTest, EveryPrefixIsDamagedAndLeavesTheSessionUnnamed) {
  small_job(*doc);
  const std::string bytes = written(*doc);
  const size_t header = 40;
  std::unique_ptr<CQuenvarDoc> other;
  CQuenvarDoc& d = make(&other);
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    const size_t boxes = host.boxes.size();
    SessionReport r;
    const int result = read_into(d, bytes.substr(0, n), &r);
    ASSERT_EQ(result, n < header ? 0 : 1);
    if (!result) continue;
    ASSERT_EQ(r.damaged, 1);
    ASSERT_EQ(d.m_SessionHasName, 0);
    ASSERT_EQ(host.boxes.size(), boxes + 1);
    EXPECT_EQ(host.boxes.back().text, "Error reading session file.  ");
    EXPECT_EQ(host.boxes.back().icon, platform::MbIcon::error);
  }
}

TEST_F(SessionTest, CutInsideTheDatabaseKeepsWhatWasReadAndTheViews) {
  small_job(*doc);
  const std::string bytes = written(*doc);
  const sessdump::Dump dump = sessdump::dump(bytes);
  const size_t point = sessdump::offset_of(dump, "entity 2 kind");
  ASSERT_NE(point, std::string::npos);
  std::unique_ptr<CQuenvarDoc> other;
  CQuenvarDoc& d = make(&other);
  SessionView* view = open_view(d, 7);
  SessionReport r;
  EXPECT_EQ(read_into(d, bytes.substr(0, point + 6), &r), 1);
  EXPECT_EQ(r.damaged, 1);
  EXPECT_NE(r.message.find("ends"), std::string::npos) << r.message;
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_CURVES, ES_ANY), 2);
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_POINTS, ES_ANY), 0);
  EXPECT_FALSE(view->closed);
  EXPECT_EQ(view->state.azimuth, 210);
}

TEST_F(SessionTest, CountAndLengthFieldsOutOfRange) {
  std::string bytes;
  const sessdump::Dump dump = small_file(&bytes);
  std::unique_ptr<CQuenvarDoc> other;
  CQuenvarDoc& d = make(&other);
  int fields = 0;
  for (const sessdump::CountField& f : dump.fields) {
    const int original = le_get16(reinterpret_cast<const unsigned char*>(bytes.data()) + f.offset);
    for (int value : {-1, 0, f.limit, f.limit + 1, 32767}) {
      if (value == original) continue;
      SCOPED_TRACE(f.name + " = " + std::to_string(value));
      std::string bad = bytes;
      le_put16(reinterpret_cast<unsigned char*>(bad.data()) + f.offset, value);
      SessionReport r;
      const int result = read_into(d, bad, &r);
      ASSERT_EQ(result, f.offset < 40 ? 0 : 1);
      if (value > f.limit) {
        EXPECT_EQ(r.damaged, result);
      }
      EXPECT_EQ(d.m_SessionHasName, result && !r.damaged ? 1 : 0);
      EXPECT_LE(d.m_MaterialCount, DOC_MATERIAL_SLOTS);
      EXPECT_LE(d.m_ToolCount, DOC_TOOL_SLOTS);
      EXPECT_LE(d.m_EdgeCount, DOC_EDGE_SLOTS);
      EXPECT_LE(d.m_LayerCount, LAYER_TABLE_CAPACITY);
      EXPECT_LE(static_cast<int>(d.views().size()), SESSION_VIEWS_MAX + 3);
    }
    ++fields;
  }
  EXPECT_GT(fields, 80);
}

TEST_F(SessionTest, DocumentRecordStopsAtTheFirstFailure) {
  std::string bytes;
  const sessdump::Dump dump = small_file(&bytes);
  struct Case {
    const char* field;
    int value;
  } cases[] = {{"4 materials (count)", 41}, {"7 tools (count)", 51}, {"20 group slots (count)", 5},
               {"27 post files (count)", 41}, {"33 layers (count)", 65}, {"views (count)", 11},
               // Values no operation has: damaged records, not program errors.
               {"12 operation mode.mode", 0}, {"12 operation mode.mode", 9}, {"12 operation mode.mode", -3},
               {"18 operation parameters.tp_type", 0}, {"18 operation parameters.tp_type", 9},
               {"entity 3 operation type", 12}};
  std::unique_ptr<CQuenvarDoc> other;
  CQuenvarDoc& d = make(&other);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string bad = bytes;
    const size_t at = sessdump::offset_of(dump, c.field);
    ASSERT_NE(at, std::string::npos);
    le_put16(reinterpret_cast<unsigned char*>(bad.data()) + at, c.value);
    d.m_BackgroundColor = 3;  // the last item: untouched after a failure before it
    SessionReport r;
    host.boxes.clear();
    ASSERT_EQ(read_into(d, bad, &r), 1);
    EXPECT_EQ(r.damaged, 1);
    EXPECT_EQ(d.m_SessionHasName, 0);
    EXPECT_NE(r.message.find(std::to_string(c.value)), std::string::npos) << r.message;
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Error reading session file.  ");
    if (std::string(c.field) != "views (count)" && std::string(c.field).rfind("entity", 0) != 0) {
      EXPECT_EQ(d.m_BackgroundColor, 3);
    }
  }
}

// A number that is not finite wherever the format holds one (the views aside, which are
// refitted) makes the file damaged, as a bad curve end does: the usual message, unnamed.
TEST_F(SessionTest, NonFiniteNumbersAreDamagedRecords) {
  std::string bytes;
  const sessdump::Dump dump = small_file(&bytes);
  std::unique_ptr<CQuenvarDoc> other;
  CQuenvarDoc& d = make(&other);
  int fields = 0;
  for (const auto& [name, at] : dump.doubles) {
    if (name.rfind("view ", 0) == 0) continue;
    for (double value : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
      SCOPED_TRACE(name + " = " + std::to_string(value));
      std::string bad = bytes;
      le_put_double(reinterpret_cast<unsigned char*>(bad.data()) + at, value);
      SessionReport r;
      host.boxes.clear();
      ASSERT_EQ(read_into(d, bad, &r), 1);
      EXPECT_EQ(r.damaged, 1);
      EXPECT_EQ(d.m_SessionHasName, 0);
      EXPECT_EQ(host.boxes.size(), 1u);
      EXPECT_FALSE(r.message.empty());
    }
    ++fields;
  }
  EXPECT_GT(fields, 100);
}

TEST_F(SessionTest, StoredColoursLayersAndMergeStateAreNotTakenAsTheyAre) {
  small_job(*doc);
  doc->m_DxfMergeState[7] = 0x12345678;  // as a pointer would be
  std::string bytes = written(*doc);
  const sessdump::Dump dump = sessdump::dump(bytes);
  auto put32 = [&](const char* field, int32_t v) {
    const size_t at = sessdump::offset_of(dump, field);
    ASSERT_NE(at, std::string::npos) << field;
    le_put32(reinterpret_cast<unsigned char*>(bytes.data()) + at, v);
  };
  auto put16 = [&](const char* field, int v) {
    const size_t at = sessdump::offset_of(dump, field);
    ASSERT_NE(at, std::string::npos) << field;
    le_put16(reinterpret_cast<unsigned char*>(bytes.data()) + at, v);
  };
  // The merge state goes out as zeros; planted bytes are not taken.
  const size_t merge = sessdump::offset_of(dump, "31 DXF merge state (48 bytes)");
  ASSERT_NE(merge, std::string::npos);
  EXPECT_EQ(bytes.substr(merge, 48), std::string(48, '\0'));
  for (size_t i = 0; i < 48; ++i) bytes[merge + i] = static_cast<char>(0xab);
  put32("38 stock colour", 99);
  put32("39 background colour", -5);
  put32("35 current colour", 1 << 20);
  put32("21 slot 1 colour", 16);
  put16("22 picked slot", 9);
  put16("entity 0 layer", 40);  // a slot without a layer
  put16("entity 2 layer", 1);
  std::unique_ptr<CQuenvarDoc> other;
  CQuenvarDoc& d = make(&other);
  SessionReport r;
  ASSERT_EQ(read_into(d, bytes, &r), 1);
  EXPECT_FALSE(r.damaged) << r.message;
  for (int32_t w : d.m_DxfMergeState) EXPECT_EQ(w, 0);
  EXPECT_EQ(d.m_StockColor, 15);
  EXPECT_EQ(d.m_BackgroundColor, 0);
  EXPECT_EQ(d.m_CurrentColor, 15);
  EXPECT_EQ(d.m_EdgeAttr[1].colour, 15);
  EXPECT_EQ(d.m_PickedEdge, -1);
  ENTITY* first = es_next(&d.m_Store, 0, ES_CLASS_CURVES, ES_ANY);
  EXPECT_EQ(first->layer, 0);  // the first layer there is
  ENTITY* point = es_next(&d.m_Store, 0, ES_CLASS_POINTS, ES_ANY);
  EXPECT_EQ(point->layer, 1);
}

class SessionFileTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    dir_ = fs::path(host.root()) / "jobs";
    fs::create_directories(dir_);
    target_ = (dir_ / "PLATE.QZS").string();
  }
  // A second save fails as fn arranges: the result, the old file byte for byte, no
  // temporary left.
  template <typename Fn, typename Undo = void (*)()>
  void expect_failed_save(int want, const char* words, Fn arrange, Undo undo = [] {}) {
    SCOPED_TRACE(words);
    const std::string before = sessfix::slurp(target_);
    arrange();
    SessionReport r;
    const int result = session_write(doc.get(), target_.c_str(), &r);
    undo();
    EXPECT_EQ(result, want);
    EXPECT_NE(r.message.find(words), std::string::npos) << r.message;
    EXPECT_EQ(sessfix::slurp(target_), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
  }
  fs::path dir_;
  std::string target_;
};

TEST_F(SessionFileTest, FailedSavesLeaveTheOldFile) {
  small_job(*doc);
  SessionReport r;
  ASSERT_EQ(session_write(doc.get(), target_.c_str(), &r), SESSION_OK) << r.message;
  EXPECT_EQ(sessfix::slurp(target_), written(*doc));
  full_extras(*doc);  // more to save than before, and more than the writer buffers
  add_entity(*doc, ENT_TOOLPATH, jobpaths::long_path(20000), ENT_VISIBLE, 1, 0);
  const long long size = static_cast<long long>(written(*doc).size());
  ASSERT_GT(size, 300000);

  for (long long at : {0LL, 1000LL, size / 2, size - 1})
    expect_failed_save(SESSION_WRITE_FAILED, "cannot write", [&] { platform::atomic_file_fail_after(at); });
  platform::atomic_file_fail_after(-1);

  // What the reader would refuse is never written: a post file the format cannot name, a
  // number that is not finite, a mode no operation has.
  expect_failed_save(SESSION_UNSTORABLE, "choose it again with Setup > Machine",
                     [&] { doc->m_CurrentPostFile = std::string(255, 'P'); });
  doc->m_CurrentPostFile = "RS274_INCH.PST";
  ENTITY* point = es_next(&doc->m_Store, 0, ES_CLASS_POINTS, ES_ANY);
  auto* marker = static_cast<POINT_MARKER*>(point->data);
  expect_failed_save(SESSION_UNSTORABLE, "not finite", [&] { marker->y = std::numeric_limits<double>::infinity(); });
  marker->y = 1;
  const double rate = doc->m_TpData.linear_rate;
  expect_failed_save(SESSION_UNSTORABLE, "not finite", [&] { doc->m_TpData.linear_rate = std::nan(""); });
  doc->m_TpData.linear_rate = rate;
  expect_failed_save(SESSION_UNSTORABLE, "operation mode", [&] { doc->m_OperationMode = 0; });
  doc->m_OperationMode = MODE_CONTOUR;

  SessionView* view = static_cast<SessionView*>(host.opened_views[1].get());
  expect_failed_save(SESSION_VIEWS_FAILED, "placement", [&] { view->fail_save = true; });
  view->fail_save = false;

  // A folder the user cannot write in (as root: a user without the override).
  const bool root = ::geteuid() == 0;
  expect_failed_save(
      SESSION_CANNOT_CREATE, "cannot create",
      [&] {
        fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        if (root) ::setfsuid(65534);
      },
      [&] {
        if (root) ::setfsuid(0);
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
      });

  EXPECT_EQ(session_write(nullptr, target_.c_str(), &r), SESSION_NO_DOCUMENT);
  ASSERT_EQ(session_write(doc.get(), target_.c_str(), &r), SESSION_OK) << r.message;
  EXPECT_EQ(sessfix::slurp(target_), written(*doc));
}

// Paths kept for information do not stop a save when they are longer than the format
// holds: they are stored empty (the ones the reader discards, cut), and the reader keeps its
// own values, for the library paths the job's libraries in its data folder.
TEST_F(SessionFileTest, LongFoldersDoNotStopASave) {
  small_job(*doc);
  const std::string deep = (dir_ / std::string(140, 'j') / std::string(140, 'k')).string();
  ASSERT_GT(deep.size(), 283u);
  fs::create_directories(deep);
  const std::string target = deep + "/PLATE.QZS";
  doc->m_SessionFolder = deep + "/";
  doc->m_ProgramFolder = deep + "/program/";
  doc->m_LastDxfFile = deep + "/PLATE.DXF";
  doc->m_ToolLibPath = deep + "/data/itoollib.dat";
  doc->m_MaterialLibPath = deep + "/data/imatlib.dat";
  doc->m_PostFolder = deep + "/Posts/";
  doc->m_PostFiles[1] = std::string(251, 'p') + ".PST";  // a name in the listing, not the one in use
  doc->SetSessionName(std::string(250, 'n') + ".QZS");  // the caption grows past the limit
  SessionReport r;
  ASSERT_EQ(session_write(doc.get(), target.c_str(), &r), SESSION_OK) << r.message;

  std::unique_ptr<CQuenvarDoc> other;
  CQuenvarDoc& d = make(&other);
  const std::string own_dxf = d.m_LastDxfFile, own_program = d.m_ProgramFolder;
  ASSERT_EQ(session_read(&d, target.c_str(), &r), 1);
  EXPECT_FALSE(r.damaged) << r.message;
  EXPECT_EQ(d.m_SessionFileName, std::string(250, 'n') + ".QZS");
  EXPECT_EQ(d.m_LastDxfFile, own_dxf);
  EXPECT_EQ(d.m_ProgramFolder, own_program);
  EXPECT_EQ(d.m_ToolLibPath, host.data_folder() + "itoollib.dat");
  EXPECT_EQ(d.m_MaterialLibPath, host.data_folder() + "imatlib.dat");
  // The job is whole.
  EXPECT_EQ(es_count_matching(&d.m_Store, ES_CLASS_SESSION, ES_ANY), es_count_matching(&doc->m_Store, ES_CLASS_SESSION, ES_ANY));
  EXPECT_EQ(d.m_ToolCount, doc->m_ToolCount);
  EXPECT_EQ(d.m_CurrentPostFile, doc->m_CurrentPostFile);
  EXPECT_EQ(sessfix::nc_of(&d.m_Store, "restored"), sessfix::nc_of(&doc->m_Store, "original"));
}

TEST_F(SessionFileTest, ReadThroughTheFile) {
  full_job(*doc);
  ASSERT_EQ(session_write(doc.get(), target_.c_str()), SESSION_OK);
  std::unique_ptr<CQuenvarDoc> other;
  CQuenvarDoc& d = make(&other);
  SessionReport r;
  EXPECT_EQ(session_read(&d, target_.c_str(), &r), 1);
  EXPECT_FALSE(r.damaged) << r.message;
  take_discarded(d, *doc);
  EXPECT_EQ(written(d), sessfix::slurp(target_));
  EXPECT_EQ(session_read(&d, (dir_ / "none.qzs").c_str(), &r), 0);
  EXPECT_FALSE(r.message.empty());
}

TEST_F(SessionTest, ViewCountsAndViewsThatCannotBeRestored) {
  small_job(*doc);
  const std::string bytes = written(*doc);
  const sessdump::Dump dump = sessdump::dump(bytes);
  const size_t at = sessdump::offset_of(dump, "views (count)");
  ASSERT_NE(at, std::string::npos);
  // No views stored: the document's views stay.
  std::string none = bytes.substr(0, at) + std::string(2, '\0');
  std::unique_ptr<CQuenvarDoc> other;
  CQuenvarDoc& d = make(&other);
  SessionView* keep = open_view(d, 5);
  SessionReport r;
  ASSERT_EQ(read_into(d, none, &r), 1);
  EXPECT_FALSE(r.damaged) << r.message;
  EXPECT_FALSE(keep->closed);
  EXPECT_EQ(keep->restores, 0);
  // Views the host cannot give as session views make the file damaged.
  testhost::ScriptedHost plain;
  docfix::install_shipped_data(plain);
  plain.write_profile("");
  CQuenvarDoc third(&plain);
  ASSERT_EQ(session_read_mem(&third, bytes.data(), bytes.size(), &r), 1);
  EXPECT_EQ(r.damaged, 1);
}

}  // namespace
