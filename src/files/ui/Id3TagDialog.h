#pragma once
#include "display/ui/SkinDialog.h"
#include "files/Id3Tag.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IMessageSink;
class QComboBox;
class QLineEdit;

// "ID3 Tag Editor": shows one ID3v1 record in its edit boxes and, after "Save Changes", holds
// the record with the edited fields. The caller writes it into the file. GUI thread.
class CId3TagDialog : public CSkinDialog
{
    Q_OBJECT
public:
    static constexpr int kArtist = 1101;
    static constexpr int kTitle = 1102;
    static constexpr int kComment = 1103;
    static constexpr int kAlbum = 1104;
    static constexpr int kGenre = 1105;
    static constexpr int kYear = 1106;
    static constexpr int kTrack = 1107;
    static constexpr int kTrackSpin = 1035;
    static constexpr int kTextChars = 28;
    static constexpr int kCommentChars = 26;
    static constexpr int kYearChars = 4;
    static constexpr int kTrackChars = 4;
    static constexpr int kListedGenres = 125; // entries 0 to 124
    static constexpr int kTrackMin = 1;       // the spin's range
    static constexpr int kTrackMax = 255;
    static constexpr const char* kTrackMessage = "The track number must be a number from 0 to 255.";
    static constexpr const char* kCharsetMessage =
        "The %1 can hold only Western European (Latin-1) characters.";

    // messages: where a refused save is explained (null: a message box).
    explicit CId3TagDialog(QWidget* parent = nullptr, IMessageSink* messages = nullptr);

    // Shows the record (it is kept for the bytes the dialog does not edit).
    void Load(const CId3Tag& tag);
    // The record with the edited fields (after "Save Changes").
    const CId3Tag& Tag() const { return tag_; }

    // "" when the fields can be saved, else what is wrong with them.
    std::string Check() const;
    // "Save Changes": refuses what Check() names, else stores the fields and closes.
    void accept() override;

    // Tag text as bytes: Latin-1, as ID3v1 stores it; nothing for a character outside it.
    static std::optional<std::string> ToTagBytes(const QString& text);
    // Tag bytes as text: UTF-8 when they are valid UTF-8 (tags some tools write), else Latin-1.
    static QString FromTagBytes(const std::string& bytes);

private:
    struct Field
    {
        const char* name;
        QLineEdit* edit;
        int limit; // characters saved of an edited text
        void (CId3Tag::*set)(std::string_view);
        std::string bytes; // as loaded
    };
    std::vector<Field> Fields() const;
    void StepTrack(int delta);
    static void SetField(QLineEdit* edit, int limit, const std::string& bytes);

    IMessageSink* messages_;
    CId3Tag tag_;
    QLineEdit* artist_;
    QLineEdit* title_;
    QLineEdit* album_;
    QLineEdit* comment_;
    QComboBox* genre_;
    QLineEdit* year_;
    QLineEdit* track_;
};
