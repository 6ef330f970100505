// Dialog windows in tests: a dialog's Qt window built, shown and waited for, its controls by
// id, and its screenshot saved as a test artefact (<build>/test-artifacts/dialogs/).
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>
#include <memory>

#include "platform/qt/qt_dialog.h"

namespace dlgqt {

// Builds and shows the dialog's window; the test then acts on it.
inline std::unique_ptr<platform::QtDialogWindow> open_window(platform::Dialog& d) {
  auto w = std::make_unique<platform::QtDialogWindow>(&d);
  EXPECT_TRUE(w->begin());
  w->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  return w;
}

// Waits for the window to close; the dialog's end code.
inline int close_window(platform::QtDialogWindow& w) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
  return w.finish();
}

// The widget of a control ("ctl_<id>").
template <class W>
W* find(platform::QtDialogWindow& w, int id) {
  W* found = w.findChild<W*>(QStringLiteral("ctl_%1").arg(id));
  EXPECT_TRUE(found) << "control " << id;
  return found;
}

// Saves the window's picture and checks it shows more than one colour.
inline QImage screenshot(platform::QtDialogWindow& w, const char* name) {
  QImage image = w.grab().toImage();
  const QString dir = QStringLiteral(MC_ARTIFACT_DIR "/dialogs");
  QDir().mkpath(dir);
  EXPECT_TRUE(image.save(dir + "/" + name + ".png")) << name;
  bool varied = false;
  for (int y = 0; y < image.height() && !varied; y += 3)
    for (int x = 0; x < image.width() && !varied; x += 3) varied = image.pixel(x, y) != image.pixel(0, 0);
  EXPECT_TRUE(varied) << name << ": a blank picture";
  return image;
}

}  // namespace dlgqt
