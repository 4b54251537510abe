/*
 * Drives the ID3 tag dialog the way a user would and checks both directions of its data flow: Load
 * fills the line edits and genre list from a CId3Tag, and accept() writes the edited fields back
 * into the tag that Tag() returns, or refuses and sends one message to the injected sink. The
 * helpers in the anonymous namespace look controls up by id through Control(). Each test therefore
 * depends on the id-to-field pairing its assertions spell out, such as 1101 for the artist and
 * 1107 for the track.
 */
#include "files/ui/Id3TagDialog.h"

#include "core/MessageSink.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{
QLineEdit* Edit(CId3TagDialog& d, int id)
{
    return qobject_cast<QLineEdit*>(d.Control(id));
}
QComboBox* Genre(CId3TagDialog& d)
{
    return qobject_cast<QComboBox*>(d.Control(CId3TagDialog::kGenre));
}
// Clears first so the typed text replaces the field rather than adding to it. An empty text leaves
// the field empty, which the empty-track row relies on.
void Type(CId3TagDialog& d, int id, const QString& text)
{
    Edit(d, id)->clear();
    // QTest types only ASCII keys; other characters go in as the input method would put them.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(Edit(d, id), text);
    else
        Edit(d, id)->insert(text);
}
} // namespace

TEST(Id3TagDialogTest, ShowsTheRecordInItsFieldsAndListsTheGenres)
{
    CId3TagDialog d;
    EXPECT_EQ(d.windowTitle(), "ID3 Tag Editor");
    // The list holds exactly 125 genres numbered from 0, each number right-aligned in three places
    // inside the brackets.
    ASSERT_EQ(Genre(d)->count(), 125);
    EXPECT_EQ(Genre(d)->itemText(0), "[  0]:  Blues");
    EXPECT_EQ(Genre(d)->itemText(17), "[ 17]:  Rock");
    EXPECT_EQ(Genre(d)->itemText(124), "[124]:  Euro-House");

    CId3Tag tag;
    tag.SetArtist("Artist");
    tag.SetTitle("Title");
    tag.SetAlbum("Album");
    tag.SetComment("Comment");
    tag.SetYear("1999");
    tag.SetTrack(200);
    tag.SetGenre(12);
    d.Load(tag);
    EXPECT_EQ(Edit(d, 1101)->text(), "Artist");
    EXPECT_EQ(Edit(d, 1102)->text(), "Title");
    EXPECT_EQ(Edit(d, 1104)->text(), "Album");
    EXPECT_EQ(Edit(d, 1103)->text(), "Comment");
    EXPECT_EQ(Edit(d, 1106)->text(), "1999");
    EXPECT_EQ(Edit(d, 1107)->text(), "200");
    // Row N of the list shows genre N, so genre 12 selects index 12.
    EXPECT_EQ(Genre(d)->currentIndex(), 12);

    // A 30-character artist from a file shows as its first 29, never running into the album.
    CId3Tag::Block raw = tag.RawBlock();
    // All 30 artist bytes are filled with letters cycling from 'a', so no terminating zero falls
    // inside the field and the reader must stop at the field's end on its own.
    for (size_t i = 0; i < 30; ++i)
        raw[CId3Tag::kArtistOffset + i] = static_cast<uint8_t>('a' + i % 26);
    const std::string path = ::testing::TempDir() + "/long_artist.mp3";
    {
        // The file holds only the raw tag block, which is enough for ReadId3v1 to return 0.
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(raw.data(), 1, raw.size(), f);
        std::fclose(f);
    }
    CId3Tag fromFile;
    ASSERT_EQ(fromFile.ReadId3v1(path), 0);
    d.Load(fromFile);
    EXPECT_EQ(Edit(d, 1101)->text(), QString::fromStdString(fromFile.GetArtist()));
    // The dialog shows exactly what the reader produced, 29 characters here.
    EXPECT_EQ(Edit(d, 1101)->text().size(), 29);
}

TEST(Id3TagDialogTest, SaveStoresTheFieldsWithinTheirLimits)
{
    CId3Tag tag;
    tag.SetGenre(12);
    tag.SetTrack(3);
    CId3TagDialog d;
    d.Load(tag);
    // Forty characters exceed every text field; the expected results show the artist and album cut
    // to 28 characters and the comment to 26.
    const QString forty(40, QLatin1Char('x'));
    Type(d, 1101, forty);
    Type(d, 1102, QStringLiteral("A Title"));
    Type(d, 1104, forty);
    Type(d, 1103, forty);
    // Extra input is cut rather than refused: the five-digit year keeps its first four digits, and
    // "12a" saves as track 12.
    Type(d, 1106, QStringLiteral("20245"));
    Type(d, 1107, QStringLiteral("12a"));
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    const CId3Tag& t = d.Tag();
    EXPECT_EQ(t.GetArtist(), std::string(28, 'x'));
    EXPECT_EQ(t.GetTitle(), "A Title");
    EXPECT_EQ(t.GetAlbum(), std::string(28, 'x'));
    EXPECT_EQ(t.GetComment(), std::string(26, 'x'));
    EXPECT_EQ(t.GetYear(), "2024");
    EXPECT_EQ(t.GetTrack(), 12);
    EXPECT_EQ(t.GetGenre(), 12) << "an untouched genre list keeps the genre";

    // After the selection changes, a second accept() stores the newly selected row's genre.
    Genre(d)->setCurrentIndex(80);
    d.accept();
    EXPECT_EQ(d.Tag().GetGenre(), 80);
}

TEST(Id3TagDialogTest, GenreBeyondTheListSelectsNothingAndSavesAs127)
{
    CId3Tag tag;
    tag.SetGenre(255);
    CId3TagDialog d;
    d.Load(tag);
    // Genre 255 has no row, so nothing is selected, and accept() stores 127 for the unselected
    // list instead of keeping 255.
    EXPECT_EQ(Genre(d)->currentIndex(), -1);
    d.accept();
    EXPECT_EQ(d.Tag().GetGenre(), 127);
}

TEST(Id3TagDialogTest, SaveRefusesWhatTheTagCannotHold)
{
    struct Row
    {
        const char* name;
        int id;
        QString typed;
        std::string message; // empty: saved
    } rows[] = {
        {"track 255", 1107, QStringLiteral("255"), ""},
        {"empty track", 1107, QString(), ""},
        {"track 0", 1107, QStringLiteral("0"), ""},
        {"track 256", 1107, QStringLiteral("256"), CId3TagDialog::kTrackMessage},
        {"track 9999", 1107, QStringLiteral("9999"), CId3TagDialog::kTrackMessage},
        {"Latin-1 artist", 1101, QStringLiteral("Caf\u00e9 M\u00fcller"), ""},
        {"Greek title", 1102, QStringLiteral("\u03a9mega"),
         "The title can hold only Western European (Latin-1) characters."},
        {"emoji comment", 1103, QStringLiteral("ok \U0001F600"),
         "The comment can hold only Western European (Latin-1) characters."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CRecordingMessageSink sink;
        // A fresh dialog and sink for each row keep the rows' messages apart, so a refusal must
        // produce exactly one entry.
        CId3TagDialog d(nullptr, &sink);
        Type(d, row.id, row.typed);
        d.accept();
        // An empty expected message marks a row that must be accepted with no message. Otherwise
        // the dialog stays open and the sink holds the text naming the refused field.
        if (row.message.empty())
        {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_TRUE(sink.Entries().empty());
        }
        else
        {
            EXPECT_NE(d.result(), QDialog::Accepted);
            ASSERT_EQ(sink.Entries().size(), 1u);
            EXPECT_EQ(sink.Entries()[0].text, row.message);
        }
    }
}

TEST(Id3TagDialogTest, TextIsStoredAsLatin1AndUntouchedFieldsKeepTheirBytes)
{
    CId3TagDialog d;
    CId3Tag tag;
    tag.SetTitle("\xe6\x97\xa5\xe6\x9c\xac"); // UTF-8 written by another tool
    d.Load(tag);
    // The title's UTF-8 bytes are shown decoded, not as one Latin-1 character per byte.
    EXPECT_EQ(Edit(d, 1102)->text(), QStringLiteral("\u65e5\u672c"));
    Type(d, 1101, QStringLiteral("Caf\u00e9"));
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // The edited artist is stored as one Latin-1 byte per character, while the untouched title
    // keeps its original UTF-8 bytes.
    EXPECT_EQ(d.Tag().GetArtist(), "Caf\xe9");
    EXPECT_EQ(d.Tag().GetTitle(), "\xe6\x97\xa5\xe6\x9c\xac");
    // FromTagBytes reads tag bytes as Latin-1, the reverse of what saving did to the artist.
    EXPECT_EQ(CId3TagDialog::FromTagBytes("Caf\xe9"), QStringLiteral("Caf\u00e9"));
}

TEST(Id3TagDialogTest, TrackArrowsStepWithinOneTo255)
{
    CId3TagDialog d;
    QWidget* spin = d.Control(CId3TagDialog::kTrackSpin);
    ASSERT_NE(spin, nullptr);
    // The spin control's two arrows are found among its tool-button children and told apart by
    // arrow type rather than by order.
    const auto arrows = spin->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    QToolButton* up = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
    QToolButton* down = up == arrows[0] ? arrows[1] : arrows[0];
    Type(d, 1107, QStringLiteral("0"));
    // A step down from a typed 0 gives 1, the bottom of the range; at 255 a step up stays at 255.
    down->click();
    EXPECT_EQ(Edit(d, 1107)->text(), "1");
    up->click();
    EXPECT_EQ(Edit(d, 1107)->text(), "2");
    Type(d, 1107, QStringLiteral("255"));
    up->click();
    EXPECT_EQ(Edit(d, 1107)->text(), "255");
}
