// The NC browser's window: a read-only plain-text editor in a monospaced font, without line
// wrapping, whose view on the document is its CEditor (ui/app/nc_browser.h). Ctrl+A selects
// the whole text.
#pragma once

#include <QPlainTextEdit>

#include "ui/app/nc_browser.h"

class NcBrowserWidget final : public QPlainTextEdit, public NcTextView {
  Q_OBJECT

 public:
  explicit NcBrowserWidget(QWidget* parent = nullptr);
  ~NcBrowserWidget() override;

  CEditor& editor() { return editor_; }
  // Joins the document as its NC browser and shows what it has written; false (the view
  // left again) when the window cannot be made.
  bool open_on(platform::Document* doc);

  // NcTextView
  void set_text(std::string_view text) override;
  void set_read_only(bool on) override;
  void set_frame_caption(std::string_view caption) override;
  void repaint_now() override;
  void copy_selection() override;
  // Leaves the document and closes the window's frame (its MDI sub-window when it has one).
  void close_frame() override;

 protected:
  bool event(QEvent* event) override;

 private:
  void leave();

  CEditor editor_;
};
