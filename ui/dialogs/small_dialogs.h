// The small dialogs: the About box, the question asked when a session with unsaved changes
// is closed, a one-number entry, a Yes/No question with the caller's texts, and the choice of
// the post-processor file. Each is opened modally by its caller, which reads the result from
// its members afterwards.
#pragma once

#include <string>
#include <string_view>

#include "platform/app_host.h"
#include "ui/dialogs/base_dialog.h"

// --- About (dialog 100) ----------------------------------------------------------------------------
// The version of a program file: every run of digits of its file-version text read as a number,
// joined as "%d" then ".%d" ("2, 1, 0, 7" gives "2.1.0.7"); empty when the file or its version
// cannot be read. module_path empty: the running program.
std::string GetProgramVersion(const std::string& module_path = "");
std::string JoinVersionNumbers(std::string_view file_version);

class CAboutDlg : public CBaseDialog {
 public:
  CAboutDlg();
  std::string module_path;  // the program file whose version is shown (empty: this program)

 protected:
  bool OnInitDialog() override;
};

// --- Close Current Session (dialog 229) ---------------------------------------------------------------
class CAskOnExit : public CBaseDialog {
 public:
  CAskOnExit();
  // Set to 1 by the caller for each modified item; afterwards 1 for each item to save.
  int save_material = 0;  // check box 363
  int save_session = 0;   // check box 361
  int save_tools = 0;     // check box 362
  int save_nc = 0;        // check box 364
  int cancelled = 0;      // 1 when the user abandoned the close
  int allow_cancel = 0;   // set by the caller: 1 shows the Cancel button (128)

 protected:
  bool OnInitDialog() override;
  void OnOK() override;      // Save
  void OnCancel() override;  // Don't Save
  // Escape and the close button abandon the close where that is allowed, and are ignored
  // otherwise: they never discard the modified items.
  void OnEscape() override;

 private:
  void OnAbandon();  // button 128
};

// The question of AppHost::ask_on_exit through CAskOnExit: the request's enabled items are
// the modified ones; afterwards `checked` holds the items to save. False when the user
// abandoned the close.
bool RunAskOnExit(platform::AskOnExitRequest* request);

// --- number entry (dialog 208) -----------------------------------------------------------------------
// A length (a depth, a centerline coordinate); Accept refuses one beyond the length limit
// (value_limits.h) and stays open.
class CEditInfo : public CBaseDialog {
 public:
  CEditInfo();
  std::string value_text;    // edit 304
  double* target = nullptr;  // the caller's double
  std::string title;         // the caption
  std::string label;         // static 362

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

// --- Yes/No question (dialog 206) -----------------------------------------------------------------------
class CYesNoDlg : public CBaseDialog {
 public:
  CYesNoDlg();
  std::string title;    // the caption
  std::string message;  // static 301

 protected:
  bool OnInitDialog() override;
};

// --- Post Processor File (dialog 176) -----------------------------------------------------------------
class CPostDlg : public CBaseDialog {
 public:
  CPostDlg();
  std::string post_file;    // edit 193
  std::string directory;    // edit 195
  std::string description;  // edit 194

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(platform::DataExchange* dx) override;

 private:
  void OnChoose();  // list 241: a row chosen or double-clicked
  // The machine name at the head of a post file of the document's post folder; empty when
  // the head cannot be read.
  std::string MachineName(const std::string& file) const;
};
