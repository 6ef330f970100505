// The application: start-up (per-user folders, profile, command line, geometry tolerance,
// recent files, clipboard format, the two document templates, the main frame shown once,
// the first CAM document and the file of the L switch), File > New when no document exists,
// the active document, About, Help and Index.
//
// Plain C++: the window side gives the application its host (platform::AppHost: message
// boxes, CAM windows, the active view) and the main frame's window (MainFrameWindow).
//
// Sections: names; the command line; the application.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/quenvar_doc.h"
#include "platform/app_host.h"
#include "platform/commands.h"
#include "ui/app/main_frame.h"

// --- names ------------------------------------------------------------------------------------------
constexpr char kAppName[] = "quenvarCAM Milling";
constexpr char kAppWindowClass[] = "quenvarCAM";
constexpr char kClipboardFormatName[] = "TAVCLIP";
constexpr char kProfileFileName[] = "Dorv.ini";
constexpr int IDR_CAM_TEMPLATE = 3;
constexpr int IDR_NC_TEMPLATE = 198;
constexpr int kRecentFileCount = 4;
// Show commands.
enum : int { SW_HIDE_CMD = 0, SW_SHOWNORMAL_CMD = 1, SW_SHOWMINIMIZED_CMD = 2, SW_SHOWMAXIMIZED_CMD = 3 };

// --- the command line ------------------------------------------------------------------------------
// The switches T (always on top), E (e-learning layout) and L (a session or drawing to open:
// "-L:path"), each after "-"; an argument without "-" is a file to open as the L switch's.
// Switches of other letters are kept for a message.
class CMyCommandLineInfo {
 public:
  // The documents folder is where a bare file name of the L switch is looked for.
  explicit CMyCommandLineInfo(std::string documents_folder = {});

  // One argument: flag when it followed "-" (param is then without it).
  void ParseParam(const std::string& param, bool flag, bool last);
  // Every argument after the program's name, in order.
  void ParseCommandLine(const std::vector<std::string>& args);

  int m_FileSwitch = 0;
  int m_AlwaysOnTop = 0;
  int m_ELearning = 0;
  std::string m_FilePath;
  std::vector<std::string> m_Unknown;  // switches of no meaning, as given

 private:
  std::string m_DocumentsFolder;
};

// --- the application ------------------------------------------------------------------------------
class CQuenvarApp : public platform::TableTarget {
 public:
  explicit CQuenvarApp(platform::AppHost* host);
  ~CQuenvarApp() override;
  CQuenvarApp(const CQuenvarApp&) = delete;
  CQuenvarApp& operator=(const CQuenvarApp&) = delete;

  // Before InitInstance: the name, the show command kept for the frame's first show.
  bool InitApplication(int show_cmd = SW_SHOWNORMAL_CMD);
  // The start-up; false when the program must end. args: the arguments after the program's
  // name; window: the main frame's window (made by the window side, not yet shown).
  bool InitInstance(const std::vector<std::string>& args, MainFrameWindow* window);
  // The end: every document writes its settings and closes.
  int ExitInstance();

  // File > New when no document handles it: a new CAM document with its window.
  void OnFileNew();
  // The main frame's active document, else the active child frame's, else null.
  CQuenvarDoc* GetActiveDoc() const;
  void OnAppAbout();
  void OnHelp();
  void OnHelpIndex();

  // The recent-file list of the File menu (most recent first), kept in the profile.
  void LoadRecentFileList();
  void AddToRecentFileList(const std::string& path);
  void RemoveFromRecentFileList(const std::string& path);
  void OnOpenRecentFile(int id);
  void OnUpdateRecentFileMenu(platform::CmdUI& ui);
  const std::vector<std::string>& RecentFiles() const { return m_RecentFiles; }

  platform::AppHost* Host() const { return m_Host; }
  CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
  const std::vector<std::unique_ptr<CQuenvarDoc>>& Documents() const { return m_Docs; }
  // The document of a view, among this application's documents; null.
  CQuenvarDoc* DocumentOf(platform::DocView* view) const;
  // The help pages: the contents and index pages' folder.
  std::string HelpFolder() const;

  // The per-user data set-up of start-up (init_user_data); tests may put another in place.
  std::function<int(const std::string& app, const std::string& program_folder)> user_data_setup;

  std::string m_AppName;
  std::string m_ProgramFolder;
  std::string m_DocumentsFolder;
  std::string m_DataFolder;
  std::string m_ProfileName;
  int m_SavedShowCmd = SW_SHOWNORMAL_CMD;
  int m_ShowCmd = SW_SHOWNORMAL_CMD;
  CMyCommandLineInfo m_CmdInfo;
  std::string m_ClipboardFormat;
  int m_Templates[2] = {0, 0};  // resource ids of the CAM and NC templates once registered
  int m_Cursors[3] = {0, 0, 0};  // resource ids of the loaded cursors (normal, group pick, start pick)

 private:
  void RegisterCommands();
  // Writes the list to the profile (File1..File4; keys beyond the list are removed).
  void SaveRecentFileList();
  // Step 13 of the start-up: the file the L switch names, into the active document.
  void OpenCommandLineFile(CQuenvarDoc* doc, const std::string& path);
  int MessageBox(const std::string& text, platform::MbIcon icon);
  void ShowHelpPage(const char* page);
  void InstallViewDialogs();

  platform::AppHost* m_Host;
  std::unique_ptr<CMainFrame> m_pMainFrame;
  std::vector<std::unique_ptr<CQuenvarDoc>> m_Docs;
  std::vector<std::string> m_RecentFiles;
};
