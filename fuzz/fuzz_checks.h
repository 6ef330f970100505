// The invariant checks the geometry fuzz targets run on every result: a failed GEO_CHECK
// aborts, and each profile and region handed back must pass prof_validate / reg_validate.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "geometry/prof_validate.h"

namespace fuzz_checks {

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "invariant violated: %s\n", what.c_str());
  std::abort();
}

// Installs the aborting GEO_CHECK handler once.
inline void abort_on_check() {
  static const bool installed = [] {
    geo_set_check_handler([](const char* file, int line, const char* what) {
      fail(std::string(file) + ":" + std::to_string(line) + ": " + what);
    });
    return true;
  }();
  (void)installed;
}

inline void profile(const PROFILE* p) {
  std::string why;
  if (!prof_validate(p, &why)) fail("profile: " + why);
}

inline void region(const REGION* r) {
  std::string why;
  if (!reg_validate(r, &why)) fail("region: " + why);
}

// Every record of a list of PROFILE or of REGION.
inline void profiles(const DML_LIST* l) {
  for (const DML_NODE* n = l ? l->first : nullptr; n; n = n->next)
    profile(static_cast<const PROFILE*>(n->record));
}
inline void regions(const DML_LIST* l) {
  for (const DML_NODE* n = l ? l->first : nullptr; n; n = n->next)
    region(static_cast<const REGION*>(n->record));
}

}  // namespace fuzz_checks
