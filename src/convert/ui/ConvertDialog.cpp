#include "convert/ui/ConvertDialog.h"

#include "convert/FileConverter.h"
#include "display/ui/JobRunner.h"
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
    : CToolDialog(parent, QStringLiteral("Converting File..."), 240, 92),
      job_(std::make_unique<CJobRunner>())
{
    setObjectName(QStringLiteral("d150"));
    job_->SetMessageTarget(messages);
    engine_ = std::make_unique<CFileConverter>();
    engine_->inputName = input;
    engine_->outputName = output;
    engine_->outputFormat = format;
    engine_->showMessages = true;

    auto* status = AddTextBox(kStatusId, 7, 7, 226, 46);
    char text[2 * 4096 + 64];
    std::snprintf(text, sizeof text, kStatusFormat, input.c_str(), output.c_str());
    status->setPlainText(Plain(text));
    auto* bar = AddProgress(kProgressId, 7, 58, 226, 9);
    bar->setRange(0, CFileConverter::kProgressRange);
    bar->setValue(0);
    auto* cancel = AddButton(kCancelId, "Cancel", 95, 73, 50, 13);
    connect(cancel, &QAbstractButton::clicked, this, &CConvertDialog::reject);

    connect(job_.get(), &CJobRunner::progressChanged, bar, &QProgressBar::setValue);
    connect(job_.get(), &CJobRunner::statusChanged, status,
            [status](const QString& t)
            {
                QString s = t;
                s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                status->setPlainText(s);
            });
    connect(job_.get(), &CJobRunner::finished, this, &CConvertDialog::OnFinished);
}

CConvertDialog::~CConvertDialog()
{
    job_.reset(); // cancels and joins a running conversion before the engine goes
}

void CConvertDialog::showEvent(QShowEvent* event)
{
    CToolDialog::showEvent(event);
    if (!started_) QTimer::singleShot(kStartDelayMs, this, &CConvertDialog::Start);
}

void CConvertDialog::Start()
{
    if (started_) return;
    started_ = true;
    job_->Start([engine = engine_.get()](CJobRunner& job)
                { return engine->Convert(job.Callbacks()); });
}

void CConvertDialog::reject()
{
    if (job_->Running())
    {
        job_->Cancel();
        if (auto* b = Button(kCancelId)) b->setEnabled(false);
        return; // finished() closes the dialog
    }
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
    result_ = result;
    QDialog::accept();
}
