// Documents and their views: the skeleton the job document and its windows share.
//
// A Document holds the views that show it (the CAM views and the NC browser) and tells
// them what changed with a hint (update_all_views); a view draws its document, handles the
// commands routed to it first and the private messages sent to it. The window-system side
// creates the views and their frames and registers them with add_view; closing a frame
// removes its view. Nothing here knows the window system.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/commands.h"

namespace platform {

class Document;

// Kinds of views.
enum ViewKind : int { VIEW_CAM = 1, VIEW_NC_BROWSER = 2 };

class DocView : public CommandTarget {
 public:
  ~DocView() override = default;

  virtual int view_kind() const = 0;
  Document* document() const { return document_; }

  // The document changed; hint and extra say what (the hint values of the CAM view).
  virtual void on_update(DocView* sender, int hint, void* extra) = 0;
  // A private message sent to the view (synchronously); returns the handler's result.
  virtual intptr_t on_message(unsigned msg, uintptr_t w, intptr_t l) {
    (void)msg;
    (void)w;
    (void)l;
    return 0;
  }
  // Asks the view's frame to close (as a close request from the window system would:
  // the document's can_close_frame decides).
  virtual void close_frame() = 0;
  // Re-applies the frame caption (the CAM view's caption with its number).
  virtual void update_frame_title() {}

  bool on_command(int) override { return false; }
  bool on_update_command(CmdUI&) override { return false; }
  bool has_command(int) const override { return false; }

 private:
  friend class Document;
  Document* document_ = nullptr;
};

class Document : public CommandTarget {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  // Views still registered are detached (not destroyed: their windows own them).
  ~Document() override;

  void add_view(DocView* view);
  void remove_view(DocView* view);
  const std::vector<DocView*>& views() const { return views_; }
  // Number of views of a kind.
  int count_views(int kind) const;

  // on_update on every view but the sender, in the order they were added. A view removed
  // or added while this runs is not called (again).
  void update_all_views(DocView* sender, int hint, void* extra = nullptr);

  // Whether a frame whose active view is the given one may close now (asked by the frame
  // before it closes).
  virtual bool can_close_frame(DocView* active_view) {
    (void)active_view;
    return true;
  }

  bool on_command(int) override { return false; }
  bool on_update_command(CmdUI&) override { return false; }
  bool has_command(int) const override { return false; }

 private:
  std::vector<DocView*> views_;
};

}  // namespace platform
