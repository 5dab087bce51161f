#pragma once

#include "billing/pdf/pdf_writer.hpp"

namespace tallyhour::document {

// Page geometry of the business documents (invoices, reminders), in mm from the top-left corner.
inline constexpr double leftX = 20;
inline constexpr double rightX = 190;
inline constexpr double contentWidth = 170;
inline constexpr double topY = 22;
inline constexpr double contentLimit = 275;
inline constexpr double pt = 25.4 / 72;
// The thickness reserved for a rule.
inline constexpr double px = 25.4 / 96;

inline constexpr Rgb ink{31, 41, 51};
inline constexpr Rgb secondary{82, 96, 109};
inline constexpr Rgb muted{123, 135, 148};
inline constexpr Rgb lightRule{203, 210, 217};
inline constexpr Rgb faintRule{228, 231, 235};

struct TextStyle {
  double sizePt = 10;
  bool bold = false;
  Rgb colour = ink;
  double lineFactor = 1.45;
  bool upper = false;
  // Letter spacing in em.
  double spacing = 0;

  double sizeMm() const { return sizePt * pt; }
  double lineHeight() const { return sizeMm() * lineFactor; }
  // From the top of the line box to the baseline; 1.069 and 1.362 are the font's ascent and natural
  // line height in em.
  double baselineOffset() const { return sizeMm() * ((lineFactor - 1.362) / 2 + 1.069); }
  double spacingMm() const { return spacing * sizeMm(); }
};

namespace styles {
inline constexpr TextStyle sender{9.5, false, secondary};
inline constexpr TextStyle senderName{9.5, true, ink};
inline constexpr TextStyle returnLine{7, false, muted};
inline constexpr TextStyle recipient{11, false, ink, 1.4};
inline constexpr TextStyle recipientName{11, true, ink, 1.4};
inline constexpr TextStyle metaLabel{9.5, true, muted};
inline constexpr TextStyle metaValue{9.5, false, ink};
inline constexpr TextStyle title{16, true, ink};
inline constexpr TextStyle intro{11, false, secondary};
inline constexpr TextStyle heading{11, true, ink};
inline constexpr TextStyle caption{10, true, ink};
inline constexpr TextStyle tableHead{9, false, secondary, 1.45, true, 0.03};
inline constexpr TextStyle summaryLabel{11, true, muted};
inline constexpr TextStyle summaryValue{11, false, ink};
inline constexpr TextStyle totalLabel{10.5, true, secondary};
inline constexpr TextStyle totalHint{8.5, false, muted};
inline constexpr TextStyle totalValue{10.5, false, ink};
inline constexpr TextStyle grand{11.5, true, ink};
inline constexpr TextStyle note{9.5, false, secondary};
inline constexpr TextStyle payment{11, false, ink};
inline constexpr TextStyle bank{9.5, false, secondary};
inline constexpr TextStyle foot{8, false, muted};
inline constexpr TextStyle footName{8, true, muted};
inline constexpr TextStyle footPage{8, false, secondary};
inline constexpr TextStyle pageLabel{9, true, muted, 1.45, true, 0.03};
inline constexpr TextStyle pageTitle{15, true, ink};

// Table cells: regular for the body, bold for the foot rows, in the table's font size.
constexpr TextStyle tableBody(double sizePt)
{
  return TextStyle{sizePt, false, ink};
}
constexpr TextStyle tableFoot(double sizePt)
{
  return TextStyle{sizePt, true, ink};
}
} // namespace styles

} // namespace tallyhour::document
