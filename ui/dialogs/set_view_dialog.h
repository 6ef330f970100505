// The Set View dialog: turns the active CAM view with two scroll bars (elevation and
// azimuth), jumps to preset views and zooms, and shows the resulting axis directions in a
// small preview. It changes nothing itself: every action goes at once to the active CAM view
// as a private message, so the view follows live and decides on OK or Cancel what to keep.
#pragma once

#include "ui/dialogs/base_dialog.h"

// The axis preview: where the X, Y and Z axes of a view at the given angles end on a small
// picture.
class CAxisTriad {
 public:
  // Centre and radius from the picture's client rectangle.
  CAxisTriad(const platform::Rect& client, double elevation, double azimuth);

  int cx = 0, cy = 0;
  double radius = 0;
  double elevation = 0, azimuth = 0;  // degrees
  platform::Point x_end{0, 0}, y_end{0, 0}, z_end{0, 0};

  // Clears the picture to white and draws the three axes with their letters.
  void Draw(platform::Canvas& canvas, const platform::Rect& client) const;
};

class CSetView : public CBaseDialog {
 public:
  CSetView();

  // Set by the caller before the dialog opens and read by it afterwards (degrees).
  int m_Elevation = 0;
  int m_Azimuth = 0;
  static constexpr int kElevationMax = 90;
  static constexpr int kAzimuthRange = 360;
  int m_ElevationPos = 0;  // scroll positions
  int m_AzimuthPos = 0;

  // Opens the dialog on the angles; on OK they hold the final ones. The dialog's end code
  // (IDOK or IDCANCEL).
  static int Run(int* elevation, int* azimuth);

 protected:
  bool OnInitDialog() override;
  void OnShowWindow() override;

 private:
  void Preset(int elevation, int azimuth);
  void OnElevation(int code, int thumb);
  void OnAzimuth(int code, int thumb);
  // Both bars from the angles, and the preview drawn anew.
  void RedrawPreview();
  void DrawAxes(platform::Canvas& canvas, const platform::Rect& client);
  // A private message to the active CAM view (nothing when there is none).
  static void Send(unsigned msg, int w = 0, int l = 0);
};
