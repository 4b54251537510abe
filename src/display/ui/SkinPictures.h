#pragma once
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

// The program's pictures, drawn in code when first asked for: the button and check-box
// textures, the window background, the transport button pictures and the level-meter face.
// Pictures with a fixed size are returned at the device-pixel ratio asked for (their
// devicePixelRatio set), so they stay crisp on any screen. GUI thread.
class CSkinPictures
{
public:
    // Bitmap ids.
    static constexpr int kMeterFace = 129;
    static constexpr int kWindowBackground = 166;

    // Colours of the look around the pictures.
    static constexpr QRgb kControlBrush = 0x282828; // status fields and lists
    static constexpr QRgb kDialogFace = 0xD4D0C8;   // RGB(212, 208, 200), the plain dialog grey
    static constexpr QRgb kLabelText = 0xD8DCE2;    // labels over the dark background
    static constexpr QRgb kStatusGreen = 0x00FF00;

    // Texture ids by face style; any style other than 2 to 5 is style 1.
    static int ButtonTextureId(int style);
    // Check boxes and slider knobs share their faces.
    static int CheckBoxTextureId(int style);
    static QColor CrossColour(int style);

    // A texture by bitmap id (154 to 163); stretched whole by its users, so only its
    // proportions matter. A null image for an unknown id.
    static const QImage& Texture(int bitmapId);

    // A transport picture by name ("RECORDU", "PAUSEX", ...); a null image when the program
    // has no picture of that name (there are no focused pictures, STOP has no disabled one).
    static QImage Transport(const QString& name, qreal dpr);
    // Logical size of a transport picture; empty for an unknown name.
    static QSize TransportSize(const QString& name);

    // A window background picture at a logical size: brushed dark metal, with the given
    // panels (logical rectangles) engraved into it and, when brand is set, the program's
    // name in the top-left corner.
    static QImage WindowBackground(QSize size, qreal dpr, const QList<QRectF>& panels = {},
                                   bool brand = false);
    // The engraved panels of the main window, grouping its controls, in logical pixels at
    // pixelsPerUnit (dialog units to pixels).
    static QList<QRectF> MainWindowPanels(qreal pixelsPerUnit);

    // The level meter's face, 210 x 115 logical pixels, with a dB scale laid out by the
    // meter's needle mapping.
    static QImage MeterFace(qreal dpr);
};
