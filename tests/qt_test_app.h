// The QApplication of a test binary: made on first use, on the offscreen platform unless
// the environment names another, and kept for the life of the process.
#pragma once

#include <QApplication>
#include <QByteArray>

inline QApplication* qt_test_app() {
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return app;
}
