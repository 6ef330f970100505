// The job document's profile settings: every section it reads and writes, the formats, the
// defaults, and the damage a hand-edited profile may carry.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "../machining/decimal_comma.h"
#include "doc_fixture.h"

namespace {

// Writes profile text, makes a document from it and checks which values were taken, which fell
// back to defaults and what the writers put back into the file. The table-driven tests give each
// case its own host, so one damaged profile cannot affect the next. How much a bad value spoils
// depends on the section: operation parameters and the material are refused as a whole, while
// stock sizes keep the numbers scanned before the bad one. The last test needs no document and
// covers the text form of the window placement.
struct DocProfile : docfix::DocFixture {};

// The key names of a section in file order.
std::vector<std::string> keys_of(const std::string& text, const std::string& section) {
  std::vector<std::string> out;
  bool in = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline ends at the end of the text; pos then moves past it and the
    // loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line[0] == '[') {
      in = line == "[" + section + "]";
      continue;
    }
    size_t eq = line.find('=');
    // Lines without an equals sign are skipped, and only the first one splits a line, so a value
    // may contain more.
    if (in && eq != std::string::npos) out.push_back(line.substr(0, eq));
  }
  return out;
}

TEST_F(DocProfile, OperationParametersRoundTripInKeyOrder) {
  CQuenvarDoc& d = make();
  TP_DATA tp;
  // Fills the fields this test does not set, which is where the rapid depth of 0.07 checked below
  // comes from.
  tp_data_init(&tp);
  std::strcpy(tp.Name, "Contour 2");
  tp.tp_type = OP_CONTOUR;
  tp.tp_flavor = 3;
  tp.tool_id = 4;
  tp.tool_rad = 0.125;
  tp.linear_rate = 12.5;
  tp.final_depth = -0.25;
  tp.xy_finish = 2;
  tp.z_finish_amt = 0.01;
  tp.facing_depth = 1.0 / 3;
  // WriteTpData looks at this document flag, not at the record passed in: with 0 it would write
  // the flag and nothing else.
  d.m_TpDataValid = 1;
  d.WriteTpData(tp);
  const std::string text = host.read_file(host.profile_path());
  EXPECT_EQ(keys_of(text, "TP_DATA"),
            std::vector<std::string>({"tp_data_valid", "Name", "tp_type", "tp_flavor", "tool_id", "tool_rad",
                                      "linear_rate", "plunge_rate", "speed", "rapid_depth", "initial_depth",
                                      "final_depth", "xy_stepsize", "z_stepsize", "xy_finish", "z_finish",
                                      "xy_finish_amt", "z_finish_amt", "facing_depth"}));
  EXPECT_EQ(key("TP_DATA", "tool_rad"), "0.125000");
  EXPECT_EQ(key("TP_DATA", "final_depth"), "-0.250000");
  EXPECT_EQ(key("TP_DATA", "facing_depth"), "0.333333");
  EXPECT_EQ(key("TP_DATA", "rapid_depth"), "0.070000");

  TP_DATA back;
  // Cleared so that the 1 expected after the read must have come from the profile.
  d.m_TpDataValid = 0;
  d.ReadTpData(&back);
  EXPECT_EQ(d.m_TpDataValid, 1);
  EXPECT_STREQ(back.Name, "Contour 2");
  EXPECT_EQ(back.tp_type, OP_CONTOUR);
  EXPECT_EQ(back.tp_flavor, 3);
  EXPECT_EQ(back.tool_id, 4);
  EXPECT_DOUBLE_EQ(back.tool_rad, 0.125);
  EXPECT_DOUBLE_EQ(back.linear_rate, 12.5);
  EXPECT_EQ(back.xy_finish, 2);
  // Six decimals are stored, so 1/3 comes back as 0.333333 and can only be compared within a
  // tolerance.
  EXPECT_NEAR(back.facing_depth, 1.0 / 3, 1e-6);

  // Not set: only the flag is written, the other keys stay as they were.
  d.m_TpDataValid = 0;
  d.WriteTpData(tp);
  EXPECT_EQ(key("TP_DATA", "tp_data_valid"), "0");
  EXPECT_EQ(key("TP_DATA", "tool_id"), "4");
}

TEST_F(DocProfile, DamagedOperationParametersAreNoParametersAtAll) {
  struct Case {
    const char* name;
    const char* section;
    int valid;
    double tool_rad;  // when valid
  };
  // An empty value counts as not given and keeps its default, but text in a number's place, an
  // unknown operation or a missing tool rejects the whole section, even when its valid flag is 1.
  const Case cases[] = {
      {"whole", "tp_data_valid=1\nName=Pocket 2\ntp_type=1\ntool_id=3\ntool_rad=0.1\n", 1, 0.1},
      {"empty radius keeps its default", "tp_data_valid=1\nName=P\ntp_type=1\ntool_id=3\ntool_rad=\n", 1, 0},
      {"flag alone", "tp_data_valid=1\n", 0, 0},
      {"flag not a number", "tp_data_valid=yes\ntp_type=1\ntool_id=3\n", 0, 0},
      {"operation not a number", "tp_data_valid=1\ntp_type=pocket\ntool_id=3\n", 0, 0},
      {"operation out of range", "tp_data_valid=1\ntp_type=99\ntool_id=3\n", 0, 0},
      {"tool missing", "tp_data_valid=1\ntp_type=1\n", 0, 0},
      {"radius not a number", "tp_data_valid=1\ntp_type=1\ntool_id=3\ntool_rad=wide\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testhost::ScriptedHost h;
    docfix::install_shipped_data(h);
    h.write_profile(std::string("[TP_DATA]\n") + c.section);
    CQuenvarDoc d(&h);
    TP_DATA tp;
    d.ReadTpData(&tp);
    EXPECT_EQ(d.m_TpDataValid, c.valid);
    if (c.valid) {
      EXPECT_EQ(tp.tool_id, 3);
      EXPECT_DOUBLE_EQ(tp.tool_rad, c.tool_rad);
    } else {
      TP_DATA def;
      tp_data_init(&def);
      EXPECT_EQ(tp.tp_type, def.tp_type);
      EXPECT_EQ(tp.tool_id, def.tool_id);
      // The refused section asked for tool 3; the document stays on tool 1.
      EXPECT_EQ(d.m_CurrentTool.tool_number, 1);
    }
    // Damage of this kind is passed over silently, with no message box.
    EXPECT_TRUE(h.boxes.empty());
  }
}

TEST_F(DocProfile, ParameterNameKeeps39Characters) {
  const std::string name(50, 'n');
  CQuenvarDoc& d = make("[TP_DATA]\ntp_data_valid=1\ntp_type=1\ntool_id=1\nName=" + name + "\n");
  TP_DATA tp;
  d.ReadTpData(&tp);
  // The 50-character name is cut to 39 and still ends in a terminator, without which this
  // conversion would read on past it.
  EXPECT_EQ(std::string(tp.Name), name.substr(0, 39));
}

TEST_F(DocProfile, StockDimensionsSizesFirstOnlyScannedNumbersStored) {
  struct Case {
    const char* value;
    StockDim want;
  };
  // The text holds the sizes first and the origin second, while StockDim lists the origin first:
  // "4 5 6 1 2 3" gives sizes 4, 5, 6 at origin 1, 2, 3. Scanning stops at the first word that is
  // not a number, so in "4 oops 6 1 2 3" only the 4 is used and the rest keeps the defaults: size
  // 3 x 2 x 1 at origin 0. "nan" does not count as a number.
  const Case cases[] = {
      {"4 5 6 1 2 3", {1, 2, 3, 4, 5, 6}},
      {"4.5 5", {0, 0, 0, 4.5, 5, 1}},
      {"4 oops 6 1 2 3", {0, 0, 0, 4, 2, 1}},
      {"", {0, 0, 0, 3, 2, 1}},
      {"nan 2", {0, 0, 0, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    testhost::ScriptedHost h;
    h.write_profile(std::string("[SessionInfo]\nStockDim=") + c.value + "\n");
    CQuenvarDoc d(&h);
    h.boxes.clear();
    StockDim s;
    d.GetStock(&s);
    EXPECT_DOUBLE_EQ(s.x, c.want.x);
    EXPECT_DOUBLE_EQ(s.y, c.want.y);
    EXPECT_DOUBLE_EQ(s.z, c.want.z);
    EXPECT_DOUBLE_EQ(s.sx, c.want.sx);
    EXPECT_DOUBLE_EQ(s.sy, c.want.sy);
    EXPECT_DOUBLE_EQ(s.sz, c.want.sz);
  }
  CQuenvarDoc& d = make();
  d.m_Stock = {1.25, -2, 0.0005, 10, 20.5, 0.75};
  d.WriteStockDim();
  // Three decimals are written, so the z origin of 0.0005 is rounded up to 0.001.
  EXPECT_EQ(key("SessionInfo", "StockDim"), "10.000 20.500 0.750 1.250 -2.000 0.001");
}

TEST_F(DocProfile, LibraryNamesAreTakenOnlyAllFourTogether) {
  const char* three = "[LibraryNames]\nMetricToolLib=a.dat\nInchToolLib=b.dat\nMetricMaterialLib=c.dat\n";
  CQuenvarDoc& d = make(three);
  // Three of the four names are present, yet even those are ignored: mixing them with defaults
  // could pair libraries that do not belong together.
  EXPECT_EQ(d.m_InchToolLib, "itoollib.dat");
  EXPECT_EQ(d.m_MetricMaterialLib, "mmatlib.dat");
  EXPECT_EQ(d.ReadLibraryNames(), 0);
  // make writes the profile before it replaces the document, so the old one is removed first and
  // cannot be around when the file changes.
  doc.reset();
  host.boxes.clear();
  CQuenvarDoc& e = make(std::string(three) + "InchMaterialLib=d.dat\n");
  EXPECT_EQ(e.m_MetricToolLib, "a.dat");
  EXPECT_EQ(e.m_InchToolLib, "b.dat");
  // The document is in inches, so the two inch names make up the paths, although all four names
  // were read.
  EXPECT_EQ(e.m_ToolLibPath, host.data_folder() + "b.dat");
  EXPECT_EQ(e.m_MaterialLibPath, host.data_folder() + "d.dat");
  // Neither file exists: both messages, and the construction goes on with empty tables.
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text, "Unable to find Materials library " + host.data_folder() + "d.dat");
  EXPECT_EQ(host.boxes[1].text, "Unable to find Tools library [" + host.data_folder() + "b.dat].");
  EXPECT_EQ(e.m_ToolCount, 0);
}

TEST_F(DocProfile, CurrentMaterialSection) {
  const std::string long_name(70, 'm');
  struct Case {
    std::string section;
    std::string name;
    double advance, carbide;
  };
  // The reader accepts a trailing point and a three-digit exponent, the forms the writer itself
  // produces. A long name is cut to 59 characters, and an empty number reads as 0 without spoiling
  // the others.
  const Case cases[] = {
      {"Name=Oak\nAdvance=0.004\nCarbide=500.\nHSS=2.5e-001\n", "Oak", 0.004, 500},
      {"Name=" + long_name + "\nAdvance=0.004\n", long_name.substr(0, 59), 0.004, 0},
      {"Name=Oak\nAdvance=\nCarbide=500\n", "Oak", 0, 500},
      // A section that does not read leaves the default material, as the library holds it.
      {"Name=Oak\nAdvance=fast\nCarbide=500\n", "Machinable Wax", 0.0027, 500},
      {"Name=\nAdvance=1\n", "Machinable Wax", 0.0027, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    testhost::ScriptedHost h;
    docfix::install_shipped_data(h);
    h.write_profile("[Material]\n" + c.section);
    CQuenvarDoc d(&h);
    EXPECT_EQ(std::string(d.m_CurrentMaterial.material_name), c.name);
    EXPECT_DOUBLE_EQ(d.m_CurrentMaterial.advance_per_tooth, c.advance);
    EXPECT_DOUBLE_EQ(d.m_CurrentMaterial.carbide_speed, c.carbide);
  }
  // A library material of the same name (any case) replaces the profile's whole record.
  CQuenvarDoc& d = make("[Material]\nName=hardwood\nAdvance=1\n");
  EXPECT_STREQ(d.m_CurrentMaterial.material_name, "Hardwood");
  // The library's record wins entirely: the advance of 1 from the profile must not survive next to
  // the library's name.
  EXPECT_NE(d.m_CurrentMaterial.advance_per_tooth, 1);
  // Written with ten significant digits.
  d.m_CurrentMaterial.carbide_speed = 250;
  d.m_CurrentMaterial.hss_speed = 1.0 / 3;
  // An argument of 0 writes the section; for the recent stock list below, 1 reads and 0 writes.
  EXPECT_EQ(d.ExchangeMaterial(0), 1);
  EXPECT_EQ(key("Material", "Name"), "Hardwood");
  EXPECT_EQ(key("Material", "Carbide"), "250.");
  EXPECT_EQ(key("Material", "HSS"), "0.3333333333");
}

TEST_F(DocProfile, RecentStockReadStopsAtTheFirstGapAndWritesTheValidOnes) {
  CQuenvarDoc& d = make(
      "[Recent_Stock_Dimensions]\nStockDim_0=4 5 6\nStockDim_2=7 8 9\nStockDim_3=1 1 1\n");
  EXPECT_TRUE(d.m_RecentStock[0].valid);
  EXPECT_EQ(d.m_RecentStock[0].label, "X4.0 Y5.0 Z6.0");
  EXPECT_FALSE(d.m_RecentStock[1].valid);
  EXPECT_FALSE(d.m_RecentStock[2].valid);
  // The result is the number of entries read: StockDim_1 is missing, so entries 2 and 3 are not
  // reached.
  EXPECT_EQ(d.ExchangeRecentStock(1), 1);

  d.m_RecentStock[1].SetSize(1.25, 2.5, 0.125);
  // Both valid entries are written, but keys beyond them are not erased from the file.
  EXPECT_EQ(d.ExchangeRecentStock(0), 2);
  EXPECT_EQ(key("Recent_Stock_Dimensions", "StockDim_0"), "4.000 5.000 6.000");
  EXPECT_EQ(key("Recent_Stock_Dimensions", "StockDim_1"), "1.250 2.500 0.125");
  EXPECT_EQ(key("Recent_Stock_Dimensions", "StockDim_2"), "7 8 9");  // left as it was

  // A key without a number ends the list; a partly scanned one keeps the rest.
  doc.reset();
  CQuenvarDoc& e = make("[Recent_Stock_Dimensions]\nStockDim_0=4 5\nStockDim_1=big\nStockDim_2=7 8 9\n");
  // The missing third number becomes 0; the entry still counts as valid because at least one
  // number was scanned.
  EXPECT_EQ(e.m_RecentStock[0].label, "X4.0 Y5.0 Z0.0");
  EXPECT_FALSE(e.m_RecentStock[1].valid);
}

TEST_F(DocProfile, DamagedSessionKeysGiveTheDefaults) {
  struct Case {
    const char* section;
    int mode, metric, stock_colour, background;
  };
  // Each key falls back on its own: in the fourth case the bad mode and background take their
  // defaults, 1 and 15, while the stock colour 3 is kept. A MetricMode of 2 is stored as 1, and a
  // background of 16 is just past the range.
  const Case cases[] = {
      {"[SessionInfo]\nCurrentOp=0\n", 1, 0, 0, 15},
      {"[SessionInfo]\nCurrentOp=99\nMetricMode=abc\n", 1, 0, 0, 15},
      {"[SessionInfo]\nCurrentOp=7\nMetricMode=2\n", 7, 1, 0, 15},
      {"[SessionInfo]\nCurrentOp=x\n[Colors]\nStockColor=3\nBackgroundColor=blue\n", 1, 0, 3, 15},
      {"[Colors]\nStockColor=-4\nBackgroundColor=16\n", 1, 0, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    testhost::ScriptedHost h;
    docfix::install_shipped_data(h);
    h.write_profile(c.section);
    CQuenvarDoc d(&h);
    EXPECT_EQ(d.GetOperationMode(), c.mode);
    EXPECT_EQ(d.m_Metric, c.metric);
    EXPECT_EQ(d.m_StockColor, c.stock_colour);
    EXPECT_EQ(d.m_BackgroundColor, c.background);
    // DEVELOPMENT is the caption SetOperationMode uses for an invalid mode, so a bad CurrentOp has
    // to be replaced before it gets that far.
    for (const auto& b : h.boxes) EXPECT_NE(b.caption, "DEVELOPMENT") << b.text;
  }
}

TEST_F(DocProfile, SessionSettingsInTheirOrder) {
  CQuenvarDoc& d = make();
  // Only valid entries are written, so without this one the recent stock section would have no
  // keys.
  d.m_RecentStock[0].SetSize(1, 2, 3);
  d.UpdateFeedsAndSpeeds();
  d.m_StockColor = 4;
  d.SaveSessionInfo();
  const std::string text = host.read_file(host.profile_path());
  EXPECT_EQ(keys_of(text, "SessionInfo"), std::vector<std::string>({"CurrentOp", "MRU_DXF_FILE", "SessionDir", "StockDim"}));
  // A missing header gives npos, the largest position, which fails as the left side of the next
  // comparison. Colors comes last and is covered by the key check after it.
  auto at = [&](const char* s) { return text.find(s); };
  EXPECT_LT(at("[SessionInfo]"), at("[TP_DATA]"));
  EXPECT_LT(at("[TP_DATA]"), at("[Recent_Stock_Dimensions]"));
  EXPECT_LT(at("[Recent_Stock_Dimensions]"), at("[Material]"));
  EXPECT_LT(at("[Material]"), at("[Colors]"));
  EXPECT_EQ(key("Colors", "StockColor"), "4");
  EXPECT_EQ(key("Settings", "Version"), "200");  // other sections kept
}

TEST_F(DocProfile, NumbersIgnoreTheUserLocale) {
  // Copied into a string because a later setlocale call may overwrite the text this pointer refers
  // to.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* comma = set_decimal_comma_locale();
  if (!comma) std::setlocale(LC_ALL, saved.c_str());
  MC_NEED_DECIMAL_COMMA(comma);
  CQuenvarDoc& d = make("[SessionInfo]\nStockDim=4.5 5.25 6 1.5 2 3\n[Material]\nName=Oak\nAdvance=0.004\n");
  StockDim s;
  d.GetStock(&s);
  EXPECT_DOUBLE_EQ(s.sx, 4.5);
  EXPECT_DOUBLE_EQ(s.sy, 5.25);
  EXPECT_DOUBLE_EQ(d.m_CurrentMaterial.advance_per_tooth, 0.004);
  d.UpdateFeedsAndSpeeds();
  // Closing writes the profile while the comma locale is still set, so the writing side is tested
  // as well as the reading side.
  d.OnCloseDocument();
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(key("SessionInfo", "StockDim"), "4.500 5.250 6.000 1.500 2.000 3.000");
  EXPECT_EQ(key("TP_DATA", "tool_rad"), "0.062500");
  // The material format keeps a trailing point and a three-digit exponent, so 0.004 is written as
  // 4.e-003.
  EXPECT_EQ(key("Material", "Advance"), "4.e-003");
}

TEST(WindowPos, ExactlyTenNumbersOrNoPlacement) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Spaces around a number are allowed, but an empty field, trailing letters, a ninth or eleventh
  // number in place of ten, or a value too large for an int rejects the whole text. -1 is valid in
  // the four minimum and maximum fields, whereas flags of -2 are refused.
  const Case cases[] = {
      {"0,1,-1,-1,-1,-1,10,20,1200,900", true}, {" 2 , 3,-1,-1,-1,-1,0,0,800,600 ", true},
      {"0,1,-1,-1,-1,-1,10,20,1200", false},    {"0,1,-1,-1,-1,-1,10,20,1200,900,5", false},
      {"0,1,-1,-1,-1,-1,10,20,1200,9x", false}, {"-2,1,-1,-1,-1,-1,10,20,1200,900", false},
      {"", false},                              {"0,1,,-1,-1,-1,10,20,1200,900", false},
      {"0,1,-1,-1,-1,-1,10,20,1200,99999999999", false},
  };
  for (const Case& c : cases) {
    platform::WindowPlacement p;
    // A marker value: a refused text must leave the caller's placement as it was, without the
    // fields read before the bad one.
    p.left = 77;
    EXPECT_EQ(doc_parse_window_pos(c.text, &p), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(p.left, 77) << c.text;
    }
  }
  platform::WindowPlacement p;
  ASSERT_TRUE(doc_parse_window_pos("2,3,-1,-1,-1,-1,10,20,1200,900", &p));
  EXPECT_EQ(p.flags, 2);
  EXPECT_EQ(p.show_cmd, 3);
  EXPECT_EQ(p.min_x, -1);
  EXPECT_EQ(p.top, 20);
  EXPECT_EQ(p.bottom, 900);
  // Formatting is the exact inverse of parsing for text without spaces, so a saved placement comes
  // back unchanged.
  EXPECT_EQ(doc_format_window_pos(p), "2,3,-1,-1,-1,-1,10,20,1200,900");
}

}  // namespace
