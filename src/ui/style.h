// The shared look of every screen: the named palette, the application theme (font and style
// sheet), and the factory functions that build panels, labels and buttons in that look.
// Every colour a screen uses comes from here, so a change of palette changes the whole app.
#pragma once

#include <functional>
#include <string>

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace qm::UI {

// Named palette colours.
inline const QColor TEXT{0xee, 0xe9, 0xdc};
inline const QColor MUTED{0x97, 0xaa, 0xa8};
inline const QColor GOLD{0xe5, 0xc1, 0x7a};
inline const QColor GREEN{0x23, 0x77, 0x66};
inline const QColor BACKGROUND{0x0a, 0x11, 0x1b};
inline const QColor PANEL{0x15, 0x23, 0x2d};
inline const QColor BORDER{0x30, 0x44, 0x4d};
inline const QColor BLUE{0x70, 0xa8, 0xdf};
// Winners, losses, the small blind badge.
inline const QColor WIN{0x6f, 0xd3, 0x9a};
inline const QColor LOSS{0xe2, 0x6d, 0x6d};
inline const QColor TEAL{0x4f, 0xc1, 0xb4};
// Controls: the plain button, the dock's fold and raise buttons, text fields, disabled buttons.
inline const QColor BUTTON{0x24, 0x3a, 0x40};
inline const QColor FOLD{0x3d, 0x2a, 0x2e};
inline const QColor RAISE{0x6a, 0x52, 0x22};
inline const QColor FIELD{0x0f, 0x1a, 0x22};
inline const QColor DISABLED{0x1a, 0x23, 0x29};
inline const QColor DISABLED_BORDER{0x22, 0x2e, 0x34};
// Shadows and light: drawn through alpha() at the strength each use needs.
inline const QColor SHADOW{0x00, 0x00, 0x00};
inline const QColor SHEEN{0xff, 0xff, 0xff};
// The table: the room's glow behind it, the wooden rim, the brass line, the two felts.
inline const QColor ROOM_GLOW{0x12, 0x1d, 0x2a};
inline const QColor RIM_TOP{0x2a, 0x1e, 0x16};
inline const QColor RIM_BOTTOM{0x14, 0x0d, 0x09};
inline const QColor BRASS{0xc9, 0xa2, 0x5a};
inline const QColor FELT_GREEN{0x2c, 0x7a, 0x58};
inline const QColor FELT_GREEN_EDGE{0x10, 0x3f, 0x2e};
inline const QColor FELT_BLUE{0x2a, 0x5f, 0x8a};
inline const QColor FELT_BLUE_EDGE{0x12, 0x30, 0x4c};
// Seat panels, the speech bubble, bet pills and the pot plaque (translucent over the felt).
inline const QColor SEAT_FILL{0x0b, 0x14, 0x1b};
inline const QColor BUBBLE{0xf4, 0xee, 0xdd};
inline const QColor BUBBLE_TEXT{0x1d, 0x24, 0x2a};
inline const QColor WAGER_FILL{0x08, 0x10, 0x14};
inline const QColor POT_TOP{0x1c, 0x2a, 0x2a};
inline const QColor POT_BOTTOM{0x0a, 0x13, 0x16};
inline const QColor CHIP_RED{0xc8, 0x4b, 0x3c};
inline const QColor CHIP_BLUE{0x3c, 0x78, 0xc8};
// Cards: the cream face, its edge, the lattice back, and the inks of the four suits.
inline const QColor CARD_FACE_TOP{0xfb, 0xf6, 0xe8};
inline const QColor CARD_FACE_BOTTOM{0xee, 0xe4, 0xcc};
inline const QColor CARD_EDGE{0x8d, 0x82, 0x6a};
inline const QColor CARD_BACK{0x1a, 0x2c, 0x52};
inline const QColor CARD_BACK_LINE{0x2f, 0x48, 0x7c};
inline const QColor CARD_BACK_EDGE{0x0c, 0x14, 0x26};
inline const QColor INK_DARK{0x1d, 0x1f, 0x24};
inline const QColor INK_RED{0xc4, 0x28, 0x2e};
inline const QColor INK_BLUE{0x1f, 0x62, 0xc4};
inline const QColor INK_GREEN{0x1b, 0x86, 0x47};

// A palette colour at the given opacity (0..255).
inline QColor alpha(QColor color, int opacity) {
  color.setAlpha(opacity);
  return color;
}

// Milliseconds on a monotonic clock that starts with the first call; the default clock of the
// widgets that time gestures and animations (tests give them their own).
qint64 steady_ms();
// A UTF-8 text of the rules core as a Qt string.
inline QString qtext(const std::string& text) { return QString::fromStdString(text); }

// A font at a pixel size from the shared families ("Microsoft YaHei", "Noto Sans CJK SC",
// "sans-serif" in that order; Qt falls back along the list per glyph).
QFont font(double pixel_size, bool bold = false);

// Applies the application theme: font 21 px on phones, 18 otherwise, and a style sheet that
// draws buttons, fields, menus, tabs, sliders and tooltips in the palette.
void make_theme(QApplication& app, bool mobile);

// A container with a rounded 1 px border.
QFrame* panel(const QColor& color = PANEL, int radius = 12, int padding = 12, QWidget* parent = nullptr);
QLabel* label(const QString& text, int size = 18, const QColor& color = TEXT, bool centered = false,
              QWidget* parent = nullptr);
// Minimum width 64; hover 15 % lighter, pressed 6 % lighter, disabled dark with muted text,
// a gold frame when focused.
QPushButton* button(const QString& text, std::function<void()> callback = {}, const QColor& color = BUTTON,
                    int height = 48, QWidget* parent = nullptr);
// The style sheet of button(): exposed so widgets that recolour a button keep its states.
QString button_style(const QColor& color, int height);

QString css(const QColor& color);  // "#rrggbb" or "rgba(...)" with alpha

}  // namespace qm::UI
