// The NC browser's window on the offscreen platform: the NC file shown in a monospaced font,
// the caption, the reload on the NC hint, and keys that would edit doing nothing.
#include "ui/qt/nc_browser_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontInfo>
#include <QTest>

#include "../qt_test_app.h"
#include "resources/ids.h"
#include "tests/document/doc_fixture.h"

namespace {

struct NcBrowserWindow : docfix::DocFixture {
  void SetUp() override {
    qt_test_app();
    make();
    doc->m_NcFolder = host.root() + "/nc/";
    doc->m_NcFileName = "PART.NC";
  }
  void write_nc(const std::string& text) {
    host.write_file(doc->m_NcFolder + doc->m_NcFileName, text);
    doc->m_NcWritten = 1;
    doc->m_OpCounters[DOC_NC_CHANGED] = 0;
  }
};

TEST_F(NcBrowserWindow, ShowsTheNcFileReadOnlyInAMonospacedFont) {
  const std::string program = "%\nG20 G90\nG0 Z0.5\nG1 X1.0 Y2.0 F20.0\nM30\n%\n";
  write_nc(program);
  NcBrowserWidget w;
  ASSERT_TRUE(w.open_on(doc.get()));
  w.resize(420, 240);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.toPlainText().toStdString(), program);
  EXPECT_EQ(w.windowTitle(), "NC Browser - PART.NC");
  EXPECT_TRUE(w.isReadOnly());
  EXPECT_TRUE(QFontInfo(w.font()).fixedPitch());
  EXPECT_EQ(w.lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(host.status_texts.back(), "Read " + std::to_string(program.size()) + " bytes.");

  const QString dir = QStringLiteral(MC_ARTIFACT_DIR "/windows");
  QDir().mkpath(dir);
  EXPECT_TRUE(w.grab().save(dir + "/nc_browser.png"));

  // Typing, Cut, Delete, Backspace and Paste change nothing; Copy copies.
  QApplication::clipboard()->setText("pasted");
  QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, QPoint(30, 10));
  QTest::keyClicks(&w, "G1 X9");
  QTest::keyClick(&w, Qt::Key_Delete);
  QTest::keyClick(&w, Qt::Key_Backspace);
  QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&w, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(w.toPlainText().toStdString(), program);
  for (int id : {ID_EDIT_CUT, ID_EDIT_DELETE, ID_EDIT_PASTE}) EXPECT_TRUE(w.editor().on_command(id));
  EXPECT_EQ(w.toPlainText().toStdString(), program);
  EXPECT_TRUE(w.editor().on_command(ID_EDIT_COPY));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), program);

  // A new program written by the document replaces the text.
  write_nc("%\nM30\n%\n");
  doc->RefreshViews(HINT_NC_WRITTEN);
  EXPECT_EQ(w.toPlainText().toStdString(), "%\nM30\n%\n");
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(NcBrowserWindow, StaysReadOnlyWhenTheFileCannotBeOpened) {
  doc->m_NcWritten = 1;
  doc->m_OpCounters[DOC_NC_CHANGED] = 0;  // no file at the path
  NcBrowserWidget w;
  ASSERT_TRUE(w.open_on(doc.get()));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Unable to open NC file.");
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::keyClicks(&w, "typed");
  EXPECT_TRUE(w.isReadOnly());
  EXPECT_EQ(w.toPlainText(), "");
  EXPECT_EQ(w.windowTitle(), "NC Browser");
  // Closing the frame takes the view off the document.
  EXPECT_EQ(doc->count_views(platform::VIEW_NC_BROWSER), 1);
  w.close_frame();
  EXPECT_EQ(doc->count_views(platform::VIEW_NC_BROWSER), 0);
}

}  // namespace
