// Replays every file of the given folders (or files) through the fuzz entry point. An
// input that takes longer than the limit (MC_REPLAY_SECONDS, 10 s by default, as the fuzz
// run's -timeout) fails the replay, so a slow case in the corpus is found; the slowest
// input is named.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Replay {
  double limit = 10;
  int count = 0, slow = 0;
  double slowest = 0;
  std::string slowest_name;

  void run(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto t0 = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++count;
    if (s > slowest) {
      slowest = s;
      slowest_name = p.string();
    }
    if (s > limit) {
      ++slow;
      std::printf("too slow: %s took %.2f s (limit %.2f s)\n", p.string().c_str(), s, limit);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("MC_REPLAY_SECONDS");
  Replay r;
  r.limit = env && std::atof(env) > 0 ? std::atof(env) : 10.0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) r.run(e.path());
    } else {
      r.run(p);
    }
  }
  std::printf("replayed %d inputs; slowest %.3f s: %s\n", r.count, r.slowest, r.slowest_name.c_str());
  return r.count > 0 && r.slow == 0 ? 0 : 1;
}
