// The job document's start and its unit switch against reading the same files.
//
// BM_ConstructAgainstFloor makes the document from a full profile, both shipped libraries
// and the post-processor folder; BM_UnitSwitchAgainstFloor switches between inches and
// millimetres, which reloads both libraries, takes a post file of the new unit (reading the
// posts' units) and writes the profile. Each iteration also reads what the operation reads
// (profile, libraries, the post folder's listing, the post files) once into memory, and
// writes what it writes (the unit switch: the profile, through the same atomic writer), the
// floor, and the benchmark reports the ratio of the two times (the median of the
// iterations', with their spread).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/bench_ratio.h"
#include "document/quenvar_doc.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/headless_host.h"

namespace {

namespace fs = std::filesystem;

// The headless host over a temporary folder with the shipped data.
class BenchHost : public platform::HeadlessHost {
 public:
  BenchHost() : HeadlessHost(folder()) {
    fs::create_directories(folder() + "/documents");
    fs::copy(fs::path(MC_BENCH_DATA).parent_path().parent_path() / "data", folder() + "/data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  ~BenchHost() override { fs::remove_all(folder()); }
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

 private:
  static std::string folder() {
    return (fs::temp_directory_path() / ("bench_doc_" + std::to_string(::getpid()))).string();
  }
};

// Every section the program keeps in its profile, as a long-used one holds them.
std::string full_profile(const BenchHost& host) {
  std::string p =
      "[Settings]\nVersion=200\nWindowStateVersion=1\nWindowPos=0,1,-1,-1,-1,-1,10,10,1200,900\n"
      "[SessionInfo]\nCurrentOp=3\nMetricMode=0\nMRU_DXF_FILE=" +
      host.documents_folder() + "Samples/plate.dxf\nSessionDir=" + host.documents_folder() +
      "Jobs/\nStockDim=6.000 4.000 1.000 0.000 0.000 0.000\nToolbarsValid=1\n"
      "[TP_DATA]\ntp_data_valid=1\nName=Contour 2\ntp_type=2\ntp_flavor=2\ntool_id=3\ntool_rad=0.125000\n"
      "linear_rate=20.000000\nplunge_rate=10.000000\nspeed=3000.000000\nrapid_depth=0.070000\n"
      "initial_depth=0.000000\nfinal_depth=-0.250000\nxy_stepsize=0.125000\nz_stepsize=0.125000\nxy_finish=1\n"
      "z_finish=1\nxy_finish_amt=0.010000\nz_finish_amt=0.010000\nfacing_depth=0.000000\n"
      "[Recent_Stock_Dimensions]\nStockDim_0=6.000 4.000 1.000\nStockDim_1=3.000 2.000 1.000\n"
      "StockDim_2=12.000 8.000 0.750\nStockDim_3=4.000 4.000 4.000\n"
      "[Material]\nName=Hardwood\nAdvance=4.e-003\nCarbide=1000.\nHSS=500.\n"
      "[LibraryNames]\nMetricToolLib=mtoollib.dat\nInchToolLib=itoollib.dat\nMetricMaterialLib=mmatlib.dat\n"
      "InchMaterialLib=imatlib.dat\n"
      "[NCPostProcessor]\nNCPostProcessorDir=" +
      host.data_folder() + "Posts/\nNCCurrentPostFile=HBX7700.PST\n"
      "[Colors]\nStockColor=0\nBackgroundColor=15\n[CAD_APPLICATION]\nCadAppPath=\nCadAppClass=\n[DLGPOS]\n";
  for (int id = 100; id < 130; ++id) p += std::to_string(id) + "=" + std::to_string(id * 3) + " 200\n";
  p += "[Recent File List]\n";
  for (int i = 1; i <= 4; ++i) p += "File" + std::to_string(i) + "=" + host.documents_folder() + "Jobs/job" +
                                       std::to_string(i) + ".qzs\n";
  return p;
}

// Reads the files once into memory (a name ending in '/' is a folder: its listing); their
// total size.
size_t read_floor(const std::vector<std::string>& files) {
  size_t n = 0;
  std::string text;
  for (const std::string& f : files) {
    if (!f.empty() && f.back() == '/') {
      n += platform::list_directory(f).size();
      continue;
    }
    platform::read_file(f, size_t{1} << 24, &text);
    n += text.size();
  }
  benchmark::DoNotOptimize(n);
  return n;
}

using Clock = std::chrono::steady_clock;

void report(benchmark::State& state, double op_s, const bench_ratio::Ratios& ratios) {
  state.counters["op_ms"] = benchmark::Counter(op_s * 1e3, benchmark::Counter::kAvgIterations);
  ratios.report(state);
  state.counters["goal"] = 3;
}

void BM_ConstructAgainstFloor(benchmark::State& state) {
  BenchHost host;
  platform::atomic_write_file(host.profile_path(), full_profile(host));
  const std::vector<std::string> files = {host.profile_path(), host.data_folder() + "itoollib.dat",
                                          host.data_folder() + "imatlib.dat", host.data_folder() + "Posts/",
                                          host.data_folder() + "Posts/HBX7700.PST"};
  double op_s = 0;
  bench_ratio::Ratios ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      CQuenvarDoc doc(&host);
      benchmark::DoNotOptimize(doc.m_ToolCount);
    }
    const auto t1 = Clock::now();
    read_floor(files);
    const auto t2 = Clock::now();
    op_s += std::chrono::duration<double>(t1 - t0).count();
    ratios.add(std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
  }
  if (host.boxes) state.SkipWithError("the document reported a problem");
  report(state, op_s, ratios);
}

void BM_UnitSwitchAgainstFloor(benchmark::State& state) {
  BenchHost host;
  platform::atomic_write_file(host.profile_path(), full_profile(host));
  CQuenvarDoc doc(&host);
  doc.SetMaterial(0, "Hardwood", 1, 1, 1);  // a name both libraries hold
  doc.m_MaterialsModified = 0;
  std::vector<std::string> posts = {host.profile_path(), host.data_folder() + "Posts/"};
  for (const platform::DirEntry& f : platform::list_directory(host.data_folder() + "Posts/"))
    if (!f.is_dir) posts.push_back(host.data_folder() + "Posts/" + f.name);
  std::vector<std::string> metric = {host.data_folder() + "mtoollib.dat", host.data_folder() + "mmatlib.dat"};
  std::vector<std::string> inch = {host.data_folder() + "itoollib.dat", host.data_folder() + "imatlib.dat"};
  for (auto* v : {&metric, &inch}) v->insert(v->end(), posts.begin(), posts.end());
  const std::string profile_copy = host.data_folder() + "floor_profile.ini";
  std::string profile_text;
  platform::read_file(host.profile_path(), size_t{1} << 24, &profile_text);
  double op_s = 0;
  bench_ratio::Ratios ratios;
  for (auto _ : state) {
    const bool to_metric = doc.m_Metric == 0;
    const auto t0 = Clock::now();
    if (to_metric)
      doc.OnUnitsMetric();
    else
      doc.OnUnitsEnglish();
    const auto t1 = Clock::now();
    read_floor(to_metric ? metric : inch);
    platform::atomic_write_file(profile_copy, profile_text);
    const auto t2 = Clock::now();
    op_s += std::chrono::duration<double>(t1 - t0).count();
    ratios.add(std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
    if (doc.m_Metric != (to_metric ? 1 : 0)) {
      state.SkipWithError("the unit switch did not happen");
      break;
    }
  }
  if (host.boxes) state.SkipWithError("the document reported a problem");
  report(state, op_s, ratios);
}

BENCHMARK(BM_ConstructAgainstFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnitSwitchAgainstFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
