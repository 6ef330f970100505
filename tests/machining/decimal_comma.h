// A decimal-comma locale for the tests that prove numbers are written and read with a
// point whatever the user's settings.
//
// set_decimal_comma_locale() sets the first of a few such locales for `category` and
// returns its name, or null when none is installed. MC_NEED_DECIMAL_COMMA(name) skips the
// test without one, except under CI (CI=true), where the set-up installs one and its
// absence fails the test.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

inline const char* set_decimal_comma_locale(int category = LC_ALL) {
  for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
    if (const char* set = std::setlocale(category, n)) {
      if (std::strcmp(std::localeconv()->decimal_point, ",") == 0) return set;
    }
  return nullptr;
}

inline bool running_under_ci() {
  const char* ci = std::getenv("CI");
  return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

#define MC_NEED_DECIMAL_COMMA(name)                                                 \
  do {                                                                              \
    if (!(name)) {                                                                  \
      if (running_under_ci()) FAIL() << "no decimal-comma locale installed";        \
      GTEST_SKIP() << "no decimal-comma locale installed";                          \
    }                                                                               \
  } while (0)
