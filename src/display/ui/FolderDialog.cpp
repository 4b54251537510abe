#include "display/ui/FolderDialog.h"

#include <QDir>
#include <QFileInfo>

namespace
{
// The dialog cannot open in a folder that does not exist; its nearest parent is the place
// the user meant.
QString ExistingFolder(QString path)
{
    if (path.isEmpty()) return QDir::homePath();
    QFileInfo info(path);
    while (!info.isDir())
    {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath()) return QDir::homePath();
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}
} // namespace

CFolderDialog::CFolderDialog(QWidget* parent, const QString& start)
    : QFileDialog(parent, QString::fromUtf8(kCaption), ExistingFolder(start))
{
    setObjectName(QStringLiteral("folderDialog"));
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    // Our own widget dialog: the caption and the button text are ours on every desktop.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, QString::fromUtf8(kSelect));
}

QString CFolderDialog::Folder() const
{
    if (result() != QDialog::Accepted) return {};
    const QStringList chosen = selectedFiles();
    QString folder = chosen.isEmpty() ? directory().absolutePath() : chosen.first();
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

std::optional<std::string> CFolderDialog::Choose(QWidget* parent, const std::string& start)
{
    CFolderDialog dialog(parent, QString::fromStdString(start));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QString folder = dialog.Folder();
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}
