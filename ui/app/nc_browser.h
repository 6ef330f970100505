// The NC browser: a read-only text view of the last NC program written for the job, a
// further view on the CAM document. It shows at most the first 42000 bytes of the NC file,
// "<No NC file generated.>" while no program has been written since the tool paths last
// changed, and reloads when the document reports that an NC file was written. Typing, Cut,
// Delete and Paste change nothing; Copy copies the selected text.
//
// CEditor is the view's logic over NcTextView, the text control of the window side (a
// read-only plain-text editor with a monospaced font, ui/qt/).
#pragma once

#include <string>
#include <string_view>

#include "platform/doc_view.h"

class CQuenvarDoc;

// The text control of the browser's window.
class NcTextView {
 public:
  virtual ~NcTextView() = default;
  virtual void set_text(std::string_view text) = 0;  // the whole text, bytes as read
  virtual void set_read_only(bool on) = 0;
  virtual void set_frame_caption(std::string_view caption) = 0;
  virtual void repaint_now() = 0;     // invalidate and repaint at once
  virtual void copy_selection() = 0;  // the selected text to the clipboard
  // Closes the browser's frame; the view leaves its document.
  virtual void close_frame() = 0;
};

// The most the browser shows of an NC file.
constexpr long NC_BROWSER_MAX_BYTES = 42000;

class CEditor : public platform::DocView {
 public:
  explicit CEditor(NcTextView* text);

  int view_kind() const override { return platform::VIEW_NC_BROWSER; }
  CQuenvarDoc* GetDocument() const;

  // The window's creation: -1 when the last load failed, else 0.
  int OnCreate() const { return m_LoadFailed ? -1 : 0; }
  void OnDestroy() {}
  // After the view joined its document: the NC file of the job, or the note that there is
  // none; the control is read-only on every path.
  void OnInitialUpdate();
  // Hint 0 repaints; a hint with the NC-written bit reloads the file.
  void OnUpdate(int hint);
  // 1 when the file was read whole, -1 when only its first 42000 bytes are shown, 0 when it
  // could not be opened (the text is then emptied). Shows "Read %ld bytes." in the status bar.
  int LoadFile(const std::string& path);
  // "NC Browser", followed by " - " and the NC file name while the file shown is current.
  void SetFrameCaption();

  bool LoadFailed() const { return m_LoadFailed != 0; }

  // platform::DocView
  void on_update(platform::DocView* sender, int hint, void* extra) override;
  intptr_t on_message(unsigned msg, uintptr_t w, intptr_t l) override;
  void close_frame() override { m_pText->close_frame(); }
  bool on_command(int id) override;
  bool has_command(int id) const override;

 private:
  // Loads the document's NC file; on failure says so and marks the load failed.
  bool LoadNcFile();
  std::string NcPath() const;
  bool NcFileIsCurrent() const;

  NcTextView* m_pText;
  int m_LoadFailed = 0;
};
