/*
 * Builds the batch conversion dialog and runs one batch at a time on a worker through the job
 * runner. Begin copies the playlist, format, folder and same-folder choice into the job's closure,
 * and RunBatch wires the job's sink, cancel flag, log and progress into a fresh converter. Stop,
 * Exit and reject cancel a running batch and wait for it before going on. The log box, progress
 * bar and stop button share the format row's space, and ShowLog swaps between them. When settings
 * are present, the last format and folder are restored from them and saved back.
 */
#include "convert/ui/BatchConvertDialog.h"

#include "app/AppSettings.h"
#include "convert/BatchConverter.h"
#include "display/ui/JobRunner.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>

namespace
{
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// One batch on the worker: the engine is set up here and nowhere else.
int RunBatch(const JobCallbacks& job, std::vector<std::string> inputs, const CAudioFormat& format,
             const std::string& folder, bool sameFolder, int jobs)
{
    CBatchConverter engine;
    engine.jobs = jobs;
    engine.inputs = std::move(inputs);
    engine.outputFormat = format;
    engine.folder = folder;
    engine.sameFolder = sameFolder;
    engine.sink = job.sink;
    engine.cancel = job.cancel;
    engine.log = job.log;
    // The job is captured by reference, and it outlives the engine, which ends when RunBatch
    // returns.
    engine.progress = [&job](int done, int count) { job.ProgressOf(done, count); };
    return engine.Run();
}
} // namespace

CBatchConvertDialog::CBatchConvertDialog(QWidget* parent, Context context,
                                         const ToolDialogHooks& hooks)
    : CSkinDialog(parent, QStringLiteral("Format Conversion: Batch"), 300, 196),
      context_(std::move(context))
{
    setObjectName(QStringLiteral("d152"));
    hooks_ = hooks;
    SetDefaultButton(0);
    SetMessageTarget(context_.messages);

    AddPanel(5, 4, 290, 32, QStringLiteral("Input Files"));
    AddButton(kPlaylist, "Playlist", 12, 17, 50, 12);
    AddLabel("Every file of the playlist is converted.", 70, 19, 200, 9);

    AddPanel(5, 40, 290, 132, QStringLiteral("Output Files"));
    AddCheck(kSameFolder, "Write to same folder as original file", 12, 53, 200, 10);
    AddLabel("Located At (Path):", 12, 66, 80, 9);
    AddEdit(kFolder, 12, 76, 220, 12);
    AddButton(kChange, "Change...", 238, 76, 50, 12);
    AddLabel("Output File Format:", 12, 94, 100, 9, kFormatLabel);
    AddField(kFormatText, 12, 104, 220, 12);
    AddButton(kChoose, "Choose...", 238, 104, 50, 12);
    // The log box sits at the same place as the format label and field; ShowLog shows one or the
    // other.
    auto* log = AddTextBox(kLog, 12, 94, 276, 58);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    AddProgress(kProgress, 12, 156, 276, 9);
    AddButton(kStop, "Clear Progress / Stop Converter", 5, 178, 118, 14);

    AddButton(kBegin, "Begin Conversion", 160, 178, 74, 14, 2);
    AddButton(kExit, "Exit Converter", 240, 178, 55, 14);

    // Without a format dialog, the format stays whatever the settings restored.
    if (!CanChooseFormat())
    {
        Button(kChoose)->setEnabled(false);
        Button(kChoose)->setToolTip(QStringLiteral("The format dialog is not available"));
    }

    connect(Button(kPlaylist), &QAbstractButton::clicked, this,
            [this]
            {
                if (context_.togglePlaylist) context_.togglePlaylist();
            });
    connect(Button(kChange), &QAbstractButton::clicked, this, &CBatchConvertDialog::OnChange);
    connect(Button(kChoose), &QAbstractButton::clicked, this, &CBatchConvertDialog::OnChoose);
    connect(Button(kBegin), &QAbstractButton::clicked, this, &CBatchConvertDialog::OnBegin);
    connect(Button(kStop), &QAbstractButton::clicked, this, &CBatchConvertDialog::OnStop);
    connect(Button(kExit), &QAbstractButton::clicked, this, &CBatchConvertDialog::OnExit);
    connect(Check(kSameFolder), &QAbstractButton::clicked, this,
            &CBatchConvertDialog::OnSameFolder);
    // textEdited fires only on typing, not on setText, so ShowFolder's own updates never clear the
    // check.
    connect(Edit(kFolder), &QLineEdit::textEdited, this,
            [this](const QString& text)
            {
                Check(kSameFolder)->SetCheck(0);
                folder_ = text.toStdString();
            });
    // Lines the batch logs reach the box through the runner's logAdded signal.
    connect(&Job(), &CJobRunner::logAdded, this,
            [this](const QString& text) { AppendLog(text.toStdString()); });

    // Opening: the last batch's format and folder, the output beside the inputs.
    if (context_.settings)
    {
        format_.ScanText(context_.settings->lastBatchOutFormat);
        folder_ = context_.settings->lastBatchOutPath;
    }
    // The same-folder box is checked at every opening, while folder_ keeps the saved path for when
    // it is unchecked.
    Check(kSameFolder)->SetCheck(1);
    ShowFolder();
    ShowFormat();
    ShowLog(false);
}

CBatchConvertDialog::~CBatchConvertDialog()
{
    EndJob(); // a running batch is stopped and joined before the dialog goes
}

void CBatchConvertDialog::ShowFolder()
{
    // folder_ is left untouched here, so unchecking brings the typed or chosen path back.
    Edit(kFolder)->setText(Check(kSameFolder)->GetCheck()
                               ? QString::fromUtf8(CBatchConverter::kSameFolderText)
                               : Q(folder_));
}

void CBatchConvertDialog::ShowFormat()
{
    Edit(kFormatText)->setText(Q(format_.GetDescription()));
    // extension_ is kept in step with format_ on every format change.
    extension_ = CBatchConverter::Extension(format_);
}

void CBatchConvertDialog::AppendLog(const std::string& text)
{
    auto* log = TextBox(kLog);
    // The text goes in at the end, not at the user's cursor or selection, and the view follows it.
    QTextCursor end = log->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(Plain(text));
    log->setTextCursor(end);
    log->ensureCursorVisible();
}

QString CBatchConvertDialog::LogText() const
{
    return TextBox(kLog)->toPlainText();
}

void CBatchConvertDialog::ShowLog(bool on)
{
    logShown_ = on;
    Edit(kFormatText)->setVisible(!on);
    Control(kFormatLabel)->setVisible(!on);
    Button(kChoose)->setVisible(!on);
    Button(kStop)->setVisible(on);
    TextBox(kLog)->setVisible(on);
    Progress(kProgress)->setVisible(on);
}

bool CBatchConvertDialog::StopRunning()
{
    // Returns false when nothing runs, which OnStop uses to decide between halting and hiding the
    // log.
    if (!JobRunning()) return false;
    CancelJob();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    WaitForJob(); // the engine stops within one block; its messages are shown meanwhile
    QApplication::restoreOverrideCursor();
    return true;
}

void CBatchConvertDialog::OnBegin()
{
    // The folder is saved at every begin, even when the same-folder box is checked.
    if (context_.settings) context_.settings->lastBatchOutPath = folder_;
    // A batch still running is cancelled and waited for before the next one starts.
    StopRunning();
    std::vector<std::string> inputs =
        context_.playlist ? context_.playlist() : std::vector<std::string>{};
    TextBox(kLog)->clear();
    ShowLog(true);
    // An MP3 being played holds the process's MP3 slot: playback lets go first.
    if (!inputs.empty() && context_.stopTransport) context_.stopTransport();
    const int jobs = context_.settings ? context_.settings->batchJobs : 0;
    // Everything the worker needs is captured by value now, so changes made in the dialog during
    // the run do not reach it. jobs is 0 when there are no settings.
    StartJob([inputs = std::move(inputs), format = format_, folder = folder_,
              same = Check(kSameFolder)->GetCheck() == 1, jobs](const JobCallbacks& job) mutable
             { return RunBatch(job, std::move(inputs), format, folder, same, jobs); },
             [this](int rc) { emit BatchEnded(rc); }, Progress(kProgress));
}

void CBatchConvertDialog::OnStop()
{
    // With a batch running, it is halted and a halted line is logged; otherwise the log and
    // progress bar give way to the format row again.
    if (StopRunning())
        AppendLog(CBatchConverter::kHaltedText);
    else
        ShowLog(false);
}

void CBatchConvertDialog::OnExit()
{
    StopRunning();
    // The base reject is called directly, because this class's reject leads back here.
    QDialog::reject();
}

void CBatchConvertDialog::reject()
{
    // Escape and the close box go through OnExit, so a running batch is stopped first.
    OnExit();
}

void CBatchConvertDialog::OnChoose()
{
    CAudioFormat chosen = format_;
    if (!ChooseFormat(chosen)) return;
    // The classic batch dialog does not mask the channel code here: joint stereo at 16 bits
    // keeps a block align of 36 in its stored text.
    chosen.blockAlign = chosen.channels * (chosen.bitsPerSample / 8);
    // The stored text is rebuilt from the recomputed block align; 2 channels at 16 bits give 2 * 2
    // = 4.
    chosen.UpdateText();
    format_ = chosen;
    if (context_.settings) context_.settings->lastBatchOutFormat = format_.GetText();
    ShowFormat();
}

void CBatchConvertDialog::OnChange()
{
    const auto chosen = ChooseFolder(folder_);
    if (!chosen) return;
    // Picking a folder unchecks same-folder so that the picked path is the one shown and used.
    folder_ = WithSeparator(*chosen);
    Check(kSameFolder)->SetCheck(0);
    ShowFolder();
}

void CBatchConvertDialog::OnSameFolder()
{
    // Only the display changes; folder_ keeps its value either way.
    ShowFolder();
}
