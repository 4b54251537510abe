#pragma once
#include "display/ui/SpreadsheetView.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainController;

// The playlist window: the controller's playlist grid in a spreadsheet view, its buttons, and
// the answers to every click, key and drop on it. The main window creates it hidden and shows,
// hides and places it.
class CPlaylistWindow : public ISpreadsheetOwner
{
public:
    static constexpr int kNotifyCommand = 1075;
    static constexpr int kBatchConvert = 1092;

    explicit CPlaylistWindow(CMainController& controller);
    ~CPlaylistWindow() override;

    CSpreadsheetView& View() { return *view_; }
    void Show();
    void Hide();
    bool IsVisible() const;
    // PlaylistWindowPosition: taken from the controller's settings / written back to them.
    void RestorePlacement();
    void SavePlacement();
    // Copies the list into the grid (after any change the controller made elsewhere).
    void Refresh();

    // "Save": asks for a TPL name with the desktop's dialog.
    void SaveWithDialog();
    // Asks for a TPL or M3U file and loads it; the number of items or -1.
    int LoadWithDialog();
    // Files and folders dropped at a grid row (-1 outside the list): folders give their audio
    // files in name order, a playlist file is loaded instead.
    void DropPaths(const QStringList& paths, int row);
    // Folder expansion used by drops.
    static std::vector<std::string> ExpandDropped(const QStringList& paths,
                                                  std::vector<std::string>* playlists);

    // Commands the controller does not run itself (batch conversion) go here.
    std::function<void(int)> onForeignCommand;
    // Replaces the file dialogs (tests).
    std::function<QString(bool save)> chooseFile;

    // ISpreadsheetOwner
    void OnSpreadsheetNotify(int command, SpreadsheetNotification& record) override;
    void OnSpreadsheetCommand(int command) override;
    void OnSpreadsheetCellEdited(int row, int column) override;

    // "ID3 Update" with a progress dialog whose Cancel stops between two files.
    void UpdateTags();

private:
    void SetUpGrid();
    void SelectOnly(int row);
    void ScrollIntoView(int row);
    QString StartFolder() const;
    void RememberFolder(const QString& file);

    CMainController& controller_;
    std::unique_ptr<CSpreadsheetView> view_;
    QString lastFolder_;
};
