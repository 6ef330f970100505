// Documents and their views.
#include "platform/doc_view.h"

#include <algorithm>

namespace platform {

Document::~Document() {
  // After this, document() on a remaining view returns null rather than a dangling pointer.
  for (DocView* v : views_) v->document_ = nullptr;
}

void Document::add_view(DocView* view) {
  if (!view || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  // Must come before the assignment below, since remove_view resets document_ to null.
  if (view->document_ && view->document_ != this) view->document_->remove_view(view);
  view->document_ = this;
  views_.push_back(view);
}

void Document::remove_view(DocView* view) {
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  view->document_ = nullptr;
}

int Document::count_views(int kind) const {
  return static_cast<int>(
      std::count_if(views_.begin(), views_.end(), [kind](DocView* v) { return v->view_kind() == kind; }));
}

void Document::update_all_views(DocView* sender, int hint, void* extra) {
  // An on_update may add or remove views, invalidating iterators into views_, so the loop walks a
  // copy.
  std::vector<DocView*> snapshot = views_;
  for (DocView* v : snapshot) {
    if (v == sender) continue;
    // Compares pointers only, so a view removed and destroyed during an earlier on_update is not
    // dereferenced.
    if (std::find(views_.begin(), views_.end(), v) == views_.end()) continue;
    v->on_update(sender, hint, extra);
  }
}

}  // namespace platform
