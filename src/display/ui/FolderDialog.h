#pragma once
#include <QFileDialog>

#include <optional>
#include <string>

// The folder chooser: the desktop's file dialog reduced to folders, caption "Choose folder",
// the accept button labelled "Select". The result is the folder navigated to (or the one
// picked in it), without a trailing separator: callers add it. GUI thread.
class CFolderDialog : public QFileDialog
{
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Choose folder";
    static constexpr const char* kSelect = "Select";

    CFolderDialog(QWidget* parent, const QString& start);

    // The chosen folder; empty before the dialog was accepted.
    QString Folder() const;

    // Runs it modally from start (a missing folder starts at its nearest existing parent);
    // nothing when cancelled.
    static std::optional<std::string> Choose(QWidget* parent, const std::string& start);
};
