#pragma once
#include "files/AudioFormat.h"

#include <QDialog>
#include <QImage>
#include <QMap>

#include <functional>
#include <optional>
#include <string>

class CSkinButton;
class CSkinCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

// What the file-tool dialogs ask of the desktop. Empty members use the real dialogs; tests
// and pictures put answers in their place.
struct ToolDialogHooks
{
    // The format dialog on format (changed in place); false when cancelled. Without one the
    // "Choose..." buttons are disabled.
    std::function<bool(QWidget* parent, CAudioFormat& format)> chooseFormat;
    // The folder chooser from start; nothing when cancelled.
    std::function<std::optional<std::string>(QWidget* parent, const std::string& start)>
        chooseFolder;
    // The sound-file dialog (open or save) from start; nothing when cancelled.
    std::function<std::optional<std::string>(QWidget* parent, const std::string& start, bool save)>
        chooseFile;
};

// The house look for the file tools: a dialog on the brushed dark background with controls
// placed in dialog units (1.5 px each) and found by their numeric ids. GUI thread.
class CToolDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr double kPixelsPerUnit = 1.5;
    static QRect Scaled(int x, int y, int w, int h);
    // The folder with a trailing separator (an empty folder stays empty).
    static std::string WithSeparator(std::string folder);
    // "\r\n" line breaks as the text widgets want them.
    static QString Plain(const std::string& text);

    QWidget* Control(int id) const { return controls_.value(id, nullptr); }
    QLineEdit* Edit(int id) const;
    QPlainTextEdit* TextBox(int id) const;
    CSkinButton* Button(int id) const;
    CSkinCheckBox* Check(int id) const;
    QProgressBar* Progress(int id) const;

protected:
    CToolDialog(QWidget* parent, const QString& caption, int widthUnits, int heightUnits);

    CSkinButton* AddButton(int id, const char* text, int x, int y, int w, int h, int style = 1);
    CSkinCheckBox* AddCheck(int id, const char* text, int x, int y, int w, int h);
    QLineEdit* AddEdit(int id, int x, int y, int w, int h, bool readOnly = false);
    QPlainTextEdit* AddTextBox(int id, int x, int y, int w, int h);
    QLabel* AddLabel(const char* text, int x, int y, int w, int h, int id = 0);
    QProgressBar* AddProgress(int id, int x, int y, int w, int h);
    void AddGroup(const char* title, int x, int y, int w, int h);

    void paintEvent(QPaintEvent* event) override;

    // Runs the hooks or the real dialogs.
    bool ChooseFormat(CAudioFormat& format);
    std::optional<std::string> ChooseFolder(const std::string& start);
    std::optional<std::string> ChooseFile(const std::string& start, bool save);
    bool CanChooseFormat() const { return static_cast<bool>(hooks_.chooseFormat); }

    ToolDialogHooks hooks_;

private:
    QMap<int, QWidget*> controls_;
    QImage background_;
    QList<QRectF> panels_;
};
