// The job document: everything one milling job consists of (geometry and tool paths in the
// entity store, layers, the tool and material tables with the current tool and material,
// the stock, the operation mode and parameters, the geometry-group slots, the Surface of
// Revolution centerline, the post-processor settings and the session's file names), with
// every rule that keeps them consistent.
//
// Plain C++: the document reaches the window system only through the platform::AppHost it
// is given (message boxes, status text, wait cursor, file dialogs, the dialog-bar combos,
// the main window) and its views through platform::Document (hints, private messages,
// frame titles). Commands reach it through its CommandTable: the views route the commands
// they do not handle to it.
//
// Sections of the class: construction and lifecycle; views and redraws; profile settings;
// operation modes; group slots; centerline and drill radius; layers; materials; tools;
// stock; post files and machine; menus and colour names; document commands; file names;
// state (public members, in the order the session file keeps most of them).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/chain.h"
#include "document/entity_store.h"
#include "document/handles.h"
#include "document/job_records.h"
#include "machining/nc_writer.h"
#include "machining/tp_data.h"
#include "platform/app_host.h"
#include "platform/commands.h"
#include "platform/doc_view.h"
#include "platform/profile.h"

constexpr int DOC_MATERIAL_SLOTS = 40;
constexpr int DOC_MATERIAL_EDITABLE = 39;  // editing operations take slots 0-38
constexpr int DOC_TOOL_SLOTS = 50;
constexpr int DOC_TOOL_EDITABLE = 49;  // editing operations take slots 0-48
constexpr int DOC_RECENT_STOCK = 4;
constexpr int DOC_EDGE_SLOTS = 4;
constexpr int DOC_POST_FILES = 40;
constexpr int DOC_PATH_MAX = 259;  // characters kept of a post-processor name or folder
constexpr int DOC_MENU_ITEMS = 15;  // dynamic Material and Tool menu entries
constexpr int DOC_OP_COUNTERS = 10;
constexpr int DOC_NC_CHANGED = 9;  // counter element: tool paths added or removed since NC output
constexpr int DOC_PROFILE_VERSION = 200;

// Group slots.
enum : int { EDGE_SLOT_CHAIN = 0, EDGE_SLOT_PRIMARY = 1, EDGE_SLOT_SECONDARY = 2, EDGE_SLOT_SECTION = 3 };

// Operation modes in menu order.
enum : int {
  MODE_POCKET = 1,
  MODE_FACE = 2,
  MODE_CONTOUR = 3,
  MODE_DRILL = 4,
  MODE_SURFREV = 5,
  MODE_SWEPT = 6,
  MODE_RULED = 7,
  MODE_ENGRAVE = 8,
};

// One row of the mode table.
struct OperationModeInfo {
  int mode;
  int name_id;     // string id of the name
  int command_id;  // Mill menu command
  int tp_type;
  int selectable;  // entity class mask of picking
  int groups_needed;
  int arrows;
  int slots_enabled[DOC_EDGE_SLOTS];
};
// The row of mode 1-8, or null.
const OperationModeInfo* operation_mode_info(int mode);
// The operation combo box's modes, top to bottom.
extern const int kOperationComboModes[8];

// Path helpers: one join for every place that builds a path from a folder and a name.
std::string doc_join_path(std::string_view folder, std::string_view name);
// Equal without regard to ASCII case.
bool doc_iequals(std::string_view a, std::string_view b);
// Whether name ends with the extension (".pst") without regard to case.
bool doc_has_extension(std::string_view name, std::string_view ext);

// Every write of the profile goes through here (the document's settings, the main frame's
// placement, bar layout and CAD program, the recent files): edit changes one snapshot of
// the file, which then replaces it once (nothing is written when nothing changed, and a
// file that cannot be read is never replaced). A profile that cannot be replaced (read-only,
// say) is left alone; the first refusal tells the user, through host, "Unable to write
// <profile>." with the reason, and the next ones say nothing until a write to it succeeds.
// False when the file was not written.
bool doc_write_profile(platform::AppHost* host, const std::string& path,
                       const std::function<void(platform::IniText&)>& edit);

// Settings/WindowPos: "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", flags, show command, minimised x
// and y, maximised x and y, normal left, top, right, bottom. Parsing takes exactly ten
// decimal numbers (blanks around them allowed, the first two not negative); any other text
// is no placement (false, out untouched).
bool doc_parse_window_pos(std::string_view text, platform::WindowPlacement* out);
std::string doc_format_window_pos(const platform::WindowPlacement& p);

class CQuenvarDoc : public platform::Document {
 public:
  // --- construction and lifecycle ---------------------------------------------------------------
  // Resumes the last job from the host's profile. A profile without Settings/Version shows
  // its message and ends the program through the host; the document is then left empty
  // (Stopped() true) and nothing is written.
  explicit CQuenvarDoc(platform::AppHost* host);
  ~CQuenvarDoc() override;

  bool Stopped() const { return m_Stopped; }
  platform::AppHost* Host() const { return m_Host; }
  platform::Profile& AppProfile() { return m_Profile; }

  void SetDefaults();
  // File > New after DeleteContents: the settings of the profile again.
  void ResetSession();
  void DeleteContents();
  bool OnNewDocument();
  // Writes the job's settings to the profile, closes every view and clears the document;
  // the owner deletes it afterwards.
  void OnCloseDocument();
  // Idle time: finishes an interrupted redraw (hint 64).
  void OnIdle();
  // Whether a frame whose active view is the given one may close: the last CAM view of the
  // document stays unless every view is being closed.
  bool CanCloseFrame(platform::DocView* active_view);
  bool can_close_frame(platform::DocView* active_view) override { return CanCloseFrame(active_view); }
  void CloseAllViews();
  // A new frame with a CAM view on the document; the view, or null.
  platform::DocView* OpenNewWindow(bool visible);
  bool SaveModified() { return true; }
  bool IsModified() const { return m_Modified != 0; }
  void SetModifiedFlag(int flag = 1) { m_Modified = flag ? 1 : 0; }
  bool AutoDelete() const { return m_AutoDelete; }

  // --- views and redraws ------------------------------------------------------------------------
  void UpdateViewTitles();
  const std::string& GetCaption() const { return m_Caption; }
  // Every view gets the hint; then the group backups are dropped, and after hint 8 the
  // changed flags of the entities are cleared.
  void RefreshViews(int hint, void* extra = nullptr);
  // A private message to every view, synchronously.
  void SendToViews(unsigned msg, uintptr_t w, intptr_t l);
  void ShowStatusText(std::string_view text);
  int CountToolPaths();
  ENTITY* FindToolPath(const char* name);
  void ClearChangedFlags();

  // --- profile settings ---------------------------------------------------------------------------
  void WriteTpData(const TP_DATA& tp);
  void ReadTpData(TP_DATA* tp);
  void WriteStockDim();
  void ReadStockDim();
  int ReadLibraryNames();
  // 1 read (0 when the profile names no material), 0 write.
  int ExchangeMaterial(int read);
  // 1 read, 0 write; the number of entries read or written.
  int ExchangeRecentStock(int read);
  void SaveSessionInfo();

  // --- operation modes ----------------------------------------------------------------------------
  int SetOperationMode(unsigned mode);
  int GetOperationMode() const { return m_OperationMode; }
  int GetOperationName(int mode, std::string* out) const;
  void UpdateOperationName();
  void CountOperation(int mode);
  void FillOperationCombo();
  void FillCombos();

  // --- group slots --------------------------------------------------------------------------------
  int GetEdgeCount() const { return DOC_EDGE_SLOTS; }
  // flag 1: the slot's group; 0: its backup.
  EDGE* GetEdge(int i, int flag);
  void BackupEdge(int i);
  void FreeEdgeBackups();
  void FreeAllEdges();
  // Takes ownership of group (null: frees the slot's group).
  void SetEdge(int i, EDGE* group);
  void SetEdge(int i, EdgePtr group) { SetEdge(i, group.release()); }
  void ClearEdge(int i);
  void ClearEdges();
  void MoveEdge(int i, int j);
  void SetEdgeFromChain(int i, const DML_LIST* chain);
  int EnableEdge(int i, int flag);
  int SetEdgeArrows(int i, int flag);
  int SetAllEdgeArrows(int flag);
  int FindEdgeOfEntity(const ENTITY* e, int* index);
  void ReverseEdge(int i);
  void ToggleEdgeSide(int i);
  int SetEdgeStart(int i, ENTITY* e);
  void OrientEdgeSide(int i);
  void AlignRuledEdge();
  // 1 (Y) for the YZ plane, 0 (X) for XY and XZ.
  static int PlaneAxisIndex(int plane);
  int BuildSweptSection();
  int UpdateSweptSection();
  void ShowEdgeMarkers(int i);
  void HideEdgeMarkers(int i);
  void ShowAllEdgeMarkers();
  void HideAllEdgeMarkers();
  const EDGE_ATTR& GetEdgeAttr(int i) const { return m_EdgeAttr[i]; }

  // --- centerline and drill radius ------------------------------------------------------------------
  void SetCenterline(double x, double y, double z, int axis);
  void SetCenterlineRecord(const CENTERLINE_REC& rec);
  int GetCenterline(CENTERLINE_REC* out) const;
  void CommitCenterline();
  void SetDrillRadius(double r);
  double GetDrillRadius() const { return m_DrillRadius; }
  void UpdatePointSizes();

  // --- layers ---------------------------------------------------------------------------------------
  int AddLayer(const char* name, int visible, int colour);
  void ModifyLayer(int index, const char* name, int visible, int colour);
  void SetLayerCount(int index, int n);
  int GetLayerCount(int index) const;
  int FindLayer(const char* name) const;
  int CountLayerEntities(int layer, int flag_filter);
  void UpdateLayerCounts();
  void DeleteAllGeometry();
  LAYER_REC* GetLayer(int index) const { return m_Layers[index]; }

  // --- materials ------------------------------------------------------------------------------------
  int FindMaterial(const char* name) const;
  int AddMaterial(const char* name, double hss, double carbide, double advance);
  int SetMaterial(int slot, const char* name, double hss, double carbide, double advance);
  int DeleteMaterial(int slot);
  int SelectMaterial(int n);
  int LoadMaterialLibrary();

  // --- tools ----------------------------------------------------------------------------------------
  int FindToolIndex(int number) const;
  int FindToolIndexByName(const char* description) const;
  int FindToolNumberByName(const char* description) const;
  TOOL_REC* FindTool(int number);
  int GetFreeToolNumber() const;
  int AddTool(const char* description, int number, int offset, double diameter, int teeth,
              int tool_material);
  int SetTool(int slot, const char* description, int number, int offset, double diameter,
              int teeth, int tool_material);
  int DeleteTool(int slot);
  void RecountTools();
  int SelectTool(int number);
  static std::string GetToolLabel(const TOOL_REC& tool);
  void FillToolCombo();
  void UpdateFeedsAndSpeeds();
  int LoadToolLibrary();

  // --- stock ----------------------------------------------------------------------------------------
  void SetStockAndMaterial(const StockDim& stock, const MATERIAL_REC& material);
  void SetStock(const StockDim& stock);
  void GetStock(StockDim* out) const { *out = m_Stock; }
  void AddRecentStock(const StockDim& stock);

  // --- post files and machine --------------------------------------------------------------------
  // 0 after a scan that found files, -1 when the folder holds no *.PST file.
  int FindPostProcessors(const char* folder = nullptr);
  void LoadPostHeader();
  using PostEntry = int (*)(const DML_LIST* paths, NC_POST_PARAMS* params);
  PostEntry GetPostProcessorEntry() const { return post_write_nc; }
  // Post folder and current post file joined.
  std::string CurrentPostPath() const;
  // The unit a post file of the folder selects (POST_UNITS_*; none when it cannot be read).
  int PostFileUnits(const std::string& file) const;
  // After a unit switch: a current post file of the other unit gives way to one of the list
  // in the job's unit (the one named alike, INCH and MM swapped, first); true when it did.
  // Without one the user is told.
  bool ChoosePostForUnits();

  // --- menus and colour names ------------------------------------------------------------------------
  void OnUpdateRecentStock(platform::CmdUI& ui);
  void OnUpdateMaterialMenu(platform::CmdUI& ui);
  void OnUpdateToolMenu(platform::CmdUI& ui);
  void OnRecentStock(int id);
  void OnMaterialMenu(int id);
  void OnToolMenu(int id);
  void LoadColorNames();

  // --- document commands ------------------------------------------------------------------------------
  void OnFileNew();
  void OnFileOpen();
  void OnFileImportDxf();
  void OnFileExportDxf();
  void OnUpdateFileExportDxf(platform::CmdUI& ui);
  void OnFileSaveNc();
  void OnUpdateFileSaveNc(platform::CmdUI& ui);
  void OnFileSave();
  void OnFileSaveAs();
  void OnFileImportPlt();
  void OnFileClose();
  void OnAppExit();
  void OnEditPaste();
  void OnUpdateEditPaste(platform::CmdUI& ui);
  void OnDeleteAllToolPaths();
  void OnDeleteAllGeometry();
  void OnSelectAll();
  void OnSingleEntitySelect();
  void OnUpdateSingleEntitySelect(platform::CmdUI& ui);
  void OnUnitsEnglish();
  void OnUpdateUnitsEnglish(platform::CmdUI& ui);
  void OnUnitsMetric();
  void OnUpdateUnitsMetric(platform::CmdUI& ui);
  // 1 when the user cancelled, else 0 (after saving what the user kept checked).
  int AskSaveModified(int cancel_allowed);
  // Asks a Yes/No question before a command that cannot be undone; true for Yes.
  bool ConfirmDestructive(std::string_view question);
  // Flags of the file dialog beyond the fixed ones.
  enum : int { PF_FILE_MUST_EXIST = 1, PF_PATH_MUST_EXIST = 2 };
  int PromptFileName(std::string* path, int title_id, int filter_id, int flags, int open);
  int OpenSession(const std::string& path);
  int SaveSession();
  int ImportDxf(const std::string& path);
  // why (may be null): the importer's reason when the drawing could not be read.
  int ReadDxfFile(ENTITY_STORE* store, const std::string& path, int flags, std::string* why = nullptr);

  // --- file names ------------------------------------------------------------------------------------
  static std::string ChangeExtension(std::string_view path, std::string_view ext);
  static std::string GetFolderOf(std::string_view path);
  static std::string GetFileNameOf(std::string_view path);
  int SetNcPath(std::string_view path);
  void SetSessionName(std::string_view path);
  void UpdateTitle();
  void SetSessionFolder(std::string_view path);
  // The extension a session renamed to base takes (".QZS" in the letter case of the file
  // the user has).
  std::string SessionExtensionFor(std::string_view base) const;

  // --- commands ------------------------------------------------------------------------------------------
  bool on_command(int id) override { return m_Commands.run(id); }
  bool on_update_command(platform::CmdUI& ui) override { return m_Commands.update(ui); }
  bool has_command(int id) const override { return m_Commands.has(id); }

  // The CAM views number their frames from this counter; CloseAllViews resets it.
  static int s_ViewCounter;

  // --- state -----------------------------------------------------------------------------------------
  std::string m_ProgramTitle;
  std::string m_Caption;
  std::string m_ProgramFolder;
  std::string m_SessionFolder;
  std::string m_SessionFileName;
  int m_SessionHasName = 0;
  std::array<std::string, 16> m_ColorNames;
  int m_MaterialCount = 0;
  MATERIAL_REC m_Materials[DOC_MATERIAL_SLOTS] = {};
  int m_MaterialsModified = 0;
  int m_ToolCount = 0;
  TOOL_REC m_Tools[DOC_TOOL_SLOTS] = {};
  int m_ToolsModified = 0;
  // The numbers of the tools of the library file m_ToolsPastCapacityPath that the table had
  // no slot for: every library write keeps their sections as read.
  std::vector<short> m_ToolsPastCapacity;
  std::string m_ToolsPastCapacityPath;
  TOOL_REC m_CurrentTool = {};
  MATERIAL_REC m_CurrentMaterial = {};
  int m_OperationMode = 1;
  std::string m_OperationName;
  int m_Reserved = 12;
  int m_OpCounters[DOC_OP_COUNTERS] = {};
  RecentStockDim m_RecentStock[DOC_RECENT_STOCK];
  int m_SelectableKinds = 0xfffd;
  int m_AutoChain = 1;
  int m_ChainSameLayer = 1;
  int m_GroupsNeeded = 0;
  TP_DATA m_TpData = {};
  int m_TpDataValid = 0;
  int m_NextToolPathTag = 65;
  int m_ToolPathCount = 0;
  int m_GroupArrows = 0;
  int m_RedrawPending = 0;
  int m_EdgeCount = 0;
  EdgePtr m_Edges[DOC_EDGE_SLOTS];
  EdgePtr m_EdgeBackups[DOC_EDGE_SLOTS];
  EDGE_ATTR m_EdgeAttr[DOC_EDGE_SLOTS] = {};
  int m_PickedEdge = 0;
  CENTERLINE_REC m_Centerline = {};
  CENTERLINE_REC m_CenterlineBackup = {};
  double m_DrillRadius = 0.25;
  std::string m_MetricToolLib;
  std::string m_InchToolLib;
  std::string m_ToolLibPath;
  std::string m_MetricMaterialLib;
  std::string m_InchMaterialLib;
  std::string m_MaterialLibPath;
  int m_Metric = 0;
  std::string m_PostDllName;
  std::string m_PostProcName;
  std::string m_PostFolder;
  int m_PostFileCount = 0;
  std::array<std::string, DOC_POST_FILES> m_PostFiles;
  std::string m_CurrentPostFile;
  MACHINE_REC m_Machine = {};
  std::string m_LastDxfFile;
  std::string m_NcFileName;
  std::string m_NcFolder;
  int m_NcWritten = 0;
  // Bookkeeping of a merging DXF read that no command requests: twelve words, kept zero
  // (the session file stores them as they are; no list is ever held).
  int32_t m_DxfMergeState[12] = {};
  // Handed to every DXF import and kept in session files; zero until a reader fills it.
  int m_DxfImportTable[64] = {};
  int m_LayerCount = 0;
  LayerSlots m_Layers;
  int m_CurrentColor = 12;
  int m_CurrentLayer = 1;
  ENTITY_STORE m_Store = {};
  StockDim m_Stock = {0, 0, 0, 3, 2, 1};
  int m_StockColor = 0;
  int m_BackgroundColor = 15;
  int m_ClosingAll = 0;
  std::string m_LastNcFile;

 private:
  void RegisterCommands();     // the tables' menus
  void RegisterJobCommands();  // the commands on the job as a whole
  void RegisterSessionCommands();
  // The unit switch (1 millimetres, 0 inches).
  void SwitchUnits(int metric);
  // Multiplies every length the job holds outside its drawing by k: the stock and the recent
  // stock sizes, the centerline, the lengths and feeds of the parameters, the drill radius.
  // The stock entity is left for the caller to replace.
  void ConvertLengths(double k);
  // Offers unsaved library edits for saving; 1 when the user cancelled or a write failed.
  int SaveModifiedLibraries();
  // Writes the modified libraries asked for; 1 (after its message) when a write failed.
  int WriteLibraries(bool materials, bool tools);
  // Save NC: 1 when the NC file was written.
  int SaveNc();
  std::string NcFailureText(int result, const NC_POST_PARAMS& params) const;
  // The unwritable NC file's message: the file and, when known, what failed.
  static std::string NcUnwritableText(const std::string& path, const NC_POST_PARAMS& params);
  // LoadMaterialLibrary with the reader's result (a LibResult).
  int ReadMaterialLibrary();
  // The tool table into its library file (a LibResult; *why says what failed).
  int WriteToolLibrary(std::string* why);
  void InitStore();
  // Construction steps 4-8 and the reset's steps 1-2: mode, units, folders, stock, library
  // names and paths, both libraries.
  void ReadJobSettings(const platform::IniText& ini);
  // Construction steps 10-15 and the reset's steps 3-5: parameters, recent stock, post
  // files and machine, colours, material, stock entity, centerline.
  void ReadJobState(const platform::IniText& ini);
  // The profile file's content now (empty when it cannot be read).
  platform::IniText ProfileSnapshot() const;
  int FindPostProcessors(const platform::IniText& ini, const char* folder);
  // Readers over one snapshot of the profile.
  static int ReadInt(const platform::IniText& ini, std::string_view section, std::string_view key, int def);
  void ReadTpData(const platform::IniText& ini, TP_DATA* tp);
  // The heights of a job without stored parameters: from the stock's top (Z Start) down one
  // radius of the current tool (Z Final and the facing depth; kFreshDepth* without a tool),
  // Z Rapid the defaults' clearance above the top. With the Z step of one radius that
  // UpdateFeedsAndSpeeds gives, every setup dialog accepts them as they open.
  void SetFreshHeights(TP_DATA* tp) const;
  static constexpr double kFreshDepthInch = 0.1;
  static constexpr double kFreshDepthMm = 2.5;
  void ReadStockDim(const platform::IniText& ini);
  int ReadLibraryNames(const platform::IniText& ini);
  int ReadMaterial(const platform::IniText& ini);
  int ReadRecentStock(const platform::IniText& ini);
  // The profile's material, replaced by the library record of the same name.
  void ApplyProfileMaterial(const platform::IniText& ini);
  void PlaceDefaultCenterline();
  void ReadColors(const platform::IniText& ini);
  // Copies the tool numbered 1 into the current tool; false when there is none.
  bool CopyToolOne();
  void DeleteToolPaths();
  void ShowLibraryError(const std::string& text);
  void ShowUnitsMismatch();
  int MessageBox(std::string_view text, std::string_view caption, platform::MbIcon icon,
                 platform::MbButtons buttons = platform::MbButtons::ok);
  // doc_write_profile on the document's profile.
  void WriteProfile(const std::function<void(platform::IniText&)>& fn);
  void WriteTpDataTo(platform::IniText& ini, const TP_DATA& tp) const;
  void WriteStockDimTo(platform::IniText& ini) const;
  int WriteRecentStockTo(platform::IniText& ini) const;
  void WriteMaterialTo(platform::IniText& ini) const;
  void SaveSessionInfoTo(platform::IniText& ini) const;
  void SetEdgeMarkers(int i, bool on);
  bool EdgeIndexOk(int i) const { return i >= 0 && i < DOC_EDGE_SLOTS; }
  void ReplaceMenuItems(platform::CmdUI& ui, int first, int last,
                        const std::vector<std::pair<std::string, bool>>& items);

  platform::AppHost* m_Host;
  platform::Profile m_Profile;
  platform::CommandTable m_Commands;
  int m_Modified = 0;
  bool m_Stopped = false;
  bool m_StoreReady = false;
  bool m_AutoDelete = true;
};
