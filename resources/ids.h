// Ids of the program's resources: commands, controls, dialogs, strings, view hints and
// private window messages. A command id is also the id of its menu item and its status-bar
// prompt string.
//
// Sections: commands; controls and dialogs; view hints; private messages.
#pragma once

// --- commands ----------------------------------------------------------------------------------
// File
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_CLOSE = 57602;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PRINT_SETUP = 57606;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_FILE_IMPORT_DXF = 32809;
constexpr int ID_FILE_EXPORT_DXF = 32933;
constexpr int ID_FILE_SAVE_NC = 32768;
constexpr int ID_FILE_IMPORT_PLT = 32950;
constexpr int ID_FILE_GOTO_CAD = 32953;
constexpr int ID_APP_EXIT = 57665;
// Edit and Selection
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_DELETE = 32926;
constexpr int ID_DELETE_ALL_TOOLPATHS = 32867;
constexpr int ID_DELETE_ALL_GEOMETRY = 32868;
constexpr int ID_SELECT_ALL = 32922;
constexpr int ID_SINGLE_ENTITY_SELECT = 32954;
constexpr int ID_EDIT_LAYERS = 32916;
constexpr int ID_EDIT_TOOLPATHS = 32923;
// Modify
constexpr int ID_MODIFY_MOVE = 32919;
constexpr int ID_MODIFY_COPY = ID_EDIT_COPY;  // the CAM view's Copy is Modify > Copy
constexpr int ID_MODIFY_WRAP = 32918;
constexpr int ID_MODIFY_WRAP_ALL = 32920;
constexpr int ID_MODIFY_UNWRAP = 32932;
// Setup
constexpr int ID_SETUP = 32783;
constexpr int ID_UNITS_ENGLISH = 32854;
constexpr int ID_UNITS_METRIC = 32855;
constexpr int ID_SETUP_CAD_PATHNAME = 32955;
constexpr int ID_SETUP_MATERIAL_EDIT = 32856;
constexpr int ID_SETUP_TOOL_EDIT = 32853;
constexpr int ID_SETUP_STOCK_EDIT = 32857;
constexpr int ID_SETUP_MACHINE = 32787;
constexpr int ID_RECENT_STOCK_FIRST = 33000;  // 33000-33003
constexpr int ID_RECENT_STOCK_LAST = 33003;
constexpr int ID_MATERIAL_FIRST = 33010;  // 33010-33024
constexpr int ID_MATERIAL_LAST = 33024;
constexpr int ID_TOOL_FIRST = 33030;  // 33030-33044
constexpr int ID_TOOL_LAST = 33044;
// Mill (operation modes 1-8 in menu order) and Go!
constexpr int ID_MILL_POCKET = 32779;
constexpr int ID_MILL_FACE = 32776;
constexpr int ID_MILL_CONTOUR = 32778;
constexpr int ID_MILL_DRILL = 32863;
constexpr int ID_MILL_SURFREV = 32780;
constexpr int ID_MILL_SWEPT = 32781;
constexpr int ID_MILL_RULED = 32782;
constexpr int ID_MILL_ENGRAVE = 32777;
constexpr int ID_GO = 32841;
// Window and Help
constexpr int ID_WINDOW_NEW = 57648;
constexpr int ID_WINDOW_NC_BROWSER = 32948;
constexpr int ID_WINDOW_CASCADE = 57650;
constexpr int ID_WINDOW_TILE_HORZ = 57651;
constexpr int ID_3D_VERIFY = 32791;
constexpr int ID_ALWAYS_ON_TOP = 32883;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_HELP_INDEX = 57666;
constexpr int ID_HELP = 57670;
// View (the CAM window)
constexpr int ID_VIEW_ZOOM_IN = 32771;
constexpr int ID_VIEW_ZOOM_OUT = 32772;
constexpr int ID_VIEW_ZOOM_ALL = 32774;
constexpr int ID_VIEW_3D = 32775;
constexpr int ID_VIEW_ZOOM_BOX = 32814;
constexpr int ID_VIEW_SHOW_STOCK = 32815;
constexpr int ID_VIEW_TOP = 32816;
constexpr int ID_VIEW_RIGHT = 32818;
constexpr int ID_VIEW_ISOMETRIC = 32819;
constexpr int ID_VIEW_FRONT = 32820;
constexpr int ID_VIEW_BACK = 32833;
constexpr int ID_VIEW_LEFT = 32834;
constexpr int ID_VIEW_REDRAW = 32874;
constexpr int ID_VIEW_PAN_LEFT = 32875;
constexpr int ID_VIEW_PAN_RIGHT = 32876;
constexpr int ID_VIEW_PAN_DOWN = 32877;
constexpr int ID_VIEW_PAN_UP = 32878;
constexpr int ID_VIEW_SHOW_TOOLPATH = 32892;
constexpr int ID_VIEW_SHOW_GEOMETRY = 32893;
constexpr int ID_VIEW_ROTATE_CCW = 32901;
constexpr int ID_VIEW_ROTATE_CW = 32902;
constexpr int ID_VIEW_ROTATE_TOWARD = 32903;
constexpr int ID_VIEW_ROTATE_AWAY = 32904;
constexpr int ID_VIEW_DRAW_TEST = 32958;  // no menu entry: Ctrl+Shift+T
// Selection (the CAM window)
constexpr int ID_SEL_SECONDARY = 300;
constexpr int ID_SEL_CLEAR_ALL = 303;
constexpr int ID_SEL_OFFSET_SIDE = 32886;
constexpr int ID_SEL_PRIMARY = 32890;
constexpr int ID_SEL_REVERSE = 32891;
constexpr int ID_SEL_START_POINT = 32898;
constexpr int ID_SEL_DEPTH = 32899;
constexpr int ID_SEL_CENTERLINE_Y = 32942;
constexpr int ID_SEL_CENTERLINE_X = 32944;
constexpr int ID_SEL_AXIS_X = 32946;
constexpr int ID_SEL_AXIS_Y = 32947;
// The disabled "Layer:" rows of the CAM view's popup menu (no handler).
constexpr int ID_POPUP_LAYER_ROW = 32960;
// View > Tool Bars
constexpr int ID_VIEW_FILE_BAR = 32983;
constexpr int ID_VIEW_LAYERS_BAR = 32984;
constexpr int ID_VIEW_OPERATIONS_BAR = 32985;
constexpr int ID_VIEW_LIBRARIES_BAR = 32986;
constexpr int ID_VIEW_MAIN_BAR = 32987;

// --- controls and dialogs -------------------------------------------------------------------------
constexpr int IDC_TOOL_COMBO = 152;       // dialog bar: the tool combo box
constexpr int IDC_OPERATION_COMBO = 358;  // dialog bar: the operation combo box
constexpr int ID_INDICATOR_MACHINE = 176;  // status pane
constexpr int ID_INDICATOR_MATERIAL = 177;  // status pane
constexpr int IDD_MAIN_BAR = 227;
// Dialogs (templates in resources/dialogs.cpp) and their controls. Control ids are the
// dialog's own; the same number may name other controls in other dialogs.
constexpr int IDD_ABOUT = 100;
constexpr int IDC_ABOUT_VERSION = 374;
constexpr int IDD_POST = 176;
constexpr int IDC_POST_FILE = 193;
constexpr int IDC_POST_DESCRIPTION = 194;
constexpr int IDC_POST_DIRECTORY = 195;
constexpr int IDC_POST_LIST = 241;
constexpr int IDC_POST_BROWSE = 128;
constexpr int IDD_YES_NO = 206;
constexpr int IDC_YES_NO_MESSAGE = 301;
constexpr int IDD_EDIT_INFO = 208;
constexpr int IDC_EDIT_INFO_VALUE = 304;
constexpr int IDC_EDIT_INFO_LABEL = 362;
constexpr int IDD_ASK_ON_EXIT = 229;
constexpr int IDC_ASK_SAVE_SESSION = 361;
constexpr int IDC_ASK_SAVE_TOOLS = 362;
constexpr int IDC_ASK_SAVE_MATERIALS = 363;
constexpr int IDC_ASK_SAVE_NC = 364;
constexpr int IDC_ASK_CANCEL = 128;
// The operation setup dialogs. Controls they share keep one id in every dialog that has them.
constexpr int IDD_FACE_SETUP = 117;
constexpr int IDD_CONTOUR_SETUP = 119;
constexpr int IDD_POCKET_SETUP = 167;
constexpr int IDD_DRILL_SETUP = 182;
constexpr int IDD_ENGRAVE_SETUP = 188;
constexpr int IDD_SWEPT_SETUP = 205;
constexpr int IDD_RULED_SETUP = 212;
constexpr int IDD_SURFREV_SETUP = 214;
constexpr int IDC_SETUP_TOOL = 152;
constexpr int IDC_SETUP_FEED = 153;
constexpr int IDC_SETUP_RPM = 154;
constexpr int IDC_SETUP_PLUNGE = 155;
constexpr int IDC_SETUP_Z_FINISH = 158;  // check box "Finish ?" of the Z row
constexpr int IDC_SETUP_XY_STEP = 161;
constexpr int IDC_SETUP_Z_START = 165;  // Swept: "Depth:"
constexpr int IDC_SETUP_Z_RAPID = 166;
constexpr int IDC_SETUP_ACC1 = 167;
constexpr int IDC_SETUP_SWEPT_Z_START = 168;
constexpr int IDC_SETUP_ACC2 = 169;
constexpr int IDC_SETUP_XY_FINISH = 188;  // check box "Finish ?" of the XY row
constexpr int IDC_SETUP_Z_FINAL = 193;
constexpr int IDC_SETUP_UNITS = 194;
constexpr int IDC_SETUP_XY_FINISH_AMT = 216;
constexpr int IDC_SETUP_Z_STEP = 218;
constexpr int IDC_SETUP_Z_FINISH_AMT = 219;
constexpr int IDC_SETUP_ZIGZAG = 222;  // Pocket: the Zigzag method radio
constexpr int IDC_SETUP_DEFAULTS = 223;
constexpr int IDC_SETUP_FINISH_AMT = 306;  // Ruled, Swept, Surface of Revolution
constexpr int IDC_POCKET_SPIRAL = 220;
constexpr int IDC_POCKET_TRANSVERSE = 221;
constexpr int IDC_POCKET_ZIGZAG_ANGLE = 247;
constexpr int IDC_POCKET_TRANSVERSE_ANGLE = 248;
constexpr int IDC_POCKET_ZIGZAG_ANGLE_LABEL = 250;
constexpr int IDC_POCKET_TRANSVERSE_ANGLE_LABEL = 251;
constexpr int IDC_CONTOUR_TOTAL = 311;
constexpr int IDC_CONTOUR_MULTI_PASS = 313;
constexpr int IDC_DRILL_PLUNGE_CYCLE = 257;
constexpr int IDC_DRILL_PECK_CYCLE = 258;
constexpr int IDC_DRILL_CANNED_CYCLE = 259;
constexpr int IDC_DRILL_PECK_DEPTH = 260;
constexpr int IDC_DRILL_DWELL = 330;
constexpr int IDC_SURF_CONCAVE = 271;
constexpr int IDC_SURF_CONVEX = 272;
constexpr int IDC_SURF_SHOW = 293;
constexpr int IDC_SURF_Z = 304;
constexpr int IDC_SURF_X = 308;
constexpr int IDC_SURF_Y = 309;
constexpr int IDC_SURF_X_AXIS = 314;
constexpr int IDC_SURF_Y_AXIS = 315;
constexpr int IDC_SURF_ROUGH = 316;
// Group boxes of the setup dialogs (containers only).
constexpr int IDC_SETUP_GROUP_STEPS = 901;
constexpr int IDC_SETUP_GROUP_HEIGHTS = 902;
constexpr int IDC_SETUP_GROUP_METHOD = 903;
constexpr int IDC_SETUP_GROUP_FEEDS = 904;
constexpr int IDC_SETUP_GROUP_CENTERLINE = 905;
constexpr int IDC_SETUP_GROUP_DIRECTION = 906;
constexpr int IDC_FACE_STOCK_NOTE = 920;  // Face: where the stock's top lies
// Set View
constexpr int IDD_SET_VIEW = 105;
constexpr int IDC_VIEW_TOP = 110;
constexpr int IDC_VIEW_FRONT = 111;
constexpr int IDC_VIEW_RIGHT = 112;
constexpr int IDC_VIEW_LEFT = 113;
constexpr int IDC_VIEW_ISOMETRIC = 117;
constexpr int IDC_VIEW_AZIMUTH = 118;  // horizontal scroll bar
constexpr int IDC_VIEW_BACK = 119;
constexpr int IDC_VIEW_ZOOM_OUT = 120;
constexpr int IDC_VIEW_ZOOM_IN = 121;
constexpr int IDC_VIEW_ELEVATION = 131;  // vertical scroll bar
constexpr int IDC_VIEW_ZOOM_ALL = 206;
constexpr int IDC_VIEW_PREVIEW = 262;  // the axis triad
// Stock Size
constexpr int IDD_STOCK_SIZE = 172;
constexpr int IDC_STOCK_ORIGIN_X = 140;
constexpr int IDC_STOCK_ORIGIN_Y = 141;
constexpr int IDC_STOCK_ORIGIN_Z = 142;
constexpr int IDC_STOCK_SIZE_X = 143;
constexpr int IDC_STOCK_SIZE_Y = 144;
constexpr int IDC_STOCK_SIZE_Z = 145;
constexpr int IDC_STOCK_UNITS = 194;
constexpr int IDC_STOCK_SHOW = 293;
// Edit Material
constexpr int IDD_EDIT_MATERIAL = 173;
constexpr int IDC_MAT_HSS = 146;
constexpr int IDC_MAT_CARBIDE = 147;
constexpr int IDC_MAT_ADVANCE = 149;
constexpr int IDC_MAT_DELETE = 150;
constexpr int IDC_MAT_NEW = 151;
constexpr int IDC_MAT_NAME = 194;
constexpr int IDC_MAT_LIST = 273;
constexpr int IDC_MAT_HSS_UNIT = 339;
constexpr int IDC_MAT_CARBIDE_UNIT = 340;
constexpr int IDC_MAT_ADVANCE_UNIT = 341;
constexpr int IDC_MAT_UNITS = 343;
// Move and Copy Selected Geometry
constexpr int IDD_MOVE_GEOM = 218;
constexpr int IDD_COPY_GEOM = 219;
constexpr int IDC_GEOM_LAYER = 266;  // Copy: "Save to Layer:"
constexpr int IDC_GEOM_SHOW = 293;
constexpr int IDC_GEOM_Z = 304;
constexpr int IDC_GEOM_X = 308;
constexpr int IDC_GEOM_Y = 309;
// Edit Layers and Edit Tool Paths
constexpr int IDD_EDIT_LAYERS = 220;
constexpr int IDD_EDIT_TOOLPATHS = 225;
constexpr int IDC_LAYER_NAME = 194;
constexpr int IDC_LIST_COLOR = 266;  // the colour combo of both
constexpr int IDC_PATH_DELETE = 299;
constexpr int IDC_PATH_SHOW_ALL = 300;
constexpr int IDC_LIST_VISIBLE = 333;  // check box of both
constexpr int IDC_LAYER_LIST = 335;
constexpr int IDC_LAYER_NAME_HEAD = 336;
constexpr int IDC_LIST_VISIBLE_HEAD = 337;  // column statics of both
constexpr int IDC_LIST_COLOR_HEAD = 338;
constexpr int IDC_PATH_LIST = 354;
constexpr int IDC_PATH_NAME = 355;
constexpr int IDC_PATH_NAME_HEAD = 356;
constexpr int IDC_LAYER_SELECTED = 367;  // three-state
// Edit Tool Library
constexpr int IDD_EDIT_TOOLS = 222;
constexpr int IDC_TOOL_NUMBER = 193;
constexpr int IDC_TOOL_DIAMETER = 194;
constexpr int IDC_TOOL_OFFSET = 195;
constexpr int IDC_TOOL_TEETH = 196;
constexpr int IDC_TOOL_UNITS = 343;
constexpr int IDC_TOOL_LIST = 344;
constexpr int IDC_TOOL_NAME = 345;
constexpr int IDC_TOOL_NEW = 346;
constexpr int IDC_TOOL_DELETE = 347;
constexpr int IDC_TOOL_HSS = 348;
constexpr int IDC_TOOL_CARBIDE = 349;
// Cursors of the CAM view.
constexpr int IDC_CURSOR_GROUP_PICK = 201;
constexpr int IDC_CURSOR_NORMAL = 202;
constexpr int IDC_CURSOR_START_PICK = 207;

// --- view hints (CQuenvarDoc::RefreshViews) ----------------------------------------------------------
constexpr int HINT_FULL = 2;  // 0 too
constexpr int HINT_GROUPS = 4;
constexpr int HINT_CHANGED = 8;
constexpr int HINT_CENTERLINE = 16;
constexpr int HINT_TOOL = 32;
constexpr int HINT_FINISH = 64;
constexpr int HINT_NC_WRITTEN = 128;

// --- private messages --------------------------------------------------------------------------------
constexpr unsigned WMU_ZOOM_BOX = 0x400;
constexpr unsigned WMU_ZOOM_IN = 0x407;
constexpr unsigned WMU_ZOOM_OUT = 0x408;
constexpr unsigned WMU_ROTATE = 0x40A;
constexpr unsigned WMU_SET_VIEW = 0x40B;
constexpr unsigned WMU_PAN = 0x40C;
constexpr unsigned WMU_BOX_SELECT = 0x410;
constexpr unsigned WMU_ZOOM_ALL = 0x411;
constexpr unsigned WMU_REVERSE_GROUP = 0x417;
constexpr unsigned WMU_SIDE_GROUP = 0x418;
constexpr unsigned WMU_FINISH_REDRAW = 0x419;
constexpr unsigned WMU_SAVE_AND_CLOSE = 0x41A;
