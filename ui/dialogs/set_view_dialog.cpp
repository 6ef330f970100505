// The Set View dialog and its axis preview.
#include "ui/dialogs/set_view_dialog.h"

#include <algorithm>
#include <cmath>

#include "platform/doc_view.h"
#include "resources/ids.h"

using platform::IDOK;

namespace {

// Radians per degree: 90 gives about 1.5708. The tiny remainder that cos leaves at 90 degrees
// disappears when trunc_px cuts the product to whole pixels.
constexpr double kDegree = 0.017453292522222223;
constexpr int kWhite = 15, kBlack = 0;

// Whole pixels toward zero, as the preview's integer arithmetic gives them.
int trunc_px(double v) { return static_cast<int>(std::trunc(v)); }

// A scroll action's new position: line and page steps from the current position, the thumb
// as given; kept within [lo, hi]. False for actions that do not move the bar.
bool step_position(int code, int thumb, int pos, int line, int page, int lo, int hi, int* out) {
  // The limits are applied once, after the switch, so a step past an end stops there: from 88, a
  // line step of 5 within 0 to 90 gives 93 and is kept at 90. For other codes *out is left
  // unwritten, so callers must test the result first.
  switch (code) {
    case platform::SB_LINEUP:
      pos -= line;
      break;
    case platform::SB_LINEDOWN:
      pos += line;
      break;
    case platform::SB_PAGEUP:
      pos -= page;
      break;
    case platform::SB_PAGEDOWN:
      pos += page;
      break;
    case platform::SB_THUMBTRACK:
    case platform::SB_THUMBPOSITION:
      pos = thumb;
      break;
    default:
      return false;
  }
  *out = std::clamp(pos, lo, hi);
  return true;
}

}  // namespace

// --- the axis preview ------------------------------------------------------------------------------
CAxisTriad::CAxisTriad(const platform::Rect& client, double e, double a) : elevation(e), azimuth(a) {
  // A 100 x 80 picture at 0,0 gives cx 50, cy 45 and radius 35. The centre lies 5 pixels low and
  // the radius is 5 short, which leaves 10 pixels above an upright axis for its letter.
  const int w = client.right - client.left, h = client.bottom - client.top;
  cx = client.left + w / 2;
  cy = client.top + h / 2 + 5;
  radius = std::min(w, h) / 2.0 - 5;
  // The elevation foreshortens the picture: the upward part of X and Y shrinks with its cosine
  // while Z grows with its sine. At 0 the Z axis is a single point; at 90 X and Y lie on one level
  // line and Z has full length. Pixel rows count downwards, hence the subtraction from cy.
  const double ce = std::cos(elevation * kDegree);
  // The axes turn against the azimuth, Y 90 degrees ahead of X. At azimuth 90 and elevation 90, X
  // shrinks to the centre and Y points right.
  const double tx = -azimuth * kDegree;
  x_end = platform::Point{cx + trunc_px(radius * std::cos(tx)), cy - trunc_px(radius * std::sin(tx) * ce)};
  const double ty = (90 - azimuth) * kDegree;
  y_end = platform::Point{cx + trunc_px(radius * std::cos(ty)), cy - trunc_px(radius * std::sin(ty) * ce)};
  z_end = platform::Point{cx, cy - trunc_px(radius * std::sin(elevation * kDegree))};
}

void CAxisTriad::Draw(platform::Canvas& canvas, const platform::Rect& client) const {
  canvas.fill_rect(client, kWhite);
  const platform::Pen old = canvas.select_pen(platform::Pen{kBlack, platform::PenStyle::solid});
  const int ascent = canvas.text_metrics().ascent;
  const struct {
    platform::Point end;
    const char* letter;
  } axes[] = {{x_end, "X"}, {y_end, "Y"}, {z_end, "Z"}};
  for (const auto& axis : axes) {
    canvas.move_to(cx, cy);
    canvas.line_to(axis.end.x, axis.end.y);
    // Centred on the end point, standing on its baseline.
    canvas.text(axis.end.x - canvas.text_width(axis.letter) / 2, axis.end.y - ascent, axis.letter);
  }
  canvas.select_pen(old);
}

// --- the dialog ----------------------------------------------------------------------------------------
CSetView::CSetView() : CBaseDialog(IDD_SET_VIEW) {
  const struct {
    int id, elevation, azimuth;
  } presets[] = {{IDC_VIEW_TOP, 0, 0},       {IDC_VIEW_FRONT, 90, 0},      {IDC_VIEW_RIGHT, 90, 90},
                 {IDC_VIEW_LEFT, 90, 270},   {IDC_VIEW_ISOMETRIC, 45, 45}, {IDC_VIEW_BACK, 90, 180}};
  // Each handler captures p by value because the presets array is gone once the constructor
  // returns.
  for (const auto& p : presets) on(p.id, platform::BN_CLICKED, [this, p] { Preset(p.elevation, p.azimuth); });
  on(IDC_VIEW_ZOOM_IN, platform::BN_CLICKED, [] { Send(WMU_ZOOM_IN); });
  on(IDC_VIEW_ZOOM_OUT, platform::BN_CLICKED, [] { Send(WMU_ZOOM_OUT); });
  on(IDC_VIEW_ZOOM_ALL, platform::BN_CLICKED, [] { Send(WMU_ZOOM_ALL); });
  on_scroll(IDC_VIEW_ELEVATION, [this](int code, int thumb) { OnElevation(code, thumb); });
  on_scroll(IDC_VIEW_AZIMUTH, [this](int code, int thumb) { OnAzimuth(code, thumb); });
  on_paint(IDC_VIEW_PREVIEW, [this](platform::Canvas& canvas, const platform::Rect& client) { DrawAxes(canvas, client); });
}

// The caller's angles change only on OK. The view has followed the messages by then in either
// case, so the returned code is what tells the caller which way the dialog closed.
int CSetView::Run(int* elevation, int* azimuth) {
  CSetView dlg;
  dlg.m_Elevation = *elevation;
  dlg.m_Azimuth = *azimuth;
  const int code = dlg.DoModal();
  if (code == IDOK) {
    *elevation = dlg.m_Elevation;
    *azimuth = dlg.m_Azimuth;
  }
  return code;
}

bool CSetView::OnInitDialog() {
  // The ranges must be set before RedrawPreview, which sets the positions and reads back what the
  // bars accepted.
  if (platform::Control* bar = control(IDC_VIEW_ELEVATION)) bar->set_scroll_range(0, kElevationMax);
  if (platform::Control* bar = control(IDC_VIEW_AZIMUTH)) bar->set_scroll_range(-kAzimuthRange / 2, kAzimuthRange / 2);
  RedrawPreview();
  return CBaseDialog::OnInitDialog();
}

void CSetView::OnShowWindow() {
  CBaseDialog::OnShowWindow();
  RedrawPreview();
}

void CSetView::Send(unsigned msg, int w, int l) {
  // The cast through intptr_t extends the sign, so a negative w comes back unchanged when the
  // receiver casts it to a signed type.
  if (platform::DocView* view = GetActiveCamView())
    view->on_message(msg, static_cast<uintptr_t>(static_cast<intptr_t>(w)), l);
}

void CSetView::Preset(int elevation, int azimuth) {
  m_Elevation = elevation;
  m_Azimuth = azimuth;
  RedrawPreview();
  Send(WMU_SET_VIEW, m_Elevation, m_Azimuth);
}

void CSetView::OnElevation(int code, int thumb) {
  // The end of a scroll has to be caught first: step_position reports it as no movement, and the
  // view would never get its finishing message.
  if (code == platform::SB_ENDSCROLL) return Send(WMU_FINISH_REDRAW);
  int pos = 0;
  if (code == platform::SB_THUMBTRACK || code == platform::SB_THUMBPOSITION)
    thumb -= ((thumb % 5) + 5) % 5;  // down to a multiple of 5
  if (!step_position(code, thumb, m_ElevationPos, 5, 30, 0, kElevationMax, &pos)) return;
  m_ElevationPos = pos;
  // The bar runs against the angle, with 90 at its top. A thumb at 33 is rounded to 30 and gives
  // elevation 60. The second modulo keeps the remainder positive for a negative thumb too.
  m_Elevation = kElevationMax - pos;
  RedrawPreview();
  Send(WMU_ROTATE, m_Elevation, m_Azimuth);
}

void CSetView::OnAzimuth(int code, int thumb) {
  if (code == platform::SB_ENDSCROLL) return Send(WMU_FINISH_REDRAW);
  int pos = 0;
  if (code == platform::SB_THUMBTRACK || code == platform::SB_THUMBPOSITION) thumb = thumb / 5 * 5;  // toward zero
  const int half = kAzimuthRange / 2;
  if (!step_position(code, thumb, m_AzimuthPos, 5, 45, -half, half, &pos)) return;
  m_AzimuthPos = pos;
  // Position and azimuth have opposite signs: a thumb at -47 is cut to -45 and gives azimuth 45.
  m_Azimuth = -pos;
  RedrawPreview();
  Send(WMU_ROTATE, m_Elevation, m_Azimuth);
}

void CSetView::RedrawPreview() {
  // The bars keep a position within their ranges (Left's azimuth 270 shows at the end).
  if (platform::Control* bar = control(IDC_VIEW_ELEVATION)) {
    // The position is read back after it is set, so the next line or page step starts from where
    // the bar really stands and not from the angle asked for.
    bar->set_scroll_pos(kElevationMax - m_Elevation);
    m_ElevationPos = bar->scroll_pos();
  }
  if (platform::Control* bar = control(IDC_VIEW_AZIMUTH)) {
    bar->set_scroll_pos(-m_Azimuth);
    m_AzimuthPos = bar->scroll_pos();
  }
  if (platform::Control* preview = control(IDC_VIEW_PREVIEW)) preview->redraw();
}

void CSetView::DrawAxes(platform::Canvas& canvas, const platform::Rect& client) {
  // The triad is built anew at each paint from the current angles and rectangle, so nothing has to
  // be kept in step with them.
  CAxisTriad(client, m_Elevation, m_Azimuth).Draw(canvas, client);
}
