/*
 * Runs one CFileConverter conversion in a modal skinned dialog. The constructor loads the engine's
 * input, output and format, then builds the status box, the progress bar and the Cancel button.
 * The first show schedules Start, which hands the engine's Convert to the dialog's job runner
 * along with the progress bar. Status text from the job replaces the box's text, and the job's end
 * goes through OnFinished, which stores the result and accepts. Cancel before the start records
 * CONVERT_CANCELLED without converting anything.
 */
#include "convert/ui/ConvertDialog.h"

#include "convert/FileConverter.h"
#include "display/ui/SkinButton.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>

namespace
{
constexpr const char* kStatusFormat = "Converting:\r\nInput File: %s\r\nOutput File: %s";
}

CConvertDialog::CConvertDialog(QWidget* parent, IMessageSink* messages, const std::string& input,
                               const std::string& output, const CAudioFormat& format)
    : CSkinDialog(parent, QStringLiteral("Converting File..."), 240, 92),
      engine_(std::make_unique<CFileConverter>())
{
    setObjectName(QStringLiteral("d150"));
    SetDefaultButton(0);
    SetMessageTarget(messages);
    engine_->inputName = input;
    engine_->outputName = output;
    engine_->outputFormat = format;
    engine_->showMessages = true;

    auto* status = AddTextBox(kStatusId, 7, 7, 226, 46);
    // Room for two paths of up to 4096 bytes each plus the pattern; snprintf truncates anything
    // longer.
    char text[2 * 4096 + 64];
    std::snprintf(text, sizeof text, kStatusFormat, input.c_str(), output.c_str());
    // Plain turns the pattern's \r\n pairs into the single line breaks the text box uses.
    status->setPlainText(Plain(text));
    AddProgress(kProgressId, 7, 58, 226, 9, CFileConverter::kProgressRange);
    auto* cancel = AddButton(kCancelId, QStringLiteral("Cancel"), 95, 73, 50, 13);
    connect(cancel, &QAbstractButton::clicked, this, &CConvertDialog::reject);
    connect(&Job(), &CJobRunner::statusChanged, status,
            [status](const QString& t) { status->setPlainText(Plain(t.toStdString())); });
}

CConvertDialog::~CConvertDialog()
{
    EndJob(); // cancels and joins a running conversion before the engine goes
}

void CConvertDialog::showEvent(QShowEvent* event)
{
    CSkinDialog::showEvent(event);
    // A later show does not schedule a second start, and Start checks started_ again, so a tick
    // after a direct Start does nothing.
    if (!started_) QTimer::singleShot(kStartDelayMs, this, &CConvertDialog::Start);
}

void CConvertDialog::Start()
{
    if (started_) return;
    started_ = true;
    // The raw engine pointer stays valid for the worker because the destructor's EndJob joins it
    // before engine_ is destroyed; OnFinished receives Convert's return code.
    StartJob([engine = engine_.get()](const JobCallbacks& job) { return engine->Convert(job); },
             [this](int rc) { OnFinished(rc); }, Progress(kProgressId));
}

void CConvertDialog::reject()
{
    if (JobRunning())
    {
        if (auto* b = Button(kCancelId)) b->setEnabled(false);
        CSkinDialog::reject(); // the end of the job closes the dialog
        return;
    }
    // A job that has already ended was accepted by OnFinished, so only the not-yet-started case is
    // closed here.
    if (!started_)
    {
        // Cancelled before the first tick: nothing was converted, and nothing will be.
        started_ = true;
        result_ = CONVERT_CANCELLED;
        QDialog::reject();
    }
}

void CConvertDialog::OnFinished(int result)
{
    // This becomes ResultCode, and accepting ends the caller's exec whatever the code is.
    result_ = result;
    QDialog::accept();
}
