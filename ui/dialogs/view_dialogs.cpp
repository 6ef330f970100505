/*
 * Connects the CAM view to the dialogs its commands open. install_view_dialogs fills a ViewDialogs
 * table with callables and hands it over through view_set_dialogs; later calls go through that
 * table, and each callable builds or runs one dialog and passes its result back.
 */
#include "ui/dialogs/view_dialogs.h"

#include "ui/dialogs/geometry_dialogs.h"
#include "ui/dialogs/library_dialogs.h"
#include "ui/dialogs/list_dialogs.h"
#include "ui/dialogs/setup_dialogs.h"
#include "ui/dialogs/small_dialogs.h"
#include "ui/view/quenvar_view.h"

namespace {

bool run_setup(int mode) {
  switch (mode) {
    case MODE_POCKET: return CPockDlg::Run();
    case MODE_FACE: return CFaceDlg::Run();
    case MODE_CONTOUR: return CContDlg::Run();
    case MODE_DRILL: return CDrillDlg::Run();
    case MODE_SURFREV: return CSurfDlg::Run();
    case MODE_SWEPT: return CSweptDlg::Run();
    case MODE_RULED: return CRuleDlg::Run();
    case MODE_ENGRAVE: return CEngrDlg::Run();
    // A mode with no setup dialog opens nothing and yields false.
    default: return false;
  }
}

// Returns DoModal's own code, not a bool, so the caller has to compare it with the button codes.
int run_yes_no(const std::string& caption, const std::string& text) {
  CYesNoDlg dlg;
  dlg.title = caption;
  dlg.message = text;
  return dlg.DoModal();
}

bool run_post() {
  CPostDlg dlg;
  return dlg.DoModal() == platform::IDOK;
}

}  // namespace

void install_view_dialogs() {
  ViewDialogs d;
  d.operation = run_setup;
  d.yes_no = run_yes_no;
  d.material = [](int* chosen) { return CMatDlg::Run(chosen); };
  d.tools = [](int* number) { return CEditToolDlg::Run(number); };
  d.stock = [](StockDim* stock) { return CStockDim::Run(stock); };
  d.post = run_post;
  d.layers = [] { CEditLayer::Run(); };
  d.tool_paths = [] { return CEditToolpathDlg::Run(); };
  d.move = [] { return CMoveGeomDlg::Run(); };
  d.copy = [] { return CCopyGeomDlg::Run(); };
  view_set_dialogs(std::move(d));
}
