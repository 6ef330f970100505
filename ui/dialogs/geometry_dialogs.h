// Dialogs that change geometry with a live preview in the CAM view: Move Selected Geometry
// (dialog 218) moves the selected curves and points by an offset, Copy Selected Geometry
// (219) adds moved copies of them on a named layer (a new layer's name no longer than a
// session keeps), and Stock Size (172) edits the stock box, whose origin is its top corner
// (the dialog says so; the origin is refused beyond the length limit, a size of 0 or below).
// Show applies the values shown so that the views display the result before the user
// decides; OK keeps it and Cancel takes the preview back. Numbers show 4 decimals.
#pragma once

#include <string>

#include "document/handles.h"
#include "document/job_records.h"
#include "ui/dialogs/base_dialog.h"

// --- Move and Copy: the common steps ---------------------------------------------------------------
class CGeomOffsetDlg : public CBaseDialog {
 public:
  ~CGeomOffsetDlg() override;

  double m_X = 0, m_Y = 0, m_Z = 0;  // edits 308, 309, 304

  // The selected curves and points the dialog works on (the store's), and the preview copies
  // in the store (null while none).
  const DML_LIST* Source() const { return m_Source.get(); }
  const DML_LIST* Preview() const { return m_Preview; }

 protected:
  explicit CGeomOffsetDlg(int dialog_id);

  CQuenvarDoc* Doc() const { return m_pDoc; }
  // Group slot 0's chain selected, then every selected curve and point collected and
  // deselected.
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange* dx) override;
  // The offsets read; fresh moved copies of the source, selected, in the store instead of the
  // old preview; views repaint. False when an offset was refused.
  bool MakePreview();
  // The preview out of the store and destroyed; whether there was one.
  bool DropPreview();
  ListPtr m_Source;
  DML_LIST* m_Preview = nullptr;

 private:
  CQuenvarDoc* m_pDoc = nullptr;
};

class CMoveGeomDlg : public CGeomOffsetDlg {
 public:
  CMoveGeomDlg();
  ~CMoveGeomDlg() override;
  // Opened on the current document; true when OK moved the geometry.
  static bool Run();

 protected:
  void OnOK() override;
  void OnCancel() override;
};

class CCopyGeomDlg : public CGeomOffsetDlg {
 public:
  CCopyGeomDlg();
  ~CCopyGeomDlg() override;
  static bool Run();

  std::string m_Layer;  // combo 266: rows are the layers' names, item data their indexes

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
};

// --- Stock Size ------------------------------------------------------------------------------------
class CStockDim : public CBaseDialog {
 public:
  CStockDim();
  // Opened on *stock (the caller's, normally the document's); after OK it holds the sizes
  // given. True for OK.
  static bool Run(StockDim* stock);

  StockDim m_Stock{};   // filled by the caller, read by it after OK
  StockDim m_Backup{};  // the stock at opening
  double m_OriginX = 0, m_OriginY = 0, m_OriginZ = 0;  // 140, 141, 142
  double m_SizeX = 0, m_SizeY = 0, m_SizeZ = 0;        // 143, 144, 145 (0..1000)
  std::string m_Units;                                 // 194

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnShow();
  // The origin within the length limit and each size above 0 (value_limits.h); a refused
  // value's message names it and the focus goes to it.
  bool ValuesUsable();
  void TakeValues();
  CQuenvarDoc* m_pDoc = nullptr;
  int m_ModifiedAtOpening = 0;
  bool m_Applied = false;  // Show handed a stock to the document
};
