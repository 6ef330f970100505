// The dialog templates. Each dialog is a list of controls in tab order with its grid cell;
// the dialogs follow in ascending id order (checked below). Texts are the program's own.
#include "resources/dialogs.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/dialog.h"
#include "resources/ids.h"

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;
using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::ID_UNUSED;
using enum platform::ControlStyle;

// The style of the button that is the dialog's default answer. Each dialog below has one such
// button, usually IDOK but IDYES in the Yes/No question. Controls with CS_BUTTON_ROW give no row
// or column; their order in the list is what sets them apart.
constexpr unsigned kOkButton = CS_BUTTON_ROW | CS_DEFAULT;

// --- 100 About ----------------------------------------------------------------------------------
constexpr ControlTemplate kAbout[] = {
    {.kind = ControlKind::label, .text = "quenvarCAM Milling", .row = 0, .width = 36},
    {.kind = ControlKind::label, .id = IDC_ABOUT_VERSION, .text = "Version", .row = 1},
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
};

// --- 176 Post Processor File --------------------------------------------------------------------
constexpr ControlTemplate kPost[] = {
    {.kind = ControlKind::label, .text = "Post File:", .row = 0, .col = 0},
    {.kind = ControlKind::edit, .id = IDC_POST_FILE, .row = 0, .col = 1, .width = 40},
    {.kind = ControlKind::label, .text = "Directory:", .row = 1, .col = 0},
    {.kind = ControlKind::edit, .id = IDC_POST_DIRECTORY, .row = 1, .col = 1, .style = CS_READ_ONLY},
    {.kind = ControlKind::label, .text = "Description:", .row = 2, .col = 0},
    {.kind = ControlKind::edit, .id = IDC_POST_DESCRIPTION, .row = 2, .col = 1, .style = CS_READ_ONLY},
    {.kind = ControlKind::list, .id = IDC_POST_LIST, .row = 3, .col = 0, .col_span = 2, .height = 8},
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
    {.kind = ControlKind::button, .id = IDC_POST_BROWSE, .text = "Browse", .style = CS_BUTTON_ROW | CS_HIDDEN},
};

// --- 206 Yes/No question (caption and text from the caller) --------------------------------------
constexpr ControlTemplate kYesNo[] = {
    {.kind = ControlKind::label, .id = IDC_YES_NO_MESSAGE, .row = 0, .style = CS_WRAP, .width = 40, .height = 2},
    {.kind = ControlKind::button, .id = IDYES, .text = "Yes", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDNO, .text = "No", .style = CS_BUTTON_ROW},
};

// --- 208 number entry ------------------------------------------------------------------------------
constexpr ControlTemplate kEditInfo[] = {
    {.kind = ControlKind::label, .id = IDC_EDIT_INFO_LABEL, .row = 0, .col = 0},
    {.kind = ControlKind::edit, .id = IDC_EDIT_INFO_VALUE, .row = 0, .col = 1, .width = 16},
    {.kind = ControlKind::button, .id = IDOK, .text = "Accept", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
};

// --- 229 Close Current Session ---------------------------------------------------------------------
constexpr ControlTemplate kAskOnExit[] = {
    {.kind = ControlKind::label,
     .text = "The following items have been modified during this session. \nCheck the items you want to save.",
     .row = 0, .style = CS_WRAP, .width = 44},
    {.kind = ControlKind::check, .id = IDC_ASK_SAVE_SESSION, .text = "Save Session", .row = 1},
    {.kind = ControlKind::check, .id = IDC_ASK_SAVE_TOOLS, .text = "Save Tool Library", .row = 2},
    {.kind = ControlKind::check, .id = IDC_ASK_SAVE_MATERIALS, .text = "Save Material Library", .row = 3},
    {.kind = ControlKind::check, .id = IDC_ASK_SAVE_NC, .text = "Save Toolpath to NC file", .row = 4},
    {.kind = ControlKind::button, .id = IDOK, .text = "Save", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Don't Save", .style = CS_BUTTON_ROW | CS_DISCARD_BUTTON},
    {.kind = ControlKind::button, .id = IDC_ASK_CANCEL, .text = "Cancel", .style = CS_BUTTON_ROW | CS_CANCEL_BUTTON},
};

// --- the operation setup dialogs -----------------------------------------------------------------
// One skeleton: the tool and the units on top, the feeds below it, then the dialog's own
// groups (steps, heights, method), the accessory ports, and OK, Cancel, Defaults and Help.
template <size_t... N>
constexpr auto join(const std::array<ControlTemplate, N>&... parts) {
  // The size is the sum of the sizes of the parts, worked out at compile time: kDrill gets 3 + 4 +
  // 7 + 8 + 6 = 28 controls. The fold needs at least one part. The sizes written at the parts are
  // counted by hand: too many controls for a size fail to compile, but too few leave default-made
  // controls at the end of that part, and these are copied into the dialog like real ones.
  std::array<ControlTemplate, (N + ...)> out{};
  // The next free place in out, kept from one part to the next. The parts are appended from left
  // to right, so the order of the arguments becomes the tab order. For kMoveGeom the offsets take
  // places 0 to 5 and the buttons 6 to 8.
  size_t at = 0;
  // Element by element: the checked library's std::copy is not a constant expression on
  // the temporaries passed here.
  auto append = [&](const auto& part) {
    for (const ControlTemplate& c : part) out[at++] = c;
  };
  (append(parts), ...);
  return out;
}

// edit() gives this width to each box it builds and has no parameter for another. A box that needs
// its own width is written out in full, as IDC_POST_FILE is with 40.
constexpr int kEditWidth = 9;
// Each of these is both the id of a group control and the parent value of the controls inside it.
// A dialog that uses one as a parent must therefore list the group as well; here the group always
// comes before its children.
constexpr int kSteps = IDC_SETUP_GROUP_STEPS, kHeights = IDC_SETUP_GROUP_HEIGHTS, kMethod = IDC_SETUP_GROUP_METHOD;

// Mind the order of the numbers: parent, row, column, then id. They are all plain integers, so
// swapped arguments compile without a word. In label("Inches", 0, 0, 6, IDC_SETUP_UNITS) the first
// 0 is the parent, meaning no group, the second is the row, and 6 is the column.
constexpr ControlTemplate label(const char* text, int parent, int row, int col = 0, int id = ID_UNUSED,
                                unsigned style = 0) {
  // Labels without an id of their own all carry ID_UNUSED, so a dialog can hold many of them and
  // that id cannot single one out. A label that code has to find needs a real id.
  return {.kind = ControlKind::label, .id = id, .text = text, .parent = parent, .row = row, .col = col, .style = style};
}
// The column defaults to 1 here and to 0 in label(), so a caption and its box written with the
// same parent and row fall side by side: label("Z Step:", kSteps, 1) takes row 1, column 0 and
// edit(IDC_SETUP_Z_STEP, kSteps, 1) takes row 1, column 1. The id comes first, unlike in label().
constexpr ControlTemplate edit(int id, int parent, int row, int col = 1, unsigned style = 0) {
  // Designated initializers must follow the order in which the members are declared, so width has
  // to stay after style.
  return {.kind = ControlKind::edit, .id = id, .parent = parent, .row = row, .col = col, .style = style,
          .width = kEditWidth};
}
// A wider span lets a long text run over both the caption and the box column: the multiple passes
// check of the contour dialog starts at column 0 with a span of 2. There is no style parameter, so
// a check that needs a style is written out in full.
constexpr ControlTemplate check(int id, const char* text, int parent, int row, int col = 0, int col_span = 1) {
  return {.kind = ControlKind::check, .id = id, .text = text, .parent = parent, .row = row, .col = col,
          .col_span = col_span};
}
// In each set of radios below, the first one passes CS_GROUP and the others do not. A radio put in
// front of a set has to take the flag over from the old first one, and a second set in the same
// dialog needs a flag of its own.
constexpr ControlTemplate radio(int id, const char* text, int parent, int row, int col = 0, unsigned style = 0) {
  return {.kind = ControlKind::radio, .id = id, .text = text, .parent = parent, .row = row, .col = col, .style = style};
}
// The row is fixed at 2, below the tool and the feeds, so the groups of a setup dialog stand side
// by side and only the column places them. With the default span of 2, groups at columns 0, 2 and
// 4 cover columns 0 to 5 without overlap. Groups of other dialogs need other rows and are written
// out in full.
constexpr ControlTemplate group(int id, const char* text, int col, int col_span = 2) {
  return {.kind = ControlKind::group, .id = id, .text = text, .row = 2, .col = col, .col_span = col_span};
}

// The combo starts at column 1 and spans 5, so it ends at column 5 and leaves column 6 to the
// units. That is also the span of the three caption and box pairs in the feeds row below it.
constexpr std::array<ControlTemplate, 3> kSetupTool = {{
    label("Tool:", 0, 0),
    {.kind = ControlKind::combo, .id = IDC_SETUP_TOOL, .row = 0, .col = 1, .col_span = 5, .width = 44},
    label("Inches", 0, 0, 6, IDC_SETUP_UNITS),
}};
// Three pairs in row 1, at columns 0 and 1, 2 and 3, 4 and 5. These are the same column pairs that
// the groups in row 2 cover.
constexpr std::array<ControlTemplate, 6> kSetupFeeds = {{
    label("Feed:", 0, 1, 0), edit(IDC_SETUP_FEED, 0, 1, 1),
    label("RPM:", 0, 1, 2), edit(IDC_SETUP_RPM, 0, 1, 3),
    label("Plunge:", 0, 1, 4), edit(IDC_SETUP_PLUNGE, 0, 1, 5),
}};
// Drilling has no feed box, so RPM and Plunge each move two columns to the left. Its dialog has no
// XY Step or Z Step box either; code shared by the setup dialogs must not count on finding
// IDC_SETUP_FEED or the step controls in each of them.
constexpr std::array<ControlTemplate, 4> kDrillFeeds = {{
    label("RPM:", 0, 1, 0), edit(IDC_SETUP_RPM, 0, 1, 1),
    label("Plunge:", 0, 1, 2), edit(IDC_SETUP_PLUNGE, 0, 1, 3),
}};
// Goes last in each join, so that the tab order ends with the ports and the buttons. The two
// checks take columns 0 and 1 of row 3, under the groups, so another control in that row has to
// start at column 2 or later, as the stock note of the Face dialog does.
constexpr std::array<ControlTemplate, 6> kSetupEnd = {{
    check(IDC_SETUP_ACC1, "Acc#1", 0, 3, 0),
    check(IDC_SETUP_ACC2, "Acc #2", 0, 3, 1),
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
    {.kind = ControlKind::button, .id = IDC_SETUP_DEFAULTS, .text = "Defaults", .style = CS_BUTTON_ROW},
    {.kind = ControlKind::button, .id = ID_HELP, .text = "Help", .style = CS_BUTTON_ROW},
}};
// Z Rapid, Z Start and Z Final, in the group at the column.
constexpr std::array<ControlTemplate, 7> heights3(int col) {
  // The column goes to the group alone. The rows and columns of the captions and boxes count
  // inside the group, so they stay the same wherever it stands. Drill passes 0 because it has no
  // Steps group, which puts its Method group at column 2.
  return {{
    group(kHeights, "Heights", col),
    label("Z Rapid:", kHeights, 0), edit(IDC_SETUP_Z_RAPID, kHeights, 0),
    label("Z Start:", kHeights, 1), edit(IDC_SETUP_Z_START, kHeights, 1),
    label("Z Final:", kHeights, 2), edit(IDC_SETUP_Z_FINAL, kHeights, 2),
  }};
}
// Shared by Face, Contour, Pocket and Engrave, so a change here reaches all four. The surface
// dialogs have no Z Final and write their own heights. In the swept dialog the ids are paired
// differently: the box captioned Z Start is IDC_SETUP_SWEPT_Z_START, and IDC_SETUP_Z_START is the
// one captioned Depth.
constexpr auto kHeights3 = heights3(2);
// The XY and Z rows with their finish checks and amounts.
constexpr std::array<ControlTemplate, 9> kStepsFinish = {{
    group(kSteps, "Steps", 0),
    label("XY Step:", kSteps, 0), edit(IDC_SETUP_XY_STEP, kSteps, 0),
    check(IDC_SETUP_XY_FINISH, "Finish ?", kSteps, 0, 2), edit(IDC_SETUP_XY_FINISH_AMT, kSteps, 0, 3),
    label("Z Step:", kSteps, 1), edit(IDC_SETUP_Z_STEP, kSteps, 1),
    check(IDC_SETUP_Z_FINISH, "Finish ?", kSteps, 1, 2), edit(IDC_SETUP_Z_FINISH_AMT, kSteps, 1, 3),
}};

// The XY step and the finish allowance of the surface operations.
constexpr std::array<ControlTemplate, 5> kSurfaceSteps = {{
    group(kSteps, "Steps", 0),
    label("XY Step:", kSteps, 0), edit(IDC_SETUP_XY_STEP, kSteps, 0),
    label("Finish Amt:", kSteps, 1), edit(IDC_SETUP_FINISH_AMT, kSteps, 1),
}};
// A method of one choice: zigzag.
constexpr std::array<ControlTemplate, 2> kZigzagMethod = {{
    group(kMethod, "Method", 4),
    check(IDC_SETUP_ZIGZAG, "Zigzag", kMethod, 0),
}};

// --- 117 Face ------------------------------------------------------------------------------------
constexpr auto kFace = join(kSetupTool, kSetupFeeds,
                            std::array<ControlTemplate, 7>{{
                                group(kSteps, "Steps", 0),
                                label("XY Step:", kSteps, 0), edit(IDC_SETUP_XY_STEP, kSteps, 0),
                                label("Z Step:", kSteps, 1), edit(IDC_SETUP_Z_STEP, kSteps, 1),
                                check(IDC_SETUP_Z_FINISH, "Finish ?", kSteps, 1, 2),
                                edit(IDC_SETUP_Z_FINISH_AMT, kSteps, 1, 3),
                            }},
                            kHeights3,
                            std::array<ControlTemplate, 1>{{
                                {.kind = ControlKind::label, .id = IDC_FACE_STOCK_NOTE, .row = 3, .col = 2,
                                 .col_span = 5},
                            }},
                            kZigzagMethod,
                            kSetupEnd);

// --- 119 Contour ---------------------------------------------------------------------------------
constexpr auto kContour = join(kSetupTool, kSetupFeeds, kStepsFinish, kHeights3,
                               std::array<ControlTemplate, 5>{{
                                   group(kMethod, "XY Roughing", 4),
                                   check(IDC_CONTOUR_MULTI_PASS, "Multiple passes in XY plane ?", kMethod, 0, 0, 2),
                                   label("Total Amt:", kMethod, 1), edit(IDC_CONTOUR_TOTAL, kMethod, 1),
                                   check(IDC_SETUP_ZIGZAG, "Zigzag", kMethod, 2),
                               }},
                               kSetupEnd);

// --- 167 Pocket ----------------------------------------------------------------------------------
constexpr auto kPocket = join(kSetupTool, kSetupFeeds, kStepsFinish, kHeights3,
                              std::array<ControlTemplate, 8>{{
                                  group(kMethod, "Method", 4),
                                  radio(IDC_POCKET_SPIRAL, "Spiral", kMethod, 0, 0, CS_GROUP),
                                  radio(IDC_SETUP_ZIGZAG, "Zigzag", kMethod, 1),
                                  radio(IDC_POCKET_TRANSVERSE, "Transverse", kMethod, 2),
                                  // Only the angle of the chosen method shows, in one place.
                                  label("Angle:", kMethod, 3, 0, IDC_POCKET_ZIGZAG_ANGLE_LABEL, CS_HIDDEN),
                                  edit(IDC_POCKET_ZIGZAG_ANGLE, kMethod, 3, 1, CS_HIDDEN),
                                  label("Angle:", kMethod, 3, 0, IDC_POCKET_TRANSVERSE_ANGLE_LABEL, CS_HIDDEN),
                                  edit(IDC_POCKET_TRANSVERSE_ANGLE, kMethod, 3, 1, CS_HIDDEN),
                              }},
                              kSetupEnd);

// --- 182 Drill -----------------------------------------------------------------------------------
constexpr auto kDrill = join(kSetupTool, kDrillFeeds, heights3(0),
                             std::array<ControlTemplate, 8>{{
                                 group(kMethod, "Method", 2),
                                 radio(IDC_DRILL_PLUNGE_CYCLE, "Plunge to Z Final", kMethod, 0, 0, CS_GROUP),
                                 radio(IDC_DRILL_PECK_CYCLE, "Generate Peck Cycle", kMethod, 1),
                                 radio(IDC_DRILL_CANNED_CYCLE, "Use Canned Cycle", kMethod, 2, 0, CS_HIDDEN),
                                 label("Peck Depth:", kMethod, 3), edit(IDC_DRILL_PECK_DEPTH, kMethod, 3),
                                 label("Dwell Time:", kMethod, 4), edit(IDC_DRILL_DWELL, kMethod, 4),
                             }},
                             kSetupEnd);

// --- 188 Engrave ---------------------------------------------------------------------------------
constexpr auto kEngrave = join(kSetupTool, kSetupFeeds,
                               std::array<ControlTemplate, 3>{{
                                   group(kSteps, "Steps", 0),
                                   label("Z Step:", kSteps, 0), edit(IDC_SETUP_Z_STEP, kSteps, 0),
                               }},
                               kHeights3, kSetupEnd);

// --- 205 Swept Surface ---------------------------------------------------------------------------
constexpr auto kSwept = join(kSetupTool, kSetupFeeds,
                             kSurfaceSteps,
                             std::array<ControlTemplate, 7>{{
                                 group(kHeights, "Heights", 2),
                                 label("Z Rapid:", kHeights, 0), edit(IDC_SETUP_Z_RAPID, kHeights, 0),
                                 label("Z Start:", kHeights, 1), edit(IDC_SETUP_SWEPT_Z_START, kHeights, 1),
                                 label("Depth:", kHeights, 2), edit(IDC_SETUP_Z_START, kHeights, 2),
                             }},
                             kZigzagMethod,
                             kSetupEnd);

// --- 212 Ruled Surface ---------------------------------------------------------------------------
constexpr auto kRuled = join(kSetupTool, kSetupFeeds,
                             kSurfaceSteps,
                             std::array<ControlTemplate, 5>{{
                                 group(kHeights, "Heights", 2),
                                 label("Z Rapid:", kHeights, 0), edit(IDC_SETUP_Z_RAPID, kHeights, 0),
                                 label("Z Start:", kHeights, 1), edit(IDC_SETUP_Z_START, kHeights, 1),
                             }},
                             kZigzagMethod,
                             kSetupEnd);

// --- 214 Surface of Revolution -------------------------------------------------------------------
constexpr int kCenterline = IDC_SETUP_GROUP_CENTERLINE, kDirection = IDC_SETUP_GROUP_DIRECTION;
// The widest setup dialog, with groups at columns 0, 2, 4 and 6 of row 2. It cannot use
// kSurfaceSteps, because Z Step takes row 1 and moves the finish amount to row 2. The axis radios
// stand in column 2 of the Centerline group, next to the X and Y boxes, but the tab order reaches
// them only after the Z box. The axis and the direction are separate choices, so each set starts
// with its own CS_GROUP.
constexpr auto kSurfRev = join(
    kSetupTool, kSetupFeeds,
    std::array<ControlTemplate, 8>{{
        group(kSteps, "Steps", 0),
        label("XY Step:", kSteps, 0), edit(IDC_SETUP_XY_STEP, kSteps, 0),
        label("Z Step:", kSteps, 1), edit(IDC_SETUP_Z_STEP, kSteps, 1),
        label("Finish Amt:", kSteps, 2), edit(IDC_SETUP_FINISH_AMT, kSteps, 2),
        check(IDC_SURF_ROUGH, "Rough", kSteps, 3),
    }},
    std::array<ControlTemplate, 5>{{
        group(kHeights, "Heights", 2),
        label("Z Rapid:", kHeights, 0), edit(IDC_SETUP_Z_RAPID, kHeights, 0),
        label("Z Start:", kHeights, 1), edit(IDC_SETUP_Z_START, kHeights, 1),
    }},
    std::array<ControlTemplate, 10>{{
        group(kCenterline, "Centerline", 4),
        label("X:", kCenterline, 0), edit(IDC_SURF_X, kCenterline, 0),
        label("Y:", kCenterline, 1), edit(IDC_SURF_Y, kCenterline, 1),
        label("Z:", kCenterline, 2), edit(IDC_SURF_Z, kCenterline, 2),
        radio(IDC_SURF_X_AXIS, "X Axis", kCenterline, 0, 2, CS_GROUP),
        radio(IDC_SURF_Y_AXIS, "Y Axis", kCenterline, 1, 2),
        {.kind = ControlKind::button, .id = IDC_SURF_SHOW, .text = "Show", .parent = kCenterline, .row = 2, .col = 2},
    }},
    std::array<ControlTemplate, 3>{{
        {.kind = ControlKind::group, .id = kDirection, .text = "Direction", .row = 2, .col = 6},
        radio(IDC_SURF_CONCAVE, "Concave", kDirection, 0, 0, CS_GROUP),
        radio(IDC_SURF_CONVEX, "Convex", kDirection, 1),
    }},
    kSetupEnd);

// --- 105 Set View --------------------------------------------------------------------------------
constexpr int kAngleGroup = 910, kZoomGroup = 911;
// The preview fills rows 0 and 1 of column 0, with the elevation bar beside it over the same two
// rows and the azimuth bar below it in row 2. The two button groups share column 2, one in each of
// those rows. They are listed first, so the tab order starts with them although they stand on the
// right. Their ids are defined in this file and must differ from the other ids of the dialog.
constexpr ControlTemplate kSetView[] = {
    {.kind = ControlKind::group, .id = kAngleGroup, .text = "Angle", .row = 0, .col = 2},
    {.kind = ControlKind::button, .id = IDC_VIEW_TOP, .text = "Top", .parent = kAngleGroup, .row = 0, .col = 0},
    {.kind = ControlKind::button, .id = IDC_VIEW_FRONT, .text = "Front", .parent = kAngleGroup, .row = 0, .col = 1},
    {.kind = ControlKind::button, .id = IDC_VIEW_RIGHT, .text = "Right", .parent = kAngleGroup, .row = 1, .col = 0},
    {.kind = ControlKind::button, .id = IDC_VIEW_LEFT, .text = "Left", .parent = kAngleGroup, .row = 1, .col = 1},
    {.kind = ControlKind::button, .id = IDC_VIEW_ISOMETRIC, .text = "Isometric", .parent = kAngleGroup, .row = 2, .col = 0},
    {.kind = ControlKind::button, .id = IDC_VIEW_BACK, .text = "Back", .parent = kAngleGroup, .row = 2, .col = 1},
    {.kind = ControlKind::group, .id = kZoomGroup, .text = "Zoom", .row = 1, .col = 2},
    {.kind = ControlKind::button, .id = IDC_VIEW_ZOOM_IN, .text = "Zoom In", .parent = kZoomGroup, .row = 0, .col = 0},
    {.kind = ControlKind::button, .id = IDC_VIEW_ZOOM_OUT, .text = "Zoom Out", .parent = kZoomGroup, .row = 0, .col = 1},
    {.kind = ControlKind::button, .id = IDC_VIEW_ZOOM_ALL, .text = "Zoom All", .parent = kZoomGroup, .row = 1, .col = 0},
    {.kind = ControlKind::picture, .id = IDC_VIEW_PREVIEW, .row = 0, .col = 0, .row_span = 2, .width = 24, .height = 9},
    {.kind = ControlKind::vscroll, .id = IDC_VIEW_ELEVATION, .row = 0, .col = 1, .row_span = 2},
    {.kind = ControlKind::hscroll, .id = IDC_VIEW_AZIMUTH, .row = 2, .col = 0},
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
};

// --- 172 Stock Size ------------------------------------------------------------------------------
constexpr ControlTemplate kStockSize[] = {
    label("X", 0, 0, 1), label("Y", 0, 0, 2), label("Z", 0, 0, 3),
    label("Origin:", 0, 1, 0), edit(IDC_STOCK_ORIGIN_X, 0, 1, 1), edit(IDC_STOCK_ORIGIN_Y, 0, 1, 2),
    edit(IDC_STOCK_ORIGIN_Z, 0, 1, 3),
    label("Size:", 0, 2, 0), edit(IDC_STOCK_SIZE_X, 0, 2, 1), edit(IDC_STOCK_SIZE_Y, 0, 2, 2),
    edit(IDC_STOCK_SIZE_Z, 0, 2, 3),
    label("Inches", 0, 3, 1, IDC_STOCK_UNITS),
    {.kind = ControlKind::label, .text = "The origin is the stock's top corner.", .row = 4, .col = 0, .col_span = 4},
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
    {.kind = ControlKind::button, .id = IDC_STOCK_SHOW, .text = "Show", .style = CS_BUTTON_ROW},
};

// --- 173 Edit Material and 222 Edit Tool Library: the name and the list on the left, the
// values on the right ------------------------------------------------------------------------------
constexpr ControlTemplate side_button(int id, const char* text, int row) {
  // Column 2 is the strip between the list in columns 0 and 1 and the values from column 3 on. New
  // stands in row 0 beside the name, Delete in row 1 beside the top of the list.
  return {.kind = ControlKind::button, .id = id, .text = text, .row = row, .col = 2};
}
// Starts at row 1 and spans 6, so it covers rows 1 to 6, and the values on the right stand beside
// it in the same rows. The tool dialog uses all six; a value in row 7 would fall below the list
// unless the span grows too.
constexpr ControlTemplate library_list(int id) {
  return {.kind = ControlKind::list, .id = id, .row = 1, .col = 0, .row_span = 6, .col_span = 2, .width = 44,
          .height = 10};
}
// Takes the same span and width as library_list, so the name and the list below it line up. Change
// the two together.
constexpr ControlTemplate name_edit(int id) {
  return {.kind = ControlKind::edit, .id = id, .row = 0, .col = 0, .col_span = 2, .width = 44};
}

// Each value takes one row: the caption in column 3, the box in column 4 and the unit in column 5.
// The unit labels have ids of their own, unlike the captions, so each can be found and given
// another text.
constexpr ControlTemplate kEditMaterial[] = {
    name_edit(IDC_MAT_NAME),
    library_list(IDC_MAT_LIST),
    side_button(IDC_MAT_NEW, "New", 0),
    side_button(IDC_MAT_DELETE, "Delete", 1),
    label("Cutting Speed:", 0, 1, 3),
    label("High Speed Steel:", 0, 2, 3), edit(IDC_MAT_HSS, 0, 2, 4), label("fpm", 0, 2, 5, IDC_MAT_HSS_UNIT),
    label("Carbide:", 0, 3, 3), edit(IDC_MAT_CARBIDE, 0, 3, 4), label("fpm", 0, 3, 5, IDC_MAT_CARBIDE_UNIT),
    label("Advance per Tooth:", 0, 4, 3), edit(IDC_MAT_ADVANCE, 0, 4, 4), label("inch", 0, 4, 5, IDC_MAT_ADVANCE_UNIT),
    label("Inches", 0, 5, 3, IDC_MAT_UNITS),
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
    {.kind = ControlKind::button, .id = ID_HELP, .text = "Help", .style = CS_BUTTON_ROW},
};

// --- 218 Move and 219 Copy Selected Geometry ------------------------------------------------------
constexpr std::array<ControlTemplate, 6> kGeomOffsets = {{
    label("X Offset:", 0, 0), edit(IDC_GEOM_X, 0, 0),
    label("Y Offset:", 0, 1), edit(IDC_GEOM_Y, 0, 1),
    label("Z Offset:", 0, 2), edit(IDC_GEOM_Z, 0, 2),
}};
// Kept apart from the offsets so that the Copy dialog can put its layer row between the two parts
// and still have the buttons last in the tab order.
constexpr std::array<ControlTemplate, 3> kGeomButtons = {{
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
    {.kind = ControlKind::button, .id = IDC_GEOM_SHOW, .text = "Show", .style = CS_BUTTON_ROW},
}};
constexpr auto kMoveGeom = join(kGeomOffsets, kGeomButtons);
// The layer row is row 3, right after offset rows 0 to 2, so another offset would have to move it
// down. Move and Copy share the ids of the offset boxes and buttons; IDC_GEOM_LAYER exists in Copy
// alone, so common code must not expect it in Move.
constexpr auto kCopyGeom = join(kGeomOffsets,
                                std::array<ControlTemplate, 2>{{
                                    label("Save to Layer:", 0, 3),
                                    {.kind = ControlKind::combo, .id = IDC_GEOM_LAYER, .row = 3, .col = 1,
                                     .style = CS_EDIT_FIELD, .width = 24},
                                }},
                                kGeomButtons);

// --- 220 Edit Layers and 225 Edit Tool Paths: a colour list under its column heads, the
// chosen row's name, Visible and colour below it ---------------------------------------------------
constexpr int kListNameColumn = kColorListColumns[0], kListVisibleColumn = kColorListColumns[1],
              kListColorColumn = kColorListColumns[2];
// The list gives no width of its own. It spans the three columns whose heads take their widths
// from kColorListColumns, so the list and its heads depend on the same numbers.
constexpr ControlTemplate color_list(int id) {
  return {.kind = ControlKind::list, .id = id, .row = 1, .col = 0, .col_span = 3, .style = CS_OWNER_DRAW,
          .height = 10};
}
// Each head passes its column's width. The name box and the colour combo in row 2 use the same
// constants, which keeps the fields for the chosen row under the heads they belong to.
constexpr ControlTemplate head(int id, const char* text, int col, int width) {
  return {.kind = ControlKind::label, .id = id, .text = text, .row = 0, .col = col, .width = width};
}
// The id is fixed, so the layer and the tool path dialogs both have IDC_LIST_COLOR, as they also
// share IDC_LIST_VISIBLE. Ids have to be unique within one dialog, not over all of them.
constexpr ControlTemplate color_combo() {
  return {.kind = ControlKind::combo, .id = IDC_LIST_COLOR, .row = 2, .col = 2, .style = CS_OWNER_DRAW,
          .width = kListColorColumn};
}

// The heads, the list and the fields of the chosen row take rows 0, 1 and 2. Selected stands in
// row 3 under Visible; it is written out in full because check() takes no style.
constexpr ControlTemplate kEditLayers[] = {
    head(IDC_LAYER_NAME_HEAD, "Layer Name", 0, kListNameColumn),
    head(IDC_LIST_VISIBLE_HEAD, "Visible", 1, kListVisibleColumn),
    head(IDC_LIST_COLOR_HEAD, "Color", 2, kListColorColumn),
    color_list(IDC_LAYER_LIST),
    {.kind = ControlKind::edit, .id = IDC_LAYER_NAME, .row = 2, .col = 0, .width = kListNameColumn},
    check(IDC_LIST_VISIBLE, "Visible", 0, 2, 1),
    color_combo(),
    {.kind = ControlKind::check, .id = IDC_LAYER_SELECTED, .text = "Selected", .row = 3, .col = 1,
     .style = CS_THREE_STATE | CS_MANUAL},
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
};

// --- 222 Edit Tool Library -------------------------------------------------------------------------
constexpr int kToolMaterialGroup = 912;
// Rows 1 to 4 hold the numbers, row 5 the Material group and row 6 the units, which ends level
// with the list. The group spans columns 3 and 4, the caption and box columns; inside it the two
// radios count from 0 again and share row 0, at columns 0 and 1.
constexpr ControlTemplate kEditTools[] = {
    name_edit(IDC_TOOL_NAME),
    library_list(IDC_TOOL_LIST),
    side_button(IDC_TOOL_NEW, "New", 0),
    side_button(IDC_TOOL_DELETE, "Delete", 1),
    label("Number:", 0, 1, 3), edit(IDC_TOOL_NUMBER, 0, 1, 4),
    label("Diameter:", 0, 2, 3), edit(IDC_TOOL_DIAMETER, 0, 2, 4),
    label("Offset:", 0, 3, 3), edit(IDC_TOOL_OFFSET, 0, 3, 4),
    label("# Teeth:", 0, 4, 3), edit(IDC_TOOL_TEETH, 0, 4, 4),
    {.kind = ControlKind::group, .id = kToolMaterialGroup, .text = "Material", .row = 5, .col = 3, .col_span = 2},
    radio(IDC_TOOL_HSS, "HSS", kToolMaterialGroup, 0, 0, CS_GROUP),
    radio(IDC_TOOL_CARBIDE, "Carbide", kToolMaterialGroup, 0, 1),
    label("Inches", 0, 6, 3, IDC_TOOL_UNITS),
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
    {.kind = ControlKind::button, .id = ID_HELP, .text = "Help", .style = CS_BUTTON_ROW},
};

// --- 225 Edit Tool Paths -----------------------------------------------------------------------------
constexpr ControlTemplate kEditToolPaths[] = {
    head(IDC_PATH_NAME_HEAD, "Name", 0, kListNameColumn),
    head(IDC_LIST_VISIBLE_HEAD, "Vis", 1, kListVisibleColumn),
    head(IDC_LIST_COLOR_HEAD, "Color", 2, kListColorColumn),
    color_list(IDC_PATH_LIST),
    {.kind = ControlKind::edit, .id = IDC_PATH_NAME, .row = 2, .col = 0, .width = kListNameColumn},
    check(IDC_LIST_VISIBLE, "Visible", 0, 2, 1),
    color_combo(),
    {.kind = ControlKind::button, .id = IDC_PATH_DELETE, .text = "Delete", .row = 3, .col = 1},
    {.kind = ControlKind::button, .id = IDC_PATH_SHOW_ALL, .text = "Show All", .row = 3, .col = 2},
    {.kind = ControlKind::label,
     .text = "Hint: To reorder toolpaths, hold down Ctrl Key, press left mouse button on listbox item you want to "
             "move, move mouse cursor to desired location, release mouse button, then release Ctrl Key.",
     .row = 4, .col = 0, .col_span = 3, .style = CS_WRAP, .height = 3},
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
};

// A dialog can be found only when it is listed here, at the place its id demands, because
// res_dialog searches by halves. By the headings above, a dialog with id 200 would go between
// Engrave, 188, and Swept Surface, 205. The control lists themselves may stand in any order in the
// file, as Set View, 105, does after the setup dialogs.
constexpr DialogTemplate kDialogs[] = {
    {IDD_ABOUT, "About", kAbout},
    {IDD_SET_VIEW, "Set View", kSetView},
    {IDD_FACE_SETUP, "Setup: Facing", kFace},
    {IDD_CONTOUR_SETUP, "Setup: Contour", kContour},
    {IDD_POCKET_SETUP, "Setup: Pocket", kPocket},
    {IDD_STOCK_SIZE, "Stock Size", kStockSize},
    {IDD_EDIT_MATERIAL, "Edit Material", kEditMaterial},
    {IDD_POST, "Post Processor File", kPost},
    {IDD_DRILL_SETUP, "Setup: Drill", kDrill},
    {IDD_ENGRAVE_SETUP, "Setup: Engrave", kEngrave},
    {IDD_SWEPT_SETUP, "Setup: Swept Surface", kSwept},
    {IDD_YES_NO, "", kYesNo},
    {IDD_EDIT_INFO, "Edit Depth", kEditInfo},
    {IDD_RULED_SETUP, "Setup: Ruled Surface", kRuled},
    {IDD_SURFREV_SETUP, "Setup: Surface of Revolution", kSurfRev},
    {IDD_MOVE_GEOM, "Move Selected Geometry", kMoveGeom},
    {IDD_COPY_GEOM, "Copy Selected Geometry", kCopyGeom},
    {IDD_EDIT_LAYERS, "Edit Layers", kEditLayers},
    {IDD_EDIT_TOOLS, "Edit Tool Library", kEditTools},
    {IDD_EDIT_TOOLPATHS, "Edit Tool Paths", kEditToolPaths},
    {IDD_ASK_ON_EXIT, "Close Current Session", kAskOnExit},
};

// Comparing neighbours is enough: if each id is larger than the one before it, the whole table is
// in order. Equal ids fail as well, so a repeated id is caught together with a misplaced one.
constexpr bool ids_ascending() {
  // Starts at 1 because each entry is compared with the one before it; starting at 0 would read in
  // front of the table.
  for (size_t i = 1; i < std::size(kDialogs); ++i)
    if (kDialogs[i - 1].id >= kDialogs[i].id) return false;
  return true;
}
// Stops the build when an entry is out of place. Without it the program would still compile, and
// the search could miss dialogs that are in the table.
static_assert(ids_ascending(), "the dialog templates must be sorted by id, each id once");

}  // namespace

// Returns a pointer into the constant table, valid for the whole run and not for the caller to
// free. Null means that no dialog has the id.
const platform::DialogTemplate* res_dialog(int id) {
  // Finds the first entry whose id is not below the one asked for, which need not be equal to it.
  // Asking for 180 stops at Drill, 182, and an id above the last one gives the end of the table.
  auto it = std::lower_bound(std::begin(kDialogs), std::end(kDialogs), id,
                             [](const DialogTemplate& d, int v) { return d.id < v; });
  // The end must be ruled out first, as there is no entry to read there. The comparison then turns
  // a mere neighbour, such as 182 for 180, into null.
  return it != std::end(kDialogs) && it->id == id ? &*it : nullptr;
}

// A view of the same table in ascending id order, for code that walks through the templates;
// nothing is copied.
std::span<const platform::DialogTemplate> res_dialogs() { return kDialogs; }
