// The string table. Texts are the program's own, as it shows them; ids in ascending order.
#include "resources/strings.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Serves the program's texts from one constant table, found by binary search on the id. The plain
// lookup hands out a view of the literal itself, or an empty view for an unknown id; the
// formatting functions send the text they find through one substitution routine, with each
// argument already turned into text. The search relies on the order of the table, so a
// compile-time check stops the build when an entry is out of place. Nothing here changes at run
// time: views stay valid for the whole run, and the functions can be called in any order.
struct StringEntry {
  int id;
  const char* text;
};

// Sorted by id, each id once (checked below).
constexpr StringEntry kStrings[] = {
    {2, "quenvarCAM Milling"},
    {5, "CAM/View"},
    {6, "CAD file (*.dxf)\n*.dxf"},
    {14, "Unable to find Materials library %s"},
    {16, "NC file (*.nc)\n*.nc"},
    {17, "Black"},
    {18, "Blue"},
    {19, "Green"},
    {20, "Cyan"},
    {21, "Red"},
    {22, "Magenta"},
    {23, "Brown"},
    {24, "Light Grey"},
    {25, "Dark Grey"},
    {26, "Light Blue"},
    {27, "Light Green"},
    {28, "Light Cyan"},
    {29, "Light Red"},
    {30, "Light Magenta"},
    {31, "Yellow"},
    {32, "White"},
    {45, "This library is in Metric units, please change Units to Metric and retry.  To change Units use the Units pick on the Setup menu."},
    {46, "This library is in English units.,  please change Units to English and retry. To change Units use the Units pick on the Setup menu.. "},
    {47, "Unable to find Tools library [%s]."},
    {50, "Unable to open DXF file "},
    {51, "File Error"},
    {78, "A Geometry Group NOT selected."},
    {79, "Select an existing Geometry Group."},
    {80, "There are no Geometry Groups to select."},
    {81, "Operation successful."},
    {83, "Unable to create tool path."},
    {85, "Generate Tool Path"},
    {86, "Nothing selected, nothing to engrave."},
    {87, "Chained geometry not selected. Select geometry and retry."},
    {88, "Change Start Pt"},
    {89, "That wasn't a valid start point."},
    {92, "Unable to create new layer, all layers are in use."},
    {93, "In order to save this copy, the layer name must be specified."},
    {94, "A layer by this name already exists."},
    {95, "The selected geometry is in the wrong plane.  This operation accepts geometry in the XY plane only."},
    {96, "%s is missing.  Unable to proceed!"},
    {98, "The Swept Surface operation requires a Primary and a Secondary geometry."},
    {99, "The Ruled Surface operation requires a Primary and a Secondary geometry."},
    {100, "mm"},
    {102, "No post processor was defined, use the Setup/Machine menu to pick a post processor."},
    {103, "Accept Tool Path ?"},
    {107, "Contour"},
    {108, "Surf. of Rev."},
    {109, "Pocket"},
    {110, "Face"},
    {113, "Drill"},
    {116, "Ruled"},
    {117, "Swept"},
    {120, "Engrave"},
    {121, "Nothing selected, nothing to pocket."},
    {122, "Unable to create valid region for pocketing, boundry must be closed."},
    {124, "No points are selected. Points must be selected before operation can be performed."},
    {125, "Sorry, this feature is not supported yet."},
    {126, "The Surface of Revolution operation requires a Chained geometry."},
    {127, "inch"},
    {128, "fpm"},
    {130, "m/min"},
    {131, "%s already exists. Please use another name or edit the existing material with that name."},
    {132, "(Undefined Material)"},
    {133, "Material Library is Full. Delete an entry to make space."},
    {136, "(Undefined Tool)"},
    {137, "Tool Library is Full. Delete an entry to make space."},
    {140, "A tool path by this name already exists."},
    {142, "Depth:"},
    {143, "Layer:"},
    {145, "Direction"},
    {146, "Primary"},
    {147, "Secondary"},
    {148, "Side"},
    {149, "Error reading post processor file.  Unable to create NC file."},
    {150, "Error writing NC file.  Unable to open NC file for writing."},
    {152, "The Primary geometry is in the wrong plane.  This operation accepts Primary geometry in the XY plane only."},
    {159, "Changing Units is not allowed after tool paths have been created.  Delete all tool paths or start a new session before attempting to change Units."},
    {160, "The current material %s is not defined in the new library.  Please select a material."},
    {161, "Wrote out DXF file successfully."},
    {162, "Unable to create an offset geometry. Current tool may be too large or geometry may be invalid."},
    {165, "Operation:"},
    {168, "Session file (*.qzs)\n*.qzs"},
    {169, "Session file (*.qzs)\n*.qzs"},
    {170, "Session saved to: "},
    {171, "Changing Materials is not recommended after tool paths have been created.  Do you still want to change materials ?"},
    {176, "|<-------- MachineName -------->|"},
    {177, "|<- Material Name ->|"},
    {181, " is not a valid quenvarCAM input file (.QZS, .DXF, .PLT). "},
    {182, "UNTITLED"},
    {183, "X offset:"},
    {184, "Y offset:"},
    {185, "Edit X"},
    {186, "Edit Y"},
    {187, "X:"},
    {188, "Y:"},
    {189, "Edit Depth"},
    {190, "Z:"},
    {194, "Change Axis"},
    {201, "Error reading session file.  "},
    {203, "mtoollib.dat"},
    {204, "itoollib.dat"},
    {205, "mmatlib.dat"},
    {206, "imatlib.dat"},
    {211, "Plot file (*.plt)\n*.plt"},
    {212, " %s already exists. Please use another name or edit the existing tool with that name."},
    {215, "Unable to find post processor file %s."},
    {216, "The XY step size too small."},
    {217, "The Z step size is too small."},
    {218, "Peck depth is too small."},
    {220, "Select quenvarCAD executable"},
    {221, "CAD program (*)\n*"},
    {1013, "Session file is incompatible with this version of quenvarCAM\nMiIlling. "},
    // The program's own ids for texts of the dialogs and the NC browser.
    {3000, "Inches"},
    {3001, "Millimeters"},
    {3002, "Spindle speed must be between %d and %d."},
    {3003, "The Z finish amount is greater than the depth of the cut.  Do you want to proceed anyway ?"},
    {3004, "Please select a tool."},
    {3005, "The tool's diameter must be greater than 0."},
    {3008, "XY step must be at least 0.0001."},
    {3009, "XY step must not be larger than the tool diameter."},
    {3010, "Z step must be at least 0.0001."},
    {3011, "Peck depth must be at least 0.0001."},
    {3012, "NC Browser"},
    {3013, "<No NC file generated.>"},
    {3014, "Unable to open NC file."},
    {3015, "Read %ld bytes."},
    {3016, "%s must be greater than 0."},
    {3017, "%s must be at most %s."},
    {3018, "%s must be between %s and %s."},
    {3019, "%s must be a whole number from 1 to %s."},
    {3020, "A layer name can have at most %s characters."},
    {3021, "inches"},
    {3022, "millimeters"},
    {3023, "inches per minute"},
    {3024, "millimeters per minute"},
    {3025, "seconds"},
    {3026, "Z Rapid must not be below Z Start."},
    {3027, "Z Final must be below Z Start."},
    {3028, "Z Start must not be above the top of the stock (Z %s)."},
    {3029, "The stock's origin is its top corner, at Z %s."},
    {3030, "Total Amt is not larger than the tool radius plus the XY finish amount: the contour is cut in one pass.  Do you want to proceed anyway ?"},
    {32796, "Save DXF File As..."},
    {32840, "Import DXF file"},
    {32866, "Save NC File As..."},
    {32879, "%s is not running, do you want to activate it ?"},
    {61440, "Open"},
    {61441, "Save As"},
    {61442, "All Files (*.*)"},
};

}  // namespace

std::string_view res_string(int id) {
  // Finds the first entry whose id is not below the wanted one, which need not be the wanted one:
  // id 3 lands on the entry for 5.
  auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                             [](const StringEntry& e, int v) { return e.id < v; });
  // The end test must come first, because an id above the last entry, such as 70000, leaves
  // nothing to dereference. The second test turns a near miss into an empty text.
  if (it == std::end(kStrings) || it->id != id) return {};
  return it->text;
}

// Judges by the text and not by the entry, so it depends on no entry having an empty text; one
// that did would count as absent.
bool res_has_string(int id) { return !res_string(id).empty(); }

// Compares each entry with the one before it, starting at the second. Equal ids fail as well as
// falling ones, so the check covers duplicates too.
constexpr bool ids_ascending() {
  for (size_t i = 1; i < std::size(kStrings); ++i)
    if (kStrings[i - 1].id >= kStrings[i].id) return false;
  return true;
}
// In an unsorted table the binary search would miss entries that are there, and of two entries
// with one id the second could not be reached. A new text therefore has to go in at its place by
// id, not at the end.
static_assert(ids_ascending(), "the string table must be sorted by id, each id once");

namespace {
// Replaces the conversions (%s, %d, %ld) of the format with the argument texts in order;
// conversions beyond the arguments stay as they are.
std::string substitute(std::string_view fmt, std::initializer_list<std::string_view> args) {
  std::string out;
  // Moves on by one for each conversion replaced. Arguments left over when the format ends are
  // dropped.
  const std::string_view* next = args.begin();
  for (size_t i = 0; i < fmt.size(); ++i) {
    // A percent sign as the last character starts no conversion and is copied as it is.
    if (fmt[i] == '%' && i + 1 < fmt.size()) {
      // A doubled percent sign gives a single one and uses up no argument. It is tested before the
      // arguments are, so it works even when they have run out.
      if (fmt[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (next != args.end()) {
        // Steps over length letters, so that in "%ld" the conversion letter is found at the d and
        // the whole of it is replaced.
        size_t j = i + 1;
        while (j < fmt.size() && (fmt[j] == 'l' || fmt[j] == 'h')) ++j;
        // Only s, d and u count, directly after the length letters. A width or precision, as in
        // "%5d" or "%.2f", is not recognised: it is copied as text and takes no argument.
        if (j < fmt.size() && (fmt[j] == 's' || fmt[j] == 'd' || fmt[j] == 'u')) {
          // The argument goes straight to the output and is not scanned, so a percent sign in a
          // file name is not mistaken for a conversion.
          out += *next++;
          // Leaves i on the conversion letter; the loop's own step then moves past it.
          i = j;
          continue;
        }
      }
    }
    // An unreplaced conversion also ends up here: its percent sign is copied now and its letters
    // in the next turns.
    out += fmt[i];
  }
  return out;
}
}  // namespace

// An unknown id gives an empty format and so an empty result, without the argument.
std::string res_format(int id, std::string_view arg) { return substitute(res_string(id), {arg}); }

// The number becomes decimal text first, so %d and %ld in the table work alike: id 3015 with 1200
// gives "Read 1200 bytes."
std::string res_format_int(int id, long arg) { return substitute(res_string(id), {std::to_string(arg)}); }

// The kind of conversion is not checked against the argument; numbers must come as text. Id 3002
// with "100" and "5000" gives "Spindle speed must be between 100 and 5000."
std::string res_format_args(int id, std::initializer_list<std::string_view> args) {
  return substitute(res_string(id), args);
}
