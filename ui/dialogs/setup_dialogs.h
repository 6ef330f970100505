// The operation setup dialogs: one modal dialog per milling operation, in which the user
// chooses the tool and enters speeds, feeds, heights, steps and the operation's own settings.
//
// Each dialog loads its controls from the operation parameters it is given (the document's
// TP_DATA) and writes them back itself when OK is accepted; Cancel leaves them as they were.
// The eight dialogs share one skeleton, CSetupDlg: the tool list (choosing a tool recomputes
// the spindle speed and the feeds and sets the XY step to the tool's radius), the feeds, the
// units label, the finish rows (an amount box is usable only while its "Finish ?" is
// checked), Defaults, Help and the OK sequence: the controls are read, values no machinist
// could mean are refused (no tool or a tool without a diameter, a value of an enabled box
// outside the limit of its kind (value_limits.h), a step below 0.0001, a clearing stepover
// wider than the tool, a Z Rapid below Z Start, a Z Final not below Z Start where the
// operation cuts down to it), then the dialog's own checks run (the Z finish question, the
// machine's spindle range), and only then is TP_DATA written. An XY finish left unchecked
// is stored without an amount, so that no allowance stays on the walls; the Z amount is
// kept (the surface operations share it) and not used without its check.
//
// Each dialog has a plain entry point, Run(): opened on the current document's parameters,
// true when OK was pressed.
//
// Sections: the skeleton; Pocket; Contour; Face; Drill; Surface of Revolution; Ruled;
// Swept; Engrave.
#pragma once

#include <string>
#include <vector>

#include "machining/tp_data.h"
#include "ui/dialogs/base_dialog.h"

// --- the skeleton --------------------------------------------------------------------------------
class CSetupDlg : public CBaseDialog {
 public:
  // The operation parameters loaded and, on OK, written (the document's TP_DATA).
  TP_DATA* m_pTpData;

  // Members of the common controls.
  double m_Feed = 0;    // 153 (Drill: no control; loaded, computed and stored all the same)
  double m_Rpm = 0;     // 154
  double m_Plunge = 0;  // 155
  double m_ZRapid = 0;  // 166
  double m_ZStart = 0;  // 165 (Swept: 168)
  double m_ZFinal = 0;  // 193
  double m_XYStep = 0;  // 161
  double m_ZStep = 0;   // 218 (Drill: the peck depth, 260)
  int m_Acc1 = 0;       // 167
  int m_Acc2 = 0;       // 169
  int m_Zigzag = 0;     // 222
  std::string m_Units;  // 194
  // The finish rows (Pocket and Contour; Face only the Z row) and the finish allowance of
  // the surfaces (Ruled, Swept, Surface of Revolution).
  int m_XYFinish = 0;        // 188
  double m_XYFinishAmt = 0;  // 216
  int m_ZFinish = 0;         // 158
  double m_ZFinishAmt = 0;   // 219
  double m_FinishAmt = 0;    // 306
  // The chosen tool, a record of the document's tool table (null: none), and its number.
  TOOL_REC* m_pTool = nullptr;
  int m_ToolNumber = 0;
  int m_ToolChanged = 0;  // set when a tool is picked from the list
  // The machine's spindle range, truncated to whole numbers when the dialog opens.
  int m_MinRpm = 0;
  int m_MaxRpm = 0;

 protected:
  struct Operation {
    int name_id;             // string id of the operation's name, stored as TP_DATA's Name
    int tp_type;
    bool has_xy_step;        // choosing a tool sets the XY step to its radius
    bool read_before_feeds;  // choosing a tool reads the controls before the feeds are computed
    bool writes_spare;       // OK writes the spare real after the Z finish amount as 0
    bool cuts_down;          // cuts from Z Start down to Z Final
  };
  CSetupDlg(int dialog_id, TP_DATA* tp, const Operation& op);

  CQuenvarDoc* Doc() const { return m_pDoc; }

  // --- what each dialog adds -----------------------------------------------------------------
  // A control bound to its member and to the parameter field the member is loaded from and
  // stored to (magnitude: stored as its absolute value); without a field the dialog loads
  // and stores the member itself. Controls are exchanged in the order they are bound.
  // A real's field name and kind of limit follow from its control (Swept renames one).
  void BindReal(int control_id, double* member, double TP_DATA::*field = nullptr, bool magnitude = false);
  void BindCheck(int control_id, int* member, int TP_DATA::*field = nullptr);
  void NameField(int control_id, const char* name);
  // What the bound controls do not cover: the dialog's other members, the exchange of its
  // other controls, their states after loading.
  virtual void LoadMembers(TP_DATA& tp) { (void)tp; }
  virtual void StoreMembers(TP_DATA& tp) { (void)tp; }
  virtual void ExchangeOther(platform::DataExchange* dx) { (void)dx; }
  virtual void InitControls() {}
  // The refusals of values no machinist could mean, in the order of the controls.
  virtual bool CheckValues() = 0;
  // The dialog's own OK checks, in its order.
  virtual bool RunChecks() { return true; }

  // --- the checks ---------------------------------------------------------------------------
  // Shows the message and puts the focus on the control with its text selected; false.
  bool Refuse(int string_id, int control_id);
  // A tool is chosen and its diameter is above 0.
  bool CheckTool();
  // Every bound real whose control is usable lies within the limit of its kind.
  bool CheckLimits();
  // Z Rapid not below Z Start; where the operation cuts down, Z Final below Z Start.
  bool CheckHeights();
  // |value| is at least the smallest step the generators take.
  bool CheckStep(int control_id, double value, int string_id);
  // |value| is not larger than the chosen tool's diameter.
  bool CheckStepWithinTool(int control_id, double value);
  // The RPM lies within the machine's range; else "Spindle speed must be between ...".
  bool CheckSpindle();
  // The question of the string with Yes and No; No puts the focus on the control with its
  // text selected. True for Yes.
  bool AskToProceed(int string_id, int control_id);
  // With the Z finish checked, when |top - bottom| < |amount| asks whether to go on; No
  // returns to the Z finish amount.
  bool AskZFinish(double top, double bottom, double amount);
  // The control bound to a member (0 when none).
  int ControlOf(const double* member) const;

  bool OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(platform::DataExchange* dx) override;

 private:
  struct Field {
    int control;
    double* real;  // a real member, else flag
    int* flag;
    double TP_DATA::*real_field;
    int TP_DATA::*flag_field;
    bool magnitude;
    const char* name;  // as messages name it
    ValueKind kind;
  };

  // Each finish amount box usable only while its check box is checked.
  void EnableFinishAmounts();
  void FillToolList();
  void ComputeFeeds();
  void OnToolSelEnd();
  void OnToolSelChange();
  void OnDefaults();
  void OnHelp();

  Operation m_Op;
  CQuenvarDoc* m_pDoc = nullptr;
  std::vector<Field> m_Fields;
};

// --- Pocket (dialog 167) -----------------------------------------------------------------------------
class CPockDlg : public CSetupDlg {
 public:
  explicit CPockDlg(TP_DATA* tp);
  static bool Run();

  int m_Method = POCKET_ZIGZAG;  // radios 220 Spiral, 222 Zigzag, 221 Transverse
  int m_ZigzagAngle = 0;         // 247, whole degrees 0-360
  int m_TransverseAngle = 0;     // 248

 protected:
  void LoadMembers(TP_DATA& tp) override;
  void StoreMembers(TP_DATA& tp) override;
  void ExchangeOther(platform::DataExchange* dx) override;
  void InitControls() override;
  bool CheckValues() override;
  bool RunChecks() override;

 private:
  void SetMethod(int method);
};

// --- Contour (dialog 119) ------------------------------------------------------------------------------
class CContDlg : public CSetupDlg {
 public:
  explicit CContDlg(TP_DATA* tp);
  static bool Run();

  int m_MultiPass = 0;       // 313
  double m_TotalAmt = 0;     // 311

 protected:
  void InitControls() override;
  bool CheckValues() override;
  bool RunChecks() override;

 private:
  void EnableMultiPass(bool on);  // 311, 222 and 161 only with multiple passes
  // With multiple passes, a Total Amt not above the tool radius plus the XY finish amount
  // makes one pass: asks whether to go on; No returns to the Total Amt.
  bool AskOnePass();
};

// --- Face (dialog 117) ---------------------------------------------------------------------------------
class CFaceDlg : public CSetupDlg {
 public:
  explicit CFaceDlg(TP_DATA* tp);
  static bool Run();
  // m_ZFinal (193) is the facing depth.

 protected:
  // The note under the heights: the stock's origin is its top corner, at its Z.
  void InitControls() override;
  bool CheckValues() override;
  // Z Start not above the stock's top, then the Z finish question and the spindle.
  bool RunChecks() override;

 private:
  double m_StockTop = 0;
};

// --- Drill (dialog 182) ---------------------------------------------------------------------------------
class CDrillDlg : public CSetupDlg {
 public:
  explicit CDrillDlg(TP_DATA* tp);
  static bool Run();

  // The checked radio: 0 plunge to Z Final (257), 1 peck cycle (258), 2 canned cycle (259,
  // hidden); -1 none (opened with another cycle, which OK keeps).
  int m_Cycle = 0;
  double m_Dwell = 0;  // 330; the peck depth (260) is m_ZStep

 protected:
  void LoadMembers(TP_DATA& tp) override;
  void StoreMembers(TP_DATA& tp) override;
  void ExchangeOther(platform::DataExchange* dx) override;
  bool CheckValues() override;
  bool RunChecks() override;

 private:
  int CycleToStore() const;
};

// --- Surface of Revolution (dialog 214) -------------------------------------------------------------------
// The centerline shown is the document's, which the dialog moves as the user edits it (Show,
// the axis radios) and gives back on Cancel.
class CSurfDlg : public CSetupDlg {
 public:
  explicit CSurfDlg(TP_DATA* tp);
  static bool Run();

  int m_Rough = 0;          // 316
  double m_X = 0;           // 308
  double m_Y = 0;           // 309
  double m_Z = 0;           // 304
  int m_Axis = 0;           // radios 314 X Axis (0), 315 Y Axis (1)
  int m_Side = 0;           // radios 271 Concave (0), 272 Convex (1)
  CENTERLINE_REC m_Kept{};  // the centerline on opening, given back on Cancel

 protected:
  void LoadMembers(TP_DATA& tp) override;
  void StoreMembers(TP_DATA& tp) override;
  void InitControls() override;
  bool CheckValues() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void SetAxis(int axis);
  void SetSide(int side);
  void OnShow();
  // The centerline to the document, redrawn in every view.
  void ApplyCenterline(double x, double y, double z, int axis);
};

// --- Ruled Surface (dialog 212) ---------------------------------------------------------------------------
class CRuleDlg : public CSetupDlg {
 public:
  explicit CRuleDlg(TP_DATA* tp);
  static bool Run();

 protected:
  bool CheckValues() override;
  bool RunChecks() override;
};

// --- Swept Surface (dialog 205) ---------------------------------------------------------------------------
class CSweptDlg : public CSetupDlg {
 public:
  explicit CSweptDlg(TP_DATA* tp);
  static bool Run();

  double m_Depth = 0;  // 165 "Depth:" (m_ZStart is 168 "Z Start:")

 protected:
  bool CheckValues() override;
};

// --- Engrave (dialog 188) ---------------------------------------------------------------------------------
class CEngrDlg : public CSetupDlg {
 public:
  explicit CEngrDlg(TP_DATA* tp);
  static bool Run();

 protected:
  bool CheckValues() override;
  bool RunChecks() override;
};
