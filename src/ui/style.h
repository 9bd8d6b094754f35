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
class QLayout;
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
// Colours the table needs beyond the palette: winners, losses, the small blind badge.
inline const QColor WIN{0x6f, 0xd3, 0x9a};
inline const QColor LOSS{0xe2, 0x6d, 0x6d};
inline const QColor TEAL{0x4f, 0xc1, 0xb4};
inline const QColor BUTTON{0x24, 0x3a, 0x40};

// Milliseconds on a monotonic clock that starts with the first call; the default clock of the
// widgets that time gestures and animations (tests give them their own).
qint64 steady_ms();
// A UTF-8 text of the rules core as a Qt string.
inline QString qtext(const std::string& text) { return QString::fromStdString(text); }

// The family list in order of preference; Qt falls back along it per glyph.
QStringList font_families();
// A font of the shared families at a pixel size.
QFont font(double pixel_size, bool bold = false);

// Applies the application theme: font 21 px on phones, 18 otherwise, and a style sheet that
// draws buttons, fields, menus, tabs, sliders and tooltips in the palette.
void make_theme(QApplication& app, bool mobile);
// The style sheet make_theme installs (exposed so screens built before the theme can reuse it).
QString theme_style_sheet(bool mobile);

// A rounded box with padding; a 2 px border when border is valid.
QFrame* surface(const QColor& color, int radius = 12, int padding = 12, const QColor& border = QColor(),
                QWidget* parent = nullptr);
// A container with a rounded 1 px border and a soft drop shadow.
QFrame* panel(const QColor& color = PANEL, int radius = 12, int padding = 12, QWidget* parent = nullptr);
QLabel* label(const QString& text, int size = 18, const QColor& color = TEXT, bool centered = false,
              QWidget* parent = nullptr);
// Minimum width 64; hover 15 % lighter, pressed 6 % lighter, disabled dark with muted text,
// a gold frame when focused.
QPushButton* button(const QString& text, std::function<void()> callback = {}, const QColor& color = BUTTON,
                    int height = 48, QWidget* parent = nullptr);
// The style sheet of button(): exposed so widgets that recolour a button keep its states.
QString button_style(const QColor& color, int height);
// Removes and deletes every child widget and layout item of a container.
void clear(QWidget* container);
void clear(QLayout* layout);

QString css(const QColor& color);  // "#rrggbb" or "rgba(...)" with alpha

}  // namespace qm::UI
