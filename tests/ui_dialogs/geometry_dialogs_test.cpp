// Move, Copy and Stock Size headless: what Show puts into the store, and exactly what OK and
// Cancel leave there afterwards.
#include "ui/dialogs/geometry_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/chain.h"
#include "resources/ids.h"
#include "tests/ui_dialogs/job_fixture.h"

namespace {

using jobfix::line_start;
using platform::Dialog;
using platform::IDCANCEL;
using platform::IDOK;

// Drives the Move, Copy and Stock Size dialogs through a scripted host and checks the document
// while each dialog is open and again after it has closed. SetUp gives each test a layer with two
// selected entities, a line that only the current chain refers to, and a line that is neither. A
// script is a lambda handed to the host before the modal call starts; the modal call returns once
// the script has ended the dialog. Comparisons are against counts and copies taken beforehand, so
// what a dialog added, moved or left behind shows up as a difference.
struct GeometryDialogs : jobfix::JobFixture {
  int outline = -1;
  ENTITY* picked = nullptr;   // selected line
  ENTITY* chained = nullptr;  // the current chain's line, not selected
  ENTITY* marker = nullptr;   // selected point
  ENTITY* other = nullptr;    // neither
  void SetUp() override {
    JobFixture::SetUp();
    outline = doc->AddLayer("Outline", 1, 7);
    picked = add_line(outline, 0, 0, 1, 0, ENT_VISIBLE | ENT_SELECTED);
    chained = add_line(outline, 1, 0, 1, 1);
    marker = add_point(outline, 5, 5, ENT_VISIBLE | ENT_SELECTED);
    other = add_line(outline, 9, 9, 9, 8);
    EDGE* chain = edge_new();
    chain->entities = dml_create();
    dml_append(chain->entities, chained);
    doc->SetEdge(EDGE_SLOT_CHAIN, chain);
    // Starts the document unmodified, so a set flag after a dialog can only come from what the
    // test did later, not from building the layer and the chain.
    doc->SetModifiedFlag(0);
  }
  // Takes the offsets as text rather than numbers, so that a test can also type something that is
  // no number, such as "y".
  static void offsets(Dialog& d, const char* x, const char* y, const char* z) {
    d.user_type(IDC_GEOM_X, x);
    d.user_type(IDC_GEOM_Y, y);
    d.user_type(IDC_GEOM_Z, z);
  }
  // Valid for point entities only: the cast of data is unchecked, and a line holds a curve there.
  static double marker_x(const ENTITY* e) { return static_cast<const POINT_MARKER*>(e->data)->x; }
};

// The cases share one document, so the moves add up: the picked line starts at x 0 and is expected
// at 2, then 4, and still at 4 after Cancel. Had the second Show moved the sources as well, the
// second case would end beyond 4.
TEST_F(GeometryDialogs, MoveOkMovesTheSourcesOnceWhateverShowDidAndCancelTakesThePreviewBack) {
  struct Case {
    const char* name;
    int shows;
    int button;
  };
  const Case cases[] = {{"OK without Show", 0, IDOK}, {"OK after two Shows", 2, IDOK}, {"Cancel after Show", 1, IDCANCEL}};
  double x = 0, z = 0;  // where the picked line starts
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = es_count(&doc->m_Store);
    // Cleared for each case, so the last hint checked below was sent during this run.
    view.hints.clear();
    CMoveGeomDlg dlg;
    EXPECT_EQ(run(dlg,
                  [&](Dialog& d) {
                    // The chain joined the selection; every source is deselected while the dialog runs.
                    EXPECT_EQ(dml_count(dlg.Source()), 3);
                    for (ENTITY* e : {picked, chained, marker}) EXPECT_FALSE(e->flags & ENT_SELECTED);
                    offsets(d, "2", "0", "0.5");
                    for (int i = 0; i < c.shows; ++i) {
                      // A second Show has to replace the first preview: the store holds three
                      // extra entities after it, not six. With the sources deselected, the three
                      // selected ones are the preview itself.
                      d.user_click(IDC_GEOM_SHOW);
                      EXPECT_EQ(es_count(&doc->m_Store), before + 3);  // one preview set
                      EXPECT_EQ(es_count_matching(&doc->m_Store, ES_CLASS_GEOMETRY, ENT_SELECTED), 3);
                    }
                    d.user_click(c.button);
                  }),
              c.button);
    // Holds for OK as well: the move changes the source entities in place and the preview leaves
    // the store.
    EXPECT_EQ(es_count(&doc->m_Store), before);
    if (c.button == IDOK) {
      x += 2;
      z += 0.5;
    }
    EXPECT_DOUBLE_EQ(line_start(picked).x, x);
    EXPECT_DOUBLE_EQ(line_start(picked).z, z);
    EXPECT_DOUBLE_EQ(marker_x(marker), 5 + x);
    EXPECT_DOUBLE_EQ(line_start(other).x, 9);  // not selected: stays
    EXPECT_EQ(view.hints.back(), HINT_FULL);
    EXPECT_EQ(doc->IsModified(), c.button == IDOK);
    doc->SetModifiedFlag(0);
    // Selects the two again so that the next case gathers the same three sources; the third comes
    // from the chain and needs no flag.
    ent_set_flags(picked, ENT_SELECTED);
    ent_set_flags(marker, ENT_SELECTED);
  }
}

TEST_F(GeometryDialogs, RefusedOffsetsMakeNoPreview) {
  const int before = es_count(&doc->m_Store);
  CMoveGeomDlg dlg;
  run(dlg, [&](Dialog& d) {
    offsets(d, "1", "y", "0");
    d.user_click(IDC_GEOM_SHOW);
    // box_texts returns all boxes logged so far, so this exact match has to come before the second
    // refusal below.
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Please enter a number."}));
    EXPECT_EQ(d.focus(), IDC_GEOM_Y);
    EXPECT_EQ(dlg.Preview(), nullptr);
    d.user_click(IDOK);  // refused again: stays open
    EXPECT_FALSE(d.ended());
    d.user_click(IDCANCEL);
  });
  EXPECT_EQ(es_count(&doc->m_Store), before);
  EXPECT_DOUBLE_EQ(line_start(picked).x, 0);
}

TEST_F(GeometryDialogs, CopyPutsTheCopiesOnTheLayerNamedOrANewOne) {
  struct Case {
    const char* name;
    std::vector<const char*> layers;  // null: an empty slot; the geometry is on the first layer
    const char* typed;
    int layer;  // where the copies go
    const char* layer_name;
  };
  // A typed name is matched ignoring case and by its beginning, so "out" means Outline. Without a
  // match a new layer is made: "Drill Holes" lands in slot 2, after the two in use. In the last
  // case Pockets is the second named layer but sits in slot 3, so a combo row number taken for a
  // layer number would send the copies to the wrong place.
  const Case cases[] = {
      {"the beginning of an existing name", {"Outline", "Pockets"}, "out", 0, "Outline"},
      {"a new name", {"Outline", "Pockets"}, "Drill Holes", 2, "Drill Holes"},
      {"after empty slots", {nullptr, nullptr, "Outline", "Pockets"}, "Pockets", 3, "Pockets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the layer and entities from SetUp or the previous case, so the layers added next
    // start at slot 0 and match the indices in the case table.
    doc->DeleteAllGeometry();
    int source = -1;
    for (const char* name : c.layers) doc->AddLayer(name ? name : "gone", 1, 3);
    // Slots are emptied only after all names have been added, which keeps each name at its
    // position in the list. The source becomes the first slot still filled: 0 in the first two
    // cases, 2 in the last.
    for (int i = 0; i < static_cast<int>(c.layers.size()); ++i) {
      if (!c.layers[i]) doc->m_Layers.reset(i, nullptr);
      if (c.layers[i] && source < 0) source = i;
    }
    for (int i = 0; i < 3; ++i) add_line(source, i, 0, i, 1, ENT_VISIBLE | ENT_SELECTED);
    add_line(source, 9, 9, 9, 8);
    doc->SetModifiedFlag(0);
    const int before = es_count(&doc->m_Store);
    CCopyGeomDlg dlg;
    EXPECT_EQ(run(dlg,
                  [&](Dialog& d) {
                    const platform::Control* combo = d.control(IDC_GEOM_LAYER);
                    int named = 0;
                    for (const char* name : c.layers) named += name != nullptr;
                    EXPECT_EQ(combo->count(), named);
                    EXPECT_EQ(combo->row_text(0), "Outline");
                    offsets(d, "0", "3", "0");
                    d.user_type(IDC_GEOM_LAYER, c.typed);
                    d.user_click(IDOK);
                  }),
              IDOK);
    EXPECT_EQ(es_count(&doc->m_Store), before + 3);
    // After OK the selected entities are the copies and the unselected ones the originals, so the
    // flag tells which layer to expect.
    for (ENTITY* e : entities(ES_CLASS_GEOMETRY))
      EXPECT_EQ(e->layer, e->flags & ENT_SELECTED ? c.layer : source);
    const LAYER_REC* target = doc->GetLayer(c.layer);
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(layer_name(target), c.layer_name);
    EXPECT_EQ(target->visible, 1);
    // The source layer holds four lines, three of them selected. Copying onto it gives 4 + 3 = 7;
    // any other target starts empty and ends with 3.
    EXPECT_EQ(doc->GetLayerCount(c.layer), c.layer == source ? 7 : 3);
    EXPECT_TRUE(doc->IsModified());
  }
}

TEST_F(GeometryDialogs, CopyStaysOpenWithoutALayerNameOrAFreeSlotAndCancelLeavesNoCopies) {
  // Together with the fixture's own layer these 63 make 64, which leaves no slot for a new name.
  for (int i = 1; i < 64; ++i) doc->AddLayer(("L" + std::to_string(i)).c_str(), 1, 0);
  const int before = es_count(&doc->m_Store);
  CCopyGeomDlg dlg;
  run(dlg, [&](Dialog& d) {
    d.user_click(IDOK);
    EXPECT_FALSE(d.ended());
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"In order to save this copy, the layer name must be specified."}));
    EXPECT_EQ(d.focus(), IDC_GEOM_LAYER);
    d.user_type(IDC_GEOM_LAYER, "Fixture");
    d.user_click(IDOK);
    EXPECT_FALSE(d.ended());
    EXPECT_EQ(host.status_texts.back(), "Unable to create new layer, all layers are in use.");
    EXPECT_EQ(es_count(&doc->m_Store), before + 3);  // the preview, made afresh each time
    view.hints.clear();
    d.user_click(IDCANCEL);
  });
  EXPECT_EQ(es_count(&doc->m_Store), before);
  EXPECT_EQ(view.hints, (std::vector<int>{HINT_FULL}));
  EXPECT_EQ(doc->m_LayerCount, 64);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(GeometryDialogs, StockSizeShowAppliesOkKeepsAndCancelRestoresTheStockAndTheFlag) {
  const StockDim opening = doc->m_Stock;
  // Leaves Size Y and the other origins alone, so the checks after OK can tell that an untouched
  // field keeps its opening value.
  auto type_all = [](Dialog& d, const char* size_x) {
    d.user_type(IDC_STOCK_ORIGIN_X, "-1");
    d.user_type(IDC_STOCK_SIZE_X, size_x);
    d.user_type(IDC_STOCK_SIZE_Z, "0.75");
  };
  // Show, then Cancel: the document had the stock shown, and has the opening one again.
  StockDim stock = opening;
  host.drive_dialog([&](Dialog* d) {
    EXPECT_EQ(d->GetDlgItemText(IDC_STOCK_SIZE_X), CBaseDialog::FormatDouble(opening.sx, 4));
    EXPECT_EQ(d->GetDlgItemText(IDC_STOCK_UNITS), "Inches");
    type_all(*d, "6");
    d->user_click(IDC_STOCK_SHOW);
    EXPECT_DOUBLE_EQ(doc->m_Stock.sx, 6);
    EXPECT_DOUBLE_EQ(doc->m_Stock.x, -1);
    EXPECT_EQ(view.hints.back(), HINT_FULL);
    d->user_click(IDCANCEL);
  });
  EXPECT_FALSE(CStockDim::Run(&stock));
  EXPECT_DOUBLE_EQ(doc->m_Stock.sx, opening.sx);
  EXPECT_DOUBLE_EQ(doc->m_Stock.x, opening.x);
  EXPECT_FALSE(doc->IsModified());

  // 1001 is refused and the dialog stays; OK with 1000 hands the stock back.
  host.drive_dialog([&](Dialog* d) {
    type_all(*d, "1001");
    d->user_click(IDOK);
    EXPECT_FALSE(d->ended());
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Please enter a number between 0 and 1000."}));
    EXPECT_DOUBLE_EQ(doc->m_Stock.sx, opening.sx);
    d->user_type(IDC_STOCK_SIZE_X, "1000");
    d->user_click(IDOK);
  });
  // 1000 itself is accepted, so the upper limit is inclusive. The result reaches both the caller's
  // struct and the document.
  EXPECT_TRUE(CStockDim::Run(&stock));
  EXPECT_DOUBLE_EQ(stock.sx, 1000);
  EXPECT_DOUBLE_EQ(stock.sz, 0.75);
  EXPECT_DOUBLE_EQ(stock.sy, opening.sy);
  EXPECT_DOUBLE_EQ(doc->m_Stock.sx, 1000);
  // One Show, one Cancel and one OK later there is still a single stock entity: a new stock
  // replaces the old one in the store.
  EXPECT_EQ(es_count_matching(&doc->m_Store, ES_CLASS_STOCK, ES_ANY), 1);
}

// An origin no machine reaches and a size of 0 are refused by Show and OK with the field
// named; the document keeps its stock.
TEST_F(GeometryDialogs, StockSizeRefusesAnOriginBeyondTheLimitAndASizeOfZero) {
  const StockDim opening = doc->m_Stock;
  struct Case {
    int id;
    const char* typed;
    int button;
    const char* message;
  };
  // 1e308 is a valid double, so it gets past number parsing and has to be caught by the limit. A
  // size of 0 lies within the 0 to 1000 range of the number check and is refused by a rule of its
  // own. The buttons alternate because Show and OK must both check.
  const Case cases[] = {
      {IDC_STOCK_ORIGIN_X, "1e308", IDOK, "Origin X must be between -1000 and 1000 inches."},
      {IDC_STOCK_ORIGIN_Z, "-1001", IDC_STOCK_SHOW, "Origin Z must be between -1000 and 1000 inches."},
      {IDC_STOCK_SIZE_Y, "0", IDOK, "Size Y must be greater than 0."},
      {IDC_STOCK_SIZE_Z, "0", IDC_STOCK_SHOW, "Size Z must be greater than 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    host.boxes.clear();
    StockDim stock = opening;
    host.drive_dialog([&](Dialog* d) {
      d->user_type(c.id, c.typed);
      d->user_click(c.button);
      EXPECT_FALSE(d->ended());
      EXPECT_EQ(box_texts(), (std::vector<std::string>{c.message}));
      EXPECT_EQ(d->focus(), c.id);
      EXPECT_EQ(std::memcmp(&doc->m_Stock, &opening, sizeof opening), 0);
      // A refusal leaves the dialog open, so the script has to end it for Run to return.
      d->user_click(IDCANCEL);
    });
    EXPECT_FALSE(CStockDim::Run(&stock));
  }
  EXPECT_EQ(std::memcmp(&doc->m_Stock, &opening, sizeof opening), 0);
  EXPECT_FALSE(doc->IsModified());
}

// A new layer's name is no longer than a session keeps.
TEST_F(GeometryDialogs, CopyRefusesANewLayerNameLongerThanASessionKeeps) {
  CCopyGeomDlg dlg;
  run(dlg, [&](Dialog& d) {
    d.user_type(IDC_GEOM_LAYER, std::string(80, 'N'));
    d.user_click(IDOK);
    EXPECT_FALSE(d.ended());
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"A layer name can have at most 79 characters."}));
    EXPECT_EQ(d.focus(), IDC_GEOM_LAYER);
    // FindLayer gives a negative number when no layer matches. The 80-character name must leave no
    // layer behind; one character less is accepted.
    EXPECT_LT(doc->FindLayer(std::string(80, 'N').c_str()), 0);
    d.user_type(IDC_GEOM_LAYER, std::string(79, 'N'));
    d.user_click(IDOK);
  });
  EXPECT_TRUE(dlg.ended());
  EXPECT_GE(doc->FindLayer(std::string(79, 'N').c_str()), 0);
}

}  // namespace
