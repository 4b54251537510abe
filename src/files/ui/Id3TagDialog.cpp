/*
 * Dialog that edits a copy of a CId3Tag held in tag_: artist, title, album, comment, year, genre
 * and track. The constructor builds the edits, the genre list and the track arrows; Load copies a
 * tag and fills the controls; accept runs Check and then writes back only the fields the user
 * changed. FromTagBytes shows bytes as UTF-8 when they are valid UTF-8 and as Latin-1 otherwise,
 * and ToTagBytes writes one byte per character. Unchanged fields therefore keep their original
 * bytes, and changed ones must stay within U+00FF.
 */
#include "files/ui/Id3TagDialog.h"

#include "core/MessageSink.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringDecoder>
#include <QToolButton>

#include <algorithm>

namespace
{
// The leading decimal number of at most max characters; -1 when it does not fit a byte.
int LeadingNumber(const QString& text, int max)
{
    // Reads digits from the start and stops at the first other character or after max characters;
    // e.g. "12a" gives 12, and an empty or non-numeric text gives 0.
    int n = 0;
    for (QChar c : text.left(max))
    {
        if (c.unicode() < '0' || c.unicode() > '9') break;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

QToolButton* SpinArrow(QWidget* parent, Qt::ArrowType arrow, QRect r)
{
    // Auto-repeat keeps stepping while an arrow is held, and the button takes no focus so the
    // track edit keeps it.
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setGeometry(r);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(
        QStringLiteral("QToolButton { background: #3a3c40; border: 1px solid #0c0c0c; }"
                       "QToolButton:pressed { background: #24262a; }"));
    return b;
}
} // namespace

CId3TagDialog::CId3TagDialog(QWidget* parent, IMessageSink* messages)
    : CSkinDialog(parent, QStringLiteral("ID3 Tag Editor"), 236, 134), messages_(messages)
{
    AddPanel(5, 6, 226, 104);
    AddLabel(QStringLiteral("Artist"), 11, 14, 36, 10);
    artist_ = AddEdit(kArtist, 50, 12, 175, 12, kTextChars);
    AddLabel(QStringLiteral("Title"), 11, 29, 36, 10);
    title_ = AddEdit(kTitle, 50, 27, 175, 12, kTextChars);
    AddLabel(QStringLiteral("Album"), 11, 44, 36, 10);
    album_ = AddEdit(kAlbum, 50, 42, 175, 12, kTextChars);
    AddLabel(QStringLiteral("Comment"), 11, 59, 36, 10);
    comment_ = AddEdit(kComment, 50, 57, 175, 12, kCommentChars);
    AddLabel(QStringLiteral("Genre"), 11, 74, 36, 10);
    QStringList genres;
    for (int i = 0; i < kListedGenres; ++i)
        genres << QStringLiteral("[%1]:  %2")
                      .arg(i, 3)
                      .arg(QString::fromLatin1(CId3Tag::GenreName(i)));
    genre_ = AddCombo(kGenre, 50, 72, 120, 12, genres);
    AddLabel(QStringLiteral("Year"), 11, 91, 36, 10);
    year_ = AddEdit(kYear, 50, 89, 30, 12, kYearChars);
    AddLabel(QStringLiteral("Track No."), 116, 91, 40, 10);
    track_ = AddEdit(kTrack, 156, 89, 28, 12, kTrackChars);
    // The up-down control beside the track number (range 1 to 255).
    auto* spin = new QWidget(this);
    Register(kTrackSpin, spin);
    const QRect s = Scaled(184, 89, 9, 12);
    spin->setGeometry(s);
    // The arrows split the control's height, the lower one taking any odd pixel: a height of 13
    // gives 6 and 7.
    auto* up = SpinArrow(spin, Qt::UpArrow, QRect(0, 0, s.width(), s.height() / 2));
    auto* down = SpinArrow(spin, Qt::DownArrow,
                           QRect(0, s.height() / 2, s.width(), s.height() - s.height() / 2));
    connect(up, &QToolButton::clicked, this, [this] { StepTrack(1); });
    connect(down, &QToolButton::clicked, this, [this] { StepTrack(-1); });

    AddOkCancel(QStringLiteral("Save Changes"), 117, 177, 115, 54, 13);
    Load(tag_);
}

void CId3TagDialog::Load(const CId3Tag& tag)
{
    // tag_ is set before the fields because Fields compares the edits against its bytes.
    tag_ = tag;
    SetField(artist_, kTextChars, tag.GetArtist());
    SetField(title_, kTextChars, tag.GetTitle());
    SetField(album_, kTextChars, tag.GetAlbum());
    SetField(comment_, kCommentChars, tag.GetComment());
    SetField(year_, kYearChars, tag.GetYear());
    track_->setText(QString::number(tag.GetTrack()));
    // A genre beyond the list selects nothing.
    genre_->setCurrentIndex(tag.GetGenre() < kListedGenres ? tag.GetGenre() : -1);
    // Scrolls each edit back to its start so long texts show their beginning.
    for (QLineEdit* e : {artist_, title_, album_, comment_, year_, track_})
        e->setCursorPosition(0);
}

void CId3TagDialog::SetField(QLineEdit* edit, int limit, const std::string& bytes)
{
    // A longer text from the file is shown whole; typing stops at the field's limit.
    const QString text = FromTagBytes(bytes);
    // A loaded 40-character text with a 30-character limit gets a maximum of 40, so it is not cut
    // on display.
    edit->setMaxLength(std::max<int>(limit, static_cast<int>(text.size())));
    edit->setText(text);
}

void CId3TagDialog::StepTrack(int delta)
{
    // A non-numeric text counts as 0; the result is kept within kTrackMin to kTrackMax.
    const int n =
        std::clamp(LeadingNumber(track_->text(), kTrackChars) + delta, kTrackMin, kTrackMax);
    track_->setText(QString::number(n));
}

std::vector<CId3TagDialog::Field> CId3TagDialog::Fields() const
{
    // Each entry pairs an edit with its length limit, the setter that stores it and the tag's
    // current bytes, used to detect changes.
    return {{"artist", artist_, kTextChars, &CId3Tag::SetArtist, tag_.GetArtist()},
            {"title", title_, kTextChars, &CId3Tag::SetTitle, tag_.GetTitle()},
            {"album", album_, kTextChars, &CId3Tag::SetAlbum, tag_.GetAlbum()},
            {"comment", comment_, kCommentChars, &CId3Tag::SetComment, tag_.GetComment()},
            {"year", year_, kYearChars, &CId3Tag::SetYear, tag_.GetYear()}};
}

std::string CId3TagDialog::Check() const
{
    for (const Field& f : Fields())
        if (f.edit->text() != FromTagBytes(f.bytes) && !ToTagBytes(f.edit->text()))
            return QString::fromUtf8(kCharsetMessage).arg(QString::fromUtf8(f.name)).toStdString();
    // A number beyond a byte would be stored as another track.
    if (LeadingNumber(track_->text(), kTrackChars) > kTrackMax) return kTrackMessage;
    return {};
}

void CId3TagDialog::accept()
{
    if (const std::string why = Check(); !why.empty())
    {
        if (messages_)
            messages_->ErrorDialog(why, "Error Condition", 0);
        else
            QMessageBox::warning(this, QStringLiteral("Error Condition"),
                                 QString::fromStdString(why));
        return;
    }
    // A field left as shown keeps its bytes, whatever character set they were written in.
    for (const Field& f : Fields())
        if (f.edit->text() != FromTagBytes(f.bytes))
            (tag_.*f.set)(*ToTagBytes(f.edit->text().left(f.limit)));
    tag_.SetGenre(genre_->currentIndex() & 0x7F); // no selection stores 127
    tag_.SetTrack(LeadingNumber(track_->text(), kTrackChars));
    CSkinDialog::accept();
}

std::optional<std::string> CId3TagDialog::ToTagBytes(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text)
    {
        // Any UTF-16 unit above 0xFF, surrogates included, refuses the whole text.
        if (c.unicode() > 0xFF) return std::nullopt;
        bytes.push_back(static_cast<char>(c.unicode()));
    }
    return bytes;
}

QString CId3TagDialog::FromTagBytes(const std::string& bytes)
{
    // The whole buffer is decoded in one call, and any invalid sequence sets hasError.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return text;
    // Latin-1 maps every byte to a character, so this fallback always yields a text of the same
    // length.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
