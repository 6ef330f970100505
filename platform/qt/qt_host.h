// The generic Qt application host: the parts of platform::AppHost that need no main frame.
//
// Message boxes show exactly the text, caption, icon and buttons asked for; file dialogs
// take the request's title, filters (matched without regard to case), folders and default
// extension; the wait cursor nests through the application's override cursor; the
// clipboard is the QtClipboard. The folders, the exit question, modal dialogs and every
// main-frame call stay abstract: the program's own host (ui/qt/) supplies them.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/app_host.h"
#include "platform/qt/qt_clipboard.h"

class QWidget;

namespace platform {

class QtAppHost : public AppHost {
 public:
  int message_box(std::string_view text, std::string_view caption, MbIcon icon, MbButtons buttons) override;
  void set_status_text(std::string_view) override {}
  void begin_wait_cursor() override;
  void end_wait_cursor() override;
  bool prompt_file(const FileDialogRequest& request, std::string* path) override;
  Clipboard* clipboard() override { return &clipboard_; }

  int wait_depth() const { return wait_depth_; }

  // The dialog's name filters of a request, in its order: each description (with its
  // pattern in parentheses when it names none) followed by the pattern the dialog matches,
  // "*" for "*.*", without regard to case; the dialog shows the descriptions only.
  static QStringList name_filters(const FileDialogRequest& request);
  // The chosen path with the default extension: added when the name has none, put in place
  // of another one, kept when it differs only in case.
  static std::string with_default_suffix(const std::string& path, const std::string& suffix);

 protected:
  // The owner of modal windows: the active window, or none.
  virtual QWidget* dialog_parent() const;

 private:
  QtClipboard clipboard_;
  int wait_depth_ = 0;
};

}  // namespace platform
