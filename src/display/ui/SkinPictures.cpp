/*
 * Draws the program's pictures with QPainter instead of loading bitmaps: brushed textures keyed by
 * bitmap id, transport key pictures keyed by name, the level-meter face and window backgrounds.
 * Tables in the anonymous namespace (Looks and FindTransport's table) describe each picture, and
 * the Draw helpers turn one description into a QImage. The public CSkinPictures functions map face
 * styles to ids and keep drawn textures per id, and transport pictures and meter faces per name
 * and device-pixel ratio, in function-local static caches, so each is drawn once. Window
 * backgrounds are drawn afresh on every call. Random brushing uses fixed seeds, so every run draws
 * the same pixels.
 */
#include "display/ui/SkinPictures.h"

#include "display/LevelMeterModel.h"

#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <map>
#include <random>

namespace
{
// Description of one texture: its pixel size and the two end colours of its gradient; round
// selects a radial fill and leaves out the gloss.
struct TextureLook
{
    int width, height;
    QColor top, bottom;
    bool round; // check-box wells are lit from the middle
};

// The button textures are wide capsules' worth of brushed material; the check-box ones are
// square wells. Light enough for black captions and for the crosses of their styles.
const std::map<int, TextureLook>& Looks()
{
    // Keys are the only ids Texture accepts: 154 to 158 are the button faces returned by
    // ButtonTextureId, 159 to 163 the check-box faces returned by CheckBoxTextureId.
    static const std::map<int, TextureLook> looks = {
        {154, {431, 175, QColor(255, 224, 146), QColor(196, 142, 44), false}},
        {155, {431, 176, QColor(236, 238, 240), QColor(140, 145, 152), false}},
        {156, {431, 175, QColor(176, 236, 166), QColor(56, 146, 68), false}},
        {157, {431, 175, QColor(252, 160, 138), QColor(184, 56, 44), false}},
        {158, {431, 175, QColor(178, 214, 246), QColor(66, 124, 196), false}},
        {159, {102, 102, QColor(240, 242, 244), QColor(150, 155, 162), true}},
        {160, {102, 102, QColor(84, 96, 132), QColor(26, 30, 46), true}},
        {161, {102, 102, QColor(255, 214, 140), QColor(214, 128, 40), true}},
        {162, {102, 102, QColor(200, 244, 252), QColor(84, 172, 206), true}},
        {163, {102, 102, QColor(255, 228, 150), QColor(200, 150, 50), true}},
    };
    return looks;
}

// Paints an opaque texture in layers: a gradient fill, horizontal streaks from a generator seeded
// with seed, and, for non-round looks, a gloss over the upper half. The same look and seed always
// give the same pixels.
QImage DrawTexture(const TextureLook& look, int seed)
{
    // RGB32 has no alpha channel; the gradient fill below covers the whole rect, so no pixel of
    // the uninitialised image survives.
    QImage img(look.width, look.height, QImage::Format_RGB32);
    QPainter p(&img);
    if (look.round)
    {
        // The light centre sits left of and above the middle: for 102 x 102 it is at (45.9, 40.8)
        // with radius 76.5, so the far corner, about 83 pixels away, takes the padded bottom
        // colour.
        QRadialGradient g(look.width * 0.45, look.height * 0.4, look.width * 0.75);
        g.setColorAt(0.0, look.top);
        g.setColorAt(1.0, look.bottom);
        p.fillRect(img.rect(), g);
    }
    else
    {
        // The close stops at 0.45 and 0.55, where the top colour turns darker, give the capsule a
        // sharp horizon across its middle.
        QLinearGradient g(0, 0, 0, look.height);
        g.setColorAt(0.0, look.top.lighter(104));
        g.setColorAt(0.45, look.top);
        g.setColorAt(0.55, look.top.darker(112));
        g.setColorAt(1.0, look.bottom);
        p.fillRect(img.rect(), g);
    }
    // Fine brushing: faint streaks of random lightness, the same on every run.
    std::mt19937 rng(static_cast<unsigned>(seed));
    // shade yields -1, 0 or 1 and only 1 picks white, so about one streak in three lightens and
    // two in three darken; alpha 6 to 22 keeps each streak faint.
    std::uniform_int_distribution<int> shade(-1, 1), alpha(6, 22), length(40, 400);
    // Three streaks per pixel row: a 175-row button texture gets 525 lines.
    for (int y = 0; y < look.height; ++y)
    {
        for (int k = 0; k < 3; ++k)
        {
            // Starts range from 200 pixels left of the image to its right edge, so streaks also
            // enter from the left; the painter clips whatever runs past either side.
            const int x0 = std::uniform_int_distribution<int>(-200, look.width)(rng);
            const QColor c =
                shade(rng) > 0 ? QColor(255, 255, 255, alpha(rng)) : QColor(0, 0, 0, alpha(rng));
            p.setPen(c);
            p.drawLine(x0, y, x0 + length(rng), y);
        }
    }
    if (!look.round)
    {
        // A soft gloss over the upper half.
        QLinearGradient gloss(0, 0, 0, look.height / 2);
        gloss.setColorAt(0.0, QColor(255, 255, 255, 90));
        gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
        // The half height uses integer division: 175 rows give a gloss 87 rows tall, 176 give 88.
        p.fillRect(QRect(0, 0, look.width, look.height / 2), gloss);
    }
    return img;
}

// A transparent premultiplied image whose pixel size is logical times dpr and whose
// devicePixelRatio is dpr, so painters draw in logical coordinates: 49 x 30 at 2.0 becomes 98 x 60
// pixels.
QImage NewPicture(QSize logical, qreal dpr)
{
    QImage img(logical * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    // QImage memory starts uninitialised; the fill makes everything a picture leaves undrawn, such
    // as the corners outside rounded keys, transparent.
    img.fill(Qt::transparent);
    return img;
}

enum class Glyph
{
    Record,
    Play,
    Stop,
    Pause,
    Prev,
    Next
};
// Up is raised, Down sunk, Lit sunk with a stronger glow (the PAUSED and PAUSER pictures),
// Disabled flat with a grey glyph.
enum class Face
{
    Up,
    Down,
    Lit,
    Disabled
};

struct TransportInfo
{
    Glyph glyph;
    Face face;
    QSize size;
    bool alarm; // PAUSER: the pause of a recording, in red
};

// Looks the name up after upper-casing it, so "playu" finds PLAYU; on success the entry is copied
// into info, otherwise info is left untouched and false returned. Sizes differ by name: PLAYD and
// PLAYX are 49 x 29, STOPD 48 x 29, the rest 49 x 30.
bool FindTransport(const QString& name, TransportInfo& info)
{
    static const QHash<QString, TransportInfo> table = {
        {"RECORDU", {Glyph::Record, Face::Up, {49, 30}, false}},
        {"RECORDD", {Glyph::Record, Face::Down, {49, 30}, false}},
        {"RECORDX", {Glyph::Record, Face::Disabled, {49, 30}, false}},
        {"PLAYU", {Glyph::Play, Face::Up, {49, 30}, false}},
        {"PLAYD", {Glyph::Play, Face::Down, {49, 29}, false}},
        {"PLAYX", {Glyph::Play, Face::Disabled, {49, 29}, false}},
        {"STOPU", {Glyph::Stop, Face::Up, {49, 30}, false}},
        {"STOPD", {Glyph::Stop, Face::Down, {48, 29}, false}},
        {"PAUSEU", {Glyph::Pause, Face::Up, {49, 30}, false}},
        {"PAUSED", {Glyph::Pause, Face::Lit, {49, 30}, false}},
        {"PAUSER", {Glyph::Pause, Face::Lit, {49, 30}, true}},
        {"PAUSEX", {Glyph::Pause, Face::Disabled, {49, 30}, false}},
        {"PREVU", {Glyph::Prev, Face::Up, {49, 30}, false}},
        {"PREVD", {Glyph::Prev, Face::Down, {49, 30}, false}},
        {"PREVX", {Glyph::Prev, Face::Disabled, {49, 30}, false}},
        {"NEXTU", {Glyph::Next, Face::Up, {49, 30}, false}},
        {"NEXTD", {Glyph::Next, Face::Down, {49, 30}, false}},
        {"NEXTX", {Glyph::Next, Face::Disabled, {49, 30}, false}},
    };
    const auto it = table.find(name.toUpper());
    if (it == table.end()) return false;
    info = *it;
    return true;
}

// The alarm flag overrides every glyph's own colour with red; the final white is reached only by a
// value outside the enum.
QColor GlyphColour(Glyph glyph, bool alarm)
{
    if (alarm) return QColor(255, 70, 60);
    switch (glyph)
    {
    case Glyph::Record:
        return QColor(238, 48, 40);
    case Glyph::Play:
        return QColor(70, 220, 100);
    case Glyph::Stop:
        return QColor(214, 218, 224);
    case Glyph::Pause:
        return QColor(255, 190, 60);
    case Glyph::Prev:
    case Glyph::Next:
        return QColor(150, 196, 245);
    }
    return Qt::white;
}

// Builds the glyph outline around the centre c in logical pixels; every shape stays within 9
// pixels of c horizontally and 7.5 vertically.
QPainterPath GlyphPath(Glyph glyph, QPointF c)
{
    QPainterPath path;
    // Each triangle becomes a closed subpath of its own, added to the shared path.
    auto triangle = [&path](QPointF a, QPointF b, QPointF d)
    {
        QPainterPath t;
        t.moveTo(a);
        t.lineTo(b);
        t.lineTo(d);
        t.closeSubpath();
        path.addPath(t);
    };
    switch (glyph)
    {
    case Glyph::Record:
        path.addEllipse(c, 7.0, 7.0);
        break;
    case Glyph::Play:
        // Tip 8 pixels right of c and base 5 pixels left, 15 pixels tall.
        triangle(c + QPointF(-5, -7.5), c + QPointF(8, 0), c + QPointF(-5, 7.5));
        break;
    case Glyph::Stop:
        path.addRoundedRect(QRectF(c - QPointF(6.5, 6.5), QSizeF(13, 13)), 1.5, 1.5);
        break;
    case Glyph::Pause:
        path.addRoundedRect(QRectF(c.x() - 6, c.y() - 7, 4.5, 14), 1, 1);
        path.addRoundedRect(QRectF(c.x() + 1.5, c.y() - 7, 4.5, 14), 1, 1);
        break;
    case Glyph::Prev:
        path.addRect(QRectF(c.x() - 9, c.y() - 6, 2.5, 12));
        // Prev is a bar at the far left followed by two left-pointing triangles that meet at x +
        // 1; Next mirrors it with the bar on the right.
        triangle(c + QPointF(-6, 0), c + QPointF(1, -6), c + QPointF(1, 6));
        triangle(c + QPointF(1, 0), c + QPointF(8, -6), c + QPointF(8, 6));
        break;
    case Glyph::Next:
        triangle(c + QPointF(-8, -6), c + QPointF(-1, 0), c + QPointF(-8, 6));
        triangle(c + QPointF(-1, -6), c + QPointF(6, 0), c + QPointF(-1, 6));
        path.addRect(QRectF(c.x() + 6.5, c.y() - 6, 2.5, 12));
        break;
    }
    // WindingFill fills every subpath wherever they touch or overlap, where the default odd-even
    // rule would hollow out any overlap.
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Paints a key in four steps: the rounded cap with a gradient chosen by face, an inner highlight
// for Up only, a radial glow behind the glyph for Down and Lit, then the shaded glyph outlined in
// translucent black.
QImage DrawTransport(const TransportInfo& info, qreal dpr)
{
    QImage img = NewPicture(info.size, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1.5-pixel inset keeps the antialiased 1-pixel outline inside the image: a 49 x 30
    // picture gets a 46 x 27 key.
    const QRectF key(1.5, 1.5, info.size.width() - 3.0, info.size.height() - 3.0);
    // Lit counts as down, so a lit pause key is drawn sunk, with its glyph shifted like a pressed
    // one.
    const bool down = info.face == Face::Down || info.face == Face::Lit;

    // The key: a dark rounded cap, raised when up, sunk when down.
    QLinearGradient body(0, key.top(), 0, key.bottom());
    if (info.face == Face::Disabled)
    {
        body.setColorAt(0, QColor(56, 57, 61));
        body.setColorAt(1, QColor(44, 45, 48));
    }
    else if (down)
    {
        // The reversed gradient, dark at the top, makes the cap read as pressed in.
        body.setColorAt(0, QColor(26, 27, 30));
        body.setColorAt(1, QColor(58, 60, 65));
    }
    else
    {
        body.setColorAt(0, QColor(92, 95, 102));
        body.setColorAt(0.5, QColor(60, 62, 67));
        body.setColorAt(1, QColor(38, 39, 43));
    }
    p.setPen(QPen(QColor(10, 10, 12), 1.0));
    p.setBrush(body);
    p.drawRoundedRect(key, 5, 5);
    if (info.face == Face::Up)
    {
        p.setPen(QPen(QColor(255, 255, 255, 60), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(key.adjusted(1, 1, -1, -1), 4, 4);
    }

    QPointF centre(info.size.width() / 2.0, info.size.height() / 2.0);
    // Shifting the glyph 1 pixel right and down goes with the sunk cap.
    if (down) centre += QPointF(1, 1);
    const QPainterPath glyph = GlyphPath(info.glyph, centre);
    QColor colour = GlyphColour(info.glyph, info.alarm);
    // Applied after the colour lookup, so disabled grey also overrides the alarm red.
    if (info.face == Face::Disabled) colour = QColor(98, 99, 104);
    if (info.face == Face::Lit || info.face == Face::Down)
    {
        // Lit: a glow around a brighter glyph.
        QRadialGradient glow(centre, 14);
        QColor halo = colour;
        // Lit glows at alpha 110 and Down at 60; both also lighten the glyph by 15 percent.
        halo.setAlpha(info.face == Face::Lit ? 110 : 60);
        glow.setColorAt(0, halo);
        glow.setColorAt(1, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, 14, 14);
        colour = colour.lighter(115);
    }
    // The glyph's gradient spans 16 pixels around the centre, from 25 percent lighter at the top
    // to 25 percent darker at the bottom.
    QLinearGradient shade(0, centre.y() - 8, 0, centre.y() + 8);
    shade.setColorAt(0, colour.lighter(125));
    shade.setColorAt(1, colour.darker(125));
    p.setPen(QPen(QColor(0, 0, 0, 140), 1.0));
    p.setBrush(shade);
    p.drawPath(glyph);
    return img;
}

// Draws the face at CLevelMeterModel's fixed size and places the scale through the model's
// kAngleAtZero, kAngleAtFull and ScalePosition, so the picture follows the model's mapping from dB
// to angle.
QImage DrawMeterFace(qreal dpr)
{
    const int w = CLevelMeterModel::kFaceWidth;
    const int h = CLevelMeterModel::kFaceHeight;
    QImage img = NewPicture({w, h}, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Bezel and a warm, backlit face.
    p.fillRect(QRect(0, 0, w, h), QColor(22, 22, 24));
    const QRectF face(3, 3, w - 6, h - 6);
    QRadialGradient light(w / 2.0, h * 0.95, w * 0.75);
    light.setColorAt(0.0, QColor(255, 238, 190));
    light.setColorAt(0.7, QColor(240, 214, 150));
    light.setColorAt(1.0, QColor(206, 172, 104));
    p.setPen(Qt::NoPen);
    p.setBrush(light);
    p.drawRoundedRect(face, 4, 4);

    // The pivot lies kInnerRadius below the picture's bottom edge, so only the upper stretch of
    // each circle around it falls on the face.
    const QPointF pivot(w / 2.0, h + CLevelMeterModel::kInnerRadius);
    // Maps a scale position in percent, 0 to 100, linearly between the two model angles: 50 gives
    // their midpoint.
    auto angleAt = [](double position)
    {
        return CLevelMeterModel::kAngleAtZero +
               (CLevelMeterModel::kAngleAtFull - CLevelMeterModel::kAngleAtZero) * position * 0.01;
    };
    // Converts an angle in radians and a radius to image coordinates; the sine is subtracted
    // because image y grows downwards.
    auto at = [&pivot](double angle, double radius)
    { return QPointF(pivot.x() + radius * std::cos(angle), pivot.y() - radius * std::sin(angle)); };
    const double arcRadius = 160.0;
    // Scale position of 0 dB, where the black arc ends and the red band begins.
    const double zeroDb = CLevelMeterModel::ScalePosition(0.0);

    // The scale arc: black up to 0 dB, a red band above it.
    auto arc = [&](double from, double to, double radius, const QPen& pen)
    {
        QPainterPath path;
        // Each arc is drawn as 48 straight segments through 49 points, evenly spaced in scale
        // position, which with the linear angleAt means evenly spaced in angle.
        const int steps = 48;
        for (int i = 0; i <= steps; ++i)
        {
            const QPointF q = at(angleAt(from + (to - from) * i / steps), radius);
            if (i == 0)
                path.moveTo(q);
            else
                path.lineTo(q);
        }
        p.strokePath(path, pen);
    };
    arc(0, zeroDb, arcRadius, QPen(QColor(30, 24, 16), 1.4));
    // The red band lies 2.5 pixels further out, 5 wide with flat caps, so its ends stop square at
    // 0 dB and at full scale.
    arc(zeroDb, 100, arcRadius + 2.5, QPen(QColor(200, 30, 24), 5.0, Qt::SolidLine, Qt::FlatCap));

    QFont numbers("Arial");
    numbers.setPixelSize(10);
    numbers.setBold(true);
    p.setFont(numbers);
    struct Mark
    {
        double db;
        const char* text;
    };
    // Marks with a null text get a short, thin tick only; labelled marks get a longer, thicker
    // tick and their number 17 pixels beyond the arc.
    const Mark marks[] = {{-20, "20"},  {-10, "10"},   {-7, nullptr}, {-5, "5"},
                          {-3, "3"},    {-2, nullptr}, {-1, nullptr}, {0, "0"},
                          {1, nullptr}, {2, nullptr},  {3, "+3"},     {5, "+5"}};
    for (const Mark& m : marks)
    {
        const double a = angleAt(CLevelMeterModel::ScalePosition(m.db));
        // Only marks above 0 dB are red; the 0 mark itself is black.
        const bool hot = m.db > 0;
        const QColor ink = hot ? QColor(200, 30, 24) : QColor(30, 24, 16);
        const double inner = m.text ? arcRadius - 1 : arcRadius;
        const double outer = m.text ? arcRadius + 9 : arcRadius + 6;
        p.setPen(QPen(ink, m.text ? 1.6 : 1.1, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(at(a, inner), at(a, outer));
        if (!m.text) continue;
        const QPointF t = at(a, arcRadius + 17);
        p.setPen(ink);
        // Each label is centred in a 28 x 14 box around its point, so no text measuring is needed.
        p.drawText(QRectF(t.x() - 14, t.y() - 7, 28, 14), Qt::AlignCenter, m.text);
    }
    // Minus and plus under the scale's ends, the unit in the middle.
    QFont small("Arial");
    small.setPixelSize(11);
    small.setBold(true);
    p.setFont(small);
    p.setPen(QColor(30, 24, 16));
    // Positions 9 and 96 percent put the minus and plus signs just inside the scale's ends, 18
    // pixels inside the arc.
    const QPointF left = at(angleAt(9), arcRadius - 18);
    p.drawText(QRectF(left.x() - 10, left.y() - 8, 20, 16), Qt::AlignCenter,
               QStringLiteral("\u2212"));
    p.setPen(QColor(200, 30, 24));
    const QPointF right = at(angleAt(96), arcRadius - 18);
    p.drawText(QRectF(right.x() - 10, right.y() - 8, 20, 16), Qt::AlignCenter, QStringLiteral("+"));
    QFont unit("Arial");
    unit.setPixelSize(15);
    unit.setBold(true);
    p.setFont(unit);
    p.setPen(QColor(30, 24, 16));
    p.drawText(QRectF(0, 66, w, 20), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("dB"));
    QFont brand("Arial");
    brand.setPixelSize(8);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(brand);
    p.setPen(QColor(90, 72, 44));
    p.drawText(QRectF(0, 88, w, 12), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("TESSARO"));

    // A shadow along the bottom edge, where the needle comes out of its housing.
    QLinearGradient shadow(0, h - 16, 0, h - 3);
    shadow.setColorAt(0, QColor(0, 0, 0, 0));
    shadow.setColorAt(1, QColor(0, 0, 0, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawRect(QRectF(3, h - 16, w - 6, 13));
    return img;
}
} // namespace

// Styles 2 to 5 give 154, 157, 158 and 156; any other value, including 0 and negatives, gives 155.
int CSkinPictures::ButtonTextureId(int style)
{
    switch (style)
    {
    case 2:
        return 154;
    case 3:
        return 157;
    case 4:
        return 158;
    case 5:
        return 156;
    default:
        return 155;
    }
}

// Styles 2 to 5 give 163, 161, 162 and 160; any other value gives 159.
int CSkinPictures::CheckBoxTextureId(int style)
{
    switch (style)
    {
    case 2:
        return 163;
    case 3:
        return 161;
    case 4:
        return 162;
    case 5:
        return 160;
    default:
        return 159;
    }
}

// Styles 3 and 4 get black crosses, 5 yellow, every other style red.
QColor CSkinPictures::CrossColour(int style)
{
    switch (style)
    {
    case 3:
    case 4:
        return QColor(0, 0, 0);
    case 5:
        return QColor(255, 255, 0);
    default:
        return QColor(255, 0, 0);
    }
}

// Draws a texture on first request and keeps it in a static map for the rest of the run; std::map
// never moves its elements, so the returned reference stays valid. An unknown id returns a static
// null image and caches nothing. The id is also the random seed, so each texture has its own fixed
// streaks.
const QImage& CSkinPictures::Texture(int bitmapId)
{
    static std::map<int, QImage> cache;
    static const QImage none;
    const auto look = Looks().find(bitmapId);
    if (look == Looks().end()) return none;
    auto it = cache.find(bitmapId);
    if (it == cache.end()) it = cache.emplace(bitmapId, DrawTexture(look->second, bitmapId)).first;
    return it->second;
}

// The name is checked before the cache is touched, so an unknown name returns a null image and
// adds no entry.
QImage CSkinPictures::Transport(const QString& name, qreal dpr)
{
    TransportInfo info{};
    if (!FindTransport(name, info)) return {};
    static QHash<QString, QImage> cache;
    // The key joins the upper-cased name and the ratio, such as PLAYU@2, so spellings differing in
    // case share one picture and each ratio gets its own.
    const QString key = name.toUpper() + QLatin1Char('@') + QString::number(dpr);
    auto it = cache.find(key);
    // QHash::insert returns an iterator to the new entry, so both branches leave it on the
    // picture; the returned QImage shares the cached pixels implicitly.
    if (it == cache.end()) it = cache.insert(key, DrawTransport(info, dpr));
    return *it;
}

// The same lookup as Transport without drawing; an unknown name gives a default QSize, which is
// invalid and empty.
QSize CSkinPictures::TransportSize(const QString& name)
{
    TransportInfo info{};
    return FindTransport(name, info) ? info.size : QSize();
}

// Scales each fixed dialog-unit rectangle by unit: at 1.5 pixels per unit the first group, 43, 20,
// 331 x 79, becomes 64.5, 30, 496.5 x 118.5.
QList<QRectF> CSkinPictures::MainWindowPanels(qreal unit)
{
    // Dialog-unit rectangles around the main window's groups of controls.
    static const QRectF groups[] = {
        {43, 20, 331, 79},   // level meters and the three time fields
        {2, 23, 42, 67},     // Config ... Equalizer
        {386, 23, 42, 68},   // About ... Replay
        {2, 99, 169, 19},    // current file
        {2, 121, 111, 32},   // Change, Convert, Taper, Effect
        {116, 117, 220, 39}, // position bar and transport
        {234, 99, 101, 19},  // playlist status
        {340, 93, 76, 64},   // play / display switches
        {2, 157, 154, 83},   // formats and record options
        {157, 165, 93, 75},  // tag information
        {251, 163, 89, 77},  // excerpts
        {341, 159, 83, 81},  // mixer sliders
    };
    QList<QRectF> panels;
    for (const QRectF& g : groups)
        panels.append(QRectF(g.x() * unit, g.y() * unit, g.width() * unit, g.height() * unit));
    return panels;
}

// Draws a new picture on every call, with no cache, in layers from the bottom up: a vertical
// gradient, brushed streaks, the engraved panels, the optional name and a bevelled frame.
QImage CSkinPictures::WindowBackground(QSize size, qreal dpr, const QList<QRectF>& panels,
                                       bool brand)
{
    QImage img = NewPicture(size, dpr);
    QPainter p(&img);
    const int w = size.width();
    const int h = size.height();
    QLinearGradient base(0, 0, 0, h);
    base.setColorAt(0.0, QColor(58, 60, 65));
    base.setColorAt(0.35, QColor(46, 48, 52));
    base.setColorAt(1.0, QColor(30, 31, 34));
    p.fillRect(QRect(0, 0, w, h), base);
    // Brushed finish, the same on every run.
    std::mt19937 rng(166);
    // Streak lengths run from 30 to half the width; the max with 31 keeps the upper bound above
    // the lower one for windows under 62 pixels wide, as uniform_int_distribution requires.
    std::uniform_int_distribution<int> alpha(4, 14), length(30, std::max(w / 2, 31));
    for (int y = 0; y < h; ++y)
    {
        // Two streaks per row plus one per 200 pixels of width: 800 pixels wide gives 6.
        for (int k = 0; k < 2 + w / 200; ++k)
        {
            const int x0 = std::uniform_int_distribution<int>(-w / 4, w)(rng);
            // The low bit of a raw draw picks a white or a black streak with even odds.
            p.setPen((rng() & 1) ? QColor(255, 255, 255, alpha(rng)) : QColor(0, 0, 0, alpha(rng)));
            p.drawLine(x0, y, x0 + length(rng), y);
        }
    }
    // Engraved panels: a darker well, shadowed at the top and lit along the bottom edge.
    p.setRenderHint(QPainter::Antialiasing);
    for (const QRectF& panel : panels)
    {
        // The half-pixel inset puts the 1-pixel outline on pixel centres, so the antialiased line
        // stays sharp.
        const QRectF r = panel.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 55));
        p.drawRoundedRect(r, 5, 5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 120), 1.0));
        p.drawRoundedRect(r, 5, 5);
        p.setPen(QPen(QColor(255, 255, 255, 28), 1.0));
        // The light edge is one pixel larger and half a pixel lower than the well, so it shows
        // mostly along the bottom as a lit lip.
        p.drawRoundedRect(r.adjusted(-1, -1, 1, 1).translated(0, 0.5), 6, 6);
    }
    if (brand)
    {
        QFont name(QStringLiteral("Arial"));
        name.setPixelSize(15);
        name.setBold(true);
        name.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        p.setFont(name);
        // A dark copy one pixel right of and below the text serves as its shadow; the light text
        // is drawn over it.
        p.setPen(QColor(0, 0, 0, 150));
        p.drawText(QPointF(9, 21), QStringLiteral("TESSARO"));
        p.setPen(QColor(214, 220, 228));
        p.drawText(QPointF(8, 20), QStringLiteral("TESSARO"));
    }
    // Antialiasing off, so the one-pixel frame lines fall exactly on whole pixels at the image's
    // edge.
    p.setRenderHint(QPainter::Antialiasing, false);

    // Edges of a captionless window: a dark outline with a light inner bevel.
    p.setPen(QColor(12, 12, 14));
    // With a 1-pixel pen, a rect of w - 1 by h - 1 outlines the outermost ring of pixels.
    p.drawRect(QRect(0, 0, w - 1, h - 1));
    p.setPen(QColor(255, 255, 255, 40));
    p.drawLine(1, 1, w - 2, 1);
    p.drawLine(1, 1, 1, h - 2);
    p.setPen(QColor(0, 0, 0, 90));
    p.drawLine(1, h - 2, w - 2, h - 2);
    p.drawLine(w - 2, 1, w - 2, h - 2);
    return img;
}

// Keeps one face per ratio, keyed by its decimal text, so each ratio draws once; the cache never
// shrinks.
QImage CSkinPictures::MeterFace(qreal dpr)
{
    static QHash<QString, QImage> cache;
    const QString key = QString::number(dpr);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, DrawMeterFace(dpr));
    return *it;
}
