#pragma once
#include "display/ui/SpreadsheetView.h"

#include <QString>

class QMenu;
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
    static constexpr int kAddFiles = 1093;

    explicit CPlaylistWindow(CMainController& controller);
    ~CPlaylistWindow() override;

    CSpreadsheetView& View() { return *view_; }
    void Show();
    void Hide();
    bool IsVisible() const;
    // PlaylistWindowPosition: taken from the controller's settings / written back to them.
    void RestorePlacement();
    void SavePlacement();
    // Copies the list into the grid now.
    void Refresh();
    // Renders the controller's playlist when it changed since it was last shown (items, the
    // counters, the playing item): the grid repainted, the playing row marked, and selected
    // and scrolled into view when another item starts playing. Cheap when nothing changed;
    // the main window calls it after every piece of controller work. GUI thread.
    void Sync();
    // The row (1-based) marked as playing, or -1.
    int MarkedRow() const { return markedRow_; }

    // "Save": asks for a TPL or M3U name with the desktop's dialog.
    void SaveWithDialog();
    // Asks for a TPL or M3U file and loads it; the number of items or -1.
    int LoadWithDialog();
    // Files and folders dropped at a grid row (-1 outside the list): folders give their audio
    // files in name order, a playlist file is loaded instead.
    void DropPaths(const QStringList& paths, int row);
    // Folder expansion used by drops.
    static std::vector<std::string> ExpandDropped(const QStringList& paths,
                                                  std::vector<std::string>* playlists);

    // "Add...": files or a folder chosen with the desktop's chooser join the end of the list.
    void AddWithDialog();
    // The right-click menu of item row (1-based): Play, Remove, Move Up, Move Down, Show in
    // File Manager.
    void FillItemMenu(QMenu& menu, int row);

    // Commands the controller does not run itself (batch conversion) go here.
    std::function<void(int)> onForeignCommand;
    // The file name filters the Save dialog offers, TPL first.
    static QStringList SaveFilters();
    // Replaces the file dialogs (tests): the filters offered, and the one chosen written back.
    std::function<QString(bool save, const QStringList& filters, QString* chosenFilter)> chooseFile;
    // Replaces the chooser of "Add..." (tests): the files and folders to add.
    std::function<QStringList()> chooseToAdd;
    // Replaces showing the right-click menu (tests pick an entry themselves).
    std::function<void(QMenu& menu)> showMenu;
    // Replaces handing a folder to the desktop's file manager (tests).
    std::function<void(const QString& folder)> openFolder;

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
    void MarkRow(int row);

    // What the grid showed when last rendered.
    struct Shown
    {
        uint64_t revision = 0;
        int items = -1, active = -1, current = -1, jam = -1, state = -1;
        std::string file;
        bool operator==(const Shown&) const = default;
    };
    Shown shown_;
    int markedRow_ = -1;

    CMainController& controller_;
    std::unique_ptr<CSpreadsheetView> view_;
    QString lastFolder_;
};
