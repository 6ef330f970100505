// The program's menus and toolbars.
#include "ui/app/app_menus.h"

#include <iterator>

#include "resources/ids.h"

namespace {

// One row of a menu table: a command (id, text), a separator (0, nullptr), a popup
// (-1, text; its items follow up to the matching end row (-2, nullptr)).
struct Row {
  // Command ids must differ from 0, -1 and -2, because build tests for those values before it
  // treats a row as a command.
  int id;
  // An ampersand marks the mnemonic letter, and the part after the tab only displays the shortcut.
  // The key itself is bound in the accelerator table, so the two have to be changed together.
  const char* text;
};
constexpr int POPUP = -1, END = -2;

// Walks the flat table by recursion, one call per open popup. The cursor r is shared by reference,
// so rows used up by an inner call are not read again by the outer one. Every popup needs its end
// row, because the outer loop steps over one row after the inner call without looking at it.
void build(platform::Menu* menu, const Row*& r, const Row* end) {
  for (; r != end; ++r) {
    // Leaves r on the end row, and the caller's ++r then moves past it. At the top level this
    // would end the whole menu, so an end row too many silently drops everything after it.
    if (r->id == END) return;
    if (r->id == POPUP) {
      // The submenu is filled completely before anything more is appended to its parent, so the
      // pointer is not used after a later append.
      platform::Menu* sub = menu->append_popup(r->text);
      // Steps off the popup row. Without it the inner call would meet the same row again and
      // recurse without end.
      ++r;
      build(sub, r, end);
    } else if (r->id == 0) {
      menu->append_separator();
    } else {
      menu->append(r->id, r->text);
    }
  }
}

// The row count comes from the array type, so rows can be added or removed without keeping a
// length in step.
template <size_t N>
platform::Menu menu_of(const Row (&rows)[N]) {
  platform::Menu m;
  // build needs a variable it can advance; the table itself stays constant.
  const Row* r = rows;
  build(&m, r, rows + N);
  return m;
}

// Its last row closes the File popup that the using table opened. No File item can follow it, and
// the table must not add an end row of its own.
#define FILE_RECENT_AND_EXIT                                                                          \
  {ID_FILE_MRU_FIRST, "Recent File"}, {0, nullptr}, {ID_APP_EXIT, "E&xit\tCtrl+Q"}, { END, nullptr }
// Balanced: it opens and closes its own popup, so the View popup around it still needs an end row.
// That is why the tables follow it with another one.
#define VIEW_BARS                                                                                     \
  {POPUP, "Tool &Bars"}, {ID_VIEW_FILE_BAR, "&File"}, {ID_VIEW_LAYERS_BAR, "&Layers/Toolpaths"},     \
      {ID_VIEW_OPERATIONS_BAR, "&Select Operations"}, {ID_VIEW_LIBRARIES_BAR, "L&ibraries"},         \
      {ID_VIEW_MAIN_BAR, "&Main"}, { END, nullptr }
// A complete top-level popup, also balanced, so nothing has to be closed after it.
#define HELP_MENU                                                                                     \
  {POPUP, "&Help"}, {ID_HELP, "&Help\tF1"}, {ID_HELP_INDEX, "&Index"}, {0, nullptr},                  \
      {ID_APP_ABOUT, "&About quenvarCAM..."}, { END, nullptr }

// Three top-level popups: File, View and Help. View holds just the tool bar submenu.
constexpr Row kMain[] = {
    {POPUP, "&File"}, {ID_FILE_NEW, "&New\tCtrl+N"}, {ID_FILE_PRINT_SETUP, "P&rint Setup..."}, {0, nullptr},
    {ID_FILE_GOTO_CAD, "&Go To CAD\tF10"}, {0, nullptr}, FILE_RECENT_AND_EXIT,
    {POPUP, "&View"}, VIEW_BARS, {END, nullptr},
    HELP_MENU,
};

// Nine top-level popups, with submenus inside View and Setup. The indentation does not show the
// nesting, only the popup and end rows do, so a popup has to be moved together with its items and
// its end row.
constexpr Row kCam[] = {
    {POPUP, "&File"}, {ID_FILE_NEW, "&New\tCtrl+N"}, {ID_FILE_OPEN, "&Open Session...\tCtrl+O"},
    {ID_FILE_SAVE, "&Save Session\tCtrl+S"}, {ID_FILE_SAVE_AS, "Save Session &As..."}, {0, nullptr},
    {ID_FILE_IMPORT_DXF, "&Import DXF..."}, {ID_FILE_EXPORT_DXF, "&Export DXF..."}, {0, nullptr},
    {ID_FILE_SAVE_NC, "Save N&C..."}, {0, nullptr}, {ID_FILE_PRINT, "&Print...\tCtrl+P"},
    {ID_FILE_PRINT_PREVIEW, "Print Pre&view"}, {ID_FILE_PRINT_SETUP, "P&rint Setup..."}, {0, nullptr},
    {ID_FILE_GOTO_CAD, "&Go To CAD\tF10"}, {0, nullptr},
    FILE_RECENT_AND_EXIT,
    {POPUP, "&Edit"}, {ID_EDIT_PASTE, "&Paste From Clipboard\tCtrl+V"}, {0, nullptr},
    {ID_DELETE_ALL_TOOLPATHS, "Delete All &Tool Paths"}, {ID_DELETE_ALL_GEOMETRY, "Delete All &Geometry\tCtrl+Alt+D"},
    {0, nullptr}, {ID_EDIT_LAYERS, "&Layers\tCtrl+L"}, {ID_EDIT_TOOLPATHS, "Tool P&aths\tCtrl+T"}, {END, nullptr},
    {POPUP, "&View"}, {ID_VIEW_ZOOM_IN, "Zoom &In\tCtrl++"}, {ID_VIEW_ZOOM_OUT, "Zoom &Out\tCtrl+-"},
    {ID_VIEW_ZOOM_ALL, "Zoom &All\tCtrl+Shift+A"}, {ID_VIEW_ZOOM_BOX, "Zoom Bo&x"},
    // The arrows move the picture the other way (see the accelerator table).
    {POPUP, "Pa&n"}, {ID_VIEW_PAN_LEFT, "Pan &Left\tRight"}, {ID_VIEW_PAN_RIGHT, "Pan &Right\tLeft"},
    {ID_VIEW_PAN_UP, "Pan &Up\tDown"}, {ID_VIEW_PAN_DOWN, "Pan &Down\tUp"}, {END, nullptr},
    {POPUP, "&Rotate"}, {ID_VIEW_ROTATE_CW, "&CW\tShift+Left"}, {ID_VIEW_ROTATE_CCW, "CC&W\tShift+Right"},
    {ID_VIEW_ROTATE_TOWARD, "&Toward\tShift+Up"}, {ID_VIEW_ROTATE_AWAY, "&Away\tShift+Down"}, {END, nullptr},
    {0, nullptr},
    {ID_VIEW_TOP, "&Top"}, {ID_VIEW_FRONT, "&Front"}, {ID_VIEW_RIGHT, "Rig&ht"}, {ID_VIEW_LEFT, "&Left"},
    {ID_VIEW_BACK, "Bac&k"}, {ID_VIEW_ISOMETRIC, "I&sometric"}, {ID_VIEW_3D, "Set &View..."}, {0, nullptr},
    {ID_VIEW_SHOW_STOCK, "Show Sto&ck"}, {ID_VIEW_SHOW_GEOMETRY, "Show &Geometry"},
    {ID_VIEW_SHOW_TOOLPATH, "Show Tool &Paths"}, {0, nullptr}, {ID_VIEW_REDRAW, "R&edraw\tCtrl+R"}, {0, nullptr},
    VIEW_BARS, {END, nullptr},
    {POPUP, "Se&lection"}, {ID_SELECT_ALL, "Select &All\tCtrl+A"}, {ID_SINGLE_ENTITY_SELECT, "&Single Entity Select"},
    {0, nullptr}, {ID_SEL_PRIMARY, "&Primary"}, {ID_SEL_SECONDARY, "S&econdary"}, {ID_SEL_CLEAR_ALL, "&Clear All\tEsc"},
    {0, nullptr}, {ID_SEL_OFFSET_SIDE, "Change Offset Si&de"}, {ID_SEL_REVERSE, "&Reverse Direction"},
    {ID_SEL_START_POINT, "Start P&oint"}, {ID_SEL_DEPTH, "Dep&th..."}, {0, nullptr},
    {ID_SEL_CENTERLINE_X, "Center&line X..."}, {ID_SEL_CENTERLINE_Y, "Centerli&ne Y..."},
    {ID_SEL_AXIS_X, "&X Axis"}, {ID_SEL_AXIS_Y, "&Y Axis"}, {END, nullptr},
    {POPUP, "&Mill"}, {ID_MILL_POCKET, "&Pocket"}, {ID_MILL_FACE, "&Face"}, {ID_MILL_CONTOUR, "&Contour"},
    {ID_MILL_DRILL, "&Drill"}, {ID_MILL_SURFREV, "Surface of &Revolution"}, {ID_MILL_SWEPT, "&Swept Surface"},
    {ID_MILL_RULED, "R&uled Surface"}, {ID_MILL_ENGRAVE, "&Engrave"}, {0, nullptr}, {ID_GO, "&Go!\tF5"}, {END, nullptr},
    {POPUP, "&Setup"}, {ID_SETUP, "&Operation Parameters..."}, {0, nullptr},
    {POPUP, "&Material"}, {ID_SETUP_MATERIAL_EDIT, "&Edit..."}, {0, nullptr}, {ID_MATERIAL_FIRST, "material"}, {END, nullptr},
    {POPUP, "&Tool"}, {ID_SETUP_TOOL_EDIT, "&Edit..."}, {0, nullptr}, {ID_TOOL_FIRST, "tool"}, {END, nullptr},
    {POPUP, "&Stock Size"}, {ID_SETUP_STOCK_EDIT, "&Edit..."}, {0, nullptr}, {ID_RECENT_STOCK_FIRST, "recent dim"},
    {END, nullptr},
    {ID_SETUP_MACHINE, "Mac&hine..."}, {0, nullptr},
    {POPUP, "&Units"}, {ID_UNITS_ENGLISH, "&English (Inches)"}, {ID_UNITS_METRIC, "&Metric (Millimeters)"}, {END, nullptr},
    {0, nullptr}, {ID_SETUP_CAD_PATHNAME, "&CAD pathname..."}, {END, nullptr},
    {POPUP, "M&odify"}, {ID_MODIFY_MOVE, "&Move...\tCtrl+M"}, {ID_EDIT_COPY, "&Copy...\tCtrl+C"},
    {ID_MODIFY_WRAP, "&Wrap\tCtrl+W"}, {ID_MODIFY_WRAP_ALL, "Wrap &All"}, {ID_MODIFY_UNWRAP, "&Unwrap"},
    {ID_EDIT_DELETE, "&Delete\tDel"}, {END, nullptr},
    {POPUP, "&Window"}, {ID_WINDOW_NEW, "&New Window"}, {ID_WINDOW_NC_BROWSER, "NC &Browser"},
    {ID_WINDOW_CASCADE, "&Cascade"}, {ID_WINDOW_TILE_HORZ, "&Tile"}, {ID_3D_VERIFY, "&3D Verify"}, {0, nullptr},
    {ID_ALWAYS_ON_TOP, "&Always on Top"}, {END, nullptr},
    HELP_MENU,
};

// A reduced set without the Selection, Mill, Setup and Modify popups. The Window popup repeats the
// rows of the one in kCam, so a change there has to be made in both tables. Copy sits under Edit
// here but under Modify in kCam, with the same id.
constexpr Row kNc[] = {
    {POPUP, "&File"}, {ID_FILE_NEW, "&New\tCtrl+N"}, {ID_FILE_OPEN, "&Open Session...\tCtrl+O"},
    {ID_FILE_SAVE, "&Save Session\tCtrl+S"}, {ID_FILE_SAVE_AS, "Save Session &As..."}, {0, nullptr},
    {ID_FILE_SAVE_NC, "Save N&C..."}, {0, nullptr}, {ID_FILE_GOTO_CAD, "&Go To CAD\tF10"}, {0, nullptr},
    FILE_RECENT_AND_EXIT,
    {POPUP, "&Edit"}, {ID_EDIT_COPY, "&Copy\tCtrl+C"}, {END, nullptr},
    {POPUP, "&View"}, VIEW_BARS, {END, nullptr},
    {POPUP, "&Window"}, {ID_WINDOW_NEW, "&New Window"}, {ID_WINDOW_NC_BROWSER, "NC &Browser"},
    {ID_WINDOW_CASCADE, "&Cascade"}, {ID_WINDOW_TILE_HORZ, "&Tile"}, {ID_3D_VERIFY, "&3D Verify"}, {0, nullptr},
    {ID_ALWAYS_ON_TOP, "&Always on Top"}, {END, nullptr},
    HELP_MENU,
};

// The bars reuse command ids from kCam with shorter labels, and id 0 with a null text again
// separates groups.
constexpr ToolButton kFileBar[] = {
    {ID_FILE_NEW, "New"}, {ID_FILE_OPEN, "Open"}, {ID_FILE_SAVE, "Save"}, {0, nullptr},
    {ID_FILE_IMPORT_DXF, "DXF"}, {ID_FILE_SAVE_NC, "NC"}, {0, nullptr}, {ID_APP_ABOUT, "?"},
};
constexpr ToolButton kLayersBar[] = {
    {ID_EDIT_LAYERS, "Layers"}, {ID_EDIT_TOOLPATHS, "Paths"}, {0, nullptr},
    {ID_VIEW_SHOW_GEOMETRY, "Geom"}, {ID_VIEW_SHOW_TOOLPATH, "TP"}, {ID_VIEW_SHOW_STOCK, "Stock"},
};
// The same eight operations as the Mill popup, in a different order. A new operation needs a row
// in both.
constexpr ToolButton kOperationsBar[] = {
    {ID_MILL_POCKET, "Pocket"}, {ID_MILL_CONTOUR, "Contour"}, {ID_MILL_FACE, "Face"}, {ID_MILL_ENGRAVE, "Engrave"},
    {ID_MILL_DRILL, "Drill"}, {ID_MILL_SWEPT, "Swept"}, {ID_MILL_RULED, "Ruled"}, {ID_MILL_SURFREV, "SurfRev"},
};
constexpr ToolButton kLibrariesBar[] = {
    {ID_SETUP_MATERIAL_EDIT, "Material"}, {ID_SETUP_TOOL_EDIT, "Tools"}, {ID_SETUP_STOCK_EDIT, "Stock"},
    {ID_SETUP_MACHINE, "Machine"},
};

}  // namespace

// Builds a fresh menu on each call, so changes made to a returned menu do not reach the next one.
// An unknown id gives an empty menu.
platform::Menu app_menu(int id) {
  switch (id) {
    case IDR_MAIN_MENU:
      return menu_of(kMain);
    case IDR_CAM_MENU:
      return menu_of(kCam);
    case IDR_NC_MENU:
      return menu_of(kNc);
    default:
      return {};
  }
}

// The span points into the constant tables above, which live as long as the program, so it can be
// kept without copying. An unknown id gives an empty span, so a loop over the result simply adds
// no buttons.
std::span<const ToolButton> app_toolbar(int resource_id) {
  switch (resource_id) {
    case IDR_FILE_BAR:
      return {std::begin(kFileBar), std::end(kFileBar)};
    case IDR_LAYERS_BAR:
      return {std::begin(kLayersBar), std::end(kLayersBar)};
    case IDR_OPERATIONS_BAR:
      return {std::begin(kOperationsBar), std::end(kOperationsBar)};
    case IDR_LIBRARIES_BAR:
      return {std::begin(kLibrariesBar), std::end(kLibrariesBar)};
    default:
      return {};
  }
}
